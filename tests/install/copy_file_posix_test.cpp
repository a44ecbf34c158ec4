// Tests of the installer's file copy: what a copy keeps, and what a failed one leaves.
#include "install/copy_step.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "tests/install/install_fixture.h"
#include "tests/support/faulty_host_files.h"

namespace lettrium::install {
namespace {

using testing::InstallFixture;
namespace fs = std::filesystem;

// Checks InstCopyFile from scratch drive A: to C: for what a good copy preserves, which code each
// refusal gives, and what a failure leaves behind. Failures are injected through a faulty host, or
// come from real mounts when the test runs as root. Most tests end by counting work files with
// TemporaryFiles, since a copy must leave none whether it succeeds or not. CopyErrorText and
// CopyPercent are checked against tables of expected results.
std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  // The i / 251 term keeps the data from repeating every 256 bytes: byte 0 is 0, but byte 256 is
  // 1792 + 1, which is 1 in eight bits. A block written at the wrong place is then likely to show.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

// Files in a directory whose names the copy uses for its work in progress.
int TemporaryFiles(const fs::path& dir) {
  int n = 0;
  // Looks at this directory only, not below it, so a test that copies into a subdirectory must
  // pass that one.
  for (const auto& e : fs::directory_iterator(dir)) n += e.path().extension() == ".$$$";
  return n;
}

class CopyFileTest : public InstallFixture {};

TEST_F(CopyFileTest, KeepsBytesDateTimeAttributesAndTheExecuteBits) {
  // Three full buffers and a short last one, so the loop and its remainder are both used.
  const std::string bytes = Pattern(3 * kCopyBufferBytes + 123);
  Put(A() / "prog", bytes);
  // 400 days back, so a copy stamped with the current time cannot pass the two-second tolerance.
  const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(A() / "prog", stamp);
  ASSERT_EQ(::chmod((A() / "prog").c_str(), 0555), 0);   // read-only, executable
  // Starts at a value other than 0, so the check below shows that the call sets it.
  std::uint16_t same = 9;
  ASSERT_EQ(InstCopyFile("A:\\prog", "C:\\prog", same), 0);
  EXPECT_EQ(same, 0);
  EXPECT_EQ(Get(C() / "prog"), bytes);
  // DOS keeps times to two seconds.
  const auto diff = fs::last_write_time(C() / "prog") - fs::last_write_time(A() / "prog");
  EXPECT_LE(std::chrono::abs(std::chrono::duration_cast<std::chrono::seconds>(diff)).count(), 2);
  std::uint8_t attr = 0;
  // Asked for in capitals although the host file is "prog": DOS names are found in any letter
  // case.
  ASSERT_EQ(dos::GetAttributes("C:\\PROG", attr), dos::kErrNone);
  EXPECT_NE(attr & dos::kAttrReadOnly, 0);
  struct stat st {};
  ASSERT_EQ(::stat((C() / "prog").c_str(), &st), 0);
  // The execute bit has no DOS attribute, so it is checked on the host file itself.
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
  EXPECT_EQ(TemporaryFiles(C()), 0);
}

TEST_F(CopyFileTest, RefusalsReportTheirCodeAndLeaveTheDestinationAsItWas) {
  Put(A() / "F.TXT", "new");
  Put(C() / "RO.TXT", "old read-only");
  ASSERT_EQ(dos::SetAttributes("C:\\RO.TXT", dos::kAttrReadOnly), dos::kErrNone);
  // kCopySameFile stands for two refusals, and same tells them apart: 1 when the source does not
  // exist, 0 when source and destination are one file. The error text depends on both values.
  struct Case { const char* src; const char* dst; bool replaceReadOnly; std::uint16_t result, same; const char* text; };
  // The replaceReadOnly case has to stay last: it puts a copy of the writable F.TXT in place of
  // RO.TXT, after which the refusal in the case before it could not occur.
  const Case cases[] = {
      {"A:\\NOPE.TXT", "C:\\NOPE.TXT", false, kCopySameFile, 1, "The file A:\\NOPE.TXT does not exist!"},
      {"A:\\F.TXT", "C:\\NODIR\\F.TXT", false, 2, 0, "Unable to open the file C:\\NODIR\\F.TXT."},
      {"A:\\F.TXT", "C:\\RO.TXT", false, 2, 0, "Unable to open the file C:\\RO.TXT."},
      {"A:\\F.TXT", "C:\\RO.TXT", true, 0, 0, ""},   // the settings file after Yes
  };
  for (const Case& c : cases) {
    const std::string before = Get(C() / "RO.TXT");
    std::uint16_t same = 0;
    const std::uint16_t result = InstCopyFile(c.src, c.dst, same, c.replaceReadOnly);
    EXPECT_EQ(result, c.result) << c.src << " -> " << c.dst;
    EXPECT_EQ(same, c.same) << c.src << " -> " << c.dst;
    if (result != 0) {
      EXPECT_EQ(CopyErrorText(c.src, c.dst, result, same), c.text);
      EXPECT_EQ(Get(C() / "RO.TXT"), before);
    }
  }
  EXPECT_EQ(Get(C() / "RO.TXT"), "new");
  EXPECT_EQ(TemporaryFiles(C()), 0);
}

TEST_F(CopyFileTest, AFileCopiedOntoItselfIsLeftUntouchedUnderAnyName) {
  const std::string bytes = Pattern(50000);
  Put(A() / "SAME.DAT", bytes);
  // A: and B: map to one host directory, so B:\same.dat is the source under another drive and
  // letter case, which comparing the names would miss.
  ASSERT_EQ(dos::ConfigureDrives("C=" + C().string() + ";A=" + A().string() + ";B=" + A().string()), dos::kErrNone);
  for (const char* dst : {"A:\\SAME.DAT", "B:\\same.dat"}) {
    std::uint16_t same = 0;
    EXPECT_EQ(InstCopyFile("A:\\SAME.DAT", dst, same), kCopySameFile) << dst;
    EXPECT_EQ(same, 0) << dst;
    EXPECT_EQ(CopyErrorText("A:\\SAME.DAT", dst, kCopySameFile, 0),
              "An unknown error has occurred while copying the file A:\\SAME.DAT to " + std::string(dst) + ".");
    EXPECT_EQ(Get(A() / "SAME.DAT"), bytes) << dst;
    std::uint8_t attr = 0;
    ASSERT_EQ(dos::GetAttributes("A:\\SAME.DAT", attr), dos::kErrNone);
    EXPECT_EQ(attr & dos::kAttrReadOnly, 0) << "the test's flip is put back";
  }
  EXPECT_EQ(TemporaryFiles(A()), 0);
}

TEST_F(CopyFileTest, AFailureMidFileLeavesNoPartialFileAndKeepsTheOldOne) {
  // Four full buffers, so a fault in the second or third transfer falls in the middle of the file.
  const std::string bytes = Pattern(4 * kCopyBufferBytes);
  Put(A() / "BIG.DAT", bytes);
  // The result names the stage that failed: 3 reading, 4 writing, 7 finishing the file, be it the
  // flush or the rename.
  struct Case { const char* what; dos::Fault fault; std::uint16_t result; };
  const Case cases[] = {
      {"a read fails", {dos::FaultOp::kRead, 2, dos::kErrReadFault}, 3},
      {"a write fails", {dos::FaultOp::kWrite, 2, dos::kErrWriteFault}, 4},
      {"the disk fills", {dos::FaultOp::kWrite, 3, 0, true, true}, 4},
      {"the data never reaches the disk", {dos::FaultOp::kFlush, 1, dos::kErrWriteFault}, 7},
      {"the copy cannot take the destination's name", {dos::FaultOp::kRename, 1, dos::kErrAccessDenied}, 7},
  };
  // Every fault runs twice, without and with an earlier file at the destination; afterwards that
  // name must exist only if it did before.
  for (bool oldFile : {false, true}) {
    for (const Case& c : cases) {
      fs::remove(C() / "BIG.DAT");
      if (oldFile) Put(C() / "BIG.DAT", "the old copy");
      std::uint16_t same = 0, result = 0;
      {
        dos::FaultyHostFiles faulty(dos::RealHost(), {c.fault});
        dos::ScopedHost use(faulty);
        result = InstCopyFile("A:\\BIG.DAT", "C:\\BIG.DAT", same);
        EXPECT_TRUE(faulty.Fired()) << c.what;
      }
      EXPECT_EQ(result, c.result) << c.what;
      EXPECT_EQ(fs::exists(C() / "BIG.DAT"), oldFile) << c.what;
      if (oldFile) {
        EXPECT_EQ(Get(C() / "BIG.DAT"), "the old copy") << c.what;
      }
      EXPECT_EQ(TemporaryFiles(C()), 0) << c.what;
      EXPECT_EQ(Get(A() / "BIG.DAT"), bytes) << c.what;
    }
  }
}

// A real small disk, and a source on a read-only mount; both need root and a kernel that
// lets us mount.
class MountedCopyTest : public InstallFixture {
 protected:
  void TearDown() override {
    // MNT_DETACH takes the mount out of the tree at once, even if a file on it is still open.
    for (const fs::path& p : mounted_) ::umount2(p.c_str(), MNT_DETACH);
    InstallFixture::TearDown();
  }
  bool Mount(const char* source, const fs::path& at, const char* type, unsigned long flags, const char* data) {
    fs::create_directories(at);
    if (::mount(source, at.c_str(), type, flags, data) != 0) return false;
    // Recorded only after the mount succeeded, so TearDown detaches nothing that was never
    // mounted.
    mounted_.push_back(at);
    return true;
  }
  std::vector<fs::path> mounted_;
};

TEST_F(MountedCopyTest, AFullDiskReportsTheWriteAndTheSpaceComesBack) {
  if (::geteuid() != 0 || !Mount("tmpfs", C() / "SMALL", "tmpfs", 0, "size=64k")) {
    GTEST_SKIP() << "mounting a 64 KiB tmpfs was refused: " << std::strerror(errno);
  }
  // 200 KiB cannot fit on the 64 KiB disk, so the system itself refuses a write; the code is the
  // same 4 as for the injected full disk.
  Put(A() / "HUGE.DAT", Pattern(200 * 1024));
  std::uint16_t same = 0;
  EXPECT_EQ(InstCopyFile("A:\\HUGE.DAT", "C:\\SMALL\\HUGE.DAT", same), 4);
  EXPECT_FALSE(fs::exists(C() / "SMALL" / "HUGE.DAT"));
  EXPECT_EQ(TemporaryFiles(C() / "SMALL"), 0);
  Put(A() / "FITS.DAT", Pattern(40 * 1024));   // the space the failed copy took is free again
  EXPECT_EQ(InstCopyFile("A:\\FITS.DAT", "C:\\SMALL\\FITS.DAT", same), 0);
}

TEST_F(MountedCopyTest, ASourceThatCannotBeChangedInstallsAgainOverItsOwnCopies) {
  // Written before the mount, because nothing can be written through it once it is read-only.
  Put(dir_.Path() / "src" / "A.TXT", "first");
  Put(dir_.Path() / "src" / "B.TXT", "second");
  const fs::path ro = A() / "RO";
  // Two calls are needed, since Linux ignores MS_RDONLY on the call that makes a bind mount; the
  // remount applies it.
  if (::geteuid() != 0 || !Mount((dir_.Path() / "src").c_str(), ro, nullptr, MS_BIND, nullptr) ||
      ::mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    GTEST_SKIP() << "a read-only bind mount was refused: " << std::strerror(errno);
  }
  ASSERT_NE(dos::SetAttributes("A:\\RO\\A.TXT", dos::kAttrReadOnly), dos::kErrNone) << "the mount is not read-only";
  // The second round meets the first round's copies, which have equal contents but are separate
  // files and must not be taken for the source.
  for (int round = 1; round <= 2; ++round) {
    for (const char* name : {"A.TXT", "B.TXT"}) {
      std::uint16_t same = 0;
      EXPECT_EQ(InstCopyFile(std::string("A:\\RO\\") + name, std::string("C:\\") + name, same), 0)
          << name << " round " << round;
      EXPECT_EQ(same, 0) << name << " round " << round;
    }
  }
  EXPECT_EQ(Get(C() / "B.TXT"), "second");
}

TEST(CopyPercent, CountsInThirtyTwoBits) {
  struct Case { std::uint32_t done, total, percent; };
  // Fractions are dropped: 1 of 14 is 7.14 and gives 7. In 16 bits 700 * 100 would wrap to 4464
  // and give 4. A total of 0 gives 0 instead of a division by zero, and 5 of 4 is held at 100.
  const Case cases[] = {
      {1, 14, 7}, {2, 14, 14}, {14, 14, 100},   // 3, 7 and 50 bar cells
      {700, 1000, 70},                          // 700 * 100 passes 16 bits
      {70000, 70000, 100}, {0, 0, 0}, {5, 4, 100},
  };
  for (const Case& c : cases) EXPECT_EQ(CopyPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

}  // namespace
}  // namespace lettrium::install
