// The whole-message search with FastSearch on a shared base while another station, a process of
// its own, holds the base's write lock: the search's read lock waits, then asks; No searches
// nothing and leaves nothing, Yes after the station lets go searches everything and lets go of
// the read lock before the results are shown.
#include "app/search/message_search.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/base/message_base.h"
#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "platform/kit/keys.h"
#include "tests/app/search/search_fixture.h"
#include "tests/support/lock_station_posix.h"

namespace lettrium::app::test {
namespace {

using kit::key::Alt;
using lettrium::testing::LockingStation;
constexpr kit::KeyWord kEnter = kit::key::kEnter, kEsc = kit::key::kEsc;
constexpr const char* kQuestion = "A lock prevents the operation.  Try operation again?";

class StationSearch : public SearchFixture {
 protected:
  StationSearch() { networkType_ = 2; }   // the MS-Net compatible network: bases are shared
  void SetUp() override {
    SearchFixture::SetUp();
    Program().lockWaitLimit = 300;
    // The browser checks for changes at every redraw, not while it waits for a key.
    Program().settings->refreshDelay = 0;
  }
  static int ShotsWith(const testing::KitScreen& s, const std::string& text) {
    int n = 0;
    for (const std::string& shot : s.Shots()) n += shot.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
};

TEST_F(StationSearch, FastSearchMeetingAnotherStationsLockAsksAndTheAnswerDecides) {
  MessageBasePtr base = MakeBase("MAIL.DAT", DesignedMessages());
  ASSERT_TRUE(base);
  ASSERT_TRUE(base->IsNetwork());
  // What the search finds with nobody in the way (and FastSearch off).
  std::multiset<std::string> expected;
  {
    MessageBasePtr result = MessageBaseCreate(Dos("FREE.DAT"));
    ASSERT_TRUE(result);
    const SearchStats st = CollectMatches(*base, MessageMatcher("hello", false), false, "", "", *result);
    ASSERT_GT(st.matches, 0);
    expected = NumbersIn(*result);
  }
  Program().settings->fastSearch = true;
  LockingStation station(Dos("MAIL.DAT"));
  ASSERT_TRUE(station.Started());
  ASSERT_TRUE(station.Lock());

  // No: the search does not run, says nothing of matches and leaves no result base.
  {
    const std::set<std::string> before = Files();
    testing::KitScreen s;
    s.Steps({[](testing::KitScreen& k) { k.Keys({Alt('N')}); },
             [](testing::KitScreen& k) { k.Keys({kEnter}); }, [](testing::KitScreen& k) { k.Keys({kEnter}); }});
    SearchEntireMessages(*base, viewer_, "hello", false, false, "", "");
    ASSERT_FALSE(s.Shots().empty());
    EXPECT_NE(s.Shots()[0].find(kQuestion), std::string::npos) << s.Shots()[0];
    EXPECT_EQ(ShotsWith(s, kQuestion), 1);
    EXPECT_EQ(ShotsWith(s, "No records were found"), 0);
    EXPECT_EQ(ShotsWith(s, " Search Results "), 0);
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(base->ReadLockCount(), 0);
  }

  // Yes once the station has let go: every match is found, and the read lock is gone before
  // the results are shown (the station takes the write lock while the browser is up).
  {
    const std::set<std::string> before = Files();
    bool lockedWhileBrowsing = false;
    testing::KitScreen s;
    s.Steps({[&](testing::KitScreen& k) {
               EXPECT_TRUE(station.Unlock());
               k.Keys({Alt('Y')});
             },
             [&](testing::KitScreen& k) {
               lockedWhileBrowsing = station.Lock() && station.Unlock();
               k.Keys({kEsc});
             },
             [](testing::KitScreen& k) { k.Keys({Alt('Q')}); }});
    SearchEntireMessages(*base, viewer_, "hello", false, false, "", "");
    ASSERT_EQ(s.Shots().size(), 3u);
    EXPECT_NE(s.Shots()[0].find(kQuestion), std::string::npos) << s.Shots()[0];
    EXPECT_NE(s.Shots()[1].find(" Search Results "), std::string::npos) << s.Shots()[1];
    EXPECT_NE(s.Shots()[2].find("Total: " + std::to_string(expected.size()) + " "), std::string::npos) << s.Shots()[2];
    EXPECT_TRUE(lockedWhileBrowsing);
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(base->ReadLockCount(), 0);
  }
  // The lock is free again: the station takes it.
  EXPECT_TRUE(station.Lock());
  EXPECT_TRUE(station.Unlock());
}

}  // namespace
}  // namespace lettrium::app::test
