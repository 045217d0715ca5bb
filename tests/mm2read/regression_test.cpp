// Replays the seed corpora of the mm2read fuzz targets (every input a fuzzer ever found
// failing is kept there) through the same routines the targets call.
#include <gtest/gtest.h>

#include "fuzz/mm2read_inputs.h"
#include "pclib/mol/mol.h"
#include "tests/support/support.h"

namespace {

int replay(const std::string& target, const std::string& text)
{
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    if (target == "fuzz_mm2_atypes")
        return mm2_fuzz_atypes(data, text.size());
    if (!mm2_fuzz_load_table((pctest::data_dir() + "/MM2.TAB").c_str()))
        return -1;
    return mm2_fuzz_import(data, text.size(), target == "fuzz_mm2read_77");
}

TEST(Mm2Corpus, EveryInputKeepsTheInvariants)
{
    for (const char* target : {"fuzz_mm2_atypes", "fuzz_mm2read_85", "fuzz_mm2read_77"}) {
        std::vector<std::string> files = pctest::corpus_files(target);
        EXPECT_FALSE(files.empty()) << target;
        for (const std::string& file : files) {
            SCOPED_TRACE(file);
            pctest::fresh_workspace();
            EXPECT_EQ(replay(target, pctest::read_file(file)), 0);
            EXPECT_EQ(pc_comm->n_mols, 0);
        }
    }
}

}  // namespace
