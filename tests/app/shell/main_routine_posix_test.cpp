// Tests of the start-up pieces: the engine's reserve, the program directory from LETTRIUM or
// the program file, the command line, and the desktop with its station name.
#include "app/shell/main_routine.h"

#include <stdlib.h>   // setenv, unsetenv

#include "common/path_helpers.h"
#include "common/screen_modes.h"
#include "platform/net/net.h"
#include "tests/app/shell/shell_fixture.h"

namespace lettrium::app::test {
namespace {

using testing::KitScreen;

// Sets or clears LETTRIUM for one test.
class ScopedLettriumVariable {
 public:
  explicit ScopedLettriumVariable(const std::string* value) {
    if (const char* old = std::getenv("LETTRIUM"); old != nullptr) old_ = old, had_ = true;
    if (value != nullptr) setenv("LETTRIUM", value->c_str(), 1);
    else unsetenv("LETTRIUM");
  }
  ~ScopedLettriumVariable() {
    if (had_) setenv("LETTRIUM", old_.c_str(), 1);
    else unsetenv("LETTRIUM");
  }

 private:
  std::string old_;
  bool had_ = false;
};

void CommandLine(std::vector<const char*> args) {
  args.insert(args.begin(), "lettrium");
  dos::SetCommandLine(static_cast<int>(args.size()), args.data());
}

class StartUp : public ShellTest {
 protected:
  void TearDown() override {
    CommandLine({});
    ShellTest::TearDown();
  }
};

TEST_F(StartUp, TheEngineKeepsItsReserveAndTheProgramAlwaysKeepsSome) {
  struct Case { std::size_t largest; std::int32_t keepFree; };
  const Case cases[] = {
      {2000000, 1000000},   // above 1,500,000: the large reserve goes to the pages
      {1500001, 500001},
      {1500000, 1000000},   // at 1,500,000 the small one
      {700000, 200000},
      {600000, kProgramReserve},   // F - 500,000 would leave the program too little
      {500000, kProgramReserve},
      {150000, 75000},             // a tiny heap: half stays free
      {0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EngineKeepFree(c.largest, kSmallReserve, kLargeReserve), c.keepFree) << c.largest;
}

TEST_F(StartUp, TheProgramDirectoryIsLettriumsElseTheProgramFiles) {
  // Drive T: holds this test program, as the program file's directory.
  const fs::path exeDir = fs::read_symlink("/proc/self/exe").parent_path();
  ASSERT_EQ(dos::ConfigureDrives("C=" + dir_.Path().string() + ";T=" + exeDir.string()), dos::kErrNone);
  fs::create_directories(dir_.Path() / "home");
  {
    const std::string value = "C:\\HOME";
    ScopedLettriumVariable v(&value);
    ASSERT_TRUE(SetProgramPaths());
    EXPECT_EQ(Program().programDir, "C:\\HOME\\");
    EXPECT_EQ(Program().settingsPath, "C:\\HOME\\LETTRIUM.INI");
    EXPECT_EQ(Program().helpPath, "C:\\HOME\\LETTRIUM.HLP");
  }
  {
    // A host path in LETTRIUM is taken in its DOS form.
    const std::string value = (dir_.Path() / "home").string();
    ScopedLettriumVariable v(&value);
    ASSERT_TRUE(SetProgramPaths());
    EXPECT_EQ(Program().programDir, "C:\\HOME\\");
  }
  {
    ScopedLettriumVariable v(nullptr);
    ASSERT_TRUE(SetProgramPaths());
    EXPECT_EQ(Program().programDir, "T:\\");
    EXPECT_EQ(Program().settingsPath, "T:\\LETTRIUM.INI");
  }
  {
    // A directory that does not exist: the current one.
    const std::string value = "C:\\NOWHERE";
    ScopedLettriumVariable v(&value);
    ASSERT_TRUE(SetProgramPaths());
    EXPECT_NE(Program().programDir, "C:\\NOWHERE\\");
    EXPECT_EQ(Program().programDir.Str().back(), '\\');
  }
}

TEST_F(StartUp, AProgramDirectoryTooLongForItsFilesIsRefused) {
  const std::string deep(60, 'D');
  fs::create_directories(dir_.Path() / deep);
  Put(deep + "/lettrium", "the program");
  const std::string value = "C:\\" + deep;
  ScopedLettriumVariable v(&value);
  EXPECT_FALSE(SetProgramPaths());
  // Never a cut path that could name another file.
  EXPECT_EQ(Program().settingsPath, "C:\\" + deep + "\\LETTRIUM.INI");
  EXPECT_EQ(testing::ReadHostFile(dir_.Path() / deep / "lettrium"), "the program");

  // A host directory beyond a DOS path's length is refused too, not swapped for the current one.
  const fs::path deeper = dir_.Path() / deep / std::string(40, 'E');
  fs::create_directories(deeper);
  const std::string host = deeper.string();
  ScopedLettriumVariable w(&host);
  EXPECT_FALSE(SetProgramPaths());
  EXPECT_EQ(Program().settingsPath, "");
}

TEST_F(StartUp, TheCommandLineNamesTheBaseAndTheScreenLines) {
  KitScreen screen(50);
  SettingsRec& s = *Program().settings;
  struct Case {
    std::vector<const char*> args;
    const char* startup;
    std::string base;
    int rows;
    std::string unreachable;
  };
  // Host paths: C: is the scratch directory, so its host path is C:\\; "/" itself is on no drive.
  const std::string inC = (dir_.Path() / "mail" / "Base.dat").string();
  const std::string outside = "/nowhere-on-a-drive/Base.dat";
  const Case cases[] = {
      {{"/v=28", "c:\\mail\\verylongname.txt", "c:\\other"}, "", "C:\\MAIL\\VERYLONG.DAT", 28, ""},
      {{"  /V=43 ", "C:\\B", "/X"}, "", "C:\\B.DAT", 43, ""},
      {{"/V=44"}, "c:\\start.dat", "C:\\START.DAT", 25, ""},   // not a mode: the setting decides
      {{"/V=abc", "/V=50"}, "", "", 50, ""},
      {{"/V=50", "/V=7"}, "", "", 25, ""},                      // the last one clears the choice
      // A parameter beginning with "/" that is not the switch is a host path, not a switch.
      {{"/V=28", inC.c_str(), "/V=43"}, "c:\\start.dat", "C:\\MAIL\\BASE.DAT", 43, ""},
      {{outside.c_str(), "/V=28"}, "c:\\start.dat", "", 28, outside},   // on no drive: said so, not the setting
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    (void)common::SetVideoLines(25);
    CommandLine(c.args);
    s.startupFile = std::string_view(c.startup);
    std::string unreachable = "stale";
    EXPECT_EQ(ParseCommandLine(s, &unreachable), c.base);
    EXPECT_EQ(unreachable, c.unreachable);
    EXPECT_EQ(screen.Screen().Rows(), c.rows);
  }
  // A bare name is taken in the current directory.
  CommandLine({"base"});
  const std::string base = ParseCommandLine(s);
  EXPECT_EQ(base.substr(1, 2), ":\\") << base;
  EXPECT_EQ(base.substr(base.size() - 9), "\\BASE.DAT") << base;
  // The setting VideoMode, when the command line chose nothing.
  CommandLine({});
  s.videoMode = 3;
  s.startupFile = "";
  EXPECT_EQ(ParseCommandLine(s), "");
  EXPECT_EQ(screen.Screen().Rows(), 50);
  (void)common::SetVideoLines(25);
}

TEST_F(StartUp, TheDesktopNamesTheStationInItsBottomEdge) {
  KitScreen screen;
  DrawDesktop();
  EXPECT_EQ(screen.Row(2).rfind("│ Lettrium  Lettrium", 0), 0u) << screen.Row(2);
  EXPECT_EQ(screen.Row(3).rfind("│  Lettrium  Lettrium", 0), 0u) << screen.Row(3);   // one pattern character back
  EXPECT_EQ(screen.Row(5).rfind("│ m  Lettrium", 0), 0u) << screen.Row(5);
  const std::string bottom = screen.Row(25);
  EXPECT_NE(bottom.find("Lettrium 1.05"), std::string::npos) << bottom;
  EXPECT_NE(bottom.find("F1 Help"), std::string::npos) << bottom;
  EXPECT_NE(bottom.find("Station " + net::StationName().substr(0, 20)), std::string::npos) << bottom;
  ReleaseDesktop();
}

}  // namespace
}  // namespace lettrium::app::test
