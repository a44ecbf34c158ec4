// bench/browse_bench.cpp: the browse rows against SQLite answering the same pages.
//
// A base of 1,000,000 records of 180 bytes with eleven keys (names, subjects and numbers as a
// message base has them, with duplicates); the page is 24 rows over the sender-name key, each
// row's text built from its record. SQLite holds the same rows in a table with one index per
// key and answers with ORDER BY ... LIMIT queries on the name index (keyset paging on
// (name, rowid)), reading the record of every row as we do. Figures (pages per second):
//   first_page     1,000 fills of the first page of the key
//   page_down      1,000 pages down from the first page, one after another
//   position       1,000 positionings at random keys, the key's row in the middle of the page
// The engine starts as the program starts it (--bigpool: the heap budget less 500,000 bytes,
// figures suffixed _bigpool); SQLite's page cache gets the bytes our pool and record cache took.
// SQLite answers each chunk of rounds inside one read transaction. The two bases are built once
// in the directory and reused. Each figure is the median of three runs; within a run the sides
// take turns in chunks of 100 rounds, the one that starts alternating from chunk to chunk. Each
// run of page_down starts at the first page and goes over the same 1,000 pages, which both sides
// have walked once before the runs.
//
// Usage: browse_bench [--bigpool] [directory] [records]   (default $TMPDIR or /tmp, 1000000)
#include <sqlite3.h>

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
#include "engine/browse_rows.h"
#include "engine/isam.h"
#include "platform/dos/dos.h"
#include "platform/heap/heap.h"

namespace {

using namespace lettrium;
using engine::BrowseRow;
using engine::FileBlockHandle;

constexpr int kKeys = 11;
constexpr int kRecLen = 180;
constexpr int kPageRows = 24;
constexpr int kRounds = 1000;
constexpr std::uint8_t kKeyLen[kKeys] = {25, 25, 25, 6, 6, 4, 4, 13, 4, 25, 25};

using Clock = std::chrono::steady_clock;

struct Record {
  std::array<std::uint8_t, kRecLen> bytes{};
  std::array<std::string, kKeys> keys;
};

std::string Be32(std::uint32_t v) { return bench::LongKey(static_cast<std::int32_t>(v)); }

Record MakeRecord(std::mt19937& rng, int n) {
  static const char* words[] = {"RE:", "MODEM", "HELP", "WANTED", "SALE", "BBS", "DOOR", "GAME", "FILE",
                                "UPLOAD", "NEWS", "QWK", "READER", "PROBLEM", "SETUP", "NODE", "ECHO"};
  Record r;
  auto name = [&] { return (std::string(bench::kFirstNames[rng() % 18]) + " " + bench::kLastNames[rng() % 15] + " " + std::to_string(rng() % 500)).substr(0, 25); };
  std::string subject;
  while (subject.size() < 20) subject += std::string(words[rng() % 17]) + " ";
  r.keys = {name(), name(), subject.substr(0, 25), Be32(static_cast<std::uint32_t>(n)).substr(0, 4) + "00",
            Be32(rng() % 40).substr(2) + Be32(static_cast<std::uint32_t>(n)), Be32(140000 + rng() % 3000),
            Be32(rng() % 86400), std::to_string(rng()).substr(0, 13), Be32(rng() % 100000),
            "BBS " + std::to_string(rng() % 200), name() };
  std::size_t at = 4;
  for (int k = 0; k < kKeys && at < kRecLen; ++k) {
    const std::string& s = r.keys[static_cast<std::size_t>(k)];
    const std::size_t n2 = std::min(s.size(), static_cast<std::size_t>(kRecLen) - at);
    std::memcpy(r.bytes.data() + at, s.data(), n2);
    at += kKeyLen[k] <= kRecLen - at ? kKeyLen[k] : kRecLen - at;
  }
  return r;
}

// The row text both sides build: sender, subject, number, from the record bytes.
std::string RowText(const std::uint8_t* rec) {
  std::string t;
  t.append(reinterpret_cast<const char*>(rec) + 4, 25);
  t += " | ";
  t.append(reinterpret_cast<const char*>(rec) + 54, 25);
  return t;
}

class Owner : public engine::BrowseRowsOwner {
 public:
  explicit Owner(const std::uint8_t* buffer) : buffer_(buffer) {}
  int BuildRow(BrowseRow& row) override {
    row.RowText[0] = RowText(buffer_);
    return 0;
  }

 private:
  const std::uint8_t* buffer_;
};

void Die(const char* what) {
  std::fprintf(stderr, "browse_bench: %s (engine %d)\n", what, engine::IsamError);
  std::exit(1);
}

void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "browse_bench: sqlite: %s\n", err ? err : "?");
    std::exit(1);
  }
}

void BuildBases(const std::string& dosName, const std::string& sqlPath, int records) {
  std::vector<engine::KeySpec> specs;
  for (int k = 0; k < kKeys; ++k) specs.push_back({kKeyLen[k], true});
  engine::IsamCreate(dosName, kRecLen, kKeys, specs);
  if (!engine::IsamOK) Die("create");
  FileBlockHandle fb = nullptr;
  engine::IsamOpen(fb, dosName, false, false, false, false);
  if (!engine::IsamOK) Die("open");
  std::filesystem::remove(sqlPath);
  sqlite3* db = nullptr;
  if (sqlite3_open(sqlPath.c_str(), &db) != SQLITE_OK) Die("sqlite open");
  Exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
  std::string create = "CREATE TABLE msgs(id INTEGER PRIMARY KEY, rec BLOB";
  for (int k = 1; k <= kKeys; ++k) create += ", k" + std::to_string(k) + " BLOB";
  Exec(db, (create + ")").c_str());
  for (int k = 1; k <= kKeys; ++k)
    Exec(db, ("CREATE INDEX i" + std::to_string(k) + " ON msgs(k" + std::to_string(k) + ")").c_str());
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO msgs VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
  Exec(db, "BEGIN");
  std::mt19937 rng(1999);
  const auto start = Clock::now();
  for (int n = 1; n <= records; ++n) {
    const Record r = MakeRecord(rng, n);
    std::int32_t ref = 0;
    engine::IsamAddRec(fb, ref, r.bytes.data());
    if (!engine::IsamOK) Die("add record");
    for (int k = 0; k < kKeys; ++k) {
      engine::IsamAddKey(fb, k + 1, ref, r.keys[static_cast<std::size_t>(k)]);
      if (!engine::IsamOK) Die("add key");
    }
    sqlite3_bind_int(ins, 1, ref);
    sqlite3_bind_blob(ins, 2, r.bytes.data(), kRecLen, SQLITE_STATIC);
    for (int k = 0; k < kKeys; ++k) {
      const std::string& s = r.keys[static_cast<std::size_t>(k)];
      sqlite3_bind_blob(ins, 3 + k, s.data(), static_cast<int>(std::min<std::size_t>(s.size(), kKeyLen[k])), SQLITE_TRANSIENT);
    }
    if (sqlite3_step(ins) != SQLITE_DONE) Die("sqlite insert");
    sqlite3_reset(ins);
    if (n % 100000 == 0) std::fprintf(stderr, "browse_bench: %d records built (%.0f s)\n", n, bench::Seconds(start));
  }
  Exec(db, "COMMIT");
  sqlite3_finalize(ins);
  sqlite3_close(db);
  engine::IsamClose(fb);
}

// SQLite's page of the name key: keyset queries on (k1, id).
struct SqlPager {
  sqlite3* db;
  sqlite3_stmt *fromStart, *after, *before;
  std::vector<std::string> rows;
  std::string lastKey, firstKey;
  std::int64_t lastId = 0, firstId = 0;

  explicit SqlPager(sqlite3* d) : db(d) {
    sqlite3_prepare_v2(db, "SELECT k1, id, rec FROM msgs WHERE (k1, id) >= (?, ?) ORDER BY k1, id LIMIT ?", -1, &fromStart, nullptr);
    sqlite3_prepare_v2(db, "SELECT k1, id, rec FROM msgs WHERE (k1, id) > (?, ?) ORDER BY k1, id LIMIT ?", -1, &after, nullptr);
    sqlite3_prepare_v2(db, "SELECT k1, id, rec FROM msgs WHERE (k1, id) < (?, ?) ORDER BY k1 DESC, id DESC LIMIT ?", -1, &before, nullptr);
    if (!fromStart || !after || !before) Die("sqlite prepare");
  }
  ~SqlPager() {
    sqlite3_finalize(fromStart);
    sqlite3_finalize(after);
    sqlite3_finalize(before);
  }
  // Runs one query and appends (or, backwards, prepends) its rows.
  int Run(sqlite3_stmt* st, const std::string& key, std::int64_t id, int limit, bool backwards) {
    sqlite3_bind_blob(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int64(st, 2, id);
    sqlite3_bind_int(st, 3, limit);
    int n = 0;
    std::vector<std::string> got;
    while (sqlite3_step(st) == SQLITE_ROW) {
      const std::string k(static_cast<const char*>(sqlite3_column_blob(st, 0)), static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
      const std::int64_t rid = sqlite3_column_int64(st, 1);
      got.push_back(RowText(static_cast<const std::uint8_t*>(sqlite3_column_blob(st, 2))));
      if (backwards) {
        firstKey = k;
        firstId = rid;
      } else {
        if (n == 0 && rows.empty()) {
          firstKey = k;
          firstId = rid;
        }
        lastKey = k;
        lastId = rid;
      }
      ++n;
    }
    sqlite3_reset(st);
    if (backwards) rows.insert(rows.begin(), got.rbegin(), got.rend());
    else rows.insert(rows.end(), got.begin(), got.end());
    return n;
  }
  void FirstPage() {
    rows.clear();
    Run(fromStart, "", 0, kPageRows, false);
  }
  void PageDown() {
    const std::string k = lastKey;
    const std::int64_t id = lastId;
    rows.clear();
    if (Run(after, k, id, kPageRows, false) == 0) Run(fromStart, k, id, kPageRows, false);
  }
  void Position(const std::string& key) {
    rows.clear();
    const int fwd = Run(fromStart, key, 0, kPageRows - kPageRows / 2, false);
    const std::string lk = lastKey;
    const std::int64_t li = lastId;
    Run(before, key, 0, kPageRows - fwd, true);
    if (static_cast<int>(rows.size()) < kPageRows && fwd > 0) {
      lastKey = lk;
      lastId = li;
      Run(after, lk, li, kPageRows - static_cast<int>(rows.size()), false);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  bench::TakeBigPoolFlag(argc, argv);
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = argc > 1 ? argv[1] : (tmp && *tmp ? tmp : "/tmp");
  const int records = argc > 2 ? std::atoi(argv[2]) : 1000000;
  const std::size_t poolBytes = bench::StartEngine().bytes;

  std::string dosDir;
  if (dos::HostPathToDos(dir, dosDir) != 0) Die("directory");
  char tag[16];
  std::snprintf(tag, sizeof tag, "B%07X", static_cast<unsigned>(records) & 0xFFFFFFFu);
  const std::string dosName = dosDir + "\\" + tag;
  const std::string sqlPath = dir + "/" + std::string(tag) + ".sqlite";
  const std::string done = dir + "/" + std::string(tag) + ".done";
  if (!std::filesystem::exists(done)) {
    BuildBases(dosName, sqlPath, records);
    std::FILE* f = std::fopen(done.c_str(), "w");
    if (f) std::fclose(f);
  }

  FileBlockHandle fb = nullptr;
  engine::IsamOpen(fb, dosName, true, false, false, false);
  if (!engine::IsamOK) Die("open for reading");
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(sqlPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) Die("sqlite open");
  Exec(db, ("PRAGMA cache_size=-" + std::to_string(poolBytes / 1024)).c_str());

  static std::uint8_t buffer[engine::kMaxVarRead];
  Owner owner(buffer);
  engine::BrowseRows rows(&owner, fb, 1, kPageRows, "", "", false, buffer, false);
  rows.SetKeyNumber(1);
  SqlPager sql(db);

  // Warm both caches on the first page.
  bool changed = false;
  int moved = 0;
  for (int i = 0; i < kRounds / 10; ++i) {
    rows.GuardedFirstPage(changed);
    sql.FirstPage();
  }

  // Both sides run in alternating chunks of 100 rounds, the side that starts alternating, so a
  // load change on the machine falls on both alike; three runs, the median of each side.
  // `startRun` sets both sides where each run begins.
  auto measure = [&](auto&& startRun, auto&& ours, auto&& peer, double& oursRate, double& peerRate) {
    std::vector<double> oursRuns, peerRuns;
    for (int run = 0; run < bench::kFigureRuns; ++run) {
      startRun();
      double oursTime = 0, peerTime = 0;
      for (int chunk = 0; chunk < kRounds / 100; ++chunk) {
        auto side = [&](bool isOurs) {
          const auto t = Clock::now();
          if (!isOurs) Exec(db, "BEGIN");
          for (int i = 0; i < 100; ++i) isOurs ? ours(chunk * 100 + i) : peer(chunk * 100 + i);
          if (!isOurs) Exec(db, "COMMIT");
          (isOurs ? oursTime : peerTime) += bench::Seconds(t);
        };
        const bool peerFirst = (chunk + run) % 2 == 1;
        side(!peerFirst);
        side(peerFirst);
      }
      oursRuns.push_back(kRounds / oursTime);
      peerRuns.push_back(kRounds / peerTime);
    }
    oursRate = bench::MedianOf(oursRuns);
    peerRate = bench::MedianOf(peerRuns);
  };
  double ours = 0, peer = 0;
  auto nothing = [] {};
  measure(nothing, [&](int) { if (rows.GuardedFirstPage(changed) != 0) Die("first page"); },
          [&](int) { sql.FirstPage(); }, ours, peer);
  bench::Result("first_page", ours, peer);

  // Page down: every run from the first page over the same pages, walked once before.
  auto toFirstPage = [&] {
    rows.GuardedFirstPage(changed);
    sql.FirstPage();
  };
  auto ourPageDown = [&](int) {
    if (rows.GuardedScrollForward(changed, 1, true, moved, kPageRows) != 0) Die("page down");
  };
  auto peerPageDown = [&](int) { sql.PageDown(); };
  toFirstPage();
  for (int i = 0; i < kRounds; ++i) {
    ourPageDown(i);
    peerPageDown(i);
  }
  measure(toFirstPage, ourPageDown, peerPageDown, ours, peer);
  if (rows.Row(kPageRows).RowText[0] != sql.rows.back())
    std::fprintf(stderr, "browse_bench: the two sides show different pages\n");
  bench::Result("page_down", ours, peer);

  std::mt19937 rng(7);
  std::vector<std::string> keys;
  for (int i = 0; i < kRounds; ++i) keys.push_back(MakeRecord(rng, i).keys[0]);
  measure(nothing, [&](int i) { if (rows.GoToKey(1, keys[static_cast<std::size_t>(i)], 0, kPageRows / 2 + 1, kPageRows) != 0) Die("position"); },
          [&](int i) { sql.Position(keys[static_cast<std::size_t>(i)]); }, ours, peer);
  bench::Result("position", ours, peer);

  std::printf("# peak memory: ours %zu bytes (the accounting heap's peak: pool, record cache, rows), peer %lld bytes "
              "(sqlite3_memory_highwater)\n",
              heap::Peak(), static_cast<long long>(sqlite3_memory_highwater(0)));
  sqlite3_close(db);
  engine::IsamClose(fb);
  return 0;
}
