// The real program in a terminal: the viewer's Print command prints every message of a base to
// a file and one to a printer port, a port without a target is reported, and the viewer is
// back and usable after each; a new user imports a packet into a new base and prints it; and a
// packet's escape sequences and Ctrl-Z reach the printout as visible text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/base/message_base.h"
#include "app/base/message_rec.h"
#include "app/state/program_state.h"
#include "engine/isam.h"
#include "platform/dos/dos.h"
#include "platform/rtl/run_error.h"
#include "app/print/print_dialog.h"
#include "app/print/print_engine.h"
#include "tests/app/print_dialog/print_fixtures.h"
#include "tests/support/fake_printer.h"
#include "tests/support/kit_screen.h"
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

TEST(PrintEndToEnd, PrintsFromTheViewerToAFileAndToPortsAndTheViewerStaysUsable) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  testing::ScratchDir dir;
  ASSERT_TRUE(dir.Ok());
  MakeBase(dir.Path() / "MSGS.DAT");
  const fs::path allFile = dir.Path() / "ALL.PRN";
  const fs::path portFile = dir.Path() / "LPT1.OUT";

  // A new user's start: no settings file yet; LPT1 feeds a command, LPT2 names nothing.
  const std::string script = "cd " + ShellQuote(dir.Path().string()) + " && unset LETTRIUM_LPT2 LETTRIUM_LPT3; " +
                             "LETTRIUM_LPT1=" + ShellQuote("|cat >" + portFile.string()) + " LETTRIUM=" +
                             ShellQuote(dir.Path().string()) + " " + ShellQuote(LETTRIUM_PROGRAM) +
                             " MSGS.DAT; echo exit=$?; sleep 60";
  TmuxSession s("sh -c " + ShellQuote(script), 80, 25);
  ASSERT_TRUE(s.Started());
  ASSERT_TRUE(s.WaitForText("LETTRIUM.INI could not be", 30000)) << s.Capture();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForText("Archive for QWK Mail Packets", 30000)) << s.Capture();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForText("Print", 30000)) << s.Capture();   // the viewer's buttons
  const auto viewerBack = [&] {
    return s.WaitFor([](const std::string& pane) {
      return pane.find("Print Messages") == std::string::npos && pane.find("Error") == std::string::npos &&
             pane.find("Print") != std::string::npos;
    }, 30000);
  };

  // The dialog, and its help on F1.
  s.SendKeys({"M-p"});
  ASSERT_TRUE(s.WaitForText("Print Messages", 30000)) << s.Capture();
  s.SendKeys({"F1"});
  ASSERT_TRUE(s.WaitForText("The Print Messages dialog prints", 30000)) << s.Capture();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitFor([](const std::string& pane) {
    return pane.find("The Print Messages dialog prints") == std::string::npos && pane.find("Filename:") != std::string::npos;
  }, 30000)) << s.Capture();

  // All messages to a file named as a user types it (in the current directory, upper-cased):
  // the pages in key order.
  s.SendKeys({"M-a", "M-f", "M-n"});
  s.SendText("all.prn");
  s.SendKeys({"M-k"});
  ASSERT_TRUE(s.WaitFor([&](const std::string&) { return FormFeeds(testing::ReadHostFile(allFile)) == 3; }, 30000))
      << s.Capture();
  std::string expected;
  for (const char* page : {"empty.prn", "short.prn", "cp437.prn"}) expected += ExpectedFile(page);
  EXPECT_EQ(testing::ReadHostFile(allFile), expected);
  ASSERT_TRUE(viewerBack()) << s.Capture();

  // The viewer takes commands: the next message is the short one; it goes to LPT1's command.
  s.SendKeys({"M-x"});
  ASSERT_TRUE(s.WaitForText("Hello there", 30000)) << s.Capture();
  s.SendKeys({"M-p"});
  ASSERT_TRUE(s.WaitForText("Print Messages", 30000)) << s.Capture();
  s.SendKeys({"1", "M-k"});
  ASSERT_TRUE(s.WaitFor([&](const std::string&) { return FormFeeds(testing::ReadHostFile(portFile)) == 1; }, 30000))
      << s.Capture();
  ASSERT_TRUE(viewerBack()) << s.Capture();
  EXPECT_EQ(testing::ReadHostFile(portFile), ExpectedFile("short.prn"));

  // LPT2 names nothing: one box says so, and the viewer is back on the same message.
  s.SendKeys({"M-p"});
  ASSERT_TRUE(s.WaitForText("Print Messages", 30000)) << s.Capture();
  s.SendKeys({"2", "M-k"});
  ASSERT_TRUE(s.WaitForText("the printer on LPT2", 30000)) << s.Capture();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(viewerBack()) << s.Capture();
  EXPECT_NE(s.Capture().find("Hello there"), std::string::npos) << s.Capture();

  // Alt with the port's digit chooses it like the digit alone: LPT3 names nothing either.
  s.SendKeys({"M-p"});
  ASSERT_TRUE(s.WaitForText("Print Messages", 30000)) << s.Capture();
  s.SendKeys({"M-3", "M-k"});
  ASSERT_TRUE(s.WaitForText("the printer on LPT3", 30000)) << s.Capture();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(viewerBack()) << s.Capture();

  // Quit leaves the viewer for the main menu, then the program.
  s.SendKeys({"M-q"});
  ASSERT_TRUE(s.WaitForText("Exit Lettrium", 30000)) << s.Capture();
  s.SendKeys({"x"});
  ASSERT_TRUE(s.WaitForText("Are you sure you want to exit Lettrium?", 30000)) << s.Capture();
  s.SendKeys({"y"});
  EXPECT_TRUE(s.WaitForText("exit=0", 30000)) << s.Capture();
}

#ifdef QWKMAKE
// Every message of the base in key order, each laid out and printed by this process: what a
// print of all messages must give.
std::string PagesOfBase(const fs::path& dataFile, std::int32_t& count) {
  std::string pages;
  EXPECT_TRUE(AllocateProgramBuffers());
  engine::IsamInit(0, 0x40000000);
  std::string dos;
  EXPECT_EQ(dos::HostPathToDos(dataFile.string(), dos), dos::kErrNone);
  {
    testing::KitScreen screen;
    MessageBasePtr base = MessageBaseOpen(dos);
    EXPECT_TRUE(base);
    count = base ? base->RecordCount() : 0;
    testing::FakePrinterState state;
    testing::AttachFakePrinter fake(0, state);
    std::uint16_t initStatus = 0;
    HeapPtr<ReportPage> page = ReportPage::Init("", 0, 0, initStatus);
    for (std::int32_t n = 0; page && n < count; ++n) {
      if (n > 0) base->GoNext(base->CurrentKeyNr(), false);
      ReportJob job(*page);
      PrintedNumbers numbers;
      BuildMessageForm(job, *Program().currentMessage, numbers);
      job.Print();
    }
    page.reset();
    pages = state.received;
  }
  rtl::RunExitChain();
  return pages;
}

// A new user's run in `dir`: makes a packet of `messages` messages with qwkmake and `makeArgs`,
// creates a base, imports every message, prints them all to MAIL.PRN and leaves the program.
void ImportAndPrintEveryMessage(const fs::path& dir, int messages, const std::string& makeArgs) {
  const std::string make = std::string(QWKMAKE) + " " + makeArgs + " --messages " + std::to_string(messages) + " " +
                           ShellQuote((dir / "MAIL.QWK").string());
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  const std::string count = std::to_string(messages);

  // The program directory is drive C: of the run; nothing else is there yet.
  const std::string script = "cd " + ShellQuote(dir.string()) + " && LETTRIUM_DRIVES=" +
                             ShellQuote("C=" + dir.string()) + " LETTRIUM='C:\\' " +
                             ShellQuote(LETTRIUM_PROGRAM) + "; echo exit=$?; sleep 60";
  TmuxSession s("sh -c " + ShellQuote(script), 80, 25);
  ASSERT_TRUE(s.Started());
  ASSERT_TRUE(s.WaitForText("LETTRIUM.INI could not be", 30000)) << s.Capture();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForText("Version 1.05", 30000)) << s.Capture();
  s.SendKeys({"Enter"});

  // Create Message Base, under the name offered.
  ASSERT_TRUE(s.WaitForText("Create Message Base", 30000)) << s.Capture();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForText("Database Filename:", 30000)) << s.Capture();
  s.SendKeys({"M-k"});
  ASSERT_TRUE(s.WaitForText("Messages: 0", 30000)) << s.Capture();

  // Import the packet: every conference, every message.
  s.SendKeys({"M-i"});
  ASSERT_TRUE(s.WaitForText("MAIL.QWK", 30000)) << s.Capture();
  s.SendKeys({"Tab"});
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForText("Are you sure you want to import the file C:\\MAIL.QWK", 30000)) << s.Capture();
  s.SendKeys({"y"});
  ASSERT_TRUE(s.WaitForText("Select Conference(s):", 30000)) << s.Capture();
  s.SendKeys({"M-a", "M-k"});
  ASSERT_TRUE(s.WaitForText("Import Criteria", 30000)) << s.Capture();
  s.SendKeys({"M-k"});
  ASSERT_TRUE(s.WaitForText(count + " records were added to the database.", 30000)) << s.Capture();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForText("Messages: " + count, 30000)) << s.Capture();

  // Print every message to a file named as typed.
  s.SendKeys({"M-p"});
  ASSERT_TRUE(s.WaitForText("Print Messages", 30000)) << s.Capture();
  s.SendKeys({"M-a", "M-f", "M-n"});
  s.SendText("mail.prn");
  s.SendKeys({"M-k"});
  const fs::path printed = dir / "MAIL.PRN";
  ASSERT_TRUE(s.WaitFor([&](const std::string&) {
    return FormFeeds(testing::ReadHostFile(printed)) == static_cast<std::size_t>(messages);
  }, 30000)) << s.Capture();
  ASSERT_TRUE(s.WaitFor([&](const std::string& pane) {
    return pane.find("Print Messages") == std::string::npos && pane.find("Messages: " + count) != std::string::npos;
  }, 30000)) << s.Capture();

  // Out of the viewer and the program.
  s.SendKeys({"M-q"});
  ASSERT_TRUE(s.WaitForText("Exit Lettrium", 30000)) << s.Capture();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForText("Are you sure you want to exit Lettrium?", 30000)) << s.Capture();
  s.SendKeys({"y"});
  ASSERT_TRUE(s.WaitForText("exit=0", 30000)) << s.Capture();
}

TEST(PrintEndToEnd, ANewUserImportsAPacketAndPrintsEveryMessageToAFile) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  testing::ScratchDir dir;
  ASSERT_TRUE(dir.Ok());
  ImportAndPrintEveryMessage(dir.Path(), 8, "--seed 11");
  if (HasFatalFailure()) return;

  // The printout is the base's eight pages in key order.
  std::int32_t count = 0;
  const std::string expected = PagesOfBase(dir.Path() / "UNTITLED.DAT", count);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(FormFeeds(expected), 8u);
  EXPECT_EQ(testing::ReadHostFile(dir.Path() / "MAIL.PRN"), expected);
}

std::size_t Occurrences(const std::string& in, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + what.size())) ++n;
  return n;
}

TEST(PrintEndToEnd, APacketsEscapeSequencesAndCtrlZPrintAsVisibleText) {
  // Texts ending in a clipboard write, a title set and a line with a Ctrl-Z in its middle: each
  // is printed whole, and the file holds no byte below 20h but the layout's CR, LF and FF.
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  testing::ScratchDir dir;
  ASSERT_TRUE(dir.Ok());
  ImportAndPrintEveryMessage(dir.Path(), 5, "--seed 11 --escapes --text " + ShellQuote((dir.Path() / "MAIL.TXT").string()));
  if (HasFatalFailure()) return;
  const std::string printed = testing::ReadHostFile(dir.Path() / "MAIL.PRN");
  for (char c : printed) {
    const auto byte = static_cast<unsigned char>(c);
    ASSERT_TRUE(byte >= 0x20 || c == '\r' || c == '\n' || c == '\f') << "byte " << int(byte) << " in the printout";
    ASSERT_NE(byte, 0x7F);
  }
  // Every message whose text has the lines prints all of them, up to the last.
  const std::size_t withText = Occurrences(testing::ReadHostFile(dir.Path() / "MAIL.TXT"), "End%20of%20the%20text.");
  ASSERT_GT(withText, 0u);
  EXPECT_EQ(Occurrences(printed, " Copy: ?]52;c;ZWNobyBnb3QgeW91Cg==? Title: ?]0;Owned?\\ done\r\n"
                                 " Before a Ctrl-Z ? and after it.\r\n End of the text.\r\n"), withText) << printed;
}
#endif  // QWKMAKE

}  // namespace
}  // namespace lettrium::app

#endif  // LETTRIUM_PROGRAM
