// tests/support/cut_rounds_posix.h: the crash and power-loss round that every recovery test
// runs: a child process does the work with its writes cut at the n-th one, exits, is reaped,
// and the parent reopens what it left and checks it, for n = 1, 2, ... in turn.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tests/support/faulty_host_files.h"

namespace lettrium::testing {

enum class CutKind : std::uint8_t { kCrash, kPowerLoss };

// One round: how the child's run was cut, and how it ended.
struct CutRound {
  CutKind kind = CutKind::kCrash;
  int nth = 0;               // the write at which the run is cut
  std::uint32_t seed = 0;    // a power loss: which held writes are dropped, kept or torn
  int exitCode = -1;         // the child's: 0 got through, dos::kCrashExitCode,
                             // dos::kPowerLossExitCode, 2 `before` failed, 3 `work` failed;
                             // -1 when it did not exit by itself
  bool GotThrough() const { return exitCode == 0; }
  bool Cut() const;          // ended at its cut, as the kind says
  std::string Name() const;  // "crash at write 4", "power loss 2 at write 4", for messages
};

struct CutPlan {
  int powerLosses = 0;   // power-loss rounds at each write (each its own seed), after the crash
  int lastWrite = 0;     // rounds at writes 1..lastWrite; 0: until a round gets through
  bool powerFailsAtEnd = false;   // a power-loss round whose work ends before its cut loses
                                  // power there, after the work
};

// In the child: `before` runs (opening a base, say) with the host as it is, then `work` with
// the writes cut; each returns whether it succeeded. Forks and reaps; returns the round.
CutRound RunCutChild(CutKind kind, int nth, std::uint32_t seed, bool powerFailsAtEnd,
                     const std::function<bool()>& before, const std::function<bool(dos::FaultyHostFiles&)>& work);

// Runs the rounds of the plan: restore() before each, then the child, then check(round) in the
// parent. Stops after the write at which a round got through (when the plan has no last
// write), or at a fatal failure. Returns the rounds run.
int RunCutRounds(const CutPlan& plan, const std::function<void()>& restore, const std::function<bool()>& before,
                 const std::function<bool(dos::FaultyHostFiles&)>& work,
                 const std::function<void(const CutRound&)>& check);

}  // namespace lettrium::testing
