// Tests of the help: the compiled LETTRIUM.HLP holds a topic for every number the frame's
// screens ask for, F1 reaches it from the screens, a cross-reference changes the topic in the
// same window, and a missing file is reported.
#include "app/shell/help.h"

#include "app/base/db_screens.h"
#include "app/shell/main_menu.h"
#include "app/shell/settings_dialogs.h"
#include "common/about_box.h"
#include "common/message_boxes.h"
#include "platform/kit/help_file.h"
#include "tests/app/shell/shell_fixture.h"

namespace lettrium::app::test {
namespace {

class Help : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    InstallHelp();
  }
  void TearDown() override {
    kit::SetHelpProc({});
    ShellTest::TearDown();
  }
};

TEST_F(Help, TheHelpFileHoldsEveryTopicTheFramesScreensUse) {
  kit::HelpFile file;
  ASSERT_EQ(file.Open(Program().helpPath.View()), 0);
  for (int topic : {kHelpMainMenu, kHelpNewBaseName, kHelpChooseBrowser, kHelpFileDialog, kHelpNetworkOptions,
                    kHelpDefaults}) {
    const int at = file.IndexOf(topic);
    ASSERT_GE(at, 0) << "topic " << topic;
    EXPECT_FALSE(file.TopicAt(at).lines.empty()) << "topic " << topic;
  }
  // Every cross-reference of every topic leads somewhere, and every line fits the window.
  for (int i = 0; i < file.TopicCount(); ++i) {
    const kit::HelpTopic& t = file.TopicAt(i);
    for (const kit::HelpXref& x : t.xrefs) EXPECT_GE(file.IndexOf(x.target), 0) << t.name << " -> " << x.target;
    for (const std::string& line : t.lines) EXPECT_LE(line.size(), 59u) << t.name << ": " << line;
  }
}

TEST_F(Help, F1OnTheScreensShowsTheirTopics) {
  // How each screen is left after the help has gone.
  const std::vector<KitScreen::Step> leaveMenu = {Keys({keys::kEsc}), Keys({'y'})};
  const std::vector<KitScreen::Step> leaveDialog = {Keys({keys::kEsc})};
  const std::vector<KitScreen::Step> leaveMenuDialog = {Keys({keys::kEsc}), Keys({keys::kEsc}), Keys({'y'})};
  struct Case {
    const char* topicText;   // a line of the topic's own text
    std::function<void()> run;
    std::vector<KitScreen::Step> before;   // reaching the place where F1 is pressed
    std::vector<KitScreen::Step> leave;
  };
  const std::vector<Case> cases = {
      {"The main menu is where Lettrium starts", [] { RunMainMenu([] {}); }, {}, leaveMenu},
      {"how slowly windows open and close", [] { DefaultsDialog(nullptr, [] {}); }, {}, leaveDialog},
      {"These settings matter when several", [] { NetworkOptionsDialog(); }, {}, leaveDialog},
      {"Type the name of the new message base", [] { std::string n; (void)AskNewBaseName(n); }, {}, leaveDialog},
      {"The message screen shows one message", [] { (void)ChooseBrowser(DialogSetColours(), 0, kHelpChooseBrowser); }, {},
       leaveDialog},
      // The main menu's file dialogs (here the Open item's).
      {"The file dialog lists the files", [] { RunMainMenu([] {}); }, {Keys({'o'})}, leaveMenuDialog},
      // Boxes without a topic of their own: the index alone shows (a topic name in it).
      {"Activity Log", [] { common::DlgAboutBox("Lettrium", "Version 1.05", "", Program().settings->colors, 0); }, {},
       leaveDialog},
      {"Activity Log", [] { (void)common::DlgAnsweredNo(" Warning! ", "Delete the current message?"); }, {},
       leaveDialog},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topicText);
    KitScreen screen;
    std::vector<KitScreen::Step> steps = c.before;
    steps.push_back(Keys({keys::F(1)}));
    steps.push_back(Keys({keys::kEsc}));   // out of the help
    steps.insert(steps.end(), c.leave.begin(), c.leave.end());
    screen.Steps(steps);
    c.run();
    ASSERT_EQ(screen.Shots().size(), steps.size());
    const std::string& help = screen.Shots()[c.before.size() + 1];
    EXPECT_NE(help.find(" Topic Index "), std::string::npos) << help;
    EXPECT_NE(help.find(c.topicText), std::string::npos) << help;
    // Escape took the help away and left the screen as it was.
    EXPECT_EQ(screen.Shots()[c.before.size() + 2], screen.Shots()[c.before.size()]);
  }
}

TEST_F(Help, ACrossReferenceChangesTheTopicInTheSameWindow) {
  KitScreen screen;
  screen.Steps({Keys({keys::kTab, keys::kEnter}), Keys({keys::kEsc})});
  EXPECT_TRUE(ShowHelp(kHelpNewBaseName));
  ASSERT_EQ(screen.Shots().size(), 2u);
  EXPECT_NE(screen.Shots()[0].find("New Message Base"), std::string::npos) << screen.Shots()[0];
  // Its one cross-reference leads to the main menu's topic.
  EXPECT_NE(screen.Shots()[1].find("The main menu is where Lettrium starts"), std::string::npos) << screen.Shots()[1];
  EXPECT_NE(screen.Shots()[1].find(" Topic Index "), std::string::npos);
}

TEST_F(Help, AMissingHelpFileIsNamedAndTheScreenGoesOn) {
  Program().helpPath = "C:\\NOPE\\LETTRIUM.HLP";
  KitScreen screen;
  screen.Steps({Keys({keys::F(1)}), Keys({keys::kEnter}), Keys({keys::kEsc})});
  DefaultsDialog(nullptr, [] {});
  ASSERT_EQ(screen.Shots().size(), 3u);
  EXPECT_NE(screen.Shots()[1].find("Unable to locate file C:\\NOPE\\LETTRIUM.HLP."), std::string::npos)
      << screen.Shots()[1];
  EXPECT_EQ(screen.Shots()[2], screen.Shots()[0]);
}

TEST_F(Help, AFileThatIsNoHelpFileIsReportedWithTheKitsNumber) {
  Put("BAD.HLP", "this is not a help file");
  KitScreen screen;
  screen.Steps({Keys({keys::kEnter})});
  EXPECT_FALSE(ShowHelpFrom("C:\\BAD.HLP", kHelpMainMenu));
  EXPECT_NE(AllShots(screen).find("Could not initialize help window.  Error="), std::string::npos) << AllShots(screen);
}

}  // namespace
}  // namespace lettrium::app::test
