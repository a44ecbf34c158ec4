// tools/qwkmake/qwkmake.cpp: writes a realistic QWK mail packet from a seed and a size, and the
// same content as plain text, for tests, benchmarks, fuzz seeds and the demo.
//
//   qwkmake [--seed N] [--messages N] [--lower] [--lf | --cr] [--stored | --deflated]
//           [--escapes] [--damage KIND] [--text FILE] PACKET
//
// The packet (a ZIP archive): CONTROL.DAT, one NNN.NDX per conference that has messages (not
// for conference 1000, as current software often sends none), PERSONAL.NDX, MESSAGES.DAT.
// What it holds, whatever the seed:
//   - conferences numbered above 255 (258, 300, 1000); two named "Chat" (2 and 300); "Chat"
//     and "CHAT"; two whose names agree in their first 13 characters (7 and 12);
//   - equal message numbers in different conferences; replies to earlier messages, now and
//     then an eight-digit reference; dates from 1985 to 2025 (both sides of the century
//     window), a few invalid dates and times;
//   - empty texts (header-only records and all-blank text blocks), a text past 16,384
//     characters, CP437 letters and box characters, a NUL (dropped by the reader) and a
//     Ctrl-Z (kept) inside texts, trailing blank lines;
//   - number fields right- and left-justified, lines ended by E3h, the last block padded with
//     blanks or NULs, status flags of every kind, conference numbers below 256 now and then
//     written with a blank high byte (as old doors did);
//   - member names upper case or (--lower) lower case; CONTROL.DAT and the index files stored,
//     MESSAGES.DAT deflated (--stored, --deflated: every member so);
//   - with --escapes, every text that has lines ends in terminal escape sequences (an OSC 52
//     clipboard write, a title set), a line with a Ctrl-Z in its middle and the line
//     "End of the text." (the other content is the same as without it).
// No two messages share conference and message number, so importing asks no duplicate question.
//
// The text file (--text) says what an import of the whole packet must store, one line each,
// fields separated by tabs, every byte below 21h or above 7Eh and '%' written as %XX:
//   BBS <name>
//   CONF <number> <name as listed> <1 when it has an index file, else 0>
//   MSG <conference> <conference name, cut to 13> <number> <reference> <from> <to> <subject>
//       <date yyyy-mm-dd or -> <time hh:mm or -> <received YES/NO> <text as stored>
//   END <messages>
// Text as stored: lines ended by CR LF, cut to 16,384 characters, trailing codes up to 32
// removed, then one CR LF (when it fits; an empty text becomes CR LF alone).
//
// --damage KIND makes a bad packet instead (the text file then describes the packet before the
// damage): not-zip, empty-file, empty-zip, truncated, bad-crc, unsafe-name, no-control,
// no-messages, control-short, control-nan, count-zero, count-blank, count-negative, count-nan,
// count-past-end, conf-unlisted, messages-empty. The count-* kinds change the third message's
// block count; conf-unlisted moves it into conference 77, which CONTROL.DAT does not list.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tools/qwkmake/deflate_zlib.h"
#include "tools/qwkmake/zip_records.h"

namespace {

using lettrium::qwkmake::Crc32;
using lettrium::qwkmake::PutCentralHeader;
using lettrium::qwkmake::PutEndRecord;
using lettrium::qwkmake::PutLocalHeader;
using lettrium::qwkmake::RawDeflater;
using lettrium::qwkmake::ZipHeader;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kBlock = 128;
constexpr std::size_t kMaxText = 16384;

struct Options {
  std::uint32_t seed = 1;
  int messages = 200;
  bool lower = false;
  std::string lineEnd = "\r\n";
  int methods = 0;   // 0 mixed, 1 all stored, 2 all deflated
  bool escapes = false;
  std::string damage;
  std::string textFile;
  std::string packet;
};

struct Conference {
  std::uint16_t number;
  std::string name;
  bool index;
};

// The conferences of every packet (see the file comment).
const std::vector<Conference> kConferences = {
    {0, "Main Board", true},       {1, "General", true},
    {2, "Chat", true},             {3, "CHAT", true},
    {7, "Programming Languages", true}, {12, "Programming Lounge", true},
    {258, "Sysop Corner", true},   {300, "Chat", true},
    {1000, "Fido Net Echo", false},
};

struct Message {
  std::uint16_t conf = 0;
  std::string number;      // as stored: trimmed
  std::string ref;         // as stored: "NONE" or the number cut to 7
  std::string from, to, subject;
  int year = 0, month = 0, day = 0;   // 0: invalid date
  int hour = -1, minute = 0;          // -1: invalid time
  char status = ' ';
  std::string text;        // the lines as the packet holds them, each ending in E3h
  std::string stored;      // the text as an import stores it
  Bytes raw;               // header and text blocks
};

// Makes the messages one after another (Next), never holding more than the one: the same
// messages from the same seed each time it starts over (Start).
class Maker {
 public:
  explicit Maker(const Options& o) : o_(o), rng_(o.seed) {}

  void Start() {
    rng_.seed(o_.seed);
    bbs_ = "The Lettrium Demo BBS";
    numbers_.assign(kConferences.size(), {});
    next_ = 1 + static_cast<int>(Pick(500));
    made_ = 0;
  }
  // The next message; false after the last.
  bool Next(Message& m);

  const std::string& BbsName() const { return bbs_; }

  Bytes ControlFile(int lines = -1, const char* countLine = nullptr) const {
    std::vector<std::string> l = {bbs_, "Springfield, IL", "217-555-0142", "Ann Operator, Sysop",
                                  "20042,LETTBBS", "12-31-1999,23:59:59", "DEMO USER", "", "0", "0"};
    l.push_back(countLine ? countLine : std::to_string(kConferences.size() - 1));
    for (const Conference& c : kConferences) {
      l.push_back(std::to_string(c.number));
      l.push_back(c.name);
    }
    for (const char* tail : {"WELCOME", "NEWS", "GOODBYE"}) l.push_back(tail);
    std::string out;
    for (std::size_t i = 0; i < l.size() && (lines < 0 || static_cast<int>(i) < lines); ++i) {
      out += l[i] + o_.lineEnd;
    }
    return Bytes(out.begin(), out.end());
  }

  // The first block of MESSAGES.DAT; the messages' blocks follow it.
  static Bytes FirstBlock() {
    std::string first = "Produced by Lettrium qwkmake.  Copyright (c) the sample makers.";
    first.resize(kBlock, ' ');
    return Bytes(first.begin(), first.end());
  }

 private:
  std::uint32_t Pick(std::uint32_t n) { return static_cast<std::uint32_t>(rng_() % n); }
  bool Chance(int percent) { return static_cast<int>(Pick(100)) < percent; }

  std::string Words(int minWords, int maxWords, std::size_t maxLen) {
    static const char* kWords[] = {
        "the", "packet", "message", "conference", "reply", "sysop", "board", "offline", "mail",
        "reader", "tonight", "modem", "baud", "download", "thanks", "everyone", "question",
        "answer", "list", "door", "echo", "net", "node", "file", "upload", "caf\x82", "na\x8Bve",
        "\x9A" "ber", "r\x82sum\x82", "\x84h", "zone", "point", "tagline", "ANSI", "ratio"};
    const int n = minWords + static_cast<int>(Pick(static_cast<std::uint32_t>(maxWords - minWords + 1)));
    std::string out;
    for (int w = 0; w < n; ++w) {
      std::string word = kWords[Pick(std::size(kWords))];
      if (out.size() + word.size() + 1 > maxLen) break;
      if (!out.empty()) out += ' ';
      out += word;
    }
    return out;
  }

  std::string Line() {
    switch (Pick(20)) {
      case 0: return std::string(static_cast<std::size_t>(10 + Pick(40)), '\xC4');   // a rule
      case 1: return "\xB3 " + Words(2, 6, 60) + " \xB3";
      case 2: return "";
      case 3: return " > " + Words(3, 10, 70);   // a quote
      default: return Words(3, 13, 78);
    }
  }

  std::string Name() {
    static const char* kNames[] = {"ANN LEE", "Ann Lee", "Bob Smith", "BOB", "Carl Jones",
                                   "Ann Leeds", "Sysop", "All", "Dave O'Brien", "Eve M\x81ller",
                                   "bob", "Frank Q. Longname-Smithers"};
    return kNames[Pick(std::size(kNames))];
  }

  void MakeMessage(Message& m) {
    std::vector<std::vector<int>>& numbers = numbers_;
    int& next = next_;
    const int i = made_;
    const std::size_t c = Pick(static_cast<std::uint32_t>(kConferences.size()));
    m.conf = kConferences[c].number;
    // Numbers climb in steps; conferences 2 and 3 share theirs (equal numbers in two
    // conferences).
    int number;
    if (c == 3 && !numbers[2].empty() && Chance(50)) {
      number = numbers[2][Pick(static_cast<std::uint32_t>(numbers[2].size()))];
      bool taken = false;
      for (int n : numbers[3]) taken = taken || n == number;
      if (taken) number = next++;
    } else {
      number = next++;
    }
    numbers[c].push_back(number);
    m.number = std::to_string(number);
    if (numbers[c].size() > 1 && Chance(40)) {
      m.ref = std::to_string(numbers[c][Pick(static_cast<std::uint32_t>(numbers[c].size() - 1))]);
    } else if (Chance(2)) {
      m.ref = "12345678";
    }
    m.from = Name();
    m.to = Name();
    m.subject = (m.ref.empty() ? "" : "Re: ") + Words(1, 5, m.ref.empty() ? 25 : 21);
    if (Chance(2)) {
      m.year = 0;   // "13-45-99"
    } else {
      m.year = 1985 + static_cast<int>(Pick(41));
      m.month = 1 + static_cast<int>(Pick(12));
      m.day = 1 + static_cast<int>(Pick(28));
    }
    if (!Chance(2)) {
      m.hour = static_cast<int>(Pick(24));
      m.minute = static_cast<int>(Pick(60));
    }
    static const char kFlags[] = {' ', '-', '*', '+', '~', '`', '!', '#', '^'};
    m.status = kFlags[Pick(sizeof kFlags)];
    const std::uint32_t kind = Pick(100);
    std::vector<std::string> lines;
    if (kind < 3) {
      // header only or all blank: empty text
    } else if (i == 5 || (kind == 3 && o_.messages > 2000)) {
      while (true) {   // past 16,384 characters
        lines.push_back(Line());
        std::size_t total = 0;
        for (const std::string& l : lines) total += l.size() + 2;
        if (total > kMaxText + 3000) break;
      }
    } else {
      const int n = 1 + static_cast<int>(Pick(30));
      for (int k = 0; k < n; ++k) lines.push_back(Line());
      if (Chance(10)) {
        const auto at = lines.begin() + static_cast<std::ptrdiff_t>(Pick(static_cast<std::uint32_t>(lines.size())));
        lines.insert(at, std::string("Before the NUL\0after it", 23));
      }
      if (Chance(10)) lines.push_back("A Ctrl-Z \x1A stays inside.");
      if (Chance(20)) {
        lines.push_back("");
        lines.push_back("   ");
      }
    }
    if (o_.escapes && !lines.empty()) {
      lines.push_back("Copy: \x1B]52;c;ZWNobyBnb3QgeW91Cg==\x07 Title: \x1B]0;Owned\x1B\\ done");
      lines.push_back("Before a Ctrl-Z \x1A and after it.");
      lines.push_back("End of the text.");
    }
    std::string converted;
    for (const std::string& l : lines) {
      m.text += l;
      m.text += '\xE3';
      converted += l;
      converted += "\r\n";
    }
    m.stored = StoredText(converted);
    m.raw = EncodeMessage(m, kind < 1 ? 0 : (kind < 3 ? 1 : -1));
  }

  // The text an import keeps of `converted` (E3h already CR LF).
  static std::string StoredText(const std::string& converted) {
    std::string t;
    for (char ch : converted) {
      if (ch == '\0') continue;
      if (t.size() < kMaxText) t += ch;
    }
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= 32) t.pop_back();
    for (const char* p = "\r\n"; *p && t.size() < kMaxText; ++p) t += *p;
    return t;
  }

  static void PutField(Bytes& h, std::size_t at, std::size_t width, const std::string& text, bool left) {
    const std::string t = text.substr(0, width);
    const std::size_t pad = width - t.size();
    for (std::size_t i = 0; i < width; ++i) {
      const std::size_t j = left ? i : i - pad;
      h[at + i] = static_cast<std::uint8_t>(left ? (i < t.size() ? t[i] : ' ') : (i < pad ? ' ' : t[j]));
    }
  }

  // blankBlocks: 0 a header-only message, 1 one all-blank text block, -1 the text's own blocks.
  Bytes EncodeMessage(const Message& m, int blankBlocks = -1) {
    Bytes body(m.text.begin(), m.text.end());
    if (blankBlocks == 1) body.assign(kBlock, ' ');
    if (blankBlocks == 0) body.clear();
    const std::size_t blocks = (body.size() + kBlock - 1) / kBlock;
    const std::uint8_t pad = Chance(50) ? ' ' : 0;
    body.resize(blocks * kBlock, pad);
    Bytes h(kBlock, ' ');
    h[0] = static_cast<std::uint8_t>(m.status);
    PutField(h, 1, 7, m.number, Chance(50));
    char date[32], time[32];
    if (m.year == 0) {
      std::snprintf(date, sizeof date, "13-45-99");
    } else {
      std::snprintf(date, sizeof date, "%02d-%02d-%02d", m.month, m.day, m.year % 100);
    }
    if (m.hour < 0) {
      std::snprintf(time, sizeof time, "25:61");
    } else {
      std::snprintf(time, sizeof time, "%02d:%02d", m.hour, m.minute);
    }
    PutField(h, 8, 8, date, true);
    PutField(h, 16, 5, time, true);
    PutField(h, 21, 25, m.to, true);
    PutField(h, 46, 25, m.from, true);
    PutField(h, 71, 25, m.subject, true);
    PutField(h, 96, 12, "", true);
    PutField(h, 108, 8, m.ref.empty() ? (Chance(50) ? "0" : "") : m.ref, Chance(50));
    PutField(h, 116, 6, std::to_string(blocks + 1), Chance(50));
    h[122] = 0xE1;   // active
    h[123] = static_cast<std::uint8_t>(m.conf & 0xFF);
    h[124] = static_cast<std::uint8_t>(m.conf >> 8);
    if (m.conf < 256 && Chance(20)) h[124] = ' ';
    h[125] = h[126] = h[127] = ' ';
    h.insert(h.end(), body.begin(), body.end());
    return h;
  }

  const Options& o_;
  std::mt19937 rng_;
  std::string bbs_;
  std::vector<std::vector<int>> numbers_;   // the numbers given so far, per conference
  int next_ = 0;
  int made_ = 0;
};

bool Maker::Next(Message& m) {
  if (made_ >= o_.messages) return false;
  m = Message{};
  MakeMessage(m);
  ++made_;
  return true;
}

// ---- ZIP writing ----------------------------------------------------------------------------

struct ZipMember {
  std::string name;
  Bytes data;
  bool deflate = false;
  bool badCrc = false;
};

// Writes an archive to a file member by member: a member held whole (Add), or one whose data
// comes piece by piece (Begin, Feed, End: its local header is written first and its sizes and
// CRC filled in at the end), then the central directory (Finish).
class ZipWriter {
 public:
  bool Open(const std::string& path) {
    f_ = std::fopen(path.c_str(), "wb");
    return f_ != nullptr;
  }
  ~ZipWriter() {
    if (f_ != nullptr) std::fclose(f_);
  }
  bool Add(const ZipMember& m) {
    Begin(m.name, m.deflate, m.badCrc);
    Feed(m.data);
    return End();
  }
  void Begin(const std::string& name, bool deflate, bool badCrc) {
    name_ = name;
    deflate_ = deflate;
    badCrc_ = badCrc;
    crc_ = 0;
    usize_ = csize_ = 0;
    headerAt_ = written_;
    if (deflate_) deflater_ = std::make_unique<RawDeflater>();
    Bytes header;
    PutLocalHeader(header, Header());
    Put(header);
  }
  void Feed(std::span<const std::uint8_t> data) {
    crc_ = Crc32(crc_, data);
    usize_ += data.size();
    if (!deflate_) {
      Put(data);
      csize_ += data.size();
      return;
    }
    Bytes out;
    deflater_->Feed(data, out);
    csize_ += out.size();
    Put(out);
  }
  bool End() {
    if (deflate_) {
      Bytes out;
      deflater_->Finish(out);
      csize_ += out.size();
      Put(out);
      deflater_.reset();
    }
    // The local header again, now with its sizes and CRC.
    Bytes header;
    PutLocalHeader(header, Header());
    if (ok_ && (std::fseek(f_, static_cast<long>(headerAt_), SEEK_SET) != 0 ||
                std::fwrite(header.data(), 1, header.size(), f_) != header.size() || std::fseek(f_, 0, SEEK_END) != 0)) {
      ok_ = false;
    }
    PutCentralHeader(cd_, Header(), 20, 0, static_cast<std::uint32_t>(headerAt_));
    ++members_;
    return ok_;
  }
  // The central directory and the end record; false when anything could not be written.
  bool Finish() {
    const std::uint32_t cdStart = static_cast<std::uint32_t>(written_);
    Put(cd_);
    Bytes end;
    PutEndRecord(end, 0, static_cast<std::uint16_t>(members_), static_cast<std::uint32_t>(cd_.size()), cdStart, "");
    Put(end);
    const bool closed = std::fclose(f_) == 0;
    f_ = nullptr;
    return ok_ && closed;
  }
  std::uint64_t Written() const { return written_; }

 private:
  ZipHeader Header() const {
    ZipHeader h;
    h.method = deflate_ ? 8 : 0;
    h.time = 0x6000;   // 12:00
    h.date = 0x5A21;   // 1 January 2025
    h.crc = badCrc_ ? crc_ ^ 0x5A5A5A5A : crc_;
    h.csize = static_cast<std::uint32_t>(csize_);
    h.usize = static_cast<std::uint32_t>(usize_);
    h.name = name_;
    return h;
  }
  void Put(std::span<const std::uint8_t> b) {
    if (!b.empty() && std::fwrite(b.data(), 1, b.size(), f_) != b.size()) ok_ = false;
    written_ += b.size();
  }

  std::FILE* f_ = nullptr;
  bool ok_ = true;
  std::uint64_t written_ = 0;
  Bytes cd_;
  int members_ = 0;
  std::string name_;
  bool deflate_ = false, badCrc_ = false;
  std::uint32_t crc_ = 0;
  std::uint64_t usize_ = 0, csize_ = 0, headerAt_ = 0;
  std::unique_ptr<RawDeflater> deflater_;
};

// ---- The text copy --------------------------------------------------------------------------

std::string Escape(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x21 || c > 0x7E || c == '%') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string Trim(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= 32) --b;
  return s.substr(a, b - a);
}

// The text copy's lines before the messages.
std::string TextCopyHead(const Maker& maker, const std::set<std::uint16_t>& used) {
  std::string out = "BBS\t" + Escape(maker.BbsName()) + "\n";
  for (const Conference& c : kConferences) {
    out += "CONF\t" + std::to_string(c.number) + "\t" + Escape(c.name) + "\t" +
           (c.index && used.count(c.number) ? "1" : "0") + "\n";
  }
  return out;
}

// The text copy's line of one message.
std::string TextCopyLine(const Message& m) {
  std::string confName;
  for (const Conference& c : kConferences) {
    if (c.number == m.conf) confName = c.name.substr(0, 13);
  }
  char date[32] = "-", time[32] = "-";
  if (m.year != 0) std::snprintf(date, sizeof date, "%04d-%02d-%02d", m.year, m.month, m.day);
  if (m.hour >= 0) std::snprintf(time, sizeof time, "%02d:%02d", m.hour, m.minute);
  const bool received = m.status == '#' || m.status == '-' || m.status == '^' || m.status == '`';
  const std::string ref = m.ref.empty() ? "NONE" : m.ref.substr(0, 7);
  const std::string fields[] = {std::to_string(m.conf), confName, m.number, ref,
                                Trim(m.from.substr(0, 25)), Trim(m.to.substr(0, 25)),
                                Trim(m.subject.substr(0, 25)), date, time,
                                received ? "YES" : "NO", m.stored};
  std::string out = "MSG";
  for (const std::string& f : fields) out += "\t" + Escape(f);
  return out + "\n";
}

int Usage() {
  std::fprintf(stderr,
               "usage: qwkmake [--seed N] [--messages N] [--lower] [--lf | --cr] [--stored | --deflated]\n"
               "               [--escapes] [--damage KIND] [--text FILE] PACKET\n"
               "damage kinds: not-zip empty-file empty-zip truncated bad-crc unsafe-name no-control\n"
               "              no-messages control-short control-nan count-zero count-blank\n"
               "              count-negative count-nan count-past-end conf-unlisted messages-empty\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--seed") {
      o.seed = static_cast<std::uint32_t>(std::strtoul(value().c_str(), nullptr, 10));
    } else if (a == "--messages") {
      o.messages = std::atoi(value().c_str());
    } else if (a == "--lower") {
      o.lower = true;
    } else if (a == "--lf") {
      o.lineEnd = "\n";
    } else if (a == "--cr") {
      o.lineEnd = "\r";
    } else if (a == "--stored") {
      o.methods = 1;
    } else if (a == "--deflated") {
      o.methods = 2;
    } else if (a == "--escapes") {
      o.escapes = true;
    } else if (a == "--damage") {
      o.damage = value();
    } else if (a == "--text") {
      o.textFile = value();
    } else if (!a.empty() && a[0] != '-' && o.packet.empty()) {
      o.packet = a;
    } else {
      return Usage();
    }
  }
  if (o.packet.empty() || o.messages < 0 || o.messages > 1000000) return Usage();

  const std::set<std::string> known = {"", "not-zip", "empty-file", "empty-zip", "truncated", "bad-crc",
                                       "unsafe-name", "no-control", "no-messages", "control-short",
                                       "control-nan", "count-zero", "count-blank", "count-negative",
                                       "count-nan", "count-past-end", "conf-unlisted", "messages-empty"};
  const std::string& d = o.damage;
  if (!known.count(d)) return Usage();
  const bool headerDamage = d.rfind("count-", 0) == 0 || d == "conf-unlisted";
  if (headerDamage && o.messages < 3) {
    std::fprintf(stderr, "qwkmake: --damage %s needs three messages\n", d.c_str());
    return 2;
  }

  // The messages are made twice from the seed, one at a time: first for the conferences they
  // use (the index members come before MESSAGES.DAT), then to be written.
  Maker maker(o);
  std::set<std::uint16_t> used;
  Message m;
  maker.Start();
  while (maker.Next(m)) used.insert(m.conf);

  std::FILE* text = nullptr;
  if (!o.textFile.empty()) {
    text = std::fopen(o.textFile.c_str(), "wb");
    if (text == nullptr) {
      std::fprintf(stderr, "qwkmake: cannot write %s\n", o.textFile.c_str());
      return 1;
    }
  }
  bool textOk = true;
  auto putText = [&](const std::string& s) {
    if (text != nullptr && std::fwrite(s.data(), 1, s.size(), text) != s.size()) textOk = false;
  };
  maker.Start();
  putText(TextCopyHead(maker, used));

  auto name = [&](std::string n) {
    if (o.lower) {
      for (char& c : n) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return n;
  };
  // A packet without members of its own writes no messages (the text copy still has them).
  const bool writesMembers = d != "not-zip" && d != "empty-file" && d != "empty-zip";
  ZipWriter zip;
  std::FILE* plain = nullptr;   // the damage kinds that are no ZIP archive
  bool zipOk = true;
  if (writesMembers) {
    if (!zip.Open(o.packet)) {
      std::fprintf(stderr, "qwkmake: cannot write %s\n", o.packet.c_str());
      return 1;
    }
    Bytes control = maker.ControlFile();
    if (d == "control-short") control = maker.ControlFile(5);
    if (d == "control-nan") control = maker.ControlFile(-1, "many");
    if (d != "no-control") {
      zipOk = zip.Add({d == "unsafe-name" ? "..\\..\\" + name("CONTROL.DAT") : name("CONTROL.DAT"), control,
                       o.methods == 2});
    }
    for (const Conference& c : kConferences) {
      if (!c.index || !used.count(c.number)) continue;
      char ndx[16];
      std::snprintf(ndx, sizeof ndx, "%03u.NDX", c.number);
      Bytes index;
      for (int k = 0; k < 5; ++k) index.push_back(static_cast<std::uint8_t>(k));
      zipOk = zip.Add({name(ndx), index, o.methods == 2}) && zipOk;
    }
    zipOk = zip.Add({name("PERSONAL.NDX"), Bytes(5, 0), o.methods == 2}) && zipOk;
  } else {
    plain = std::fopen(o.packet.c_str(), "wb");
    if (plain == nullptr) {
      std::fprintf(stderr, "qwkmake: cannot write %s\n", o.packet.c_str());
      return 1;
    }
  }
  const bool writesMessages = writesMembers && d != "no-messages";
  if (writesMessages) {
    zip.Begin(name("MESSAGES.DAT"), o.methods != 1, d == "bad-crc");
    zip.Feed(Maker::FirstBlock());
  }
  for (int i = 0; maker.Next(m); ++i) {
    putText(TextCopyLine(m));
    if (!writesMessages || d == "messages-empty") continue;
    // The damage kinds on the message file: the third message's header.
    if (headerDamage && i == 2) {
      const char* count = d == "count-zero" ? "0" : d == "count-blank" ? "" : d == "count-negative" ? "-5"
                          : d == "count-nan" ? "x1" : d == "count-past-end" ? "999999" : nullptr;
      if (count != nullptr) {
        std::string field = count;
        field.resize(6, ' ');
        std::memcpy(m.raw.data() + 116, field.data(), 6);
      } else {
        m.raw[123] = 77;
        m.raw[124] = 0;
      }
    }
    zip.Feed(m.raw);
  }
  putText("END\t" + std::to_string(o.messages) + "\n");
  if (text != nullptr && (std::fclose(text) != 0 || !textOk)) {
    std::fprintf(stderr, "qwkmake: cannot write %s\n", o.textFile.c_str());
    return 1;
  }
  if (writesMessages) zipOk = zip.End() && zipOk;

  bool packetOk = true;
  if (writesMembers) {
    packetOk = zip.Finish() && zipOk;
    if (packetOk && d == "truncated") {
      std::error_code ec;
      std::filesystem::resize_file(o.packet, zip.Written() / 2, ec);
      packetOk = !ec;
    }
  } else {
    Bytes bytes;
    if (d == "not-zip") {
      const std::string t = "This is not a ZIP archive, only some text that is long enough.\r\n";
      bytes.assign(t.begin(), t.end());
    } else if (d == "empty-zip") {
      Bytes end;
      PutEndRecord(end, 0, 0, 0, 0, "");
      bytes = end;
    }
    packetOk = (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), plain) == bytes.size());
    packetOk = std::fclose(plain) == 0 && packetOk;
  }
  if (!packetOk) {
    std::fprintf(stderr, "qwkmake: cannot write %s\n", o.packet.c_str());
    return 1;
  }
  return 0;
}
