// Bit sets in host memory: word boundaries (16 and 17 elements), fill, count, first and
// next, the range failures of insert and delete, copies and release.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "pclib/error/error.h"
#include "pclib/host/far.h"
#include "pclib/util/util.h"
#include "tests/support/support.h"
#include "tests/util/full_memory.h"

namespace {

// Sets live in host memory, so each test starts from a fresh workspace with no failure pending. If
// SetUp fails fatally, googletest does not run the test body.
class Sets : public ::testing::Test {
protected:
    void SetUp() override { pctest::fresh_workspace(); }
};

// Collects the members above `from`, which is itself left out; -1 therefore gives the whole set.
// The walk ends when UTL_SET_NEXT returns -1.
std::vector<int> members_by_next(const UtlSet* s, int from)
{
    std::vector<int> out;
    for (int e = UTL_SET_NEXT(s, int16_t(from)); e >= 0; e = UTL_SET_NEXT(s, int16_t(e)))
        out.push_back(e);
    return out;
}

TEST_F(Sets, WordsAndFillAcrossTheBoundary)
{
    // A set of n elements takes n / 16 words, rounded up, and fill must leave the unused high bits
    // of the last word clear. For n = 17 that is 0xFFFF for elements 0 to 15 and 0x0001 for
    // element 16.
    struct Case {
        int16_t n;
        std::vector<uint16_t> words;  // after fill
    } cases[] = {
        {1, {0x0001}},
        {15, {0x7FFF}},
        {16, {0xFFFF}},
        {17, {0xFFFF, 0x0001}},
        {32, {0xFFFF, 0xFFFF}},
        {33, {0xFFFF, 0xFFFF, 0x0001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n = " << c.n);
        UtlSet* s = UTL_SET_CREATE(c.n);
        ASSERT_NE(s, nullptr);
        EXPECT_NE(far_offset(s), 0u);  // lives in host memory
        EXPECT_EQ(s->n, c.n);
        // Reads the stored words directly: they begin 2 bytes into the set, right after the int16
        // n.
        const uint16_t* words = reinterpret_cast<const uint16_t*>(reinterpret_cast<char*>(s) + 2);
        for (size_t i = 0; i < c.words.size(); i++)
            EXPECT_EQ(words[i], 0) << "word " << i << " starts clear";
        EXPECT_EQ(UTL_SET_COUNT(s), 0);
        EXPECT_EQ(UTL_SET_FIRST(s), -1);

        UTL_SET_FILL(s);
        for (size_t i = 0; i < c.words.size(); i++)
            EXPECT_EQ(words[i], c.words[i]) << "word " << i;
        // A stray bit beyond n - 1 in the last word could make this count too large.
        EXPECT_EQ(UTL_SET_COUNT(s), c.n);
        EXPECT_EQ(UTL_SET_FIRST(s), 0);
        EXPECT_EQ(UTL_SET_MEMBER(s, int16_t(c.n - 1)), 1);
        // Elements run from 0 to n - 1, so n itself is no member even in a full set.
        EXPECT_EQ(UTL_SET_MEMBER(s, c.n), 0);
        EXPECT_EQ(UTL_SET_NEXT(s, int16_t(c.n - 1)), -1);
        EXPECT_EQ(UTL_SET_FREE(s), 1);
    }
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
}

TEST_F(Sets, EmptyUniverse)
{
    // A universe of no elements is valid: the set exists and can be filled and copied, yet never
    // has a member.
    UtlSet* s = UTL_SET_CREATE(0);
    ASSERT_NE(s, nullptr);
    UTL_SET_FILL(s);
    EXPECT_EQ(UTL_SET_COUNT(s), 0);
    EXPECT_EQ(UTL_SET_FIRST(s), -1);
    EXPECT_EQ(UTL_SET_NEXT(s, -1), -1);
    EXPECT_EQ(UTL_SET_MEMBER(s, 0), 0);
    UtlSet* copy = UTL_SET_COPY(s);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(UTL_SET_COUNT(copy), 0);
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
}

TEST_F(Sets, NextWalksMembersInOrder)
{
    UtlSet* s = UTL_SET_CREATE(40);
    ASSERT_NE(s, nullptr);
    // 15 and 16 lie on either side of the first word boundary, 31 and 32 on either side of the
    // second; 39 is the last element allowed.
    for (int e : {0, 3, 15, 16, 31, 32, 39})
        ASSERT_EQ(UTL_SET_INSERT(s, int16_t(e)), 1);
    EXPECT_EQ(UTL_SET_COUNT(s), 7);
    EXPECT_EQ(UTL_SET_FIRST(s), 0);
    EXPECT_EQ(members_by_next(s, 0), (std::vector<int>{3, 15, 16, 31, 32, 39}));  // 0 skipped
    // A negative start finds element 0 too.
    EXPECT_EQ(members_by_next(s, -5), (std::vector<int>{0, 3, 15, 16, 31, 32, 39}));
    EXPECT_EQ(UTL_SET_NEXT(s, 15), 16);  // across a word boundary
    // The start need not be a member: 17 is absent, and the search goes on to 31.
    EXPECT_EQ(UTL_SET_NEXT(s, 17), 31);
    EXPECT_EQ(UTL_SET_NEXT(s, 39), -1);
    // A start beyond the universe just ends the walk; the check at the end of the test shows that
    // no failure was recorded.
    EXPECT_EQ(UTL_SET_NEXT(s, 500), -1);

    ASSERT_EQ(UTL_SET_DELETE(s, 0), 1);
    ASSERT_EQ(UTL_SET_DELETE(s, 3), 1);
    ASSERT_EQ(UTL_SET_DELETE(s, 3), 1);  // deleting a non-member is fine
    EXPECT_EQ(UTL_SET_FIRST(s), 15);
    EXPECT_EQ(UTL_SET_MEMBER(s, 3), 0);
    EXPECT_EQ(UTL_SET_COUNT(s), 5);
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
}

TEST_F(Sets, OutOfRangeIsRecordedOnlyByInsertAndDelete)
{
    UtlSet* s = UTL_SET_CREATE(17);
    ASSERT_NE(s, nullptr);
    // 16 is the largest element of a universe of 17, so this insert must succeed where 17 below
    // fails.
    EXPECT_EQ(UTL_SET_INSERT(s, 16), 1);
    EXPECT_EQ(UTL_SET_MEMBER(s, 17), 0);
    EXPECT_EQ(UTL_SET_MEMBER(s, -1), 0);
    EXPECT_EQ(UTL_ERROR_PENDING(), 0) << "membership never records a failure";

    struct Case {
        bool insert;
        int16_t e;
        const char* routine;
    } cases[] = {
        {true, 17, "UTL_SET_INSERT"},
        {true, -1, "UTL_SET_INSERT"},
        {false, 17, "UTL_SET_DELETE"},
        {false, -32768, "UTL_SET_DELETE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.routine << " " << c.e);
        // Clears the previous case's failure, so that the code and names[0] read below belong to
        // this call.
        utl_error_reset();
        EXPECT_EQ(c.insert ? UTL_SET_INSERT(s, c.e) : UTL_SET_DELETE(s, c.e), 0);
        int16_t lib, fac, sev, code;
        UTL_ERROR_GET(&lib, &fac, &sev, &code);
        EXPECT_EQ(lib, kLibPC);
        EXPECT_EQ(fac, kFacSet);
        EXPECT_EQ(sev, kSevFatal);
        EXPECT_EQ(code, kErrOutRange);
        EXPECT_STREQ(utl_error_state()->names[0], c.routine);
    }
    EXPECT_EQ(UTL_SET_COUNT(s), 1);  // the refused calls changed nothing
    EXPECT_EQ(UTL_SET_MEMBER(s, 16), 1);
}

TEST_F(Sets, CopyIsIndependentAndFreeReleases)
{
    UtlSet* s = UTL_SET_CREATE(20);
    ASSERT_NE(s, nullptr);
    UTL_SET_INSERT(s, 2);
    UTL_SET_INSERT(s, 19);
    UtlSet* c = UTL_SET_COPY(s);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c, s);
    EXPECT_EQ(c->n, 20);
    EXPECT_EQ(members_by_next(c, -1), (std::vector<int>{2, 19}));
    // Deleting from the copy must leave the source's bit alone, which shows that the two do not
    // share words.
    UTL_SET_DELETE(c, 2);
    EXPECT_EQ(UTL_SET_MEMBER(s, 2), 1);

    // The offset is taken while s is still live; after the free only the number may be used, to
    // ask whether a block is still there.
    uint32_t off = far_offset(s);
    EXPECT_EQ(UTL_SET_FREE(s), 1);
    EXPECT_EQ(far_resolve(off, 2), nullptr);  // the block is gone
    // The copy held 2 and 19 and lost 2, so 19 remains even though the source has been released.
    EXPECT_EQ(UTL_SET_COUNT(c), 1);
}

TEST_F(Sets, FullHostMemory)
{
    // The host's allocator records nothing, so create finds no failure to pass on and its
    // trace name records the misuse; copy adds its own name after it.
    UtlSet* source = UTL_SET_CREATE(40);
    // The source has to exist before memory is filled, since no set can be created afterwards.
    ASSERT_NE(source, nullptr);
    UTL_SET_INSERT(source, 7);
    ASSERT_GT(fill_host_memory(), 0);

    EXPECT_EQ(UTL_SET_CREATE(16), nullptr);
    EXPECT_EQ(pctest::failure(), (std::array<int16_t, 3>{kFacGeneric, kSevWarning, kErrMishandled}));
    EXPECT_EQ(pctest::trace(), (std::vector<std::string>{"UTL_ERROR_ADD_TRACE", "UTL_SET_CREATE"}));

    // Without this reset the names from the first call would still be in the trace compared below.
    utl_error_reset();
    EXPECT_EQ(UTL_SET_COPY(source), nullptr);
    EXPECT_EQ(pctest::trace(),
              (std::vector<std::string>{"UTL_ERROR_ADD_TRACE", "UTL_SET_CREATE", "UTL_SET_COPY"}));
    EXPECT_EQ(UTL_SET_MEMBER(source, 7), 1) << "the source is untouched";
}

TEST_F(Sets, NegativeUniverseIsRefused)
{
    // A negative size is refused with an illegal-value failure recorded by create itself, unlike
    // the full-memory case, where the first name in the trace is UTL_ERROR_ADD_TRACE.
    EXPECT_EQ(UTL_SET_CREATE(-20), nullptr);
    EXPECT_EQ(UTL_ERROR_CODE(), kErrIllegalValue);
    EXPECT_STREQ(utl_error_state()->names[0], "UTL_SET_CREATE");
}

}  // namespace
