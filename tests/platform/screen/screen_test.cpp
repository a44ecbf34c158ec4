// Tests of the cell buffer, the key words, the event queue and the headless back end.
#include "platform/screen/screen.h"

#include <gtest/gtest.h>

#include "platform/rtl/run_error.h"
#include "platform/screen/headless.h"

namespace lettrium::screen {
namespace {

// Exercises Screen on top of HeadlessBackend, which stands in for a terminal. Keys, clicks and
// resizes pushed into the back end come out through ReadKey, KeyPressed and NextEvent, while text
// goes the other way, from the cell buffer to the back end's frame. The frame follows the buffer
// when Update runs, so tests that look at RowText, CellAt or the cursor present first. An empty
// script is a case of its own: it must end a waiting program instead of hanging it. The key word
// table and the code page conversions are checked directly, without a screen.
struct KeyCase { KeyWord got, want; const char* what; };

TEST(KeyWords, MatchTheBiosKeyboard) {
  // F11 and F12 do not continue the run of F1 to F10: counting on from 0x4400 would give 0x4500,
  // not 0x8500. Alt keys have a zero low byte, while Ctrl keys carry the control code there, so
  // Alt-C is 0x2E00 and Ctrl-C 0x2E03 on the same scan code. A combination without a key word
  // gives 0.
  const KeyCase cases[] = {
      {keys::F(1), 0x3B00, "F1"},          {keys::F(10), 0x4400, "F10"},
      {keys::F(11), 0x8500, "F11"},        {keys::F(12), 0x8600, "F12"},
      {keys::ShiftF(1), 0x5400, "Shift-F1"}, {keys::CtrlF(1), 0x5E00, "Ctrl-F1"},
      {keys::AltF(1), 0x6800, "Alt-F1"},   {keys::AltF(10), 0x7100, "Alt-F10"},
      {keys::F(13), 0, "F13"},
      {keys::Alt('C'), 0x2E00, "Alt-C"},   {keys::Alt('k'), 0x2500, "Alt-k"},
      {keys::Alt('A'), 0x1E00, "Alt-A"},   {keys::Alt('N'), 0x3100, "Alt-N"},
      {keys::Alt('D'), 0x2000, "Alt-D"},   {keys::Alt('1'), 0x7800, "Alt-1"},
      {keys::Alt('0'), 0x8100, "Alt-0"},   {keys::Alt('-'), 0, "Alt-minus"},
      {keys::Ctrl('C'), 0x2E03, "Ctrl-C"}, {keys::Ctrl('z'), 0x2C1A, "Ctrl-z"},
      {keys::Ctrl('Q'), 0x1011, "Ctrl-Q"}, {keys::Ctrl('1'), 0, "Ctrl-1"},
      {keys::ForChar('a'), 0x1E61, "a"},   {keys::ForChar('A'), 0x1E41, "A"},
      {keys::ForChar('1'), 0x0231, "1"},   {keys::ForChar(' '), 0x3920, "space"},
      {keys::ForChar('/'), 0x352F, "/"},   {keys::ForChar(13), keys::kEnter, "CR"},
      {keys::ForChar(9), keys::kTab, "TAB"}, {keys::ForChar(27), keys::kEsc, "ESC"},
      {keys::ForChar(8), keys::kBackspace, "BS"}, {keys::ForChar(3), 0x2E03, "^C"},
      {keys::ForChar(0x1C), 0x2B1C, "Ctrl-backslash"},
      {keys::ForChar(0x82), 0x0082, "e-acute"},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(Screen, SwitchesOnlyToModesTheDeviceCanShow) {
  struct ModeCase { int deviceRows, deviceCols, rows; bool ok; };
  // Only certain row counts are modes: 26 is refused on a device of 60 rows although it would fit.
  // A device of 79 columns is refused even 25 rows, because the width must fit as well.
  const ModeCase cases[] = {
      {50, 80, 25, true}, {50, 80, 28, true}, {50, 80, 43, true}, {50, 80, 50, true},
      {30, 80, 43, false}, {30, 80, 28, true}, {50, 79, 25, false},
      {60, 80, 26, false}, {60, 80, 0, false},
  };
  for (const ModeCase& c : cases) {
    HeadlessBackend be(c.deviceRows, c.deviceCols);
    Screen s(be);
    // A marker set before the switch, so that the last check can tell a cleared screen from an
    // untouched one.
    s.Put(3, 3, Cell{'x', 0x1F});
    EXPECT_EQ(s.SetRows(c.rows), c.ok) << c.rows << " rows on " << c.deviceRows;
    EXPECT_EQ(s.Rows(), c.ok ? c.rows : 25);
    EXPECT_EQ(s.Cells().size(), static_cast<std::size_t>(s.Rows()) * kColumns);
    // A mode switch clears; a refused one leaves the screen alone.
    EXPECT_EQ(s.At(3, 3), c.ok ? Cell{} : (Cell{'x', 0x1F}));
  }
}

TEST(Screen, ClipsWritesAtTheEdges) {
  HeadlessBackend be;
  Screen s(be);
  // Columns 77 to 79 are the last three, so "abc" is written and the rest is cut, not wrapped to
  // the next row. The 5 by 5 fill from row 23, column 78 keeps 2 rows of 2 cells.
  s.PutText(0, 77, "abcdef", 0x70);
  s.Fill(23, 78, 5, 5, Cell{'#', 0x07});
  s.Put(-1, 0, Cell{'!', 7});
  s.Put(25, 0, Cell{'!', 7});
  // The cursor is pulled to the nearest edge, not ignored: row 99 becomes 24 and column -4 becomes
  // 0.
  s.SetCursor(99, -4);
  s.Update();
  EXPECT_EQ(be.RowText(0), std::string(77, ' ') + "abc");
  EXPECT_EQ(be.RowText(24), std::string(78, ' ') + "##");
  EXPECT_EQ(be.CursorRow(), 24);
  EXPECT_EQ(be.CursorCol(), 0);
}

TEST(Screen, KeysWaitWhileMouseEventsQueueInOrder) {
  HeadlessBackend be;
  Screen s(be);
  be.PushClick(4, 10);
  be.PushKey(keys::kEnter);
  EXPECT_TRUE(s.KeyPressed());
  // The key was pushed after the click, so ReadKey has to look past the mouse events without
  // discarding them.
  EXPECT_EQ(s.ReadKey(), keys::kEnter);
  // The click is still there, press before release, and the pointer state followed it.
  const Event press = s.NextEvent(0);
  ASSERT_EQ(press.kind, EventKind::kMouse);
  EXPECT_EQ(press.mouse.action, MouseAction::kPress);
  EXPECT_EQ(s.NextEvent(0).mouse.action, MouseAction::kRelease);
  EXPECT_EQ(s.MouseRow(), 4);
  EXPECT_EQ(s.MouseCol(), 10);
  EXPECT_EQ(s.MouseButtons(), 0);
  EXPECT_EQ(s.NextEvent(0).kind, EventKind::kNone);
}

TEST(Screen, FullQueueDropsMouseEventsBeforeKeys) {
  HeadlessBackend be;
  Screen s(be);
  be.PushKey(keys::F(1));
  // Each click is a press and a release, so this offers more than twice what the queue holds. F2
  // comes last, when there is no room left, and must still get in.
  for (int i = 0; i < kMaxQueuedEvents + 20; ++i) be.PushClick(1, 1);
  be.PushKey(keys::F(2));
  EXPECT_EQ(s.ReadKey(), keys::F(1));
  EXPECT_EQ(s.ReadKey(), keys::F(2));
}

TEST(Screen, FlushKeyDropsOneKey) {
  HeadlessBackend be;
  Screen s(be);
  be.PushKeys({keys::kEsc, keys::kEnter});
  s.FlushKey();
  EXPECT_EQ(s.ReadKey(), keys::kEnter);
  s.FlushKey();   // nothing waiting: no wait, no harm
  EXPECT_FALSE(s.TerminationRequested());
}

TEST(Headless, AnEmptyScriptEndsAWaitAsATerminateRequest) {
  HeadlessBackend be;
  Screen s(be);
  EXPECT_FALSE(s.KeyPressed());   // polling an empty script is not starving
  EXPECT_FALSE(be.Starved());
  // With nothing left to read, the wait is answered with Escape and a request to terminate, so
  // that loops which close on Escape can finish.
  EXPECT_EQ(s.ReadKey(), keys::kEsc);
  EXPECT_TRUE(be.Starved());
  EXPECT_TRUE(s.TerminationRequested());
  EXPECT_EQ(s.ReadKey(), keys::kEsc);   // and stays so: loops unwind
}

// A loop that Escape does not end, reading on after the request to end: the program is
// stopped rather than left spinning with no one at the terminal.
TEST(Headless, ReadingOnLongAfterTheRequestToEndStopsTheProgram) {
  HeadlessBackend be;
  Screen s(be);
  long reads = 0;
  // The loop has no exit of its own, so RunProgram can return only if ReadKey itself stops the
  // program. The check for more than 1000 reads makes sure that ordinary loops get ample time to
  // unwind first.
  const int code = rtl::RunProgram([&] {
    for (;;) {
      (void)s.ReadKey();
      ++reads;
    }
  });
  EXPECT_EQ(code, 1);
  EXPECT_GT(reads, 1000);
}

TEST(Headless, IdleHookSeesTheScreenAndFeedsTheWait) {
  HeadlessBackend be;
  Screen s(be);
  std::string seen;
  // The hook runs when ReadKey finds nothing to read. There is no Update in this test, so the text
  // can be seen here only if ReadKey presents the screen before it waits.
  be.SetIdle([&](HeadlessBackend& b) {
    seen = b.RowText(2);
    b.PushKey(keys::Alt('Y'));
  });
  s.PutText(2, 0, Utf8ToCp437("╔═ Confirm ═╗"), 0x1F);
  EXPECT_EQ(s.ReadKey(), keys::Alt('Y'));
  EXPECT_EQ(seen, "╔═ Confirm ═╗");
  EXPECT_FALSE(be.Starved());
}

TEST(Headless, EndlessPollingOfAnEmptyScriptIsEnded) {
  HeadlessBackend be;
  Screen s(be);
  // The poll that brings the termination request ends the loop without being counted, which keeps
  // the total under the limit.
  int polls = 0;
  while (!s.KeyPressed() && !s.TerminationRequested()) ++polls;
  EXPECT_LT(polls, HeadlessBackend::kStarvedPolls);
  EXPECT_TRUE(be.Starved());
}

TEST(Headless, PresentCountsOnlyChangedCells) {
  HeadlessBackend be;
  Screen s(be);
  // Takes the first frame out of the way, so that the next count covers the five letters alone.
  s.Update();
  s.PutText(5, 5, "hello", 0x1E);
  s.Put(5, 6, Cell{'e', 0x1E});   // same again: one cell
  s.Update();
  EXPECT_EQ(be.ChangedCells(), 5);
  s.Update();
  EXPECT_EQ(be.ChangedCells(), 0);
  EXPECT_EQ(be.CellAt(5, 7), (Cell{'l', 0x1E}));
  ASSERT_TRUE(s.SetRows(50));
  s.Update();
  EXPECT_EQ(be.FrameRows(), 50);
  // After a mode switch every cell counts as changed, blank ones too, since the old frame had
  // another size.
  EXPECT_EQ(be.ChangedCells(), 50 * kColumns);
}

TEST(Headless, ResizeChangesWhatTheDeviceCanShow) {
  HeadlessBackend be(50);
  Screen s(be);
  ASSERT_TRUE(s.SetRows(50));
  be.PushResize(30, 100);
  EXPECT_EQ(s.NextEvent().kind, EventKind::kResize);
  EXPECT_EQ(s.Rows(), 50);            // the mode stays
  EXPECT_FALSE(s.CanShowRows(43));
  EXPECT_TRUE(s.CanShowRows(28));
}

TEST(Cp437, MapsLineDrawingShadesAndLettersBothWays) {
  const std::string cp437 = "\xC9\xCD\xBB\xDA\xC4\xBF\xB3\xB0\xB1\xDB\x82\x9A\x01";
  const std::string utf8 = "╔═╗┌─┐│░▒█éÜ☺";
  EXPECT_EQ(Cp437ToUtf8(cp437), utf8);
  EXPECT_EQ(Utf8ToCp437(utf8), cp437);
  // The euro sign is three bytes but one character, so it gives a single question mark; the stray
  // byte gives the other.
  EXPECT_EQ(Utf8ToCp437("a€\xFF" "b"), "a??b");   // no CP437 glyph; a broken byte
  std::string ascii;
  for (char c : cp437) ascii += Cp437ToAscii(static_cast<std::uint8_t>(c));
  // The plain form loses detail: every corner becomes '+', letters lose their accents, and the
  // face has no likeness and becomes '?'.
  EXPECT_EQ(ascii, "+=++-+|:##eU?");
  EXPECT_EQ(Cp437ToUtf8(std::string(1, '\0')), " ");
}

}  // namespace
}  // namespace lettrium::screen
