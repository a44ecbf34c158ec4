// The network services: presence, record locks through both NetWare paths and MS-Net, the
// NetWare result words, and the station name.
#include "platform/net/net.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/rtl/clock.h"
#include "tests/support/scratch_dir.h"

namespace lettrium::net {
namespace {

// Two handles on one file: two stations as far as record locks go (each handle is an open
// file of its own, and the host's locks conflict between open files).
class TwoHandles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    ASSERT_EQ(dos::HostPathToDos(dir_ / "BASE.DIA", path_), 0);
    dos::Handle h = 0;
    ASSERT_EQ(dos::Create(path_, 0, h), 0);
    ASSERT_EQ(dos::Close(h), 0);
    const std::uint8_t mode = dos::kOpenReadWrite | dos::kShareDenyNone;
    ASSERT_EQ(dos::Open(path_, mode, a_), 0);
    ASSERT_EQ(dos::Open(path_, mode, b_), 0);
  }
  void TearDown() override {
    (void)dos::Close(a_);
    (void)dos::Close(b_);
  }
  testing::ScratchDir dir_;
  std::string path_;
  dos::Handle a_ = 0, b_ = 0;
};

TEST(NetPresence, MsNetAnswersAndTheHostRequesterIsFound) {
  EXPECT_TRUE(MsNetPresent());
  EXPECT_EQ(NetUnitInit(), kNwOk);
  EXPECT_EQ(NetWareShellMode(), NetWareMode::kRequester);
  EXPECT_NE(NetWareVersion(), 0);
  ScopedNetWare none(NetWareMode::kNone);
  EXPECT_EQ(NetUnitInit(), kNwNotPresent);
  EXPECT_EQ(NetWareVersion(), 0);
}

TEST_F(TwoHandles, MsNetLocksExcludeOverlapsUntilUnlocked) {
  ASSERT_EQ(MsNetLock(a_, 0x7FFFFFFF - 3, 1), 0);
  EXPECT_EQ(MsNetLock(b_, 0x7FFF0001, 65535), dos::kErrLockViolation);   // covers the byte
  EXPECT_EQ(MsNetLock(b_, 0x7FFFFFFF - 4, 1), 0);                        // the neighbour is free
  EXPECT_EQ(MsNetUnlock(b_, 0x7FFFFFFF - 3, 1), dos::kErrLockViolation); // not b's lock
  ASSERT_EQ(MsNetUnlock(a_, 0x7FFFFFFF - 3, 1), 0);
  EXPECT_EQ(MsNetLock(b_, 0x7FFFFFFF - 3, 1), 0);
}

// Each path reports a held record as completion code 0xFF in its own result range, and names
// its own functions.
TEST_F(TwoHandles, NetWareResultsFollowTheShellOrTheRequester) {
  struct Case {
    NetWareMode mode;
    std::uint16_t locked, badHandle, lockFn, clearFn;
  };
  for (const Case& c : {Case{NetWareMode::kRequester, 0x89FF, 0x8801, 0x1A01, 0x1E00},
                        Case{NetWareMode::kShell, 0x81FF, 0x8101, 0xBC01, 0xBE00}}) {
    ScopedNetWare nw(c.mode);
    EXPECT_EQ(NetWareLockFunction(), c.lockFn);
    EXPECT_EQ(NetWareClearFunction(), c.clearFn);
    ASSERT_EQ(NetWareLockRecord(a_, 3, 100, 0), kNwOk);
    EXPECT_EQ(NetWareLockRecord(b_, 50, 4, 0), c.locked);
    EXPECT_EQ(NetWareLockRecord(999, 500, 4, 0), c.badHandle);
    ASSERT_EQ(NetWareClearRecord(a_, 3, 100), kNwOk);
    EXPECT_EQ(NetWareLockRecord(b_, 50, 4, 0), kNwOk);
    EXPECT_EQ(NetWareClearRecord(b_, 50, 4), kNwOk);
  }
  ScopedNetWare none(NetWareMode::kNone);
  EXPECT_EQ(NetWareLockRecord(a_, 3, 1, 0), kNwNotPresent);
  EXPECT_EQ(NetWareClearRecord(a_, 3, 1), kNwNotPresent);
}

// A time-out in clock ticks keeps trying for that long, then gives up with the held record.
TEST_F(TwoHandles, NetWareTimeOutRetriesForItsTicks) {
  rtl::ManualClock clock({2026, 12, 31}, {10, 0, 0, 0});
  rtl::ScopedClock use(clock);
  ASSERT_EQ(NetWareLockRecord(a_, 3, 1, 0), kNwOk);
  const std::uint64_t start = clock.MonotonicMs();
  EXPECT_EQ(NetWareLockRecord(b_, 3, 1, 10) & 0xFF, kNwRecordLocked);
  EXPECT_GE(clock.MonotonicMs() - start, 10u * 55);
  EXPECT_LT(clock.MonotonicMs() - start, 12u * 55);
}

TEST(NetStation, NameIsHostAndProcess) {
  const std::string name = StationName();
  const std::string pid = ":" + std::to_string(getpid());
  ASSERT_GT(name.size(), pid.size());
  EXPECT_EQ(name.substr(name.size() - pid.size()), pid);
}

}  // namespace
}  // namespace lettrium::net
