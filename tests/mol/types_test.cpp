// Atom and bond types: name lookups with their 4-character, white-space and case rules,
// lookups by number and the MM2 type table.
#include <cstring>

#include "pclib/util/util.h"
#include "tests/mol/helpers.h"
#include "tests/support/support.h"

using moltest::failure;
using moltest::trace;

namespace {

// Replaces the workspace's atom type table by one with these names (colour = number).
void use_types(std::vector<const char*> names)
{
    // The element count goes to both the allocation and far_array, so the two must stay equal.
    auto* t = far_array(host_new_cleared_bytes<AtomTypeRecord>(int32_t(names.size())),
                        uint32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        // At most sizeof name - 1 characters are copied into cleared memory, so the last byte
        // stays zero and even a name that fills the field is terminated.
        std::strncpy(t[i].name, names[i], sizeof t[i].name - 1);
        t[i].color = int8_t(i + 1);
    }
    pc_comm->atom_types = far_of(t);
    // The count must match the table just installed, because the lookups take numbers from 1 up to
    // it.
    pc_comm->n_atom_types = int16_t(names.size());
}

TEST(AtomTypes, DefaultTableNamesFindTheirOwnTypes)
{
    pctest::fresh_workspace();
    // Without this check an empty table would skip the loop and the test would pass having
    // compared nothing.
    ASSERT_GT(pc_comm->n_atom_types, 0);
    for (int16_t k = 1; k <= pc_comm->n_atom_types; ++k) {
        AtomTypeRecord* t = find_atype(k);
        ASSERT_NE(t, nullptr);
        // This round trip by name and back holds only while no two default names share the same
        // lookup key.
        EXPECT_EQ(PC_ATYPE_ID(t->name), k) << t->name;
    }
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
}

TEST(AtomTypes, KeyIsFourCharactersCutAtWhiteSpace)
{
    pctest::fresh_workspace();
    // The order matters, since the expected types are positions counted from 1. CARB stands before
    // CARBX, so the key CARB gives 1 and never 3. "N 3" holds a blank that no key can contain, so
    // type 5 cannot be found by name.
    use_types({"CARB", "CAR", "CARBX", "C", "N 3", "NA"});
    struct Case {
        const char* name;
        int16_t type;
        const char* why;
    } cases[] = {
        {"CAR", 2, "three characters find the exact name, not a longer one"},
        {"CARBX", 1, "past 4 characters the first type with those 4 wins"},
        {"CARBONYL", 1, "a long name by its first 4"},
        {"C", 4, "one character"},
        {"C   ", 4, "trailing blanks"},
        {"C\tXX", 4, "a tab ends the key"},
        {"C\n", 4, "a newline ends the key"},
        {"NA 3", 6, "a blank among the first four"},
        {"N 3", 0, "the key stops at the blank: N alone is no type"},
        {"car", 0, "case counts"},
        {"", 0, "empty name"},
        {"CA", 0, "prefix of longer names only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // An error left by the row before would still be pending and spoil the check of a row that
        // succeeds.
        utl_error_reset();
        EXPECT_EQ(PC_ATYPE_ID(c.name), c.type);
        EXPECT_EQ(UTL_ERROR_PENDING(), c.type == 0 ? 1 : 0);
    }
    utl_error_reset();
    // The trace shows the key after the cut, xy, and not the whole name passed in.
    EXPECT_EQ(PC_ATYPE_ID("xy z"), 0);
    EXPECT_EQ(failure(), (std::array<int16_t, 3>{kFacGeneric, kSevFatal, kErrBadAtype}));
    EXPECT_EQ(trace(), std::vector<std::string>{"PC_ATYPE_ID: atom type (xy)"});
}

TEST(AtomTypes, NoTableIsNoCommArea)
{
    pctest::fresh_workspace();
    // The table pointer stays set; a count of zero alone brings the missing-area error instead of
    // the bad-type one, and the trace then carries no name.
    pc_comm->n_atom_types = 0;
    EXPECT_EQ(PC_ATYPE_ID("C3"), 0);
    EXPECT_EQ(failure(), (std::array<int16_t, 3>{kFacGeneric, kSevFatal, kErrNoCommPtr}));
    EXPECT_EQ(trace(), std::vector<std::string>{"PC_ATYPE_ID"});
}

TEST(AtomTypes, FindByNumberInRangeOnly)
{
    pctest::fresh_workspace();
    use_types({"C3", "H"});
    EXPECT_STREQ(find_atype(2)->name, "H");
    // With two types these are the value just below the range, the one just past it and a negative
    // one.
    for (int16_t k : {int16_t(0), int16_t(3), int16_t(-1)}) {
        SCOPED_TRACE(k);
        // The trace is compared as a whole list, so entries from the previous number must be gone.
        utl_error_reset();
        EXPECT_EQ(find_atype(k), nullptr);
        EXPECT_EQ(UTL_ERROR_CODE(), kErrBadAtype);
        EXPECT_EQ(trace(), std::vector<std::string>{"find_atype : ATYPE = (" +
                                                    std::to_string(k) + ")"});
    }
}

TEST(BondTypes, LabelsUpperCasedAndMatchedWhole)
{
    pctest::fresh_workspace();
    struct Case {
        const char* label;
        int16_t type;
        const char* why;
    } cases[] = {
        {"SINGLE", 1, "exact"},
        {"single", 1, "lower case"},
        {"Single   ", 1, "mixed case, trailing blanks"},
        {"double\tbond", 2, "the key ends at white space"},
        {"TRIPLE", 3, ""},
        {"amide", 4, ""},
        {"AROMATIC", 5, "longest name"},
        {"SINGLES", 0, "a longer word"},
        {"AROMATICS", 0, "nine characters"},
        {"S", 0, "a single letter"},
        {"", 0, "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        utl_error_reset();
        EXPECT_EQ(PC_BTYPE_ID(c.label), c.type) << c.label;
        if (c.type == 0) {
            // An unknown bond label is only a warning, while an unknown atom type is fatal.
            EXPECT_EQ(failure(), (std::array<int16_t, 3>{kFacGeneric, kSevWarning, kErrBadBtype}));
        }
    }
    utl_error_reset();
    // Matching stops at the blank, yet the trace quotes the label whole, unlike the atom lookup.
    EXPECT_EQ(PC_BTYPE_ID("sing le"), 0);
    EXPECT_EQ(trace(), std::vector<std::string>{"PC_BTYPE_ID : blabel= (sing le)"});

    // A long label is cut in the trace, never overrun.
    utl_error_reset();
    std::string long_label(300, 'x');
    // The text before the label takes 23 characters and 14 of the 300 follow, 37 in all, so the
    // closing parenthesis is lost too.
    EXPECT_EQ(PC_BTYPE_ID(long_label.c_str()), 0);
    ASSERT_EQ(trace().size(), 1u);
    EXPECT_EQ(trace()[0], std::string("PC_BTYPE_ID : blabel= (") + std::string(14, 'x'));
}

TEST(Mm2Types, LookupByPositionWithoutRecordedFailure)
{
    pctest::fresh_workspace();
    EXPECT_EQ(find_mm2type(1), nullptr);  // no table yet

    auto* table = far_ptr(host_new_cleared_bytes<Mm2TypeTable>());
    auto* recs = far_array(host_new_cleared_bytes<Mm2TypeRecord>(3), 3);
    // The numbers 10 to 12 lie outside the positions asked for below, so a lookup by mm2_number
    // instead of position would fail the test.
    for (int i = 0; i < 3; ++i)
        recs[i].mm2_number = int16_t(10 + i);
    table->count = 3;
    table->records = far_of(recs);
    pc_comm->mm2_types = far_of(table);

    EXPECT_EQ(find_mm2type(1), &recs[0]);
    EXPECT_EQ(find_mm2type(3), &recs[2]);
    EXPECT_EQ(find_mm2type(0), nullptr);
    EXPECT_EQ(find_mm2type(4), nullptr);
    // A count larger than the records block: the entry past it is refused.
    table->count = 5;
    // Position 4 is within the count of 5, so only the block's real length of 3 can refuse it.
    EXPECT_EQ(find_mm2type(4), nullptr);
    // Nothing was reset since the start, so this covers every null result above.
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
}

}  // namespace
