// The fault layer below the DOS world: planned failures, short writes, crash and power-loss
// points (those in a child process, which the layer ends).
#include "tests/support/faulty_host_files.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/dos/dos.h"
#include "tests/platform/dos/dos_test_util.h"

namespace lettrium::dos {
namespace {

using test::ReadHostFile;
using test::TempDir;
using test::WriteHostFile;

// The span points into the caller's characters and copies nothing, so the text must outlive the
// call that uses it.
std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Runs `child` in a forked process and returns its exit status (-1: it did not exit).
template <typename F>
int InChild(F child) {
  // The child works on a copy of this process's memory, so h_ and the drive map are usable there,
  // but a host or counter changed there stays unchanged here. Only the exit status and the files
  // on disk come back.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A child that returns normally ends with status 0, which the callers tell apart from the
    // crash and power-loss codes. _exit skips the destructors, so the child does not remove the
    // directory that the parent still needs.
    child();
    ::_exit(0);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class FaultLayer : public ::testing::Test {
 protected:
  // The handle is opened before a test installs its fault layer, so the open is not counted in any
  // plan; later calls on the same handle do pass through the layer.
  void SetUp() override {
    ASSERT_EQ(ConfigureDrives("C=" + dir_.path()), kErrNone);
    WriteHostFile(dir_ / "F.DAT", "");
    ASSERT_EQ(Open("C:\\F.DAT", kOpenReadWrite | kShareDenyNone, h_), kErrNone);
  }
  void TearDown() override { (void)Close(h_); }

  TempDir dir_;
  Handle h_ = 0;
};

TEST_F(FaultLayer, FailsOrShortensTheNthWriteOnceOrFromThenOn) {
  struct Case {
    const char* what;
    Fault fault;
    std::size_t counts[4];     // what each of four 4-byte writes reports
    DosError errors[4];
    const char* file;
  };
  // A Fault reads as operation, number of the call, error code, whether it goes on from there, and
  // whether it shortens the write instead of failing it. In "short once" the third write stores
  // only CC and the position moves by 2, so DDDD follows directly and the file has 14 bytes. A
  // full disk is a short write that goes on: 2 bytes, then 0, each without an error.
  const Case cases[] = {
      {"fail once", {FaultOp::kWrite, 2, 29, false, false}, {4, 0, 4, 4}, {0, 29, 0, 0},
       "AAAACCCCDDDD"},
      {"fail from then on", {FaultOp::kWrite, 2, 5, true, false}, {4, 0, 0, 0}, {0, 5, 5, 5},
       "AAAA"},
      {"short once", {FaultOp::kWrite, 3, 0, false, true}, {4, 4, 2, 4}, {0, 0, 0, 0},
       "AAAABBBBCCDDDD"},
      {"disk full", {FaultOp::kWrite, 2, 0, true, true}, {4, 2, 0, 0}, {0, 0, 0, 0}, "AAAABB"},
  };
  for (const Case& c : cases) {
    // A write of no bytes at position 0 cuts the file to nothing, so each case starts empty. It
    // runs before the layer is in place, or it would count as the first write and shift the plan
    // by one.
    std::uint32_t pos = 0;
    ASSERT_EQ(Seek(h_, 0, SeekFrom::kStart, pos), kErrNone);
    std::size_t n = 0;
    ASSERT_EQ(Write(h_, {}, n), kErrNone);
    FaultyHostFiles faulty(RealHost(), {c.fault});
    {
      ScopedHost use(faulty);
      const char* data[] = {"AAAA", "BBBB", "CCCC", "DDDD"};
      for (int i = 0; i < 4; ++i) {
        // A value that no case expects, so a write that succeeds without setting the count is
        // noticed.
        n = 99;
        const DosError e = Write(h_, Bytes(data[i]), n);
        EXPECT_EQ(e, c.errors[i]) << c.what << ", write " << i + 1;
        if (e == kErrNone) {
          EXPECT_EQ(n, c.counts[i]) << c.what << ", write " << i + 1;
        }
      }
    }
    EXPECT_TRUE(faulty.Fired()) << c.what;
    // Failed and shortened calls count too, so the total is 4 in every case.
    EXPECT_EQ(faulty.Count(FaultOp::kWrite), 4) << c.what;
    EXPECT_EQ(ReadHostFile(dir_ / "F.DAT"), c.file) << c.what;
  }
}

TEST_F(FaultLayer, FailsTheNthReadFlushAndLock) {
  std::size_t n = 0;
  ASSERT_EQ(Write(h_, Bytes("data"), n), kErrNone);
  // Calls are counted separately for each operation: the second flush is the second Commit,
  // however many reads came before it.
  FaultyHostFiles faulty(RealHost(), {{FaultOp::kRead, 1, 30},
                                      {FaultOp::kFlush, 2, 29},
                                      {FaultOp::kLock, 1, 33}});
  ScopedHost use(faulty);
  std::uint8_t buf[4];
  std::uint32_t pos = 0;
  // The write left the position at 4. The failed read does not move it from 0, so the next read
  // still gets all 4 bytes.
  ASSERT_EQ(Seek(h_, 0, SeekFrom::kStart, pos), kErrNone);
  EXPECT_EQ(Read(h_, buf, n), kErrReadFault);
  EXPECT_EQ(Read(h_, buf, n), kErrNone);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(Commit(h_), kErrNone);
  EXPECT_EQ(Commit(h_), kErrWriteFault);
  EXPECT_EQ(LockRegion(h_, 0, 1), kErrLockViolation);
  EXPECT_EQ(LockRegion(h_, 0, 1), kErrNone);   // the failed lock left nothing held
  EXPECT_EQ(UnlockRegion(h_, 0, 1), kErrNone);
  EXPECT_TRUE(faulty.Fired());
}

TEST_F(FaultLayer, NoPlanMeansNothingFires) {
  FaultyHostFiles faulty(RealHost());
  ScopedHost use(faulty);
  std::size_t n = 0;
  EXPECT_EQ(Write(h_, Bytes("x"), n), kErrNone);
  EXPECT_EQ(Commit(h_), kErrNone);
  EXPECT_FALSE(faulty.Fired());
}

TEST_F(FaultLayer, HeldWritesAreSeenByReadsButReachTheFileOnlyAtItsFlush) {
  std::size_t n = 0;
  ASSERT_EQ(Write(h_, Bytes("0123456789"), n), kErrNone);
  FaultyHostFiles faulty(RealHost());
  ScopedHost use(faulty);
  faulty.HoldUnflushed(1);
  std::uint32_t pos = 0;
  ASSERT_EQ(Seek(h_, 8, SeekFrom::kStart, pos), kErrNone);
  ASSERT_EQ(Write(h_, Bytes("ABCD"), n), kErrNone);    // over the end: 14 bytes now
  ASSERT_EQ(Seek(h_, 3, SeekFrom::kStart, pos), kErrNone);
  ASSERT_EQ(Write(h_, {}, n), kErrNone);                // and cut to 3
  ASSERT_EQ(Seek(h_, 5, SeekFrom::kStart, pos), kErrNone);
  ASSERT_EQ(Write(h_, Bytes("Z"), n), kErrNone);        // a gap of zeros, then Z
  // The write of no bytes is held like the others, since it changes the length of the file.
  EXPECT_EQ(faulty.HeldWrites(), 3u);
  // The end is reckoned with the held writes: 3 bytes left by the cut, 2 zeros and the Z make 6,
  // while the file on disk still has its 10.
  ASSERT_EQ(Seek(h_, 0, SeekFrom::kEnd, pos), kErrNone);
  EXPECT_EQ(pos, 6u);
  std::uint8_t buf[16];
  ASSERT_EQ(Seek(h_, 0, SeekFrom::kStart, pos), kErrNone);
  ASSERT_EQ(Read(h_, buf, n), kErrNone);
  // The explicit length is needed because the zeros would otherwise end the literal after "012".
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), std::string("012\0\0Z", 6));
  EXPECT_EQ(ReadHostFile(dir_ / "F.DAT"), "0123456789");
  ASSERT_EQ(Commit(h_), kErrNone);
  EXPECT_EQ(faulty.HeldWrites(), 0u);
  EXPECT_EQ(ReadHostFile(dir_ / "F.DAT"), std::string("012\0\0Z", 6));
}

TEST_F(FaultLayer, CrashPointEndsTheProcessBeforeTheNthWrite) {
  const int status = InChild([&] {
    FaultyHostFiles faulty(RealHost());
    ScopedHost use(faulty);
    // Nothing is held here, so the first two writes are already in the file when the third call
    // ends the process.
    faulty.CrashAt(FaultOp::kWrite, 3);
    std::size_t n = 0;
    for (const char* s : {"one ", "two ", "three ", "four "}) (void)Write(h_, Bytes(s), n);
  });
  EXPECT_EQ(status, kCrashExitCode);
  EXPECT_EQ(ReadHostFile(dir_ / "F.DAT"), "one two ");
}

// Six held writes of three sectors each after a flushed first part; at the power loss each
// sector of each write must be all new bytes or untouched, and the flushed part intact.
TEST_F(FaultLayer, PowerLossKeepsFlushedDataAndKeepsDropsOrTearsEachHeldWrite) {
  // The flushed part is 4096 bytes and each held write 1536, so write 2, sector 1 starts at 4096 +
  // 3072 + 512 = 7680.
  constexpr std::size_t kSector = 512, kWriteBytes = 3 * kSector, kFirst = 8 * kSector;
  int kept = 0, dropped = 0, torn = 0;
  // Twelve seeds with six writes each give 72 outcomes, enough for the checks at the end to ask
  // that every kind turns up at least once.
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    std::uint32_t pos = 0;
    std::size_t n = 0;
    ASSERT_EQ(Seek(h_, 0, SeekFrom::kStart, pos), kErrNone);
    ASSERT_EQ(Write(h_, {}, n), kErrNone);
    const int status = InChild([&] {
      FaultyHostFiles faulty(RealHost());
      ScopedHost use(faulty);
      std::size_t written = 0;
      const std::string first(kFirst, 'F');
      // A failed expectation in the child would not reach the parent's results, so setup errors
      // leave as exit codes 2 and 3, and the status check there reports them.
      if (Write(h_, Bytes(first), written) != kErrNone || Commit(h_) != kErrNone) ::_exit(2);
      // Holding starts only after the first part is committed; started earlier, that part would
      // pass through the held writes as well.
      faulty.HoldUnflushed(seed);
      for (int i = 0; i < 6; ++i) {
        const std::string block(kWriteBytes, static_cast<char>('a' + i));
        if (Write(h_, Bytes(block), written) != kErrNone) ::_exit(3);
      }
      faulty.PowerFail();
    });
    ASSERT_EQ(status, kPowerLossExitCode) << "seed " << seed;
    const std::string file = ReadHostFile(dir_ / "F.DAT");
    ASSERT_GE(file.size(), kFirst) << "seed " << seed;
    EXPECT_EQ(file.substr(0, kFirst), std::string(kFirst, 'F')) << "seed " << seed;
    for (int i = 0; i < 6; ++i) {
      int sectorsKept = 0;
      for (int s = 0; s < 3; ++s) {
        const std::size_t at = kFirst + i * kWriteBytes + s * kSector;
        // If the last writes were dropped the file may end early. A sector beyond the end reads as
        // empty and passes as untouched, as do the zeros left where a dropped write lies before a
        // kept one.
        const std::string sector = at < file.size() ? file.substr(at, kSector) : "";
        if (sector == std::string(kSector, static_cast<char>('a' + i))) {
          ++sectorsKept;
        } else {
          EXPECT_TRUE(sector.find_first_not_of('\0') == std::string::npos)
              << "seed " << seed << " write " << i << " sector " << s << " is mixed";
        }
      }
      // One or two sectors out of three make a torn write.
      if (sectorsKept == 3) ++kept;
      else if (sectorsKept == 0) ++dropped;
      else ++torn;
    }
  }
  EXPECT_GT(kept, 0);
  EXPECT_GT(dropped, 0);
  EXPECT_GT(torn, 0);
}

TEST_F(FaultLayer, PowerLossAtAFlushLosesWhatThatFlushWouldHaveWritten) {
  const int status = InChild([&] {
    FaultyHostFiles faulty(RealHost());
    ScopedHost use(faulty);
    faulty.HoldUnflushed(7);
    // The first Commit goes through and makes "durable " permanent; the second ends the process
    // before it returns, so exit code 3 would mean that the power loss never came.
    faulty.PowerLossAt(FaultOp::kFlush, 2);
    std::size_t n = 0;
    if (Write(h_, Bytes("durable "), n) != kErrNone || Commit(h_) != kErrNone) ::_exit(2);
    (void)Write(h_, Bytes("held"), n);
    (void)Commit(h_);
    ::_exit(3);
  });
  ASSERT_EQ(status, kPowerLossExitCode);
  const std::string file = ReadHostFile(dir_ / "F.DAT");
  EXPECT_EQ(file.substr(0, 8), "durable ");
  EXPECT_TRUE(file == "durable " || file == "durable held") << file;   // one sector: all or none
}

}  // namespace
}  // namespace lettrium::dos
