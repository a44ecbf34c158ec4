// Two real processes on one file: record locks and share modes between stations.
#include "platform/dos/dos.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/platform/dos/dos_test_util.h"

namespace lettrium::dos {
namespace {

using test::TempDir;
using test::WriteHostFile;

// The second station, a child process running dos_station over pipes. Each answer is awaited
// at most kAnswerWaitMs, so that a station that hangs fails the test instead of stalling it.
class Station {
 public:
  static constexpr int kAnswerWaitMs = 20000;

  // With `drives` empty the station reads LETTRIUM_DRIVES from the environment it inherits.
  explicit Station(const std::string& drives) {
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(toChild[0], 0);
      ::dup2(fromChild[1], 1);
      ::close(toChild[1]);
      ::close(fromChild[0]);
      ::execl(DOS_STATION, DOS_STATION, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    if (!drives.empty()) {
      EXPECT_EQ(Ask("drives " + drives), "0");
    }
  }

  ~Station() {
    if (pid_ <= 0) return;
    if (in_ >= 0) ::close(in_);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    if (out_ >= 0) ::close(out_);
  }

  // Sends one command and returns the answer line ("" when the station did not answer).
  std::string Ask(const std::string& command) {
    const std::string line = command + "\n";
    if (::write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "";
    std::string answer;
    for (;;) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, kAnswerWaitMs) <= 0) return "";
      char c = 0;
      if (::read(out_, &c, 1) != 1) return "";
      if (c == '\n') return answer;
      answer += c;
    }
  }

  // Opens and returns the handle, or -1 with the error in `error`.
  int Open(const std::string& path, std::uint8_t mode, DosError& error) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%x", mode);
    const std::string a = Ask("open " + path + " " + buf);
    unsigned e = 999, h = 0;
    if (std::sscanf(a.c_str(), "%u %u", &e, &h) != 2) return -1;
    error = static_cast<DosError>(e);
    return e == 0 ? static_cast<int>(h) : -1;
  }

  std::string Lock(int h, unsigned at, unsigned len) {
    return Ask("lock " + std::to_string(h) + " " + std::to_string(at) + " " + std::to_string(len));
  }
  std::string Unlock(int h, unsigned at, unsigned len) {
    return Ask("unlock " + std::to_string(h) + " " + std::to_string(at) + " " + std::to_string(len));
  }

  // Ends the station as a power cut or a kill would: no close runs.
  void Kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
};

class Stations : public ::testing::Test {
 protected:
  void SetUp() override {
    drives_ = "C=" + dir_.path();
    ASSERT_EQ(ConfigureDrives(drives_), kErrNone);
    WriteHostFile(dir_ / "BASE.DAT", std::string(256, '.'));
  }
  TempDir dir_;
  std::string drives_;
};

TEST_F(Stations, AnOverlappingLockFailsWhileTheOtherHoldsItAndSucceedsAfterItsUnlock) {
  Station second(drives_);
  Handle mine = 0;
  ASSERT_EQ(Open("C:\\BASE.DAT", kOpenReadWrite | kShareDenyNone, mine), kErrNone);
  DosError e = 0;
  const int theirs = second.Open("c:\\base.dat", kOpenReadWrite | kShareDenyNone, e);
  ASSERT_GE(theirs, 0) << e;

  ASSERT_EQ(LockRegion(mine, 100, 10), kErrNone);
  EXPECT_EQ(second.Lock(theirs, 105, 10), "33");   // at once, no wait
  EXPECT_EQ(second.Lock(theirs, 99, 2), "33");
  EXPECT_EQ(second.Lock(theirs, 110, 5), "0");     // adjacent
  EXPECT_EQ(LockRegion(mine, 112, 1), kErrLockViolation);
  EXPECT_EQ(second.Unlock(theirs, 100, 10), "33"); // not theirs to unlock
  EXPECT_EQ(second.Unlock(theirs, 110, 4), "33");  // not exactly what they locked
  ASSERT_EQ(UnlockRegion(mine, 100, 10), kErrNone);
  EXPECT_EQ(second.Lock(theirs, 105, 5), "0");
  EXPECT_EQ(Close(mine), kErrNone);
}

TEST_F(Stations, ClosingOrLosingAStationFreesItsLocks) {
  Handle mine = 0;
  ASSERT_EQ(Open("C:\\BASE.DAT", kOpenReadWrite | kShareDenyNone, mine), kErrNone);
  {
    Station second(drives_);
    DosError e = 0;
    const int theirs = second.Open("C:\\BASE.DAT", kOpenReadWrite | kShareDenyNone, e);
    ASSERT_GE(theirs, 0) << e;
    ASSERT_EQ(LockRegion(mine, 0, 10), kErrNone);
    ASSERT_EQ(Close(mine), kErrNone);                 // the close drops the lock
    EXPECT_EQ(second.Lock(theirs, 0, 10), "0");
    ASSERT_EQ(Open("C:\\BASE.DAT", kOpenReadWrite | kShareDenyNone, mine), kErrNone);
    EXPECT_EQ(LockRegion(mine, 5, 1), kErrLockViolation);
    second.Kill();                                    // a station that dies holds nothing
  }
  EXPECT_EQ(LockRegion(mine, 5, 1), kErrNone);
  EXPECT_EQ(Close(mine), kErrNone);
}

TEST_F(Stations, DenyWriteBlocksASecondWriterAndAllowsAReader) {
  Station second(drives_);
  Handle mine = 0;
  ASSERT_EQ(Open("C:\\BASE.DAT", kOpenRead | kShareDenyWrite, mine), kErrNone);
  DosError e = 0;
  EXPECT_LT(second.Open("C:\\BASE.DAT", kOpenReadWrite | kShareDenyNone, e), 0);
  EXPECT_EQ(e, kErrSharingViolation);
  EXPECT_LT(second.Open("C:\\BASE.DAT", kOpenWrite | kShareDenyNone, e), 0);
  EXPECT_EQ(e, kErrSharingViolation);
  const int reader = second.Open("C:\\BASE.DAT", kOpenRead | kShareDenyNone, e);
  EXPECT_GE(reader, 0) << e;
  // Their reader now keeps a deny-all open of ours out, and we still read.
  Handle all = 0;
  EXPECT_EQ(Open("C:\\BASE.DAT", kOpenRead | kShareDenyAll, all), kErrSharingViolation);
  EXPECT_EQ(Close(mine), kErrNone);
  const int writer = second.Open("C:\\BASE.DAT", kOpenReadWrite | kShareDenyNone, e);
  EXPECT_GE(writer, 0) << e;
}

TEST_F(Stations, DenyAllKeepsEveryOtherOpenOut) {
  Station second(drives_);
  DosError e = 0;
  const int theirs = second.Open("C:\\BASE.DAT", kOpenReadWrite | kShareDenyAll, e);
  ASSERT_GE(theirs, 0) << e;
  for (std::uint8_t mode : {std::uint8_t(kOpenRead | kShareDenyNone),
                            std::uint8_t(kOpenReadWrite | kShareDenyNone),
                            std::uint8_t(kOpenRead | kShareCompat)}) {
    Handle h = 0;
    EXPECT_EQ(Open("C:\\BASE.DAT", mode, h), kErrSharingViolation) << int(mode);
  }
  EXPECT_EQ(second.Ask("close " + std::to_string(theirs)), "0");
  Handle h = 0;
  EXPECT_EQ(Open("C:\\BASE.DAT", kOpenReadWrite | kShareDenyAll, h), kErrNone);
  EXPECT_EQ(Close(h), kErrNone);
}

TEST_F(Stations, CreateCannotCutAFileAnotherStationHoldsOpen) {
  Station second(drives_);
  DosError e = 0;
  const int theirs = second.Open("C:\\BASE.DAT", kOpenReadWrite | kShareDenyNone, e);
  ASSERT_GE(theirs, 0) << e;
  Handle h = 0;
  EXPECT_EQ(Create("C:\\BASE.DAT", 0, h), kErrSharingViolation);
  EXPECT_EQ(test::ReadHostFile(dir_ / "BASE.DAT"), std::string(256, '.'));
  EXPECT_EQ(second.Ask("close " + std::to_string(theirs)), "0");
  ASSERT_EQ(Create("C:\\BASE.DAT", 0, h), kErrNone);
  EXPECT_EQ(Close(h), kErrNone);
  EXPECT_EQ(test::ReadHostFile(dir_ / "BASE.DAT"), "");
}

TEST(StationStart, ReadsTheDriveMapFromTheEnvironmentAndReportsAMalformedOne) {
  TempDir dir;
  struct Case { const char* value; std::string answer; };
  const Case cases[] = {
      {nullptr, "0 C C"},
      {"", "0 C C"},
      {"C=/;a=/nowhere", "0 AC C"},
      {"C:/x", "87 C C"},           // the default map, and the program is told
  };
  for (const Case& c : cases) {
    if (c.value == nullptr) {
      ::unsetenv("LETTRIUM_DRIVES");
    } else {
      ::setenv("LETTRIUM_DRIVES", c.value, 1);
    }
    Station station("");
    EXPECT_EQ(station.Ask("status"), c.answer) << (c.value ? c.value : "(unset)");
  }
  // Without C:, the first mapped drive is current.
  ::setenv("LETTRIUM_DRIVES", ("B=" + dir.path()).c_str(), 1);
  Station station("");
  EXPECT_EQ(station.Ask("status"), "0 B B");
  ::unsetenv("LETTRIUM_DRIVES");
}

}  // namespace
}  // namespace lettrium::dos
