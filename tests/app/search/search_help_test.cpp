// F1 in each search screen shows that screen's help topic from the program's help file.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/shell/help.h"
#include "app/search/message_search.h"
#include "app/viewer/message_viewer.h"
#include "app/state/program_state.h"
#include "app/search/sort_search.h"
#include "platform/dos/dos.h"
#include "platform/screen/screen.h"
#include "tests/app/search/search_fixture.h"

namespace lettrium::app::test {
namespace {

namespace keys = screen::keys;
using testing::KitScreen;

class SearchHelp : public SearchFixture {};

// Each case queues its keys first and then opens the dialog, which consumes them while it runs;
// the screens captured along the way are examined after it returns.
TEST_F(SearchHelp, F1ShowsTheTopicOfEachScreen) {
  // The help file is looked for beside the program's executable, so the topics checked are the
  // ones that go with that program.
  const std::filesystem::path help = std::filesystem::path(LETTRIUM_PROGRAM).parent_path() / "LETTRIUM.HLP";
  ASSERT_TRUE(std::filesystem::exists(help)) << help;
  std::string dosHelp;
  ASSERT_EQ(dos::HostPathToDos(help.string(), dosHelp), 0);
  Program().helpPath = std::string_view(dosHelp);
  InstallHelp();
  MessageBasePtr base = MakeBase("MAIL.DAT", DesignedMessages());
  ASSERT_TRUE(base);
  // The search type dialog needs a caller to report to, and here that is a real message screen on
  // the same base.
  std::unique_ptr<MessageScreen> viewer = MessageScreenInit(*base, " MAIL.DAT ", false);
  ASSERT_TRUE(viewer);
  struct Case {
    const char* what;
    std::vector<screen::KeyWord> toScreen;   // from the search type dialog to the screen
    // True opens the sort dialog directly; otherwise the search type dialog is opened and toScreen
    // leads on from it.
    bool sort;
    const char* shown;                       // in the help window
  } const cases[] = {
      {"sort", {}, true, "Choose the order in which the viewer's Prev"},
      {"search type", {}, false, "Choose how to look for messages:"},
      {"one field", {keys::Alt('O'), keys::Alt('K')}, false, "Type the beginning of what you look for"},
      {"range", {keys::Alt('R'), keys::Alt('K')}, false, "Type a Starting String and an Ending String"},
      {"whole message", {keys::Alt('E'), keys::Alt('K')}, false, "Lettrium reads every message and looks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new screen for each case starts the list of shots afresh, so the index below counts from
    // this case's first shot.
    KitScreen s;
    std::vector<KitScreen::Step> steps;
    // All the keys leading to the screen form one step, and no step is added when there are none;
    // the choice of shot below relies on both.
    if (!c.toScreen.empty())
      steps.push_back([&c](KitScreen& k) {
        for (screen::KeyWord key : c.toScreen) k.Keys({key});
      });
    steps.push_back([](KitScreen& k) { k.Keys({keys::F(1)}); });
    steps.push_back([](KitScreen& k) { k.Keys({keys::kEsc}); });   // the help window
    steps.push_back([](KitScreen& k) { k.Keys({keys::kEsc}); });   // the screen
    // In the one field, range and whole message cases the search type dialog is still beneath the
    // screen and takes this last Escape.
    steps.push_back([](KitScreen& k) { k.Keys({keys::kEsc}); });   // the search type, when open
    s.Steps(steps);
    if (c.sort) {
      ASSERT_TRUE(SortFieldDialogInit(*base));
    } else {
      ASSERT_TRUE(SearchTypeDialogInit(*base, *viewer));
    }
    // Shot 0 is taken before any step. With no keys to the screen F1 is the first step and its
    // help is in shot 1; with them F1 comes second, so shot 2.
    const std::size_t helpShot = c.toScreen.empty() ? 1 : 2;
    // Stops here when the dialog ended early, before the shot is indexed.
    ASSERT_GT(s.Shots().size(), helpShot);
    EXPECT_NE(s.Shots()[helpShot].find(c.shown), std::string::npos) << s.Shots()[helpShot];
  }
}

}  // namespace
}  // namespace lettrium::app::test
