// Tests of the About box on a headless screen.
#include "common/about_box.h"

#include <gtest/gtest.h>

#include "tests/support/kit_screen.h"

namespace lettrium::common {
namespace {

using testing::KitScreen;
namespace keys = screen::keys;

// Each way of closing gets a fresh screen, and the single shot, taken before the closing step
// acts, proves that the box waited for input just once.
TEST(AboutBox, ShowsItsRowsAndClosesByEnterEscapeAndClick) {
  struct Case { const char* what; KitScreen::Step close; };
  const Case cases[] = {
      {"Enter", [](KitScreen& k) { k.Keys({keys::kEnter}); }},
      {"Escape", [](KitScreen& k) { k.Keys({keys::kEsc}); }},
      {"a click on Ok", [](KitScreen& k) { k.Click(40, 18); }},
  };
  for (const Case& c : cases) {
    KitScreen s;
    s.Steps({c.close});
    DlgAboutBox("Lettrium", "Version 1.05", "Registered to the reader", ScreenColours(), 3);
    ASSERT_EQ(s.Shots().size(), 1u) << c.what;
    // 14 rows by 40 columns, centred: client 21..60 by 6..19.
    EXPECT_EQ(s.ShotRow(0, 5).substr(19), "┌────────────────────────────────────────┐") << c.what;
    // The frame starts at column 20. The 19 columns before it are blanks of one byte each, so
    // cutting 19 bytes is right although the frame itself is multibyte. "Lettrium" has 8 letters,
    // which leaves 16 blanks on each side of the 40.
    EXPECT_EQ(s.ShotRow(0, 6).substr(19), "│                Lettrium                │");
    EXPECT_EQ(s.ShotRow(0, 7).substr(19), "│              Version 1.05              │");
    EXPECT_EQ(s.ShotRow(0, 8).substr(19), "├────────────────────────────────────────┤");
    EXPECT_EQ(s.ShotRow(0, 9).substr(19), "│        Registered to the reader        │");
    EXPECT_EQ(s.ShotRow(0, 10).substr(19), "│                   by                   │");
    EXPECT_EQ(s.ShotRow(0, 11).substr(19), "│           Lettrium Software            │");
    EXPECT_EQ(s.ShotRow(0, 16).substr(19), "├────────────────────────────────────────┤");
    // The O of Ok stands at column 40, where the click case hits it.
    EXPECT_EQ(s.ShotRow(0, 18).substr(19), "│                   Ok                   │");
    EXPECT_EQ(s.Text(), std::string(25, '\n')) << c.what;   // gone again
    EXPECT_FALSE(s.Script().Starved()) << c.what;
  }
}

// Centring 45 letters in 40 columns would put the start left of the frame. The text has to begin
// at the first column instead, and its last five letters are cut.
TEST(AboutBox, ALongFirstLineStartsAtColumnOne) {
  KitScreen s;
  s.Steps({[](KitScreen& k) { k.Keys({keys::kEnter}); }});
  const std::string longName(45, 'L');
  DlgAboutBox(longName, "v", "x", ScreenColours(), 0);
  EXPECT_EQ(s.ShotRow(0, 6).substr(19), "│" + std::string(40, 'L') + "│");
}

}  // namespace
}  // namespace lettrium::common
