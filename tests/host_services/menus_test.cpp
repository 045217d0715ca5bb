// Menus through the request stubs: handles, items, removal, and a menu that one program
// leaves open in the workspace file found by the next.
#include "tests/host_services/fixture.h"

namespace {

struct Menus : ::testing::Test {
    void SetUp() override { pctest::fresh_workspace(); }
};

TEST_F(Menus, HandlesAreUniqueAmongLiveMenus)
{
    int16_t a = host_menu_new(1, 11), b = host_menu_new(1, 1);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(host_menu_remove(a, 0), 0);
    int16_t c = host_menu_new(1, 11);
    EXPECT_NE(c, 0);
    EXPECT_NE(c, b);
}

TEST_F(Menus, ItemsAndRemovalAnswerForUnknownMenus)
{
    int16_t m = host_menu_new(1, 11);
    EXPECT_EQ(host_menu_add(m, 11, "MAIN WINDOW", 0, "FIT_M.HLP"), 0);
    EXPECT_EQ(host_menu_add(m, 11, "AUXILIARY WINDOW", 0, "FIT_S.HLP"), 0);
    EXPECT_NE(host_menu_add(int16_t(m + 100), 11, "X", 0, "X.HLP"), 0);
    host::HostMenu* menu = host::menu_find(m);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(+menu->n_items, 2);
    host::HostMenuItem* it = host::menu_item(menu, 2);
    ASSERT_NE(it, nullptr);
    EXPECT_STREQ(it->text, "AUXILIARY WINDOW");
    EXPECT_STREQ(it->help, "FIT_S.HLP");

    host_menu_show(m);
    EXPECT_EQ(+host::root()->active_menu, m);
    EXPECT_EQ(host_menu_remove(m, 0), 0);
    EXPECT_EQ(+host::root()->active_menu, 0) << "a removed menu is no longer shown";
    EXPECT_NE(host_menu_remove(m, 0), 0) << "removed twice";
    EXPECT_NE(host_menu_remove(0, 0), 0);
}

// minsetup leaves its menu open; minim, a later program on the same workspace file,
// finds it and removes it.
TEST(MenusAcrossPrograms, MenuLeftOpenIsFoundAfterSaveAndAttach)
{
    pctest::TempDir dir;
    std::string ws = dir.file("WORKSPACE.PCW"), error;
    host::reset();
    std::vector<std::string> symbols;
    ASSERT_TRUE(host::workspace_new(pctest::data_dir() + "/ATOMTYPE.TAB",
                                    pctest::data_dir() + "/BONDTYPE.TAB", &symbols, &error))
        << error;
    ASSERT_TRUE(host::save(ws, &error)) << error;

    // First program: makes and shows a menu, ends normally (the workspace is saved).
    host::reset();
    host::Config cfg;
    cfg.workspace = ws;
    cfg.save_at_exit = false;
    host::configure(cfg);
    int16_t m = host_menu_new(1, 1);
    ASSERT_NE(m, 0);
    ASSERT_EQ(host_menu_add(m, 1, "ABORT", 0, "MIN.HLP"), 0);
    host_menu_show(m);
    ASSERT_TRUE(host::save(ws, &error)) << error;

    // Second program: the menu is there, still shown, and its item answers a pick.
    host::reset();
    host::configure(cfg);
    host::events_from_text("item 1\n");
    HostPick pick{};
    host_next_pick(&pick, 8);
    EXPECT_EQ(pick.item, 1);
    EXPECT_EQ(host_menu_remove(m, 0), 0);
    EXPECT_NE(host_menu_remove(m, 0), 0);
    host::reset();
}

}  // namespace
