// Line, field and string helpers: fixed-column numbers (full-width negatives, blanks,
// tabs, fields past the end of a short line, out-of-range integers), line reading with its
// 132-character split and CR-LF ends, padded copies, trimming, upper case and saved texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "pclib/error/error.h"
#include "pclib/host/far.h"
#include "pclib/util/util.h"
#include "tests/support/support.h"
#include "tests/util/full_memory.h"

namespace {

TEST(Fields, GetFloat)
{
    // Each field is read up to its width or the end of the text, whichever comes first. With width
    // 9, "1.23456789012" is read as "1.2345678"; with width 6, "   1.5-2.5" stops before the minus
    // sign of its neighbour.
    struct Case {
        const char* field;
        int width;
        int16_t ok;
        float value;
        const char* reason;
    } cases[] = {
        {"  -12.345", 9, 1, -12.345f, "full-width negative"},
        {"-1234.567", 9, 1, -1234.567f, "negative filling the whole field"},
        {"         ", 9, 0, 0.0f, "blank field"},
        {"1.23456789012", 9, 1, 1.2345678f, "only the first 9 characters are read"},
        {"   1.5-2.5", 6, 1, 1.5f, "adjacent fields without a blank between"},
        {"\t 7.25", 6, 1, 7.25f, "tab before the number"},
        {"3.5\r\n", 8, 1, 3.5f, "CR-LF after the number"},
        {"  abc", 5, 0, 0.0f, "letters"},
        {"  4.0", 20, 1, 4.0f, "field longer than the line ends at the line's end"},
        {"", 9, 0, 0.0f, "field past the end of a short line"},
        {"  2.0", 0, 0, 0.0f, "zero width"},
        {"1e3", 3, 1, 1000.0f, "exponent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // 99 is no expected value, so a failed read has to store 0 and cannot pass by leaving the
        // output untouched.
        float out = 99.0f;
        EXPECT_EQ(UTL_GET_FLOAT(c.field, c.width, &out), c.ok);
        EXPECT_FLOAT_EQ(out, c.value);
    }
}

TEST(Fields, GetInt)
{
    // Digits beyond the width do not count: "  123456" with width 5 is read as "  123" and gives
    // 123. A value outside -32768 to 32767 returns 0 and stores 0.
    struct Case {
        const char* field;
        int width;
        int16_t ok;
        int16_t value;
        const char* reason;
    } cases[] = {
        {"  12ab", 6, 1, 12, "stops at the first letter"},
        {"      ", 6, 0, 0, "blank field"},
        {"-32768", 6, 1, -32768, "full-width negative at the int16 limit"},
        {" 32767", 6, 1, 32767, "largest int16"},
        {" 32768", 6, 0, 0, "one past int16 is a failure, not a wrapped value"},
        {"-32769", 6, 0, 0, "one below int16"},
        {"99999999999999999999", 20, 0, 0, "far beyond any integer"},
        {"  123456", 5, 1, 123, "only the field's width is read"},
        {"\t-5", 3, 1, -5, "tab before the number"},
        {"7\r\n", 3, 1, 7, "CR-LF after the number"},
        {"   -", 4, 0, 0, "sign without digits"},
        {"", 5, 0, 0, "field past the end of a short line"},
        {"12.7", 4, 1, 12, "a decimal point ends the integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // As with the floats, the odd starting value shows that failure stores 0.
        int16_t out = 99;
        EXPECT_EQ(UTL_GET_INT(c.field, c.width, &out), c.ok);
        EXPECT_EQ(out, c.value);
    }
}

TEST(Fields, WidthIsCutAt131)
{
    // A number that starts at column 132 of the field lies beyond the widest field.
    std::string field(131, ' ');
    field += "42";
    // Starts at a nonzero value so that the 0 expected after the failed read must have been
    // written.
    int16_t i = 5;
    float f = 5;
    // The width of 400 is cut to 131, which leaves only the blanks; the 4 is character 132.
    EXPECT_EQ(UTL_GET_INT(field.c_str(), 400, &i), 0);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(UTL_GET_FLOAT(field.c_str(), 400, &f), 0);
    // One blank fewer makes the 4 character 131, inside the cut, while the 2 still falls outside
    // it.
    std::string inside(130, ' ');
    inside += "42";
    EXPECT_EQ(UTL_GET_INT(inside.c_str(), 400, &i), 1);
    EXPECT_EQ(i, 4);  // the 131st character is the last one read
}

// Reads every line of `text` with buffers of `length` characters.
std::vector<std::string> read_all(const std::string& text, int length)
{
    std::vector<std::string> lines;
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    EXPECT_NE(f, nullptr);
    // The 8 spare characters keep a small overrun inside the vector, and the X filling keeps old
    // zero bytes from passing for a terminator.
    std::vector<char> buf(size_t(length) + 8, 'X');
    // The same buffer serves each call, so a line has to be copied out before the next read.
    while (UTL_READ_LINE(buf.data(), length, f))
        lines.push_back(buf.data());
    fclose(f);
    return lines;
}

TEST(ReadLine, SplitsAndCuts)
{
    // Two limits act together: a call takes at most 132 characters of a line, then keeps at most
    // length - 1 of them and drops the others. With length 81, the 100 a's fit in one call and 80
    // are kept; with length 200, the first call returns the 132 b's and the second the 68 c's with
    // the newline.
    const std::string l100(100, 'a'), l200 = std::string(132, 'b') + std::string(68, 'c');
    struct Case {
        const char* reason;
        std::string text;
        int length;
        std::vector<std::string> lines;
    } cases[] = {
        {"short lines keep their newline", "AB\nCD\n", 81, {"AB\n", "CD\n"}},
        {"last line without newline", "AB\nCD", 81, {"AB\n", "CD"}},
        {"100 characters into 81: first 80, rest of the line dropped", l100 + "\nnext\n", 81,
         {std::string(80, 'a'), "next\n"}},
        {"200 characters: the part after 132 comes with the next call", l200 + "\nnext\n", 200,
         {std::string(132, 'b'), std::string(68, 'c') + "\n", "next\n"}},
        {"CR-LF ends read as newlines", "AB\r\nCD\r\n", 81, {"AB\n", "CD\n"}},
        {"a lone CR stays", "A\rB\n", 81, {"A\rB\n"}},
        {"length 1 gives empty texts", "AB\nCD\n", 1, {"", ""}},
        {"newline dropped when it does not fit", "ABCD\n", 5, {"ABCD"}},
        {"empty lines are lines", "\n\nX\n", 81, {"\n", "\n", "X\n"}},
        {"empty file", "", 81, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(read_all(c.text, c.length), c.lines);
    }
}

TEST(ReadLine, RefusesBadArguments)
{
    char text[] = "AB\n";
    // The size of 3 leaves out the terminating NUL, so the stream holds exactly one line.
    FILE* f = fmemopen(text, 3, "r");
    ASSERT_NE(f, nullptr);
    char buf[8] = "keep";
    // A length below 1 has no room even for the terminator; the call must return 0 and leave the
    // buffer as it was.
    EXPECT_EQ(UTL_READ_LINE(buf, 0, f), 0);
    EXPECT_EQ(UTL_READ_LINE(buf, -3, f), 0);
    EXPECT_STREQ(buf, "keep");
    EXPECT_EQ(UTL_READ_LINE(buf, 8, nullptr), 0);
    EXPECT_EQ(UTL_READ_LINE(buf, 8, f), 1);  // the refused calls consumed nothing
    EXPECT_STREQ(buf, "AB\n");
    fclose(f);
}

TEST(Strings, PadCopy)
{
    // The result is 1 when the source supplies all `count` characters and 0 when blanks had to
    // fill in: "AB\n" with count 4 supplies two, giving "AB  " and 0. Count 0 asks for nothing and
    // so succeeds.
    struct Case {
        const char* source;
        int count;
        int16_t ok;
        const char* dest;
        const char* reason;
    } cases[] = {
        {"AB\n", 4, 0, "AB  ", "newline ends the source"},
        {"ABCDE", 4, 1, "ABCD", "longer source is cut"},
        {"ABCD", 4, 1, "ABCD", "exact length"},
        {"", 3, 0, "   ", "empty source"},
        {"A B\tC", 5, 1, "A B\tC", "blanks and tabs are ordinary characters"},
        {"XYZ", 0, 1, "", "count 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        char dest[16];
        // The filler makes any write after the terminator visible; with count 4 the text takes
        // indexes 0 to 3, the NUL index 4, and index 5 must still be '#'.
        memset(dest, '#', sizeof dest);
        EXPECT_EQ(UTL_PAD_COPY(c.source, c.count, dest), c.ok);
        EXPECT_STREQ(dest, c.dest);
        EXPECT_EQ(dest[c.count + 1], '#');  // nothing written past the terminator
    }
}

TEST(Strings, TrimAndUpcase)
{
    // `last` is the index of the last character that is not a blank, or -1 when there is none: " A
    // B " gives 3.
    struct Case {
        const char* text;
        int16_t last;
        const char* trimmed;
        const char* reason;
    } cases[] = {
        {"ABC   ", 2, "ABC", "trailing blanks"},
        {"   ", -1, "", "all blanks"},
        {"", -1, "", "empty"},
        {" A B ", 3, " A B", "inner and leading blanks stay"},
        {"AB\t", 2, "AB\t", "only the blank character counts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        char buf[16];
        // UTL_TRIM cuts the text in place, so it needs a writable copy of the literal.
        snprintf(buf, sizeof buf, "%s", c.text);
        EXPECT_EQ(UTL_TRIM(buf), c.last);
        EXPECT_STREQ(buf, c.trimmed);
    }

    char out[16];
    // Braces and the tilde come after 'z' in ASCII, so they catch a conversion that tests only the
    // lower bound: '{' less 32 would become '['.
    UTL_UPCASE("c1-Ha{z}~", out);
    EXPECT_STREQ(out, "C1-HA{Z}~");
    // Source and destination may be the same buffer.
    char same[] = "benzene";
    UTL_UPCASE(same, same);
    EXPECT_STREQ(same, "BENZENE");
}

TEST(Strings, SaveCopiesIntoHostMemory)
{
    // These tests use no fixture, so the workspace that provides host memory is made here.
    pctest::fresh_workspace();
    char* a = UTL_STR_SAVE("METHANE");
    // An empty text is still saved as a valid string; a null result is kept for failure.
    char* b = UTL_STR_SAVE("");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(a, "METHANE");
    EXPECT_STREQ(b, "");
    EXPECT_NE(far_offset(a), 0u);
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);

    // Too long for the int16 size of the request: a failure, not a wrapped size.
    std::string huge(40000, 'x');
    // With its terminator the text needs 40001 bytes, which would wrap to -25535 in an int16.
    EXPECT_EQ(UTL_STR_SAVE(huge.c_str()), nullptr);
    EXPECT_EQ(UTL_ERROR_CODE(), kErrNoMemory);
    EXPECT_STREQ(utl_error_state()->names[0], "UTL_STR_SAVE");

    // Host memory used up: the same failure, recorded by the routine itself.
    utl_error_reset();
    ASSERT_GT(fill_host_memory(), 0);
    EXPECT_EQ(UTL_STR_SAVE("ETHANE"), nullptr);
    // Unlike set creation, which ends in a warning about mishandling, this routine records a fatal
    // no-memory failure, and its own name is the only one in the trace.
    EXPECT_EQ(pctest::failure(), (std::array<int16_t, 3>{kFacGeneric, kSevFatal, kErrNoMemory}));
    EXPECT_EQ(pctest::trace(), std::vector<std::string>{"UTL_STR_SAVE"});
    EXPECT_STREQ(a, "METHANE") << "earlier copies stay";
}

}  // namespace
