// bench/engine_bench.cpp: the record engine against SQLite on the same message-shaped rows.
//
// 100,000 records of 180 bytes with eleven keys shaped like the message base's (conference and
// message numbers, names and subjects of up to 25 characters, dates, all with duplicates).
// Figures, each ours against SQLite in the same run on the same rows (operations per second):
//   insert_nojournal     100,000 inserts; ours without save mode (the close that writes the
//                        pool out and syncs the files included), SQLite with journal_mode=OFF,
//                        synchronous=OFF, all rows in one transaction, as a bulk load is done,
//                        and its file synced once at the end
//   insert_savemode      1,000 inserts of a message and its eleven keys; ours in save mode, each
//                        message one journalled update (as the object layer makes it), SQLite
//                        with its rollback journal (journal_mode=DELETE), synchronous=FULL, one
//                        transaction per message
//   insert_savemode_wal  the same, SQLite in WAL mode with synchronous=FULL (a figure of our own);
//                        the three sides take turns in chunks of 50 messages
//   find_random          100,000 exact finds of random message numbers, the reference read
//   step_key             full steps through the sender key in key order (ten passes), the key
//                        and the reference read on both sides
//   varrec_insert        20,000 variable-length records of 200 to 16,000 bytes (mean near
//                        1,500) in sections of 256 bytes, with the eleven keys, against SQLite
//                        blobs in one table with the same indexes (no journal on either side,
//                        SQLite in one transaction, its file synced at the end as our close
//                        syncs ours)
//   varrec_read          each of them read back once, in random order
// Each figure is the median of three runs; the side that runs first alternates between runs.
// The engine starts as the program starts it (about 1,000,000 bytes of pool and record cache
// under the default heap budget; --bigpool: the budget less 500,000 bytes, figures suffixed
// _bigpool). Both sides get the same memory: SQLite's page cache the bytes the engine took.
// The finds, the steps and the reads back run on the SQLite side inside one read transaction per run, as ours
// run without a lock call per find.
//
// Usage: engine_bench [--bigpool] [directory] [part]   (default $TMPDIR or /tmp; part: insert, savemode or
// varrec runs that part alone)
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "engine/isam.h"
#include "engine/page_pool.h"
#include "platform/dos/dos.h"
#include "platform/heap/heap.h"

namespace {

using namespace lettrium;
using bench::EngineFailed;
using bench::Result;
using bench::Seconds;
using engine::FileBlockHandle;

constexpr int kRecords = 100000;
constexpr int kSaveRecords = 1000;
constexpr int kSaveChunk = 50;
constexpr int kFinds = 100000;
constexpr int kKeys = bench::kMessageKeys;
constexpr int kStepPasses = 10;  // full steps through the key, each side
constexpr int kVarRecords = 20000;
const auto& kKeyLen = bench::kMessageKeyLengths;

struct Message {
  std::array<std::uint8_t, 180> rec{};
  std::array<std::string, kKeys> keys;
  std::int32_t msgNumber = 0;
};

std::vector<Message> MakeMessages(int count, std::uint32_t seed) {
  bench::MessageMaker maker(seed, 18, 15, 17);
  std::vector<Message> out(static_cast<std::size_t>(count));
  for (Message& m : out) {
    const bench::MessageFields f = maker.Next();
    m.msgNumber = f.number;
    m.keys = f.keys;
    // The record: four zero bytes, then the fields as text, as the message record holds them.
    const std::string body = std::to_string(f.number) + "|" + std::to_string(f.ref) + "|" + f.subject + "|" +
                             f.keys[6] + "|" + f.keys[7] + "|" + f.confName + "|" + f.keys[9];
    std::memcpy(m.rec.data() + 4, body.data(), std::min<std::size_t>(body.size(), 176));
  }
  return out;
}

struct Peer {
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  enum Mode { kNoJournal, kRollback, kWal };
  void Open(const std::string& path, Mode mode, long cacheKiB) {
    for (const char* tail : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(path + tail);
    sqlite3_open(path.c_str(), &db);
    Exec(mode == kRollback ? "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"
         : mode == kWal    ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                           : "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
    Exec(("PRAGMA cache_size=-" + std::to_string(cacheKiB) + ";").c_str());
    std::string create = "CREATE TABLE msg(id INTEGER PRIMARY KEY, rec BLOB";
    for (int k = 1; k <= kKeys; ++k) create += ", k" + std::to_string(k) + " BLOB";
    Exec((create + ");").c_str());
    for (int k = 1; k <= kKeys; ++k)
      Exec(("CREATE INDEX i" + std::to_string(k) + " ON msg(k" + std::to_string(k) + ");").c_str());
    std::string sql = "INSERT INTO msg(rec";
    for (int k = 1; k <= kKeys; ++k) sql += ", k" + std::to_string(k);
    sql += ") VALUES(?";
    for (int k = 1; k <= kKeys; ++k) sql += ", ?";
    sqlite3_prepare_v2(db, (sql + ");").c_str(), -1, &insert, nullptr);
  }
  void Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::fprintf(stderr, "sqlite: %s: %s\n", sql, err ? err : "?");
      sqlite3_free(err);
    }
  }
  void Insert(const Message& m) {
    sqlite3_bind_blob(insert, 1, m.rec.data(), static_cast<int>(m.rec.size()), SQLITE_STATIC);
    for (int k = 0; k < kKeys; ++k)
      sqlite3_bind_blob(insert, k + 2, m.keys[k].data(), static_cast<int>(m.keys[k].size()), SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  void Close() {
    sqlite3_finalize(insert);
    sqlite3_close(db);
  }
};

// One message added: the record and its eleven keys, one update in save mode (`what` names the
// step if it fails; the run ends then).
void AddMessage(FileBlockHandle fb, const Message& m, const char* what) {
  const bool whole = engine::IsamBeginUpdate(fb);
  std::int32_t ref = 0;
  engine::IsamAddRec(fb, ref, m.rec.data());
  for (int k = 0; k < kKeys && engine::IsamOK; ++k)
    engine::IsamAddKey(fb, k + 1, ref, m.keys[static_cast<std::size_t>(k)]);
  if (whole) engine::IsamEndUpdate(fb, engine::IsamOK ? 0 : engine::IsamError);
  if (EngineFailed(what)) std::exit(1);
}

// Our inserts of the first `count` messages into a new base: without save mode each call
// writes as it goes; in save mode each message (the record and its eleven keys) is one
// journalled update, as FileBlockAddRecord makes it. Records per second, the close included.
double OursInsert(const std::string& base, const std::vector<Message>& messages, int count, bool saveMode,
                  const std::vector<engine::KeySpec>& keys) {
  engine::IsamCreate(base, 180, kKeys, keys);
  FileBlockHandle fb = nullptr;
  engine::IsamOpen(fb, base, false, false, saveMode, false);
  if (EngineFailed("open")) std::exit(1);
  const auto t = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    AddMessage(fb, messages[static_cast<std::size_t>(i)], "insert");
  }
  engine::IsamClose(fb);  // the close writes what the pool holds: part of the insert
  if (EngineFailed("close")) std::exit(1);
  return count / Seconds(t);
}

// syncPath: the database file, synced at the end (the peer without a journal; see SyncHostFile).
double PeerInsert(Peer& peer, const std::vector<Message>& messages, int count, bool oneTransaction,
                  const std::string& syncPath) {
  const auto t = std::chrono::steady_clock::now();
  if (oneTransaction) peer.Exec("BEGIN;");
  for (int i = 0; i < count; ++i) peer.Insert(messages[static_cast<std::size_t>(i)]);
  if (oneTransaction) peer.Exec("COMMIT;");
  if (!syncPath.empty()) bench::SyncHostFile(syncPath);
  return count / Seconds(t);
}

std::size_t peakHeap = 0;
void NotePeak() { peakHeap = std::max(peakHeap, lettrium::heap::Peak()); }

}  // namespace

int main(int argc, char** argv) {
  bench::TakeBigPoolFlag(argc, argv);
  std::string hostDir, dosDir;
  if (!bench::MakeRunDirectory(argc, argv, "lettrium-bench", hostDir, dosDir)) return 1;
  const bench::EngineStart start = bench::StartEngine();
  const long cacheKiB = static_cast<long>(start.bytes / 1024);
  std::printf("# SQLite page cache %ld KiB\n", cacheKiB);
  NotePeak();

  const std::vector<Message> messages = MakeMessages(kRecords, 19840101);
  std::vector<engine::KeySpec> keys;
  for (std::uint8_t len : kKeyLen) keys.push_back({len, true});

  const std::string part = argc > 2 ? argv[2] : "";
  auto runs = [&](const char* p) { return part.empty() || part == p; };
  FileBlockHandle fb = nullptr;

  // 1. Bulk inserts without a journal; the last run's bases serve the finds and the steps.
  if (runs("insert")) {
    const std::string base = dosDir + "\\MSGS";
    const std::string peerPath = hostDir + "/msgs.db";
    bench::MedianFigure("insert_nojournal", [&](int, bool peerFirst, double& ours, double& peer) {
      bench::InOrder(
          peerFirst, [&] { ours = OursInsert(base, messages, kRecords, false, keys); },
          [&] {
            Peer p;
            p.Open(peerPath, Peer::kNoJournal, cacheKiB);
            peer = PeerInsert(p, messages, kRecords, true, peerPath);
            p.Close();
          });
      NotePeak();
    });

    // 2. Random finds on the message number key, 3. full steps through the sender key.
    engine::IsamOpen(fb, base, false, false, false, false);
    if (EngineFailed("open")) return 1;
    Peer peer;
    sqlite3_open(peerPath.c_str(), &peer.db);
    peer.Exec(("PRAGMA cache_size=-" + std::to_string(cacheKiB) + ";").c_str());
    std::mt19937 rng(7);
    std::vector<std::string> finds;
    for (int i = 0; i < kFinds; ++i) finds.push_back(messages[rng() % kRecords].keys[2]);
    sqlite3_stmt* find = nullptr;
    sqlite3_prepare_v2(peer.db, "SELECT id FROM msg WHERE k3 = ? LIMIT 1;", -1, &find, nullptr);
    bench::MedianFigure("find_random", [&](int, bool peerFirst, double& ours, double& peerRate) {
      std::int64_t oursSum = 0, peerSum = 0;
      int found = 0, peerFound = 0;
      bench::InOrder(
          peerFirst,
          [&] {
            const auto t = std::chrono::steady_clock::now();
            for (const std::string& k : finds) {
              std::int32_t ref = 0;
              engine::IsamFindKey(fb, 3, ref, k);
              found += engine::IsamOK;
              oursSum += ref;
            }
            ours = kFinds / Seconds(t);
          },
          [&] {
            const auto t = std::chrono::steady_clock::now();
            peer.Exec("BEGIN;");
            for (const std::string& k : finds) {
              sqlite3_bind_blob(find, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
              if (sqlite3_step(find) == SQLITE_ROW) {
                ++peerFound;
                peerSum += sqlite3_column_int64(find, 0);
              }
              sqlite3_reset(find);
            }
            peer.Exec("COMMIT;");
            peerRate = kFinds / Seconds(t);
          });
      if (found != kFinds || peerFound != kFinds || oursSum != peerSum)
        std::fprintf(stderr, "finds: %d / %d, references %lld / %lld\n", found, peerFound,
                     static_cast<long long>(oursSum), static_cast<long long>(peerSum));
    });
    sqlite3_finalize(find);

    sqlite3_stmt* step = nullptr;
    sqlite3_prepare_v2(peer.db, "SELECT k7, id FROM msg ORDER BY k7, id;", -1, &step, nullptr);
    bench::MedianFigure("step_key", [&](int, bool peerFirst, double& ours, double& peerRate) {
      int steps = 0, peerSteps = 0;
      std::size_t keyBytes = 0, peerKeyBytes = 0;
      bench::InOrder(
          peerFirst,
          [&] {
            const auto t = std::chrono::steady_clock::now();
            for (int pass = 0; pass < kStepPasses; ++pass) {
              std::int32_t ref = 0;
              std::string key;
              engine::IsamSearchKey(fb, 7, ref, key);
              while (engine::IsamOK) {
                ++steps;
                keyBytes += key.size() + (ref != 0);
                engine::IsamNextKey(fb, 7, ref, key);
              }
            }
            ours = steps / Seconds(t);
          },
          [&] {
            const auto t = std::chrono::steady_clock::now();
            peer.Exec("BEGIN;");
            for (int pass = 0; pass < kStepPasses; ++pass) {
              while (sqlite3_step(step) == SQLITE_ROW) {
                ++peerSteps;
                const std::string key(static_cast<const char*>(sqlite3_column_blob(step, 0)),
                                      static_cast<std::size_t>(sqlite3_column_bytes(step, 0)));
                peerKeyBytes += key.size() + (sqlite3_column_int64(step, 1) != 0);
              }
              sqlite3_reset(step);
            }
            peer.Exec("COMMIT;");
            peerRate = peerSteps / Seconds(t);
          });
      if (steps != kRecords * kStepPasses || peerSteps != steps || keyBytes != peerKeyBytes)
        std::fprintf(stderr, "steps: %d / %d\n", steps, peerSteps);
    });
    sqlite3_finalize(step);
    NotePeak();
    engine::IsamClose(fb);
    peer.Close();
  }

  // 4. Save-mode inserts: one journalled update per message against one transaction per row,
  //    SQLite's rollback journal the target, its WAL mode a figure of our own.
  if (runs("savemode")) {
    const std::string saved = dosDir + "\\SAVED";
    std::vector<double> walOurs, walPeer;
    // Three sides take turns in chunks of kSaveChunk messages (the side that starts rotating),
    // so that a change in the disk's load falls on all of them alike.
    bench::MedianFigure("insert_savemode", [&](int run, bool, double& ours, double& peerRate) {
      engine::IsamCreate(saved, 180, kKeys, keys);
      FileBlockHandle sfb = nullptr;
      engine::IsamOpen(sfb, saved, false, false, true, false);
      if (EngineFailed("open save mode")) std::exit(1);
      Peer rollback, wal;
      rollback.Open(hostDir + "/rollback.db", Peer::kRollback, cacheKiB);
      wal.Open(hostDir + "/wal.db", Peer::kWal, cacheKiB);
      double oursTime = 0, rollbackTime = 0, walTime = 0;
      for (int chunk = 0; chunk * kSaveChunk < kSaveRecords; ++chunk) {
        const int from = chunk * kSaveChunk, to = std::min(kSaveRecords, from + kSaveChunk);
        for (int turn = 0; turn < 3; ++turn) {
          const int side = (turn + chunk + run) % 3;
          const auto t = std::chrono::steady_clock::now();
          for (int i = from; i < to; ++i) {
            const Message& m = messages[static_cast<std::size_t>(i)];
            if (side == 0) {
              AddMessage(sfb, m, "save-mode insert");
            } else {
              (side == 1 ? rollback : wal).Insert(m);
            }
          }
          (side == 0 ? oursTime : side == 1 ? rollbackTime : walTime) += Seconds(t);
        }
      }
      const auto t = std::chrono::steady_clock::now();
      engine::IsamClose(sfb);
      oursTime += Seconds(t);
      rollback.Close();
      wal.Close();
      ours = kSaveRecords / oursTime;
      peerRate = kSaveRecords / rollbackTime;
      walOurs.push_back(ours);
      walPeer.push_back(kSaveRecords / walTime);
      NotePeak();
    });
    bench::Result("insert_savemode_wal", bench::MedianOf(walOurs), bench::MedianOf(walPeer));
  }

  // 5. Variable-length records: sections of 256 bytes, as the message base stores its messages.
  if (runs("varrec")) {
    std::mt19937 lengths(12345);
    std::exponential_distribution<double> spread(1.0 / 1300.0);
    std::vector<std::vector<std::uint8_t>> bodies(kVarRecords);
    std::size_t total = 0;
    for (int i = 0; i < kVarRecords; ++i) {
      const std::size_t n = std::min<std::size_t>(16000, 200 + static_cast<std::size_t>(spread(lengths)));
      std::vector<std::uint8_t>& b = bodies[static_cast<std::size_t>(i)];
      b.resize(n);
      for (std::size_t j = 4; j < n; ++j) b[j] = static_cast<std::uint8_t>('A' + (i + j) % 26);
      total += n;
    }
    std::printf("# variable-length records: %d, mean %zu bytes\n", kVarRecords, total / kVarRecords);
    const std::string var = dosDir + "\\VARMSGS";
    const std::string varPath = hostDir + "/var.db";
    std::vector<std::int32_t> refs(kVarRecords);
    bench::MedianFigure("varrec_insert", [&](int, bool peerFirst, double& ours, double& peerRate) {
      bench::InOrder(
          peerFirst,
          [&] {
            engine::IsamCreate(var, 256, kKeys, keys);
            engine::IsamOpen(fb, var, false, false, false, false);
            if (EngineFailed("open var")) std::exit(1);
            const auto t = std::chrono::steady_clock::now();
            for (int i = 0; i < kVarRecords; ++i) {
              const std::vector<std::uint8_t>& b = bodies[static_cast<std::size_t>(i)];
              const Message& m = messages[static_cast<std::size_t>(i)];
              std::int32_t& ref = refs[static_cast<std::size_t>(i)];
              engine::IsamAddVarRec(fb, ref, b.data(), static_cast<std::uint16_t>(b.size()));
              for (int k = 0; k < kKeys; ++k) engine::IsamAddKey(fb, k + 1, ref, m.keys[static_cast<std::size_t>(k)]);
            }
            if (EngineFailed("var insert")) std::exit(1);
            engine::IsamClose(fb);
            ours = kVarRecords / Seconds(t);
          },
          [&] {
            Peer blobs;
            blobs.Open(varPath, Peer::kNoJournal, cacheKiB);
            const auto t = std::chrono::steady_clock::now();
            blobs.Exec("BEGIN;");
            for (int i = 0; i < kVarRecords; ++i) {
              const std::vector<std::uint8_t>& b = bodies[static_cast<std::size_t>(i)];
              const Message& m = messages[static_cast<std::size_t>(i)];
              sqlite3_bind_blob(blobs.insert, 1, b.data(), static_cast<int>(b.size()), SQLITE_STATIC);
              for (int k = 0; k < kKeys; ++k)
                sqlite3_bind_blob(blobs.insert, k + 2, m.keys[k].data(), static_cast<int>(m.keys[k].size()),
                                  SQLITE_STATIC);
              sqlite3_step(blobs.insert);
              sqlite3_reset(blobs.insert);
            }
            blobs.Exec("COMMIT;");
            bench::SyncHostFile(varPath);
            peerRate = kVarRecords / Seconds(t);
            blobs.Close();
          });
      NotePeak();
    });

    std::vector<int> order(kVarRecords);
    for (int i = 0; i < kVarRecords; ++i) order[static_cast<std::size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    std::vector<std::uint8_t> out(65520);
    engine::IsamOpen(fb, var, false, false, false, false);
    Peer blobs;
    sqlite3_open(varPath.c_str(), &blobs.db);
    blobs.Exec(("PRAGMA cache_size=-" + std::to_string(cacheKiB) + ";").c_str());
    sqlite3_stmt* get = nullptr;
    sqlite3_prepare_v2(blobs.db, "SELECT rec FROM msg WHERE id = ?;", -1, &get, nullptr);
    bench::MedianFigure("varrec_read", [&](int, bool peerFirst, double& ours, double& peerRate) {
      std::size_t oursBytes = 0, peerBytes = 0;
      bench::InOrder(
          peerFirst,
          [&] {
            const auto t = std::chrono::steady_clock::now();
            for (int i : order) {
              std::uint16_t len = 0;
              engine::IsamGetVarRecMax(fb, refs[static_cast<std::size_t>(i)], out.data(), len);
              oursBytes += len;
            }
            ours = kVarRecords / Seconds(t);
          },
          [&] {
            const auto t = std::chrono::steady_clock::now();
            blobs.Exec("BEGIN;");
            for (int i : order) {
              sqlite3_bind_int64(get, 1, i + 1);
              if (sqlite3_step(get) == SQLITE_ROW) {
                const int n = sqlite3_column_bytes(get, 0);
                std::memcpy(out.data(), sqlite3_column_blob(get, 0), static_cast<std::size_t>(n));
                peerBytes += static_cast<std::size_t>(n);
              }
              sqlite3_reset(get);
            }
            blobs.Exec("COMMIT;");
            peerRate = kVarRecords / Seconds(t);
          });
      if (oursBytes != total || peerBytes != total)
        std::fprintf(stderr, "var read: %zu / %zu of %zu\n", oursBytes, peerBytes, total);
    });
    sqlite3_finalize(get);
    blobs.Close();
    NotePeak();
    engine::IsamClose(fb);
  }

  std::printf(
      "# peak memory: ours %zu bytes (the accounting heap's peak: pool, record cache, descriptors), peer %lld bytes "
      "(sqlite3_memory_highwater)\n",
      peakHeap, static_cast<long long>(sqlite3_memory_highwater(0)));
  std::filesystem::remove_all(hostDir);
  return 0;
}
