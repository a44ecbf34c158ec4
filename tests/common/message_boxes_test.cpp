// Tests of the message, question, text and string-list boxes on a headless screen.
#include "common/message_boxes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "common/colour_set.h"
#include "common/flavour.h"
#include "platform/kit/raw_window.h"
#include "platform/rtl/run_error.h"
#include "tests/support/kit_screen.h"

namespace lettrium::common {
namespace {

using testing::KitScreen;
namespace keys = screen::keys;

// Runs the box; captures the screen the moment the box first waits for a key the script
// does not hold yet, then lets the script go on.
// (A key pushed before a box opens is dropped by it, as typed-ahead keys are.)
struct Shot {
  std::string text;
};
void CaptureWhenWaiting(KitScreen& s, Shot& shot, std::function<void(KitScreen&)> then) {
  s.Script().SetIdle([&s, &shot, then](screen::HeadlessBackend&) {
    if (!shot.text.empty()) return;
    shot.text = s.Text();
    then(s);
  });
}
// Gives the input once the box waits for it.
void WhenWaiting(KitScreen& s, std::function<void(KitScreen&)> input) {
  auto done = std::make_shared<bool>(false);
  s.Script().SetIdle([&s, done, input](screen::HeadlessBackend&) {
    if (*done) return;
    *done = true;
    input(s);
  });
}

// A client row of a box `width` columns wide between its side lines, text from `col` (from 1).
std::string Inside(int width, int col, const std::string& text) {
  const int after = width - (col - 1) - static_cast<int>(text.size());
  return "│" + std::string(static_cast<std::size_t>(col - 1), ' ') + text + std::string(static_cast<std::size_t>(after), ' ') + "│";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t a = 0;
  for (std::size_t b; (b = text.find('\n', a)) != std::string::npos; a = b + 1) out.push_back(text.substr(a, b - a));
  return out;
}

TEST(WrapMessage, BreaksAtTheLastBlankWithinSixtyThree) {
  const std::string sixtyThree = std::string(30, 'a') + " " + std::string(32, 'b');
  struct Case { std::string text; std::vector<std::string> want; };
  const Case cases[] = {
      {sixtyThree, {sixtyThree}},
      {sixtyThree + "c", {std::string(30, 'a'), std::string(32, 'b') + "c"}},
      {std::string(70, 'x'), {std::string(63, 'x'), std::string(7, 'x')}},   // no blank: cut
      {"one   " + std::string(60, 'y'), {"one", std::string(60, 'y')}},      // blanks at the break go
      {std::string(300, 'z'), {std::string(63, 'z'), std::string(63, 'z'), std::string(63, 'z'), std::string(63, 'z')}},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapMessage(c.text, 4), c.want) << c.text;
}

TEST(MessageBox, ShowsTitleTextButtonAndCloseMarkCentred) {
  KitScreen s;
  Shot shot;
  CaptureWhenWaiting(s, shot, [](KitScreen& k) { k.Keys({keys::kEnter}); });
  DlgMessageBox(" Error! ", "File not found");
  const std::vector<std::string> rows = Lines(shot.text);
  // 34 columns wide (the least), 5 rows, centred: client 24..57 by 11..15.
  EXPECT_EQ(rows[9],  std::string(22, ' ') + "┌─[■]───────── Error! ─────────────┐");
  EXPECT_EQ(rows[10], std::string(22, ' ') + Inside(34, 1, ""));
  EXPECT_EQ(rows[11], std::string(22, ' ') + Inside(34, 11, "File not found"));   // centred
  EXPECT_EQ(rows[13], std::string(22, ' ') + Inside(34, 16, "Ok"));   // the button at 13, 8 wide
  EXPECT_EQ(rows[15], std::string(22, ' ') + "└──────────────────────────────────┘");
  EXPECT_EQ(s.Text(), std::string(25, '\n'));   // erased: the screen is as it was
}

TEST(MessageBox, UsesItsFixedColoursAndShadow) {
  KitScreen s;
  std::vector<std::uint8_t> attrs;
  s.Script().SetIdle([&](screen::HeadlessBackend& b) {
    if (!attrs.empty()) return;
    attrs = {s.Attr(23, 10), s.Attr(58, 16), s.Attr(58, 10), s.Attr(26, 10), s.Attr(30, 12), s.Attr(59, 12),
             s.Attr(25, 17)};
    b.PushKey(keys::kEsc);
  });
  DlgMessageBox(" Information ", "x");
  const std::vector<std::uint8_t> want = {0x7F,   // top-left corner: frame colour
                                          0x70,   // bottom-right: shade colour
                                          0x70,   // the right edge's top end is shade too
                                          0x7A,   // the close mark's ■: light green
                                          0x70,   // text
                                          0x08,   // shadow right of the box
                                          0x08};  // shadow under it
  EXPECT_EQ(attrs, want);
}

TEST(MessageBox, ClosesByButtonEnterEscapeHotKeyAndCloseMark) {
  struct Case { const char* what; std::function<void(KitScreen&)> input; };
  const Case cases[] = {
      {"Enter", [](KitScreen& s) { s.Keys({keys::kEnter}); }},
      {"Escape", [](KitScreen& s) { s.Keys({keys::kEsc}); }},
      {"the hot key", [](KitScreen& s) { s.Type("k"); }},
      {"a click on the button", [](KitScreen& s) { s.Click(39, 14); }},
      {"a click on the close mark", [](KitScreen& s) { s.Click(25, 10); s.Keys({keys::kEnter}); }},
  };
  for (const Case& c : cases) {
    KitScreen s;
    WhenWaiting(s, c.input);
    DlgMessageBox(" Error! ", "File not found");
    EXPECT_FALSE(s.Script().Starved()) << c.what;
    // The close mark empties the queue: the Enter behind the click is gone too.
    EXPECT_EQ(s.Script().Pending(), 0u) << c.what;
  }
}

TEST(MessageBox, MovesByItsTopLineOnlyBetweenRowTwoAndTheLastRowButOne) {
  KitScreen s;
  // Drag the top line (row 10) up by 9 rows: the frame may not reach row 1, so it stays.
  // Then up by 8: the frame's top lands on row 2.
  s.Steps({[](KitScreen& k) {
             k.Script().PushMouse({screen::MouseAction::kPress, screen::kLeftButton, 1, false, 9, 40});
             k.Script().PushMouse({screen::MouseAction::kRelease, screen::kLeftButton, 0, false, 0, 40});
             k.Script().PushMouse({screen::MouseAction::kPress, screen::kLeftButton, 1, false, 9, 40});
             k.Script().PushMouse({screen::MouseAction::kRelease, screen::kLeftButton, 0, false, 1, 40});
           },
           [](KitScreen& k) { k.Keys({keys::kEnter}); }});
  DlgMessageBox(" Error! ", "File not found");
  EXPECT_EQ(s.ShotRow(1, 1), "");
  EXPECT_EQ(s.ShotRow(1, 2).substr(22, 3), "┌");
  EXPECT_EQ(s.ShotRow(1, 4), std::string(22, ' ') + Inside(34, 11, "File not found"));
}

TEST(MessageBox, ATypedAheadKeyDoesNotAnswerIt) {
  KitScreen s;
  s.Keys({keys::kEnter, keys::kEsc});   // the Enter is dropped before the box opens
  EXPECT_EQ(DlgTwoButtonBox(" Confirm ", "Go on?", "&Yes", "&No"), 2);
}

TEST(MessageBox, WrapsLongTextFromColumnThree) {
  KitScreen s;
  Shot shot;
  CaptureWhenWaiting(s, shot, [](KitScreen& k) { k.Keys({keys::kEnter}); });
  DlgMessageBox(" Warning! ", "The quick brown fox jumps over the lazy dog and keeps running far beyond the "
                              "hills until the night falls.");
  const std::vector<std::string> rows = Lines(shot.text);
  // Two lines: width 61 + 4 = 65, rows 11..16.
  EXPECT_EQ(rows[10].substr(6), Inside(65, 3, "The quick brown fox jumps over the lazy dog and keeps running"));
  EXPECT_EQ(rows[11].substr(6), Inside(65, 3, "far beyond the hills until the night falls."));
}

TEST(YesNoQuestion, AnswersByKeyAndByMouse) {
  struct Case { const char* what; std::function<void(KitScreen&)> input; bool no; };
  // The box: 34 wide at columns 24..57, buttons at client columns 8 and 20 of row 4 (screen 14).
  const Case cases[] = {
      {"Enter takes the default Yes", [](KitScreen& s) { s.Keys({keys::kEnter}); }, false},
      {"y", [](KitScreen& s) { s.Type("y"); }, false},
      {"n", [](KitScreen& s) { s.Type("N"); }, true},
      {"Alt-N", [](KitScreen& s) { s.Keys({keys::Alt('N')}); }, true},
      {"Tab then Enter", [](KitScreen& s) { s.Keys({keys::kTab, keys::kEnter}); }, true},
      {"Escape", [](KitScreen& s) { s.Keys({keys::kEsc}); }, true},
      {"a click on Yes", [](KitScreen& s) { s.Click(23 + 8 + 3, 14); }, false},
      {"a click on No", [](KitScreen& s) { s.Click(23 + 20 + 3, 14); }, true},
      {"a click on the close mark", [](KitScreen& s) { s.Click(26, 10); }, true},
  };
  for (const Case& c : cases) {
    KitScreen s;
    WhenWaiting(s, c.input);
    EXPECT_EQ(DlgAnsweredNo(" Confirm ", "Delete it?"), c.no) << c.what;
    EXPECT_FALSE(s.Script().Starved()) << c.what;
  }
}

TEST(TextBox, LaysOutLinesAndButtonsByKind) {
  struct Case {
    const char* what;
    std::string text;
    char align;
    std::uint8_t kind;
    std::vector<std::pair<int, std::string>> rows;   // screen row, its text from column 20
  };
  const Case cases[] = {
      // One line, centred whatever the alignment; 38 wide at columns 22..59, rows 11..15.
      {"one line", "abc\r", 'L', 1,
       {{10, "  ┌─[■]──────────── Note ────────────────┐"},
        {12, "  " + Inside(38, 18, "abc")},
        {14, "  " + Inside(38, 18, "Ok")}}},   // the button at (38 - 9) div 2 + 1 = 15
      // Three lines, the middle one empty, from column 3; rows 10..16.
      {"three lines", "abc\r\rdef", 'L', 2,
       {{11, "  " + Inside(38, 3, "abc")},
        {12, "  " + Inside(38, 1, "")},
        {13, "  " + Inside(38, 3, "def")},
        {15, "  " + Inside(38, 12, "Yes          No")}}},   // buttons at 10 and 22
      {"centred lines", "a\rbcd", 'C', 3,
       {{11, "  " + Inside(38, 19, "a")},
        {12, "  " + Inside(38, 18, "bcd")},
        {14, "  " + Inside(38, 6, "Yes          No        Cancel")}}},   // buttons at 4, 16, 28
  };
  for (const Case& c : cases) {
    KitScreen s;
    Shot shot;
    CaptureWhenWaiting(s, shot, [](KitScreen& k) { k.Keys({keys::kEsc}); });
    EXPECT_EQ(DlgTextBox(" Note ", c.text, MessageBoxColours(), c.align, c.kind, true, 3, true, true), 3) << c.what;
    const std::vector<std::string> rows = Lines(shot.text);
    for (const auto& [row, text] : c.rows) EXPECT_EQ(rows[row - 1].substr(18), text) << c.what << " row " << row;
  }
}

TEST(TextBox, WidensForALongTitle) {
  KitScreen s;
  Shot shot;
  CaptureWhenWaiting(s, shot, [](KitScreen& k) { k.Keys({keys::kEnter}); });
  const std::string title = " A title that is rather longer than the text ";   // 45 + 8 = 53 wide
  DlgTextBox(title, "x", MessageBoxColours(), 'L', 1, false, 0, false, false);
  const std::vector<std::string> rows = Lines(shot.text);
  EXPECT_EQ(rows[9], std::string(12, ' ') + "┌────" + title + "────┐");
}

TEST(TextBox, AnswersByButtonKeyAndCloseMark) {
  struct Case { const char* what; std::function<void(KitScreen&)> input; std::uint8_t want; };
  const Case cases[] = {
      {"Enter takes Yes", [](KitScreen& s) { s.Keys({keys::kEnter}); }, 1},
      {"n", [](KitScreen& s) { s.Type("n"); }, 2},
      {"c", [](KitScreen& s) { s.Type("c"); }, 3},
      {"Escape", [](KitScreen& s) { s.Keys({keys::kEsc}); }, 3},
      {"the close mark", [](KitScreen& s) { s.Click(24 + 2 - 1, 11); }, 3},
  };
  for (const Case& c : cases) {
    KitScreen s;
    WhenWaiting(s, c.input);
    EXPECT_EQ(DlgTextBox(" Confirm ", "Save the changes?", MessageBoxColours(), 'L', 3, true, 3, true, true), c.want)
        << c.what;
  }
}

TEST(TextBox, MoreThanSeventeenLinesStopsTheProgram) {
  KitScreen s;
  Shot shot;
  CaptureWhenWaiting(s, shot, [](KitScreen& k) { k.Keys({keys::kEnter}); });
  std::string text;
  for (int i = 0; i < 18; ++i) text += "line\r";
  const int code = rtl::RunProgram([&] { DlgTextBox(" Note ", text, MessageBoxColours(), 'L', 1, false, 0, true, true); });
  EXPECT_EQ(code, 1);
  EXPECT_NE(shot.text.find("Attempted to display too many lines."), std::string::npos);
  EXPECT_EQ(s.Text(), std::string(25, '\n'));   // a plain screen after the halt

  // Seventeen lines fit.
  KitScreen t;
  WhenWaiting(t, [](KitScreen& k) { k.Keys({keys::kEnter}); });
  text.resize(text.size() - 5);
  EXPECT_EQ(rtl::RunProgram([&] { DlgTextBox(" Note ", text, MessageBoxColours(), 'L', 1, false, 0, true, true); }), 0);
}

TEST(TextBox, OneThatCannotBeMadeStopsTheInstaller) {
  // A title too long for the screen: the dialog cannot be made.
  const std::string title(100, 'T');
  struct Case { Flavour flavour; int wantCode; std::size_t wantBoxes; };
  const Case cases[] = {{Flavour::kProgram, 0, 1}, {Flavour::kInstaller, 1, 2}};
  for (const Case& c : cases) {
    KitScreen s;
    s.Steps({[](KitScreen& k) { k.Keys({keys::kEnter}); }, [](KitScreen& k) { k.Keys({keys::kEnter}); }});
    SetLibraryFlavour(c.flavour);
    std::uint8_t answer = 0;
    const int code = rtl::RunProgram(
        [&] { answer = DlgTextBox(title, "abc", MessageBoxColours(), 'C', 2, false, 0, false, true); });
    SetLibraryFlavour(Flavour::kProgram);
    EXPECT_EQ(code, c.wantCode);
    ASSERT_EQ(s.Shots().size(), c.wantBoxes);
    EXPECT_NE(s.Shots()[0].find("Init error: "), std::string::npos);
    if (c.flavour == Flavour::kProgram) {
      EXPECT_EQ(answer, 3);   // as for Escape
    } else {
      EXPECT_EQ(answer, 0);   // never returned
      EXPECT_NE(s.Shots()[1].find("Could not initialize dialog box!  Error=" + std::to_string(kit::kErrBadCoordinates)),
                std::string::npos);
    }
  }
}

TEST(StringList, JoinsTheStringsIntoOneTextBox) {
  KitScreen s;
  Shot shot;
  CaptureWhenWaiting(s, shot, [](KitScreen& k) { k.Keys({keys::kEnter}); });
  DlgShowStringList(" Done! ", {"Imported ", "12 messages.\r", "Skipped 0."}, 'L');
  EXPECT_NE(shot.text.find("│  Imported 12 messages."), std::string::npos);
  EXPECT_NE(shot.text.find("│  Skipped 0."), std::string::npos);
}

TEST(MessageBox, IsCentredOnFiftyRows) {
  KitScreen s(50);
  Shot shot;
  CaptureWhenWaiting(s, shot, [](KitScreen& k) { k.Keys({keys::kEnter}); });
  DlgMessageBox(" Error! ", "File not found");
  const std::vector<std::string> rows = Lines(shot.text);
  // top = (50 - 5) div 2 + 1 = 23: the frame on rows 22 to 28.
  EXPECT_EQ(rows[21].substr(22, 3), "┌");
  EXPECT_EQ(rows[23], std::string(22, ' ') + "│          File not found          │");
  EXPECT_EQ(rows[27].substr(22, 3), "└");
}

}  // namespace
}  // namespace lettrium::common
