// Tests of the menu look and of switching the line mode under the main menu.
#include "common/menu_frame.h"

#include <gtest/gtest.h>

#include "common/colour_set.h"
#include "tests/support/kit_screen.h"

namespace lettrium::common {
namespace {

using testing::KitScreen;
namespace keys = screen::keys;

// The main menu's shape: frame 15..41 by 5..20 (16 rows, centred) on 25 rows, a submenu at 43..60 by 13..14.
struct MainMenu {
  kit::Menu menu{kit::Rect{16, 6, 40, 19}, ScreenColours().window};
  // Points at the submenu that AddSubMenu returned by reference; a copied MainMenu would still
  // point at the first one's submenu.
  kit::Menu* sub = nullptr;
  MainMenu() {
    menu.AddItem("&Create Message Base", 2, 1, 1);
    const int settings = menu.AddItem("&Settings", 4, 1, 4);
    sub = &menu.AddSubMenu(settings, kit::Rect{43, 13, 60, 14});
    sub->AddItem("&Network Options", 1, 1, 5);
    MenuApplyStdStyle(menu, " Lettrium ", 0);
    MenuApplyStdFrame(menu, ScreenColours());
  }
};

TEST(ChangeVideoLines, RecentresTheMenuAndItsSubmenuOnTheNewLines) {
  struct Case { int mode; int rows; int dy; };
  // dy follows from centring the 16-row frame: its new top is (rows - 16) div 2 + 1. For 50 rows
  // that is 18, which is 13 below the old top 5; for 43 rows it is 14, so 9.
  const Case cases[] = {{3, 50, 13}, {1, 28, 2}, {2, 43, 9}, {4, 25, 0}};   // mode 4 keeps 25 lines
  for (const Case& c : cases) {
    KitScreen s;
    MainMenu m;
    m.menu.Draw();
    int redraws = 0;
    ChangeVideoLines(m.menu, c.mode, [&] { ++redraws; });
    EXPECT_EQ(s.Screen().Rows(), c.rows) << c.mode;
    EXPECT_EQ(redraws, 1) << c.mode;
    EXPECT_EQ(m.menu.Client(), (kit::Rect{16, 6 + c.dy, 40, 19 + c.dy})) << c.mode;
    EXPECT_EQ(m.sub->Client(), (kit::Rect{43, 13 + c.dy, 60, 14 + c.dy})) << c.mode;
    EXPECT_EQ(s.Cells(15, 5 + c.dy, 3), "┌──") << c.mode;   // drawn at its new place
  }
}

TEST(ChangeVideoLines, AModeTheScreenCannotShowOnlyTellsSo) {
  KitScreen s;
  s.Script().PushResize(30, 80);   // a terminal of 30 rows
  // Lets the screen take in the queued resize before the mode is asked for; 30 rows are too few
  // for the 50 of mode 3.
  s.Screen().NextEvent(0);
  MainMenu m;
  m.menu.Draw();
  const std::string before = s.Text();
  int redraws = 0;
  // Queued first because the box waits for its key inside ChangeVideoLines.
  s.Steps({[](KitScreen& k) { k.Keys({keys::kEnter}); }});
  ChangeVideoLines(m.menu, 3, [&] { ++redraws; });
  EXPECT_EQ(redraws, 0);
  EXPECT_EQ(s.Screen().Rows(), 25);
  ASSERT_EQ(s.Shots().size(), 1u);
  EXPECT_NE(s.Shots()[0].find("Your monitor is not capable of a different video mode.  You"), std::string::npos);
  EXPECT_NE(s.Shots()[0].find("must have a VGA monitor to use the selected video mode."), std::string::npos);
  // Equal text shows both that the box was erased and that the menu did not move.
  EXPECT_EQ(s.Text(), before);
}

TEST(MenuStyle, GivesTheMenuItsFrameTitleAndShadow) {
  KitScreen s;
  MainMenu m;
  m.menu.Draw();
  EXPECT_EQ(s.Cells(15, 5, 27), "┌─────── Lettrium ────────┐");
  // The frame ends at column 41 and row 20, so this cell lies just under its corner.
  EXPECT_EQ(s.Attr(41, 21), 0x08);   // the shadow
  EXPECT_EQ(s.Attr(20, 20), ScreenColours().shade.colour);
}

}  // namespace
}  // namespace lettrium::common
