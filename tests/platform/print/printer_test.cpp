// The printer ports over host files, devices and commands.
#include "platform/print/printer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/scratch_dir.h"

namespace lettrium::print {
namespace {

namespace fs = std::filesystem;

class PrinterPorts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.Ok());
    for (const char* v : {"LETTRIUM_LPT1", "LETTRIUM_LPT2", "LETTRIUM_LPT3"}) unsetenv(v);
  }
  void TearDown() override {
    EndAllPrintRuns();
    SetCommandLimits(std::chrono::seconds(30), std::chrono::seconds(30));
    for (const char* v : {"LETTRIUM_LPT1", "LETTRIUM_LPT2", "LETTRIUM_LPT3"}) unsetenv(v);
  }
  static void Map(int port, const std::string& spec) {
    const std::string name = "LETTRIUM_LPT" + std::to_string(port + 1);
    setenv(name.c_str(), spec.c_str(), 1);
  }
  // Writes `text` to the port, stopping at the first status that is not ready; returns how many
  // characters were accepted.
  static std::size_t Send(int port, std::string_view text) {
    std::size_t n = 0;
    for (char c : text) {
      if (BiosPrinterWrite(static_cast<std::uint8_t>(c), port) != kStatusReady) break;
      ++n;
    }
    return n;
  }
  testing::ScratchDir scratch_;
  const fs::path& dir_ = scratch_.Path();
};

TEST_F(PrinterPorts, StatusTellsWhetherTheTargetTakesOutput) {
  struct Case { const char* spec; std::uint8_t status; };
  const std::string missingDir = (dir_ / "no" / "such" / "OUT.TXT").string();
  const std::string file = (dir_ / "OUT.TXT").string();
  const Case cases[] = {
      {nullptr, kStatusSwitchedOff},              // no variable
      {"", kStatusSwitchedOff},                   // empty variable
      {missingDir.c_str(), kStatusSwitchedOff},   // a path that cannot be opened
      {"|", kStatusSwitchedOff},                  // no command
      {file.c_str(), kStatusReady},
      {"|cat >/dev/null", kStatusReady},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec ? c.spec : "(unset)");
    if (c.spec) Map(1, c.spec); else unsetenv("LETTRIUM_LPT2");
    EXPECT_EQ(BiosPrinterStatus(1), c.status);
    const std::uint8_t timedOut = c.status == kStatusReady ? 0 : kStatusTimeOut;
    EXPECT_EQ(BiosPrinterWrite('x', 1), c.status | timedOut);
    EXPECT_EQ(BiosPrinterReset(1), c.status);
    EXPECT_EQ(EndPrintRun(1), 0);
  }
  EXPECT_EQ(BiosPrinterStatus(3), kStatusSwitchedOff);
  EXPECT_EQ(BiosPrinterStatus(-1), kStatusSwitchedOff);
}

TEST_F(PrinterPorts, FileTargetAppendsOneRunAfterAnother) {
  setenv("HOME", dir_.c_str(), 1);
  { std::ofstream(dir_ / "printout.txt") << "old\n"; }
  Map(0, "~/printout.txt");
  EXPECT_EQ(Send(0, "one\r\n"), 5u);
  EXPECT_EQ(EndPrintRun(0), 0);
  EXPECT_EQ(Send(0, "two\f"), 4u);
  EXPECT_EQ(EndPrintRun(0), 0);
  EXPECT_EQ(testing::ReadHostFile(dir_ / "printout.txt"), "old\none\r\ntwo\f");
}

TEST_F(PrinterPorts, FileAndCommandTargetsReceiveTheSameBytes) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  all += all;
  Map(0, (dir_ / "FILE.PRN").string());
  Map(2, "|cat >'" + (dir_ / "PIPE.PRN").string() + "'");
  EXPECT_EQ(Send(0, all), all.size());
  EXPECT_EQ(Send(2, all), all.size());
  EXPECT_EQ(EndPrintRun(0), 0);
  EXPECT_EQ(EndPrintRun(2), 0);   // waits for cat, so its file is complete now
  EXPECT_EQ(testing::ReadHostFile(dir_ / "FILE.PRN"), all);
  EXPECT_EQ(testing::ReadHostFile(dir_ / "PIPE.PRN"), all);
}

TEST_F(PrinterPorts, CommandIsStartedOncePerRun) {
  const std::string log = (dir_ / "RUNS").string();
  Map(0, "|echo started >>'" + log + "'; cat >/dev/null");
  EXPECT_EQ(Send(0, "abc"), 3u);
  EXPECT_EQ(BiosPrinterStatus(0), kStatusReady);
  EXPECT_EQ(EndPrintRun(0), 0);
  EXPECT_EQ(Send(0, "def"), 3u);
  EXPECT_EQ(EndPrintRun(0), 0);
  EXPECT_EQ(testing::ReadHostFile(log), "started\nstarted\n");
}

TEST_F(PrinterPorts, CommandExitingNonZeroFailsTheClose) {
  Map(0, "|cat >/dev/null; exit 3");
  EXPECT_EQ(Send(0, "page\f"), 5u);
  EXPECT_EQ(EndPrintRun(0) & kStatusIoError, kStatusIoError);
  Map(0, "|no-such-printer-command-here");
  Send(0, "x");
  EXPECT_EQ(EndPrintRun(0) & kStatusIoError, kStatusIoError);
}

TEST_F(PrinterPorts, FailedWriteIsStickyForTheRun) {
  // /dev/full takes the open and refuses every write, as a full disk does.
  Map(0, "/dev/full");
  EXPECT_EQ(BiosPrinterStatus(0), kStatusReady);
  EXPECT_EQ(BiosPrinterWrite('a', 0), kStatusReady | kStatusIoError);
  EXPECT_EQ(BiosPrinterStatus(0), kStatusReady | kStatusIoError);
  EXPECT_EQ(BiosPrinterWrite('b', 0), kStatusReady | kStatusIoError | kStatusTimeOut);
  EXPECT_EQ(EndPrintRun(0), kStatusIoError);
  // The next run starts afresh.
  Map(0, (dir_ / "OK.PRN").string());
  EXPECT_EQ(Send(0, "ok"), 2u);
  EXPECT_EQ(EndPrintRun(0), 0);
}

TEST_F(PrinterPorts, CommandThatStopsReadingFailsTheWrites) {
  Map(0, "|exit 0");
  const std::string block(1 << 20, 'x');   // far more than a pipe holds
  const std::size_t sent = Send(0, block);
  EXPECT_LT(sent, block.size());
  EXPECT_EQ(BiosPrinterStatus(0) & kStatusIoError, kStatusIoError);
  EXPECT_NE(EndPrintRun(0), 0);
}

TEST_F(PrinterPorts, HangingCommandIsBoundedByTheLimits) {
  SetCommandLimits(std::chrono::milliseconds(50), std::chrono::milliseconds(50));
  Map(0, "|sleep 60");                      // never reads, never ends by itself
  const std::string block(1 << 20, 'x');
  EXPECT_LT(Send(0, block), block.size());
  EXPECT_EQ(BiosPrinterStatus(0), kStatusReady | kStatusIoError | kStatusTimeOut);
  EXPECT_NE(EndPrintRun(0), 0);             // returns: the command was stopped
}

// A named pipe as the target: with nobody reading it the printer is off (the open must not wait
// for a reader); with a reader it takes the bytes; a reader that stops reading is bounded by
// the write limit, as a command is.
TEST_F(PrinterPorts, NamedPipeTargetNeverHangsThePort) {
  const std::string fifo = (dir_ / "lp.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Map(0, fifo);
  EXPECT_EQ(BiosPrinterStatus(0), kStatusSwitchedOff);
  EXPECT_EQ(EndPrintRun(0), 0);

  SetCommandLimits(std::chrono::milliseconds(50), std::chrono::milliseconds(50));
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(Send(0, "abc"), 3u);
  char got[8] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 3);
  EXPECT_STREQ(got, "abc");
  const std::string block(1 << 20, 'x');   // far more than a pipe holds, and nobody reads
  EXPECT_LT(Send(0, block), block.size());
  EXPECT_EQ(BiosPrinterStatus(0), kStatusReady | kStatusIoError | kStatusTimeOut);
  EXPECT_NE(EndPrintRun(0), 0);
  // A reader that goes away makes the next write fail; it does not end the program.
  ::close(reader);
  const int brief = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(brief, 0);
  EXPECT_EQ(Send(0, "x"), 1u);
  ::close(brief);
  EXPECT_EQ(Send(0, "y"), 0u);
  EXPECT_EQ(EndPrintRun(0), kStatusIoError);
}

// A program started with SIGCHLD ignored (inherited from its parent) still learns how its
// print command ended.
TEST_F(PrinterPorts, CommandExitStatusSeenWithChildSignalIgnored) {
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &saved), 0);
  Map(0, "|cat >/dev/null; exit 3");
  EXPECT_EQ(Send(0, "page"), 4u);
  EXPECT_EQ(EndPrintRun(0) & kStatusIoError, kStatusIoError);
  Map(0, "|cat >/dev/null");
  EXPECT_EQ(Send(0, "page"), 4u);
  EXPECT_EQ(EndPrintRun(0), 0);
  struct sigaction now {};
  ::sigaction(SIGCHLD, &saved, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);   // put back as it was
}

}  // namespace
}  // namespace lettrium::print
