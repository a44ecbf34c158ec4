// Tests of the help windows on the help file compiled from help_topics.txt at build time.
#include "platform/kit/help_window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/kit/dialog.h"
#include "tests/support/kit_drag.h"
#include "tests/support/kit_screen.h"
#include "tests/support/scratch_dir.h"

namespace lettrium::kit {
namespace {

using testing::KitScreen;
namespace keys = screen::keys;

constexpr const char* kHelpPath = "H:\\LETTRIUM.HLP";
// Client columns 11..69, rows 5..21: the frame stands at columns 10..70, rows 4..22. Row 5 is
// the topic header; text line n of the page stands on screen row 5 + n.
constexpr Rect kClient{11, 5, 69, 21};
constexpr int kTextRows = 16;
constexpr KeyWord kShiftF1 = 0x5400, kAltF1 = 0x6800;

class HelpWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(dos::ConfigureDrives(std::string("C=/;H=") + LETTRIUM_TEST_HELP_DIR), 0); }
  KitScreen s;
};

std::string TextRow(const KitScreen& s, int line) { return s.Cells(11, 5 + line, 59); }
std::string Trimmed(std::string t) {
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// The topics of the source: number and name of every ".topic" line.
std::vector<std::pair<int, std::string>> SourceTopics() {
  std::ifstream in(LETTRIUM_TEST_HELP_SOURCE);
  std::vector<std::pair<int, std::string>> topics;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with(".topic ")) continue;
    std::istringstream fields(line.substr(7));
    int number = 0;
    fields >> number;
    std::string name;
    std::getline(fields >> std::ws, name);
    topics.emplace_back(number, name);
  }
  return topics;
}

TEST_F(HelpWindowTest, CompiledFileShowsEveryTopicOfTheSource) {
  const auto topics = SourceTopics();
  ASSERT_EQ(topics.size(), 6u);
  HelpWindow w(kClient, DefaultHelpColours(), kHelpPath, 59);
  ASSERT_EQ(w.PendingError(), 0);
  w.Draw();
  for (const auto& [number, name] : topics) {
    ASSERT_TRUE(w.ShowTopic(number)) << number;
    EXPECT_EQ(s.Cells(11, 5, 59).substr((59 - name.size()) / 2, name.size()), name);   // centred
    EXPECT_NE(Trimmed(TextRow(s, 1)), "") << name;
  }
  w.ShowTopic(16);
  EXPECT_EQ(Trimmed(TextRow(s, 2)), "        A tabbed line, and a literal {brace}.");
  // The index lists them all.
  EXPECT_FALSE(w.ShowTopic(0));
  for (const auto& [number, name] : topics) EXPECT_TRUE(s.Contains(" " + name + " ")) << name;
}

TEST_F(HelpWindowTest, IndexListsTopicsByNameAndFindsByFirstLetter) {
  HelpWindow w(kClient, DefaultHelpColours(), kHelpPath, 59);
  ASSERT_TRUE(w.ShowTopic(16));
  s.Keys({kShiftF1, keys::kEsc});   // shown, then back to the topic
  s.Keys({kShiftF1, keys::kHome, keys::ForChar('n'), keys::ForChar('n'), keys::kDown, keys::kEnter});
  EXPECT_EQ(w.Process(), cmd::kHelpSelect);
  // Alphabetical: A wide topic, Choose Browser, Defaults, Marking messages, Network Options,
  // New message base. "n" twice from the top reaches "New message base"; Down stays at the end.
  EXPECT_EQ(w.SelectedTopic(), 11);
  ASSERT_TRUE(w.IndexShown());
  for (const auto& [row, name] : std::vector<std::pair<int, std::string>>{
           {1, " A wide topic"}, {2, " Choose Browser"}, {6, " New message base"}})
    EXPECT_EQ(Trimmed(s.Cells(11, 4 + row, 59)), name);
  EXPECT_EQ(s.Attr(12, 10), Pick(DefaultHelpColours()[WinColour::kHelpC]));   // the highlight
  w.ShowTopic(w.SelectedTopic());
  EXPECT_FALSE(w.IndexShown());
  EXPECT_EQ(Trimmed(TextRow(s, 1)), "Type the name of the message base to create.");
  // A topic the file does not hold shows the index instead.
  EXPECT_FALSE(w.ShowTopic(99));
  EXPECT_TRUE(w.IndexShown());
  EXPECT_EQ(w.IndexHighlight(), "New message base");
}

TEST_F(HelpWindowTest, CrossReferencesAreFollowedByKeyAndClick) {
  struct Case { const char* what; std::function<void(KitScreen&)> input; int topic; };
  const Case cases[] = {
      {"Enter on the first reference", [](KitScreen& k) { k.Keys({keys::kEnter}); }, 16},
      {"Tab to the second", [](KitScreen& k) { k.Keys({keys::kTab, keys::kEnter}); }, 15},
      {"Shift-Tab wraps to the last", [](KitScreen& k) { k.Keys({keys::kShiftTab, keys::kEnter}); }, 15},
      {"a click on the second", [](KitScreen& k) { k.Click(11 + 26, 5 + 3); }, 15},
      {"a click beside them does nothing", [](KitScreen& k) { k.Click(11 + 3, 5 + 3); k.Keys({keys::kEnter}); }, 16},
  };
  for (const Case& c : cases) {
    HelpWindow w(kClient, DefaultHelpColours(), kHelpPath, 59);
    ASSERT_TRUE(w.ShowTopic(11));
    c.input(s);
    EXPECT_EQ(w.Process(), cmd::kHelpSelect) << c.what;
    EXPECT_EQ(w.SelectedTopic(), c.topic) << c.what;
  }
  // Following one replaces the text and keeps the window; Alt-F1 goes back.
  HelpWindow w(kClient, DefaultHelpColours(), kHelpPath, 59);
  w.ShowTopic(11);
  w.Draw();
  EXPECT_EQ(s.Attr(11 + 9, 5 + 3), Pick(DefaultHelpColours()[WinColour::kSelXref]));
  EXPECT_EQ(s.Attr(11 + 22, 5 + 3), Pick(DefaultHelpColours()[WinColour::kXref]));
  s.Keys({keys::kEnter});
  ASSERT_EQ(w.Process(), cmd::kHelpSelect);
  w.ShowTopic(w.SelectedTopic());
  EXPECT_TRUE(w.IsShown());
  EXPECT_EQ(Trimmed(TextRow(s, 1)), "The settings every new session starts with.");
  s.Keys({kAltF1, keys::kEsc});
  EXPECT_EQ(w.Process(), cmd::kQuit);
  EXPECT_EQ(w.CurrentTopic(), 11);
  EXPECT_EQ(Trimmed(TextRow(s, 3)), "See also Defaults and Network Options.");
}

TEST_F(HelpWindowTest, EscapeAndTheCloseSpotEndItAndPutTheScreenBack) {
  struct Case {
    const char* what;
    int topic;      // 0: no topic of its own, the index alone shows
    bool byMouse;
  };
  const Case cases[] = {
      {"Escape over a topic", 12, false},
      {"the close spot over a topic", 12, true},
      {"Escape over the index alone", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutText(10, 4, "under the window", 0x07);
    const std::string before = s.Text();
    {
      HelpWindow w(kClient, DefaultHelpColours(), kHelpPath, 59);
      w.AddFrameText(1, 2, "[\xFE]", DefaultHelpColours()[WinColour::kFrame]);
      w.AddHotSpot(Rect{2, 1, 4, 1}, hot::kClose);
      w.ShowTopic(c.topic);
      if (c.byMouse) {
        s.Click(12, 4);
        s.Keys({kShiftF1, keys::kEnter});   // typed ahead: the close spot throws them away
      } else {
        s.Keys({keys::kEsc});
      }
      EXPECT_EQ(w.Process(), cmd::kQuit);
      EXPECT_EQ(w.LastHotSpot(), c.byMouse ? hot::kClose : hot::kNone);
      EXPECT_EQ(s.Script().Pending(), 0u);
      EXPECT_EQ(w.IndexShown(), c.topic == 0);
      w.Erase();
      EXPECT_EQ(s.Text(), before);
    }
    EXPECT_EQ(s.Text(), before) << "the window gone, nothing of it is drawn again";
  }
}

TEST_F(HelpWindowTest, ZoomAndResizeSpotsResizeTheWindowAndItsIndexTogether) {
  PutText(10, 4, "under the window", 0x07);
  const std::string before = s.Text();
  HelpWindow w(kClient, DefaultHelpColours(), kHelpPath, 59);
  for (RawWindow* frame : {static_cast<RawWindow*>(&w), &w.IndexWindow()}) {   // frames 61 by 19
    frame->AddHotSpot(Rect{60, 1, 60, 1}, hot::kZoom);
    frame->AddHotSpot(Rect{61, 19, 61, 19}, hot::kResize);
  }
  w.ShowTopic(30);
  s.Click(69, 4);
  s.Keys({keys::kEsc});
  EXPECT_EQ(w.Process(), cmd::kQuit);
  EXPECT_EQ(w.Client(), (Rect{2, 2, 79, 24}));
  EXPECT_EQ(Trimmed(s.Cells(2, 24, 78)), "Line 22 of the marking topic.");   // 22 text rows now

  // The index opens at the zoomed corners; its zoom spot puts both back.
  s.Keys({kShiftF1});
  s.Click(79, 1);
  s.Keys({keys::kEsc, keys::kEsc});
  EXPECT_EQ(w.Process(), cmd::kQuit);
  EXPECT_EQ(w.Client(), kClient);
  EXPECT_EQ(w.IndexWindow().Client(), kClient);
  EXPECT_EQ(Trimmed(TextRow(s, kTextRows)), "Line 16 of the marking topic.");

  // Dragged smaller, the window pages by its new height.
  testing::PushDrag(s, {70, 22}, {{50, 12}});
  s.Keys({keys::kPgDn, kShiftF1, keys::kEsc, keys::kEsc});
  EXPECT_EQ(w.Process(), cmd::kQuit);
  EXPECT_EQ(w.FrameRect(), (Rect{10, 4, 50, 12}));
  EXPECT_EQ(w.IndexWindow().Client(), w.Client());
  EXPECT_EQ(Trimmed(s.Cells(11, 6, 39)), "Line 7 of the marking topic.");   // client columns 11..49
  w.Erase();
  EXPECT_EQ(s.Text(), before);
}

TEST_F(HelpWindowTest, PlainWindowTurnsPagesToItsReferences) {
  HelpWindow w(kClient, DefaultHelpColours(), kHelpPath, 59);
  w.ShowTopic(30);
  w.Draw();
  EXPECT_EQ(Trimmed(TextRow(s, kTextRows)), "Line 16 of the marking topic.");
  // Tab goes to the page holding the only reference; Enter follows it.
  s.Keys({keys::kTab, keys::kEnter});
  EXPECT_EQ(w.Process(), cmd::kHelpSelect);
  EXPECT_EQ(Trimmed(TextRow(s, 1)), "Line 17 of the marking topic.");
  EXPECT_EQ(Trimmed(TextRow(s, 4)), "Line 20 leads back to Choose Browser.");
  EXPECT_EQ(w.SelectedTopic(), 12);
  s.Keys({keys::kPgUp, keys::kEnter, keys::kPgDn, keys::kPgDn, keys::kEnter});
  EXPECT_EQ(w.Process(), cmd::kHelpSelect);   // page 1 has no reference: Enter does nothing
  EXPECT_EQ(Trimmed(TextRow(s, 14)), "Line 30 of the marking topic.");
  EXPECT_EQ(Trimmed(TextRow(s, 15)), "");
  // The scroll bar's up arrow (right edge, below the corner) turns back a page.
  s.Click(70, 5);
  s.Keys({keys::kEsc});
  w.Process();
  EXPECT_EQ(Trimmed(TextRow(s, 1)), "Line 1 of the marking topic.");
}

TEST_F(HelpWindowTest, ScrollingWindowMovesByLinesAndColumns) {
  ScrollingHelpWindow w(kClient, DefaultHelpColours(), kHelpPath, 59);
  w.ShowTopic(30);
  s.Click(70, 21);   // the down arrow, twice: a line each
  s.Click(70, 21);
  s.Keys({keys::kEsc});
  w.Process();
  EXPECT_EQ(Trimmed(TextRow(s, 1)), "Line 3 of the marking topic.");
  s.Keys({keys::kDown, keys::kPgDn, keys::kEsc});
  w.Process();
  EXPECT_EQ(Trimmed(TextRow(s, 1)), "Line 15 of the marking topic.");   // the last full screen
  w.ShowTopic(40);
  s.Keys({keys::kRight, keys::kRight, keys::kEsc});
  w.Process();
  EXPECT_EQ(TextRow(s, 2).substr(0, 10), "is line is");
  // The bottom bar's left arrow scrolls back a column.
  s.Click(11, 22);
  s.Keys({keys::kEsc});
  w.Process();
  EXPECT_EQ(TextRow(s, 2).substr(0, 10), "his line i");
  EXPECT_EQ(s.Cells(11, 22, 1), "◄");   // the bottom bar, its slider moved on from the start
  EXPECT_EQ(s.Cells(12, 22, 1), "░");
  EXPECT_NE(s.Row(22).find("▓"), std::string::npos);
  // Tab brings the reference at the far end into view.
  s.Keys({keys::kTab, keys::kEnter});
  EXPECT_EQ(w.Process(), cmd::kHelpSelect);
  EXPECT_EQ(w.SelectedTopic(), 11);
  EXPECT_TRUE(Trimmed(TextRow(s, 2)).ends_with("to show its end")) << TextRow(s, 2);
}

TEST_F(HelpWindowTest, F1InADialogShowsTheControlsTopicAndTheDialogCarriesOn) {
  std::vector<int> closedOn;
  std::string underHelp;
  SetHelpProc([&](int topic) {
    underHelp = s.Text();
    HelpWindow w(kClient, DefaultHelpColours(), kHelpPath, 59);
    w.ShowTopic(topic);
    while (w.Process() == cmd::kHelpSelect) w.ShowTopic(w.SelectedTopic());
    closedOn.push_back(w.CurrentTopic());
    w.Erase();
    EXPECT_EQ(s.Text(), underHelp);
  });
  Dialog d(Rect{20, 8, 60, 14}, DefaultWindowColours(), DefaultDialogColours(), true);
  d.AddButton(2, 2, 8, "O&k", cmd::kAccept, true, 12);
  // F1 on the button: topic 12; Enter follows its reference to 30; Escape closes the help.
  s.Keys({keys::F(1), keys::kEnter, keys::kEsc, keys::kEnter});
  EXPECT_EQ(d.Process(), cmd::kAccept);
  SetHelpProc(nullptr);
  EXPECT_EQ(closedOn, std::vector<int>{30});
  EXPECT_NE(underHelp.find("Ok"), std::string::npos);
}

TEST_F(HelpWindowTest, FilesThatCannotBeReadLeaveTheKitsErrorAndNoWindow) {
  testing::ScratchDir dir;
  ASSERT_TRUE(dir.Ok());
  ASSERT_EQ(dos::ConfigureDrives("C=/;H=" + dir.Path().string()), 0);
  const std::string good = testing::ReadHostFile(std::string(LETTRIUM_TEST_HELP_DIR) + "/LETTRIUM.HLP");
  ASSERT_FALSE(good.empty());
  std::ofstream(dir / "TRUNC.HLP", std::ios::binary) << good.substr(0, good.size() / 2);
  std::ofstream(dir / "HEADER.HLP", std::ios::binary) << "LHLQ" << good.substr(4);
  struct Case { const char* path; int code; };
  const Case cases[] = {
      {"H:\\MISSING.HLP", dos::kErrFileNotFound},
      {"H:\\TRUNC.HLP", kErrHelpTruncated},
      {"H:\\HEADER.HLP", kErrHelpBadHeader},
  };
  for (const Case& c : cases) {
    const std::string before = s.Text();
    HelpWindow w(kClient, DefaultHelpColours(), c.path, 59);
    EXPECT_EQ(w.PendingError(), c.code) << c.path;
    EXPECT_FALSE(w.ShowTopic(11));
    EXPECT_EQ(w.Process(), cmd::kError);
    EXPECT_EQ(s.Text(), before) << c.path;
  }
}

}  // namespace
}  // namespace lettrium::kit
