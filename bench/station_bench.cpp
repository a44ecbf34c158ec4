// bench/station_bench.cpp: two stations adding to one base at once, against two SQLite
// connections on one WAL database.
//
// Two processes each add kPerStation records of 180 bytes with four keys (conference and
// number, number, sender, subject; all but the first with duplicates): ours on one base in
// MS-Net mode without save mode, each record under its own whole-fileblock lock (the lock, the
// change notice of the other station, the add, the write-out at the release); SQLite in WAL
// mode, each record in its own BEGIN IMMEDIATE transaction, waiting out the other connection
// with a busy time-out. Figures, records per second of both processes together (wall time
// from the start of both to the end of both):
//   two_stations_add         against SQLite with synchronous=FULL
//   two_stations_add_normal  against SQLite with synchronous=NORMAL (the WAL is not flushed at
//                            each commit)
// Each is the median of three runs; in each run the three sides take turns, the one that
// starts rotating. Both sides get the same memory (our page pool and record cache, SQLite's
// page cache; the engine starts as the program starts it, --bigpool: the heap budget less
// 500,000 bytes, figures suffixed _bigpool). A station that fails (a SQLite busy time-out
// among them) ends the benchmark with an error and no figure. The flushes one locked add costs
// us are counted once, on one station.
//
// Usage: station_bench [--bigpool] [directory]   (default $TMPDIR or /tmp; a tmpfs such as /dev/shm
// measures the work without the disk's flushes)
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench_common.h"
#include "engine/isam.h"
#include "engine/page_pool.h"
#include "platform/dos/dos.h"
#include "platform/dos/host_files.h"
#include "platform/heap/heap.h"
#include "tests/support/faulty_host_files.h"

namespace {

using namespace lettrium;
using engine::FileBlockHandle;

constexpr int kPerStation = 4000;
constexpr int kKeys = 4;
constexpr std::int32_t kRecLen = 180;
const engine::KeySpec kKeySpecs[kKeys] = {{6, false}, {4, true}, {25, true}, {25, true}};

struct Row {
  std::uint8_t rec[kRecLen] = {};
  std::string keys[kKeys];
};

std::string Long(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

Row MakeRow(int station, int i) {
  static const char* names[] = {"JOHN SMITH", "MARY JONES", "PETER MILLER", "SUSAN DAVIS", "DAVID GARCIA"};
  static const char* subjects[] = {"RE: MODEM SETUP", "FOR SALE", "QWK READER HELP", "NEW FILES", "BBS NEWS"};
  Row r;
  const std::uint32_t number = static_cast<std::uint32_t>(station) * 1000000u + static_cast<std::uint32_t>(i);
  const std::uint16_t conf = static_cast<std::uint16_t>(i % 40);
  r.keys[0] = std::string{static_cast<char>(conf >> 8), static_cast<char>(conf)} + Long(number);
  r.keys[1] = Long(number);
  r.keys[2] = names[(i * 7 + station) % 5];
  r.keys[3] = subjects[(i * 3) % 5];
  std::snprintf(reinterpret_cast<char*>(r.rec) + 4, kRecLen - 4, "%u|%s|%s", number, r.keys[2].c_str(),
                r.keys[3].c_str());
  return r;
}

bool Failed(const char* what, int station) {
  if (engine::IsamOK) return false;
  std::fprintf(stderr, "station %d: %s failed: %d %s\n", station, what, engine::IsamError,
               engine::IsamErrorMessage(engine::IsamError).c_str());
  return true;
}

// Repeats a call while the other station's lock refuses it.
template <class F>
void Retry(F&& call) {
  for (int i = 0; i < 1000; ++i) {
    call();
    if (engine::IsamOK || engine::IsamErrorClass() != 2) return;
  }
}

// The engine comes initialised from the parent (the fork copies its empty page pool).
int OurStation(const std::string& base, int station) {
  FileBlockHandle fb = nullptr;
  Retry([&] { engine::IsamOpen(fb, base, false, false, false, true); });
  if (Failed("open", station)) return 1;
  for (int i = 0; i < kPerStation; ++i) {
    const Row r = MakeRow(station, i);
    Retry([&] { engine::IsamLock(fb); });
    if (Failed("lock", station)) return 1;
    std::int32_t ref = 0;
    engine::IsamAddRec(fb, ref, r.rec);
    for (int k = 0; k < kKeys && engine::IsamOK; ++k) engine::IsamAddKey(fb, k + 1, ref, r.keys[k]);
    if (Failed("add", station)) return 1;
    engine::IsamUnlock(fb);
    if (Failed("unlock", station)) return 1;
  }
  engine::IsamClose(fb);
  return Failed("close", station) ? 1 : 0;
}

long cacheKiB = 2000;   // SQLite's page cache: what our pool and record cache hold

// Says on stderr why a SQLite station stops; 1.
int PeerFailed(sqlite3* db, int station, const char* what, int i) {
  std::fprintf(stderr, "SQLite station %d: %s failed at row %d: %s\n", station, what, i, sqlite3_errmsg(db));
  return 1;
}

int PeerStation(const std::string& path, int station, bool full) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return PeerFailed(db, station, "open", 0);
  sqlite3_busy_timeout(db, 10000);
  sqlite3_exec(db, full ? "PRAGMA synchronous=FULL;" : "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  sqlite3_exec(db, ("PRAGMA cache_size=-" + std::to_string(cacheKiB) + ";").c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO msg(rec, k1, k2, k3, k4) VALUES(?, ?, ?, ?, ?);", -1, &insert, nullptr);
  for (int i = 0; i < kPerStation; ++i) {
    const Row r = MakeRow(station, i);
    if (sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) != SQLITE_OK)
      return PeerFailed(db, station, "BEGIN IMMEDIATE", i);
    sqlite3_bind_blob(insert, 1, r.rec, kRecLen, SQLITE_STATIC);
    for (int k = 0; k < kKeys; ++k)
      sqlite3_bind_blob(insert, k + 2, r.keys[k].data(), static_cast<int>(r.keys[k].size()), SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) return PeerFailed(db, station, "INSERT", i);
    sqlite3_reset(insert);
    if (sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) return PeerFailed(db, station, "COMMIT", i);
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return 0;
}

// Runs two stations as processes; the rate of both together. When a station fails (a peer's
// busy time-out among them) the benchmark ends with an error, printing no figure. `peakKiB`
// grows to the largest resident size of a station.
template <class F>
double TwoStations(const char* side, F&& station, long& peakKiB) {
  const auto t = std::chrono::steady_clock::now();
  pid_t pids[2];
  for (int s = 0; s < 2; ++s) {
    pids[s] = ::fork();
    if (pids[s] == 0) ::_exit(station(s + 1));
  }
  bool ok = true;
  for (pid_t p : pids) {
    int status = 0;
    struct rusage usage {};
    ::wait4(p, &status, 0, &usage);
    peakKiB = std::max(peakKiB, usage.ru_maxrss);
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  const double seconds = bench::Seconds(t);
  if (!ok) {
    std::fprintf(stderr, "station_bench: a station of %s failed; no figure\n", side);
    std::exit(1);
  }
  return 2.0 * kPerStation / seconds;
}

void MakePeerBase(const std::string& path) {
  for (const char* tail : {"", "-wal", "-shm"}) std::filesystem::remove(path + tail);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; CREATE TABLE msg(id INTEGER PRIMARY KEY, rec BLOB, k1 BLOB UNIQUE, k2 BLOB, "
               "k3 BLOB, k4 BLOB); CREATE INDEX i2 ON msg(k2); CREATE INDEX i3 ON msg(k3); CREATE INDEX i4 ON msg(k4);",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

int PeerRows(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* count = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM msg;", -1, &count, nullptr);
  const int rows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : -1;
  sqlite3_finalize(count);
  sqlite3_close(db);
  return rows;
}

bool MakeOurBase(const std::string& base) {
  engine::IsamCreate(base, kRecLen, kKeys, kKeySpecs);
  FileBlockHandle fb = nullptr;
  engine::IsamOpen(fb, base, false, false, false, true);
  if (Failed("create", 0)) return false;
  engine::IsamClose(fb);
  return !Failed("close", 0);
}

std::int32_t OurRows(const std::string& base) {
  FileBlockHandle fb = nullptr;
  engine::IsamOpen(fb, base, false, false, false, true);
  const std::int32_t rows = engine::IsamUsedRecs(fb);
  engine::IsamClose(fb);
  return rows;
}

// The flushes of one locked add (lock, add with its keys, release), counted on one station.
double FlushesPerAdd(const std::string& base) {
  constexpr int kAdds = 100;
  if (!MakeOurBase(base)) return 0;
  FileBlockHandle fb = nullptr;
  engine::IsamOpen(fb, base, false, false, false, true);
  if (Failed("open", 0)) return 0;
  dos::FaultyHostFiles counting(dos::RealHost());
  {
    const dos::ScopedHost scope(counting);
    for (int i = 0; i < kAdds; ++i) {
      const Row r = MakeRow(9, i);
      engine::IsamLock(fb);
      std::int32_t ref = 0;
      engine::IsamAddRec(fb, ref, r.rec);
      for (int k = 0; k < kKeys && engine::IsamOK; ++k) engine::IsamAddKey(fb, k + 1, ref, r.keys[k]);
      engine::IsamUnlock(fb);
      if (Failed("counted add", 0)) return 0;
    }
  }
  engine::IsamClose(fb);
  return static_cast<double>(counting.Count(dos::FaultOp::kFlush)) / kAdds;
}

}  // namespace

int main(int argc, char** argv) {
  bench::TakeBigPoolFlag(argc, argv);
  std::string hostDir, dosDir;
  if (!bench::MakeRunDirectory(argc, argv, "lettrium-station-bench", hostDir, dosDir)) return 1;
  const std::string base = dosDir + "\\SHARED";
  const std::string path = hostDir + "/shared.db";
  // The engine starts as the program starts it on an MS-Net network; SQLite's page cache gets
  // the bytes our pool and record cache took.
  const std::size_t engineBytes = bench::StartEngine(2).bytes;
  cacheKiB = static_cast<long>(engineBytes / 1024);
  std::printf("# flushes per locked add (ours): %.2f\n", FlushesPerAdd(dosDir + "\\COUNTED"));

  std::vector<double> oursRates, fullRates, normalRates;
  long oursPeak = 0, peerPeak = 0;
  bool allRows = true;
  for (int run = 0; run < bench::kFigureRuns; ++run) {
    double rates[3] = {0, 0, 0};
    for (int turn = 0; turn < 3; ++turn) {
      const int side = (turn + run) % 3;
      if (side == 0) {
        // The base and its station area exist before the stations start.
        if (!MakeOurBase(base)) return 1;
        rates[0] = TwoStations("ours", [&](int s) { return OurStation(base, s); }, oursPeak);
        allRows = allRows && OurRows(base) == 2 * kPerStation;
      } else {
        MakePeerBase(path);
        rates[side] = TwoStations(side == 1 ? "SQLite FULL" : "SQLite NORMAL", [&](int s) { return PeerStation(path, s, side == 1); }, peerPeak);
        allRows = allRows && PeerRows(path) == 2 * kPerStation;
      }
    }
    std::printf("# run %d: ours=%.0f peer full=%.0f peer normal=%.0f\n", run + 1, rates[0], rates[1], rates[2]);
    oursRates.push_back(rates[0]);
    fullRates.push_back(rates[1]);
    normalRates.push_back(rates[2]);
  }
  if (!allRows) {
    std::fprintf(stderr, "station_bench: a side lost rows; no figure\n");
    return 1;
  }
  bench::Result("two_stations_add", bench::MedianOf(oursRates), bench::MedianOf(fullRates));
  bench::Result("two_stations_add_normal", bench::MedianOf(oursRates), bench::MedianOf(normalRates));
  std::printf("# peak memory: ours %zu bytes of heap in use (pool, record cache), %ld KiB resident per station; "
              "SQLite %ld KiB resident per station\n",
              engineBytes, oursPeak, peerPeak);
  engine::FreePool();
  std::filesystem::remove_all(hostDir);
  return 0;
}
