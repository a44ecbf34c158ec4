// Tests of raw windows: frames, headers, shadows, saved cells, hot spots, moving, zooming, resizing.
#include "platform/kit/raw_window.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/heap/heap.h"
#include "platform/kit/keys.h"
#include "tests/support/kit_drag.h"
#include "tests/support/kit_screen.h"

namespace lettrium::kit {
namespace {

using testing::Backdrop;
using testing::KitScreen;
using testing::Changes;
using testing::TakePicture;
using testing::PushDrag;

// Repeats a string rather than a char because a box-drawing character takes three bytes in UTF-8,
// which std::string(n, c) cannot repeat.
std::string Line(const char* ch, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += ch;
  return s;
}

// The client is 10 by 2, so the frame covers columns 10 to 21 and rows 3 to 6, with 9 dots left of
// it and 59 right. The header's 3 characters leave 7 line cells on top: 3 go before it and 4
// after.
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
    // Column 22 is the first one right of the frame, and the shadow below it starts at column 12,
    // so column 11 of row 7 keeps its colour.
    EXPECT_EQ(s.Attr(22, 4), 0x08);
    EXPECT_EQ(s.Attr(12, 7), 0x08);
    EXPECT_EQ(s.Attr(11, 7), 0x07);
    EXPECT_EQ(s.Attr(11, 4), 0x1E);
    w.Erase();
  }
  for (int row = 1; row <= 25; ++row) ASSERT_EQ(s.Row(row), std::string(80, '.')) << row;
  // Erasing must bring back the colours as well as the characters; the shadow had changed nothing
  // but the colour here.
  EXPECT_EQ(s.Attr(22, 4), 0x07);
}

// Each window puts back the cells it covered when drawn, so overlapping windows are erased in
// reverse order: b gives back the picture with a in it, and a then gives back the text below.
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

// Coordinates name the client, and a frame lies one cell outside it: a framed client at 1,1 would
// need column 0 and row 0. Without a frame the client may fill all 80 by 25 cells. The constructor
// leaves the error pending in the window.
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
  // Hot spots are given in 1-based frame cells, while HotSpotAt takes screen cells. The frame
  // starts at column 10, so spot column 4 is screen column 13.
  w.AddHotSpot(Rect{1, 1, 22, 1}, hot::kMove);    // the whole top line
  w.AddHotSpot(Rect{4, 1, 4, 1}, hot::kClose);    // a close spot on it wins
  w.Draw();
  EXPECT_EQ(w.HotSpotAt(10, 5), hot::kMove);
  EXPECT_EQ(w.HotSpotAt(13, 5), hot::kClose);
  EXPECT_EQ(w.HotSpotAt(13, 6), hot::kNone);
  EXPECT_EQ(w.HotSpotAt(9, 5), hot::kNone);

  // The limits bind the frame, not the client. Moving up 3 puts the frame's top on row 2, the
  // first one allowed, so one more row up is refused.
  w.SetMoveLimits(Rect{1, 2, 80, 24});
  EXPECT_TRUE(w.MoveBy(5, -3));
  EXPECT_EQ(w.Client(), (Rect{16, 3, 35, 7}));
  EXPECT_EQ(s.Row(2), std::string(14, ' ') + "┌" + [] { std::string l; for (int i = 0; i < 20; ++i) l += "─"; return l; }() + "┐");
  EXPECT_EQ(s.Row(11), "");   // the old place is clear again
  EXPECT_FALSE(w.MoveBy(0, -1));   // the frame would reach row 1
  EXPECT_EQ(w.HotSpotAt(18, 2), hot::kClose);   // hot spots move with the window
}

// The bar runs down the right frame line beside client rows 6 to 15: arrows at both ends, and a
// track on rows 7 to 14. Each of these characters is three UTF-8 bytes, hence the substr of the
// last 3.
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

// Everything placed on the frame has to follow its new size. Texts and spots near the right or
// bottom edge keep their distance to it: the zoom spot at column 21 of 22 goes to 79 of 80, and
// the resize corner from 22,7 to 80,25. The move spot and the side line stretch with the frame.
TEST(RawWindow, ZoomFillsTheScreenAndASecondZoomPutsItBack) {
  KitScreen s;
  Backdrop();
  const testing::Picture before = TakePicture(s);
  // Frame at columns 10..31, rows 5..11: 22 by 7.
  RawWindow w(Rect{11, 6, 30, 10}, DefaultWindowColours(), true);
  w.AddShadow();
  w.AddHeader(" T ", HeaderPos::kTopCentre, ColourPair{0x1F, 0x0F});
  w.AddFrameText(7, 1, "\xC0" + std::string(20, '\xC4') + "\xD9", ColourPair{0x08, 0x07});   // a side line
  w.AddFrameText(1, 21, "\x18", ColourPair{0x1F, 0x0F});
  w.AddHotSpot(Rect{1, 1, 22, 1}, hot::kMove);
  w.AddHotSpot(Rect{21, 1, 21, 1}, hot::kZoom);
  w.AddHotSpot(Rect{22, 7, 22, 7}, hot::kResize);
  w.Draw();
  w.WriteClient(1, 1, "kept", 0x1E);
  const testing::Picture shown = TakePicture(s);

  ASSERT_TRUE(w.Zoom());
  EXPECT_TRUE(w.IsZoomed());
  EXPECT_EQ(w.Client(), (Rect{2, 2, 79, 24}));
  // 37 line cells, the header's 3, 37 more and the arrow make 78 cells between the corners.
  EXPECT_EQ(s.Row(1), "┌" + Line("─", 37) + " T " + Line("─", 37) + "↑┐");
  EXPECT_EQ(s.Row(2), "│kept" + std::string(74, ' ') + "│");
  EXPECT_EQ(s.Row(25), "└" + Line("─", 78) + "┘");
  EXPECT_EQ(s.Attr(40, 25), 0x08);
  EXPECT_EQ(w.HotSpotAt(79, 1), hot::kZoom);
  EXPECT_EQ(w.HotSpotAt(80, 25), hot::kResize);
  EXPECT_EQ(w.HotSpotAt(70, 1), hot::kMove);

  ASSERT_TRUE(w.Zoom());
  EXPECT_FALSE(w.IsZoomed());
  EXPECT_EQ(w.Client(), (Rect{11, 6, 30, 10}));
  // An empty string from Changes means that the two pictures are equal; the second zoom must bring
  // back the frame, shadow, client text and backdrop.
  EXPECT_EQ(Changes(shown, TakePicture(s)), "");
  EXPECT_EQ(w.HotSpotAt(30, 5), hot::kZoom);
  w.Erase();
  EXPECT_EQ(Changes(before, TakePicture(s)), "");
}

// The zoomed frame starts at the top left of the move limits, and the client lies one cell inside
// it: limits of rows 2 to 24 give client rows 3 to 23. Size limits count the frame too, so 40 by
// 10 leaves a client of 38 by 8. A maximum of 0 sets no limit.
TEST(RawWindow, ZoomStaysWithinTheMoveAndSizeLimits) {
  struct Case { const char* what; Rect moveLimits; FrameSize maxSize; Rect zoomed; };
  const Case cases[] = {
      {"the whole screen", Rect{1, 1, 80, 25}, {0, 0}, Rect{2, 2, 79, 24}},
      {"below a menu line and above a status line", Rect{1, 2, 80, 24}, {0, 0}, Rect{2, 3, 79, 23}},
      {"no larger than its size limits", Rect{1, 1, 80, 25}, {40, 10}, Rect{2, 2, 39, 9}},
  };
  for (const Case& c : cases) {
    KitScreen s;
    RawWindow w(Rect{11, 6, 30, 10}, DefaultWindowColours(), true);
    w.SetMoveLimits(c.moveLimits);
    w.SetSizeLimits(0, 0, c.maxSize.width, c.maxSize.height);
    w.Draw();
    ASSERT_TRUE(w.Zoom()) << c.what;
    EXPECT_EQ(w.Client(), c.zoomed) << c.what;
  }
}

// The smallest frame is the largest of several demands. The 13-character header needs 17 columns,
// 4 more than its text, and size limits of 30 by 6 override the kit's own minimum.
TEST(RawWindow, ResizeDragStopsAtTheMinimumAndWhatItUncoversComesBack) {
  struct Case { const char* what; std::string header; FrameSize limit; FrameSize smallest; };
  const Case cases[] = {
      {"the kit's smallest frame", "", {0, 0}, {kMinClientCols + 2, kMinClientRows + 2}},
      {"room for the header", " Topic Index ", {0, 0}, {17, 3}},
      {"the size limits raise it", "", {30, 6}, {30, 6}},
  };
  for (const Case& c : cases) {
    KitScreen s;
    Backdrop();
    const testing::Picture before = TakePicture(s);
    RawWindow w(Rect{11, 6, 40, 15}, DefaultWindowColours(), true);   // frame 10..41, 5..16
    if (!c.header.empty()) w.AddHeader(c.header, HeaderPos::kTopCentre, ColourPair{0x1F, 0x0F});
    w.SetSizeLimits(c.limit.width, c.limit.height, 0, 0);
    w.AddShadow();
    w.Draw();
    // MoveResize refuses a size below the minimum and changes nothing, whereas a drag stops at the
    // minimum.
    EXPECT_FALSE(w.MoveResize(Rect{11, 6, 12, 6})) << c.what;
    EXPECT_EQ(w.Client(), (Rect{11, 6, 40, 15})) << c.what;

    // The drag takes the bottom right corner outwards, back in, and then beyond the top left
    // corner. The top left stays at 10,5, so with the header the frame ends at column 26 and row
    // 7.
    PushDrag(s, {41, 16}, {{60, 20}, {20, 8}, {1, 1}});
    CommandProcessor commands;
    w.DragResize(commands, CommandEvent{cmd::kMouseSel, key::kMouseClick, InputKind::kMousePress, 41, 16});
    EXPECT_EQ(w.FrameRect(), (Rect{10, 5, 10 + c.smallest.width - 1, 5 + c.smallest.height - 1})) << c.what;
    // The drag must use up its whole script, so that no mouse event is left for whatever reads
    // input next.
    EXPECT_EQ(s.Script().Pending(), 0u) << c.what;
    w.Erase();
    EXPECT_EQ(Changes(before, TakePicture(s)), "") << c.what;
  }
}

TEST(RawWindow, GrowingWithoutMemoryReportsItAndLeavesTheWindowAsItWas) {
  KitScreen s;
  Backdrop();
  const std::size_t used = heap::Used();
  {
    RawWindow w(Rect{11, 6, 30, 10}, DefaultWindowColours(), true);
    std::vector<int> reported;
    w.SetErrorProc([&](int code, std::string_view) { reported.push_back(code); });
    w.AddShadow();
    w.Draw();
    w.WriteClient(1, 1, "kept", 0x1E);
    const testing::Picture shown = TakePicture(s);
    {
      // With no budget, growing fails before anything on the screen or in the window's state
      // changes. Shrinking and moving must still succeed.
      heap::ScopedBudget none(0);
      EXPECT_FALSE(w.Zoom());
      EXPECT_FALSE(w.MoveResize(Rect{11, 6, 31, 10}));   // a single column more
      EXPECT_EQ(w.Client(), (Rect{11, 6, 30, 10}));
      EXPECT_FALSE(w.IsZoomed());
      EXPECT_EQ(Changes(shown, TakePicture(s)), "");
      EXPECT_TRUE(w.MoveResize(Rect{11, 6, 25, 8}));    // shrinking needs no more
      EXPECT_TRUE(w.MoveBy(1, 1));                       // nor does moving
    }
    // One report for the failed zoom and one for the failed resize. The error also stays pending
    // until TakeError fetches it.
    EXPECT_EQ(reported, (std::vector<int>{kErrOutOfMemory, kErrOutOfMemory}));
    EXPECT_EQ(w.TakeError(), kErrOutOfMemory);
    // The client moved from 11,6 to 12,7, and its text went with it.
    EXPECT_EQ(s.Cells(12, 7, 4), "kept");
    EXPECT_TRUE(w.Zoom());
  }
  // The window is destroyed while zoomed and without an Erase, and must still give back all its
  // memory.
  EXPECT_EQ(heap::Used(), used);
}

}  // namespace
}  // namespace lettrium::kit
