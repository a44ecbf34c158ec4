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
// Also reported: how our time splits between reading the records, matching and writing the
// results (below), and the peak memory of both sides.
//
// Usage: search_bench [dir] [messages]   (dir: where the run's files go; default $TMPDIR or /tmp)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/message_base.h"
#include "app/message_rec.h"
#include "app/message_search.h"
#include "app/program_state.h"
#include "app/settings.h"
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

// Runs grep: wall seconds and its peak resident set (KiB).
// Its output goes to a file: GNU grep stops at the first match when its output is /dev/null.
double RunGrep(const std::vector<std::string>& args, const std::string& outPath, long& maxRssKb) {
  const auto start = std::chrono::steady_clock::now();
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
  const double s = Seconds(start);
  maxRssKb = std::max(maxRssKb, ru.ru_maxrss);
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    std::fprintf(stderr, "grep failed\n");
    std::exit(1);
  }
  return s;
}

}  // namespace
}  // namespace lettrium::bench

int main(int argc, char** argv) {
  using namespace lettrium;
  using namespace lettrium::bench;
  std::string hostDir, dosDir;
  if (!MakeRunDirectory(argc, argv, "search_bench", hostDir, dosDir)) return 1;
  const int count = argc > 2 ? std::atoi(argv[2]) : 200000;

  screen::HeadlessBackend backend(25, 80, true, false);
  screen::Screen scr(backend);
  screen::SetCurrent(&scr);

  engine::IsamInit(0, 500000);
  if (EngineFailed("start")) return 1;
  Program().programDir = std::string_view(dosDir + "\\");
  if (!app::AllocateProgramBuffers()) return 1;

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
      if (!base->AddMessage()) return 1;
      ++added;
    }
    if (added != count) {
      std::fprintf(stderr, "the copy holds %d messages, not %d\n", added, count);
      return 1;
    }
  }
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
    app::SearchStats st;
    (void)ours(word, caseSensitive, st);   // warm both
    (void)RunGrep(args, grepOut, grepRssKb);
    std::vector<double> oursRate, peerRate;
    for (int run = 0; run < 3; ++run) {
      double o = 0, p = 0;
      if (run % 2 == 0) {
        o = ours(word, caseSensitive, st);
        p = RunGrep(args, grepOut, grepRssKb);
      } else {
        p = RunGrep(args, grepOut, grepRssKb);
        o = ours(word, caseSensitive, st);
      }
      oursRate.push_back(static_cast<double>(st.bytes) / o);
      peerRate.push_back(static_cast<double>(plainBytes) / p);
    }
    std::printf("# %s, %s: %d of %d messages match, %llu bytes searched; grep counts %s\n", word,
                caseSensitive ? "case on" : "case off", st.matches, st.searched,
                static_cast<unsigned long long>(st.bytes), FirstLine(grepOut).c_str());
    const std::string name = std::string("search_whole_message_") + (word == kAbsent ? "absent_" : "sysop_") +
                             (caseSensitive ? "case_vs_grep_F" : "nocase_vs_grep_F_i");
    Result(name.c_str(), MedianOf(oursRate), MedianOf(peerRate));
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
  std::printf("# peak memory: ours %zu bytes of the accounting heap in use, %ld KiB resident (with the base build); "
              "grep %ld KiB resident\n",
              heap::Used(), self.ru_maxrss, grepRssKb);
  base.reset();
  app::FreeProgramBuffers();
  std::error_code ec;
  std::filesystem::remove_all(hostDir, ec);
  return 0;
}
