// tests/app/viewer/keys_tmux_test.cpp: the real program in a terminal: characters typed and
// pasted into a new message's text stay text, whatever their code-page value; and a hang-up
// (the terminal's tmux server killed) after an import, after a save and during a group delete
// leaves the base closed as a normal end does.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "engine/isam.h"
#include "engine/isam_error.h"
#include "tests/app/viewer/viewer_terminal.h"

namespace lettrium::app::test {
namespace {

using lettrium::testing::ShellQuote;
using lettrium::testing::TmuxSession;

class KeysTerminal : public ViewerTerminal {
 protected:
  // The program started on the base, past its About box, showing `messages` messages.
  std::unique_ptr<TmuxSession> StartOnBase(int messages) {
    {
      std::ofstream ini(dir_ / "LETTRIUM.INI", std::ios::binary);
      ini << "INIVersion=1.05\r\n\r\n[OPTIONS]\r\nExplodeDelay=0\r\nUseActivityLog=FALSE\r\n";
    }
    auto t = Start(ShellQuote(dosName_));
    EXPECT_TRUE(t->WaitForText("Version 1.05")) << t->Capture();
    t->SendKeys({"Enter"});
    EXPECT_TRUE(t->WaitForText("Messages: " + std::to_string(messages))) << t->Capture();
    return t;
  }
  // Kills the terminal under the program, sends it the hang-up signal again while it ends (as
  // the kernel does when the shell above it goes too), and waits until it has ended.
  static void HangUp(TmuxSession& t) {
    const std::string shell = t.Display("#{pane_pid}");
    std::string pid;
    std::ifstream("/proc/" + shell + "/task/" + shell + "/children") >> pid;
    ASSERT_FALSE(pid.empty());
    t.Tmux("kill-server");
    for (int i = 0; i < 3; ++i) {
      ::kill(std::stoi(pid), SIGHUP);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!lettrium::testing::ProcessEnded(pid)) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the program did not end";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // The base was closed as a normal end closes it: the engine opens it without the damage
  // mark, every key holds every message; the messages' numbers in key order.
  std::vector<std::string> ExpectClosedClean() {
    engine::FileBlockHandle fb = nullptr;
    engine::IsamOpen(fb, dosName_.substr(0, dosName_.size() - 4), false, false, false, false);
    EXPECT_TRUE(engine::IsamOK) << "the base opens only after a rebuild: " << engine::IsamError;
    if (!engine::IsamOK) {
      engine::IsamClearError();
      return {};
    }
    engine::IsamClose(fb);
    base_ = MessageBaseOpen(dosName_);
    EXPECT_TRUE(base_);
    if (!base_) return {};
    EXPECT_EQ(CheckClean(), "");
    return Numbers(1);
  }
  void ImportedBase(int messages) {
    MakeBase({});
    ImportWhole(MakePacket("MAIL.QWK", "--seed 4 --messages " + std::to_string(messages)));
    ASSERT_EQ(Base().RecordCount(), messages);
    base_.reset();
  }
};

TEST_F(KeysTerminal, TypedCodePageCharactersAndAPasteStayTextInTheMessage) {
  MakeBase({{"1"}});
  base_.reset();
  auto t = StartOnBase(1);
  t->SendKeys({"M-n"});
  ASSERT_TRUE(t->WaitForText("Save")) << t->Capture();
  t->SendKeys({"M-k", "Tab"});
  t->SendText("line one");
  t->SendKeys({"Enter"});
  t->SendText("line two");
  t->SendKeys({"Enter"});
  t->SendText("line three");
  t->SendKeys({"Up"});
  t->SendText("Arrow: \u2193 \u00b6 \u2022");
  ASSERT_TRUE(t->WaitForText("line twoArrow: \u2193 \u00b6 \u2022")) << t->Capture();
  // A paste with a line end and a Tab, as tmux brackets it for a program that asked.
  t->Tmux("set-buffer -b p " + ShellQuote(" pasted one\n\tpasted two"));
  t->Tmux("paste-buffer -p -b p -t t");
  t->SendText("!");
  ASSERT_TRUE(t->WaitForText("pasted two!")) << t->Capture();
  const std::string pane = t->Capture();
  for (const char* line : {"line one", "line twoArrow: \u2193 \u00b6 \u2022 pasted one", "\u2502     pasted two!",
                           "line three"})
    EXPECT_NE(pane.find(line), std::string::npos) << line << "\n" << pane;
  t->SendKeys({"M-s"});
  ASSERT_TRUE(t->WaitForText("Messages: 2")) << t->Capture();
  Leave(*t);
  base_ = MessageBaseOpen(dosName_);
  ASSERT_TRUE(base_);
  EXPECT_EQ(CheckClean(), "");
}

// A new user's walk: the base named by its host path on the command line, a whole-message
// search for a word partly typed and partly pasted in code-page letters, its matches listed,
// and the viewer back with the search on its bottom line.
TEST_F(KeysTerminal, ABaseAtAHostPathIsSearchedForTypedAndPastedCodePageLetters) {
  MakeBase({});
  ImportWhole(MakePacket("MAIL.QWK", "--seed 7 --messages 60"));
  const int messages = static_cast<int>(Base().RecordCount());
  base_.reset();
  {
    std::ofstream ini(dir_ / "LETTRIUM.INI", std::ios::binary);
    ini << "INIVersion=1.05\r\n\r\n[OPTIONS]\r\nExplodeDelay=0\r\nUseActivityLog=FALSE\r\n";
  }
  auto t = Start(ShellQuote((dir_.Path() / "BASE.DAT").string()));
  ASSERT_TRUE(t->WaitForText("Version 1.05")) << t->Capture();
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("Messages: " + std::to_string(messages))) << t->Capture();
  EXPECT_NE(t->Capture().find("Database: BASE.DAT"), std::string::npos) << t->Capture();
  t->SendKeys({"M-h"});
  ASSERT_TRUE(t->WaitForText("Select Search Type")) << t->Capture();
  t->SendKeys({"M-e", "M-k"});
  ASSERT_TRUE(t->WaitForText("Search String.....:")) << t->Capture();
  t->SendText("r\u00e9");
  t->Tmux("set-buffer -b p " + ShellQuote("sum\u00e9"));
  t->Tmux("paste-buffer -p -b p -t t");
  ASSERT_TRUE(t->WaitForText("Search String.....: r\u00e9sum\u00e9")) << t->Capture();
  t->SendKeys({"M-k"});
  ASSERT_TRUE(t->WaitForText("Search Results")) << t->Capture();
  EXPECT_NE(t->Capture().find("Sorted by"), std::string::npos) << t->Capture();
  t->SendKeys({"Escape"});
  ASSERT_TRUE(t->WaitForText("Search For: R\u00c9SUM\u00c9")) << t->Capture();
  const std::string pane = t->Capture();
  const std::size_t total = pane.find("Total: ");
  ASSERT_NE(total, std::string::npos) << pane;
  const int found = std::stoi(pane.substr(total + 7));
  EXPECT_GT(found, 0) << pane;
  EXPECT_LE(found, messages) << pane;
  t->SendKeys({"M-q"});
  ASSERT_TRUE(t->WaitForText("Messages: " + std::to_string(messages))) << t->Capture();
  Leave(*t);
  base_ = MessageBaseOpen(dosName_);
  ASSERT_TRUE(base_);
  EXPECT_EQ(CheckClean(), "");
}

// A field typed to its last position shows its text where it stands.
TEST_F(KeysTerminal, AFullFieldShowsItsTextUnshifted) {
  MakeBase({{"1"}});
  base_.reset();
  auto t = StartOnBase(1);
  t->SendKeys({"M-e"});
  ASSERT_TRUE(t->WaitForText("Save")) << t->Capture();
  t->SendKeys({"M-i", "C-y"});
  t->SendText("1234");
  ASSERT_TRUE(t->WaitForText("[12:34]")) << t->Capture();
  t->SendKeys({"M-n", "C-y"});
  t->SendText("7654321");
  ASSERT_TRUE(t->WaitForText("[7654321]")) << t->Capture();
  t->SendKeys({"M-c"});
  ASSERT_TRUE(t->WaitForText("Save Changes?")) << t->Capture();
  t->SendKeys({"n"});
  ASSERT_TRUE(t->WaitForText("First")) << t->Capture();
  Leave(*t);
}

TEST_F(KeysTerminal, AHangUpAfterAnImportClosesTheBase) {
  MakeBase({});
  base_.reset();
  (void)MakePacket("MAIL.QWK", "--seed 4 --messages 40");
  auto t = StartOnBase(0);
  t->SendKeys({"M-i"});
  ASSERT_TRUE(t->WaitForText("MAIL.QWK")) << t->Capture();
  t->SendKeys({"Tab", "Enter"});
  ASSERT_TRUE(t->WaitForText("Are you sure you want to import the file")) << t->Capture();
  t->SendKeys({"y"});
  ASSERT_TRUE(t->WaitForText("Select Conference(s):")) << t->Capture();
  t->SendKeys({"M-a", "M-k"});
  ASSERT_TRUE(t->WaitForText("Import Criteria")) << t->Capture();
  t->SendKeys({"M-k"});
  ASSERT_TRUE(t->WaitForText("40 records were added")) << t->Capture();
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("Messages: 40")) << t->Capture();
  ASSERT_NO_FATAL_FAILURE(HangUp(*t));
  EXPECT_EQ(ExpectClosedClean().size(), 40u);
}

TEST_F(KeysTerminal, AHangUpAfterASaveClosesTheBaseWithTheChange) {
  MakeBase({{"1"}, {"2"}});
  base_.reset();
  auto t = StartOnBase(2);
  t->SendKeys({"M-e"});
  ASSERT_TRUE(t->WaitForText("Save")) << t->Capture();
  t->SendKeys({"M-j", "C-y"});
  t->SendText("Changed here");
  t->SendKeys({"M-s"});
  ASSERT_TRUE(t->WaitFor([](const std::string& pane) {
    return pane.find("Changed here") != std::string::npos && pane.find("First") != std::string::npos;
  })) << t->Capture();
  ASSERT_NO_FATAL_FAILURE(HangUp(*t));
  EXPECT_EQ(ExpectClosedClean(), (std::vector<std::string>{"1", "2"}));
  std::int32_t ref = 0;
  MessageRec r{};
  Base().FindKeyEntry(3, ref, NumTextToKey("1"));
  ASSERT_TRUE(engine::IsamOK);
  Base().ReadRecord(ref, r);
  EXPECT_EQ(r.subject.View(), "Changed here");
}

TEST_F(KeysTerminal, AHangUpDuringAGroupDeleteClosesTheBase) {
  constexpr int kMessages = 400, kMarked = 300;
  ASSERT_NO_FATAL_FAILURE(ImportedBase(kMessages));
  auto t = StartOnBase(kMessages);
  t->SendKeys({"M-b"});
  ASSERT_TRUE(t->WaitForText("Choose Browser")) << t->Capture();
  t->SendKeys({"M-e"});
  ASSERT_TRUE(t->WaitForText("Browse For Messages")) << t->Capture();
  t->Tmux("send-keys -t t -N " + std::to_string(kMarked) + " Space");
  t->SendKeys({"M-l"});   // read after the marks
  ASSERT_TRUE(t->WaitForText("Are you sure you want to delete ALL marked records?", 60000)) << t->Capture();
  t->SendKeys({"y"});
  ASSERT_NO_FATAL_FAILURE(HangUp(*t));
  const std::size_t left = ExpectClosedClean().size();
  EXPECT_GE(left, static_cast<std::size_t>(kMessages - kMarked));
  EXPECT_LE(left, static_cast<std::size_t>(kMessages));
}

}  // namespace
}  // namespace lettrium::app::test
