// tests/app/viewer/locks_posix_test.cpp: the viewer and Browse For Messages on a shared base
// while another station, a process of its own, holds the base's write (or read) lock past the
// retry rule.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/viewer/browse_for_messages.h"
#include "platform/kit/keys.h"
#include "platform/rtl/clock.h"
#include "tests/app/viewer/viewer_fixture.h"
#include "tests/support/lock_station_posix.h"

namespace lettrium::app::test {
namespace {

using lettrium::testing::LockingStation;


class Locks : public ViewerTest {
 protected:
  Locks() : ViewerTest(true) {
    // Checked at every redraw, not while waiting for a key: the script is the only input.
    Program().settings->refreshDelay = 0;
    Program().lockWaitLimit = 1500;
  }
  void Start() {
    station_ = std::make_unique<LockingStation>(dosName_);
    ASSERT_TRUE(station_->Started());
  }
  // A step: the other station takes the lock (or lets go), then the keys.
  // read: the read lock, which keeps this station from writing only.
  testing::KitScreen::Step Locked(std::vector<kit::KeyWord> keys, bool read = false) {
    return [this, keys, read](testing::KitScreen& s) {
      EXPECT_TRUE(read ? station_->ReadLock() : station_->Lock());
      for (kit::KeyWord k : keys) s.Script().PushKey(k);
    };
  }
  // pauseMs: the user waits that long before the keys.
  testing::KitScreen::Step Unlocked(std::vector<kit::KeyWord> keys, std::uint32_t pauseMs = 0) {
    return [this, keys, pauseMs](testing::KitScreen& s) {
      EXPECT_TRUE(station_->Unlock());
      rtl::Delay(pauseMs);
      for (kit::KeyWord k : keys) s.Script().PushKey(k);
    };
  }
  int ShotCount(const std::string& text) const {
    int n = 0;
    for (const std::string& shot : screen_.Shots()) n += shot.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  std::unique_ptr<LockingStation> station_;
};

constexpr const char* kQuestion = "A lock prevents the operation.  Try operation again?";

// How many of the shots show the lock question.
int Questions(const testing::KitScreen& s) {
  int n = 0;
  for (const std::string& shot : s.Shots()) n += shot.find(kQuestion) != std::string::npos ? 1 : 0;
  return n;
}

// A delete or a save that meets the other station's lock asks once; No gives "Too Many Retries",
// keeps the message as it was and the screen as the user left it; once the station lets go the
// same command goes through.
TEST_F(Locks, ADeleteOrSaveThatMeetsAnotherStationsLockAsksOnceAndLosesNothing) {
  MakeBase({{"1"}, {"2"}, {"3"}});
  Start();
  // Shots: 0 the viewer, 1 the delete question, 2 the lock question, 3 "Too Many Retries",
  // 4 "Error deleting current message.", 5 the viewer, 6 the delete question again, 7 the viewer.
  RunViewer({Locked({Alt('D')}), Keys({'y'}), Keys({Alt('N')}), Keys({kEnter}), Keys({kEnter}), Unlocked({Alt('D')}),
             Keys({'y'})});
  ASSERT_EQ(screen_.Shots().size(), 8u);
  EXPECT_TRUE(ShotHas(1, "Delete the current message?")) << screen_.Shots()[1];
  EXPECT_TRUE(ShotHas(2, kQuestion)) << screen_.Shots()[2];
  EXPECT_TRUE(ShotHas(3, "Too Many Retries")) << screen_.Shots()[3];
  EXPECT_TRUE(ShotHas(4, "Error deleting current message.")) << screen_.Shots()[4];
  EXPECT_EQ(Questions(screen_), 1);
  // Still on the message it showed, which is still there.
  EXPECT_EQ(NumberIn(5), "1") << screen_.Shots()[5];
  EXPECT_TRUE(ShotHas(5, "Messages: 3")) << screen_.Shots()[5];
  EXPECT_EQ(NumberIn(7), "2") << screen_.Shots()[7];
  EXPECT_TRUE(ShotHas(7, "Messages: 2")) << screen_.Shots()[7];
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"2", "3"}));

  // A changed subject saved while the station holds the lock: asked once, No keeps the edit
  // on the screen in Edit; F10 after the station let go saves it. Or Yes once it let go.
  for (const bool yesAfterRelease : {false, true}) {
    SCOPED_TRACE(yesAfterRelease ? "Yes once the station let go" : "No, then F10 once it let go");
    const std::string subject = yesAfterRelease ? "Second try" : "Mine";
    std::vector<testing::KitScreen::Step> steps{Keys({Alt('E')}), Keys({Alt('J'), kCtrlY}), Type(subject),
                                                Locked({kF10})};
    if (yesAfterRelease) {
      steps.push_back(Unlocked({Alt('Y')}));
    } else {
      steps.push_back(Keys({Alt('N')}));
      steps.push_back(Keys({kEnter}));
      steps.push_back(Unlocked({kF10}));
    }
    RunViewer(steps);
    const std::size_t after = yesAfterRelease ? 5 : 7;   // the viewer after the save
    ASSERT_EQ(screen_.Shots().size(), after + 1);
    EXPECT_TRUE(ShotHas(4, kQuestion)) << screen_.Shots()[4];
    EXPECT_EQ(Questions(screen_), 1);
    if (!yesAfterRelease) {
      EXPECT_TRUE(ShotHas(5, "Too Many Retries")) << screen_.Shots()[5];
      EXPECT_TRUE(ShotHas(6, subject) && ShotHas(6, "Save") && !ShotHas(6, "First")) << screen_.Shots()[6];
      EXPECT_EQ(ShotCount("Record"), 0);
    }
    EXPECT_TRUE(ShotHas(after, subject) && ShotHas(after, "First")) << screen_.Shots()[after];
    EXPECT_EQ(Numbers(6), (std::vector<std::string>{"2", "3"})) << "key 6 (subject) changed before the save";
    ASSERT_TRUE(Base().FindKeyExact(3, NumTextToKey("2")));
    EXPECT_EQ(Program().currentMessage->subject.Str(), subject);
    Base().GoFirst();
  }
  EXPECT_EQ(CheckClean(), "");
}

// Moving to the next or the last message while the station holds the lock: asked once (after the
// silent waits of the retry rule), No stays on the message shown; once it let go the step works.
TEST_F(Locks, AStepThatMeetsTheLockAsksOnceAndStaysOnTheMessage) {
  MakeBase({{"1"}, {"2"}, {"3"}});
  Start();
  for (const kit::KeyWord step : {Alt('X'), Alt('L')}) {
    SCOPED_TRACE(step == Alt('X') ? "next" : "last");
    // Shots: 0 the viewer, 1 the lock question, 2 "Too Many Retries", 3 the viewer, 4 after the
    // step once the station let go.
    RunViewer({Locked({step}), Keys({Alt('N')}), Keys({kEnter}), Unlocked({step})});
    ASSERT_EQ(screen_.Shots().size(), 5u);
    EXPECT_TRUE(ShotHas(1, kQuestion)) << screen_.Shots()[1];
    EXPECT_TRUE(ShotHas(2, "Too Many Retries")) << screen_.Shots()[2];
    EXPECT_EQ(Questions(screen_), 1);
    EXPECT_EQ(NumberIn(3), "1") << screen_.Shots()[3];
    EXPECT_EQ(NumberIn(4), step == Alt('X') ? "2" : "3") << screen_.Shots()[4];
  }
}

// The host's clocks, put back in place of the screen's still clock: the other station really
// holds the lock while this one waits.
class RealClock final : public rtl::ClockSource {
 public:
  std::uint64_t MonotonicMs() override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  }
  void Now(rtl::CalendarDate& date, rtl::TimeOfDay& time) override {
    const std::uint64_t ms = MonotonicMs();
    date = rtl::CalendarDate{2026, 6, 1, 1};
    time = rtl::TimeOfDay{static_cast<std::uint8_t>(ms / 3600000 % 24), static_cast<std::uint8_t>(ms / 60000 % 60),
                          static_cast<std::uint8_t>(ms / 1000 % 60), static_cast<std::uint8_t>(ms / 10 % 100)};
  }
  void SleepMs(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// On the real clock: a step, a save, a delete and a browse each meet the other station's write
// lock, which it keeps for as long as the test lets it. The question comes after about the retry
// rule's 1.5 seconds, the engine's own waits for the lock counted in (not after 33 of the
// engine's time-outs); each answer leaves the messages as they were. The bound asserted is
// generous: it tells a question after the retry rule from one after tens of seconds.
TEST_F(Locks, TheQuestionComesAfterTheRetryRuleOnTheRealClock) {
  MakeBase({{"1"}, {"2"}, {"3"}});
  Start();
  RealClock real;
  const rtl::ScopedClock use(real);
  struct Case {
    const char* name;
    std::vector<std::vector<kit::KeyWord>> before;   // steps before the station locks
    std::vector<kit::KeyWord> command;               // the keys that meet the lock
    std::vector<std::vector<kit::KeyWord>> after;    // steps after No
  };
  const Case cases[] = {
      {"next message", {}, {Alt('X')}, {{kEnter}}},
      // "Too Many Retries", "Error deleting current message."
      {"delete", {{Alt('D')}}, {'y'}, {{kEnter}, {kEnter}}},
      // "Too Many Retries"; the edit kept is thrown away.
      {"save", {{Alt('E')}, {Alt('J'), kCtrlY}, {'M', 'i', 'n', 'e'}}, {kF10}, {{kEnter}, {kit::key::kEsc}, {'n'}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t sentAt = 0, askedAfterMs = 0;
    std::vector<testing::KitScreen::Step> steps;
    for (const auto& keys : c.before) steps.push_back(Keys(keys));
    steps.push_back([&](testing::KitScreen& s) {
      EXPECT_TRUE(station_->Lock());
      sentAt = real.MonotonicMs();
      for (kit::KeyWord k : c.command) s.Script().PushKey(k);
    });
    // The station lets go as the user answers No.
    steps.push_back([&](testing::KitScreen& s) {
      askedAfterMs = real.MonotonicMs() - sentAt;
      EXPECT_TRUE(station_->Unlock());
      s.Script().PushKey(Alt('N'));
    });
    for (const auto& keys : c.after) steps.push_back(Keys(keys));
    RunViewer(steps);
    const std::size_t asked = c.before.size() + 1;
    ASSERT_GT(screen_.Shots().size(), asked);
    EXPECT_TRUE(ShotHas(asked, kQuestion)) << screen_.Shots()[asked];
    EXPECT_EQ(Questions(screen_), 1);
    EXPECT_LT(askedAfterMs, 10000u) << "the question came " << askedAfterMs << " ms after the command";
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Numbers(6), (std::vector<std::string>{"1", "2", "3"}));
  }
  EXPECT_EQ(CheckClean(), "");
}

class LockedBrowsing : public Locks {
 protected:
  LockedBrowsing() { Program().settings->browser = kBrowserEnhanced; }
  // Row r (from 1) of the list in a shot.
  std::string ListRow(std::size_t shot, int r) const { return screen_.ShotRow(shot, r + 2); }
};

// A row whose record the other station keeps locked shows so and cannot be marked: the buffer
// would still hold another row's message. Once the station let go, the row reads again and
// the mark deletes the right message.
TEST_F(LockedBrowsing, ALockedRowShowsSoAndTakesNoMarkUntilTheStationLetsGo) {
  MakeBase({{"1"}, {"2"}, {"3"}});
  Start();
  // Shots: 0 the viewer, 1 the list, 2 after Space under the lock, 3 after Up and Space once the
  // station let go, 4 the delete question, 5 the list after the delete.
  RunViewer({Keys({Alt('B')}), Locked({kSpace}), Unlocked({kUp, kSpace}), Keys({Alt('L')}), Keys({'y'}),
             Keys({Alt('D')})});
  ASSERT_GE(screen_.Shots().size(), 7u);
  EXPECT_NE(ListRow(1, 1).find(" 1 "), std::string::npos) << screen_.Shots()[1];
  EXPECT_NE(ListRow(2, 1).find("Record is locked."), std::string::npos) << screen_.Shots()[2];
  EXPECT_FALSE(ShotHas(2, "\u221A")) << screen_.Shots()[2];
  EXPECT_NE(ListRow(3, 1).find("\u221A 1 "), std::string::npos) << screen_.Shots()[3];
  EXPECT_TRUE(ShotHas(4, "Are you sure you want to delete ALL marked records?")) << screen_.Shots()[4];
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(CheckClean(), "");
}

// A group delete that meets the other station's lock asks once for all its marks; No ends it
// and deletes nothing. The list, shown locked meanwhile, comes back at the first key once the
// station let go.
TEST_F(LockedBrowsing, AGroupDeleteThatMeetsALockAsksOnceAndNoEndsIt) {
  MakeBase({{"1"}, {"2"}, {"3"}, {"4"}});
  Start();
  // Shots: 0 the viewer, 1 the list, 2 three marked, 3 the delete question, 4 the lock
  // question, 5 "Too Many Retries", 6 the list while locked, 7 a while after the station let go,
  // after Down (the key that brings the rows back; on the last row it moves nothing), Up and
  // Space, 8 the delete question, 9 the list after the delete.
  RunViewer({Keys({Alt('B')}), Keys({kSpace, kSpace, kSpace}), Locked({Alt('L')}), Keys({'y'}), Keys({Alt('N')}),
             Keys({kEnter}), Unlocked({kDown, kUp, kSpace}, 1500), Keys({Alt('L')}), Keys({'y'}), Keys({Alt('D')})});
  ASSERT_GE(screen_.Shots().size(), 10u);
  EXPECT_TRUE(ShotHas(3, "Are you sure you want to delete ALL marked records?")) << screen_.Shots()[3];
  EXPECT_TRUE(ShotHas(4, kQuestion)) << screen_.Shots()[4];
  EXPECT_TRUE(ShotHas(5, "Too Many Retries")) << screen_.Shots()[5];
  EXPECT_EQ(Questions(screen_), 1);
  EXPECT_TRUE(ShotHas(6, "Record is locked.")) << screen_.Shots()[6];
  // The rows again, the cursor moved up from 4 to 3, which is marked; the old marks are gone.
  EXPECT_FALSE(ShotHas(7, "Record is locked.")) << screen_.Shots()[7];
  EXPECT_TRUE(ShotHas(7, "\u221A 3 ")) << screen_.Shots()[7];
  EXPECT_FALSE(ShotHas(7, "\u221A 1 ") || ShotHas(7, "\u221A 2 ")) << screen_.Shots()[7];
  EXPECT_TRUE(ShotHas(8, "Are you sure you want to delete ALL marked records?")) << screen_.Shots()[8];
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"1", "2", "4"}));
  EXPECT_EQ(CheckClean(), "");
}

// On the real clock: Browse For Messages opened while the station holds the write lock shows its
// rows as locked within seconds (not an empty list after the retries of every row have each
// waited out the engine's time-outs), and the rows once the station let go.
TEST_F(LockedBrowsing, ALockedBaseShowsLockedRowsWithinSecondsOnTheRealClock) {
  MakeBase({{"1"}, {"2"}, {"3"}});
  Start();
  RealClock real;
  const rtl::ScopedClock use(real);
  std::uint64_t sentAt = 0, shownAfterMs = 0;
  RunViewer({[&](testing::KitScreen& s) {
               EXPECT_TRUE(station_->Lock());
               sentAt = real.MonotonicMs();
               s.Script().PushKey(Alt('B'));
             },
             [&](testing::KitScreen& s) {
               shownAfterMs = real.MonotonicMs() - sentAt;
               s.Script().PushKey(kit::key::kEsc);
             }});
  ASSERT_GE(screen_.Shots().size(), 2u);
  EXPECT_TRUE(ShotHas(1, "Record is locked.")) << screen_.Shots()[1];
  EXPECT_LT(shownAfterMs, 10000u) << "the list came " << shownAfterMs << " ms after Alt-B";
  EXPECT_TRUE(station_->Unlock());
}

// The station holds the read lock: the marked rows read, and the first delete asks at once; No
// ends the group delete with nothing deleted and the list still shown.
TEST_F(LockedBrowsing, AGroupDeleteThatMeetsAReadLockAsksOnceForAllItsMarks) {
  MakeBase({{"1"}, {"2"}, {"3"}, {"4"}});
  Start();
  // Shots: 0 the viewer, 1 the list, 2 three marked, 3 the delete question, 4 the lock
  // question, 5 "Too Many Retries", 6 the list.
  RunViewer({Keys({Alt('B')}), Keys({kSpace, kSpace, kSpace}), Locked({Alt('L')}, true), Keys({'y'}),
             Keys({Alt('N')}), Keys({kEnter}), Unlocked({Alt('D')})});
  ASSERT_EQ(screen_.Shots().size(), 8u);
  EXPECT_TRUE(ShotHas(4, kQuestion)) << screen_.Shots()[4];
  EXPECT_TRUE(ShotHas(5, "Too Many Retries")) << screen_.Shots()[5];
  EXPECT_EQ(Questions(screen_), 1);
  for (int r = 1; r <= 4; ++r)
    EXPECT_NE(ListRow(6, r).find("   " + std::to_string(r) + " "), std::string::npos) << screen_.Shots()[6];
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(CheckClean(), "");
}

}  // namespace
}  // namespace lettrium::app::test
