// tests/app/import/host_path_tmux_test.cpp: host paths, as a user on this host types them, with
// the real program in a terminal of 80 x 25: the base named by its absolute host path on the
// command line opens in the viewer, and a packet whose absolute host path is typed in File
// Import is imported (a leading "/" is the root of the drive, which is the host's "/" here).
// The program runs in a directory of its own, so nothing is found by being joined to it.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app/import/import_fixture.h"
#include "tests/app/import/import_terminal.h"
#include "tests/support/tmux_session.h"

namespace lettrium::app::test {
namespace {

namespace fs = std::filesystem;
using lettrium::testing::ShellQuote;
using lettrium::testing::TmuxSession;

class HostPaths : public ImportFixture {
 protected:
  // The program with the scratch directory as its program directory, on `base`.
  std::string Program(const std::string& base) const {
    return "LETTRIUM=" + ShellQuote(scratch_.Path().string()) + " " + ShellQuote(LETTRIUM_PROGRAM) + " " +
           ShellQuote(base);
  }
};

TEST_F(HostPaths, TheCommandLineAndFileImportTakeAbsoluteHostPaths) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  const fs::path inbox = scratch_.Path() / "inbox", work = scratch_.Path() / "work";
  fs::create_directories(inbox);
  fs::create_directories(work);
  (void)MakePacket("inbox/MAIL.QWK", "--seed 11 --messages 12");
  base_.reset();   // the program opens the base itself
  const std::string basePath = (scratch_.Path() / "TEST.DAT").string();
  const std::string packetPath = (inbox / "mail.qwk").string();   // the host's names compare without case

  TmuxSession tmux(InTerminal(work.string(), Program(basePath)), 80, 25);
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(PassTheFirstStart(tmux));
  // The base of the command line, in the viewer, not the main menu.
  ASSERT_TRUE(Sees(tmux, "Messages: 0"));
  EXPECT_NE(tmux.Capture().find("TEST.DAT"), std::string::npos) << tmux.Capture();

  tmux.SendKeys({"M-i"});
  ASSERT_TRUE(Sees(tmux, "File Import"));
  tmux.SendKeys({"C-y"});
  tmux.SendText(packetPath);
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(Sees(tmux, "Are you sure you want to import the file"));
  EXPECT_NE(tmux.Capture().find("INBOX"), std::string::npos) << tmux.Capture();
  tmux.SendKeys({"y"});
  ASSERT_TRUE(Sees(tmux, "Select Conference(s):"));
  ASSERT_TRUE(ImportEveryConference(tmux, 12));

  // A host path that names nothing: the dialog's word, and the dialog stays for another try.
  tmux.SendKeys({"M-i"});
  ASSERT_TRUE(Sees(tmux, "File Import"));
  tmux.SendKeys({"C-y"});
  tmux.SendText((inbox / "none.qwk").string());
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(Sees(tmux, "File not found  Error = 2"));
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor([](const std::string& pane) {
    return pane.find("Error = 2") == std::string::npos && pane.find("File Import") != std::string::npos;
  })) << tmux.Capture();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor([](const std::string& pane) { return pane.find("File Import") == std::string::npos; }))
      << tmux.Capture();

  ASSERT_TRUE(LeaveFromTheViewer(tmux));
}

// A packet of 3,000 messages, far more index pages than the program's page buffers hold
// unpacked, imported by its host path into the base named by its host path; a whole-message
// search for words typed and pasted in code-page letters finds some of them and counts them;
// after the exit
// every key holds one entry for each of the 3,000 messages and each of them reads.
TEST_F(HostPaths, ALargePacketIsImportedSearchedAndLeftWhole) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  constexpr int kMessages = 3000;
  const fs::path inbox = scratch_.Path() / "inbox";
  fs::create_directories(inbox);
  (void)MakePacket("inbox/BIG.QWK", "--seed 7 --messages " + std::to_string(kMessages));
  base_.reset();
  TmuxSession tmux(InTerminal(scratch_.Path().string(), Program((scratch_.Path() / "TEST.DAT").string())), 80, 25);
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(PassTheFirstStart(tmux));
  ASSERT_TRUE(Sees(tmux, "Messages: 0"));

  tmux.SendKeys({"M-i"});
  ASSERT_TRUE(Sees(tmux, "File Import"));
  tmux.SendKeys({"C-y"});
  tmux.SendText((inbox / "BIG.QWK").string());
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(Sees(tmux, "Are you sure you want to import the file"));
  tmux.SendKeys({"y"});
  ASSERT_TRUE(Sees(tmux, "Select Conference(s):"));
  ASSERT_TRUE(ImportEveryConference(tmux, kMessages));

  tmux.SendKeys({"M-h"});
  ASSERT_TRUE(Sees(tmux, "Select Search Type"));
  tmux.SendKeys({"M-e", "M-k"});
  ASSERT_TRUE(Sees(tmux, "Search String.....:"));
  tmux.SendText("na\u00ef");
  tmux.Tmux("set-buffer -b p " + ShellQuote("ve caf\u00e9"));
  tmux.Tmux("paste-buffer -p -b p -t t");
  ASSERT_TRUE(Sees(tmux, "Search String.....: na\u00efve caf\u00e9"));
  tmux.SendKeys({"M-k"});
  ASSERT_TRUE(Sees(tmux, "Search Results"));
  tmux.SendKeys({"Escape"});
  // Upper case as the code page makes it: \u00ef has no capital of its own there and becomes I.
  ASSERT_TRUE(Sees(tmux, "Search For: NAIVE CAF\u00c9"));
  const std::string pane = tmux.Capture();
  const std::size_t total = pane.find("Total: ");
  ASSERT_NE(total, std::string::npos) << pane;
  const int found = std::stoi(pane.substr(total + 7));
  EXPECT_GT(found, 0) << pane;
  EXPECT_LT(found, kMessages) << pane;
  tmux.SendKeys({"M-q"});
  ASSERT_TRUE(Sees(tmux, "Messages: " + kit::WithThousands(kMessages)));
  ASSERT_TRUE(LeaveFromTheViewer(tmux));

  EXPECT_EQ(ReopenAndCheck(), kMessages);
}

TEST_F(HostPaths, ACommandLineHostPathThatNamesNoBaseIsSaidSo) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  base_.reset();
  const std::string missing = (scratch_.Path() / "NOSUCH.DAT").string();
  TmuxSession tmux(InTerminal(scratch_.Path().string(), Program(missing)), 80, 25);
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(PassTheFirstStart(tmux));
  ASSERT_TRUE(Sees(tmux, "NOSUCH.DAT could not be found!"));
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(Sees(tmux, "Create Message Base"));
  ASSERT_TRUE(LeaveFromTheMenu(tmux));
}

}  // namespace
}  // namespace lettrium::app::test
