// Tests of centring, the backdrop, shaded boxes, raw windows and the kit error box.
#include "common/raw_windows.h"

#include <gtest/gtest.h>

#include "tests/support/kit_screen.h"

namespace lettrium::common {
namespace {

using kit::Rect;
using testing::KitScreen;
namespace keys = screen::keys;

TEST(CenterOnScreen, CentresOrFallsBackToTheWholeScreen) {
  struct Case { int rows, height, width; bool framed; Rect want; };
  // Rect holds left, top, right and bottom, counted from 1. A box that fits starts at (screen -
  // size) / 2 + 1 in each direction, rounded down: 5 rows by 34 columns on a 25-row screen give
  // left 46 / 2 + 1 = 24 and top 20 / 2 + 1 = 11.
  const Case cases[] = {
      {25, 5, 34, true, {24, 11, 57, 15}},
      {50, 5, 34, true, {24, 23, 57, 27}},
      {25, 14, 40, false, {21, 6, 60, 19}},
      {50, 19, 70, true, {6, 16, 75, 34}},
      {25, 10, 80, true, {2, 2, 79, 24}},     // too wide inside a frame: the whole screen
      {25, 10, 80, false, {1, 8, 80, 17}},    // without a frame 80 columns fit
      {25, 30, 20, false, {1, 1, 80, 25}},    // taller than the screen
      {50, 30, 20, true, {31, 11, 50, 40}},
  };
  for (const Case& c : cases) {
    KitScreen s(c.rows);
    EXPECT_EQ(DlgCenterOnScreen(c.height, c.width, c.framed), c.want)
        << c.height << "x" << c.width << " on " << c.rows << (c.framed ? " framed" : "");
  }
}

TEST(TiledBackdrop, RepeatsThePatternDiagonally) {
  struct Case { const char* pattern; bool reverse; const char* row1; const char* row2; const char* row3; };
  // The second row tells the directions apart: going down, "abcd" starts one character later
  // ("bcda"), or one earlier when reversed ("dabc"). Two steps either way in a pattern of four
  // meet at "cdab", so the third rows agree.
  const Case cases[] = {
      {"\xB0", false, "░░░░", "░░░░", "░░░░"},
      {"abcd", false, "abcd", "bcda", "cdab"},
      {"abcd", true, "abcd", "dabc", "cdab"},
  };
  for (const Case& c : cases) {
    KitScreen s;
    auto w = DrawTiledBackdrop(c.pattern, c.reverse);
    ASSERT_TRUE(w);
    EXPECT_EQ(s.Cells(1, 1, 2), "┌─");
    // Cells takes column, row and count; the pattern is read from column 3, the first of columns 3
    // to 78.
    EXPECT_EQ(s.Cells(3, 2, 4), c.row1) << c.pattern;
    EXPECT_EQ(s.Cells(3, 3, 4), c.row2) << c.pattern;
    EXPECT_EQ(s.Cells(3, 4, 4), c.row3) << c.pattern;
    EXPECT_EQ(s.Cells(2, 2, 1), " ");    // a blank column each side of the 76 characters
    EXPECT_EQ(s.Cells(79, 2, 1), " ");
    EXPECT_EQ(s.Attr(3, 2), 0x08);
    EXPECT_EQ(s.Cells(1, 24, 1), "│");   // the pattern stops inside the frame
    EXPECT_EQ(s.Cells(1, 25, 2), "└─");
  }
}

TEST(ShadedBox, LightTopLeftAndDarkBottomRight) {
  KitScreen s;
  kit::RawWindow w(Rect{11, 6, 40, 15}, kit::DefaultWindowColours(), true);
  w.Draw();
  // The corners are client coordinates: (2, 2) to (8, 5) in a window that starts at (11, 6) lands
  // on screen columns 12 to 18 and rows 7 to 10.
  DrawShadedBox(w, 2, 2, 8, 5, 0x19, 0x10);
  EXPECT_EQ(s.Cells(12, 7, 7), "┌─────┐");
  EXPECT_EQ(s.Cells(12, 8, 7), "│     │");
  EXPECT_EQ(s.Cells(12, 10, 7), "└─────┘");
  EXPECT_EQ(s.Attr(12, 7), 0x19);
  EXPECT_EQ(s.Attr(12, 9), 0x19);
  EXPECT_EQ(s.Attr(12, 10), 0x19);   // the bottom-left corner is light
  EXPECT_EQ(s.Attr(13, 10), 0x10);
  EXPECT_EQ(s.Attr(18, 7), 0x10);    // the top-right corner is dark
  // One column wide: only the corners and the vertical pieces.
  DrawShadedBox(w, 20, 2, 20, 5, 0x19, 0x10);
  // Left and right both fall on screen column 30 here, and the right-hand corners are the ones
  // that remain.
  EXPECT_EQ(s.Cells(30, 7, 1) + s.Cells(30, 8, 1) + s.Cells(30, 10, 1), "┐│┘");
}

TEST(ReportKitError, ShowsTheMessageAndTheCode) {
  struct Case { int code; const char* message; const char* want; };
  const Case cases[] = {{7001, "Invalid date", "Invalid date  Error = 7001"}, {8001, "", "Error = 8001"}};
  for (const Case& c : cases) {
    KitScreen s;
    // The key is lined up before the call because the box has to be answered before the call
    // returns. The checks then read the picture kept from that moment, not the live screen.
    s.Steps({[](KitScreen& k) { k.Keys({keys::kEnter}); }});
    DlgReportKitError(c.code, c.message);
    ASSERT_EQ(s.Shots().size(), 1u);
    EXPECT_NE(s.Shots()[0].find(std::string("│") + std::string(10, ' ')), std::string::npos);
    EXPECT_NE(s.Shots()[0].find(c.want), std::string::npos) << c.want;
    EXPECT_NE(s.Shots()[0].find(" Error! "), std::string::npos);
  }
}

TEST(RawWindowSetUp, FramesTheWindowInTheGivenText) {
  KitScreen s;
  auto w = DlgCreateRawWindow(Rect{11, 6, 30, 8}, 0x40, true, MessageBoxColours());
  w->Draw();
  w->WriteClient(1, 1, "text", w->TextAttr());
  // The frame lies outside the given rectangle: text takes columns 11 to 30, so the frame stands
  // at 10 and 31 and the shadow at 32.
  EXPECT_EQ(s.Cells(10, 5, 3), "┌──");
  EXPECT_EQ(s.Attr(11, 6), 0x40);
  EXPECT_EQ(s.Attr(10, 5), MessageBoxColours().frame.colour);
  EXPECT_EQ(s.Attr(31, 6), MessageBoxColours().shade.colour);
  EXPECT_EQ(s.Attr(32, 6), 0x08);   // shadow
}

}  // namespace
}  // namespace lettrium::common
