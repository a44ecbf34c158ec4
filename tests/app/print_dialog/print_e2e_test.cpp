// The real program in a terminal: the viewer's Print command prints every message of a base to
// a file, and the viewer is back and usable afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/message_base.h"
#include "app/message_rec.h"
#include "app/program_state.h"
#include "engine/isam.h"
#include "platform/dos/dos.h"
#include "platform/rtl/run_error.h"
#include "tests/app/print_dialog/print_fixtures.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tmux_session.h"

#ifdef LETTRIUM_PROGRAM

namespace lettrium::app {
namespace {

namespace fs = std::filesystem;
using testing::ShellQuote;
using testing::TmuxSession;

// The three fixture messages in a base of `dir`, made with this process's engine, then closed.
void MakeBase(const fs::path& dataFile) {
  ASSERT_TRUE(AllocateProgramBuffers());
  engine::IsamInit(0, 0x40000000);
  std::string dos;
  ASSERT_EQ(dos::HostPathToDos(dataFile.string(), dos), dos::kErrNone);
  {
    MessageBasePtr base = MessageBaseCreate(dos);
    ASSERT_TRUE(base);
    for (void (*fill)(MessageRec&) : {FillShortMessage, FillCp437Message, FillEmptyMessage}) {
      fill(*Program().currentMessage);
      ASSERT_TRUE(base->AddMessage());
    }
  }
  rtl::RunExitChain();
}

std::size_t FormFeeds(const std::string& bytes) { return std::count(bytes.begin(), bytes.end(), '\f'); }

TEST(PrintEndToEnd, AllMessagesToAFileFromTheViewer) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  testing::ScratchDir dir;
  ASSERT_TRUE(dir.Ok());
  MakeBase(dir.Path() / "MSGS.DAT");
  std::string out;
  ASSERT_EQ(dos::HostPathToDos((dir.Path() / "ALL.PRN").string(), out), dos::kErrNone);

  const std::string script = "cd " + ShellQuote(dir.Path().string()) + " && LETTRIUM=" +
                             ShellQuote(dir.Path().string()) + " " + ShellQuote(LETTRIUM_PROGRAM) +
                             " MSGS.DAT; echo exit=$?; sleep 60";
  TmuxSession s("sh -c " + ShellQuote(script), 80, 25);
  ASSERT_TRUE(s.Started());
  ASSERT_TRUE(s.WaitForText("LETTRIUM.INI could not be", 30000)) << s.Capture();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForText("Archive for QWK Mail Packets", 30000)) << s.Capture();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForText("Print", 30000)) << s.Capture();   // the viewer's buttons
  s.SendKeys({"M-p"});
  ASSERT_TRUE(s.WaitForText("Print Messages", 30000)) << s.Capture();
  s.SendKeys({"M-a", "M-f", "M-n"});
  s.SendText(out);
  s.SendKeys({"M-k"});
  ASSERT_TRUE(s.WaitFor([&](const std::string&) {
    return FormFeeds(testing::ReadHostFile(dir.Path() / "ALL.PRN")) == 3;
  }, 30000)) << s.Capture();
  std::string expected;
  for (const char* page : {"empty.prn", "short.prn", "cp437.prn"}) expected += ExpectedFile(page);
  EXPECT_EQ(testing::ReadHostFile(dir.Path() / "ALL.PRN"), expected);

  // The viewer is back and takes commands: Quit leaves it for the main menu, then the program.
  ASSERT_TRUE(s.WaitFor([](const std::string& pane) {
    return pane.find("Print Messages") == std::string::npos && pane.find("Print") != std::string::npos;
  }, 30000)) << s.Capture();
  s.SendKeys({"M-q"});
  ASSERT_TRUE(s.WaitForText("Exit Lettrium", 30000)) << s.Capture();
  s.SendKeys({"x"});
  ASSERT_TRUE(s.WaitForText("Are you sure you want to exit Lettrium?", 30000)) << s.Capture();
  s.SendKeys({"y"});
  EXPECT_TRUE(s.WaitForText("exit=0", 30000)) << s.Capture();
}

}  // namespace
}  // namespace lettrium::app

#endif  // LETTRIUM_PROGRAM
