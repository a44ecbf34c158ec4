// End-to-end tests of the terminal back end and a kit dialog in a real terminal (tmux).
//
// The driver runs under a shell that records the terminal modes before and after it and then
// prints its exit status, so each test can see that the terminal is back in its normal state:
// the same modes, the normal screen, the cursor shown, the mouse off.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/tmux_session.h"

namespace lettrium::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    scratch_ = std::make_unique<ScratchDir>();  // a fresh one each time: tests set up again
    ASSERT_TRUE(scratch_->Ok());
    dir_ = scratch_->Path();
  }
  void TearDown() override {
    session_.reset();
    scratch_.reset();
  }

  // Starts the driver with its arguments under the recording shell.
  void Start(const std::string& args, int columns = 80, int rows = 25,
             const std::string& term = "tmux-256color", const std::string& locale = "C.UTF-8") {
    const std::string run = "env LANG=" + locale + " LC_ALL=" + locale + " " +
                            std::string(SCREEN_DRIVER) + " " + args;
    StartScript("sh -c 'echo $$ > pid; exec " + run + "'", columns, rows, term);
  }

  // Runs `runner` (a shell command line) under the recording shell.
  void StartScript(const std::string& runner, int columns, int rows, const std::string& term) {
    const std::string script = "cd " + ShellQuote(dir_.string()) + " && stty -g > before && " +
                               runner + "; echo exit=$?; stty -g > after; exec sleep 120";
    session_ = std::make_unique<TmuxSession>("sh -c " + ShellQuote(script), columns, rows, term);
    ASSERT_TRUE(session_->Started());
  }

  TmuxSession& Tmux() { return *session_; }

  void Signal(const char* sig) {
    const std::string pid = ReadFile(dir_ / "pid");
    ASSERT_FALSE(pid.empty());
    ASSERT_EQ(std::system(("kill -" + std::string(sig) + " " + pid).c_str()), 0);
  }

  // After the driver ended with `status`: the terminal is as it was.
  void ExpectNormalTerminal(const std::string& status) {
    ASSERT_TRUE(Tmux().WaitForText("exit=" + status)) << Tmux().Capture();
    // stty makes the file before it writes the line: wait for the line.
    ASSERT_TRUE(Tmux().WaitFor([&](const std::string&) { return ReadFile(dir_ / "after").find('\n') != std::string::npos; }));
    EXPECT_EQ(ReadFile(dir_ / "before"), ReadFile(dir_ / "after")) << "terminal modes";
    EXPECT_EQ(Tmux().Display("#{alternate_on}"), "0") << "alternate screen left";
    EXPECT_EQ(Tmux().Display("#{cursor_flag}"), "1") << "cursor shown";
    EXPECT_EQ(Tmux().Display("#{mouse_any_flag}"), "0") << "mouse off";
  }

  std::unique_ptr<ScratchDir> scratch_;
  fs::path dir_;
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(TerminalTest, DialogTakesKeysAndTheTerminalComesBack) {
  struct Look { const char* term; const char* locale; const char* frame; const char* radio; };
  const Look looks[] = {
      {"tmux-256color", "C.UTF-8", "╔════════════════ Driver ════════════════╗", "(•) One"},
      {"xterm-mono", "C.UTF-8", "╔════════════════ Driver ════════════════╗", "(•) One"},
      {"tmux-256color", "C", "+================ Driver ================+", "(o) One"},
  };
  for (const Look& look : looks) {
    SCOPED_TRACE(std::string(look.term) + " " + look.locale);
    Start("", 80, 25, look.term, look.locale);
    ASSERT_TRUE(Tmux().WaitForText(look.frame)) << Tmux().Capture();
    const std::string pane = Tmux().Capture();
    EXPECT_NE(pane.find(look.radio), std::string::npos) << pane;
    EXPECT_NE(pane.find("Cancel"), std::string::npos) << pane;
    EXPECT_EQ(Tmux().Display("#{alternate_on}"), "1");
    Tmux().SendText("Hello");
    Tmux().SendKeys({"Tab", "Down", "Tab", "Space", "Enter"});
    ASSERT_TRUE(Tmux().WaitForText("result: accept name=Hello mode=1 flag=1")) << Tmux().Capture();
    ExpectNormalTerminal("0");
    TearDown();
    SetUp();
  }
}

TEST_F(TerminalTest, KeysArriveAsBiosKeyWordsAndUnknownSequencesAreDropped) {
  Start("--keys");
  ASSERT_TRUE(Tmux().WaitForText("╔═ Keys ═╗")) << Tmux().Capture();
  struct KeyCase { const char* key; const char* want; };
  const KeyCase cases[] = {
      {"F1", "key 3B00h"},   {"F10", "key 4400h"}, {"Up", "key 4800h"},  {"PPage", "key 4900h"},
      {"NPage", "key 5100h"}, {"Home", "key 4700h"}, {"End", "key 4F00h"}, {"IC", "key 5200h"},
      {"DC", "key 5300h"},   {"Enter", "key 1C0Dh"}, {"Tab", "key 0F09h"}, {"BTab", "key 0F00h"},
      {"C-c", "key 2E03h"},  {"C-z", "key 2C1Ah"},  {"M-c", "key 2E00h"},  {"M-x", "key 2D00h"},
      {"Escape", "key 011Bh"}, {"C-Right", "key 7400h"},
  };
  for (const KeyCase& c : cases) {
    Tmux().SendKeys({c.key});
    EXPECT_TRUE(Tmux().WaitForText(c.want)) << c.key << "\n" << Tmux().Capture();
  }
  // An escape sequence nobody knows, then a letter: only the letter arrives.
  Tmux().SendText("\x1b[99~");
  Tmux().SendText("w");
  ASSERT_TRUE(Tmux().WaitForText("key 1177h")) << Tmux().Capture();
  EXPECT_EQ(Tmux().Capture().find("99~"), std::string::npos);
  // A mouse drag as the terminal reports it (X10 encoding: cells from 1, plus 32).
  Tmux().SendText("\x1b[M" "\x20" "\x2b" "\x25");   // press left at column 11, row 5
  Tmux().SendText("\x1b[M" "\x40" "\x2f" "\x25");   // dragged to column 15
  Tmux().SendText("\x1b[M" "\x23" "\x2f" "\x25");   // release
  EXPECT_TRUE(Tmux().WaitForText("mouse press 1 at 4,10")) << Tmux().Capture();
  EXPECT_TRUE(Tmux().WaitForText("mouse move 1 at 4,14")) << Tmux().Capture();
  EXPECT_TRUE(Tmux().WaitForText("mouse release 1 at 4,14")) << Tmux().Capture();
  Tmux().SendText("q");
  ExpectNormalTerminal("0");
}

// True when the text holds the SGR parameter `code` (alone or among others).
bool HasSgr(const std::string& text, const std::string& code) {
  for (const std::string& form : {"\x1b[" + code + "m", "\x1b[" + code + ";", ";" + code + "m",
                                  ";" + code + ";"})
    if (text.find(form) != std::string::npos) return true;
  return false;
}

TEST_F(TerminalTest, AttributesShowAsColoursOrAsMonochrome) {
  // The key echo's top line: white on blue, blinking yellow on red, black on light grey.
  struct Look { const char* term; std::vector<std::string> has, hasNot; };
  const Look looks[] = {
      {"tmux-256color", {"97", "44", "5", "93", "41", "30", "47"}, {"1", "7"}},
      {"screen", {"1", "37", "44", "5", "33", "41", "30", "47"}, {"7"}},
      {"xterm-mono", {"1", "7"}, {"44", "41", "47", "30", "37"}},   // no blink in its description
  };
  for (const Look& look : looks) {
    SCOPED_TRACE(look.term);
    Start("--keys", 80, 25, look.term);
    ASSERT_TRUE(Tmux().WaitForText("╔═ Keys ═╗")) << Tmux().Capture();
    const std::string top = Tmux().Tmux("capture-pane -e -p -t t -S 0 -E 0");
    for (const std::string& code : look.has) EXPECT_TRUE(HasSgr(top, code)) << code << " in " << top;
    for (const std::string& code : look.hasNot) EXPECT_FALSE(HasSgr(top, code)) << code << " in " << top;
    Tmux().SendText("q");
    ExpectNormalTerminal("0");
    TearDown();
    SetUp();
  }
}

TEST_F(TerminalTest, ATooSmallTerminalIsRefusedBeforeItIsTouched) {
  Start("", 70, 20);
  ASSERT_TRUE(Tmux().WaitForText("exit=1")) << Tmux().Capture();
  EXPECT_NE(Tmux().Capture().find("screen_driver: the terminal has 70 columns and 20 rows;"),
            std::string::npos)
      << Tmux().Capture();
  ExpectNormalTerminal("1");
}

TEST_F(TerminalTest, LineModesTheTerminalCanShowAndOneItCannot) {
  Start("--rows 50", 80, 50);
  ASSERT_TRUE(Tmux().WaitForText(" Driver ")) << Tmux().Capture();
  Tmux().SendKeys({"Escape"});
  ASSERT_TRUE(Tmux().WaitForText("rows=50")) << Tmux().Capture();
  ExpectNormalTerminal("0");
  TearDown();
  SetUp();

  Start("--rows 43", 80, 25);
  ASSERT_TRUE(Tmux().WaitForText("Your monitor is not capable of a different video mode.")) << Tmux().Capture();
  Tmux().SendKeys({"Enter"});
  ASSERT_TRUE(Tmux().WaitForText(" Driver ")) << Tmux().Capture();
  Tmux().SendKeys({"Escape"});
  ASSERT_TRUE(Tmux().WaitForText("result: quit")) << Tmux().Capture();
  EXPECT_TRUE(Tmux().WaitForText("rows=25"));
  ExpectNormalTerminal("0");
}

TEST_F(TerminalTest, TerminateRequestEndsByTheNormalPath) {
  for (const char* sig : {"TERM", "INT", "HUP"}) {
    SCOPED_TRACE(sig);
    Start("--keys");
    ASSERT_TRUE(Tmux().WaitForText("╔═ Keys ═╗")) << Tmux().Capture();
    Signal(sig);
    ASSERT_TRUE(Tmux().WaitForText("terminated")) << Tmux().Capture();
    ExpectNormalTerminal("0");
    TearDown();
    SetUp();
  }
}

// The terminal goes away (its tmux server is killed): the failed read and the kernel's
// hang-up signals end the program by its normal path, however many come.
TEST_F(TerminalTest, AHangUpEndsByTheNormalPath) {
  Start("--keys --done ended");
  ASSERT_TRUE(Tmux().WaitForText("╔═ Keys ═╗")) << Tmux().Capture();
  std::string pid = ReadFile(dir_ / "pid");
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  Tmux().Tmux("kill-server");
  ASSERT_TRUE(Tmux().WaitFor([&](const std::string&) { return ProcessEnded(pid); }));
  EXPECT_EQ(ReadFile(dir_ / "ended"), "terminated\n");
}

// Characters the terminal sends as text arrive as characters, whatever their code-page
// value; a bracketed paste (tmux's paste-buffer -p) arrives marked as pasted.
TEST_F(TerminalTest, TypedCharactersAndAPasteArriveAsText) {
  Start("--keys");
  ASSERT_TRUE(Tmux().WaitForText("╔═ Keys ═╗")) << Tmux().Capture();
  Tmux().SendText("\u2193");
  EXPECT_TRUE(Tmux().WaitForText("key 0019h")) << Tmux().Capture();
  Tmux().SendKeys({"C-y"});
  EXPECT_TRUE(Tmux().WaitForText("key 1519h")) << Tmux().Capture();
  Tmux().Tmux("set-buffer -b p " + ShellQuote("\u00b6\tz"));
  Tmux().Tmux("paste-buffer -p -b p -t t");
  EXPECT_TRUE(Tmux().WaitForText("key 0014h pasted")) << Tmux().Capture();
  EXPECT_TRUE(Tmux().WaitForText("key 9400h pasted")) << Tmux().Capture();
  EXPECT_TRUE(Tmux().WaitForText("key 2C7Ah pasted")) << Tmux().Capture();
  Tmux().SendText("x");
  EXPECT_TRUE(Tmux().WaitForText("key 2D78h")) << Tmux().Capture();
  EXPECT_EQ(Tmux().Capture().find("key 2D78h pasted"), std::string::npos);
  Tmux().SendText("q");
  ExpectNormalTerminal("0");
}

TEST_F(TerminalTest, ASecondTerminateRequestEndsAProgramThatIgnoredTheFirst) {
  Start("--keys --stubborn");
  ASSERT_TRUE(Tmux().WaitForText("╔═ Keys ═╗")) << Tmux().Capture();
  Signal("TERM");
  ASSERT_TRUE(Tmux().WaitForText("terminate ignored")) << Tmux().Capture();
  Signal("TERM");
  ExpectNormalTerminal("143");   // ended by SIGTERM itself
}

TEST_F(TerminalTest, AFatalSignalStillPutsTheTerminalBack) {
  Start("--crash");
  ExpectNormalTerminal("134");   // SIGABRT reached the shell: the handler re-raised it
}

TEST_F(TerminalTest, ARunTimeErrorEndsInTheErrorBoxAndAPlainTerminal) {
  Start("--runerror");
  ASSERT_TRUE(Tmux().WaitForText("Message = Division by zero")) << Tmux().Capture();
  const std::string pane = Tmux().Capture();
  EXPECT_NE(pane.find(" Error! "), std::string::npos) << pane;
  EXPECT_NE(pane.find("Code = 200"), std::string::npos) << pane;
  EXPECT_NE(pane.find("░░░░"), std::string::npos) << pane;   // the shaded screen around it
  Tmux().SendKeys({"Enter"});
  ASSERT_TRUE(Tmux().WaitForText("exit code 200")) << Tmux().Capture();   // not a success
  ExpectNormalTerminal("0");
}

TEST_F(TerminalTest, StopAndContinueRestoreAndRepaint) {
  // A shell with job control, so that the stop is not discarded: it reports the stop, waits
  // for the file "go", and brings the driver back to the foreground.
  const std::string job =
      "set -m; " + std::string(SCREEN_DRIVER) + " --keys & echo $! > pid; fg %1 >/dev/null; "
      "echo stopped=$?; while [ ! -e go ]; do sleep 0.05; done; fg %1 >/dev/null";
  StartScript("bash --norc --noprofile -c " + ShellQuote(job), 80, 25, "tmux-256color");
  ASSERT_TRUE(Tmux().WaitForText("╔═ Keys ═╗")) << Tmux().Capture();
  Signal("TSTP");
  ASSERT_TRUE(Tmux().WaitForText("stopped=148")) << Tmux().Capture();
  EXPECT_EQ(Tmux().Display("#{alternate_on}"), "0");
  EXPECT_EQ(Tmux().Display("#{cursor_flag}"), "1");
  std::ofstream(dir_ / "go").put('\n');
  ASSERT_TRUE(Tmux().WaitForText("╔═ Keys ═╗")) << Tmux().Capture();
  EXPECT_EQ(Tmux().Display("#{alternate_on}"), "1");
  Tmux().SendKeys({"F2"});
  EXPECT_TRUE(Tmux().WaitForText("key 3C00h")) << Tmux().Capture();
  Tmux().Tmux("resize-window -t t -x 100 -y 30");
  EXPECT_TRUE(Tmux().WaitForText("resize 30x100")) << Tmux().Capture();
  Tmux().SendText("q");
  ExpectNormalTerminal("0");
}

}  // namespace
}  // namespace lettrium::testing
