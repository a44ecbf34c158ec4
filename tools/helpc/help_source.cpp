// tools/helpc/help_source.cpp: parsing the help source.
#include "tools/helpc/help_source.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace lettrium::tools {
namespace {

// Turns help source text into numbered topics with their shown lines and cross-references.
// ParseHelpSource reads line by line, hands text lines to ParseTextLine, and checks reference
// targets once all topics are known. ParseHelpSources joins several sources into one text, runs
// the same parser over it, and translates the line numbers in a fault back to the source they came
// from. Faults travel as strings, where empty means success, and a result is handed over only when
// complete.
constexpr std::size_t kMaxLine = 255;

struct Fault {
  int line = 0;
  std::string what;
};

std::string Describe(const Fault& f) { return "line " + std::to_string(f.line) + ": " + f.what; }

// The whole of `s` must be the number: "12a", an empty string and a value too large for int all
// fail, and `out` is then unchanged.
bool ParseNumber(std::string_view s, int& out) {
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < 1 || v > 65535) return false;
  out = v;
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// One text line: tabs expanded, cross-references taken out. Empty `fault` on success.
std::string ParseTextLine(std::string_view raw, int lineNo, int topicLine, kit::HelpTopic& topic,
                          std::vector<int>& xrefLines, std::string& fault) {
  std::string shown;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\t') {
      // At least one blank is added, so a tab after 3 characters gives 5 blanks and a tab after 8
      // gives 8 more.
      do shown += ' ';
      while (shown.size() % 8 != 0);
      continue;
    }
    // The cast keeps CP437 letters above 7Fh from counting as negative, and so as control
    // characters, where char is signed.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      fault = "control character in the text";
      return {};
    }
    if (c != '{') {
      shown += c;
      continue;
    }
    if (i + 1 < raw.size() && raw[i + 1] == '{') {
      shown += '{';
      ++i;
      continue;
    }
    // Both searches start at the brace, so a '|' found after the first '}' belongs to later text
    // and the reference is refused.
    const std::size_t close = raw.find('}', i);
    const std::size_t bar = raw.find('|', i);
    if (close == std::string_view::npos || bar == std::string_view::npos || bar > close) {
      fault = "a cross-reference needs {text|topic}";
      return {};
    }
    const std::string_view text = raw.substr(i + 1, bar - i - 1);
    int target = 0;
    // A '{' in the text means an earlier reference was left unclosed or another is nested in it; a
    // tab would make the shown length differ from the source length.
    if (text.empty() || text.find_first_of("\t{") != std::string_view::npos) {
      fault = "a cross-reference needs a text";
      return {};
    }
    if (!ParseNumber(Trim(raw.substr(bar + 1, close - bar - 1)), target)) {
      fault = "a cross-reference needs a topic number from 1 to 65535";
      return {};
    }
    kit::HelpXref x;
    x.line = topicLine;
    // Columns count from 1 in the expanded line: in "See {Defaults|16}." the reference gets column
    // 5 and length 8, so it ends at column 12.
    x.col = static_cast<int>(shown.size()) + 1;
    x.length = static_cast<int>(text.size());
    x.target = target;
    shown += text;
    topic.xrefs.push_back(x);
    // Kept in step with `topic.xrefs`, so that an undefined target found much later can still be
    // reported with its source line.
    xrefLines.push_back(lineNo);
    // The loop's own increment then steps past the '}'.
    i = close;
  }
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  // Measured after expansion and trimming, so reference markup and trailing blanks don't count
  // towards the limit.
  if (shown.size() > kMaxLine) {
    fault = "a text line is longer than 255 characters";
    return {};
  }
  // Dropping the trailing blanks must not cut into a cross-reference ("{more |5}" at the end).
  for (const kit::HelpXref& x : topic.xrefs)
    if (x.line == topicLine && x.col + x.length - 1 > static_cast<int>(shown.size())) {
      fault = "a cross-reference text may not end in blanks at the end of a line";
      return {};
    }
  return shown;
}

}  // namespace

// Works in `src` and returns at the first fault. Each line is tested in a fixed order: comment,
// directive, escaped dot, then text. A target may be defined further down than its reference, so
// targets are checked only after the last line.
std::string ParseHelpSource(std::string_view text, HelpSource& out) {
  HelpSource src;
  std::map<int, int> topicLine;                  // topic number -> source line of its ".topic"
  std::vector<std::vector<int>> xrefLines;       // per topic: the source line of each reference
  int lineNo = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (!raw.empty() && raw.front() == ';') continue;
    // Trailing blanks are allowed, but an indented ".scrolling" is taken as text.
    if (raw.starts_with(".scrolling") && Trim(raw) == ".scrolling") {
      if (!src.topics.empty()) return Describe({lineNo, ".scrolling must come before the first topic"});
      src.scrolling = true;
      continue;
    }
    // The character after the word must be a blank, so ".topics" falls through to the unknown
    // directive fault.
    if (raw.starts_with(".topic") && (raw.size() == 6 || raw[6] == ' ' || raw[6] == '\t')) {
      std::string_view rest = Trim(raw.substr(6));
      const std::size_t sp = rest.find_first_of(" \t");
      int number = 0;
      // Without a blank `sp` is npos and all of `rest` is read as the number. For ".topic 11 Name"
      // `rest` is "11 Name", `sp` is 2, and the name is what follows.
      if (!ParseNumber(rest.substr(0, sp), number))
        return Describe({lineNo, ".topic needs a number from 1 to 65535"});
      const std::string_view name = sp == std::string_view::npos ? std::string_view{} : Trim(rest.substr(sp));
      if (name.empty() || name.size() > static_cast<std::size_t>(kit::kMaxTopicName))
        return Describe({lineNo, "a topic name has 1 to 60 characters"});
      if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return Describe({lineNo, "control character in the topic name"});
      if (const auto it = topicLine.find(number); it != topicLine.end())
        return Describe({lineNo, "topic " + std::to_string(number) + " is already defined on line " +
                                     std::to_string(it->second)});
      if (src.topics.size() >= static_cast<std::size_t>(kit::kMaxHelpTopics))
        return Describe({lineNo, "more than 4096 topics"});
      topicLine[number] = lineNo;
      kit::HelpTopic t;
      t.number = number;
      t.name = std::string(name);
      src.topics.push_back(std::move(t));
      // One entry per topic, in source order, matching `src.topics` index for index.
      xrefLines.emplace_back();
      continue;
    }
    if (raw.starts_with('.') && !raw.starts_with(".."))
      return Describe({lineNo, "unknown directive (a text line beginning with '.' is written '..')"});
    // Must come after the directive tests, or "..topic" would lose its dot and start a topic.
    if (raw.starts_with("..")) raw.remove_prefix(1);
    if (src.topics.empty()) {
      if (Trim(raw).empty()) continue;
      return Describe({lineNo, "text before the first .topic"});
    }
    // Valid for this line only, as adding a topic may move the vector's elements.
    kit::HelpTopic& topic = src.topics.back();
    if (topic.lines.size() >= static_cast<std::size_t>(kit::kMaxTopicLines))
      return Describe({lineNo, "a topic has more than 2000 lines"});
    std::string fault;
    std::string shown =
        ParseTextLine(raw, lineNo, static_cast<int>(topic.lines.size()) + 1, topic, xrefLines.back(), fault);
    if (!fault.empty()) return Describe({lineNo, fault});
    // Checked after parsing because one line can add several references.
    if (topic.xrefs.size() > static_cast<std::size_t>(kit::kMaxTopicXrefs))
      return Describe({lineNo, "a topic has more than 1000 cross-references"});
    topic.lines.push_back(std::move(shown));
  }
  if (src.topics.empty()) return Describe({lineNo, "the source has no topic"});
  for (std::size_t i = 0; i < src.topics.size(); ++i) {
    // Dropping empty lines can't strand a reference: ParseTextLine refuses one whose text would be
    // trimmed away, so a line holding a reference is never empty.
    kit::HelpTopic& t = src.topics[i];
    while (!t.lines.empty() && t.lines.back().empty()) t.lines.pop_back();
    for (std::size_t x = 0; x < t.xrefs.size(); ++x)
      if (!topicLine.contains(t.xrefs[x].target))
        return Describe({xrefLines[i][x], "cross-reference to topic " + std::to_string(t.xrefs[x].target) +
                                              ", which is not defined"});
  }
  // Sorting has to wait until the targets are checked, since `xrefLines` still follows the source
  // order.
  std::stable_sort(src.topics.begin(), src.topics.end(),
                   [](const kit::HelpTopic& a, const kit::HelpTopic& b) { return a.number < b.number; });
  out = std::move(src);
  return {};
}

// The joined text keeps exactly one line for each source line, which is what makes the way back
// from a joined line number to a source and its own line possible.
std::string ParseHelpSources(const std::vector<NamedSource>& sources, HelpSource& out) {
  if (sources.empty()) return "no source";
  std::string joined;
  bool scrolling = false;
  struct Span {
    std::size_t source;
    int firstLine;   // the joined text's line number of the source's line 1
  };
  std::vector<Span> spans;
  int lineNo = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    spans.push_back({i, lineNo + 1});
    std::string_view text = sources[i].text;
    bool topicSeen = false;
    int local = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view raw = text.substr(pos, end - pos);
      pos = end + 1;
      ++local;
      std::string_view bare = raw;
      if (!bare.empty() && bare.back() == '\r') bare.remove_suffix(1);
      // ".scrolling" of a later source would stand after the earlier sources' topics.
      if (!topicSeen && Trim(bare) == ".scrolling" && bare.starts_with(".scrolling")) {
        scrolling = true;
        // A comment line takes the directive's place, so later line numbers don't shift.
        joined += ";\n";
        continue;
      }
      // In a later source such text would silently join the last topic of the source before it, so
      // it is caught here; for the first source ParseHelpSource finds it.
      if (bare.starts_with(".topic")) topicSeen = true;
      else if (!topicSeen && i > 0 && !bare.starts_with(';') && !Trim(bare).empty())
        return sources[i].name + ": " + Describe({local, "text before the first .topic"});
      joined += raw;
      // Also ends a last line that had no line feed, which would otherwise run into the next
      // source's first line.
      joined += '\n';
    }
    lineNo += local;
  }
  HelpSource parsed;
  std::string fault = ParseHelpSource(joined, parsed);
  if (!fault.empty()) {
    // "line N: ...": N back to its source.
    int n = 0;
    const std::size_t colon = fault.find(':');
    // Skips the 5 characters of "line " and reads up to the colon.
    std::from_chars(fault.data() + 5, fault.data() + colon, n);
    const Span* at = &spans.front();
    for (const Span& s : spans)
      if (s.firstLine <= n) at = &s;
    std::string what = fault.substr(colon);
    // A line named in the message itself ("already defined on line M") is told with its source.
    const std::string marker = "on line ";
    if (const std::size_t m = what.find(marker); m != std::string::npos) {
      int other = 0;
      std::from_chars(what.data() + m + marker.size(), what.data() + what.size(), other);
      const Span* in = &spans.front();
      for (const Span& t : spans)
        if (t.firstLine <= other) in = &t;
      const std::string where = in->source == at->source ? std::string() : "in " + sources[in->source].name + " ";
      what = what.substr(0, m) + where + "on line " + std::to_string(other - in->firstLine + 1);
    }
    return sources[at->source].name + ": line " + std::to_string(n - at->firstLine + 1) + what;
  }
  // The joined text no longer holds the directive, so the flag noted while joining is added here.
  parsed.scrolling = parsed.scrolling || scrolling;
  out = std::move(parsed);
  return {};
}

}  // namespace lettrium::tools
