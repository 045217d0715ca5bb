// Workspaces whose checksum is right but whose chains are damaged: refused at attach
// with the reason, and walks of damaged chains in a running program that end with a
// recorded failure instead of looping or writing into a block of another kind.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "pclib/error/error.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"
#include "platform/host/host.h"
#include "platform/host/internal.h"
#include "platform/host/layout.h"
#include "tests/support/support.h"

namespace {

host::HostPicture* picture(uint32_t rec)
{
    return static_cast<host::HostPicture*>(host::resolve(rec, sizeof(host::HostPicture)));
}

// A workspace with two molecules, two pictures with vertices, line ends and labels,
// and a menu with an item.
struct Scene {
    int16_t mol1 = 0, mol2 = 0;
    uint32_t pic1 = 0, pic2 = 0;

    void build()
    {
        pctest::fresh_workspace();
        const float xyz[3] = {1.0f, 2.0f, 3.0f};
        mol1 = PC_MOL_CREATE();
        ASSERT_EQ(PC_APPEND_ATOM(mol1, 1, xyz), 1);
        mol2 = PC_MOL_CREATE();
        ASSERT_EQ(PC_APPEND_ATOM(mol2, 1, xyz), 1);
        pic1 = host_picture_new(7);
        pic2 = host_picture_new(8);
        ASSERT_NE(pic1, 0u);
        ASSERT_NE(pic2, 0u);
        for (uint32_t rec : {pic1, pic2}) {
            for (int k = 0; k < 60; ++k)
                host_add_vertex(rec, int16_t(k), 0, 0);
            ASSERT_NE(host_add_line_end(rec, 1, 0), 0u);
            ASSERT_NE(host_add_label(rec, 3, 1, "C3"), 0u);
        }
        int16_t menu = host_menu_new(1, 11);
        ASSERT_EQ(host_menu_add(menu, 11, "ONE", 0, "MOLS.HLP"), 0);
    }
    MolTableBlock* table() const { return far_ptr(pc_comm->mol_table); }
};

TEST(DamagedWorkspace, ValidChecksumButDamagedChainsAreRefusedAtAttach)
{
    struct Case {
        const char* why;
        std::function<void(Scene&)> damage;
        const char* reason;
    };
    const Case cases[] = {
        {"molecule table block linked to itself",
         [](Scene& s) { s.table()->next = pc_comm->mol_table; },
         "a molecule table block at 0x"},
        {"molecule header slot into the middle of a block",
         [](Scene& s) { s.table()->slot[0].off += 4; }, "a molecule header at 0x"},
        {"picture's next link into the middle of another picture",
         [](Scene& s) { picture(s.pic2)->next = s.pic1 + 12; }, "is not a block of its own"},
        {"picture's next link to a block that is no picture",
         [](Scene& s) { picture(s.pic2)->next = picture(s.pic1)->vertices; },
         "is not of its kind"},
        {"vertex block linked to itself",
         [](Scene& s) {
             auto* b = static_cast<host::HostVertexBlock*>(
                 host::resolve(picture(s.pic1)->last_vertices, sizeof(host::HostVertexBlock)));
             b->next = picture(s.pic1)->vertices;
         },
         "links back into its chain"},
        {"a negative vertex count",
         [](Scene& s) { picture(s.pic1)->n_vertices = -3; }, "fewer than no vertices"},
        {"a line-end block counting more than it holds",
         [](Scene& s) {
             auto* b = static_cast<host::HostLineEndBlock*>(
                 host::resolve(picture(s.pic1)->ends, sizeof(host::HostLineEndBlock)));
             b->count = 33;
         },
         "a line-end block at 0x"},
        {"last label link that is not the chain's end",
         [](Scene& s) { picture(s.pic1)->last_label = s.pic2; }, "does not end where"},
        {"request scratch block inside another block",
         [](Scene& s) { host::root()->scratch = s.pic1 + 8; },
         "the request scratch block at 0x"},
    };
    pctest::TempDir dir;
    std::string ws = dir.file("damaged.pcw");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Scene s;
        s.build();
        c.damage(s);
        std::string error;
        ASSERT_TRUE(host::save(ws, &error)) << error;
        host::reset();
        EXPECT_FALSE(host::attach(ws, &error));
        EXPECT_EQ(error.rfind(ws + ": corrupted (", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(host_get_comm(), 0u) << "refused: a transient host without a workspace";
    }
    // The undamaged scene attaches.
    Scene s;
    s.build();
    std::string error;
    ASSERT_TRUE(host::save(ws, &error)) << error;
    host::reset();
    EXPECT_TRUE(host::attach(ws, &error)) << error;
    host::reset();
}

// A picture's own chain cut by a link that names no block at all is refused too, while
// in a running program the host's walks stop at such a cut and adding to the picture
// stays within its own blocks.
TEST(DamagedWorkspace, APictureChainCutByALinkToNoBlock)
{
    Scene s;
    s.build();
    auto* ends = static_cast<host::HostLineEndBlock*>(
        host::resolve(picture(s.pic1)->ends, sizeof(host::HostLineEndBlock)));
    ASSERT_NE(ends, nullptr);
    ends->next = 0x7FFFFFF0u;
    host::MemoryUse before = host::memory_in_use();
    for (int k = 0; k < 40; ++k)
        EXPECT_NE(host_add_line_end(s.pic1, 1, 0), 0u);
    EXPECT_EQ(host::memory_in_use().blocks, before.blocks + 1) << "one more line-end block";
    ends->next = 0x7FFFFFF0u;  // cut again, past the full block
    pctest::TempDir dir;
    std::string ws = dir.file("cut.pcw"), error;
    ASSERT_TRUE(host::save(ws, &error)) << error;
    host::reset();
    EXPECT_FALSE(host::attach(ws, &error));
    EXPECT_NE(error.find("corrupted (a line-end block at 0x7FFFFFF0 is not a block of its own)"),
              std::string::npos)
        << error;
    host::reset();
}

// Walks in a running program over chains damaged in memory end with a recorded failure.
TEST(DamagedWorkspace, LibraryWalksOfDamagedChainsEndWithARecordedFailure)
{
    const float xyz[3] = {0.0f, 0.0f, 0.0f};
    {
        SCOPED_TRACE("a full molecule table block linked to itself");
        pctest::fresh_workspace();
        for (int k = 0; k < kMolSlots; ++k)
            ASSERT_NE(PC_MOL_CREATE(), 0);
        MolTableBlock* b = far_ptr(pc_comm->mol_table);
        b->next = pc_comm->mol_table;
        utl_error_reset();
        EXPECT_EQ(PC_MOL_CREATE(), 0);
        EXPECT_EQ(pctest::failure()[2], kErrNoMolTable);
        EXPECT_EQ(pctest::trace(), std::vector<std::string>{"PC_MOL_CREATE"});
        EXPECT_EQ(pc_comm->n_mols, kMolSlots);
    }
    {
        SCOPED_TRACE("an empty molecule table block linked to itself");
        pctest::fresh_workspace();
        int16_t m = PC_MOL_CREATE();
        ASSERT_NE(m, 0);
        MolTableBlock* b = far_ptr(pc_comm->mol_table);
        b->slot[0] = Far<MolHeader>{0};  // the count still says one molecule
        b->next = pc_comm->mol_table;
        utl_error_reset();
        EXPECT_EQ(PC_FIND_MOLPTR(m), nullptr);
        EXPECT_EQ(pctest::failure()[2], kErrNoMolTable);
        EXPECT_EQ(get_mol_from_seg(5), nullptr);
    }
    {
        SCOPED_TRACE("a full atom block linked to itself");
        pctest::fresh_workspace();
        int16_t m = PC_MOL_CREATE();
        for (int k = 0; k < kRecordsPerBlock; ++k)
            ASSERT_EQ(PC_APPEND_ATOM(m, 1, xyz), k + 1);
        MolHeader* h = PC_MOL_FIND_HDR(m);
        far_ptr(h->atoms)->next = h->atoms;
        utl_error_reset();
        EXPECT_EQ(PC_APPEND_ATOM(m, 1, xyz), 0);
        EXPECT_EQ(pctest::trace(), std::vector<std::string>{"PC_APPEND_ATOM"});
        EXPECT_EQ(h->n_atoms, kRecordsPerBlock);
    }
}

// The host's own walks: a picture whose next link points into the middle of another
// picture's record ends the walk there, and nothing is written through it.
TEST(DamagedWorkspace, HostWalksStopAtALinkIntoTheMiddleOfABlock)
{
    Scene s;
    s.build();
    // Pictures are chained newest last or first; damage whichever links to the other.
    host::HostPicture* p1 = picture(s.pic1);
    host::HostPicture* p2 = picture(s.pic2);
    uint32_t victim = 0;
    if (p1->next == s.pic2) {
        p1->next = s.pic2 + 12;
        victim = s.pic2;
    } else {
        ASSERT_EQ(p2->next, s.pic1);
        p2->next = s.pic1 + 12;
        victim = s.pic1;
    }
    auto bytes = [&] {
        const char* p = static_cast<const char*>(host::resolve(victim, sizeof(host::HostPicture)));
        return p ? std::string(p, sizeof(host::HostPicture)) : std::string();
    };
    std::string before = bytes();
    int16_t id = victim == s.pic1 ? 7 : 8;
    EXPECT_EQ(host_picture_find(id), 0u);
    host_add_vertex(victim + 12, 1, 2, 3);
    host_picture_unmark(id);
    EXPECT_EQ(bytes(), before);
    host::reset();
}

}  // namespace
