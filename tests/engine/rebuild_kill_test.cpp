// tests/engine/rebuild_kill_test.cpp: a rebuild killed or crashed at any point leaves a base
// that a rerun (asked for by the save file or by the dirty mark) brings back with every record
// that was readable before.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "platform/dos/host_files.h"
#include "platform/heap/heap.h"
#include "tests/engine/rebuild_fixture.h"
#include "tests/support/cut_rounds_posix.h"
#include "tests/support/faulty_host_files.h"

namespace lettrium::engine {
namespace {

namespace fs = std::filesystem;
using test::kRebuildKeys;
using test::kSection;

std::size_t Mixed(int id) { return id % 4 == 0 ? 900 : 15 + static_cast<std::size_t>(id * 13) % 90; }

class RebuildKill : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureEngine();
    live_ = test::MakeVarBase(Name(), 120, {5, 40, 41, 88}, Mixed);
    // A record with its keys whose chain breaks off: not readable, dropped by the rebuild.
    Fileblock* fb = nullptr;
    ASSERT_TRUE(Ok(OpenFileBlock(fb, Name(), OpenFlags{})));
    const std::int32_t broken = test::AddVarRecord(*fb, test::MakeRecord(500, 400));
    ASSERT_TRUE(Ok(CloseFileBlock(fb)));
    dat_ = test::ReadHostFile(Host("DAT"));
    dat_[static_cast<std::size_t>((broken + 2) * kSection)] = 0;
    ix_ = test::ReadHostFile(Host("IX"));
  }
  std::string Name() const { return dir_.Dos("BASE"); }
  std::string Host(const char* ext) const { return dir_.HostFile(std::string("BASE.") + ext); }

  void Restore() {
    for (const char* ext : {"SAV", "MSG", "DIA"}) fs::remove(Host(ext));
    test::WriteHostFile(Host("DAT"), dat_);
    test::WriteHostFile(Host("IX"), ix_);
  }

  // What the next start finds: the save file or a base that refuses to open (both ask for the
  // rebuild again), the base untouched, or the rebuild's result. Then the rebuild is run again
  // (it was asked for and may not have ended) and must give every record readable before.
  void RecoverAndCheck(const std::string& round) {
    if (!fs::exists(Host("SAV"))) {
      Fileblock* fb = nullptr;
      const IsamCode c = OpenFileBlock(fb, Name(), OpenFlags{});
      if (Ok(c)) {
        ASSERT_TRUE(Ok(CloseFileBlock(fb)));
        if (test::ReadHostFile(Host("DAT")) == dat_) {
          EXPECT_EQ(test::ReadHostFile(Host("IX")), ix_) << round;
        } else {
          EXPECT_EQ(test::CheckVarBase(Name(), live_), "") << round << ": the base opens as it is";
        }
      } else {
        ASSERT_EQ(c, IsamCode::kFileDefect) << round;
          }
    }
    RebuildFileBlock(Name(), kSection, 2, kRebuildKeys, test::RecordKey);
    ASSERT_TRUE(IsamOK) << round << ": the rerun gives " << IsamError;
    EXPECT_FALSE(fs::exists(Host("SAV"))) << round;
    EXPECT_EQ(test::CheckVarBase(Name(), live_), "") << round;
  }

  test::TempDir dir_;
  std::map<int, std::string> live_;
  std::vector<std::uint8_t> dat_, ix_;
};

TEST_F(RebuildKill, KilledAtRandomPoints) {
  Restore();
  std::mt19937 rng(4242);
  int progressCalls = 0;
  RebuildProgressProc = [&](std::uint16_t, std::int32_t, std::int32_t, const void*, std::uint16_t) { ++progressCalls; };
  RebuildFileBlock(Name(), kSection, 2, kRebuildKeys, test::RecordKey);
  RebuildProgressProc = nullptr;
  ASSERT_TRUE(IsamOK) << IsamError;
  ASSERT_GT(progressCalls, 100);

  for (int round = 0; round < 50; ++round) {
    Restore();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      RebuildProgressProc = [&](std::uint16_t, std::int32_t, std::int32_t, const void*, std::uint16_t) {
        const char tick = 1;
        if (::write(fds[1], &tick, 1) != 1) ::_exit(4);
      };
      RebuildFileBlock(Name(), kSection, 2, kRebuildKeys, test::RecordKey);
      ::_exit(IsamOK ? 0 : 3);
    }
    ::close(fds[1]);
    // Past the last tick the kill lands in the final writes and closes, or after the end.
    const int killAfter = std::uniform_int_distribution<int>(0, progressCalls + 10)(rng);
    int ticks = 0;
    char tick = 0;
    if (killAfter == 0) ::kill(pid, SIGKILL);
    while (::read(fds[0], &tick, 1) == 1) {
      if (++ticks == killAfter) ::kill(pid, SIGKILL);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const bool killed = WIFSIGNALED(status);
    if (!killed) {
      ASSERT_EQ(WEXITSTATUS(status), 0);
    }
    RecoverAndCheck("round " + std::to_string(round) + " killed after " + std::to_string(killAfter) + " ticks");
    if (HasFatalFailure()) return;
  }
}

TEST_F(RebuildKill, CrashOrPowerLossAtEachWrite) {
  // Small scan buffers: the data is written in many pieces.
  const heap::ScopedBudget small(6000);
  Restore();
  int writes = 0;
  // The second run counts: the first leaves the engine's lasting buffers (which take from the
  // budget, and so size the scan buffers) as every later run finds them.
  for (int run = 0; run < 2; ++run) {
    Restore();
    dos::FaultyHostFiles counting(dos::RealHost());
    dos::ScopedHost use(counting);
    RebuildFileBlock(Name(), kSection, 2, kRebuildKeys, test::RecordKey);
    ASSERT_TRUE(IsamOK) << IsamError;
    writes = counting.Count(dos::FaultOp::kWrite);
  }
  ASSERT_GT(writes, 10);
  // A crash ends the process at the write; a power loss also drops, keeps or tears each write
  // not yet committed.
  testing::RunCutRounds(
      {.powerLosses = 2, .lastWrite = writes}, [&] { Restore(); }, nullptr,
      [&](dos::FaultyHostFiles&) {
        RebuildFileBlock(Name(), kSection, 2, kRebuildKeys, test::RecordKey);
        return IsamOK;
      },
      [&](const testing::CutRound& cut) {
        ASSERT_TRUE(cut.Cut()) << cut.Name() << ": exit " << cut.exitCode;
        RecoverAndCheck(cut.Name());
      });
}

}  // namespace
}  // namespace lettrium::engine
