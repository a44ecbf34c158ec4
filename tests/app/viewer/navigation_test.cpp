// tests/app/viewer/navigation_test.cpp: moving through the base, going to a number, and
// following replies to their originals and back.
#include <gtest/gtest.h>

#include "platform/kit/keys.h"
#include "tests/app/viewer/viewer_fixture.h"

namespace lettrium::app::test {
namespace {


class Navigation : public ViewerTest {};

// Each row: the commands given one after the other, and the number shown after each.
struct StepCase {
  const char* name;
  std::vector<kit::KeyWord> keys;
  std::vector<std::string> shown;
};

TEST_F(Navigation, StepsThroughTheBaseInKeyOrderInEveryDirection) {
  MakeBase({{"3"}, {"1"}, {"5"}, {"2"}, {"4"}});
  const std::vector<StepCase> cases = {
      {"next", {Alt('X'), Alt('X'), Alt('X')}, {"2", "3", "4"}},
      {"last, previous", {Alt('L'), Alt('V'), Alt('V')}, {"5", "4", "3"}},
      {"next, first", {Alt('X'), Alt('X'), Alt('F')}, {"2", "3", "1"}},
      {"previous wraps to the last", {Alt('V'), kEnter, Alt('V')}, {"", "5", "4"}},
      {"last, next wraps to the first", {Alt('L'), Alt('X'), kEnter}, {"5", "", "1"}},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<testing::KitScreen::Step> steps;
    for (kit::KeyWord k : c.keys) steps.push_back(Keys({k}));
    RunViewer(steps);
    ASSERT_EQ(screen_.Shots().size(), c.keys.size() + 1);
    EXPECT_EQ(NumberIn(0), "1") << "the viewer starts on the first message";
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
      if (c.shown[i].empty()) {
        // The wrap's information box waits for its answer.
        EXPECT_TRUE(ShotHas(i + 1, "Resetting to")) << screen_.Shots()[i + 1];
        continue;
      }
      EXPECT_EQ(NumberIn(i + 1), c.shown[i]) << "after command " << i + 1;
    }
  }
}

TEST_F(Navigation, AltKeysWorkFromAButtonAsFromTheText) {
  // The letters that are also the hot letters of the (protected) header fields' prompts.
  MakeBase({{"1"}, {"2"}, {"3"}});
  Program().settings->browser = kBrowserEnhanced;
  struct AltCase {
    char letter;
    std::vector<kit::KeyWord> before;   // from the text, to a message the command moves from
    const char* shows;                  // in the screen after the command ("#n": message n)
  };
  const AltCase cases[] = {
      {'B', {}, "Browse For Messages"},
      {'D', {}, "Delete the current message?"},
      {'F', {Alt('X'), Alt('X')}, "#1"},
      {'I', {}, " File Import "},
      {'N', {}, "Cancel"},
      {'O', {}, "Since this message is not a response"},
      {'R', {}, "No responses could be found to this message."},
      {'T', {}, " Sorting Field "},
      {'V', {Alt('X')}, "#1"},
  };
  for (const AltCase& c : cases) {
    SCOPED_TRACE(std::string("Alt-") + c.letter);
    std::vector<testing::KitScreen::Step> steps;
    for (kit::KeyWord k : c.before) steps.push_back(Keys({k}));
    steps.push_back(Keys({kit::key::kTab}));   // from the text to the first button, New
    steps.push_back(Keys({Alt(c.letter)}));
    steps.push_back(Keys({kit::key::kEsc}));
    RunViewer(steps);
    const std::size_t after = c.before.size() + 2;
    ASSERT_GT(screen_.Shots().size(), after);
    if (c.shows[0] == '#') {
      EXPECT_NE(NumberIn(after - 1), c.shows + 1) << "the command must move";
      EXPECT_EQ(NumberIn(after), c.shows + 1) << screen_.Shots()[after];
    } else {
      EXPECT_TRUE(ShotHas(after, c.shows)) << screen_.Shots()[after];
    }
  }
}

TEST_F(Navigation, GoToFindsANumberInAnyWritingAndRefusesOthers) {
  MakeBase({{"100"}, {"123"}, {"200"}});
  struct GoCase {
    const char* typed;
    const char* shown;   // after the command (and its box)
    bool notFound;
  };
  const GoCase cases[] = {
      {"123", "123", false}, {"0123", "123", false}, {" 200 ", "200", false},
      {"999", "100", true},  {"abc", "100", true},   {"  ", "100", true},
  };
  for (const GoCase& c : cases) {
    SCOPED_TRACE(c.typed);
    RunViewer({Keys({Alt('G')}), Type(c.typed), Keys({kEnter, kEnter}),
               Keys({kEnter})});
    // Shots: 0 the viewer, 1 the dialog, 2 typed, 3 after Enter (the box or the viewer).
    ASSERT_GE(screen_.Shots().size(), 5u);
    EXPECT_TRUE(ShotHas(1, "Go To Message #"));
    EXPECT_EQ(ShotHas(3, "The message number could not be found."), c.notFound) << screen_.Shots()[3];
    EXPECT_EQ(NumberIn(c.notFound ? 4 : 3), c.shown);
  }
}

// Up and Down in the Go To question move between its field and its buttons: Enter then presses
// the button Down or Up reached.
TEST_F(Navigation, UpAndDownMoveBetweenTheGoToFieldAndItsButtons) {
  MakeBase({{"100"}, {"123"}});
  struct UpDownCase {
    const char* name;
    std::vector<kit::KeyWord> keys;   // after the number is typed
    const char* shown;
  };
  const UpDownCase cases[] = {
      {"down to Ok", {kDown, kEnter}, "123"},
      {"down twice to Cancel", {kDown, kDown, kEnter}, "100"},
      {"down twice and up again to Ok", {kDown, kDown, kUp, kEnter}, "123"},
      {"up from the field to Cancel", {kUp, kEnter}, "100"},
  };
  for (const UpDownCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunViewer({Keys({Alt('G')}), Type("123"), Keys(c.keys)});
    // Shots: 0 the viewer, 1 the dialog, 2 typed, 3 after the keys.
    ASSERT_GE(screen_.Shots().size(), 4u);
    EXPECT_FALSE(ShotHas(3, "Go To Message #")) << screen_.Shots()[3];
    EXPECT_EQ(NumberIn(3), c.shown) << screen_.Shots()[3];
  }
}

TEST_F(Navigation, FollowsAReplyToItsOriginalAndBack) {
  MakeBase({{"10"}, {"11", "10"}, {"20"}, {"21", "20"}, {"30"}});
  // From 21 to its original 20; 20 has one reply: straight back to 21.
  RunViewer({Keys({Alt('G')}), Type("21"), Keys({kEnter, kEnter}), Keys({Alt('O')}),
             Keys({Alt('R')})});
  ASSERT_GE(screen_.Shots().size(), 6u);
  EXPECT_EQ(NumberIn(3), "21");
  EXPECT_EQ(NumberIn(4), "20");
  EXPECT_EQ(NumberIn(5), "21");
}

TEST_F(Navigation, ResponsesListEveryReplyWhateverTheSortKey) {
  MakeBase({{"10", "NONE", "Zeta"}, {"11", "10", "Alpha"}, {"12", "10", "Beta"}, {"13", "10", "Gamma"},
            {"14", "NONE", "Delta"}});
  for (int key : {1, 3, 6, 7}) {
    SCOPED_TRACE(key);
    Base().SetCurrentKeyNr(key);
    // Go to 10 and ask for its responses: a list of the three replies, in which the last row is
    // the third reply however far down the cursor is sent; Escape keeps the message.
    RunViewer({Keys({Alt('G')}), Type("10"), Keys({kEnter, kEnter}),
               Keys({Alt('R'), kDown, kDown, kDown, kDown, kDown, kEnter}), Keys({Alt('G')}), Type("10"),
               Keys({kEnter, kEnter}), Keys({Alt('R'), kit::key::kEsc})});
    ASSERT_GE(screen_.Shots().size(), 9u);
    EXPECT_EQ(NumberIn(3), "10");
    EXPECT_EQ(NumberIn(4), "13");
    EXPECT_EQ(NumberIn(8), "10");
  }
}

TEST_F(Navigation, MessagesWithoutRepliesOrOriginalsSayWhy) {
  // 10 answers nothing and has no reply; 11 answers 99, which is not in the base; 12 was written
  // without any number and must not take every message that answers nothing for its replies.
  MakeBase({{"10"}, {"11", "99"}, {"", ""}});
  RunViewer({Keys({Alt('O')}), Keys({kEnter}), Keys({Alt('R')}), Keys({kEnter}), Keys({Alt('X')}),
             Keys({Alt('R')}), Keys({kEnter}), Keys({Alt('X')}), Keys({Alt('O')}), Keys({kEnter})});
  ASSERT_GE(screen_.Shots().size(), 11u);
  EXPECT_EQ(NumberIn(0), "");   // the message without a number sorts first (number 0)
  EXPECT_TRUE(ShotHas(1, "Since this message is not a response"));
  EXPECT_TRUE(ShotHas(3, "No responses could be found to this message.")) << screen_.Shots()[3];
  EXPECT_EQ(NumberIn(5), "10");
  EXPECT_TRUE(ShotHas(6, "No responses could be found to this message."));
  EXPECT_EQ(NumberIn(8), "11");
  EXPECT_TRUE(ShotHas(9, "The original message could not be found.")) << screen_.Shots()[9];
  EXPECT_EQ(NumberIn(10), "11");
}

}  // namespace
}  // namespace lettrium::app::test
