// The DOS world's own rules on a fake host: share modes, record-lock rules and path
// resolution hold without POSIX underneath, so they live above the host seam.
#include "tests/support/memory_host_files.h"

#include <gtest/gtest.h>

#include "platform/dos/dos.h"
#include "tests/platform/dos/share_cases.h"

namespace lettrium::dos {
namespace {

class FakeHost : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_.PutFile("/msgs/Base.Dat", std::string(64, '.'));
    ASSERT_EQ(ConfigureDrives("C=/;D=/msgs"), kErrNone);
  }
  MemoryHostFiles disk_{4096};
  ScopedHost use_{disk_};
};

TEST_F(FakeHost, ShareModesFollowTheSameTable) {
  for (const test::ShareCase& c : test::kShareCases) {
    Handle a = 0, b = 0;
    ASSERT_EQ(Open("D:\\BASE.DAT", c.first, a), kErrNone);
    EXPECT_EQ(Open("c:\\MSGS\\base.dat", c.second, b), c.error)
        << std::hex << int(c.first) << " then " << int(c.second);
    if (c.error == kErrNone) {
      EXPECT_EQ(Close(b), kErrNone);
    }
    EXPECT_EQ(Close(a), kErrNone);
  }
  EXPECT_EQ(disk_.OpenHandles(), 0);
}

TEST_F(FakeHost, RecordLockRulesHoldAboveAHostThatMergesAHandlesOwnLocks) {
  Handle a = 0, b = 0;
  ASSERT_EQ(Open("D:\\BASE.DAT", kOpenReadWrite | kShareDenyNone, a), kErrNone);
  ASSERT_EQ(Open("D:\\BASE.DAT", kOpenReadWrite | kShareDenyNone, b), kErrNone);
  ASSERT_EQ(LockRegion(a, 0, 8), kErrNone);
  EXPECT_EQ(LockRegion(a, 4, 8), kErrLockViolation);   // the host would grant this one
  EXPECT_EQ(UnlockRegion(a, 0, 4), kErrLockViolation); // and cut this one
  EXPECT_EQ(LockRegion(b, 7, 1), kErrLockViolation);
  EXPECT_EQ(Close(a), kErrNone);
  EXPECT_EQ(LockRegion(b, 7, 1), kErrNone);
  EXPECT_EQ(Close(b), kErrNone);
}

TEST_F(FakeHost, AFullDiskGivesShortWrites) {
  Handle h = 0;
  ASSERT_EQ(Create("D:\\NEW.DAT", 0, h), kErrNone);
  EXPECT_TRUE(disk_.Exists("/msgs/NEW.DAT"));
  const std::vector<std::uint8_t> big(5000, 'x');
  std::size_t n = 0;
  ASSERT_EQ(Write(h, big, n), kErrNone);
  EXPECT_EQ(n, 4096u - 64u);
  ASSERT_EQ(Write(h, big, n), kErrNone);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(Close(h), kErrNone);
  DiskFree df;
  ASSERT_EQ(GetDiskFree(4, df), kErrNone);
  EXPECT_EQ(df.freeBytes, 0u);
}

}  // namespace
}  // namespace lettrium::dos
