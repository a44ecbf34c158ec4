// bench/rebuild_bench.cpp: the reorganise and the reindex of a message-shaped base against
// SQLite's VACUUM and REINDEX on the same rows.
//
// 100,000 records of 180 bytes (variable-length, in sections of 256 bytes as the message base
// keeps them) with eleven keys shaped like the message base's, all with duplicates; every tenth
// record deleted before the rebuild. SQLite holds the same rows as blobs with the eleven keys
// as columns, each indexed, and deletes the same rows. Figures (live records per second):
//   rebuild_both        the headline: our reorganise and reindex together against VACUUM
//                       (which copies the rows and rebuilds the indexes too)
//   rebuild_reindex     our reindex of the eleven keys against REINDEX
// Each run starts from copies of the same two bases; each figure is the median of three runs,
// the side that runs first alternating. The fill of the index pages the reindex made is
// reported after the runs.
// The engine starts as the program starts it (--bigpool: the heap budget less 500,000 bytes,
// figures suffixed _bigpool); SQLite's page cache gets the bytes our pool and record cache
// took. Both commit their files as they normally do
// (SQLite with its rollback journal and synchronous=FULL).
//
// Usage: rebuild_bench [--bigpool] [directory]   (default $TMPDIR or /tmp)
#include <sqlite3.h>
#include <unistd.h>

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
#include "engine/btree.h"
#include "engine/isam.h"
#include "engine/reindex.h"
#include "engine/reorganize.h"
#include "platform/dos/dos.h"
#include "platform/heap/heap.h"

namespace {

using namespace lettrium;
using bench::EngineFailed;
using bench::Result;
using bench::Seconds;

constexpr int kRecords = 100000;
constexpr int kKeys = bench::kMessageKeys;
constexpr std::int32_t kSection = 256;
constexpr std::size_t kRecordBytes = 180;
const auto& kKeyLen = bench::kMessageKeyLengths;

struct Message {
  std::array<std::uint8_t, kRecordBytes> rec{};
  std::array<std::string, kKeys> keys;
};

std::vector<Message> MakeMessages(int count, std::uint32_t seed) {
  bench::MessageMaker maker(seed, 9, 8, 10);
  std::vector<Message> out(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    Message& m = out[static_cast<std::size_t>(i)];
    const bench::MessageFields f = maker.Next();
    m.keys = f.keys;
    // Four zero bytes, the record's index (for the key builder), then the fields as text.
    std::memcpy(m.rec.data() + 4, &i, sizeof i);
    const std::string body = std::to_string(f.number) + "|" + f.subject + "|" + f.keys[6] + "|" + f.keys[7];
    std::memcpy(m.rec.data() + 8, body.data(), std::min<std::size_t>(body.size(), kRecordBytes - 8));
  }
  return out;
}

bool Exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) == SQLITE_OK) return true;
  std::fprintf(stderr, "sqlite: %s: %s\n", sql.c_str(), err ? err : "?");
  sqlite3_free(err);
  return false;
}

bool Deleted(int i) { return i % 10 == 3; }

}  // namespace

int main(int argc, char** argv) {
  bench::TakeBigPoolFlag(argc, argv);
  std::string hostDir, dosDir;
  if (!bench::MakeRunDirectory(argc, argv, "lettrium-rebuild-bench", hostDir, dosDir)) return 1;
  const long cacheKiB = static_cast<long>(bench::StartEngine().bytes / 1024);
  std::printf("# SQLite page cache %ld KiB\n", cacheKiB);

  const std::vector<Message> messages = MakeMessages(kRecords, 19840101);
  int live = 0;
  for (int i = 0; i < kRecords; ++i) live += !Deleted(i);
  std::vector<engine::KeySpec> keys;
  for (std::uint8_t len : kKeyLen) keys.push_back({len, true});

  // Our base: the records (their keys are the reindex's to build), every tenth deleted.
  const std::string base = dosDir + "\\MSGS";
  engine::IsamCreate(base, kSection, kKeys, keys);
  engine::FileBlockHandle fb = nullptr;
  engine::IsamOpen(fb, base, false, false, false, false);
  if (EngineFailed("open")) return 1;
  std::vector<std::int32_t> refs;
  for (const Message& m : messages) {
    std::int32_t ref = 0;
    engine::IsamAddVarRec(fb, ref, m.rec.data(), kRecordBytes);
    refs.push_back(ref);
  }
  for (int i = 0; i < kRecords; ++i) {
    if (Deleted(i)) engine::IsamDeleteVarRec(fb, refs[static_cast<std::size_t>(i)]);
  }
  if (EngineFailed("set-up")) return 1;
  engine::IsamClose(fb);

  // The peer: the same rows and indexes, the same rows deleted.
  sqlite3* db = nullptr;
  sqlite3_open((hostDir + "/msgs.db").c_str(), &db);
  std::string create = "CREATE TABLE msg(id INTEGER PRIMARY KEY, rec BLOB";
  for (int k = 1; k <= kKeys; ++k) create += ", k" + std::to_string(k) + " BLOB";
  if (!Exec(db, "PRAGMA cache_size=-" + std::to_string(cacheKiB) + ";") || !Exec(db, create + ");")) return 1;
  for (int k = 1; k <= kKeys; ++k) {
    const std::string n = std::to_string(k);
    if (!Exec(db, "CREATE INDEX i" + n + " ON msg(k" + n + ", id);")) return 1;
  }
  sqlite3_stmt* insert = nullptr;
  std::string sql = "INSERT INTO msg VALUES(?, ?";
  for (int k = 0; k < kKeys; ++k) sql += ", ?";
  sqlite3_prepare_v2(db, (sql + ");").c_str(), -1, &insert, nullptr);
  Exec(db, "BEGIN;");
  for (int i = 0; i < kRecords; ++i) {
    const Message& m = messages[static_cast<std::size_t>(i)];
    sqlite3_bind_int64(insert, 1, i + 1);
    sqlite3_bind_blob(insert, 2, m.rec.data(), static_cast<int>(m.rec.size()), SQLITE_STATIC);
    for (int k = 0; k < kKeys; ++k) {
      const std::string& key = m.keys[static_cast<std::size_t>(k)];
      sqlite3_bind_blob(insert, k + 3, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    }
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "DELETE FROM msg WHERE id % 10 = 4;");  // ids count from 1: the same rows
  Exec(db, "COMMIT;");
  std::size_t oursPeak = heap::Peak();
  long long peak = sqlite3_memory_highwater(0);

  sqlite3_close(db);

  // Every run starts from copies of the bases as they are now.
  namespace fs = std::filesystem;
  const std::string saved = hostDir + "/saved";
  fs::create_directories(saved);
  for (const char* f : {"MSGS.DAT", "MSGS.IX", "msgs.db"}) fs::copy_file(hostDir + "/" + f, saved + "/" + f);
  auto restore = [&] {
    for (const char* f : {"MSGS.DAT", "MSGS.IX", "msgs.db"})
      fs::copy_file(saved + "/" + f, hostDir + "/" + f, fs::copy_options::overwrite_existing);
    fs::remove(hostDir + "/MSGS.MSG");
  };
  auto build = [&](const void* record, int key) {
    int i = 0;
    std::memcpy(&i, static_cast<const std::uint8_t*>(record) + 4, sizeof i);
    return messages[static_cast<std::size_t>(i)].keys[static_cast<std::size_t>(key - 1)];
  };
  auto reorganise = [&] {
    engine::ReorganizeFileBlock(base, kSection, kSection, true, 0, engine::CopyActiveRecord, engine::RecordProc(),
                                nullptr);
    if (EngineFailed("reorganise")) std::exit(1);
  };
  auto reindex = [&] {
    bool logWritten = false;
    engine::ReindexFileBlock(base, kKeys, keys, true, build, true, logWritten, engine::RecordProc(), nullptr);
    if (EngineFailed("reindex")) std::exit(1);
  };
  auto peerRun = [&](const char* sql) {
    sqlite3* p = nullptr;
    sqlite3_open((hostDir + "/msgs.db").c_str(), &p);
    if (!Exec(p, "PRAGMA cache_size=-" + std::to_string(cacheKiB) + ";")) std::exit(1);
    const auto t = std::chrono::steady_clock::now();
    if (!Exec(p, sql)) std::exit(1);
    const double seconds = Seconds(t);
    peak = std::max<long long>(peak, sqlite3_memory_highwater(0));
    sqlite3_close(p);
    return seconds;
  };

  // 1. Reorganise and reindex against VACUUM, 2. the reindex alone against REINDEX.
  bench::MedianFigure("rebuild_both", [&](int, bool peerFirst, double& ours, double& peer) {
    restore();
    bench::InOrder(
        peerFirst,
        [&] {
          const auto t = std::chrono::steady_clock::now();
          reorganise();
          reindex();
          ours = live / Seconds(t);
          oursPeak = std::max(oursPeak, heap::Peak());
        },
        [&] { peer = live / peerRun("VACUUM;"); });
  });
  bench::MedianFigure("rebuild_reindex", [&](int, bool peerFirst, double& ours, double& peer) {
    restore();
    reorganise();
    bench::InOrder(
        peerFirst,
        [&] {
          const auto t = std::chrono::steady_clock::now();
          reindex();
          ours = live / Seconds(t);
        },
        [&] { peer = live / peerRun("REINDEX;"); });
  });

  // The result is a sound base holding the live records; the fill of the pages the reindex made.
  engine::IsamOpen(fb, base, false, false, false, false);
  if (EngineFailed("open after the rebuild")) return 1;
  std::printf("# ours: %d keys in key 1 for %d live records; page fill:", engine::IsamUsedKeys(fb, 1), live);
  for (int k = 1; k <= kKeys; ++k) {
    int height = 0;
    std::int32_t pages = 0;
    if (!engine::Ok(engine::CheckTree(*fb, k, height, pages))) {
      std::fprintf(stderr, "key %d: the tree check fails\n", k);
      return 1;
    }
    std::printf(
        " %.3f",
        pages ? static_cast<double>(engine::IsamUsedKeys(fb, k)) / (pages * double{engine::kItemsPerPage}) : 0.0);
  }
  std::printf("\n# peak memory: ours %zu bytes (the accounting heap's peak), SQLite %lld bytes (sqlite3_memory_highwater)\n", oursPeak,
              peak);
  engine::IsamClose(fb);
  std::error_code ec;
  std::filesystem::remove_all(hostDir, ec);
  return 0;
}
