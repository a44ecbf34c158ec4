// Tests of the text output window.
#include "platform/screen/text_output.h"

#include <gtest/gtest.h>

#include "platform/screen/headless.h"
#include "platform/screen/screen.h"

namespace lettrium::screen {
namespace {

// Checks the text output functions, which write through the current screen at positions counted
// from one inside a window. The fixture installs its own Screen as the current one, resets window,
// colours and cursor for each test, and puts the earlier screen back at the end. Row presents the
// buffer first, so a test can read what it has just written.
class TextOutputTest : public ::testing::Test {
 protected:
  TextOutputTest() : screen_(backend_) {
    old_ = SetCurrent(&screen_);
    ResetTextOutput();
  }
  ~TextOutputTest() override { SetCurrent(old_); }
  std::string Row(int row) {
    screen_.Update();
    return backend_.RowText(row);
  }
  // Must stay ahead of screen_, which is built on it: members are constructed in this order and
  // destroyed in reverse.
  HeadlessBackend backend_;
  Screen screen_;
  Screen* old_ = nullptr;
};

TEST_F(TextOutputTest, WrapsAndScrollsInsideTheWindowOnly) {
  screen_.PutText(1, 0, "outside", 0x07);
  TextWindow(3, 3, 6, 4);   // 4 columns, 2 rows
  SetTextAttr(0x1E);
  WriteText("abcdefghij");
  // "abcd" scrolled away; "efgh" then "ij" with the cursor after them.
  EXPECT_EQ(Row(2), "  efgh");
  EXPECT_EQ(Row(3), "  ij");
  EXPECT_EQ(WhereX(), 3);
  EXPECT_EQ(WhereY(), 2);
  EXPECT_EQ(Row(1), "outside");
  EXPECT_EQ(screen_.At(3, 2).attr, 0x1E);
  WriteText("\r\nZ");
  EXPECT_EQ(Row(2), "  ij");
  EXPECT_EQ(Row(3), "  Z");
}

TEST_F(TextOutputTest, InsLineMovesRowsDownWithoutScrollingTheScreen) {
  for (int r = 1; r <= 25; ++r) {
    GotoXY(1, r);
    WriteChar(static_cast<std::uint8_t>('A' + r - 1));
  }
  GotoXY(1, 24);
  // Y falls off the bottom row and X moves down from row 24 to 25; the rows above the cursor stay.
  InsLine();
  EXPECT_EQ(Row(0), "A");
  EXPECT_EQ(Row(22), "W");
  EXPECT_EQ(Row(23), "");
  EXPECT_EQ(Row(24), "X");
  GotoXY(1, 1);
  DelLine();
  EXPECT_EQ(Row(0), "B");
  EXPECT_EQ(Row(24), "");
}

TEST_F(TextOutputTest, ColoursFollowTheRunTimeRules) {
  TextColor(14);
  TextBackground(1);
  EXPECT_EQ(TextAttr(), 0x1E);
  // 30 is colour 14 plus the blink bit: 0x80 + 0x10 for background 1 + 0x0E = 0x9E.
  TextColor(14 + 16);   // above 15: blinking
  EXPECT_EQ(TextAttr(), 0x9E);
  // 9 keeps only its low three bits, which is 1 again, so the attribute does not change.
  TextBackground(9);    // only 0..7
  EXPECT_EQ(TextAttr(), 0x9E);
  ClrScr();
  EXPECT_EQ(screen_.At(24, 79), (Cell{' ', 0x9E}));
}

TEST_F(TextOutputTest, RejectsAWindowOutsideTheScreen) {
  TextWindow(1, 1, 80, 50);   // 25 rows on this screen
  EXPECT_EQ(WindowBottom(), 25);
  // The left edge lies beyond the right one, so the whole call is refused and the old window
  // stays.
  TextWindow(10, 5, 9, 6);
  EXPECT_EQ(WindowLeft(), 1);
  GotoXY(81, 1);
  EXPECT_EQ(WhereX(), 1);
}

}  // namespace
}  // namespace lettrium::screen
