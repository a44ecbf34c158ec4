// Lock retries against another station: silent waits up to the limit, then the question; a
// declined question ends the operation with 8100. Time is a test clock: nothing waits (the
// viewer's tests with a real second station and the real clock time the question for real).
#include <gtest/gtest.h>

#include <functional>

#include "tests/app/base/base_fixture.h"

namespace lettrium::app::test {
namespace {

namespace keys = screen::keys;
using testing::KitScreen;

// Counts the milliseconds slept and runs a hook once they reach a mark.
class CountingClock final : public rtl::ClockSource {
 public:
  CountingClock() : inner_(rtl::CalendarDate{2026, 6, 1, 1}, rtl::TimeOfDay{10, 0, 0, 0}) {}
  std::uint64_t MonotonicMs() override { return inner_.MonotonicMs(); }
  void Now(rtl::CalendarDate& date, rtl::TimeOfDay& time) override { inner_.Now(date, time); }
  void SleepMs(std::uint32_t ms) override {
    inner_.Advance(ms);
    slept += ms;
    if (hook && slept >= hookAt) {
      auto h = std::move(hook);
      hook = nullptr;
      h();
    }
  }
  std::uint64_t slept = 0;
  std::uint64_t hookAt = 0;
  std::function<void()> hook;

 private:
  rtl::ManualClock inner_;
};

// The base with its retry counters in view.
class Probe final : public MessageBase {
 public:
  using MessageBase::MessageBase;
  std::int32_t Waited() const { return LockWaitedMs(); }
  int silentWaits = 0;

 protected:
  bool AskLockRetry() override {
    const std::int32_t before = LockWaitedMs();
    const bool again = MessageBase::AskLockRetry();
    if (again && LockWaitedMs() > before) ++silentWaits;
    return again;
  }
};

class LockRetries : public BaseTest {
 protected:
  void SetUp() override {
    BaseTest::SetUp();
    Msg one, two;
    two.number = "2";
    CreateWith({one, two});
    base_.reset();
    probe_ = std::make_unique<Probe>(Dos("BASE.DAT"));
    ASSERT_TRUE(probe_->OpenBase());
    engine::IsamOpen(other_, Dos("BASE"), false, false, false, true);
    ASSERT_TRUE(engine::IsamOK) << engine::IsamError;
  }
  void TearDown() override {
    probe_.reset();
    if (other_ != nullptr) {
      if (engine::IsamIsLocked(other_)) engine::IsamUnlock(other_);
      engine::IsamClose(other_);
    }
    BaseTest::TearDown();
  }
  void HoldLock() {
    engine::IsamLock(other_);
    ASSERT_TRUE(engine::IsamOK) << engine::IsamError;
  }
  void Release() { engine::IsamUnlock(other_); }

  engine::FileBlockHandle other_ = nullptr;
  CountingClock clock_;
  std::unique_ptr<Probe> probe_;
};

constexpr std::string_view kQuestion = "A lock prevents the operation.  Try operation again?";

TEST_F(LockRetries, AShortLockIsWaitedOutWithoutAQuestion) {
  rtl::ScopedClock use(clock_);
  HoldLock();
  clock_.hookAt = 500;
  clock_.hook = [this] { Release(); };
  EXPECT_TRUE(probe_->ReadCurrent()) << engine::IsamError;
  EXPECT_GE(clock_.slept, 500u);
  EXPECT_TRUE(screen_.Shots().empty());
}

TEST_F(LockRetries, ALongLockAsksAfterTheLimitAndNoEndsWithTooManyRetries) {
  struct Case {
    std::uint16_t limit;
  };
  for (const Case c : {Case{1500}, Case{200}}) {
    SCOPED_TRACE(c.limit);
    Program().lockWaitLimit = c.limit;
    rtl::ScopedClock use(clock_);
    clock_.slept = 0;
    HoldLock();
    std::int32_t waitedAtQuestion = 0;
    std::uint64_t sleptAtQuestion = 0;
    screen_.Steps({[&](KitScreen& k) {
                     waitedAtQuestion = probe_->Waited();
                     sleptAtQuestion = clock_.slept;
                     k.Keys({keys::Alt('N')});
                   },
                   [](KitScreen& k) { k.Keys({keys::kEnter}); }});
    EXPECT_FALSE(probe_->ReadCurrent());
    EXPECT_EQ(engine::IsamError, 8100);
    ASSERT_EQ(screen_.Shots().size(), 2u) << screen_.Shots()[0];
    EXPECT_NE(screen_.Shots()[0].find(kQuestion), std::string::npos);
    EXPECT_EQ(waitedAtQuestion, c.limit);   // the waits add up to the limit exactly
    // Every wait counts, the engine's own between its lock tries too: the question comes after
    // the limit of time, not after the limit of silent waits each behind an engine time-out.
    EXPECT_GE(sleptAtQuestion, c.limit);
    EXPECT_LE(sleptAtQuestion, c.limit + 100u);
    EXPECT_NE(screen_.Shots()[1].find(" Isam Error # 8100 "), std::string::npos);
    EXPECT_NE(screen_.Shots()[1].find("Too Many Retries"), std::string::npos);
    Release();
  }
}

TEST_F(LockRetries, YesTriesAgainAndAWriteLockConflictAsksAtOnce) {
  rtl::ScopedClock use(clock_);
  *Program().savedMessage = Cur();
  Cur().subject = "Changed";
  HoldLock();
  int silentAtQuestion = -1;
  screen_.Steps({[&](KitScreen& k) {
    silentAtQuestion = probe_->silentWaits;
    Release();
    k.Keys({keys::Alt('Y')});
  }});
  EXPECT_TRUE(probe_->SaveCurrent()) << engine::IsamError;
  ASSERT_EQ(screen_.Shots().size(), 1u);
  EXPECT_NE(screen_.Shots()[0].find(kQuestion), std::string::npos);
  EXPECT_EQ(silentAtQuestion, 0);   // no silent waiting for the write lock
  EXPECT_TRUE(probe_->FindKeyExact(6, "CHANGED"));
}

}  // namespace
}  // namespace lettrium::app::test
