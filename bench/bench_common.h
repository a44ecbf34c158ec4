// bench/bench_common.h: what the engine benchmarks share: key encodings, timing, RESULT lines.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/isam.h"
#include "platform/dos/dos.h"

namespace lettrium::bench {

// A 32-bit number as a key: big-endian with the top bit flipped, so byte order is numeric order.
inline std::string LongKey(std::int32_t v) {
  const std::uint32_t u = static_cast<std::uint32_t>(v) ^ 0x80000000u;
  return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
          static_cast<char>(u)};
}
// A conference number as a key: a 16-bit big-endian word.
inline std::string WordKey(std::uint16_t v) {
  return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}

inline double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One figure: our rate and the peer's, measured in the same run on the same data.
inline void Result(const char* name, double ours, double peer) {
  std::printf("RESULT %s ours=%.0f peer=%.0f ratio=%.2f\n", name, ours, peer,
              peer > 0 ? ours / peer : 0.0);
  std::fflush(stdout);
}

inline double MedianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline constexpr int kFigureRuns = 3;   // runs of each figure; its RESULT is the median of each side

// Both sides' rates of one run; `peerFirst` says which side runs first in this run.
using OneRun = std::function<void(int run, bool peerFirst, double& ours, double& peer)>;

// Runs a figure kFigureRuns times, the side that starts alternating (ours first in the first run),
// prints each run on a comment line and the medians on the RESULT line.
inline void MedianFigure(const char* name, const OneRun& run) {
  std::vector<double> ours, peer;
  for (int r = 0; r < kFigureRuns; ++r) {
    double o = 0, p = 0;
    run(r, r % 2 == 1, o, p);
    ours.push_back(o);
    peer.push_back(p);
    std::printf("# %s run %d (%s first): ours=%.0f peer=%.0f\n", name, r + 1, r % 2 ? "peer" : "ours", o, p);
  }
  Result(name, MedianOf(ours), MedianOf(peer));
}

// Runs a then b, or b then a.
template <class A, class B>
void InOrder(bool bFirst, A&& a, B&& b) {
  if (bFirst) {
    b();
    a();
  } else {
    a();
    b();
  }
}

// True (after saying so on stderr) when the last engine call failed.
inline bool EngineFailed(const char* what) {
  if (engine::IsamOK) return false;
  std::fprintf(stderr, "engine: %s failed: %d %s\n", what, engine::IsamError,
               engine::IsamErrorMessage(engine::IsamError).c_str());
  return true;
}

// A fresh directory for a run's files: under argv[1] when given, else $TMPDIR or /tmp, named
// after the benchmark and the process. False (after saying so) when no drive holds it.
inline bool MakeRunDirectory(int argc, char** argv, const std::string& name, std::string& hostDir,
                             std::string& dosDir) {
  const char* tmp = std::getenv("TMPDIR");
  hostDir = (argc > 1 ? std::string(argv[1]) : std::string(tmp && *tmp ? tmp : "/tmp")) + "/" +
            name + "-" + std::to_string(::getpid());
  std::filesystem::create_directories(hostDir);
  if (dos::HostPathToDos(hostDir, dosDir) != 0) {
    std::fprintf(stderr, "no DOS path for %s\n", hostDir.c_str());
    return false;
  }
  return true;
}

}  // namespace lettrium::bench
