// bench/zip_bench.cpp: output bytes per second of the ZIP reader against other decoders, on the
// same archives in the same run.
//
//   deflate: a deflated archive of 12 MiB of text-like data (made here with zlib), extracted
//            into a directory by ZipArchive, against `unzip -p` of the same archive to /dev/null.
//   shrink, implode: the shrunk and imploded fixture members, each copied many times into one
//            archive, tested (decoded, CRC checked, nothing written) by ZipArchive, against
//            `7zz t` of that archive. One archive of many copies rather than one process per
//            copy, so that the peer's process start does not count against it.
//
//   many members: 4,000 one-byte members extracted into one empty directory, against
//            `unzip -q` and `7zz x` extracting the same archive into an empty directory of
//            their own (the process start counted on their side), against testing the same
//            members (decoding and checking them, writing nothing), and against a bare loop of
//            the host's own file work for the same files (create exclusively under the
//            member's name, write, stamp, close), in members per second.
//
// Prints one line per figure: RESULT <name> ours=<bytes/s> peer=<bytes/s> ratio=<ours/peer>;
// a peer that is missing or fails prints peer=0 ratio=0 and says why on standard error. Each
// figure is the median of kRounds runs of each side, the side that runs first alternating;
// the process's peak memory (which the in-process sides share) goes to standard error.
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/zip/zip_archive.h"
#include "tests/support/zip_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace lettrium;
using zip::test::Bytes;
using zip::test::BuildMember;
using zip::test::BuildZip;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;   // each figure is the median of this many runs of each side

void WriteFile(const fs::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Text-like data: words from a small vocabulary in lines, from a fixed seed.
Bytes MakeText(std::size_t size) {
  static const char* kWords[] = {"the", "packet", "message", "conference", "reply", "sysop", "board",
                                 "offline", "mail", "QWK", "reader", "tonight", "modem", "baud",
                                 "download", "thanks", "everyone", "question", "answer", "list"};
  std::mt19937 rng(12345);
  Bytes out;
  out.reserve(size);
  while (out.size() < size) {
    const int words = 6 + static_cast<int>(rng() % 8);
    for (int w = 0; w < words; ++w) {
      const char* word = kWords[rng() % std::size(kWords)];
      out.insert(out.end(), word, word + std::char_traits<char>::length(word));
      out.push_back(w + 1 == words ? '\r' : ' ');
    }
    out.push_back('\n');
    if (rng() % 5 == 0) {
      const std::string number = std::to_string(rng() % 100000);
      out.insert(out.end(), number.begin(), number.end());
    }
  }
  out.resize(size);
  return out;
}

// The members of a fixture archive with the given method, copied `copies` times.
std::vector<BuildMember> Copies(const fs::path& archive, std::uint16_t method, int copies) {
  const Bytes bytes = ReadFile(archive);
  zip::MemoryFile file(bytes);
  zip::ZipReader reader;
  std::vector<BuildMember> picked;
  if (reader.Open(file) != zip::ZipStatus::kOk) return picked;
  std::vector<BuildMember> one;
  for (const zip::Member& m : reader.Members()) {
    if (m.method != method || m.problem != zip::ZipStatus::kOk) continue;
    Bytes data(bytes.begin() + static_cast<std::ptrdiff_t>(m.dataOffset),
               bytes.begin() + static_cast<std::ptrdiff_t>(m.dataOffset + m.csize));
    BuildMember member;
    member.method = m.method;
    member.flags = m.flags;
    member.crc = m.crc;
    member.csize = static_cast<std::uint32_t>(m.csize);
    member.usize = static_cast<std::uint32_t>(m.usize);
    member.data = std::move(data);
    one.push_back(std::move(member));
  }
  for (int c = 0; c < copies; ++c) {
    for (std::size_t i = 0; i < one.size(); ++i) {
      BuildMember e = one[i];
      e.name = "M" + std::to_string(i) + "-" + std::to_string(c) + ".BIN";
      picked.push_back(std::move(e));
    }
  }
  return picked;
}

std::uint64_t TotalOutput(const std::vector<BuildMember>& entries) {
  std::uint64_t n = 0;
  for (const BuildMember& e : entries) n += e.usize.value_or(e.data.size());
  return n;
}

// The median seconds of kRounds runs of each of `sides` (a side that is null or whose run
// fails gets a negative value), the order of the sides turning round each round. A run is
// `run(clock)`: it calls clock() once when its timed work begins and returns the seconds
// since then, or a negative value when it failed; what it does before (setting up) or after
// (clearing up) is not timed.
using TimedRun = std::function<double()>;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::vector<double> MedianSeconds(const std::vector<TimedRun>& sides) {
  std::vector<std::vector<double>> runs(sides.size());
  std::vector<bool> failed(sides.size(), false);
  for (int r = 0; r < kRounds; ++r) {
    for (std::size_t k = 0; k < sides.size(); ++k) {
      const std::size_t i = (k + static_cast<std::size_t>(r)) % sides.size();
      if (!sides[i] || failed[i]) continue;
      const double seconds = sides[i]();
      if (seconds < 0) failed[i] = true;
      runs[i].push_back(seconds);
    }
  }
  std::vector<double> out;
  for (std::size_t i = 0; i < sides.size(); ++i) {
    if (!sides[i] || failed[i] || runs[i].empty()) {
      out.push_back(-1);
      continue;
    }
    std::sort(runs[i].begin(), runs[i].end());
    out.push_back(runs[i][runs[i].size() / 2]);
  }
  return out;
}

// A run timed whole.
template <class F>
TimedRun Whole(F run) {
  return [run] {
    const auto start = Clock::now();
    return run() ? Since(start) : -1.0;
  };
}

bool RunCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

bool HaveCommand(const std::string& name) { return RunCommand("command -v " + name + " >/dev/null 2>&1"); }

void Report(const char* name, std::uint64_t bytes, double ours, double peer, const char* peerName) {
  const double oursRate = ours > 0 ? static_cast<double>(bytes) / ours : 0;
  const double peerRate = peer > 0 ? static_cast<double>(bytes) / peer : 0;
  if (peer <= 0) std::fprintf(stderr, "%s: peer %s missing or failed\n", name, peerName);
  if (ours <= 0) std::fprintf(stderr, "%s: our reader failed\n", name);
  std::printf("RESULT %s ours=%.0f peer=%.0f ratio=%.3f\n", name, oursRate, peerRate,
              peerRate > 0 ? oursRate / peerRate : 0.0);
}

// Tests every member of the archive (DOS name) as zipcheck does.
bool TestAll(const std::string& dosName) {
  zip::ZipArchive zip;
  if (zip.Open(dosName) != zip::ZipStatus::kOk) return false;
  for (std::size_t i = 0; i < zip.Members().size(); ++i) {
    if (zip.Test(i) != zip::ZipStatus::kOk) return false;
  }
  return zip.Close() == zip::ZipStatus::kOk;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/lettrium-zip-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;
  fs::create_directory(dir / "OUT");
  if (dos::ConfigureDrives("C=" + dir.string()) != dos::kErrNone) return 1;
  dos::SetCurrentDrive(2);
  if (dos::ChangeDir("C:\\OUT") != dos::kErrNone) return 1;
  const fs::path fixtures = fs::path(LETTRIUM_SHARED_DIR) / "fixtures" / "zip";

  {
    const std::vector<BuildMember> entries = {zip::test::Deflated("MESSAGES.DAT", MakeText(12u << 20))};
    WriteFile(dir / "DEFLATE.ZIP", BuildZip(entries));
    zip::MaskList all;
    (void)all.Add("*.*");
    const std::vector<double> t = MedianSeconds({
        Whole([&] {
          zip::ZipArchive zip;
          return zip.Open("C:\\DEFLATE.ZIP") == zip::ZipStatus::kOk && zip.Extract(all, nullptr) == zip::ZipStatus::kOk &&
                 zip.Close() == zip::ZipStatus::kOk;
        }),
        HaveCommand("unzip") ? Whole([&] {
          return RunCommand("unzip -p '" + (dir / "DEFLATE.ZIP").string() + "' > /dev/null");
        }) : TimedRun(),
    });
    Report("zip_deflate_12MiB_extract_vs_unzip_p", TotalOutput(entries), t[0], t[1], "unzip -p");
  }

  {
    // Many small members into one directory: extracting must cost about what decoding does,
    // not grow with the square of the members (every look-up of a new name once listed the
    // directory). Peer: testing the same members, which writes nothing.
    constexpr int kMembers = 4000;
    std::vector<BuildMember> entries;
    for (int i = 0; i < kMembers; ++i) {
      const std::string name = "M" + std::to_string(i) + ".NDX";
      BuildMember one;
      one.name = name;
      one.data = {static_cast<std::uint8_t>('a' + i % 26)};
      entries.push_back(std::move(one));
    }
    WriteFile(dir / "MANY.ZIP", BuildZip(entries));
    zip::MaskList all;
    (void)all.Add("*.*");
    const fs::path out = dir / "OUT";
    const fs::path peerOut = dir / "PEER";
    fs::create_directory(peerOut);
    auto clearDir = [](const fs::path& d) {
      for (const auto& e : fs::directory_iterator(d)) fs::remove(e.path());
    };
    auto clear = [&] { clearDir(out); };
    // A command-line peer extracting the archive into its empty directory, and how many
    // files it made there.
    auto peerExtract = [&](const std::string& command) -> TimedRun {
      return [&, command] {
        const auto start = Clock::now();
        const bool ran = RunCommand(command);
        const double seconds = Since(start);
        const auto made = std::distance(fs::directory_iterator(peerOut), fs::directory_iterator());
        clearDir(peerOut);
        return ran && made == kMembers ? seconds : -1.0;
      };
    };
    const std::string archive = "'" + (dir / "MANY.ZIP").string() + "'";
    // The members' DOS stamp, as the host time the extraction gives them.
    const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    const std::vector<double> t = MedianSeconds({
        [&] {
          const auto start = Clock::now();
          zip::ZipArchive zip;
          const bool ok = zip.Open("C:\\MANY.ZIP") == zip::ZipStatus::kOk && zip.Extract(all, nullptr) == zip::ZipStatus::kOk &&
                          zip.Close() == zip::ZipStatus::kOk;
          const double seconds = Since(start);
          clear();
          return ok ? seconds : -1.0;
        },
        Whole([&] { return TestAll("C:\\MANY.ZIP"); }),
        // The host's floor for the same files: create each exclusively under its name, write
        // one byte, stamp and close it, with nothing else around it.
        [&] {
          bool ok = true;
          const auto start = Clock::now();
          for (int i = 0; i < kMembers && ok; ++i) {
            const fs::path temp = out / entries[static_cast<std::size_t>(i)].name;
            std::FILE* f = std::fopen(temp.c_str(), "wbx");
            ok = f != nullptr && std::fwrite("a", 1, 1, f) == 1 && std::fflush(f) == 0;
            std::error_code ec;
            if (ok) fs::last_write_time(temp, stamp, ec);
            if (f != nullptr) ok = std::fclose(f) == 0 && ok && !ec;
          }
          const double seconds = Since(start);
          clear();
          return ok ? seconds : -1.0;
        },
        HaveCommand("unzip") ? peerExtract("unzip -q " + archive + " -d '" + peerOut.string() + "'") : TimedRun(),
        HaveCommand("7zz") ? peerExtract("7zz x -bd -bso0 -bsp0 -o'" + peerOut.string() + "' " + archive)
                           : TimedRun(),
    });
    const double ours = t[0], peer = t[1], bare = t[2];
    Report("zip_4000_members_extract_vs_unzip", kMembers, ours, t[3], "unzip -q");
    Report("zip_4000_members_extract_vs_7zz", kMembers, ours, t[4], "7zz x");
    Report("zip_4000_members_extract_vs_test", kMembers, ours, peer, "our own test");
    std::fprintf(stderr,
                 "4000 members: extract %.1f us, test %.1f us, bare host files %.1f us, unzip -q %.1f us, 7zz x "
                 "%.1f us per member\n",
                 ours * 1e6 / kMembers, peer * 1e6 / kMembers, bare * 1e6 / kMembers, t[3] * 1e6 / kMembers,
                 t[4] * 1e6 / kMembers);
    Report("zip_4000_members_extract_vs_bare_host_files", kMembers, ours, bare, "bare host loop");
  }

  const struct {
    const char* figure;
    const char* fixture;
    std::uint16_t method;
    int copies;
  } kLegacy[] = {
      {"zip_shrink_test_vs_7zz_t", "sharpcompress/Zip.shrink.zip", 1, 300},
      {"zip_implode_test_vs_7zz_t", "commons-compress/lorem-ipsum-implode.zip", 6, 200},
      {"zip_implode_small_members_test_vs_7zz_t", "sharpcompress/Zip.implode.zip", 6, 500},
  };
  const bool have7zz = HaveCommand("7zz");
  for (const auto& c : kLegacy) {
    const std::vector<BuildMember> entries = Copies(fixtures / c.fixture, c.method, c.copies);
    if (entries.empty()) {
      std::fprintf(stderr, "%s: fixture %s missing\n", c.figure, c.fixture);
      continue;
    }
    const std::string name = std::string("L") + std::to_string(c.method) + ".ZIP";
    WriteFile(dir / name, BuildZip(entries));
    const std::vector<double> t = MedianSeconds({
        Whole([&] { return TestAll("C:\\" + name); }),
        have7zz ? Whole([&] { return RunCommand("7zz t -bd -bso0 -bsp0 '" + (dir / name).string() + "'"); })
                : TimedRun(),
    });
    Report(c.figure, TotalOutput(entries), t[0], t[1], "7zz t");
  }
  fs::remove_all(dir);
  // Peak memory: the in-process sides share this process; the command-line peers run apart.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) std::fprintf(stderr, "peak memory of this process (ours, test, bare loop): %s\n", line.c_str() + 6);
  }
  struct rusage children {};
  getrusage(RUSAGE_CHILDREN, &children);
  std::fprintf(stderr, "peak memory of the command-line peers (the largest of them): %ld kB\n", children.ru_maxrss);
  return 0;
}
