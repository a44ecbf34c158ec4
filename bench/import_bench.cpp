// bench/import_bench.cpp: importing a QWK packet's messages into a new message base, against
// SQLite holding the same messages with the same eleven indexes.
//
// The packet: tools/qwkmake, seed 1, 50,000 messages (a first argument --messages N changes the
// size). MESSAGES.DAT and CONTROL.DAT are extracted once, outside the timing. Each side then reads
// MESSAGES.DAT block by block with the import's own reader (ReadQwkMessage: the same parsing on
// both sides) and stores every message:
//   ours  MessageBase::AddMessage into a new base (the duplicate test of key 1, the record and
//         its eleven keys);
//   peer  SQLite through its C API: a look-up of (conference, number) on its index, then one
//         INSERT of the record's fields, the text and the eleven key values (built by the same
//         key routines), in one transaction per message.
// Figures (messages per second):
//   import_nosave   ours without save mode; SQLite journal_mode=OFF, synchronous=OFF (both
//                   sync their files once at the end: our close does, the peer's file is synced)
//   import_nosave_vs_one_transaction
//                   ours without save mode; SQLite the same, all messages in one transaction,
//                   as a bulk loader does
//   import_savemode ours in save mode (journal flushed per add); SQLite rollback journal,
//                   synchronous=FULL. Every add waits for the disk on both sides, so this figure
//                   imports the first 2,000 messages of the same packet (--save-messages N).
// Memory: the engine starts as the program starts it (--bigpool: the heap budget less 500,000
// bytes, figures suffixed _bigpool); SQLite's page cache gets the bytes our pool and record
// cache take.
// Each run is a child process of its own, so that its peak resident memory is its own; the
// sides alternate which runs first; each figure is the median of three runs. Peak memory lines:
//   MEMORY <name> ours_peak_kib=<v> peer_peak_kib=<v>
//
// Usage: import_bench [--bigpool] [--messages N] [--save-messages N] [directory]
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/import/conference_select.h"
#include "app/base/message_base.h"
#include "app/base/message_rec.h"
#include "app/state/program_state.h"
#include "app/import/qwk_import.h"
#include "app/state/settings.h"
#include "bench/bench_common.h"
#include "engine/isam.h"
#include "platform/dos/dos.h"
#include "platform/heap/heap.h"
#include "platform/screen/headless.h"
#include "platform/screen/screen.h"
#include "platform/zip/zip_archive.h"

namespace {

namespace fs = std::filesystem;
using namespace lettrium;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 3;

struct Setup {
  std::string hostDir, dosDir;   // the run's directory
  std::string messages;          // DOS path of the extracted MESSAGES.DAT
  app::ConferenceCollection conferences;
  std::uint16_t maxConf = 0;
  std::string bbs;
};

// Reads the packet's messages one by one; false at the end. rec is the run's current message.
struct Reader {
  explicit Reader(Setup& s)
      : file(app::OpenQwkFile(s.messages)), scan{*file, s.conferences, criteria, s.maxConf}, bbs(s.bbs) {}
  bool Next(app::MessageRec& rec) {
    while (file && block <= scan.Blocks()) {
      app::ClearMessageBuffers();
      std::uint64_t count = 1;
      const app::QwkRead r = app::ReadQwkMessage(scan, block, rec, count);
      if (r == app::QwkRead::kPastEnd) return false;
      block += count;
      if (r == app::QwkRead::kAccepted) {
        rec.bbsName = std::string_view(bbs).substr(0, 25);
        return true;
      }
    }
    return false;
  }
  app::ImportCriteriaRec criteria;
  std::unique_ptr<app::QwkSource> file;
  app::QwkScan scan;
  std::string bbs;
  std::uint64_t block = 2;
};

// Our side: a new base, every message added. Seconds, or a negative value on failure.
double RunOurs(Setup& s, bool saveMode, int limit) {
  screen::HeadlessBackend backend(50, 80, true, true);
  screen::Screen scr(backend);
  screen::SetCurrent(&scr);
  if (!app::AllocateProgramBuffers()) return -1;
  app::Program().settings->useSaveMode = saveMode;
  app::Program().settings->useActivityLog = false;
  (void)bench::StartEngine(0, true);
  const std::string name = s.dosDir + "\\BENCH.DAT";
  Reader reader(s);
  const auto start = Clock::now();
  app::MessageBasePtr base = app::MessageBaseCreate(name);
  if (!base) return -1;
  base->SetDuplicateMode(app::DuplicateMode::kAsk);
  int added = 0;
  while (added < limit && reader.Next(*app::Program().currentMessage)) {
    if (!base->AddMessage()) {
      std::fprintf(stderr, "ours: add %d failed (%d)\n", added, engine::IsamError);
      return -1;
    }
    ++added;
  }
  base.reset();
  const double seconds = bench::Seconds(start);
  return added == limit ? seconds : -1;
}

// The peer: SQLite with the same rows and indexes, one transaction per message, or all of them
// in one (`oneTransaction`).
double RunPeer(Setup& s, bool saveMode, int limit, bool oneTransaction) {
  if (!app::AllocateProgramBuffers()) return -1;
  const std::string path = s.hostDir + "/peer.db";
  fs::remove(path);
  fs::remove(path + "-journal");
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return -1;
  auto exec = [&](const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::fprintf(stderr, "sqlite: %s: %s\n", sql.c_str(), err ? err : "?");
      sqlite3_free(err);
      return false;
    }
    return true;
  };
  const long cacheKiB = static_cast<long>(bench::EngineShare() / 1024);
  exec(saveMode ? "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"
                : "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
  exec("PRAGMA cache_size=-" + std::to_string(cacheKiB) + ";");
  std::string create =
      "CREATE TABLE msg(id INTEGER PRIMARY KEY, number TEXT, ref TEXT, subject TEXT, sender TEXT, addressee TEXT,"
      " date INTEGER, time INTEGER, keyword TEXT, confname TEXT, conf INTEGER, received TEXT, bbs TEXT, body BLOB";
  for (int k = 1; k <= app::kMessageKeyCount; ++k) create += ", k" + std::to_string(k) + " BLOB";
  if (!exec(create + ");")) return -1;
  for (int k = 1; k <= app::kMessageKeyCount; ++k) {
    exec("CREATE INDEX i" + std::to_string(k) + " ON msg(k" + std::to_string(k) + ");");
  }
  std::string sql = "INSERT INTO msg(number, ref, subject, sender, addressee, date, time, keyword, confname, conf,"
                    " received, bbs, body";
  for (int k = 1; k <= app::kMessageKeyCount; ++k) sql += ", k" + std::to_string(k);
  sql += ") VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?";
  for (int k = 1; k <= app::kMessageKeyCount; ++k) sql += ",?";
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* exists = nullptr;
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* commit = nullptr;
  sqlite3_prepare_v2(db, (sql + ");").c_str(), -1, &insert, nullptr);
  sqlite3_prepare_v2(db, "SELECT 1 FROM msg WHERE k1 = ? LIMIT 1;", -1, &exists, nullptr);
  sqlite3_prepare_v2(db, "BEGIN;", -1, &begin, nullptr);
  sqlite3_prepare_v2(db, "COMMIT;", -1, &commit, nullptr);
  Reader reader(s);
  app::MessageRec& rec = *app::Program().currentMessage;
  const auto start = Clock::now();
  int added = 0;
  std::string keys[app::kMessageKeyCount];
  if (oneTransaction) {
    sqlite3_step(begin);
    sqlite3_reset(begin);
  }
  while (added < limit && reader.Next(rec)) {
    app::SetTextLength(rec);
    for (int k = 0; k < app::kMessageKeyCount; ++k) keys[k] = app::BuildMessageKey(rec, k + 1);
    if (!oneTransaction) {
      sqlite3_step(begin);
      sqlite3_reset(begin);
    }
    sqlite3_bind_blob(exists, 1, keys[0].data(), static_cast<int>(keys[0].size()), SQLITE_STATIC);
    const bool duplicate = sqlite3_step(exists) == SQLITE_ROW;
    sqlite3_reset(exists);
    if (!duplicate) {
      int i = 1;
      auto text = [&](std::string_view v) { sqlite3_bind_text(insert, i++, v.data(), static_cast<int>(v.size()), SQLITE_STATIC); };
      text(rec.msgNumber.View());
      text(rec.refNumber.View());
      text(rec.subject.View());
      text(rec.msgFrom.View());
      text(rec.msgTo.View());
      sqlite3_bind_int(insert, i++, rec.msgDate);
      sqlite3_bind_int(insert, i++, rec.msgTime);
      text(rec.keyword.View());
      text(rec.confName.View());
      sqlite3_bind_int(insert, i++, rec.confNumber);
      text(rec.received.View());
      text(rec.bbsName.View());
      sqlite3_bind_blob(insert, i++, rec.text, rec.textLength, SQLITE_STATIC);
      for (const std::string& k : keys) sqlite3_bind_blob(insert, i++, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) {
        std::fprintf(stderr, "peer: insert failed: %s\n", sqlite3_errmsg(db));
        return -1;
      }
      sqlite3_reset(insert);
    }
    if (!oneTransaction) {
      if (sqlite3_step(commit) != SQLITE_DONE) return -1;
      sqlite3_reset(commit);
    }
    ++added;
  }
  if (oneTransaction && sqlite3_step(commit) != SQLITE_DONE) return -1;
  for (sqlite3_stmt* st : {insert, exists, begin, commit}) sqlite3_finalize(st);
  sqlite3_close(db);
  if (!saveMode) bench::SyncHostFile(path);   // as our close syncs our files
  const double seconds = bench::Seconds(start);
  return added == limit ? seconds : -1;
}

struct Outcome {
  double seconds = -1;
  long peakKiB = 0;
};

// Runs one side in a child process: its seconds and its peak resident memory.
template <class F>
Outcome InChild(F run) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const double seconds = run();
    (void)!::write(fds[1], &seconds, sizeof seconds);
    ::_exit(0);
  }
  ::close(fds[1]);
  Outcome out;
  double seconds = -1;
  if (::read(fds[0], &seconds, sizeof seconds) == static_cast<ssize_t>(sizeof seconds)) out.seconds = seconds;
  ::close(fds[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  out.peakKiB = usage.ru_maxrss;
  return out;
}

void Clean(const Setup& s) {
  for (const char* ext : {".DAT", ".IX", ".DIA"}) fs::remove(s.hostDir + "/BENCH" + ext);
  fs::remove(s.hostDir + "/peer.db");
  fs::remove(s.hostDir + "/peer.db-journal");
}

void Figure(const char* name, Setup& s, bool saveMode, int count, bool oneTransaction) {
  std::vector<double> ours, peer;
  long oursPeak = 0, peerPeak = 0;
  for (int r = 0; r < kRuns; ++r) {
    for (int side = 0; side < 2; ++side) {
      const bool oursNow = (side == 0) == (r % 2 == 0);   // the side that runs first alternates
      Clean(s);
      const Outcome o = oursNow ? InChild([&] { return RunOurs(s, saveMode, count); })
                                : InChild([&] { return RunPeer(s, saveMode, count, oneTransaction); });
      if (o.seconds <= 0) {
        std::fprintf(stderr, "%s: the %s side failed\n", name, oursNow ? "our" : "SQLite");
        return;
      }
      (oursNow ? ours : peer).push_back(count / o.seconds);
      (oursNow ? oursPeak : peerPeak) = std::max(oursNow ? oursPeak : peerPeak, o.peakKiB);
    }
  }
  Clean(s);
  bench::Result(name, bench::MedianOf(ours), bench::MedianOf(peer));
  std::printf("MEMORY %s ours_peak_kib=%ld peer_peak_kib=%ld\n", bench::FigureName(name).c_str(), oursPeak,
              peerPeak);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  bench::TakeBigPoolFlag(argc, argv);
  int messages = 50000, saveMessages = 2000;
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--messages") == 0 && i + 1 < argc) {
      messages = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--save-messages") == 0 && i + 1 < argc) {
      saveMessages = std::atoi(argv[++i]);
    } else {
      rest.push_back(argv[i]);
    }
  }
  Setup s;
  if (!bench::MakeRunDirectory(static_cast<int>(rest.size()), rest.data(), "import-bench", s.hostDir, s.dosDir)) return 1;
  const std::string packet = s.hostDir + "/BENCH.QWK";
  const std::string make = std::string(QWKMAKE) + " --seed 1 --messages " + std::to_string(messages) + " '" + packet + "'";
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "qwkmake failed\n");
    return 1;
  }
  if (dos::ChangeDir(s.dosDir) != dos::kErrNone) return 1;
  dos::SetCurrentDrive(static_cast<std::uint8_t>(s.dosDir[0] - 'A'));
  {
    zip::ZipArchive zip;
    zip::MaskList masks;
    (void)masks.Add("CONTROL.DAT");
    (void)masks.Add("MESSAGES.DAT");
    if (zip.Open(s.dosDir + "\\BENCH.QWK") != zip::ZipStatus::kOk || zip.Extract(masks, nullptr) != zip::ZipStatus::kOk) {
      std::fprintf(stderr, "extraction failed\n");
      return 1;
    }
  }
  std::ifstream in(s.hostDir + "/CONTROL.DAT", std::ios::binary);
  const std::string control((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  app::ParseControlFile(control, s.bbs, s.conferences, s.maxConf);
  s.messages = s.dosDir + "\\MESSAGES.DAT";
  // Every message is taken: the listed conferences and those the file names without a listing.
  Figure("import_nosave", s, false, messages, false);
  Figure("import_nosave_vs_one_transaction", s, false, messages, true);
  Figure("import_savemode", s, true, std::min(saveMessages, messages), false);
  fs::remove_all(s.hostDir);
  return 0;
}
