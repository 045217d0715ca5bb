// Host memory through the real stubs and gate: allocation, release, far pointers,
// unique numbers, settings and the workspace request.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <vector>

#include "pclib/host/host.h"
#include "pclib/mol/records.h"
#include "platform/host/host.h"
#include "platform/host/internal.h"
#include "tests/support/support.h"

namespace {

// Drives the host's memory, number, settings and workspace requests and compares the answers with
// what the test itself asked for. A far address is an offset into one arena: host_alloc gives one,
// far_resolve turns it and a byte count into a pointer or null, and host_release takes a block's
// start back. SetUp makes a workspace from the two type tables and TearDown drops it, because the
// arena, the number counter and the request log belong to the process and would carry over into
// the next test.
class HostMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::keep_lines(pctest::kKeptLines);
        host::reset();
        std::string error;
        ASSERT_TRUE(host::workspace_new(pctest::data_dir() + "/ATOMTYPE.TAB",
                                        pctest::data_dir() + "/BONDTYPE.TAB", nullptr, &error))
            << error;
    }
    void TearDown() override { host::reset(); }
};

TEST_F(HostMemory, AllocatedBlocksHoldExactlyTheirBytes)
{
    uint32_t a = host_alloc(100);
    ASSERT_NE(a, 0u);
    EXPECT_NE(far_resolve(a, 100), nullptr);
    // The limit is the 100 bytes asked for, not a rounded block size: a to a + 99 resolve and
    // nothing after that.
    EXPECT_EQ(far_resolve(a, 101), nullptr) << "one byte past the block";
    // The start is inside the block, but 8 bytes from a + 96 run to a + 103. The whole range has
    // to lie in the block.
    EXPECT_EQ(far_resolve(a + 96, 8), nullptr) << "straddles the block end";
    EXPECT_NE(far_resolve(a + 99, 1), nullptr);
    EXPECT_EQ(far_offset(far_resolve(a + 10, 4)), a + 10);
    int on_stack = 0;
    // A pointer from outside the arena has no far address and gives 0, the same value as a null
    // far pointer.
    EXPECT_EQ(far_offset(&on_stack), 0u);
    EXPECT_EQ(far_resolve(0, 1), nullptr);
    EXPECT_EQ(far_resolve(0xFFFFFFF0u, 4), nullptr) << "beyond the arena";
    EXPECT_EQ(far_resolve(host::kArenaReserve - 4, 4), nullptr);
}

TEST_F(HostMemory, ClearedAllocationIsZeroEvenInAReusedBlock)
{
    uint32_t a = host_alloc(256);
    ASSERT_NE(a, 0u);
    // The pattern makes sure that zeros found later come from the clearing and not from arena
    // bytes that were never written.
    std::memset(far_resolve(a, 256), 0xAB, 256);
    ASSERT_NE(host_release(a), 0);
    // 16 times 16 is the same 256 bytes, so the request fits the freed block. Without the reuse,
    // which the assertion checks, the zeros would prove nothing.
    uint32_t b = host_alloc_cleared(16, 16);
    ASSERT_EQ(b, a) << "the freed block is reused";
    const uint8_t* p = static_cast<const uint8_t*>(far_resolve(b, 256));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(p[i], 0) << "byte " << i;
}

TEST_F(HostMemory, SizesThatDoNotFitFail)
{
    struct Case {
        int16_t count, size;
        const char* why;
    };
    // A check of the product alone would let some of these through: -2 times -2 is 4. The last
    // one, 8193 times 8192, is 67117056 bytes, which is 8192 more than 64 MB.
    const Case cases[] = {
        {0, 10, "zero count"},
        {10, 0, "zero size"},
        {-1, 10, "negative count"},
        {10, -4, "negative size"},
        {-2, -2, "both negative: the product is positive but the request is not"},
        {32767, 32767, "product beyond the largest block, would wrap in 32 bits"},
        {8193, 8192, "just beyond the largest block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(host_alloc_cleared(c.count, c.size), 0u);
    }
    EXPECT_EQ(host_alloc(0), 0u);
    EXPECT_EQ(host_alloc(-5), 0u);
    // An int16 holds no more than 32767, so larger blocks have to be asked for as count and size.
    EXPECT_NE(host_alloc(32767), 0u) << "largest request 1 size";
}

TEST_F(HostMemory, FullArenaFailsInsteadOfOverrunning)
{
    // 64 MB less 2 KB a block: four at most fit in the reservation, the fifth does not.
    std::vector<uint32_t> blocks;
    for (int i = 0; i < 5; ++i)
        blocks.push_back(host_alloc_cleared(32767, 2048));
    // Whether the fourth block fits depends on what the arena already holds, so blocks[3] is left
    // unchecked. The loop below skips the zeros, as releasing 0 would answer 0 and fail the test.
    EXPECT_NE(blocks[0], 0u);
    EXPECT_NE(blocks[2], 0u);
    EXPECT_EQ(blocks[4], 0u);
    for (uint32_t b : blocks) {
        if (b) {
            EXPECT_NE(host_release(b), 0);
        }
    }
    EXPECT_NE(host_alloc_cleared(32767, 2048), 0u) << "released space is there again";
}

TEST_F(HostMemory, ReleaseAnswersOnlyForTheStartOfALiveBlock)
{
    uint32_t a = host_alloc(64);
    uint32_t b = host_alloc(64);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    uint32_t size = 0;
    // The scratch block and the root belong to the host. Their addresses are good ones, yet a
    // release has to refuse them, since later requests still use both.
    uint32_t scratch = host::scratch(&size);
    struct Case {
        uint32_t block;
        const char* why;
    };
    const Case refused[] = {
        {0, "null"},
        {a + 8, "interior pointer"},
        {a - 16, "the block header"},
        {1, "garbage below the first block"},
        {0xDEADBEEFu, "garbage beyond the arena"},
        {scratch, "the gate's scratch block"},
        {host::offset_of(host::root()), "the host root"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(host_release(c.block), 0);
    }
    EXPECT_NE(host_release(a), 0);
    // The address is still where a block once began, so the position alone is not enough: the
    // block must also be live.
    EXPECT_EQ(host_release(a), 0) << "released twice";
    EXPECT_EQ(far_resolve(a, 1), nullptr) << "a freed block does not resolve";
    EXPECT_NE(far_resolve(b, 64), nullptr) << "its neighbour is untouched";
    EXPECT_NE(far_resolve(scratch, size), nullptr) << "the scratch survived";
}

TEST_F(HostMemory, FreedNeighboursMergeAndAreReused)
{
    uint32_t a = host_alloc(64), b = host_alloc(64), c = host_alloc(64), d = host_alloc(64);
    ASSERT_TRUE(a && b && c && d);
    // The order exercises merging both ways: a joins the free block after it, then c joins the
    // free run before it. The live block d keeps that run apart from the unused space behind.
    ASSERT_NE(host_release(b), 0);
    ASSERT_NE(host_release(a), 0);
    ASSERT_NE(host_release(c), 0);
    // a, b and c are one free run now: a block as large as all three fits at a.
    uint32_t big = host_alloc(64 * 3 + 32);
    // Three times 64 plus the two 16-byte headers swallowed by merging is 224 bytes, which just
    // fills the run. Had any of the three stayed separate, the block could not start at a.
    EXPECT_EQ(big, a);
    EXPECT_NE(far_resolve(d, 64), nullptr);
    // Releasing the last block gives its bytes back: the next block starts there again.
    ASSERT_NE(host_release(d), 0);
    // 1000 bytes are far more than the 64 of d, so starting at d shows that its space joined the
    // unused rest of the arena.
    uint32_t e = host_alloc(1000);
    EXPECT_EQ(e, d);
}

// The lookups by address (a block by its start, bytes inside a block) agree with a plain
// list of the blocks at every step of a long run of allocations and releases, and after
// the workspace is saved and read back; the host's remembered answers (the block last
// searched, the header of a block start) never outlive the block.
TEST_F(HostMemory, LookupsByAddressAgreeWithTheBlocksThroughReleasesAndReloads)
{
    // The size asked for is the bound the lookups must keep to. A released block stays in the map
    // with live set to false, so its old address goes on being probed.
    struct Mine {
        uint32_t asked;
        bool live;
    };
    std::map<uint32_t, Mine> mine;  // every block this test was given, by far address
    // The range is half open: the byte at start + asked is already outside. Only live blocks
    // count, because a new block may cover the place of several released ones.
    auto inside_live = [&](uint32_t a) -> const std::pair<const uint32_t, Mine>* {
        for (const auto& b : mine)
            if (b.second.live && a >= b.first && a < b.first + b.second.asked)
                return &b;
        return nullptr;
    };
    // Probes at and around one block, each answered as the list says.
    auto probe = [&](uint32_t start, uint32_t asked) {
        // For a block of 100 bytes at 1000 the probes are 984, 1000, 1001, 1050, 1099 and 1100.
        // The expected answer comes from the map and not from the arguments, since a probe may
        // land in a neighbour or in a newer block.
        for (uint32_t a : {start - 16, start, start + 1, start + asked / 2, start + asked - 1,
                           start + asked}) {
            const auto* b = inside_live(a);
            // The bytes left from the probe to the end of its block: at 1050 in that example 50,
            // so 50 bytes must resolve and 51 must not.
            uint32_t room = b ? b->first + b->second.asked - a : 0;
            ASSERT_EQ(far_resolve(a, 1) != nullptr, b != nullptr) << a;
            if (b) {
                ASSERT_NE(far_resolve(a, room), nullptr) << a;
                ASSERT_EQ(far_resolve(a, room + 1), nullptr) << a;
            }
            // far_resolve_block accepts only the start of a block, while far_resolve takes any
            // address inside one.
            bool starts = b && b->first == a;
            ASSERT_EQ(far_resolve_block(a, 1) != nullptr, starts) << a;
            if (starts) {
                ASSERT_NE(far_resolve_block(a, b->second.asked), nullptr) << a;
                ASSERT_EQ(far_resolve_block(a, b->second.asked + 1), nullptr) << a;
            }
        }
    };
    const std::string saved = ::testing::TempDir() + "lookups.pcw";
    std::vector<uint32_t> live;
    // A fixed seed makes a failing step repeat in the next run. The unsigned product wraps by
    // definition, and the shift drops the low bits, which have short cycles in a generator of this
    // kind.
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 3000; ++step) {
        // Six steps in ten allocate and four release, so the live blocks grow by about one in five
        // steps, to some 600 after 3000. An empty list always allocates, as there is nothing to
        // pick for release.
        if (live.empty() || next(10) < 6) {
            uint32_t asked = 1 + next(700);
            uint32_t a = host_alloc(int16_t(asked));
            ASSERT_NE(a, 0u);
            // A reused address replaces the entry of the released block that was there, along with
            // its old size.
            mine[a] = Mine{asked, true};
            live.push_back(a);
            probe(a, asked);
        } else {
            size_t i = next(uint32_t(live.size()));
            uint32_t a = live[i];
            probe(a, mine[a].asked);  // the host may remember this block now
            ASSERT_NE(host_release(a), 0);
            mine[a].live = false;
            live.erase(live.begin() + std::ptrdiff_t(i));
            probe(a, mine[a].asked);
        }
        // A few blocks besides, live or released.
        for (int k = 0; k < 3; ++k) {
            auto it = std::next(mine.begin(), std::ptrdiff_t(next(uint32_t(mine.size()))));
            probe(it->first, it->second.asked);
        }
        // True at steps 699, 1399, 2099 and 2799. Far addresses are offsets, so the map stays
        // valid after the arena is read back.
        if (step % 700 == 699) {
            std::string error;
            ASSERT_TRUE(host::save(saved, &error)) << error;
            ASSERT_TRUE(host::attach(saved, &error)) << error;
        }
        // A failed ASSERT inside probe leaves only the lambda, so the loop has to look for the
        // failure itself or it would run on.
        if (HasFatalFailure())
            return;
    }
    // A block header written over from outside: a block is still known by its start.
    uint32_t a = host_alloc(100);
    ASSERT_NE(a, 0u);
    // These 16 bytes are the block's header. The start and the size of 100 must still be known
    // afterwards, so the lookups cannot rest on the header bytes alone.
    std::memset(host::arena_base() + a - 16, 0x5A, 16);
    EXPECT_NE(far_resolve_block(a, 100), nullptr);
    EXPECT_EQ(far_resolve_block(a, 101), nullptr);
    EXPECT_NE(far_resolve(a + 99, 1), nullptr);
}

TEST_F(HostMemory, BaseStaysPutAcrossManyAllocations)
{
    // The raw pointer p is kept across all the allocations below. If the arena moved while
    // growing, p would dangle, and so would each pointer a program holds during a request.
    uint32_t first = host_alloc(32);
    char* p = static_cast<char*>(far_resolve(first, 32));
    ASSERT_NE(p, nullptr);
    std::strcpy(p, "still here");
    std::vector<uint32_t> blocks;
    // Sizes run from 16 to 2015 and repeat every 2000 blocks, about 20 MB in all, which makes the
    // arena grow a good deal.
    for (int i = 0; i < 20000; ++i)
        blocks.push_back(host_alloc(int16_t(16 + i % 2000)));
    for (uint32_t b : blocks)
        ASSERT_NE(b, 0u);
    EXPECT_EQ(far_resolve(first, 32), p);
    EXPECT_STREQ(p, "still here");
    for (size_t i = 0; i < blocks.size(); i += 2)
        ASSERT_NE(host_release(blocks[i]), 0);
    EXPECT_EQ(far_resolve(first, 32), p);
}

TEST_F(HostMemory, NewNumbersSkipNumbersInUseAndWrap)
{
    EXPECT_EQ(host_new_number(), 1);
    ASSERT_NE(host_picture_new(2), 0u);  // picture 2 carries number 2
    ASSERT_NE(host_picture_new(3), 0u);
    EXPECT_EQ(host_new_number(), 4);
    // 32767 is the largest int16, so the counter is put just below it. 32766 is free, 32767
    // belongs to a picture, and the search goes on at 1. Handing out a number does not put it in
    // use, only a record that carries it does, which is why 1 and 4 can come again.
    host::root()->next_number = 32766;
    ASSERT_NE(host_picture_new(32767), 0u);
    EXPECT_EQ(host_new_number(), 32766);
    EXPECT_EQ(host_new_number(), 1) << "32767 is in use: wraps to 1";
    EXPECT_EQ(host_new_number(), 4) << "2 and 3 still in use";
    host_picture_delete(2);
    host::root()->next_number = 1;
    EXPECT_EQ(host_new_number(), 1);
    EXPECT_EQ(host_new_number(), 2) << "free again once its picture is gone";
    host::root()->next_number = -7;
    EXPECT_EQ(host_new_number(), 1) << "a damaged counter starts over at 1";
}

// A workspace made before the host kept its highest number: the numbers in use are
// surveyed once, and none of them is handed out.
TEST_F(HostMemory, NewNumbersInAWorkspaceThatDoesNotKnowItsHighestNumber)
{
    ASSERT_NE(host_picture_new(40), 0u);
    ASSERT_NE(host_picture_new(41), 0u);
    // With the flag at 0 the stored highest number does not count and the host must look at the
    // records. The counter says 40, but pictures hold 40 and 41, so 42 comes out and is kept as
    // the new highest.
    host::root()->number_high_known = 0;
    host::root()->number_high = 0;
    host::root()->next_number = 40;
    EXPECT_EQ(host_new_number(), 42);
    EXPECT_EQ(host::root()->number_high_known, 1);
    EXPECT_EQ(host::root()->number_high, 42);
}

TEST_F(HostMemory, SettingsReachTheProgramThroughRequests)
{
    int16_t limit = -1;
    float eps = -1;
    char dir[kHostPathBytes];
    // Filled with x so that reading back an empty text proves that the request wrote the closing
    // zero.
    std::memset(dir, 'x', sizeof dir);
    host_get_iteration_limit(&limit);
    host_get_tolerance(&eps);
    host_get_mol_dir(dir);
    EXPECT_EQ(limit, 500);
    EXPECT_FLOAT_EQ(eps, 0.001f);
    EXPECT_STREQ(dir, "");

    std::string error;
    // The drive prefix takes 3 characters and substr(3) leaves 60, so the path has exactly 63, the
    // longest accepted; the next test has 64 refused.
    std::string longest(63, 'D');
    ASSERT_TRUE(host::set_settings({2000, 0.05f, "C:\\" + longest.substr(3)}, &error)) << error;
    host_get_iteration_limit(&limit);
    host_get_tolerance(&eps);
    host_get_mol_dir(dir);
    EXPECT_EQ(limit, 2000);
    EXPECT_FLOAT_EQ(eps, 0.05f);
    EXPECT_EQ(std::string(dir), "C:\\" + longest.substr(3));
}

TEST_F(HostMemory, BadSettingsAreRefusedAndChangeNothing)
{
    struct Case {
        host::Settings s;
        const char* expect;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // A tolerance has to be finite and above 0. NaN is a case of its own because it fails every
    // comparison, so a check for "not above 0" written as <= 0 would let it pass.
    const Case cases[] = {
        {{10, 0.01f, std::string(64, 'D')}, "longer than 63"},
        {{-1, 0.01f, ""}, "negative"},
        {{10, 0.0f, ""}, "tolerance"},
        {{10, -0.5f, ""}, "tolerance"},
        {{10, std::nanf(""), ""}, "tolerance"},
        {{10, inf, ""}, "tolerance"},
        {{10, 0.01f, "", {"", "", "", "relative/folder"}}, "absolute path"},
        {{10, 0.01f, "", {"", "", "", "/" + std::string(300, 'd')}}, "absolute path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expect);
        std::string error;
        EXPECT_FALSE(host::set_settings(c.s, &error));
        EXPECT_NE(error.find(c.expect), std::string::npos) << error;
        // A refused call must leave nothing behind. Most cases carry a valid limit of 10 next to
        // the bad value, and a setting stored before the checks were done would show here instead
        // of 500.
        host::Settings now = host::settings();
        EXPECT_EQ(now.iteration_limit, 500);
        EXPECT_FLOAT_EQ(now.tolerance, 0.001f);
        EXPECT_EQ(now.mol_dir, "");
    }
}

TEST_F(HostMemory, LongTextsAreCutToTheScratch)
{
    // A text far larger than the scratch reaches the host cut, and nothing overruns.
    std::string huge(3 * host::kScratchBytes, 'A');
    host_show_text(5, 23, huge.c_str());
    ASSERT_FALSE(host::transcript().empty());
    EXPECT_LT(host::transcript().back().size(), size_t(host::kScratchBytes));
    // npos means that the text is A from end to end, so the cut left no stray bytes in it.
    EXPECT_EQ(host::transcript().back().find_first_not_of('A'), std::string::npos);
}

TEST_F(HostMemory, WorkspaceRequestGivesTheCommAreaOnlyWithAWorkspace)
{
    uint32_t comm = host_get_comm();
    EXPECT_NE(comm, 0u);
    EXPECT_NE(far_resolve(comm, 42), nullptr);

    host::reset();
    host::configure(host::Config{});  // no workspace named
    EXPECT_EQ(host_get_comm(), 0u);
    EXPECT_NE(host_alloc(10), 0u) << "the host still runs on a transient arena";

    host::reset();
    pctest::TempDir dir;
    host::Config cfg;
    cfg.workspace = dir.file("missing.pcw");
    host::configure(cfg);
    // configure only notes the path; the message appears when the first request tries to open the
    // workspace, so the capture starts right before that request. It must be a single line that
    // begins with the program name and the path.
    testing::internal::CaptureStderr();
    EXPECT_EQ(host_get_comm(), 0u);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("pchost: " + cfg.workspace + ": ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// Typed host memory asks the host in the very forms the records were always asked for
// in, so request logs stay as they were; a count that cannot be asked for asks nothing.
TEST_F(HostMemory, TypedBlocksAskInTheRequestFormOfTheirRecords)
{
    struct Case {
        std::function<uint32_t()> call;
        const char* logged;  // pattern of the one request line, nullptr: no request
        const char* reason;
    };
    // One block of 44 bytes fits an int16 and is asked for as bytes. 100 blocks of 484 are 48400
    // bytes, over 32767, and go as count and size. The bytes form puts the whole size in the
    // count, as in 34 times 1, so the same 48400 bytes cannot be asked for there and no request is
    // made.
    const Case cases[] = {
        {[] { return host_new<MolTableBlock>(1).off; }, "1 alloc bytes=44 -> 0x[0-9A-F]{8}",
         "bytes that fit an int16: request 1"},
        {[] { return host_new<AtomBlock>(100).off; },
         "2 alloc_cleared count=100 size=484 -> 0x[0-9A-F]{8}", "48400 bytes: request 2"},
        {[] { return host_new_cleared<GeomPosition>(3).off; },
         "2 alloc_cleared count=3 size=16 -> 0x[0-9A-F]{8}", "cleared: count and size"},
        {[] { return host_new_cleared_bytes<MolHeader>().off; },
         "2 alloc_cleared count=34 size=1 -> 0x[0-9A-F]{8}", "cleared as bytes"},
        {[] { return host_new_cleared_bytes<char>(21).off; },
         "2 alloc_cleared count=21 size=1 -> 0x[0-9A-F]{8}", "a text of 21 bytes"},
        {[] { return host_new<char>(0).off; }, nullptr, "no elements"},
        {[] { return host_new_cleared<AtomBlock>(-1).off; }, nullptr, "negative count"},
        {[] { return host_new<AtomBlock>(40000).off; }, nullptr, "count past int16"},
        {[] { return host_new_cleared_bytes<AtomBlock>(100).off; }, nullptr,
         "bytes past int16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The log's length before the call tells whether the call made no request or exactly one.
        size_t before = host::log_lines().size();
        uint32_t block = c.call();
        const auto& lines = host::log_lines();
        if (!c.logged) {
            EXPECT_EQ(block, 0u);
            EXPECT_EQ(lines.size(), before);
            continue;
        }
        EXPECT_NE(block, 0u);
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_TRUE(std::regex_match(lines.back(), std::regex(c.logged))) << lines.back();
        // Releasing needs the address alone, so one element type serves for blocks of all the
        // types above.
        EXPECT_EQ(host_delete(Far<char>{block}), 1);
    }
    size_t before = host::log_lines().size();
    EXPECT_EQ(host_delete(Far<AtomBlock>{0}), 0);
    EXPECT_EQ(host::log_lines().size(), before) << "a null block asks nothing";
}

// Element k of a far array: its address, null for a null array, and refused when it
// lies past the block.
TEST_F(HostMemory, FarElementStaysInsideItsBlock)
{
    Far<PairEntry> table = host_new_cleared<PairEntry>(3);
    ASSERT_FALSE(table.null());
    // Element 2 lies 12 bytes in, so an entry has 6 bytes and the block 18. Element 3 would begin
    // at 18, just past the end, and must not resolve.
    EXPECT_EQ(far_element(table, 2).off, table.off + 12);
    EXPECT_NE(far_ptr(far_element(table, 2)), nullptr);
    EXPECT_EQ(far_ptr(far_element(table, 3)), nullptr);
    // A null array stays null whatever the index. Adding 5 times 6 to 0 would give 30, which no
    // longer looks like null to a caller.
    EXPECT_TRUE(far_element(Far<PairEntry>{0}, 5).null());
}

}  // namespace
