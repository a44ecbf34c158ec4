// Case-blind look-ups in large directories: what the DOS world keeps of a directory's listing
// between look-ups stays true under our own changes and the host's, and a look-up costs a few
// host calls however many files the directory holds.
#include "platform/dos/dos.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "platform/dos/host_files.h"
#include "tests/platform/dos/dos_test_util.h"

namespace lettrium::dos {
namespace {

namespace fs = std::filesystem;
using test::MakeHostDir;
using test::TempDir;
using test::WriteHostFile;

// Forwards to the real host and counts the calls: those that cost most (opens, stats,
// listings: `calls`, with the entries listed), and every one that reaches the host (`all`).
class CountingHost final : public HostFiles {
 public:
  DosError Open(const std::string& p, HostAccess a, HostCreate c, HostHandle& out) override {
    ++calls, ++all;
    return RealHost().Open(p, a, c, out);
  }
  DosError Close(HostHandle h) override { return ++all, RealHost().Close(h); }
  IoResult ReadAt(HostHandle h, std::uint64_t at, std::span<std::uint8_t> into) override { return ++all, RealHost().ReadAt(h, at, into); }
  IoResult WriteAt(HostHandle h, std::uint64_t at, std::span<const std::uint8_t> from) override { return ++all, RealHost().WriteAt(h, at, from); }
  DosError Truncate(HostHandle h, std::uint64_t n) override { return ++all, RealHost().Truncate(h, n); }
  DosError Size(HostHandle h, std::uint64_t& n) override { return ++all, RealHost().Size(h, n); }
  DosError Flush(HostHandle h) override { return ++all, RealHost().Flush(h); }
  DosError GetModTime(HostHandle h, std::int64_t& t) override { return ++all, RealHost().GetModTime(h, t); }
  DosError SetModTime(HostHandle h, std::int64_t t) override { return ++all, RealHost().SetModTime(h, t); }
  std::string PathOf(HostHandle h) override { return RealHost().PathOf(h); }   // no system call
  HostHandle StandardStream(int n) override { return RealHost().StandardStream(n); }
  bool IsTerminal(HostHandle h) override { return ++all, RealHost().IsTerminal(h); }
  DosError LockRange(HostHandle h, std::uint64_t at, std::uint64_t n, bool x) override { return ++all, RealHost().LockRange(h, at, n, x); }
  DosError UnlockRange(HostHandle h, std::uint64_t at, std::uint64_t n) override { return ++all, RealHost().UnlockRange(h, at, n); }
  DosError TestRange(HostHandle h, std::uint64_t at, std::uint64_t n, bool x, bool& c) override { return ++all, RealHost().TestRange(h, at, n, x, c); }
  DosError LockRangeWait(HostHandle h, std::uint64_t at, std::uint64_t n) override { return ++all, RealHost().LockRangeWait(h, at, n); }
  DosError Stat(const std::string& p, HostStat& out) override {
    ++calls, ++all;
    return RealHost().Stat(p, out);
  }
  DosError ListDir(const std::string& p, std::vector<HostDirEntry>& out) override {
    ++calls, ++all;
    const DosError e = RealHost().ListDir(p, out);
    listed += out.size();
    return e;
  }
  DosError ListNames(const std::string& p, std::vector<std::string>& out) override {
    ++calls, ++all;
    const DosError e = RealHost().ListNames(p, out);
    listed += out.size();
    return e;
  }
  DosError MakeDir(const std::string& p) override { return ++all, RealHost().MakeDir(p); }
  DosError RemoveDir(const std::string& p) override { return ++all, RealHost().RemoveDir(p); }
  DosError Remove(const std::string& p) override { return ++all, RealHost().Remove(p); }
  DosError Rename(const std::string& a, const std::string& b) override { return ++all, RealHost().Rename(a, b); }
  DosError SetReadOnly(const std::string& p, bool r) override { return ++all, RealHost().SetReadOnly(p, r); }
  DosError Space(const std::string& p, HostSpace& out) override { return ++all, RealHost().Space(p, out); }
  std::string CurrentDir() override { return RealHost().CurrentDir(); }
  std::string ExecutablePath() override { return RealHost().ExecutablePath(); }

  std::size_t calls = 0;
  std::size_t all = 0;
  std::size_t listed = 0;
};

// A directory time well in the past, so that a listing made now is trusted at once.
void MakeOld(const std::string& dir) {
  fs::last_write_time(dir, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

bool Exists(const std::string& dosPath, std::string* host = nullptr) {
  ResolvedPath rp;
  if (ResolvePath(dosPath, rp) != kErrNone) return false;
  if (host != nullptr) *host = rp.hostPath;
  return rp.exists;
}

class DosListing : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeHostDir(c_ / "Data");
    WriteHostFile(c_ / "Data/first.txt", "1");
    MakeOld(c_ / "Data");
    ASSERT_EQ(ConfigureDrives("C=" + c_.path()), kErrNone);
  }
  TempDir c_;
};

TEST_F(DosListing, LookUpsFollowOurChangesAndTheHostsWithoutRegardToCase) {
  std::string host;
  EXPECT_TRUE(Exists("C:\\DATA\\FIRST.TXT", &host));
  EXPECT_EQ(host, c_ / "Data/first.txt");
  EXPECT_FALSE(Exists("C:\\DATA\\LATER.TXT"));

  // The host adds a file behind our back: the directory's time moves on.
  WriteHostFile(c_ / "Data/Later.txt", "2");
  EXPECT_TRUE(Exists("C:\\DATA\\LATER.TXT", &host));
  EXPECT_EQ(host, c_ / "Data/Later.txt");

  // Our own create, rename and delete, looked up at once in another case.
  Handle h = 0;
  ASSERT_EQ(CreateNew("C:\\DATA\\MINE.DAT", 0, h), kErrNone);
  ASSERT_EQ(Close(h), kErrNone);
  EXPECT_TRUE(Exists("c:\\data\\mine.dat"));
  ASSERT_EQ(Rename("C:\\DATA\\MINE.DAT", "C:\\DATA\\OTHER.DAT"), kErrNone);
  EXPECT_FALSE(Exists("C:\\DATA\\mine.dat"));
  EXPECT_TRUE(Exists("C:\\DATA\\other.DAT"));
  ASSERT_EQ(Delete("c:\\data\\Other.dat"), kErrNone);
  EXPECT_FALSE(Exists("C:\\DATA\\OTHER.DAT"));
  ASSERT_EQ(MakeDir("C:\\DATA\\SUB"), kErrNone);
  EXPECT_TRUE(Exists("C:\\data\\sub\\..\\SUB"));
  ASSERT_EQ(RemoveDir("C:\\DATA\\SUB"), kErrNone);
  EXPECT_FALSE(Exists("C:\\DATA\\SUB"));

  // The host removes a file the kept listing still names: never answered as there.
  fs::remove(c_ / "Data/Later.txt");
  EXPECT_FALSE(Exists("C:\\DATA\\LATER.TXT"));

  // Another's change right after one of ours: the directory's time then lies past our
  // change (here set well past it), or before it when the host's clock is behind ours; the
  // new name is found either way, in its own case and in another.
  for (const int hours : {1, -1}) {
    SCOPED_TRACE(hours);
    Handle h = 0;
    ASSERT_EQ(CreateNew("C:\\DATA\\OURS.DAT", 0, h), kErrNone);
    ASSERT_EQ(Close(h), kErrNone);
    EXPECT_FALSE(Exists("C:\\DATA\\THEIRS.TXT"));   // the listing, kept up by our create
    WriteHostFile(c_ / "Data/THEIRS.TXT", "4");
    WriteHostFile(c_ / "Data/theirs.log", "5");
    fs::last_write_time(c_ / "Data", fs::file_time_type::clock::now() + std::chrono::hours(hours));
    EXPECT_TRUE(Exists("C:\\DATA\\THEIRS.TXT"));
    EXPECT_TRUE(Exists("C:\\DATA\\THEIRS.LOG", &host));
    EXPECT_EQ(host, c_ / "Data/theirs.log");
    ASSERT_EQ(Delete("C:\\DATA\\OURS.DAT"), kErrNone);
    fs::remove(c_ / "Data/THEIRS.TXT");
    fs::remove(c_ / "Data/theirs.log");
    MakeOld(c_ / "Data");
  }

  // A directory changed just now: a file the host adds within the same time step is found.
  MakeHostDir(c_ / "Fresh");
  EXPECT_FALSE(Exists("C:\\FRESH\\NEW.TXT"));
  WriteHostFile(c_ / "Fresh/New.Txt", "3");
  EXPECT_TRUE(Exists("C:\\FRESH\\NEW.TXT", &host));
  EXPECT_EQ(host, c_ / "Fresh/New.Txt");
}

TEST_F(DosListing, ALookUpCostsAFewHostCallsHoweverLargeTheDirectory) {
  constexpr int kFiles = 3000;
  MakeHostDir(c_ / "big");
  for (int i = 0; i < kFiles; ++i) WriteHostFile(c_ / ("big/f" + std::to_string(i) + ".dat"), "");
  MakeOld(c_ / "big");
  ASSERT_EQ(ChangeDir("C:\\BIG"), kErrNone);

  CountingHost counting;
  ScopedHost use(counting);
  // What an extraction does per member: find a free temporary name, delete the target, rename.
  for (int i = 0; i < kFiles; ++i) {
    Handle h = 0;
    ASSERT_EQ(CreateNew("ZIP00000.$$$", 0, h), kErrNone);
    ASSERT_EQ(Close(h), kErrNone);
    const std::string name = "NEW" + std::to_string(i) + ".DAT";
    ASSERT_EQ(Delete(name), kErrFileNotFound);
    ASSERT_EQ(Rename("ZIP00000.$$$", name), kErrNone);
    ASSERT_TRUE(Exists("F" + std::to_string(i) + ".DAT")) << i;
  }
  // One listing of the directory (and of the directories above it) in all, not one per call.
  EXPECT_LT(counting.listed, 4u * kFiles) << counting.listed << " entries listed";
  EXPECT_LT(counting.calls, 40u * kFiles) << counting.calls << " host calls";
  EXPECT_TRUE(Exists("NEW2999.DAT"));
  EXPECT_FALSE(Exists("ZIP00000.$$$"));
}

TEST_F(DosListing, AnExtractionStepCostsAFewHostCalls) {
  // What an extraction does per member into a directory that already holds thousands of
  // files: create the member's own name exclusively and without sharing bytes, write it, stamp
  // it, close it; only where a file of the name stands (another case here), a temporary file
  // closed over it. (A directory named in its own case, as the import makes its temporary one:
  // each step through a directory of another case costs the look-up of that case too.)
  constexpr int kFiles = 3000;
  MakeHostDir(c_ / "MANY");
  for (int i = 0; i < kFiles; ++i) WriteHostFile(c_ / ("MANY/f" + std::to_string(i) + ".dat"), "");
  MakeOld(c_ / "MANY");
  ASSERT_EQ(ChangeDir("C:\\MANY"), kErrNone);
  WriteHostFile(c_ / "MANY/new7.dat", "old");   // one member replaces a file of another case

  CountingHost counting;
  ScopedHost use(counting);
  const std::uint8_t byte = 'x';
  std::size_t n = 0;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "NEW" + std::to_string(i) + ".DAT";
    Handle h = 0;
    const DosError made = CreateNewUnshared(name, 0, h);
    if (i == 7) {
      ASSERT_EQ(made, kErrFileExists);
      ASSERT_EQ(CreateNew("ZIP00000.$$$", 0, h), kErrNone);
      ASSERT_EQ(Write(h, {&byte, 1}, n), kErrNone);
      ASSERT_EQ(SetFileTime(h, 0, (1 << 5) | 1), kErrNone);
      bool closeFailed = false;
      ASSERT_EQ(CloseAndReplace(h, name, closeFailed), kErrNone);
      continue;
    }
    ASSERT_EQ(made, kErrNone) << i;
    ASSERT_EQ(Write(h, {&byte, 1}, n), kErrNone);
    ASSERT_EQ(SetFileTime(h, 0, (1 << 5) | 1), kErrNone);
    ASSERT_EQ(Close(h), kErrNone) << i;
  }
  // The host's own floor is four calls: create, write, stamp, close. Beyond it: per name
  // resolved a stat of it and of its directory, and a stat of the directory after the change.
  EXPECT_LE(counting.all, 8u * kFiles + 40) << counting.all << " host calls";
  EXPECT_LT(counting.listed, 2u * kFiles) << counting.listed << " entries listed";
  std::string host;
  EXPECT_TRUE(Exists("NEW7.DAT", &host));
  EXPECT_EQ(host, c_ / "MANY/NEW7.DAT");
  EXPECT_FALSE(fs::exists(c_ / "MANY/new7.dat"));
  EXPECT_TRUE(Exists("NEW2999.DAT"));
  EXPECT_FALSE(Exists("ZIP00000.$$$"));
}

}  // namespace
}  // namespace lettrium::dos
