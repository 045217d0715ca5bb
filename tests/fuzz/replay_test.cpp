// Replays the seed corpora of all thirteen fuzz targets (every input a fuzzer ever found
// failing is kept there) through the very routines the targets call, one row a target: no
// input may break an invariant, leave data behind or keep host memory. The readers' tests
// do not replay these corpora again; only the status plot's corpus is also read by
// tests/plot, which checks the plot's XML with a parser the fuzz input does not have.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/inputs.h"
#include "pclib/mol/mol.h"
#include "platform/host/host.h"
#include "tests/support/support.h"

namespace {

struct Target {
    const char* name;  // the fuzz target, and its corpus folder fuzz/corpus/<name>
    int (*input)(const uint8_t*, size_t);
};

// A failed row is named by its target, not shown as the bytes of the record.
void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

const Target kTargets[] = {
    {"fuzz_molfile", fuzz_molfile_input},
    {"fuzz_korix", fuzz_korix_input},
    {"fuzz_gtab", fuzz_gtab_input},
    {"fuzz_events", fuzz_events_input},
    {"fuzz_tables", fuzz_tables_input},
    {"fuzz_attach", fuzz_attach_input},
    {"fuzz_getmol", fuzz_getmol_input},
    {"fuzz_mm2_atypes", fuzz_mm2_atypes_input},
    {"fuzz_mm2read_85", fuzz_mm2read_85_input},
    {"fuzz_mm2read_77", fuzz_mm2read_77_input},
    {"fuzz_fftables", fuzz_fftables_input},
    {"fuzz_status", fuzz_status_input},
    {"fuzz_import_sdf", fuzz_import_sdf_input},
};

// Every target of fuzz/CMakeLists.txt has its row, and every corpus folder its target.
TEST(Corpus, EveryFuzzTargetHasItsRow)
{
    std::vector<std::string> folders;
    for (const auto& e : std::filesystem::directory_iterator(pctest::source_dir() + "/fuzz/corpus"))
        folders.push_back(e.path().filename().string());
    std::sort(folders.begin(), folders.end());
    std::vector<std::string> rows;
    for (const Target& t : kTargets)
        rows.push_back(t.name);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, folders);
    std::string cmake = pctest::read_file(pctest::source_dir() + "/fuzz/CMakeLists.txt");
    size_t targets = 0;
    for (size_t at = 0; (at = cmake.find("\npc_add_fuzzer(", at)) != std::string::npos; ++at)
        ++targets;
    EXPECT_EQ(targets, std::size(kTargets));
}

class Corpus : public ::testing::TestWithParam<Target> {};

TEST_P(Corpus, EveryInputKeepsTheInvariants)
{
    const Target& t = GetParam();
    std::vector<std::string> files = pctest::corpus_files(t.name);
    EXPECT_FALSE(files.empty()) << t.name;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::string bytes = pctest::read_file(file);
        // What the programs print is not the point here; the invariants are.
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        int broken = t.input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ::testing::internal::GetCapturedStdout();
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(broken, 0) << err;
    }
    host::reset();
    pc_comm = nullptr;
}

INSTANTIATE_TEST_SUITE_P(FuzzTargets, Corpus, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) {
                             return std::string(info.param.name + 5);
                         });

}  // namespace
