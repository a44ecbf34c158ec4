// tests/support/cut_rounds_posix.cpp: crash and power-loss rounds in child processes.
#include "tests/support/cut_rounds_posix.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lettrium::testing {

bool CutRound::Cut() const {
  return exitCode == (kind == CutKind::kCrash ? dos::kCrashExitCode : dos::kPowerLossExitCode);
}

std::string CutRound::Name() const {
  const std::string how = kind == CutKind::kCrash ? "crash" : "power loss " + std::to_string(seed);
  return how + " at write " + std::to_string(nth);
}

CutRound RunCutChild(CutKind kind, int nth, std::uint32_t seed, bool powerFailsAtEnd,
                     const std::function<bool()>& before, const std::function<bool(dos::FaultyHostFiles&)>& work) {
  CutRound round{kind, nth, seed};
  // The child works on a copy of this process's memory, so only its files and its exit code come
  // back.
  const pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return round;
  }
  if (pid == 0) {
    // Runs on the real host, so its writes do not count towards nth. _exit skips the exit handlers
    // and stdio buffers copied from the parent.
    if (before && !before()) ::_exit(2);
    dos::FaultyHostFiles faulty(dos::RealHost());
    if (kind == CutKind::kCrash) {
      faulty.CrashAt(dos::FaultOp::kWrite, nth);
    } else {
      faulty.HoldUnflushed(seed);
      faulty.PowerLossAt(dos::FaultOp::kWrite, nth);
    }
    bool ok = false;
    {
      dos::ScopedHost use(faulty);
      ok = work(faulty);
      if (kind == CutKind::kPowerLoss && powerFailsAtEnd) faulty.PowerFail();
    }
    ::_exit(ok ? 0 : 3);
  }
  int status = 0;
  // A signal can interrupt the wait, so it is repeated.
  while (::waitpid(pid, &status, 0) < 0) {
  }
  // A child killed by a signal has no exit code and gets -1.
  round.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return round;
}

int RunCutRounds(const CutPlan& plan, const std::function<void()>& restore, const std::function<bool()>& before,
                 const std::function<bool(dos::FaultyHostFiles&)>& work,
                 const std::function<void(const CutRound&)>& check) {
  int rounds = 0;
  // With lastWrite 0 there is no fixed end: nth climbs until a round gets through.
  for (int nth = 1; plan.lastWrite == 0 || nth <= plan.lastWrite; ++nth) {
    bool through = false;
    // Round 0 is the crash, the rest are power losses: powerLosses 3 makes four rounds for each
    // write.
    for (int s = 0; s <= plan.powerLosses; ++s) {
      const CutKind kind = s == 0 ? CutKind::kCrash : CutKind::kPowerLoss;
      // Repeatable from run to run: write 2, round 1 gives 15839.
      const std::uint32_t seed = 7919u * static_cast<std::uint32_t>(nth) + static_cast<std::uint32_t>(s);
      if (restore) restore();
      const CutRound round = RunCutChild(kind, nth, seed, plan.powerFailsAtEnd, before, work);
      ++rounds;
      check(round);
      // A fatal assertion inside check only leaves check, so the loop has to stop itself.
      if (::testing::Test::HasFatalFailure()) return rounds;
      through = through || round.GotThrough();
    }
    if (plan.lastWrite == 0 && through) break;
  }
  return rounds;
}

}  // namespace lettrium::testing
