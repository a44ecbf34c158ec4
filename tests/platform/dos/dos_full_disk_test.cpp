// A full device gives a short write and no error, as DOS reports it.
#include "platform/dos/dos.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/dos/dos_test_util.h"

namespace lettrium::dos {
namespace {

using test::TempDir;

TEST(FullDisk, DevFullTakesNothingAndReportsNoError) {
  ASSERT_EQ(ConfigureDrives("C=/dev"), kErrNone);
  Handle h = 0;
  ASSERT_EQ(Open("C:\\FULL", kOpenWrite | kShareDenyNone, h), kErrNone);
  const std::vector<std::uint8_t> data(4096, 'x');
  std::size_t n = 99;
  EXPECT_EQ(Write(h, data, n), kErrNone);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(Close(h), kErrNone);
}

// A small tmpfs that really fills up; needs root and a kernel that lets us mount.
class TmpfsDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "a real full disk needs root to mount a tmpfs";
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "mounting a 64 KiB tmpfs was refused: " << std::strerror(errno);
    }
    mounted_ = true;
    ASSERT_EQ(ConfigureDrives("C=" + dir_.path()), kErrNone);
  }
  void TearDown() override {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  TempDir dir_;
  bool mounted_ = false;
};

TEST_F(TmpfsDisk, AWriteThatRunsOutOfSpaceIsShortAndTheNextPutsNothing) {
  Handle h = 0;
  ASSERT_EQ(Create("C:\\FILL.DAT", 0, h), kErrNone);
  const std::vector<std::uint8_t> data(256 * 1024, 'x');
  std::size_t first = 0, second = 99;
  ASSERT_EQ(Write(h, data, first), kErrNone);
  EXPECT_GT(first, 0u);
  EXPECT_LT(first, data.size());
  ASSERT_EQ(Write(h, data, second), kErrNone);
  EXPECT_EQ(second, 0u);
  std::uint32_t size = 0;
  ASSERT_EQ(Seek(h, 0, SeekFrom::kEnd, size), kErrNone);
  EXPECT_EQ(size, first);                      // what was reported is what is there
  EXPECT_EQ(Close(h), kErrNone);
  DiskFree df;
  ASSERT_EQ(GetDiskFree(3, df), kErrNone);
  EXPECT_LT(df.freeBytes, 4096u);
}

}  // namespace
}  // namespace lettrium::dos
