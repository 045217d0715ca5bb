// Pictures and views through the request stubs: the record layout the programs rely on,
// vertex blocks of 50, line ends and labels, placement state, selection, views, marks,
// and record pointers that are not pictures.
#include <cstring>

#include "tests/host_services/fixture.h"

namespace {

struct Pictures : ::testing::Test {
    void SetUp() override { pctest::fresh_workspace(); }
};

TEST_F(Pictures, NewRecordHasIdentityPlacementAndNoVertices)
{
    uint32_t rec = host_picture_new(7);
    ASSERT_NE(rec, 0u);
    PicRecord* r = hs::record(rec);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->vertices.null());
    float placement[12];
    std::memcpy(placement, r->placement, sizeof placement);
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(placement[i], identity[i]) << i;
    EXPECT_EQ(host_picture_find(7), rec);
    EXPECT_EQ(host_picture_find(8), 0u);
    EXPECT_EQ(host_picture_new(7), 0u) << "a number already taken";
    EXPECT_EQ(host_picture_new(0), 0u);
}

TEST_F(Pictures, VerticesFillBlocksOfFiftyInOrder)
{
    uint32_t rec = host_picture_new(3);
    for (int k = 0; k < 120; ++k)
        host_add_vertex(rec, int16_t(k), int16_t(-400 * (k % 7)), int16_t(k * 3));
    PicRecord* r = hs::record(rec);
    VertexBlock* first = far_ptr(r->vertices);
    ASSERT_NE(first, nullptr);
    VertexBlock* second = far_ptr(first->next);
    ASSERT_NE(second, nullptr) << "the 51st vertex starts a second block";
    VertexBlock* third = far_ptr(second->next);
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(third->next.null());
    EXPECT_EQ(+first->v[49].x, 49);
    EXPECT_EQ(+second->v[0].x, 50);
    EXPECT_EQ(+second->v[0].y, -400 * (50 % 7));
    EXPECT_EQ(+third->v[19].z, 119 * 3);
    EXPECT_EQ(+hs::host_record(rec)->n_vertices, 120);
    // The programs rewrite vertices in place; the host keeps what they wrote.
    second->v[0].x = 493;
    EXPECT_EQ(+hs::vertex(rec, 50)->x, 493);
}

TEST_F(Pictures, LineEndsAndLabelsNeedAnExistingVertex)
{
    uint32_t rec = host_picture_new(4);
    host_add_vertex(rec, 0, 0, 0);
    host_add_vertex(rec, 400, 0, 0);
    struct Case {
        int32_t vertex;
        bool ok;
    } cases[] = {{0, true}, {1, true}, {2, false}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vertex);
        EXPECT_EQ(host_add_line_end(rec, 0x4D, c.vertex) != 0, c.ok);
        EXPECT_EQ(host_add_label(rec, 3, c.vertex, "C3") != 0, c.ok);
    }
    // 40 more line ends spill into a second block; all stay walkable in order.
    for (int i = 0; i < 40; ++i)
        ASSERT_NE(host_add_line_end(rec, int16_t(i), i % 2), 0u);
    host::HostPicture* p = hs::host_record(rec);
    EXPECT_EQ(+p->n_ends, 42);
    EXPECT_EQ(+p->n_labels, 2);
    std::vector<int16_t> flags;
    for (uint32_t off = p->ends; off;) {
        auto* b = static_cast<host::HostLineEndBlock*>(host::resolve(off, sizeof(host::HostLineEndBlock)));
        ASSERT_NE(b, nullptr);
        for (int i = 0; i < b->count; ++i)
            flags.push_back(b->e[i].flags);
        off = b->next;
    }
    ASSERT_EQ(flags.size(), 42u);
    EXPECT_EQ(flags[0], 0x4D);
    EXPECT_EQ(flags[2], 0);
    EXPECT_EQ(flags[41], 39);
    auto* l1 = static_cast<host::HostLabel*>(host::resolve(p->labels, sizeof(host::HostLabel)));
    ASSERT_NE(l1, nullptr);
    EXPECT_STREQ(l1->text, "C3");
    EXPECT_EQ(+l1->colour, 3);
    auto* l2 = static_cast<host::HostLabel*>(host::resolve(l1->next, sizeof(host::HostLabel)));
    ASSERT_NE(l2, nullptr);
    EXPECT_EQ(+l2->vertex, 1);
    EXPECT_EQ(+l2->next, 0u);
}

TEST_F(Pictures, RecordPointersThatAreNoPictureAreIgnored)
{
    uint32_t rec = host_picture_new(5);
    uint32_t other = host_alloc(88);  // a block of the right size that is no picture
    uint32_t inside = rec + 4;        // inside a picture record, not its start
    for (uint32_t bad : {other, inside, 0u, 0x7FFFFFF0u}) {
        SCOPED_TRACE(bad);
        host_add_vertex(bad, 1, 2, 3);
        EXPECT_NE(hs::last_log().find("(not a picture record)"), std::string::npos) << hs::last_log();
        EXPECT_EQ(host_add_line_end(bad, 1, 0), 0u);
        EXPECT_EQ(host_add_label(bad, 1, 0, "X"), 0u);
        host_colour_vertex(bad, 9, 0, 111);
    }
    EXPECT_EQ(+hs::host_record(rec)->n_vertices, 0);
}

// A deleted picture gives back every block it took: record, vertex blocks, line-end
// blocks and labels, however many (more blocks than host memory holds besides them).
TEST_F(Pictures, DeleteGivesBackEveryBlockOfThePicture)
{
    host::MemoryUse before = host::memory_in_use();
    uint32_t rec = host_picture_new(7);
    ASSERT_NE(rec, 0u);
    for (int k = 0; k < 400; ++k) {
        host_add_vertex(rec, int16_t(k), 0, 0);
        ASSERT_NE(host_add_line_end(rec, 1, k), 0u);
        ASSERT_NE(host_add_label(rec, 3, k, "C3"), 0u);
    }
    EXPECT_GT(host::memory_in_use().blocks, 2 * before.blocks);
    host_picture_delete(7);
    EXPECT_EQ(host::memory_in_use(), before);
}

TEST_F(Pictures, DeleteRemovesThePictureFromViewAndSelection)
{
    uint32_t rec = host_picture_new(6);
    for (int k = 0; k < 60; ++k)
        host_add_vertex(rec, 1, 1, 1);
    ASSERT_NE(host_add_line_end(rec, 1, 0), 0u);
    ASSERT_NE(host_add_label(rec, 1, 59, "H"), 0u);
    ASSERT_EQ(host_view_show(1, 6), 0);
    host_set_selected(6);
    int16_t sel = 0;
    host_get_selected(&sel);
    EXPECT_EQ(sel, 6);
    host_picture_delete(6);
    EXPECT_EQ(host_picture_find(6), 0u);
    host_get_selected(&sel);
    EXPECT_EQ(sel, 0);
    EXPECT_NE(host_view_show(1, 6), 0);
    // Its number is free again.
    EXPECT_NE(host_picture_new(6), 0u);
}

TEST_F(Pictures, ViewsShowTakeOutAndMove)
{
    host_picture_new(10);
    struct Case {
        int16_t view, id, result;
        const char* why;
    } cases[] = {
        {1, 10, 0, "main view"},
        {2, 10, 0, "auxiliary view"},
        {3, 10, 1, "no view 3"},
        {0, 10, 1, "no view 0"},
        {1, 11, 1, "unknown picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(host_view_show(c.view, c.id) != 0, c.result != 0);
    }
    host::HostPicture* p = hs::host_record(host_picture_find(10));
    EXPECT_EQ(+p->view, 2);
    host_view_take_out(1, 10);  // not in view 1: stays where it is
    EXPECT_EQ(+p->view, 2);
    // fit moves a picture: out of one view, into the other.
    host_view_take_out(2, 10);
    EXPECT_EQ(+p->view, 0);
    ASSERT_EQ(host_view_show(1, 10), 0);
    EXPECT_EQ(+p->view, 1);

    host_view_aux();
    EXPECT_EQ(host_current_view(), 2);
    host_view_main();
    EXPECT_EQ(host_current_view(), 1);
}

TEST_F(Pictures, StateIsCopiedBetweenPictures)
{
    uint32_t a = host_picture_new(20), b = host_picture_new(21);
    PicRecord* ra = hs::record(a);
    for (int i = 0; i < kPlacementBytes; ++i)
        ra->placement[i] = uint8_t(i + 1);
    hs::host_record(a)->scale = 2.5f;
    uint8_t state[kPictureStateBytes];
    host_picture_get_state(20, state);
    EXPECT_EQ(state[0], 1);
    EXPECT_EQ(state[47], 48);
    host_picture_set_state(21, state);
    EXPECT_EQ(std::memcmp(reinterpret_cast<uint8_t*>(hs::record(b)) + 20,
                          reinterpret_cast<uint8_t*>(ra) + 20, kPictureStateBytes),
              0);
    EXPECT_EQ(+hs::host_record(b)->scale, 2.5f);
    // The state never reaches the vertex pointer at 84.
    EXPECT_TRUE(hs::record(b)->vertices.null());
    // An unknown picture leaves nothing behind in the caller's buffer.
    host_picture_get_state(99, state);
    for (uint8_t byte : state)
        EXPECT_EQ(byte, 0);
}

TEST_F(Pictures, MarksAndUnmark)
{
    uint32_t rec = host_picture_new(30);
    for (int k = 0; k < 55; ++k)
        host_add_vertex(rec, 0, 0, 0);
    host_colour_vertex(rec, 9, 0, 111);
    host_colour_vertex(rec, 15, 54, 111);
    host_colour_vertex(rec, 3, 55, 111);  // no such vertex: ignored
    EXPECT_EQ(hs::mark(rec, 0), 9);
    EXPECT_EQ(hs::mark(rec, 54), 15);
    EXPECT_EQ(hs::mark(rec, 1), 0);
    EXPECT_NE(hs::last_log().find("(no such vertex)"), std::string::npos);
    host_picture_unmark(30);
    EXPECT_EQ(hs::mark(rec, 0), 0);
    EXPECT_EQ(hs::mark(rec, 54), 0);
}

TEST_F(Pictures, SelectionOnlyNamesPictures)
{
    host_picture_new(40);
    host_set_selected(40);
    host_set_selected(41);  // unknown: ignored
    int16_t sel = -1;
    host_get_selected(&sel);
    EXPECT_EQ(sel, 40);
    host_set_selected(0);
    host_get_selected(&sel);
    EXPECT_EQ(sel, 0);
}

TEST_F(Pictures, NumbersInUseAreNeverHandedOut)
{
    // Menus have handles of their own and reserve no numbers.
    int16_t menu = host_menu_new(1, 11);
    ASSERT_NE(menu, 0);
    EXPECT_FALSE(host::number_in_use(menu));
    // Molecule 1 (picture 2 not yet built) and a picture 3 of no molecule.
    hs::add_molecule(1, 0, 0, 0);
    MolHeader* h = far_ptr(far_ptr(pc_comm->mol_table)->slot[0]);
    h->picture = 2;
    host_picture_new(3);
    for (int16_t n : {int16_t(1), int16_t(2), int16_t(3)}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(host::number_in_use(n));
    }
    EXPECT_FALSE(host::number_in_use(50));
    for (int i = 0; i < 10; ++i) {
        int16_t n = host_new_number();
        EXPECT_GT(n, 0);
        EXPECT_NE(n, 1);
        EXPECT_NE(n, 2);
        EXPECT_NE(n, 3);
        host_picture_new(n);  // and each new one is in use from now on
    }
}

}  // namespace
