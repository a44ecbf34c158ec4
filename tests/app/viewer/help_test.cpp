// tests/app/viewer/help_test.cpp: F1 on the viewer's screens opens the program's help file on
// the topic of what has the cursor.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/shell/help.h"
#include "platform/dos/dos.h"
#include "platform/kit/keys.h"
#include "tests/app/viewer/viewer_fixture.h"

namespace lettrium::app::test {
namespace {


class ViewerHelp : public ViewerTest {
 protected:
  ViewerHelp() {
    // The help file the build puts beside the program.
    std::string dos;
    const std::string host = (std::filesystem::path(LETTRIUM_PROGRAM).parent_path() / "LETTRIUM.HLP").string();
    if (dos::HostPathToDos(host, dos) != 0) ADD_FAILURE() << host;
    Program().helpPath = std::string_view(dos);
    InstallHelp();
  }
};

TEST_F(ViewerHelp, F1ShowsTheTopicOfWhatHasTheCursor) {
  MakeBase({{"1"}, {"2", "1"}});
  Program().settings->browser = kBrowserEnhanced;
  struct Case {
    const char* where;
    std::vector<kit::KeyWord> to, back;   // the keys to the place, and out of it after the help
    bool searchResults;
    const char* text;                     // a line of the topic
  };
  const Case cases[] = {
      {"the text window", {}, {}, false, "The window under the header fields holds the message's"},
      {"a button", {kTab}, {}, false, "The viewer shows one message of the open base: its header"},
      {"a field while editing", {Alt('E')}, {kEsc}, false, "New starts an empty message; Edit changes the one shown."},
      {"Go To", {Alt('G')}, {kEsc}, false, "Type the number of a message and press Ok: the viewer"},
      {"Browse For Messages", {Alt('B')}, {kEsc}, false, "Lists the messages of the base in the viewer's order, one"},
      {"a button in search results", {kTab}, {}, true, "After a search of whole messages the viewer shows the"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    std::vector<testing::KitScreen::Step> steps;
    if (!c.to.empty()) steps.push_back(Keys(c.to));
    steps.push_back(Keys({kF1}));
    steps.push_back(Keys({kEsc}));
    if (!c.back.empty()) steps.push_back(Keys(c.back));
    RunViewer(steps, c.searchResults, c.searchResults ? "HELLO" : "");
    const std::size_t shown = c.to.empty() ? 1 : 2;
    ASSERT_GT(screen_.Shots().size(), shown + 1);
    EXPECT_TRUE(ShotHas(shown, c.text)) << screen_.Shots()[shown];
    // Closed again: the screen as it was.
    EXPECT_FALSE(ShotHas(shown + 1, c.text)) << screen_.Shots()[shown + 1];
  }
}

}  // namespace
}  // namespace lettrium::app::test
