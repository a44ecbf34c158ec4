// Tests of pull-down menus: keys, hot letters, submenus, disabled items, the mouse.
#include "platform/kit/menu.h"

#include <gtest/gtest.h>

#include "tests/support/kit_screen.h"

namespace lettrium::kit {
namespace {

using testing::KitScreen;
namespace keys = screen::keys;

// A menu like the program's: client 16..40 by 6..14, a Settings submenu at 43..60 by 13..14.
struct TestMenu {
  Menu menu{Rect{16, 6, 40, 14}, DefaultWindowColours()};
  TestMenu() {
    menu.AddItem("&Create", 1, 1, 1);
    menu.AddItem("&Open", 3, 1, 2);
    menu.AddItem("&Delete", 5, 1, 3);
    const int settings = menu.AddItem("&Settings", 7, 1, 4);
    menu.AddItem("Exit", 9, 1, 8, 0, 1);   // hot letter x, the second
    Menu& sub = menu.AddSubMenu(settings, Rect{43, 13, 60, 14});
    sub.AddItem("&Network Options", 1, 1, 5);
    sub.AddItem("Defaults", 2, 1, 6, 0, 3);   // hot letter a, the fourth
  }
};

TEST(Menu, ChoosesByKeysHotLettersAndSubmenus) {
  struct Case { const char* what; std::vector<screen::KeyWord> keys; Command end; int key; };
  const Case cases[] = {
      {"Enter on the first item", {keys::kEnter}, cmd::kAccept, 1},
      {"Down twice", {keys::kDown, keys::kDown, keys::kEnter}, cmd::kAccept, 3},
      {"Up wraps to the last", {keys::kUp, keys::kEnter}, cmd::kAccept, 8},
      {"a hot letter", {keys::ForChar('o')}, cmd::kAccept, 2},
      {"a hot letter not the first", {keys::ForChar('x')}, cmd::kAccept, 8},
      {"a submenu item by its hot letter", {keys::ForChar('s'), keys::ForChar('a')}, cmd::kAccept, 6},
      {"Escape leaves the submenu only", {keys::ForChar('s'), keys::kEsc, keys::kDown, keys::kEnter}, cmd::kAccept, 8},
      {"Escape on the top menu quits", {keys::kEsc}, cmd::kQuit, 0},
  };
  for (const Case& c : cases) {
    KitScreen s;
    TestMenu t;
    for (screen::KeyWord k : c.keys) s.Keys({k});
    EXPECT_EQ(t.menu.Process(), c.end) << c.what;
    if (c.end == cmd::kAccept) {
      EXPECT_EQ(t.menu.SelectedKey(), c.key) << c.what;
    }
    EXPECT_FALSE(s.Script().Starved()) << c.what;
  }
}

// A paste chooses nothing, not even by a hot letter; each of its keys rings the bell.
TEST(Menu, APasteChoosesNothing) {
  KitScreen s;
  TestMenu t;
  s.Script().PushInput("\x1b[200~od\x1b[201~");
  s.Keys({keys::kEnter});
  EXPECT_EQ(t.menu.Process(), cmd::kAccept);
  EXPECT_EQ(t.menu.SelectedKey(), 1);
  EXPECT_EQ(s.Script().Bells(), 2);
}

TEST(Menu, SkipsDisabledItemsAndKeepsTheCurrentItem) {
  KitScreen s;
  TestMenu t;
  t.menu.SetEnabled(2, false);
  s.Keys({keys::kDown, keys::kEnter});
  EXPECT_EQ(t.menu.Process(), cmd::kAccept);
  EXPECT_EQ(t.menu.SelectedKey(), 3);   // Open is skipped
  s.Type("o");                          // and its hot letter does nothing
  s.Keys({keys::kEnter});
  EXPECT_EQ(t.menu.Process(), cmd::kAccept);
  EXPECT_EQ(t.menu.SelectedKey(), 3);   // Delete is still current
  EXPECT_EQ(s.Cells(16, 10, 9), " Delete  ");
  EXPECT_EQ(s.Attr(16, 10), 0x70);      // the bar on it
  EXPECT_EQ(s.Attr(16, 8), DefaultWindowColours()[WinColour::kProItem].colour);
}

TEST(Menu, OpensAndChoosesByMouse) {
  KitScreen s;
  TestMenu t;
  std::string open;
  s.Steps({[](KitScreen& k) { k.Click(20, 12); },                 // Settings: the submenu opens
           [&open](KitScreen& k) { open = k.Cells(42, 12, 3); k.Click(45, 14); }});   // Defaults in it
  EXPECT_EQ(t.menu.Process(), cmd::kAccept);
  EXPECT_EQ(t.menu.SelectedKey(), 6);
  EXPECT_EQ(open, "┌──");
  EXPECT_EQ(s.Cells(42, 12, 3), "   ");   // the submenu is gone after the choice
}

TEST(Menu, F1GivesTheCurrentItemsTopicAndSeparatorsJoinTheFrame) {
  KitScreen s;
  Menu menu(Rect{16, 6, 40, 10}, DefaultWindowColours());
  menu.AddItem("&First", 1, 1, 1, 21);
  menu.AddSeparator(2, DefaultWindowColours()[WinColour::kFrame]);
  menu.AddItem("&Second", 3, 1, 2, 22);
  std::vector<int> topics;
  SetHelpProc([&](int t) { topics.push_back(t); });
  s.Keys({keys::F(1), keys::kDown, keys::F(1), keys::kEsc});
  EXPECT_EQ(menu.Process(), cmd::kQuit);
  SetHelpProc(nullptr);
  EXPECT_EQ(topics, (std::vector<int>{21, 22}));
  EXPECT_EQ(s.Cells(15, 7, 3), "├──");
  EXPECT_EQ(s.Cells(39, 7, 3), "──┤");
}

}  // namespace
}  // namespace lettrium::kit
