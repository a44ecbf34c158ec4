// The real program in a terminal of 80 x 25, as a new user meets it: the settings file made in
// an empty program directory, the About box, the main menu, a base created and shown by the
// viewer, the Open dialog, a Defaults change written to LETTRIUM.INI, F1 help, the exit
// question, and the terminal as it was before. Then the starts that go wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/scratch_dir.h"
#include "tests/support/tmux_session.h"

#ifdef LETTRIUM_PROGRAM

namespace lettrium::app {
namespace {

namespace fs = std::filesystem;
using testing::ReadHostFile;
using testing::ShellQuote;
using testing::TmuxSession;

constexpr int kWaitMs = 30000;

class FrameEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(dir_.Ok());
    fs::create_directories(Prog());
    fs::create_directories(Work());
  }

  fs::path Prog() const { return dir_.Path() / "prog"; }
  fs::path Work() const { return dir_.Path() / "work"; }

  // Runs `program args` in the work directory under a shell that records the terminal modes
  // before and after it and then prints its exit status. `env` goes in front of the program.
  void Start(const std::string& env, const std::string& program, const std::string& args = "", int columns = 80,
             int rows = 25) {
    const std::string script = "cd " + ShellQuote(Work().string()) + " && stty -g > ../before && env " + env + " " +
                               ShellQuote(program) + " " + args + "; echo exit=$?; stty -g > ../after; exec sleep 120";
    session_ = std::make_unique<TmuxSession>("sh -c " + ShellQuote(script), columns, rows);
    ASSERT_TRUE(session_->Started());
  }
  void StartWithProgramDir(const std::string& args = "") {
    Start("LETTRIUM=" + ShellQuote(Prog().string()), LETTRIUM_PROGRAM, args);
  }

  TmuxSession& T() { return *session_; }
  ::testing::AssertionResult Sees(const std::string& text) {
    if (T().WaitForText(text, kWaitMs)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "never saw \"" << text << "\" in\n" << T().Capture();
  }
  void Keys(const std::vector<std::string>& keys) { T().SendKeys(keys); }

  // A first start in the empty program directory: the settings file announced, the about box,
  // then the main menu.
  void StartAtTheMainMenu() {
    StartWithProgramDir();
    ASSERT_TRUE(Sees("LETTRIUM.INI could not be"));
    Keys({"Enter"});
    ASSERT_TRUE(Sees("Archive for QWK Mail Packets"));
    Keys({"Enter"});
    ASSERT_TRUE(Sees("Create Message Base"));
  }

  // The program has ended with `status` and left the terminal as it found it.
  void ExpectEndedCleanly(const std::string& status) {
    ASSERT_TRUE(Sees("exit=" + status));
    // The shell makes the file before stty writes its line into it: wait for the whole line.
    ASSERT_TRUE(T().WaitFor(
        [&](const std::string&) {
          const fs::path after = dir_.Path() / "after";
          if (!fs::exists(after)) return false;
          const std::string line = ReadHostFile(after);
          return !line.empty() && line.back() == '\n';
        },
        kWaitMs));
    EXPECT_EQ(ReadHostFile(dir_.Path() / "before"), ReadHostFile(dir_.Path() / "after")) << "terminal modes";
    EXPECT_EQ(T().Display("#{alternate_on}"), "0") << "alternate screen left";
    EXPECT_EQ(T().Display("#{cursor_flag}"), "1") << "cursor shown";
  }

  // From the main menu: the exit question, Yes.
  void LeaveFromTheMenu() {
    ASSERT_TRUE(Sees("Exit Lettrium"));
    Keys({"x"});
    ASSERT_TRUE(Sees("Are you sure you want to exit Lettrium?"));
    Keys({"y"});
  }

  // From the main menu: Create, the name typed over the one proposed, and the dialog accepted.
  void CreateNamed(const std::string& typed) {
    ASSERT_TRUE(Sees("Create Message Base"));
    Keys({"c"});
    ASSERT_TRUE(Sees("Enter Database Filename"));
    Keys({"C-y"});
    T().SendText(typed);
    Keys({"Enter", "Enter"});
  }

  std::string Ini() const { return ReadHostFile(Prog() / "LETTRIUM.INI"); }

  // The process ids of the pane's shell's children, blank-separated, trailing blanks dropped.
  std::string ShellChildren() {
    const std::string shell = T().Display("#{pane_pid}");
    std::string child = ReadHostFile("/proc/" + shell + "/task/" + shell + "/children");
    while (!child.empty() && (child.back() == ' ' || child.back() == '\n')) child.pop_back();
    return child;
  }

  testing::ScratchDir dir_;
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(FrameEndToEnd, ANewUserCreatesABaseChangesADefaultAndLeaves) {
  StartWithProgramDir();
  // An empty program directory: the settings file is announced and made with the defaults.
  ASSERT_TRUE(Sees("LETTRIUM.INI could not be"));
  EXPECT_TRUE(Sees("Lettrium will create a new one for you."));
  Keys({"Enter"});
  ASSERT_TRUE(Sees("Archive for QWK Mail Packets"));
  EXPECT_TRUE(Sees("Version 1.05"));
  EXPECT_NE(Ini().find("ExplodeDelay=3\r\n"), std::string::npos) << Ini();
  Keys({"Enter"});

  // The main menu over the desktop, and its help on F1.
  ASSERT_TRUE(Sees("Create Message Base"));
  EXPECT_NE(T().Capture().find("F1 Help"), std::string::npos);
  EXPECT_NE(T().Capture().find("Station "), std::string::npos);
  Keys({"F1"});
  ASSERT_TRUE(Sees("The main menu is where Lettrium starts"));
  EXPECT_NE(T().Capture().find("Topic Index"), std::string::npos);
  Keys({"Escape"});
  ASSERT_TRUE(T().WaitFor([](const std::string& p) { return p.find("Topic Index") == std::string::npos; }, kWaitMs));

  // Create: the name is asked for and the viewer shows the new, empty base.
  Keys({"c"});
  ASSERT_TRUE(Sees("Enter Database Filename"));
  EXPECT_NE(T().Capture().find("UNTITLED.DAT"), std::string::npos) << T().Capture();
  Keys({"C-y"});
  T().SendText("news");
  Keys({"Enter", "Enter"});
  ASSERT_TRUE(Sees("Database: NEWS.DAT"));
  EXPECT_TRUE(Sees("Messages: 0"));
  EXPECT_TRUE(fs::exists(Work() / "NEWS.DAT"));
  EXPECT_TRUE(fs::exists(Work() / "NEWS.IX"));
  Keys({"M-q"});

  // Open: the program directory holds no base, and the file list says so.
  ASSERT_TRUE(Sees("Open Message Base"));
  Keys({"o"});
  ASSERT_TRUE(Sees("File Open"));
  EXPECT_TRUE(Sees("No matching"));   // the list's own words, on two of its rows
  Keys({"Escape"});

  // Defaults: F1 tells about it; a changed explode delay is written at once.
  ASSERT_TRUE(Sees("Settings"));
  Keys({"s"});
  ASSERT_TRUE(Sees("Network Options"));
  Keys({"a"});
  ASSERT_TRUE(Sees("Explode Delay...:"));
  Keys({"F1"});
  ASSERT_TRUE(Sees("how slowly windows open and close"));
  Keys({"Escape"});
  ASSERT_TRUE(T().WaitFor([](const std::string& p) { return p.find("Topic Index") == std::string::npos; }, kWaitMs));
  Keys({"C-y"});
  T().SendText("7");
  Keys({"M-k"});
  ASSERT_TRUE(T().WaitFor([&](const std::string&) { return Ini().find("ExplodeDelay=7\r\n") != std::string::npos; },
                          kWaitMs))
      << Ini() << T().Capture();
  EXPECT_FALSE(fs::exists(Prog() / "LETTRIUM.$$$"));

  LeaveFromTheMenu();
  ExpectEndedCleanly("0");
  EXPECT_NE(Ini().find("ExplodeDelay=7\r\n"), std::string::npos) << Ini();
}

TEST_F(FrameEndToEnd, CreateMakesABaseAtAHostPathAndRefusesOneItCannotMake) {
  std::ofstream(Prog() / "LETTRIUM.INI", std::ios::binary) << "[OPTIONS]\r\nExplodeDelay=0\r\n";
  const fs::path walk = dir_.Path() / "walk";
  fs::create_directories(walk);
  StartWithProgramDir();
  ASSERT_TRUE(Sees("Archive for QWK Mail Packets"));
  Keys({"Enter"});
  // The host path typed as it is: the base is made there, and the viewer shows it.
  ASSERT_NO_FATAL_FAILURE(CreateNamed((walk / "WALK.DAT").string()));
  ASSERT_TRUE(Sees("Database: WALK.DAT"));
  EXPECT_TRUE(Sees("Messages: 0"));
  EXPECT_TRUE(fs::exists(walk / "WALK.DAT"));
  EXPECT_TRUE(fs::exists(walk / "WALK.IX"));
  Keys({"M-q"});
  // It opens from there again.
  ASSERT_TRUE(Sees("Open Message Base"));
  Keys({"o"});
  ASSERT_TRUE(Sees("File Open"));
  Keys({"C-y"});
  T().SendText((walk / "WALK.DAT").string());
  Keys({"Enter"});
  ASSERT_TRUE(Sees("Database: WALK.DAT"));
  Keys({"M-q"});

  // A directory that is not there, and a path longer than DOS allows: the file dialogs' box,
  // and the dialog stays for another try.
  for (const std::string& typed : {(dir_.Path() / "nowhere" / "WALK.DAT").string(),
                                   (walk / std::string(70, 'D') / "WALK.DAT").string()}) {
    SCOPED_TRACE(typed);
    ASSERT_NO_FATAL_FAILURE(CreateNamed(typed));
    ASSERT_TRUE(Sees("Path not found  Error = 3"));
    Keys({"Enter"});
    ASSERT_TRUE(T().WaitFor([](const std::string& p) {
      return p.find("Error = 3") == std::string::npos && p.find("Enter Database Filename") != std::string::npos;
    }, kWaitMs)) << T().Capture();
    Keys({"Escape"});
  }
  EXPECT_FALSE(fs::exists(dir_.Path() / "nowhere"));
  LeaveFromTheMenu();
  ExpectEndedCleanly("0");
}

TEST_F(FrameEndToEnd, WithoutLettriumTheProgramFilesDirectoryIsTheProgramDirectory) {
  // An installation: the program and its help file in one directory, LETTRIUM not set.
  const fs::path inst = dir_.Path() / "inst";
  fs::create_directories(inst);
  const fs::path program(LETTRIUM_PROGRAM);
  fs::copy_file(program, inst / "lettrium");
  fs::copy_file(program.parent_path() / "LETTRIUM.HLP", inst / "LETTRIUM.HLP");
  std::ofstream(inst / "LETTRIUM.INI", std::ios::binary)
      << "INIVersion=1.05\r\n\r\n[OPTIONS]\r\nExplodeDelay=0\r\nStartupFile=gone\r\n";
  Start("-u LETTRIUM", (inst / "lettrium").string());
  // The settings were found there (no notice), and the start-up base they name is missing.
  ASSERT_TRUE(Sees("Archive for QWK Mail Packets"));
  Keys({"Enter"});
  ASSERT_TRUE(Sees("GONE.DAT could not be"));
  EXPECT_NE(T().Capture().find("\\WORK\\GONE.DAT"), std::string::npos) << T().Capture();
  Keys({"Enter"});
  ASSERT_TRUE(Sees("Create Message Base"));
  Keys({"F1"});
  ASSERT_TRUE(Sees("The main menu is where Lettrium starts"));
  Keys({"Escape"});
  ASSERT_TRUE(T().WaitFor([](const std::string& p) { return p.find("Topic Index") == std::string::npos; }, kWaitMs));
  LeaveFromTheMenu();
  ExpectEndedCleanly("0");
  // Nothing was changed, but the file was not whole: it is written out in full.
  const std::string ini = ReadHostFile(inst / "LETTRIUM.INI");
  EXPECT_EQ(ini.rfind("INIVersion=1.05\r\n\r\n[OPTIONS]\r\nBrowser=PROMPT\r\nExplodeDelay=0\r\n", 0), 0u) << ini;
  EXPECT_NE(ini.find("StartupFile=GONE\r\n"), std::string::npos) << ini;
  EXPECT_FALSE(fs::exists(Work() / "LETTRIUM.INI"));
}

TEST_F(FrameEndToEnd, ADamagedSettingsFileAndAVideoModeTheTerminalLacks) {
  std::string text = "[OPTIONS]\r\nExplodeDelay=$0\r\n" + std::string(1000, 'Q') + "\r\n";
  text += std::string("\x00\x01\xFF\x1A binary", 11) + "\r\nRefreshDelay=0\r\nNoSuchKey=1\r\nVideoMode=43-Line";
  std::ofstream(Prog() / "LETTRIUM.INI", std::ios::binary) << text;
  StartWithProgramDir("/V=50");
  // The terminal has 25 rows: neither the switch's 50 nor the setting's 43 lines can be shown.
  ASSERT_TRUE(Sees("Your monitor is not capable of a different video mode."));
  Keys({"Enter"});
  ASSERT_TRUE(Sees("Archive for QWK Mail Packets"));
  Keys({"Enter"});
  LeaveFromTheMenu();
  ExpectEndedCleanly("0");
  const std::string ini = Ini();
  EXPECT_EQ(ini.rfind("INIVersion=1.05\r\n", 0), 0u) << ini;
  for (const char* line : {"ExplodeDelay=0\r\n", "RefreshDelay=1\r\n", "VideoMode=43-Line\r\n"})
    EXPECT_NE(ini.find(line), std::string::npos) << line << " in\n" << ini;
  EXPECT_EQ(ini.find("QQQ"), std::string::npos);
  EXPECT_EQ(ini.find("NoSuchKey"), std::string::npos);
}

TEST_F(FrameEndToEnd, ATerminalSmallerThan80By25IsRefused) {
  Start("LETTRIUM=" + ShellQuote(Prog().string()), LETTRIUM_PROGRAM, "", 70, 20);
  ASSERT_TRUE(Sees("exit=1"));
  EXPECT_NE(T().Capture().find("the terminal has 70 columns and 20 rows;"), std::string::npos) << T().Capture();
  ExpectEndedCleanly("1");
  EXPECT_FALSE(fs::exists(Prog() / "LETTRIUM.INI"));
}

TEST_F(FrameEndToEnd, ABudgetTooSmallToStartIsSaidInWordsAndEndsWithStatus1) {
  // 1 KiB: no room for the run's message buffers; 64 KiB: room for them, not for the engine's
  // page buffer. Either way the box names the budget and how to change it.
  for (const char* kib : {"1", "64"}) {
    SCOPED_TRACE(kib);
    fs::remove(Prog() / "LETTRIUM.INI");
    fs::remove(dir_.Path() / "after");
    Start("LETTRIUM=" + ShellQuote(Prog().string()) + " LETTRIUM_HEAP=" + kib, LETTRIUM_PROGRAM);
    ASSERT_TRUE(T().WaitFor([](const std::string& pane) { return pane.find("LETTRIUM_HEAP") != std::string::npos ||
                                                                 pane.find("LETTRIUM.INI could not be") != std::string::npos; },
                            kWaitMs)) << T().Capture();
    if (T().Capture().find("LETTRIUM.INI could not be") != std::string::npos) Keys({"Enter"});
    ASSERT_TRUE(Sees("LETTRIUM_HEAP"));
    const std::string pane = T().Capture();
    EXPECT_NE(pane.find(std::string("cannot start: its memory budget of ") + kib + " KiB"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("Isam Error"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("run-time error"), std::string::npos) << pane;
    Keys({"Enter"});
    ExpectEndedCleanly("1");
    if (HasFatalFailure()) return;
  }
}

TEST_F(FrameEndToEnd, AStartWithLittleHeapStillLeavesRoomForTheProgramsScreens) {
  // 400 KiB: the engine's pages may not take what the program needs for its dialogs.
  Start("LETTRIUM=" + ShellQuote(Prog().string()) + " LETTRIUM_HEAP=400", LETTRIUM_PROGRAM, "little");
  ASSERT_TRUE(Sees("LETTRIUM.INI could not be"));
  Keys({"Enter"});
  ASSERT_TRUE(Sees("Archive for QWK Mail Packets"));
  Keys({"Enter"});
  ASSERT_TRUE(Sees("LITTLE.DAT could not be"));   // named on the command line, not there
  Keys({"Enter"});
  ASSERT_NO_FATAL_FAILURE(CreateNamed("little"));
  ASSERT_TRUE(Sees("Database: LITTLE.DAT"));
  Keys({"M-q"});
  ASSERT_TRUE(Sees("Settings"));
  Keys({"s", "a"});
  ASSERT_TRUE(Sees("Explode Delay...:"));
  Keys({"Escape"});
  LeaveFromTheMenu();
  ExpectEndedCleanly("0");
}

TEST_F(FrameEndToEnd, ABaseInUseOrWithoutItsIndexLeavesTheProgramRunning) {
  std::ofstream(Prog() / "LETTRIUM.INI", std::ios::binary) << "[OPTIONS]\r\nExplodeDelay=0\r\n";
  // Station A creates NEWS and keeps it open in its viewer.
  StartWithProgramDir();
  ASSERT_TRUE(Sees("Archive for QWK Mail Packets"));
  Keys({"Enter"});
  ASSERT_NO_FATAL_FAILURE(CreateNamed("news"));
  ASSERT_TRUE(Sees("Database: NEWS.DAT"));
  std::unique_ptr<TmuxSession> stationA = std::move(session_);

  // Station B, without a network type, cannot have it too: the engine's error, with the file
  // and the host's reason, then the menu.
  StartWithProgramDir("news");
  ASSERT_TRUE(Sees("Archive for QWK Mail Packets"));
  Keys({"Enter"});
  ASSERT_TRUE(Sees("Isam Error # 10140"));
  EXPECT_TRUE(Sees("NEWS.DAT."));
  EXPECT_TRUE(Sees("Violation"));   // Sharing Violation, the host's reason
  Keys({"Enter"});
  LeaveFromTheMenu();
  ExpectEndedCleanly("0");

  // A leaves; then the index is lost: the next open offers to rebuild it.
  stationA->SendKeys({"M-q"});
  ASSERT_TRUE(stationA->WaitForText("Exit Lettrium", kWaitMs)) << stationA->Capture();
  stationA->SendKeys({"x"});
  ASSERT_TRUE(stationA->WaitForText("Are you sure you want to exit Lettrium?", kWaitMs));
  stationA->SendKeys({"y"});
  ASSERT_TRUE(stationA->WaitForText("exit=0", kWaitMs)) << stationA->Capture();
  stationA.reset();
  ASSERT_TRUE(fs::remove(Work() / "NEWS.IX"));
  fs::remove(dir_.Path() / "after");
  StartWithProgramDir("news");
  ASSERT_TRUE(Sees("Archive for QWK Mail Packets"));
  Keys({"Enter"});
  ASSERT_TRUE(Sees("The database index is missing.  Rebuild it?"));
  Keys({"y"});
  ASSERT_TRUE(Sees("Database: NEWS.DAT"));
  EXPECT_TRUE(fs::exists(Work() / "NEWS.IX"));
  Keys({"M-q"});
  LeaveFromTheMenu();
  ExpectEndedCleanly("0");
}

TEST_F(FrameEndToEnd, ATerminateSignalEndsTheRunByItsNormalPath) {
  ASSERT_NO_FATAL_FAILURE(StartAtTheMainMenu());
  // The program is the pane's shell's one child (env gave it its place).
  const std::string child = ShellChildren();
  ASSERT_FALSE(child.empty());
  ASSERT_EQ(child.find(' '), std::string::npos) << child;
  ASSERT_EQ(std::system(("kill -TERM " + child).c_str()), 0);
  ExpectEndedCleanly("0");
  EXPECT_NE(Ini().find("INIVersion=1.05\r\n"), std::string::npos);
}

// The terminal goes away under the program (its tmux server killed, as a closed window does):
// the program ends instead of waiting on a terminal that will never send a key.
TEST_F(FrameEndToEnd, ALostTerminalEndsTheRun) {
  ASSERT_NO_FATAL_FAILURE(StartAtTheMainMenu());
  const std::string child = ShellChildren();
  ASSERT_FALSE(child.empty());
  T().Tmux("kill-server");
  auto running = [&] { return !testing::ProcessEnded(child); };
  for (int i = 0; i < kWaitMs / 50 && running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(running()) << "the program still runs without its terminal";
}

TEST_F(FrameEndToEnd, AProgramDirectoryTooLongForItsFilesStopsTheStart) {
  // A directory whose DOS form is longer than a DOS path.
  const fs::path deep = Prog() / std::string(60, 'D') / std::string(30, 'E');
  fs::create_directories(deep);
  std::ofstream(deep / "lettrium", std::ios::binary) << "not to be touched";
  Start("LETTRIUM=" + ShellQuote(deep.string()), LETTRIUM_PROGRAM);
  ASSERT_TRUE(Sees("long for Lettrium's files."));   // the end of the wrapped message
  Keys({"Enter"});
  ExpectEndedCleanly("1");   // a start that failed
  EXPECT_EQ(ReadHostFile(deep / "lettrium"), "not to be touched");
  EXPECT_FALSE(fs::exists(deep / "LETTRIUM.INI"));
  EXPECT_FALSE(fs::exists(Work() / "LETTRIUM.INI"));   // nor in the current directory instead
}

}  // namespace
}  // namespace lettrium::app

#endif  // LETTRIUM_PROGRAM
