// bench/search_bench.cpp: the whole-message search against grep -F over the same messages.
//
// Builds a message base of 200,000 seeded messages (a few lines to a few dozen of words, the
// header fields of the import) and a plain-text copy of the same messages: each message's
// shown header fields on lines of their own, then its text with the stored CR LF line ends. Ours:
// the search's loop over the base (progress window on a headless screen, every match copied
// into a result base) for a word with case on and with case off. Peer: `grep -F -c` and
// `grep -F -i -c` of the same word over the plain-text copy. Both run warm (each side once
// before the timed runs), the first side alternating, each figure the median of three runs.
// Rates are bytes searched per second: ours the record bytes the match test looked at (fields
// and text), the peer's the size of the copy.
//
// Also reported: how our time splits between reading the records (a loop that steps and reads
// every record, matching nothing) and matching (the rest), and the peak memory of both sides.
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
#include <random>
#include <string>
#include <vector>

#include "app/message_base.h"
#include "app/message_rec.h"
#include "app/message_search.h"
#include "app/program_state.h"
#include "app/settings.h"
#include "bench/bench_common.h"
#include "engine/isam.h"
#include "platform/heap/heap.h"
#include "platform/kit/date_time.h"
#include "platform/screen/headless.h"
#include "platform/screen/screen.h"

namespace lettrium::bench {
namespace {

using app::MessageRec;
using app::Program;

const char* const kWords[] = {
    "the",     "of",      "and",    "to",      "in",     "is",      "that",   "for",    "it",     "with",
    "as",      "was",     "on",     "be",      "at",     "by",      "this",   "have",   "from",   "or",
    "modem",   "board",   "sysop",  "message", "packet", "reader",  "upload", "file",   "door",   "echo",
    "network", "caller",  "baud",   "online",  "offline", "mail",   "reply",  "thread", "topic",  "night",
    "weekend", "computer", "program", "version", "release", "problem", "answer", "question", "thanks", "regards",
    "window",  "printer", "screen", "memory",  "driver", "config",  "system", "games",  "weather", "garden"};
constexpr std::size_t kWordCount = sizeof kWords / sizeof kWords[0];
// The searched word: in about one message in forty, in any letter case.
constexpr const char* kNeedle = "Zeppelin";
const char* const kNeedleForms[] = {" Zeppelin", " zeppelin", " ZEPPELIN"};

std::string Sentence(std::mt19937& rng, std::size_t words) {
  std::string s;
  for (std::size_t i = 0; i < words; ++i) {
    if (i) s += ' ';
    s += kWords[rng() % kWordCount];
  }
  return s;
}

void FillMessage(std::mt19937& rng, int n, MessageRec& r) {
  r = MessageRec{};
  r.msgNumber = std::string_view(std::to_string(n));
  r.refNumber = "NONE";
  r.subject = std::string_view(Sentence(rng, 1 + rng() % 4));
  r.msgFrom = std::string_view("Caller " + std::to_string(rng() % 5000));
  r.msgTo = "All";
  r.msgDate = kit::DmyToDate(1 + static_cast<int>(rng() % 28), 1 + static_cast<int>(rng() % 12), 1994);
  r.msgTime = static_cast<std::int32_t>(rng() % 86400);
  r.confName = std::string_view("CONF" + std::to_string(n % 20));
  r.confNumber = static_cast<std::uint16_t>(n % 20);
  r.received = (rng() % 2) ? "YES" : "NO";
  r.bbsName = "Night Owl BBS";
  std::string text;
  const std::size_t lines = 3 + rng() % 30;
  for (std::size_t l = 0; l < lines; ++l) {
    std::string line = Sentence(rng, 4 + rng() % 10);
    if (rng() % 400 == 0) line += kNeedleForms[rng() % 3];
    text += line + "\r\n";
  }
  r.SetText(text);
}

// The plain-text copy of a message: its shown fields, each on a line, then the text.
void AppendPlain(const MessageRec& r, std::string& out) {
  for (std::string_view f : {r.msgNumber.View(), r.refNumber.View(), r.subject.View(), r.msgFrom.View(),
                             r.msgTo.View(), r.keyword.View(), r.confName.View(), r.received.View(),
                             r.bbsName.View()}) {
    out += f;
    out += '\n';
  }
  out += r.Text();
  out += '\n';
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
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

  // The base and its plain-text copy.
  const auto buildStart = std::chrono::steady_clock::now();
  app::MessageBasePtr base = app::MessageBaseCreate(dosDir + "\\MAIL.DAT");
  if (!base) return 1;
  base->SetDuplicateMode(app::DuplicateMode::kYesAll);
  const std::string plainPath = hostDir + "/MAIL.TXT";
  {
    std::mt19937 rng(19940301);
    std::ofstream plain(plainPath, std::ios::binary);
    std::string chunk;
    for (int n = 1; n <= count; ++n) {
      FillMessage(rng, n, *Program().currentMessage);
      AppendPlain(*Program().currentMessage, chunk);
      if (!base->AddMessage()) return 1;
      if (chunk.size() > (1u << 20)) {
        plain << chunk;
        chunk.clear();
      }
    }
    plain << chunk;
  }
  const std::uintmax_t plainBytes = std::filesystem::file_size(plainPath);
  std::printf("# %d messages, plain-text copy %ju bytes, built in %.1f s\n", count, plainBytes, Seconds(buildStart));

  int resultNo = 0;
  auto ours = [&](bool caseSensitive, app::SearchStats& st) {
    const std::string name = dosDir + "\\R" + std::to_string(++resultNo) + ".DAT";
    app::MessageBasePtr result = app::MessageBaseCreate(name);
    if (!result) std::exit(1);
    const auto start = std::chrono::steady_clock::now();
    st = app::CollectMatches(*base, app::MessageMatcher(kNeedle, caseSensitive), false, "", "", *result);
    const double s = Seconds(start);
    result.reset();
    for (const char* ext : {".DAT", ".IX", ".DIA"})
      std::filesystem::remove(hostDir + "/R" + std::to_string(resultNo) + ext);
    if (st.cancelled || st.copyFailed || st.stepFailed) {
      std::fprintf(stderr, "the search did not run to its end\n");
      std::exit(1);
    }
    return s;
  };
  long grepRssKb = 0;
  const std::string grepOut = hostDir + "/GREP.OUT";
  for (const bool caseSensitive : {true, false}) {
    std::vector<std::string> args = {"grep", "-F", "-c"};
    if (!caseSensitive) args.push_back("-i");
    args.push_back(kNeedle);
    args.push_back(plainPath);
    app::SearchStats st;
    (void)ours(caseSensitive, st);   // warm both
    (void)RunGrep(args, grepOut, grepRssKb);
    std::vector<double> oursRate, peerRate;
    for (int run = 0; run < 3; ++run) {
      double o = 0, p = 0;
      if (run % 2 == 0) {
        o = ours(caseSensitive, st);
        p = RunGrep(args, grepOut, grepRssKb);
      } else {
        p = RunGrep(args, grepOut, grepRssKb);
        o = ours(caseSensitive, st);
      }
      oursRate.push_back(static_cast<double>(st.bytes) / o);
      peerRate.push_back(static_cast<double>(plainBytes) / p);
    }
    std::printf("# %s: %d of %d messages match, %llu bytes searched\n", caseSensitive ? "case on" : "case off",
                st.matches, st.searched, static_cast<unsigned long long>(st.bytes));
    Result(caseSensitive ? "search_whole_message_case_vs_grep_F" : "search_whole_message_nocase_vs_grep_F_i",
           Median(oursRate), Median(peerRate));
  }

  // Where our time goes: stepping and reading every record, matching nothing.
  {
    std::vector<double> reads;
    for (int run = 0; run < 3; ++run) {
      const auto start = std::chrono::steady_clock::now();
      base->SetCurrentKeyNr(1);
      int n = base->FindKeyAtLeast(1, "") ? 1 : 0;
      while (base->StepKey(1, +1) && base->ReadCurrent()) ++n;
      reads.push_back(Seconds(start));
      if (n != count) std::fprintf(stderr, "read %d of %d records\n", n, count);
    }
    app::SearchStats st;
    std::vector<double> full, fullNoCase;
    for (int run = 0; run < 3; ++run) full.push_back(ours(true, st));
    for (int run = 0; run < 3; ++run) fullNoCase.push_back(ours(false, st));
    const double r = Median(reads), f = Median(full), fn = Median(fullNoCase);
    std::printf("# time split, case on: %.3f s in all, reading records %.3f s (%.0f%%), matching and copying %.3f s\n",
                f, r, 100 * r / f, f - r);
    std::printf("# time split, case off: %.3f s in all, reading records %.3f s (%.0f%%), matching and copying %.3f s\n",
                fn, r, 100 * r / fn, fn - r);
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
