// The MM2 atom type table: the shipped tables, the columns of a type line, and the
// failures that leave no table loaded.
#include <gtest/gtest.h>

#include "mm2read/mm2read.h"
#include "pclib/error/error.h"
#include "pclib/mol/mol.h"
#include "tests/mm2read/helpers.h"
#include "tests/support/support.h"

using mm2test::MemFile;

namespace {

std::string text_at(Far<char> f)
{
    char buf[64];
    return pc_copy_far_text(f, buf, sizeof buf) < 0 ? "(null)" : buf;
}

// A type line with the label at columns 5-24 and the type name at 47.
std::string type_line(int number, const std::string& label, const std::string& type)
{
    char card[128];
    snprintf(card, sizeof card, "%3d %-20s%-22s%s\n", number, label.c_str(), " note", type.c_str());
    return card;
}

std::string crlf(std::string line)
{
    line.insert(line.size() - 1, "\r");
    return line;
}

const std::string kHeader = "   0\n   0\n   0\n";

class Mm2Table : public ::testing::Test {
protected:
    void SetUp() override { pctest::fresh_workspace(); }
    Mm2TypeTable* table() { return far_ptr(pc_comm->mm2_types); }
};

// Both shipped tables: MM2 types 1, 2, 3 ... in order with no gap, each mapped to a type
// of ATOMTYPE.TAB; MM2.TAB is the 1985 layout, MM2_77.TAB the 1977 one.
TEST_F(Mm2Table, ShippedTablesListTheTypesInOrder)
{
    struct Row { int k; const char* label; const char* type; };
    const Row rows[] = {
        {1, "C", "C3"},  {2, "C=", "C2"},  {3, "C=O", "C2"}, {4, "C#", "C1"},
        {5, "H", "H"},   {6, "O", "O3"},   {7, "O=", "O2"},  {8, "N", "N3"},
        {9, "N=", "N2"}, {10, "N#", "N1"}, {11, "F", "F"},   {12, "CL", "CL"},
        {13, "BR", "BR"}, {14, "I", "I"},  {15, "S", "S3"},  {19, "SI", "SI"},
        {20, "LP", "DU"}, {22, "C3R", "C3"}, {25, ">P-", "P"}, {27, ">B<", "B"},
        {36, "D", "H"},  {37, "N=AR", "NAR"}, {39, "N+", "N4"}, {40, "NPL", "NPL"},
        {50, "CAR", "CAR"},
    };
    for (const char* file : {"MM2.TAB", "MM2_77.TAB"}) {
        SCOPED_TRACE(file);
        pctest::fresh_workspace();
        mm2test::load_table(file);
        Mm2TypeTable* t = table();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->layout, std::string(file) == "MM2.TAB" ? 0 : 1);
        ASSERT_EQ(t->count, 50);
        for (int16_t k = 1; k <= t->count; k++) {
            Mm2TypeRecord* r = find_mm2type(k);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->mm2_number, k) << "type lines must number the types in order";
            EXPECT_NE(r->atom_type, 0);
        }
        for (const Row& row : rows) {
            Mm2TypeRecord* r = find_mm2type(int16_t(row.k));
            EXPECT_EQ(text_at(r->label), row.label) << row.k;
            EXPECT_EQ(text_at(r->type_name), row.type) << row.k;
            EXPECT_EQ(r->atom_type, mm2test::atype(row.type)) << row.k;
        }
        EXPECT_EQ(find_mm2type(0), nullptr);
        EXPECT_EQ(find_mm2type(51), nullptr);
        EXPECT_EQ(UTL_ERROR_PENDING(), 0);
    }
}

// The fields of a type line: first word of each field, upper case; comments anywhere;
// CR-LF line ends; the header values kept.
TEST_F(Mm2Table, TypeLineFields)
{
    MemFile f("* comment\n  85\n* between headers\n   7\n  -3\n" +
              type_line(1, "c  second word", "c3 sp3 carbon") +
              "* a comment among the type lines\n" +
              type_line(2, "  O=", "O2") +
              crlf(type_line(3, "H", "H")));
    ASSERT_EQ(mm2_read_atypes_stream(f.file), 1) << testing::PrintToString(mm2test::trace());
    Mm2TypeTable* t = table();
    EXPECT_EQ(t->layout, 85);
    EXPECT_EQ(t->header2, 7);
    EXPECT_EQ(t->header3, -3);
    ASSERT_EQ(t->count, 3);
    struct Row { int k; const char* label; const char* type; const char* reason; };
    const Row rows[] = {
        {1, "C", "C3", "lower case raised, second word dropped"},
        {2, "O=", "O2", "leading blanks of the field skipped"},
        {3, "H", "H", "CR-LF line end"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        Mm2TypeRecord* r = find_mm2type(int16_t(row.k));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(text_at(r->label), row.label);
        EXPECT_EQ(text_at(r->type_name), row.type);
        EXPECT_EQ(r->atom_type, mm2test::atype(row.type));
    }
}

// A loaded table is kept: a second read neither reads the stream nor replaces it.
TEST_F(Mm2Table, LoadedTableIsKept)
{
    mm2test::load_table("MM2.TAB");
    uint32_t before = pc_comm->mm2_types.off;
    MemFile garbage("not a table\n");
    EXPECT_EQ(mm2_read_atypes_stream(garbage.file), 1);
    uint32_t after = pc_comm->mm2_types.off;
    EXPECT_EQ(after, before);
    EXPECT_EQ(ftell(garbage.file), 0);
}

// Every failure leaves no table loaded and records what went wrong, with the stage.
TEST_F(Mm2Table, FailuresLeaveNoTable)
{
    struct Row {
        const char* reason;
        std::string text;
        int16_t code;
        std::vector<std::string> trace;
    };
    const Row rows[] = {
        {"comments only", "* nothing\n* here\n", kErrFileRead, {"mm2_read_atypes (0)"}},
        {"headers and no type line", kHeader, kErrFileRead, {"mm2_read_atypes (0)"}},
        {"first header without a number", "  x\n   0\n   0\n" + type_line(1, "C", "C3"),
         kErrFileRead, {"mm2_read_atypes (1)"}},
        {"third header without a number", "   0\n   0\n\n" + type_line(1, "C", "C3"),
         kErrFileRead, {"mm2_read_atypes (3)"}},
        {"type line without a number", kHeader + type_line(1, "C", "C3") + "  C=   C2\n",
         kErrFileRead, {"mm2_read_atypes (4)"}},
        {"blank line among the type lines", kHeader + "\n" + type_line(2, "C=", "C2"),
         kErrFileRead, {"mm2_read_atypes (4)"}},
        {"type line ending before column 24", kHeader + "  1 C\n", kErrFileRead,
         {"mm2_read_atypes (5)"}},
        {"unknown type name", kHeader + type_line(1, "C", "C3") + type_line(2, "XX", "XX"),
         kErrBadAtype, {"PC_ATYPE_ID: atom type (XX)", "mm2_read_atypes (6)"}},
        {"no type name", kHeader + "  1 C                   \n", kErrBadAtype,
         {"PC_ATYPE_ID: atom type ()", "mm2_read_atypes (6)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        pctest::fresh_workspace();
        MemFile f(row.text);
        EXPECT_EQ(mm2_read_atypes_stream(f.file), 0);
        EXPECT_TRUE(pc_comm->mm2_types.null());
        EXPECT_EQ(UTL_ERROR_CODE(), row.code);
        EXPECT_EQ(UTL_ERROR_FATAL(), 1);
        EXPECT_EQ(mm2test::trace(), row.trace);
        EXPECT_EQ(find_mm2type(1), nullptr);
        // The next read starts afresh and succeeds.
        utl_error_reset();
        mm2test::load_table("MM2.TAB");
        EXPECT_EQ(table()->count, 50);
    }
}

// More type lines than three-column MM2 numbers can name is refused, not wrapped.
TEST_F(Mm2Table, TooManyTypeLines)
{
    std::string text = kHeader;
    for (int k = 1; k <= kMm2MaxTypes + 1; k++)
        text += type_line(k % 1000, "C", "C3");
    MemFile f(text);
    EXPECT_EQ(mm2_read_atypes_stream(f.file), 0);
    EXPECT_TRUE(pc_comm->mm2_types.null());
    EXPECT_EQ(UTL_ERROR_CODE(), kErrFileRead);
}

}  // namespace
