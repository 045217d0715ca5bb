// Replays the seed corpora of the fuzz targets through the routines the targets call: no
// input may break an invariant, leave data behind or keep host memory. The readers'
// own tests replay their corpora too; this covers every target, the host's included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/inputs.h"
#include "pclib/mol/mol.h"
#include "platform/host/host.h"
#include "tests/support/support.h"

namespace {

struct Target {
    const char* name;
    int (*input)(const uint8_t*, size_t);
};

const Target kTargets[] = {
    {"fuzz_molfile", fuzz_molfile_input}, {"fuzz_korix", fuzz_korix_input},
    {"fuzz_gtab", fuzz_gtab_input},       {"fuzz_events", fuzz_events_input},
    {"fuzz_tables", fuzz_tables_input},   {"fuzz_attach", fuzz_attach_input},
    {"fuzz_getmol", fuzz_getmol_input},
};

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
