// Tests of the whole-message search's match test: the skip search on hand-worked cases, against
// a plain search on random buffers, phrases across line breaks, letter case with CP437 letters,
// and what of a record is searched.
#include "app/search/message_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "app/base/message_rec.h"
#include "platform/kit/text_search.h"

namespace lettrium::app {
namespace {

constexpr auto npos = std::string_view::npos;

struct FindCase {
  const char* what;
  std::string pattern;
  bool caseSensitive;
  std::string buffer;
  std::size_t at;   // npos: no match
};

// "\x81" u-umlaut, "\x9A" U-umlaut, "\x82" e-acute, "\x90" E-acute, "\x84" a-umlaut, "\x8E" A-umlaut.
const FindCase kFind[] = {
    {"last character's shift is never 0", "DAY", true, std::string("way DAY\0", 8), 4},
    {"last character's shift, no case", "day", false, "way day", 4},
    {"repeated character takes its smallest distance", "ANNA", true, "BANNA", 1},
    {"overlapping repeats, case off", "AEA", false, "BAEAEA", 1},
    {"overlapping repeats, the later one", "aea", false, "BAEXAEA", 4},
    {"overlapping repeats, one short", "AEAE", false, "BAEAXAEA", npos},
    {"no match ends the loop", "AY", true, "BY", npos},
    {"pattern longer than the buffer", "LONGER", true, "LONG", npos},
    {"last word before the NUL", "DAY", true, std::string("nice DAY\0", 9), 5},
    {"one character", "x", true, "abcx", 3},
    {"one character, absent", "x", true, "abc", npos},
    {"whole buffer", "abc", true, "abc", 0},
    {"text byte upper-cased for the look-up", "day", false, "a day", 2},
    {"CP437 letter, pattern lower", "m\x81ller", false, "Hr. M\x81ller", 4},
    {"CP437 letter, pattern upper", "M\x9ALLER", false, "m\x81ller", 0},
    {"e-acute against E-acute", "\x82", false, "x\x90", 1},
    {"a-umlaut against A-umlaut", "\x8E", false, "\x84", 0},
    {"case counts", "Hello", true, "HELLO hello", npos},
    {"case counts, exact found", "Hello", true, "HELLO Hello", 6},
    {"leading blank is part of the pattern", " day", false, "today day", 5},
    {"leading blank, none before", " day", false, "today", npos},
    {"line break after the blank", "GOOD DAY", false, "Good \r\nday", 0},
    {"line break in place of the blank", "GOOD DAY", false, "so Good\r\nday", 3},
    {"plain phrase", "good day", true, "a good day", 2},
    {"two blanks: only one becomes the break", "GOOD DAY", false, "Good  \r\nday", npos},
    {"double blank, break after the first", "GOOD  DAY", false, "Good \r\n day", 0},
    {"double blank, break in place of the second", "GOOD  DAY", false, "Good \r\nday", 0},
    {"double blank, both gone", "GOOD  DAY", false, "Good\r\nday", npos},
    {"a bare LF is no line break", "GOOD DAY", false, "Good\nday", npos},
    {"a trailing blank is no inner blank", "DAY ", true, "DAY\r\n", npos},
};

TEST(MessageMatcher, FindsTheHandWorkedCases) {
  for (const FindCase& c : kFind) EXPECT_EQ(MessageMatcher(c.pattern, c.caseSensitive).Find(c.buffer), c.at) << c.what;
}

TEST(MessageMatcher, PhraseFormsAreOneBlankAtATime) {
  EXPECT_EQ(MessageMatcher("DAY", true).FormCount(), 1u);
  EXPECT_EQ(MessageMatcher(" DAY ", true).FormCount(), 1u);
  EXPECT_EQ(MessageMatcher("A B C", true).FormCount(), 5u);
}

// The skip search gives what a plain search gives, on buffers of a small alphabet where
// repeated characters and near misses are common.
TEST(MessageMatcher, AgreesWithAPlainSearchOnRandomBuffers) {
  const std::uint32_t seed = 20261231;
  std::mt19937 rng(seed);
  const std::string alphabet = "aAbB \x81\x9A";
  auto randomText = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
    return s;
  };
  for (int round = 0; round < 20000; ++round) {
    const bool caseSensitive = (round & 1) != 0;
    std::string pattern = randomText(1 + rng() % 5);
    const std::string buffer = randomText(rng() % 40);
    const MessageMatcher m(pattern, caseSensitive);
    std::size_t expected = npos;
    const std::string folded = caseSensitive ? pattern : kit::StUpcase(pattern);
    // The forms in their order: the pattern, then per inner blank after/in place.
    std::vector<std::string> forms = {folded};
    for (std::size_t p = 1; p + 1 < folded.size(); ++p)
      if (folded[p] == ' ') {
        forms.push_back(folded.substr(0, p + 1) + "\r\n" + folded.substr(p + 1));
        forms.push_back(folded.substr(0, p) + "\r\n" + folded.substr(p + 1));
      }
    const std::string hay = caseSensitive ? buffer : kit::StUpcase(buffer);
    for (const std::string& f : forms)
      if (const std::size_t at = hay.find(f); at != std::string::npos) {
        expected = at;
        break;
      }
    ASSERT_EQ(m.Find(buffer), expected) << "seed " << seed << " round " << round << " pattern '" << pattern
                                        << "' buffer '" << buffer << "'";
  }
}

MessageRec MakeRecord() {
  MessageRec r{};
  r.msgNumber = "123";
  r.refNumber = "NONE";
  r.subject = "MEETING";
  r.msgFrom = "Hans M\x81ller";
  r.msgTo = "All";
  r.msgDate = 150000;
  r.msgTime = 0;
  r.confName = "General";
  r.confNumber = 5;
  r.received = "YES";
  r.bbsName = "Night Owl";
  r.SetText("First line\r\nSecond line\r\n");
  return r;
}

TEST(MessageMatcher, SearchesTheShownFieldsAndTheTextOnly) {
  MessageRec r = MakeRecord();
  // A subject edited from "URGENT MEETING" to "MEETING" may keep the old bytes behind its length.
  auto* bytes = reinterpret_cast<char*>(&r);
  ASSERT_EQ(bytes[20], 7);
  std::memcpy(bytes + 28, " URGENT", 7);   // behind the 7 characters of the subject
  // 04:55:46 is stored as the bytes 52h 45h 00h 00h: "RE".
  r.msgTime = 4 * 3600 + 55 * 60 + 46;
  ASSERT_EQ(bytes[102], 'R');
  ASSERT_EQ(bytes[103], 'E');
  struct Case {
    const char* pattern;
    bool caseSensitive;
    bool matches;
  } const cases[] = {
      {"YES", false, true},        // Received
      {"yes", false, true},
      {"MEETING", true, true},     // the subject as its length says
      {"URGENT", true, false},     // stale bytes behind it
      {"RE", true, false},         // the time's bytes
      {"M\x9ALLER", false, true},  // sender, CP437
      {"night owl", false, true},  // BBS name
      {"GENERAL", false, true},
      {"123", true, true},
      {"NONE", true, true},
      {"line Second", false, true},   // across the text's line break
      {"Third", false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageMatcher(c.pattern, c.caseSensitive).Matches(r), c.matches) << c.pattern;
}

TEST(MessageMatcher, ATextLengthPastTheBufferIsBounded) {
  MessageRec r = MakeRecord();
  std::memset(r.text, 'x', sizeof r.text);   // no NUL anywhere in the text area
  r.textLength = 65535;
  std::memcpy(r.text + kMessageTextSize - 4, "TAIL", 4);
  EXPECT_TRUE(MessageMatcher("TAIL", true).Matches(r));
  EXPECT_FALSE(MessageMatcher("TAILS", true).Matches(r));
}

}  // namespace
}  // namespace lettrium::app
