// tests/app/viewer/screens_tmux_test.cpp: the real program in a terminal of 80x25: help closed
// over the About box and over a question leaves the screen as it was; the Alt keys work from a
// button; F10 saves from a header field only; the mouse reaches Browse For Messages' buttons and
// close mark while the list has the focus; the index rebuild and the group delete show their
// status windows while they work.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/app/viewer/viewer_terminal.h"

namespace lettrium::app::test {
namespace {

using lettrium::testing::TmuxSession;

// The cell (column and row, from 1) where a text first stands in the pane; {0, 0}: nowhere.
struct CellPos {
  int col = 0, row = 0;
};
CellPos Find(const std::string& pane, const std::string& text) {
  std::istringstream lines(pane);
  std::string line;
  for (int row = 1; std::getline(lines, line); ++row) {
    const std::size_t at = line.find(text);
    if (at == std::string::npos) continue;
    int col = 1;   // the characters before it (UTF-8 continuation bytes do not count)
    for (std::size_t i = 0; i < at; ++i)
      if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++col;
    return {col, row};
  }
  return {};
}

// A left click as the terminal reports it (X10 encoding: cells from 1, plus 32).
void Click(TmuxSession& t, CellPos at) {
  const std::string press = std::string("\x1b[M") + static_cast<char>(32) + static_cast<char>(32 + at.col) +
                            static_cast<char>(32 + at.row);
  const std::string release = std::string("\x1b[M") + static_cast<char>(35) + static_cast<char>(32 + at.col) +
                              static_cast<char>(32 + at.row);
  // Apart, as a terminal sends them: a press and its release read at once can lose the click.
  t.SendText(press);
  t.SendText(release);
}

class ScreensTerminal : public ViewerTerminal {
 protected:
  // LETTRIUM.INI for the run, and a base of the packet's messages, closed again.
  void Prepare(int messages, const std::string& options) {
    {
      std::ofstream ini(dir_ / "LETTRIUM.INI", std::ios::binary);
      ini << "INIVersion=1.05\r\n\r\n[OPTIONS]\r\nBrowser=ENHANCED\r\nExplodeDelay=0\r\nUseActivityLog=FALSE\r\n"
          << options;
    }
    MakeBase({});
    ImportWhole(MakePacket("MAIL.QWK", "--seed 3 --messages " + std::to_string(messages)));
    ASSERT_EQ(Base().RecordCount(), messages);
    base_.reset();
  }
  // F1 over what the pane shows, then Escape: the pane is as it was.
  static void HelpComesAndGoes(TmuxSession& t) {
    const std::string before = t.Capture();
    t.SendKeys({"F1"});
    ASSERT_TRUE(t.WaitForText(" Topic Index ")) << t.Capture();
    t.SendKeys({"Escape"});
    EXPECT_TRUE(t.WaitFor([&](const std::string& pane) { return pane == before; }))
        << "before:\n" << before << "after:\n" << t.Capture();
  }
};

TEST_F(ScreensTerminal, HelpLeavesNoFrameAndAltKeysF10AndTheMouseDoWhatTheHelpSays) {
  Prepare(20, "");
  auto t = Start("BASE.DAT");
  ASSERT_TRUE(t->WaitForText("Version 1.05")) << t->Capture();
  HelpComesAndGoes(*t);   // the About box has no topic of its own: the index alone showed
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("Number..:")) << t->Capture();

  // Over a question.
  t->SendKeys({"M-d"});
  ASSERT_TRUE(t->WaitForText("Delete the current message?")) << t->Capture();
  HelpComesAndGoes(*t);
  t->SendKeys({"n"});
  ASSERT_TRUE(t->WaitFor([](const std::string& p) { return p.find("Delete the current") == std::string::npos; }));

  // From a button (Tab leaves the text for New), Alt-I is the Import command.
  t->SendKeys({"Tab"});
  t->SendKeys({"M-i"});
  ASSERT_TRUE(t->WaitForText(" File Import ")) << t->Capture();
  t->SendKeys({"Escape"});
  ASSERT_TRUE(t->WaitFor([](const std::string& p) { return p.find(" File Import ") == std::string::npos; }));

  // F10 in the text does not save (the text window has no such key); in a header field it does.
  const std::string number = ShownNumber(t->Capture());
  t->SendKeys({"M-e"});
  ASSERT_TRUE(t->WaitForText("Cancel")) << t->Capture();
  for (int i = 0; i < 12; ++i) t->SendKeys({"Tab"});   // past the twelve header fields
  t->SendText("Z");
  t->SendKeys({"F10"});
  t->SendText("Y");   // still editing the text: the Y follows the Z
  ASSERT_TRUE(t->WaitForText("ZY")) << t->Capture();
  EXPECT_TRUE(t->Capture().find("First") == std::string::npos) << "F10 in the text saved";
  t->SendKeys({"Tab", "Tab", "Tab"});   // Save, Cancel, then the first header field
  t->SendKeys({"F10"});
  ASSERT_TRUE(t->WaitForText("First")) << t->Capture();
  EXPECT_NE(t->Capture().find("ZY"), std::string::npos) << "saved with the text typed";
  EXPECT_EQ(ShownNumber(t->Capture()), number);

  // Browse For Messages opens with the list holding the focus: the mouse still reaches the
  // dialog's buttons and its close mark.
  for (const char* target : {"Cancel", "\u25A0"}) {
    SCOPED_TRACE(target);
    t->SendKeys({"M-b"});
    ASSERT_TRUE(t->WaitForText("Browse For Messages")) << t->Capture();
    const CellPos at = Find(t->Capture(), target);
    ASSERT_NE(at.row, 0) << t->Capture();
    Click(*t, at);
    ASSERT_TRUE(t->WaitForText("Number..:")) << t->Capture();
  }
  t->SendKeys({"M-b"});
  ASSERT_TRUE(t->WaitForText("Browse For Messages")) << t->Capture();
  Click(*t, Find(t->Capture(), "Delete"));
  ASSERT_TRUE(t->WaitForText("No records are marked for deletion.")) << t->Capture();
  t->SendKeys({"Enter"});
  t->SendKeys({"M-d"});
  ASSERT_TRUE(t->WaitForText("Number..:")) << t->Capture();
  Leave(*t);
}

// Polls the pane until `working` holds for it (seen: true) or `ended` does (false).
bool SeenWhileItWorks(TmuxSession& t, const std::function<bool(const std::string&)>& working,
                      const std::function<bool(const std::string&)>& ended) {
  bool seen = false;
  (void)t.WaitFor([&](const std::string& pane) {
    seen = working(pane);
    return seen || ended(pane);
  }, 120000);
  return seen;
}

TEST_F(ScreensTerminal, TheRebuildAndTheGroupDeleteShowTheirStatusWindowsWhileTheyWork) {
  constexpr int kMessages = 6000, kMarked = 500;   // marks from Space typed ahead
  // Save mode makes every delete a flushed one: the group delete lasts long enough to watch.
  Prepare(kMessages, "UseSaveMode=TRUE\r\n");
  std::filesystem::remove(dir_ / "BASE.IX");
  auto t = Start("BASE.DAT");
  ASSERT_TRUE(t->WaitForText("Version 1.05")) << t->Capture();
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("Rebuild it?")) << t->Capture();
  t->SendKeys({"y"});
  const auto counting = [](const std::string& what) {
    return [what](const std::string& pane) {
      const std::size_t at = pane.find(what);
      if (at == std::string::npos) return false;
      const std::size_t digit = pane.find_first_not_of(' ', at + what.size());
      return digit != std::string::npos && pane[digit] >= '1' && pane[digit] <= '9';
    };
  };
  const auto inViewer = [](const std::string& pane) { return pane.find("Number..:") != std::string::npos; };
  EXPECT_TRUE(SeenWhileItWorks(
      *t,
      [&](const std::string& pane) {
        return pane.find("Rebuilding database index...  Please wait.") != std::string::npos &&
               counting("Records Read    :")(pane);
      },
      inViewer))
      << t->Capture();
  ASSERT_TRUE(t->WaitFor(inViewer, 120000)) << t->Capture();
  ASSERT_TRUE(t->WaitForText("Messages: 6,000")) << t->Capture();

  t->SendKeys({"M-b"});
  ASSERT_TRUE(t->WaitForText("Browse For Messages")) << t->Capture();
  t->Tmux("send-keys -t t -N " + std::to_string(kMarked) + " Space");
  t->SendKeys({"M-l"});
  ASSERT_TRUE(t->WaitForText("Are you sure you want to delete ALL marked records?", 120000)) << t->Capture();
  t->SendKeys({"y"});
  EXPECT_TRUE(SeenWhileItWorks(
      *t,
      [&](const std::string& pane) {
        return pane.find("Deleting Records...  Please Wait!") != std::string::npos &&
               counting("Deleting record #")(pane);
      },
      [](const std::string& pane) {
        return pane.find("Are you sure you want to delete") == std::string::npos &&
               pane.find("Please Wait!") == std::string::npos;
      }))
      << t->Capture();
  ASSERT_TRUE(t->WaitFor([](const std::string& p) { return p.find("Please Wait!") == std::string::npos; }, 120000));
  t->SendKeys({"M-d"});
  ASSERT_TRUE(t->WaitForText("Messages: 5,")) << t->Capture();   // the marked ones are gone
  Leave(*t);
}

}  // namespace
}  // namespace lettrium::app::test
