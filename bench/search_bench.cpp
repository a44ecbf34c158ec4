// bench/search_bench.cpp: the whole-message search against grep -F over the same messages.
//
// The messages: tools/qwkmake, seed 1, 200,000 messages, with its plain-text copy (--text: one
// line per message, the fields tab-separated, the text with its CR LF line ends, bytes outside
// printable ASCII and '%' written as %XX). The base holds what an import of that packet stores,
// made from the copy. Ours: the search's loop over the base (progress window on a headless
// screen, every match copied into a result base). Peer: `grep -F -c` and `grep -F -i -c` over the
// copy. Two words: one that no message holds (both sides read everything and copy nothing), and
// "Sysop", held by a quarter of the messages in a header field (ours also copies each of them).
// Both run warm (each side once before the timed runs, the page cache holding the base and the
// copy), the first side alternating, each figure the median of three runs. Rates are bytes
// searched per second: ours the record bytes the match test looked at (fields and text), the
// peer's the size of the copy.
//
// For "Sysop" a second peer: SQLite holding the same messages (the fields, the text and the
// eleven key values the base keys them by) makes a result table of every matching row from a
// scan of the table (instr() on each field and the text with case on, LIKE on their text
// with case off) and
// builds the same eleven indexes on it, without a journal, as ours writes its result base
// without save mode (search_whole_message_sysop_case_vs_sqlite_result, ..._nocase_...). Its
// rate counts the bytes our search looked at, so its ratio is the ratio of the two times.
// SQLite's page cache gets the bytes our pool and record cache took; the engine starts as the
// program starts it (--bigpool: the heap budget less 500,000 bytes, figures suffixed _bigpool).
// Each figure's TIME line gives the seconds of one search of each side (the medians).
//
// Also reported: how our time splits between reading the records, matching and writing the
// results (below), and the peak memory of both sides.
//
// Usage: search_bench [--bigpool] [dir] [messages]   (dir: where the run's files go; default $TMPDIR or /tmp)
#include <fcntl.h>
#include <spawn.h>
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
#include <iterator>
#include <string>
#include <vector>

#include "app/base/message_base.h"
#include "app/base/message_rec.h"
#include "app/search/message_search.h"
#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "bench/bench_common.h"
#include "engine/isam.h"
#include "engine/read_ahead.h"
#include "platform/heap/heap.h"
#include "platform/kit/date_time.h"
#include "platform/screen/headless.h"
#include "platform/screen/screen.h"

namespace lettrium::bench {
namespace {

using app::MessageRec;
using app::Program;

// A word no message of the maker holds, and one a quarter of them hold.
constexpr const char* kAbsent = "Zeppelin";
constexpr const char* kPresent = "Sysop";

std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A MSG line of the maker's copy into the record an import stores.
bool FillFromCopy(const std::string& line, const std::string& bbs, MessageRec& r) {
  std::vector<std::string> f;
  std::size_t at = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', at);
    f.push_back(Unescape(std::string_view(line).substr(at, tab == std::string::npos ? std::string::npos : tab - at)));
    if (tab == std::string::npos) break;
    at = tab + 1;
  }
  if (f.size() < 12 || f[0] != "MSG") return false;
  r = MessageRec{};
  r.confNumber = static_cast<std::uint16_t>(std::stoi(f[1]));
  r.confName = std::string_view(f[2]);
  r.msgNumber = std::string_view(f[3]);
  r.refNumber = std::string_view(f[4]);
  r.msgFrom = std::string_view(f[5]);
  r.msgTo = std::string_view(f[6]);
  r.subject = std::string_view(f[7]);
  r.msgDate = f[8] == "-" ? -1
                          : kit::DmyToDate(std::stoi(f[8].substr(8, 2)), std::stoi(f[8].substr(5, 2)),
                                           std::stoi(f[8].substr(0, 4)));
  r.msgTime = f[9] == "-" ? -1 : std::stoi(f[9].substr(0, 2)) * 3600 + std::stoi(f[9].substr(3, 2)) * 60;
  r.received = std::string_view(f[10]);
  r.bbsName = std::string_view(bbs).substr(0, 25);
  r.SetText(f[11]);
  return true;
}

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Runs grep: wall seconds. Its output goes to a file: GNU grep stops at the first match when
// its output is /dev/null. posix_spawn, not fork: a fork would leave every page of this process
// copy-on-write, and the search timed after it would pay a fault for each page it writes.
double RunGrep(const std::vector<std::string>& args, const std::string& outPath) {
  const auto start = std::chrono::steady_clock::now();
  std::fflush(stdout);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned == 0) ::waitpid(pid, &status, 0);
  const double s = Seconds(start);
  if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    std::fprintf(stderr, "grep failed\n");
    std::exit(1);
  }
  return s;
}

// grep's peak resident set (KiB), from a run outside the timed ones: a spawned child's
// figure would hold this process's pages, which it shares until its exec.
long GrepPeakKb(const std::vector<std::string>& args, const std::string& outPath) {
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (std::freopen(outPath.c_str(), "w", stdout) == nullptr) ::_exit(127);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage ru {};
  ::wait4(pid, &status, 0, &ru);
  return ru.ru_maxrss;
}

// SQLite holding the same messages: the fields and text as blobs, the eleven keys beside them.
struct SqlPeer {
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  int resultNo = 0;

  bool Exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) == SQLITE_OK) return true;
    std::fprintf(stderr, "sqlite: %s: %s\n", sql.c_str(), err ? err : "?");
    sqlite3_free(err);
    return false;
  }
  bool Open(const std::string& path, long cacheKiB) {
    std::filesystem::remove(path);
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
    std::string create = "CREATE TABLE msg(id INTEGER PRIMARY KEY, conf INTEGER, date INTEGER, time INTEGER";
    for (const char* f : kFields) create += std::string(", ") + f + " BLOB";
    for (int k = 1; k <= app::kMessageKeyCount; ++k) create += ", k" + std::to_string(k) + " BLOB";
    std::string sql = "INSERT INTO msg VALUES(NULL, ?, ?, ?";
    for (std::size_t i = 0; i < std::size(kFields) + app::kMessageKeyCount; ++i) sql += ", ?";
    return Exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-" + std::to_string(cacheKiB) +
                ";") &&
           Exec(create + ");") && Exec("BEGIN;") &&
           sqlite3_prepare_v2(db, (sql + ");").c_str(), -1, &insert, nullptr) == SQLITE_OK;
  }
  bool Add(const MessageRec& r) {
    int i = 1;
    sqlite3_bind_int(insert, i++, r.confNumber);
    sqlite3_bind_int(insert, i++, r.msgDate);
    sqlite3_bind_int(insert, i++, r.msgTime);
    std::size_t textLen = std::min<std::size_t>(r.textLength, app::kMessageTextSize);
    if (const void* nul = std::memchr(r.text, 0, textLen)) textLen = static_cast<std::size_t>(static_cast<const char*>(nul) - r.text);
    const std::string_view values[] = {r.msgNumber.View(), r.refNumber.View(), r.subject.View(),
                                       r.msgFrom.View(),   r.msgTo.View(),     r.keyword.View(),
                                       r.confName.View(),  r.received.View(),  r.bbsName.View(),
                                       std::string_view(r.text, textLen)};
    for (const std::string_view v : values)
      sqlite3_bind_blob(insert, i++, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    for (int k = 1; k <= app::kMessageKeyCount; ++k) {
      const std::string key = app::BuildMessageKey(r, k);
      sqlite3_bind_blob(insert, i++, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    }
    const bool ok = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
    return ok;
  }
  bool EndLoad() {
    sqlite3_finalize(insert);
    insert = nullptr;
    return Exec("COMMIT;");
  }
  // The result table of `word` with its eleven indexes: seconds, and the rows it holds.
  double Result(const std::string& word, bool caseSensitive, int& rows) {
    const std::string table = "r" + std::to_string(++resultNo);
    std::string where;
    for (const char* f : kFields) {
      if (!where.empty()) where += " OR ";
      where += caseSensitive ? std::string("instr(") + f + ", CAST('" + word + "' AS BLOB)) > 0"
                             : std::string("CAST(") + f + " AS TEXT) LIKE '%" + word + "%'";   // LIKE skips blobs
    }
    const auto start = std::chrono::steady_clock::now();
    bool ok = Exec("BEGIN;") && Exec("CREATE TABLE " + table + " AS SELECT * FROM msg WHERE " + where + ";");
    for (int k = 1; k <= app::kMessageKeyCount && ok; ++k) {
      const std::string n = std::to_string(k);
      ok = Exec("CREATE INDEX " + table + "_i" + n + " ON " + table + "(k" + n + ");");
    }
    ok = ok && Exec("COMMIT;");
    const double seconds = Seconds(start);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, ("SELECT count(*) FROM " + table + ";").c_str(), -1, &count, nullptr);
    rows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : -1;
    sqlite3_finalize(count);
    if (!ok || !Exec("DROP TABLE " + table + ";")) std::exit(1);
    return seconds;
  }
  void Close() { sqlite3_close(db); }

  static constexpr const char* kFields[] = {"number", "ref",      "subject",  "sender", "addressee",
                                             "keyword", "confname", "received", "bbs",    "body"};
};

}  // namespace
}  // namespace lettrium::bench

int main(int argc, char** argv) {
  using namespace lettrium;
  using namespace lettrium::bench;
  TakeBigPoolFlag(argc, argv);
  std::string hostDir, dosDir;
  if (!MakeRunDirectory(argc, argv, "search_bench", hostDir, dosDir)) return 1;
  const int count = argc > 2 ? std::atoi(argv[2]) : 200000;

  screen::HeadlessBackend backend(25, 80, true, false);
  screen::Screen scr(backend);
  screen::SetCurrent(&scr);

  Program().programDir = std::string_view(dosDir + "\\");
  const long cacheKiB = static_cast<long>(StartEngine().bytes / 1024);
  SqlPeer sql;
  if (!sql.Open(hostDir + "/mail.db", cacheKiB)) return 1;

  // The packet maker's copy, and the base made from it.
  const auto buildStart = std::chrono::steady_clock::now();
  const std::string plainPath = hostDir + "/MAIL.TXT";
  const std::string make = std::string(QWKMAKE) + " --seed 1 --messages " + std::to_string(count) + " --text '" +
                           plainPath + "' '" + hostDir + "/MAIL.QWK'";
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "qwkmake failed\n");
    return 1;
  }
  app::MessageBasePtr base = app::MessageBaseCreate(dosDir + "\\MAIL.DAT");
  if (!base) return 1;
  base->SetDuplicateMode(app::DuplicateMode::kYesAll);
  {
    std::ifstream plain(plainPath, std::ios::binary);
    std::string line, bbs;
    int added = 0;
    while (std::getline(plain, line)) {
      if (line.rfind("BBS\t", 0) == 0) bbs = Unescape(line.substr(4));
      if (!FillFromCopy(line, bbs, *Program().currentMessage)) continue;
      if (!base->AddMessage() || !sql.Add(*Program().currentMessage)) return 1;
      ++added;
    }
    if (added != count) {
      std::fprintf(stderr, "the copy holds %d messages, not %d\n", added, count);
      return 1;
    }
  }
  if (!sql.EndLoad()) return 1;
  const std::uintmax_t plainBytes = std::filesystem::file_size(plainPath);
  std::printf("# %d messages, plain-text copy %ju bytes, built in %.1f s\n", count, plainBytes, Seconds(buildStart));

  int resultNo = 0;
  auto ours = [&](const char* word, bool caseSensitive, app::SearchStats& st) {
    const std::string name = dosDir + "\\R" + std::to_string(++resultNo) + ".DAT";
    app::MessageBasePtr result = app::MessageBaseCreate(name);
    if (!result) std::exit(1);
    // A screen of its own for each run: a headless screen ends a program that polls it too often.
    screen::HeadlessBackend runBackend(25, 80, true, false);
    screen::Screen runScreen(runBackend);
    screen::SetCurrent(&runScreen);
    const auto start = std::chrono::steady_clock::now();
    st = app::CollectMatches(*base, app::MessageMatcher(word, caseSensitive), false, "", "", *result);
    const double s = Seconds(start);
    result.reset();
    screen::SetCurrent(&scr);
    for (const char* ext : {".DAT", ".IX", ".DIA"})
      std::filesystem::remove(hostDir + "/R" + std::to_string(resultNo) + ext);
    if (st.cancelled || st.copyFailed || st.stepFailed) {
      std::fprintf(stderr, "the search did not run to its end (%s%s%s, engine error %d, %d searched, %d copied)\n",
                   st.cancelled ? "escape" : "", st.copyFailed ? "a copy failed" : "",
                   st.stepFailed ? "a step failed" : "", static_cast<int>(engine::IsamError), st.searched,
                   st.matches);
      std::exit(1);
    }
    return s;
  };
  long grepRssKb = 0;
  const std::string grepOut = hostDir + "/GREP.OUT";
  for (const char* word : {kAbsent, kPresent}) {
  for (const bool caseSensitive : {true, false}) {
    std::vector<std::string> args = {"grep", "-F", "-c"};
    if (!caseSensitive) args.push_back("-i");
    args.push_back(word);
    args.push_back(plainPath);
    const bool withSql = word == kPresent;   // the result-table peer: many matches
    app::SearchStats st;
    int sqlRows = 0;
    // Each side once to warm, then three runs, the side that starts turning round.
    (void)ours(word, caseSensitive, st);
    (void)RunGrep(args, grepOut);
    if (withSql) (void)sql.Result(word, caseSensitive, sqlRows);
    std::vector<double> oursTime, grepTime, sqlTime;
    const int sides = withSql ? 3 : 2;
    for (int run = 0; run < 3; ++run) {
      for (int turn = 0; turn < sides; ++turn) {
        switch ((turn + run) % sides) {
          case 0: oursTime.push_back(ours(word, caseSensitive, st)); break;
          case 1: grepTime.push_back(RunGrep(args, grepOut)); break;
          default: sqlTime.push_back(sql.Result(word, caseSensitive, sqlRows)); break;
        }
      }
    }
    grepRssKb = std::max(grepRssKb, GrepPeakKb(args, grepOut));
    std::printf("# %s, %s: %d of %d messages match, %llu bytes searched; grep counts %s", word,
                caseSensitive ? "case on" : "case off", st.matches, st.searched,
                static_cast<unsigned long long>(st.bytes), FirstLine(grepOut).c_str());
    if (withSql) std::printf("; SQLite's result table holds %d rows", sqlRows);
    std::printf("\n");
    if (withSql && sqlRows != st.matches) std::fprintf(stderr, "the two result sets differ in size\n");
    const double o = MedianOf(oursTime), g = MedianOf(grepTime);
    const std::string stem = std::string("search_whole_message_") + (word == kAbsent ? "absent_" : "sysop_") +
                             (caseSensitive ? "case" : "nocase");
    const std::string name = stem + (caseSensitive ? "_vs_grep_F" : "_vs_grep_F_i");
    Result(name, static_cast<double>(st.bytes) / o, static_cast<double>(plainBytes) / g);
    Times(name, o, g);
    if (withSql) {
      const double q = MedianOf(sqlTime);
      Result(stem + "_vs_sqlite_result", static_cast<double>(st.bytes) / o, static_cast<double>(st.bytes) / q);
      Times(stem + "_vs_sqlite_result", o, q);
    }
  }
  }

  // Where our time goes. Reading: what the search's loop does without the match test (the key
  // walk, the references sorted into file order, every record read through the read-ahead).
  // Matching: a whole search that copies nothing, less the reading. Writing the results: a
  // search of "Sysop" that copies every match, less the same search counting only.
  {
    auto readAll = [&] {
      const auto start = std::chrono::steady_clock::now();
      base->SetCurrentKeyNr(1);
      std::vector<std::int32_t> refs;
      if (base->FindKeyAtLeast(1, "")) refs.push_back(base->CurrentRef());
      while (base->StepKey(1, +1)) refs.push_back(base->CurrentRef());
      std::sort(refs.begin(), refs.end());
      const engine::ScopedReadAhead ahead(base->Handle());
      int n = 0;
      for (const std::int32_t ref : refs) {
        base->SetCurrentRef(ref);
        if (base->ReadCurrent()) ++n;
      }
      if (n != count) std::fprintf(stderr, "read %d of %d records\n", n, count);
      return Seconds(start);
    };
    auto countOnly = [&](const char* word, bool caseSensitive) {
      const auto start = std::chrono::steady_clock::now();
      base->SetCurrentKeyNr(1);
      const bool found = base->FindKeyAtLeast(1, "");
      (void)app::RunSearchLoop(*base, app::MessageMatcher(word, caseSensitive), false, "", base->RecordCount(),
                               nullptr, nullptr, found);
      return Seconds(start);
    };
    std::vector<double> reads, full, fullNoCase, counted, copied;
    app::SearchStats st;
    for (int run = 0; run < 3; ++run) {
      reads.push_back(readAll());
      full.push_back(ours(kAbsent, true, st));
      fullNoCase.push_back(ours(kAbsent, false, st));
      counted.push_back(countOnly(kPresent, true));
      copied.push_back(ours(kPresent, true, st));
    }
    const double r = MedianOf(reads), f = MedianOf(full), fn = MedianOf(fullNoCase), c = MedianOf(counted),
                 w = MedianOf(copied);
    std::printf("# time split (%s), case on: %.3f s in all, reading records %.3f s (%.0f%%), matching %.3f s\n",
                kAbsent, f, r, 100 * r / f, f - r);
    std::printf("# time split (%s), case off: %.3f s in all, reading records %.3f s (%.0f%%), matching %.3f s\n",
                kAbsent, fn, r, 100 * r / fn, fn - r);
    std::printf("# time split (%s), case on: %.3f s in all, reading and matching %.3f s, writing %d results "
                "%.3f s (%.1f us each)\n",
                kPresent, w, c, st.matches, w - c, st.matches > 0 ? 1e6 * (w - c) / st.matches : 0.0);
  }
  struct rusage self {};
  ::getrusage(RUSAGE_SELF, &self);
  std::printf("# peak memory: ours %zu bytes at the accounting heap's peak, %ld KiB resident (with the base build "
              "and SQLite's); grep %ld KiB resident; SQLite %lld bytes (sqlite3_memory_highwater)\n",
              heap::Peak(), self.ru_maxrss, grepRssKb, static_cast<long long>(sqlite3_memory_highwater(0)));
  sql.Close();
  base.reset();
  app::FreeProgramBuffers();
  std::error_code ec;
  std::filesystem::remove_all(hostDir, ec);
  return 0;
}
