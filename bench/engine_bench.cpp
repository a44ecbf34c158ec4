// bench/engine_bench.cpp: the record engine against SQLite on the same message-shaped rows.
//
// 100,000 records of 180 bytes with eleven keys shaped like the message base's (conference and
// message numbers, names and subjects of up to 25 characters, dates, all with duplicates).
// Figures, each ours against SQLite in the same run on the same rows (operations per second):
//   insert_nojournal  100,000 inserts; ours without save mode, SQLite journal_mode=OFF and
//                     synchronous=OFF; one transaction per record on both sides
//   insert_savemode   2,000 inserts; ours in save mode (journal flushed per call), SQLite with
//                     its rollback journal, synchronous=FULL, one transaction per record
//   find_random       100,000 exact finds of random message numbers
//   step_key          full steps through the sender key in key order (ten passes)
//   varrec_insert     20,000 variable-length records of 200 to 16,000 bytes (mean near 1,500) in
//                     sections of 256 bytes, with the eleven keys, against SQLite blobs in one
//                     table with the same indexes (no journal on either side)
//   varrec_read       each of them read back once, in random order
// Both sides get the same memory: our page pool takes the heap budget less 500,000 bytes,
// SQLite's page cache the same number of bytes.
//
// Usage: engine_bench [directory]   (default $TMPDIR or /tmp)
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
using bench::LongKey;
using bench::Result;
using bench::Seconds;
using bench::WordKey;
using engine::FileBlockHandle;

constexpr int kRecords = 100000;
constexpr int kSaveRecords = 2000;
constexpr int kFinds = 100000;
constexpr int kKeys = 11;
constexpr int kStepPasses = 10;   // full steps through the key, each side
constexpr int kVarRecords = 20000;
constexpr std::uint8_t kKeyLen[kKeys] = {6, 6, 4, 4, 13, 25, 25, 25, 4, 25, 25};

struct Message {
  std::array<std::uint8_t, 180> rec{};
  std::array<std::string, kKeys> keys;
  std::int32_t msgNumber = 0;
};


std::vector<Message> MakeMessages(int count, std::uint32_t seed) {
  std::mt19937 rng(seed);
  static const char* first[] = {"JOHN", "MARY", "PETER", "SUSAN", "DAVID", "LINDA", "MARK", "ANNE", "PAUL",
                                "KAREN", "TOM", "LISA", "STEVE", "JANE", "MIKE", "SARAH", "BOB", "EMMA"};
  static const char* last[] = {"SMITH", "JONES", "MILLER", "DAVIS", "GARCIA", "WILSON", "MOORE", "TAYLOR",
                               "ANDERSON", "THOMAS", "JACKSON", "WHITE", "HARRIS", "MARTIN", "THOMPSON"};
  static const char* words[] = {"RE:", "MODEM", "HELP", "WANTED", "SALE", "BBS", "DOOR", "GAME", "FILE",
                                "UPLOAD", "NEWS", "QWK", "READER", "PROBLEM", "SETUP", "NODE", "ECHO"};
  static const char* bbs[] = {"THE BLACK BOX BBS", "DATA WAVE", "NIGHT OWL ONLINE", "CHANNEL 1", "EXEC-PC"};
  std::vector<Message> out(static_cast<std::size_t>(count));
  std::int32_t numbers[40] = {};
  std::int32_t day = 140000;
  for (int i = 0; i < count; ++i) {
    Message& m = out[static_cast<std::size_t>(i)];
    const std::uint16_t conf = static_cast<std::uint16_t>(rng() % 40);
    const std::int32_t number = ++numbers[conf] + conf * 100000;
    const std::int32_t ref = number > 1 && rng() % 3 ? number - 1 - static_cast<std::int32_t>(rng() % 50) : 0;
    auto name = [&] {
      std::string n = std::string(first[rng() % 18]) + " " + last[rng() % 15];
      return n.substr(0, 25);
    };
    std::string subject;
    while (subject.size() < 18) subject += std::string(words[rng() % 17]) + " ";
    subject = subject.substr(0, 25);
    if (rng() % 50 == 0) ++day;
    char confName[16];
    std::snprintf(confName, sizeof confName, "CONF-%02u", conf);
    m.msgNumber = number;
    m.keys = {WordKey(conf) + LongKey(number), WordKey(conf) + LongKey(ref), LongKey(number), LongKey(ref),
              confName, subject, name(), name(), LongKey(day), bbs[rng() % 5], ""};
    // The record: four zero bytes, then the fields as text, as the message record holds them.
    std::string body = std::to_string(number) + "|" + std::to_string(ref) + "|" + subject + "|" + m.keys[6] +
                       "|" + m.keys[7] + "|" + confName + "|" + m.keys[9];
    std::memcpy(m.rec.data() + 4, body.data(), std::min<std::size_t>(body.size(), 176));
  }
  return out;
}

struct Peer {
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  void Open(const std::string& path, bool journal, long cacheKiB) {
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-journal");
    sqlite3_open(path.c_str(), &db);
    Exec(journal ? "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"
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

}  // namespace

int main(int argc, char** argv) {
  std::string hostDir, dosDir;
  if (!bench::MakeRunDirectory(argc, argv, "lettrium-bench", hostDir, dosDir)) return 1;
  const std::size_t budget = heap::MaxAvail();
  const std::int32_t keepFree = 500000;
  const std::int32_t buffers = engine::IsamInit(0, keepFree);
  if (EngineFailed("IsamInit")) return 1;
  const std::size_t poolBytes = budget - heap::MaxAvail();
  const long cacheKiB = static_cast<long>(poolBytes / 1024);
  std::printf("# pool: %d buffers, %zu bytes of a %zu-byte heap; SQLite page cache %ld KiB\n", buffers, poolBytes,
              budget, cacheKiB);

  const std::vector<Message> messages = MakeMessages(kRecords, 19840101);
  std::vector<engine::KeySpec> keys;
  for (std::uint8_t len : kKeyLen) keys.push_back({len, true});

  // 1. Inserts without a journal.
  const std::string base = dosDir + "\\MSGS";
  engine::IsamCreate(base, 180, kKeys, keys);
  FileBlockHandle fb = nullptr;
  engine::IsamOpen(fb, base, false, false, false, false);
  if (EngineFailed("open")) return 1;
  auto t = std::chrono::steady_clock::now();
  for (const Message& m : messages) {
    std::int32_t ref = 0;
    engine::IsamAddRec(fb, ref, m.rec.data());
    for (int k = 0; k < kKeys; ++k) engine::IsamAddKey(fb, k + 1, ref, m.keys[static_cast<std::size_t>(k)]);
  }
  if (EngineFailed("insert")) return 1;
  engine::IsamClose(fb);   // the close writes what the pool holds: part of the insert
  const double oursInsert = kRecords / Seconds(t);
  Peer peer;
  peer.Open(hostDir + "/msgs.db", false, cacheKiB);
  t = std::chrono::steady_clock::now();
  for (const Message& m : messages) peer.Insert(m);
  const double peerInsert = kRecords / Seconds(t);
  Result("insert_nojournal", oursInsert, peerInsert);

  // 3. Random finds on the message number key, 4. a full step through the sender key.
  engine::IsamOpen(fb, base, false, false, false, false);
  std::mt19937 rng(7);
  std::vector<std::string> finds;
  for (int i = 0; i < kFinds; ++i) finds.push_back(messages[rng() % kRecords].keys[2]);
  t = std::chrono::steady_clock::now();
  int found = 0;
  for (const std::string& k : finds) {
    std::int32_t ref = 0;
    engine::IsamFindKey(fb, 3, ref, k);
    found += engine::IsamOK;
  }
  const double oursFind = kFinds / Seconds(t);
  sqlite3_stmt* find = nullptr;
  sqlite3_prepare_v2(peer.db, "SELECT id FROM msg WHERE k3 = ? LIMIT 1;", -1, &find, nullptr);
  t = std::chrono::steady_clock::now();
  int peerFound = 0;
  for (const std::string& k : finds) {
    sqlite3_bind_blob(find, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
    peerFound += sqlite3_step(find) == SQLITE_ROW;
    sqlite3_reset(find);
  }
  const double peerFind = kFinds / Seconds(t);
  sqlite3_finalize(find);
  if (found != kFinds || peerFound != kFinds) std::fprintf(stderr, "finds: %d / %d\n", found, peerFound);
  Result("find_random", oursFind, peerFind);

  t = std::chrono::steady_clock::now();
  int steps = 0;
  for (int pass = 0; pass < kStepPasses; ++pass) {
    std::int32_t ref = 0;
    std::string key;
    engine::IsamSearchKey(fb, 7, ref, key);
    while (engine::IsamOK) {
      ++steps;
      engine::IsamNextKey(fb, 7, ref, key);
    }
  }
  const double oursStep = steps / Seconds(t);
  sqlite3_stmt* step = nullptr;
  sqlite3_prepare_v2(peer.db, "SELECT k7, id FROM msg ORDER BY k7, id;", -1, &step, nullptr);
  t = std::chrono::steady_clock::now();
  int peerSteps = 0;
  for (int pass = 0; pass < kStepPasses; ++pass) {
    while (sqlite3_step(step) == SQLITE_ROW) ++peerSteps;
    sqlite3_reset(step);
  }
  const double peerStep = peerSteps / Seconds(t);
  sqlite3_finalize(step);
  if (steps != kRecords * kStepPasses || peerSteps != kRecords * kStepPasses) std::fprintf(stderr, "steps: %d / %d\n", steps, peerSteps);
  Result("step_key", oursStep, peerStep);
  engine::IsamClose(fb);
  peer.Close();

  // 2. Inserts in save mode, every call flushed.
  const std::string saved = dosDir + "\\SAVED";
  engine::IsamCreate(saved, 180, kKeys, keys);
  engine::IsamOpen(fb, saved, false, false, true, false);
  if (EngineFailed("open save mode")) return 1;
  t = std::chrono::steady_clock::now();
  for (int i = 0; i < kSaveRecords; ++i) {
    const Message& m = messages[static_cast<std::size_t>(i)];
    std::int32_t ref = 0;
    engine::IsamAddRec(fb, ref, m.rec.data());
    for (int k = 0; k < kKeys; ++k) engine::IsamAddKey(fb, k + 1, ref, m.keys[static_cast<std::size_t>(k)]);
  }
  if (EngineFailed("save-mode insert")) return 1;
  const double oursSave = kSaveRecords / Seconds(t);
  engine::IsamClose(fb);
  Peer journalled;
  journalled.Open(hostDir + "/saved.db", true, cacheKiB);
  t = std::chrono::steady_clock::now();
  for (int i = 0; i < kSaveRecords; ++i) journalled.Insert(messages[static_cast<std::size_t>(i)]);
  const double peerSave = kSaveRecords / Seconds(t);
  journalled.Close();
  Result("insert_savemode", oursSave, peerSave);

  // 5. Variable-length records: sections of 256 bytes, as the message base stores its messages.
  {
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
    engine::IsamCreate(var, 256, kKeys, keys);
    engine::IsamOpen(fb, var, false, false, false, false);
    if (EngineFailed("open var")) return 1;
    std::vector<std::int32_t> refs(kVarRecords);
    t = std::chrono::steady_clock::now();
    for (int i = 0; i < kVarRecords; ++i) {
      const std::vector<std::uint8_t>& b = bodies[static_cast<std::size_t>(i)];
      const Message& m = messages[static_cast<std::size_t>(i)];
      std::int32_t& ref = refs[static_cast<std::size_t>(i)];
      engine::IsamAddVarRec(fb, ref, b.data(), static_cast<std::uint16_t>(b.size()));
      for (int k = 0; k < kKeys; ++k) engine::IsamAddKey(fb, k + 1, ref, m.keys[static_cast<std::size_t>(k)]);
    }
    if (EngineFailed("var insert")) return 1;
    engine::IsamClose(fb);
    const double oursVarInsert = kVarRecords / Seconds(t);
    Peer blobs;
    blobs.Open(hostDir + "/var.db", false, cacheKiB);
    t = std::chrono::steady_clock::now();
    for (int i = 0; i < kVarRecords; ++i) {
      const std::vector<std::uint8_t>& b = bodies[static_cast<std::size_t>(i)];
      const Message& m = messages[static_cast<std::size_t>(i)];
      sqlite3_bind_blob(blobs.insert, 1, b.data(), static_cast<int>(b.size()), SQLITE_STATIC);
      for (int k = 0; k < kKeys; ++k)
        sqlite3_bind_blob(blobs.insert, k + 2, m.keys[k].data(), static_cast<int>(m.keys[k].size()), SQLITE_STATIC);
      sqlite3_step(blobs.insert);
      sqlite3_reset(blobs.insert);
    }
    const double peerVarInsert = kVarRecords / Seconds(t);
    Result("varrec_insert", oursVarInsert, peerVarInsert);

    std::vector<int> order(kVarRecords);
    for (int i = 0; i < kVarRecords; ++i) order[static_cast<std::size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    std::vector<std::uint8_t> out(65520);
    engine::IsamOpen(fb, var, false, false, false, false);
    t = std::chrono::steady_clock::now();
    std::size_t oursBytes = 0;
    for (int i : order) {
      std::uint16_t len = 0;
      engine::IsamGetVarRecMax(fb, refs[static_cast<std::size_t>(i)], out.data(), len);
      oursBytes += len;
    }
    const double oursVarRead = kVarRecords / Seconds(t);
    engine::IsamClose(fb);
    sqlite3_stmt* get = nullptr;
    sqlite3_prepare_v2(blobs.db, "SELECT rec FROM msg WHERE id = ?;", -1, &get, nullptr);
    t = std::chrono::steady_clock::now();
    std::size_t peerBytes = 0;
    for (int i : order) {
      sqlite3_bind_int64(get, 1, i + 1);
      if (sqlite3_step(get) == SQLITE_ROW) {
        const int n = sqlite3_column_bytes(get, 0);
        std::memcpy(out.data(), sqlite3_column_blob(get, 0), static_cast<std::size_t>(n));
        peerBytes += static_cast<std::size_t>(n);
      }
      sqlite3_reset(get);
    }
    const double peerVarRead = kVarRecords / Seconds(t);
    sqlite3_finalize(get);
    blobs.Close();
    if (oursBytes != total || peerBytes != total) std::fprintf(stderr, "var read: %zu / %zu of %zu\n", oursBytes, peerBytes, total);
    Result("varrec_read", oursVarRead, peerVarRead);
  }

  std::printf("# peak memory: ours %zu bytes (heap in use), peer %lld bytes (sqlite3_memory_highwater)\n",
              heap::Used(), static_cast<long long>(sqlite3_memory_highwater(0)));
  std::filesystem::remove_all(hostDir);
  return 0;
}
