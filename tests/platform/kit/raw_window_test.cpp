// Tests of raw windows: frames, headers, shadows, saved cells, hot spots, moving.
#include "platform/kit/raw_window.h"

#include <gtest/gtest.h>

#include "platform/kit/keys.h"
#include "tests/support/kit_screen.h"

namespace lettrium::kit {
namespace {

using testing::KitScreen;

TEST(RawWindow, DrawsItsFrameAndPutsBackWhatItCovered) {
  KitScreen s;
  for (int row = 1; row <= 25; ++row) PutText(1, row, std::string(80, '.'), 0x07);
  {
    RawWindow w(Rect{11, 4, 20, 5}, DefaultWindowColours(), true);
    w.AddHeader(" T ", HeaderPos::kTopCentre, ColourPair{0x0F, 0x0F});
    w.AddShadow();
    w.Draw();
    w.WriteClient(1, 1, "hello, world", 0x1E);   // cut at the client's edge
    const std::string left(9, '.'), right(59, '.');
    EXPECT_EQ(s.Row(3), left + "┌─── T ────┐" + right);
    EXPECT_EQ(s.Row(4), left + "│hello, wor│" + right);
    EXPECT_EQ(s.Row(6), left + "└──────────┘" + right);
    // The shadow keeps the characters under it and darkens them.
    EXPECT_EQ(s.Row(7), "................................................................................");
    EXPECT_EQ(s.Attr(22, 4), 0x08);
    EXPECT_EQ(s.Attr(12, 7), 0x08);
    EXPECT_EQ(s.Attr(11, 7), 0x07);
    EXPECT_EQ(s.Attr(11, 4), 0x1E);
    w.Erase();
  }
  for (int row = 1; row <= 25; ++row) ASSERT_EQ(s.Row(row), std::string(80, '.')) << row;
  EXPECT_EQ(s.Attr(22, 4), 0x07);
}

TEST(RawWindow, StackedWindowsRestoreInTurn) {
  KitScreen s;
  PutText(1, 10, "under", 0x07);
  RawWindow a(Rect{2, 9, 30, 12}, DefaultWindowColours(), true);
  a.SetExplode(true, 5);   // the animation ends in the same picture
  a.Draw();
  const std::string withA = s.Text();
  RawWindow b(Rect{10, 10, 40, 14}, DefaultWindowColours(), true);
  b.Draw();
  b.Erase();
  EXPECT_EQ(s.Text(), withA);
  a.Erase();
  EXPECT_EQ(s.Row(10), "under");
}

TEST(RawWindow, RefusesCornersOffTheScreen) {
  KitScreen s;
  RawWindow framedAtEdge(Rect{1, 1, 10, 3}, DefaultWindowColours(), true);
  EXPECT_EQ(framedAtEdge.PendingError(), kErrBadCoordinates);
  RawWindow plainAtEdge(Rect{1, 1, 80, 25}, DefaultWindowColours(), false);
  EXPECT_EQ(plainAtEdge.PendingError(), 0);
}

TEST(RawWindow, ReportsHotSpotsAndMovesOnlyWithinItsLimits) {
  KitScreen s;
  RawWindow w(Rect{11, 6, 30, 10}, DefaultWindowColours(), true);
  w.AddHotSpot(Rect{1, 1, 22, 1}, hot::kMove);    // the whole top line
  w.AddHotSpot(Rect{4, 1, 4, 1}, hot::kClose);    // a close spot on it wins
  w.Draw();
  EXPECT_EQ(w.HotSpotAt(10, 5), hot::kMove);
  EXPECT_EQ(w.HotSpotAt(13, 5), hot::kClose);
  EXPECT_EQ(w.HotSpotAt(13, 6), hot::kNone);
  EXPECT_EQ(w.HotSpotAt(9, 5), hot::kNone);

  w.SetMoveLimits(Rect{1, 2, 80, 24});
  EXPECT_TRUE(w.MoveBy(5, -3));
  EXPECT_EQ(w.Client(), (Rect{16, 3, 35, 7}));
  EXPECT_EQ(s.Row(2), std::string(14, ' ') + "┌" + [] { std::string l; for (int i = 0; i < 20; ++i) l += "─"; return l; }() + "┐");
  EXPECT_EQ(s.Row(11), "");   // the old place is clear again
  EXPECT_FALSE(w.MoveBy(0, -1));   // the frame would reach row 1
  EXPECT_EQ(w.HotSpotAt(18, 2), hot::kClose);   // hot spots move with the window
}

TEST(RawWindow, ScrollBarShowsThePosition) {
  KitScreen s;
  RawWindow w(Rect{11, 6, 30, 15}, DefaultWindowColours(), true);
  w.SetScrollBar(0, 100);
  w.Draw();
  const std::string top = s.Row(6), bottom = s.Row(15);
  EXPECT_EQ(top.substr(top.size() - 3), "▲");
  EXPECT_EQ(bottom.substr(bottom.size() - 3), "▼");
  EXPECT_EQ(s.Row(7).substr(s.Row(7).size() - 3), "▓");    // at the top of the track
  w.SetScrollPos(100);
  EXPECT_EQ(s.Row(14).substr(s.Row(14).size() - 3), "▓");  // at its bottom
  EXPECT_EQ(s.Row(7).substr(s.Row(7).size() - 3), "░");
}

}  // namespace
}  // namespace lettrium::kit
