// bench/station_bench.cpp: two stations adding to one base at once, against two SQLite
// connections on one WAL database.
//
// Two processes each add kPerStation records of 180 bytes with four keys (conference and
// number, number, sender, subject; all but the first with duplicates): ours on one base in
// MS-Net mode without save mode, each record under its own whole-fileblock lock (the lock, the
// change notice of the other station, the add, the write-out at the release); SQLite in WAL
// mode with synchronous=FULL, each record in its own BEGIN IMMEDIATE transaction, waiting
// out the other connection with a busy time-out. The figure is records per second of both
// processes together (wall time from the start of both to the end of both).
//
// Usage: station_bench [directory]   (default $TMPDIR or /tmp; a tmpfs such as /dev/shm
// measures the work without the disk's flushes)
#include <sqlite3.h>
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

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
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

int PeerStation(const std::string& path, int station) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return 1;
  sqlite3_busy_timeout(db, 10000);
  sqlite3_exec(db, "PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO msg(rec, k1, k2, k3, k4) VALUES(?, ?, ?, ?, ?);", -1, &insert, nullptr);
  for (int i = 0; i < kPerStation; ++i) {
    const Row r = MakeRow(station, i);
    if (sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) != SQLITE_OK) return 1;
    sqlite3_bind_blob(insert, 1, r.rec, kRecLen, SQLITE_STATIC);
    for (int k = 0; k < kKeys; ++k)
      sqlite3_bind_blob(insert, k + 2, r.keys[k].data(), static_cast<int>(r.keys[k].size()), SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) return 1;
    sqlite3_reset(insert);
    if (sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) return 1;
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return 0;
}

// Runs two stations as processes; the rate of both together, 0 when one failed.
template <class F>
double TwoStations(F&& station) {
  const auto t = std::chrono::steady_clock::now();
  pid_t pids[2];
  for (int s = 0; s < 2; ++s) {
    pids[s] = ::fork();
    if (pids[s] == 0) ::_exit(station(s + 1));
  }
  bool ok = true;
  for (pid_t p : pids) {
    int status = 0;
    ::waitpid(p, &status, 0);
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  const double seconds = Seconds(t);
  return ok ? 2.0 * kPerStation / seconds : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string hostDir, dosDir;
  if (!bench::MakeRunDirectory(argc, argv, "lettrium-station-bench", hostDir, dosDir)) return 1;
  const std::string base = dosDir + "\\SHARED";
  // The base and its station area exist before the stations start.
  // Our page pool takes the heap less 500,000 bytes; SQLite keeps its default page cache.
  engine::IsamInit(2, 500000);
  engine::IsamCreate(base, kRecLen, kKeys, kKeySpecs);
  FileBlockHandle fb = nullptr;
  engine::IsamOpen(fb, base, false, false, false, true);
  if (Failed("create", 0)) return 1;
  engine::IsamClose(fb);

  const double ours = TwoStations([&](int s) { return OurStation(base, s); });

  const std::string path = hostDir + "/shared.db";
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; CREATE TABLE msg(id INTEGER PRIMARY KEY, rec BLOB, k1 BLOB UNIQUE, k2 BLOB, "
               "k3 BLOB, k4 BLOB); CREATE INDEX i2 ON msg(k2); CREATE INDEX i3 ON msg(k3); CREATE INDEX i4 ON msg(k4);",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  const double peer = TwoStations([&](int s) { return PeerStation(path, s); });

  // Both sides hold every record.
  engine::IsamOpen(fb, base, false, false, false, true);
  const std::int32_t oursRows = engine::IsamUsedRecs(fb);
  engine::IsamClose(fb);
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* count = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM msg;", -1, &count, nullptr);
  const int peerRows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : -1;
  sqlite3_finalize(count);
  sqlite3_close(db);
  std::printf("# rows: ours %d, peer %d (each should be %d)\n", oursRows, peerRows, 2 * kPerStation);
  std::printf("RESULT two_stations_add ours=%.0f peer=%.0f ratio=%.2f\n", ours, peer, peer > 0 ? ours / peer : 0.0);
  engine::FreePool();
  std::filesystem::remove_all(hostDir);
  return ours > 0 && peer > 0 && oursRows == 2 * kPerStation && peerRows == 2 * kPerStation ? 0 : 1;
}
