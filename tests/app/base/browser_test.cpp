// The message browser: its rows and header, selecting a row, leaving with Escape, jumping to a
// typed letter, a key range.
#include <gtest/gtest.h>

#include "app/base/message_browser.h"
#include "tests/app/base/base_fixture.h"

namespace lettrium::app::test {
namespace {

namespace keys = screen::keys;
using testing::KitScreen;

const std::vector<Msg> kThree = {
    {1, "10", "NONE", "Alpha", "ANN", "BOB", 140002, "B1", "k1"},
    {1, "20", "10", "delta", "CY", "DI", 140001, "B2", "k2"},
    {2, "30", "NONE", "Gamma", "ED", "FAY", -1, "B3", ""},
};

class MessageBrowser : public BaseTest {
 protected:
  void SetUp() override {
    BaseTest::SetUp();
    // No refresh wait: the window waits for its keys as a window on a single station does.
    Program().settings->refreshDelay = 0;
    CreateWith(kThree);
    base_->SetCurrentKeyNr(1);
    base_->GoFirst();
  }
  // Browses with one step of keys; the screen the step answered.
  std::string Browse(std::vector<screen::KeyWord> k, std::string_view low = "", std::string_view high = "",
                     int key = 1) {
    screen_.Steps({[k](KitScreen& s) {
      for (screen::KeyWord w : k) s.Keys({w});
    }});
    BrowseMessages(*base_, " Browse For Messages ", low, high, key);
    return screen_.Shots().empty() ? std::string() : screen_.Shots()[0];
  }
};

TEST(MessageBrowserRefresh, ALongDelayIsCappedNeverWrapped) {
  struct Case { std::uint16_t seconds; std::uint32_t ms; };
  const Case cases[] = {{1, 1000}, {5, 5000}, {65, 65000}, {66, 65535}, {120, 65535}, {8192, 65535}, {9999, 65535}};
  for (const Case& c : cases) EXPECT_EQ(BrowserRefreshMs(c.seconds), c.ms) << c.seconds << " s";
}

TEST_F(MessageBrowser, ShowsTheRowsAndSelectingOneMakesItCurrent) {
  const std::string shot = Browse({keys::kDown, keys::kEnter});
  EXPECT_EQ(Cur().msgNumber.Str(), "20");
  EXPECT_EQ(base_->CurrentKey(), KeyOfCurrentMessage(1));
  EXPECT_NE(shot.find(" Browse For Messages "), std::string::npos) << shot;
  EXPECT_NE(shot.find(" Message  Ref #    Conf. Name     Subject"), std::string::npos) << shot;
  EXPECT_NE(shot.find(" 10       NONE     CONF1          Alpha                      ANN"), std::string::npos) << shot;
  EXPECT_NE(shot.find(" 30       NONE     CONF2          Gamma"), std::string::npos) << shot;
  EXPECT_NE(shot.find(" Sorted by Conference / Message Number"), std::string::npos) << shot;
  EXPECT_EQ(MessageBrowserHeader().size(), 178u);   // as long as a row
}

TEST_F(MessageBrowser, EscapeRestoresTheMessageThatWasCurrent) {
  Browse({keys::kDown, keys::kDown, keys::kEsc});
  EXPECT_EQ(Cur().msgNumber.Str(), "10");
}

TEST_F(MessageBrowser, ATypedLetterJumpsToTheFirstKeyFromIt) {
  base_->SetCurrentKeyNr(6);
  base_->GoFirst();
  Browse({static_cast<screen::KeyWord>('g'), keys::kEnter}, "", "", 6);
  EXPECT_EQ(Cur().subject.Str(), "Gamma");
}

TEST_F(MessageBrowser, ARangeShowsOnlyItsKeys) {
  const std::string conf1 = WordToKey(1);
  const std::string shot = Browse({keys::kDown, keys::kDown, keys::kEnter}, conf1, conf1 + std::string(4, '\xFF'));
  EXPECT_NE(shot.find("Alpha"), std::string::npos);
  EXPECT_NE(shot.find("delta"), std::string::npos);
  EXPECT_EQ(shot.find("Gamma"), std::string::npos);
  EXPECT_EQ(Cur().msgNumber.Str(), "20");   // the last row of the range
}

}  // namespace
}  // namespace lettrium::app::test
