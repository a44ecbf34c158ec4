// tests/engine/browse_window_test.cpp: the browse window on a headless screen over a real fileblock.
#include "engine/browse_window.h"

#include <gtest/gtest.h>

#include "platform/rtl/clock.h"
#include "platform/screen/screen.h"
#include "tests/engine/browse_fixture.h"
#include "tests/support/kit_drag.h"
#include "tests/support/kit_screen.h"

namespace lettrium::engine::test {
namespace {

namespace sk = screen::keys;
using testing::KitScreen;

// The two attributes must differ, since LitRow finds the highlight by comparing against kLit.
constexpr std::uint8_t kPlain = 0x07, kLit = 0x70;

// Both values of an entry are set alike, so the test sees one attribute whichever of them is
// drawn.
kit::WindowColours Colours() {
  kit::WindowColours c = kit::DefaultWindowColours();
  c[kit::WinColour::kText] = {kPlain, kPlain};
  c[kit::WinColour::kHighlight] = {kLit, kLit};
  return c;
}

// The default engine, reporting a network so that the window refreshes by itself.
class NetworkEngine : public BrowseEngine {
 public:
  std::uint8_t NetType() override { return 1; }
};

// Shows each record as its key and text and ends Process after a chosen number of refreshes. The
// window reads into the buffer of the BrowseBase, which must therefore outlive it.
class TextWindow : public BrowseWindow {
 public:
  TextWindow(BrowseBase& base, kit::Rect client, const std::string& header = "Key    Text",
             const std::string& footer = "sorted by key", BrowseEngine& engine = DefaultBrowseEngine())
      : BrowseWindow(client, Colours(), base.fb, 1, 25, 1, "", "", header, footer, base.buffer, false, 0, engine),
        buffer_(base.buffer) {}
  int BuildRow(BrowseRow& row) override {
    row.RowText[0] = row.RowStatus == -1 ? " Record is locked. " : RecordText(buffer_);
    return 0;
  }
  void AfterCommand() override {
    // The counter rises only for a refresh, because the command is tested first. The equality
    // holds for one refresh only, so a test that wants to stop at a later one must raise
    // quitAfterRefreshes beforehand.
    if (LastCommand() == browse_cmd::kRefresh && ++refreshes == quitAfterRefreshes)
      Commands().Push(kit::CommandEvent{browse_cmd::kQuit, sk::kEsc, kit::InputKind::kKey, 0, 0});
  }
  int refreshes = 0;
  int quitAfterRefreshes = 1;

 private:
  const void* buffer_;
};

// Client 3..40 x 3..14: header on screen row 3, data rows 1..10 on rows 4..13, footer on 14.
constexpr kit::Rect kClient{3, 3, 40, 14};

std::string ShownKey(const KitScreen& s, int row) { return s.Cells(3, 3 + row, 6); }
// Looks at the first column of rows 1 to 10 and returns 0 when none is lit; a highlight further
// down would not be found.
int LitRow(const KitScreen& s) {
  for (int row = 1; row <= 10; ++row)
    if (s.Attr(3, 3 + row) == kLit) return row;
  return 0;
}

TEST(BrowseWindow, KeysMoveThroughTheRangeAndEnterSelects) {
  KitScreen s;
  BrowseBase base(300);
  TextWindow w(base, kClient);
  ASSERT_EQ(w.InitStatus(), 0);
  EXPECT_EQ(w.VisibleRows(), 10);
  w.GoToKey("", 0);

  struct Step {
    std::initializer_list<screen::KeyWord> keys;
    const char* firstShown;
    int litRow;
    const char* current;
  };
  // The steps build on each other. PgDn keeps the highlight on row 4 and moves the top by ten
  // keys, from K00010 to K00110, so the current key goes from K00040 to K00140. With 300 records
  // the last page runs from K02910 to K03000.
  const Step steps[] = {
      {{sk::kDown, sk::kDown, sk::kDown}, "K00010", 4, "K00040"},
      {{sk::kPgDn}, "K00110", 4, "K00140"},
      {{sk::kPgUp, sk::kUp}, "K00010", 3, "K00030"},
      {{sk::kCtrlPgDn}, "K02910", 10, "K03000"},
      {{sk::kDown}, "K02910", 10, "K03000"},         // the end of the range: nothing moves
      {{sk::kPgDn}, "K02910", 10, "K03000"},
      {{sk::Ctrl('Q'), sk::Ctrl('R')}, "K00010", 1, "K00010"},
      {{sk::kUp}, "K00010", 1, "K00010"},
      {{sk::Ctrl('X'), sk::Ctrl('C')}, "K00110", 2, "K00120"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.current);
    s.Keys(step.keys);
    // Enter makes Process return once the step's keys are used up, leaving the screen ready to be
    // checked.
    s.Keys({sk::kEnter});
    ASSERT_EQ(w.Process(), browse_cmd::kSelect);
    EXPECT_EQ(ShownKey(s, 1), step.firstShown);
    EXPECT_EQ(LitRow(s), step.litRow);
    // The key on the lit screen line and the key in the row table are checked separately, so a
    // highlight drawn on the wrong line shows up.
    EXPECT_EQ(ShownKey(s, LitRow(s)), step.current);
    EXPECT_EQ(w.Rows().CurrentRowKey(), step.current);
  }
  s.Keys({sk::kEsc});
  EXPECT_EQ(w.Process(), browse_cmd::kQuit);
  EXPECT_NE(s.Row(3).find("Key    Text"), std::string::npos);
  EXPECT_NE(s.Row(14).find("sorted by key"), std::string::npos);
}

TEST(BrowseWindow, DownOnTheLastRowOfAFullPageScrollsByOneRow) {
  KitScreen s;
  BrowseBase base(30);
  TextWindow w(base, kClient);
  w.GoToKey("", 0);
  // Nine presses reach row 10 with K00100; the tenth scrolls the page to K00020 through K00110.
  for (int i = 0; i < 10; ++i) s.Keys({sk::kDown});
  s.Keys({sk::kEnter});
  ASSERT_EQ(w.Process(), browse_cmd::kSelect);
  EXPECT_EQ(ShownKey(s, 1), "K00020");
  EXPECT_EQ(LitRow(s), 10) << "the highlight stays on the bottom line";
  EXPECT_EQ(ShownKey(s, 10), "K00110");
  EXPECT_EQ(w.CurrentRef(), base.model[10].ref);
  // Starts as false so that the true checked below must come from ReadCurrent.
  bool same = false;
  EXPECT_EQ(w.ReadCurrent(same), 0);
  EXPECT_TRUE(same);
  EXPECT_EQ(RecordText(base.buffer), "K00110 text 11") << "the record lands in the record buffer";
}

TEST(BrowseWindow, AClickMovesTheHighlightAndAClickOnItSelects) {
  KitScreen s;
  BrowseBase base(30);
  TextWindow w(base, kClient);
  w.GoToKey("", 0);
  s.Click(10, 3 + 5);   // data row 5
  s.Click(10, 3);       // the header line: ignored
  s.Keys({sk::kEsc});
  ASSERT_EQ(w.Process(), browse_cmd::kQuit);
  EXPECT_EQ(LitRow(s), 5);
  // This row is already lit, so the click alone ends Process with a selection; no Enter is queued.
  s.Click(10, 3 + 5);
  ASSERT_EQ(w.Process(), browse_cmd::kSelect);
  EXPECT_EQ(w.CurrentRef(), base.model[4].ref);
}

TEST(BrowseWindow, SidewaysScrollingStaysOnTheRowAndWithinTheLimit) {
  KitScreen s;
  BrowseBase base(30);
  TextWindow w(base, kit::Rect{3, 3, 62, 14});
  // Columns 3 to 62 make 60 visible ones, and 255 less 60 gives a limit of 195.
  EXPECT_EQ(w.HScrollLimit(), 255 - 60);
  w.GoToKey("", 0);
  s.Keys({sk::kDown, sk::kRight, sk::kRight, sk::kEnter});
  ASSERT_EQ(w.Process(), browse_cmd::kSelect);
  // Two steps right hide "K0" of "K00020 text 2", so the line begins with "0020 text".
  EXPECT_EQ(s.Cells(3, 5, 9), "0020 text");
  EXPECT_EQ(LitRow(s), 2);
  s.Keys({sk::kEnd, sk::kEnter});
  ASSERT_EQ(w.Process(), browse_cmd::kSelect);
  EXPECT_EQ(w.HOffset(), 195);
  EXPECT_EQ(ShownKey(s, 2), "      ");
  // Ctrl-Right is pressed at the right limit and Ctrl-Left at offset 0, to show that neither
  // leaves the range.
  s.Keys({sk::kCtrlRight, sk::kHome, sk::kCtrlLeft, sk::kEnter});
  ASSERT_EQ(w.Process(), browse_cmd::kSelect);
  EXPECT_EQ(w.HOffset(), 0);
  EXPECT_EQ(ShownKey(s, 2), "K00020");
  EXPECT_EQ(LitRow(s), 2);
}

TEST(BrowseWindow, BlankTitlesTakeNoLine) {
  KitScreen s;
  BrowseBase base(30);
  // A header made only of blanks counts as none, just like the empty footer, so all twelve client
  // lines hold rows.
  TextWindow w(base, kClient, "   ", "");
  EXPECT_EQ(w.FirstRowLine(), 1);
  EXPECT_EQ(w.VisibleRows(), 12);
  w.GoToKey("", 0);
  s.Keys({sk::kEsc});
  w.Process();
  EXPECT_EQ(s.Cells(3, 3, 6), "K00010");
  EXPECT_EQ(s.Cells(3, 14, 6), "K00120");
  // The new header takes one line from the rows, and the screen is redrawn at once, without a
  // Process call.
  w.SetTitles("Heading", "");
  EXPECT_EQ(w.VisibleRows(), 11);
  EXPECT_EQ(w.Rows().RowsInUse(), 11);
  EXPECT_EQ(s.Cells(3, 3, 7), "Heading");
  EXPECT_EQ(s.Cells(3, 4, 6), "K00010");
}

TEST(BrowseWindow, TheVerticalSliderReachesBothEndsOfTheKey) {
  KitScreen s;
  BrowseBase base(300);
  TextWindow w(base, kClient);
  w.GoToKey("K01500", 0);
  // The frame is 2..41 x 2..15: the track runs down column 41 from row 4 to row 13.
  s.Click(41, 4);
  s.Keys({sk::kEnter});
  ASSERT_EQ(w.Process(), browse_cmd::kSelect);
  EXPECT_EQ(w.CurrentRef(), base.model.front().ref);
  // The last cell of the track must lead to the very last key, not merely near it.
  s.Click(41, 13);
  s.Keys({sk::kEnter});
  ASSERT_EQ(w.Process(), browse_cmd::kSelect);
  EXPECT_EQ(w.CurrentRef(), base.model.back().ref);
  EXPECT_EQ(s.Cells(41, 13, 1), "▓") << "the slider at the bottom";
  s.Click(41, 3);   // the up arrow: one row up
  s.Keys({sk::kEnter});
  ASSERT_EQ(w.Process(), browse_cmd::kSelect);
  // One row up from the last record, K03000, is K02990.
  EXPECT_EQ(w.CurrentRef(), base.model[base.model.size() - 2].ref);
}

TEST(BrowseWindow, GrowingTheWindowFillsTheNewRowsWithFollowingThenPrecedingKeys) {
  KitScreen s;
  BrowseBase base(300);
  TextWindow w(base, kClient);
  w.GoToKey("K01000", 0);
  s.Keys({sk::kEsc});
  w.Process();
  const std::string top = ShownKey(s, 1);
  // Three more lines give 13 rows. The top stays at K01000, so the last row is twelve keys on, at
  // K01120.
  w.MoveResize(kit::Rect{3, 3, 40, 17});
  EXPECT_EQ(w.VisibleRows(), 13);
  EXPECT_EQ(ShownKey(s, 1), top);
  EXPECT_EQ(top, "K01000");
  EXPECT_EQ(ShownKey(s, 13), "K01120") << "three following keys";
  EXPECT_NE(s.Row(17).find("sorted by key"), std::string::npos) << "the footer moved down";

  s.Keys({sk::kCtrlPgDn, sk::kEsc});
  w.Process();
  // Sixteen rows now, with no key after K03000 to fill them. The page is filled from above
  // instead: fifteen keys back from K03000 is K02850.
  w.MoveResize(kit::Rect{3, 3, 40, 20});
  EXPECT_EQ(ShownKey(s, 16), "K03000");
  EXPECT_EQ(ShownKey(s, 1), "K02850") << "preceding keys at the end of the range";
  EXPECT_EQ(w.Rows().CurrentRowKey(), "K03000");

  // Only six rows remain while the current one was row 16, so the page has to move for it to stay
  // visible.
  w.MoveResize(kit::Rect{3, 3, 40, 10});
  EXPECT_EQ(w.VisibleRows(), 6);
  EXPECT_EQ(w.Rows().CurrentRowKey(), "K03000") << "the current row stays on the page";
  EXPECT_EQ(ShownKey(s, 6), "K03000");
}

TEST(BrowseWindow, ANetworkWindowRereadsItsPageAfterTheRefreshDelay) {
  KitScreen s;
  BrowseBase base(30);
  NetworkEngine net;
  TextWindow w(base, kClient, "Key    Text", "sorted by key", net);
  w.SetRefreshDelay(5000);
  w.GoToKey("", 0);
  // Another writer changes record 2 and deletes record 3 while the window waits for a key.
  base.Rewrite(base.model[1], "changed");
  base.Remove(base.model[2]);
  // Taken just before Process, so the two checks below bound the wait: no refresh before 5000 ms,
  // and at most 100 ms late.
  const std::uint64_t start = rtl::Clock().MonotonicMs();
  EXPECT_EQ(w.Process(), browse_cmd::kQuit);
  EXPECT_EQ(w.refreshes, 1);
  EXPECT_GE(rtl::Clock().MonotonicMs() - start, 5000u);
  EXPECT_LT(rtl::Clock().MonotonicMs() - start, 5100u);
  EXPECT_EQ(s.Cells(3, 5, 14), "K00020 changed");
  EXPECT_EQ(ShownKey(s, 3), "K00040") << "the deleted record is gone";

  // "+" re-reads at once; an engine without a network never refreshes by itself.
  w.quitAfterRefreshes = 2;
  s.Keys({sk::ForChar('+')});
  EXPECT_EQ(w.Process(), browse_cmd::kQuit);
  // The count carries on from the first refresh, hence 2 and not 1.
  EXPECT_EQ(w.refreshes, 2);
  // Built without an engine argument, so it uses the default engine in place of NetworkEngine.
  TextWindow local(base, kit::Rect{45, 3, 70, 14});
  local.SetRefreshDelay(5000);
  local.GoToKey("", 0);
  s.Keys({sk::kEsc});
  EXPECT_EQ(local.Process(), browse_cmd::kQuit);
  EXPECT_EQ(local.refreshes, 0);
}

TEST(BrowseWindow, AnEmptyRangeShowsAnEmptyPageThatSelectsNothing) {
  KitScreen s;
  BrowseBase base(0);
  TextWindow w(base, kClient);
  w.GoToKey("", 0);
  EXPECT_FALSE(w.PageValid());
  s.Keys({sk::kDown, sk::kPgDn, sk::kCtrlPgDn});
  s.Click(10, 5);
  s.Keys({sk::kEnter});
  // Enter returns kSelect even with nothing to select, so a caller has to check for a reference of
  // 0 before using the selection.
  EXPECT_EQ(w.Process(), browse_cmd::kSelect);
  EXPECT_EQ(w.CurrentRef(), 0);
  EXPECT_EQ(ShownKey(s, 1), "      ");
}

TEST(BrowseWindow, TheKitsZoomAndResizeRelayTheRowsAndKeepTheCurrentRow) {
  KitScreen s;
  BrowseBase base(300);
  TextWindow w(base, kClient);   // frame 2..41 x 2..15
  kit::RawWindow& frame = w.Window();
  // The spot is given relative to the frame, counted from 1: cell 40, 14 of a frame that starts at
  // 2, 2 is screen cell 41, 15, where the drag begins.
  frame.AddHotSpot({40, 14, 40, 14}, kit::hot::kResize);
  w.GoToKey("K01000", 0);
  s.Keys({sk::kDown, sk::kDown, sk::kEsc});
  w.Process();
  ASSERT_EQ(w.Rows().CurrentRowKey(), "K01020");

  // The caller drags the resize spot (Process leaves the frame's spots to it): five rows.
  testing::PushDrag(s, {41, 15}, {{41, 10}});
  ASSERT_EQ(w.Process(), browse_cmd::kMousePress);
  EXPECT_EQ(w.LastHotCode(), kit::hot::kResize);
  frame.DragResize(w.Commands(), kit::CommandEvent{kit::cmd::kMouseSel, 0, kit::InputKind::kMousePress, 41, 15});
  EXPECT_EQ(frame.Client(), (kit::Rect{3, 3, 40, 9}));
  EXPECT_EQ(w.VisibleRows(), 5);
  EXPECT_EQ(w.Rows().RowsInUse(), 5);
  EXPECT_EQ(w.Rows().CurrentRowKey(), "K01020");
  EXPECT_EQ(ShownKey(s, LitRow(s)), "K01020");
  EXPECT_NE(s.Row(9).find("sorted by key"), std::string::npos) << "the footer on the new last line";

  // Zoomed: 21 rows around the same record; the down arrow stands on the new right edge.
  ASSERT_TRUE(frame.Zoom());
  EXPECT_EQ(w.VisibleRows(), 21);
  EXPECT_EQ(w.Rows().CurrentRowKey(), "K01020");
  // Screen cell 80, 24 is the down arrow of the zoomed frame; the click moves from K01020 to
  // K01030.
  s.Click(80, 24);
  s.Keys({sk::kEnter});
  ASSERT_EQ(w.Process(), browse_cmd::kSelect);
  EXPECT_EQ(w.Rows().CurrentRowKey(), "K01030");
  // The second call undoes the zoom. The size returns to five rows, but the current row stays
  // where it was moved while zoomed.
  ASSERT_TRUE(frame.Zoom());
  EXPECT_EQ(w.VisibleRows(), 5);
  EXPECT_EQ(w.Rows().CurrentRowKey(), "K01030");

  // Header, footer and one row need three client lines.
  EXPECT_FALSE(w.MoveResize(kit::Rect{3, 3, 40, 4}));
  EXPECT_EQ(w.VisibleRows(), 5);
  EXPECT_TRUE(w.MoveResize(kit::Rect{3, 3, 40, 5}));
  EXPECT_EQ(w.VisibleRows(), 1);
  EXPECT_EQ(w.Rows().CurrentRowKey(), "K01030");
}

}  // namespace
}  // namespace lettrium::engine::test
