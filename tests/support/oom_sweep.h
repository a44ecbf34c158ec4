// tests/support/oom_sweep.h: out-of-memory sweeps through the accounting heap.
//
// An operation is run again and again, each time with a smaller or larger part of the heap
// left to it (heap::ScopedBudget), so that each of its allocations in turn is the one that
// finds the heap too small. The sweep first finds the least budget with which the operation
// gets through unhindered (by bisection), then takes budgets from nothing up to that one: in
// even steps, and closer and closer below it, where the operation's last allocations fail.
//
// The number of even steps is `ciSteps` unless LETTRIUM_OOM_STEPS gives another (the full
// sweep: a few hundred). Each budget is printed with a failure, so a failing step replays.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/heap/heap.h"

namespace lettrium::testing {

// The number of even steps of a sweep (LETTRIUM_OOM_STEPS, else ciSteps).
inline int OomSteps(int ciSteps) {
  if (const char* v = std::getenv("LETTRIUM_OOM_STEPS")) {
    const int n = std::atoi(v);
    if (n > 0) return n;
  }
  return ciSteps;
}

// The least budget in [0, most] for which run(budget) is true, given that run(most) is. A run
// that is not monotonic in its budget gets one such budget.
inline std::size_t LeastBudget(const std::function<bool(std::size_t)>& run, std::size_t most) {
  std::size_t lo = 0, hi = most;   // run(hi) holds
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (run(mid)) hi = mid; else lo = mid + 1;
  }
  return hi;
}

// The budgets of a sweep up to `enough` (the least that gets through): 0, enough/steps, ... in
// even steps, then enough - 2^k for k down to 0, then enough itself; ascending, no repeats.
inline std::vector<std::size_t> SweepBudgets(std::size_t enough, int steps) {
  std::vector<std::size_t> b;
  for (int i = 0; i < steps; ++i) b.push_back(enough / static_cast<std::size_t>(steps) * static_cast<std::size_t>(i));
  for (std::size_t d = 1; d < enough; d *= 4) b.push_back(enough - d);
  b.push_back(enough);
  std::sort(b.begin(), b.end());
  b.erase(std::unique(b.begin(), b.end()), b.end());
  return b;
}

// Runs f with `available` bytes of heap left to it; true when every block f took from the
// heap was given back by the time it returned.
template <class F>
bool RunWithHeap(std::size_t available, F&& f) {
  const std::size_t before = heap::Used();
  {
    heap::ScopedBudget budget(available);
    f();
  }
  return heap::Used() == before;
}

}  // namespace lettrium::testing
