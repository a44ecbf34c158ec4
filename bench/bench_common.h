// bench/bench_common.h: what the engine benchmarks share: key encodings, timing, RESULT lines.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "app/base/message_rec.h"
#include "app/shell/main_routine.h"
#include "app/state/program_state.h"
#include "engine/isam.h"
#include "platform/dos/dos.h"
#include "platform/heap/heap.h"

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

// The fields of a message as the message base keys them: eleven keys of lengths 6, 6, 4, 4,
// 13, 25, 25, 25, 4, 25, 25 (conference and message number, conference and number replied to,
// message number, number replied to, conference name, subject, sender, addressee, day, BBS
// name, an empty key), with duplicates as real mail has them.
inline constexpr int kMessageKeys = 11;
inline constexpr std::uint8_t kMessageKeyLengths[kMessageKeys] = {6, 6, 4, 4, 13, 25, 25, 25, 4, 25, 25};

struct MessageFields {
  std::array<std::string, kMessageKeys> keys;
  std::int32_t number = 0;
  std::int32_t ref = 0;
  std::string subject;
  std::string confName;
};

// The names senders and addressees are made of: a first name and a last name.
inline constexpr const char* kFirstNames[18] = {"JOHN",  "MARY", "PETER", "SUSAN", "DAVID", "LINDA",
                                                "MARK",  "ANNE", "PAUL",  "KAREN", "TOM",   "LISA",
                                                "STEVE", "JANE", "MIKE",  "SARAH", "BOB",   "EMMA"};
inline constexpr const char* kLastNames[15] = {"SMITH",  "JONES",  "MILLER",  "DAVIS", "GARCIA",
                                               "WILSON", "MOORE",  "TAYLOR",  "ANDERSON", "THOMAS",
                                               "JACKSON", "WHITE", "HARRIS",  "MARTIN", "THOMPSON"};

// Makes the fields of one message after another from one random sequence, drawing names and
// subject words from the first entries of its lists.
class MessageMaker {
 public:
  // How many of the first names, last names and subject words are drawn from (at most 18, 15, 17).
  MessageMaker(std::uint32_t seed, int firstNames, int lastNames, int words)
      : rng_(seed), firstNames_(firstNames), lastNames_(lastNames), words_(words) {}

  MessageFields Next() {
    static const char* words[] = {"RE:", "MODEM",  "HELP", "WANTED", "SALE",   "BBS",     "DOOR",  "GAME", "FILE",
                                  "QWK", "UPLOAD", "NEWS", "READER", "PROBLEM", "SETUP", "NODE", "ECHO"};
    static const char* bbs[] = {"THE BLACK BOX BBS", "DATA WAVE", "NIGHT OWL ONLINE", "CHANNEL 1", "EXEC-PC"};
    MessageFields m;
    const std::uint16_t conf = static_cast<std::uint16_t>(rng_() % 40);
    m.number = ++numbers_[conf] + conf * 100000;
    m.ref = m.number > 1 && rng_() % 3 ? m.number - 1 - static_cast<std::int32_t>(rng_() % 50) : 0;
    auto name = [&] {
      const std::string n = std::string(kFirstNames[rng_() % static_cast<unsigned>(firstNames_)]) + " " +
                            kLastNames[rng_() % static_cast<unsigned>(lastNames_)];
      return n.substr(0, 25);
    };
    while (m.subject.size() < 18) m.subject += std::string(words[rng_() % static_cast<unsigned>(words_)]) + " ";
    m.subject = m.subject.substr(0, 25);
    if (rng_() % 50 == 0) ++day_;
    char confName[16];
    std::snprintf(confName, sizeof confName, "CONF-%02u", conf);
    m.confName = confName;
    m.keys = {WordKey(conf) + LongKey(m.number),
              WordKey(conf) + LongKey(m.ref),
              LongKey(m.number),
              LongKey(m.ref),
              m.confName,
              m.subject,
              name(),
              name(),
              LongKey(day_),
              bbs[rng_() % 5],
              ""};
    return m;
  }

 private:
  std::mt19937 rng_;
  int firstNames_, lastNames_, words_;
  std::int32_t numbers_[40] = {};
  std::int32_t day_ = 140000;
};

// Puts what a file holds on the disk (fdatasync), as the engine's close does with its files: a
// peer that runs without syncing (journal off, synchronous=OFF) syncs its database once at the
// end, inside its timing, so that both sides leave their files equally durable.
inline void SyncHostFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fdatasync(fd);
  ::close(fd);
}

inline double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// How the engine is started. By default as the program starts it: the run's buffers taken from
// the heap first, then the page pool and record cache made while what StartEngine keeps free
// stays free (under the default heap budget that leaves the engine about 1,000,000 bytes).
// With --bigpool the engine takes the whole budget but 500,000 bytes, as the benchmarks once
// did; every figure name then gets the suffix "_bigpool".
inline bool& BigPool() {
  static bool big = false;
  return big;
}

// Takes --bigpool out of the arguments (anywhere among them) and remembers it.
inline void TakeBigPoolFlag(int& argc, char** argv) {
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--bigpool") {
      BigPool() = true;
    } else {
      argv[out++] = argv[i];
    }
  }
  argc = out;
  argv[argc] = nullptr;
}

// A figure's name as printed: with "_bigpool" when the engine has the large pool.
inline std::string FigureName(const std::string& name) { return BigPool() ? name + "_bigpool" : name; }

// What IsamInit is told to keep free, the program's buffers taken first (false when the heap
// cannot hold them).
inline bool EngineKeepFree(std::int32_t& keepFree) {
  if (!app::AllocateProgramBuffers()) return false;
  keepFree = BigPool() ? 500000
                       : app::EngineKeepFree(heap::MaxAvail(), app::kSmallReserve, app::kLargeReserve);
  return true;
}

// The bytes the engine's pool and record cache are given: a peer's cache gets as many.
inline std::size_t EngineShare() {
  std::int32_t keepFree = 0;
  if (!EngineKeepFree(keepFree)) return 0;
  const std::size_t free = heap::MaxAvail();
  return free > static_cast<std::size_t>(keepFree) ? free - static_cast<std::size_t>(keepFree) : 0;
}

struct EngineStart {
  std::int32_t buffers = 0;   // page buffers made
  std::size_t bytes = 0;      // heap the pool and the record cache took
};

// Starts the engine (see BigPool); prints how unless `quiet`, and exits when it fails.
inline EngineStart StartEngine(std::uint8_t networkType = 0, bool quiet = false) {
  EngineStart out;
  std::int32_t keepFree = 0;
  if (!EngineKeepFree(keepFree)) {
    std::fprintf(stderr, "the program's buffers do not fit the heap\n");
    std::exit(1);
  }
  const std::size_t before = heap::MaxAvail();
  out.buffers = engine::IsamInit(networkType, keepFree);
  if (!engine::IsamOK) {
    std::fprintf(stderr, "engine: IsamInit failed: %d %s\n", engine::IsamError,
                 engine::IsamErrorMessage(engine::IsamError).c_str());
    std::exit(1);
  }
  out.bytes = before - heap::MaxAvail();
  if (!quiet)
    std::printf("# engine start: %s; %d page buffers and the record cache take %zu bytes of a %zu-byte heap\n",
              BigPool() ? "large pool (--bigpool)" : "as the program starts it", out.buffers, out.bytes,
              heap::Budget());
  return out;
}

// One figure: our rate and the peer's, measured in the same run on the same data.
inline void Result(const std::string& name, double ours, double peer) {
  std::printf("RESULT %s ours=%.0f peer=%.0f ratio=%.2f\n", FigureName(name).c_str(), ours, peer,
              peer > 0 ? ours / peer : 0.0);
  std::fflush(stdout);
}

// The seconds one run of each side took, beside a figure given as rates.
inline void Times(const std::string& name, double oursSeconds, double peerSeconds) {
  std::printf("TIME %s ours_s=%.4f peer_s=%.4f\n", FigureName(name).c_str(), oursSeconds, peerSeconds);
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
