// Tests of the Defaults and Network Options dialogs: what OK, Escape and the save question do
// to the settings and to LETTRIUM.INI, the video mode question, and the fields' ranges.
#include "app/shell/settings_dialogs.h"

#include "platform/net/net.h"
#include "tests/app/shell/shell_fixture.h"

namespace lettrium::app::test {
namespace {

class SettingsDialogs : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(WriteSettingsFile(*Program().settings, Program().settingsPath), 0);
    before_ = Ini();
  }
  SettingsRec& Live() { return *Program().settings; }
  std::string before_;
};

TEST_F(SettingsDialogs, EscapeWithoutAChangeClosesWithoutAQuestion) {
  KitScreen screen;
  screen.Steps({Keys({keys::kEsc})});
  DefaultsDialog(nullptr, [] {});
  ASSERT_EQ(screen.Shots().size(), 1u);
  EXPECT_NE(screen.Shots()[0].find(" Defaults "), std::string::npos);
  for (const char* prompt : {"Explode Delay...:", "Use Activity Log:", "Log File Name...:", "Startup File....:",
                             "Video Mode", "Browser Type", "Date Format", "25-Line Mode", "dd-nnn-yy", "Prompt"})
    EXPECT_NE(screen.Shots()[0].find(prompt), std::string::npos) << prompt;
  EXPECT_EQ(Ini(), before_);

  KitScreen net;
  net.Steps({Keys({keys::kEsc})});
  NetworkOptionsDialog();
  ASSERT_EQ(net.Shots().size(), 1u);
  for (const char* prompt : {" Network Options ", "Optimization.:", "Optimize For Data Integrity", "Network Type.:",
                             "Novell NetWare", "MS-Net Compatible", "Refresh Delay:", "Fast Search..:"})
    EXPECT_NE(net.Shots()[0].find(prompt), std::string::npos) << prompt;
  // Where stations share a base, the dialog names this one.
  EXPECT_NE(net.Shots()[0].find("Station: " + net::StationName().substr(0, 20)), std::string::npos) << net.Shots()[0];
  EXPECT_EQ(Ini(), before_);
}

TEST_F(SettingsDialogs, TheSaveQuestionAfterAChangeKeepsOrDropsIt) {
  // The refresh delay is the third control: typed over, then Escape.
  auto change = [](KitScreen& s) {
    s.Keys({keys::kTab, keys::kTab, kit::key::kCtrlY});
    s.Type("42");
    s.Keys({keys::kEsc});
  };
  {
    KitScreen screen;
    screen.Steps({change, Keys({'n'})});
    NetworkOptionsDialog();
    ASSERT_EQ(screen.Shots().size(), 2u);
    EXPECT_NE(screen.Shots()[1].find("Save changes?"), std::string::npos) << screen.Shots()[1];
    EXPECT_NE(screen.Shots()[1].find(" Warning "), std::string::npos);
  }
  EXPECT_EQ(Live().refreshDelay, 5);
  EXPECT_EQ(Ini(), before_);
  {
    KitScreen screen;
    screen.Steps({change, Keys({'y'})});
    NetworkOptionsDialog();
  }
  EXPECT_EQ(Live().refreshDelay, 42);
  EXPECT_NE(Ini().find("RefreshDelay=42\r\n"), std::string::npos) << Ini();
}

TEST_F(SettingsDialogs, OkWritesTheFileBeforeAskingAboutTheVideoMode) {
  KitScreen screen(50);
  std::string iniAtQuestion;
  int redrawn = 0;
    // On the video mode's buttons a letter or digit chooses by its mark, in any cluster.
  screen.Steps({Keys({keys::kTab, keys::kTab, keys::kTab, keys::kTab, '4', 'e', 'n', keys::Alt('k')}),
                [&](KitScreen& s) {
                  iniAtQuestion = Ini();
                  s.Keys({'n'});
                }});
  DefaultsDialog(nullptr, [&] { ++redrawn; });
  ASSERT_EQ(screen.Shots().size(), 2u);
  EXPECT_NE(screen.Shots()[1].find("Do you want to change the video mode now?"), std::string::npos)
      << screen.Shots()[1];
  EXPECT_NE(screen.Shots()[1].find(" Confirm "), std::string::npos);
  EXPECT_NE(iniAtQuestion.find("VideoMode=43-Line\r\n"), std::string::npos) << iniAtQuestion;
  EXPECT_NE(iniAtQuestion.find("Browser=ENHANCED\r\n"), std::string::npos);
  EXPECT_NE(iniAtQuestion.find("DateFormat=dd-nnn-yy\r\n"), std::string::npos);
  EXPECT_EQ(Live().videoMode, 2);
  EXPECT_EQ(redrawn, 0);   // No: the new mode waits for the next start
  EXPECT_EQ(screen.Screen().Rows(), 50);

  // The text fields are taken too, upper-cased as typed.
  KitScreen again;
  again.Steps({[](KitScreen& s) {
    s.Keys({keys::kTab, keys::kTab, keys::kTab, kit::key::kCtrlY});
    s.Type("c:\\mail\\base.dat");
    s.Keys({keys::Alt('k')});
  }});
  DefaultsDialog(nullptr, [] {});
  EXPECT_EQ(Live().startupFile, "C:\\MAIL\\BASE.DAT");
  EXPECT_NE(Ini().find("StartupFile=C:\\MAIL\\BASE.DAT\r\n"), std::string::npos) << Ini();
}

TEST_F(SettingsDialogs, TheRefreshDelayRefusesZero) {
  KitScreen screen;
  screen.Steps({[](KitScreen& s) {
                  s.Keys({keys::kTab, keys::kTab, kit::key::kCtrlY});
                  s.Type("0");
                  s.Keys({keys::kTab});
                },
                Keys({keys::kEnter}),     // the range message
                Keys({keys::kEsc}), Keys({'n'})});
  NetworkOptionsDialog();
  const std::string all = AllShots(screen);
  EXPECT_NE(all.find("range"), std::string::npos) << all;
  EXPECT_EQ(Live().refreshDelay, 5);
  EXPECT_EQ(Ini(), before_);
}

// A Log File Name or Startup File longer than a DOS path is refused in its field (the settings
// file's reader would drop it at the next start); 79 characters are taken.
TEST_F(SettingsDialogs, AFileNameLongerThanAPathIsRefusedInItsField) {
  const std::string longest = "C:\\" + std::string(70, 'L') + "\\A.LOG";   // 79 characters
  struct Case {
    const char* field;
    int tabs;
    std::string typed;
    bool refused;
  };
  const Case cases[] = {
      {"log file", 2, longest + "G", true},
      {"startup file", 3, "C:\\" + std::string(80, 'S') + ".DAT", true},
      {"log file", 2, longest, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + ", " + std::to_string(c.typed.size()) + " characters");
    const std::string logBefore = Live().logFileName.Str(), startupBefore = Live().startupFile.Str();
    const std::string iniBefore = Ini();
    KitScreen screen;
    std::vector<KitScreen::Step> steps = {[&](KitScreen& s) {
      for (int i = 0; i < c.tabs; ++i) s.Keys({keys::kTab});
      s.Keys({kit::key::kCtrlY});
      s.Type(c.typed);
      s.Keys({keys::Alt('k')});
    }};
    if (c.refused) steps.insert(steps.end(), {Keys({keys::kEnter}), Keys({keys::kEsc})});
    screen.Steps(steps);
    DefaultsDialog(nullptr, [] {});
    if (c.refused) {
      ASSERT_EQ(screen.Shots().size(), 3u);
      EXPECT_NE(screen.Shots()[1].find("The file name is too long"), std::string::npos) << screen.Shots()[1];
      EXPECT_NE(screen.Shots()[2].find(" Defaults "), std::string::npos);   // still open
      EXPECT_EQ(Live().logFileName, logBefore);
      EXPECT_EQ(Live().startupFile, startupBefore);
      EXPECT_EQ(Ini(), iniBefore);
    } else {
      EXPECT_EQ(Live().logFileName, c.typed);
      EXPECT_NE(Ini().find("LogFileName=" + c.typed + "\r\n"), std::string::npos) << Ini();
    }
  }
}

TEST_F(SettingsDialogs, AFileThatCannotBeWrittenLeavesTheChangeInMemory) {
  fs::remove(dir_.Path() / "LETTRIUM.INI");
  fs::create_directory(dir_.Path() / "LETTRIUM.$$$");   // the new file cannot be made
  KitScreen screen;
  screen.Steps({Keys({keys::Alt('m'), keys::Alt('k')})});
  NetworkOptionsDialog();
  EXPECT_EQ(Live().networkType, kNetMsNet);
  EXPECT_FALSE(Has("LETTRIUM.INI"));
  // The re-read before the next dialog does not take the change back.
  RereadSettingsFile(Live(), Program().programDir, Program().settingsPath);
  EXPECT_EQ(Live().networkType, kNetMsNet);
}

}  // namespace
}  // namespace lettrium::app::test
