// The searches over a base imported from a packet of the packet maker, checked against the
// maker's plain-text copy of the same messages: every match found and no false one, for the
// one-field, the range and the whole-message search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/base/message_base.h"
#include "app/base/message_rec.h"
#include "app/search/message_search.h"
#include "app/state/program_state.h"
#include "app/import/qwk_import.h"
#include "app/state/settings.h"
#include "app/search/sort_search.h"
#include "platform/dos/dos.h"
#include "platform/kit/date_time.h"
#include "platform/kit/text_search.h"
#include "platform/screen/screen.h"
#include "tests/app/search/search_fixture.h"

namespace lettrium::app::test {
namespace {

namespace keys = screen::keys;
using testing::KitScreen;

// Each test gets its own packet, imported into a new base, together with the maker's plain-text
// copy of the same messages. The copy gives the expected results through simple string tests, so
// the search code is not checked against itself. Messages are compared as pairs of conference and
// number.
class PacketSearch : public SearchFixture {
 protected:
  void SetUp() override {
    SearchFixture::SetUp();
    // dosDir_ ends in a separator, which substr drops for ChangeDir. The drive is then set as a
    // number counted from the letter A, so a path on C: gives 2; this needs an upper-case drive
    // letter.
    ASSERT_EQ(dos::ChangeDir(dosDir_.substr(0, dosDir_.size() - 1)), dos::kErrNone);
    dos::SetCurrentDrive(static_cast<std::uint8_t>(dosDir_[0] - 'A'));
    Program().settings->useActivityLog = false;
    const std::string host = (dir_.Path() / "MAIL.QWK").string();
    // The seed is fixed, so a failure comes back with the same messages on the next run. The
    // single quotes keep a path with blanks as one argument.
    const std::string make = std::string(QWKMAKE) + " --seed 7 --messages 300 --text '" + host + ".TXT' '" + host + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    ReadMakerCopy(host + ".TXT", bbs_, copy_);
    ASSERT_GT(copy_.size(), 200u);
    base_ = MessageBaseCreate(Dos("MAIL.DAT"));
    ASSERT_TRUE(base_);
    KitScreen s;
    s.Steps({[](KitScreen& k) { k.Keys({keys::Alt('A'), keys::Alt('K')}); },   // every conference
             [](KitScreen& k) { k.Keys({keys::Alt('K')}); },                     // no criteria
             [](KitScreen& k) { k.Keys({keys::kEnter}); }});                     // the count
    ASSERT_TRUE(ImportDriverInit(*base_, Dos("MAIL.QWK")));
    // This count must hold before any search is judged: a message lost in the import would
    // otherwise look like a match the search missed.
    ASSERT_EQ(base_->RecordCount(), static_cast<std::int32_t>(copy_.size())) << s.Text();
  }
  void TearDown() override {
    // As a member, base_ would otherwise live until the fixture object is destroyed, which is
    // after TearDown has run.
    base_.reset();
    SearchFixture::TearDown();
  }

  // The messages of the copy for which pred holds.
  template <typename Pred>
  Found Where(Pred pred) const {
    Found out;
    for (const CopyMsg& m : copy_)
      if (pred(m)) out.insert({m.conf, m.number});
    return out;
  }
  // The messages a base holds (key 1 order).
  static Found In(MessageBase& base) {
    Found out;
    if (base.RecordCount() == 0) return out;
    base.SetCurrentKeyNr(1);
    base.GoFirst();
    do {
      const MessageRec& r = *Program().currentMessage;
      out.insert({static_cast<std::uint16_t>(r.confNumber), r.msgNumber.Str()});
    } while (base.StepKey(1, +1) && base.ReadCurrent());
    return out;
  }
  // What the message browser over low..high of a key lists (an empty high: no bound).
  Found Listed(int keyNr, const std::string& low, const std::string& high) {
    Found out;
    if (!base_->FindKeyAtLeast(keyNr, low)) return out;
    do {
      const std::string key = base_->KeyOfCurrent(keyNr);
      if (!high.empty() && key.substr(0, high.size()) > high) break;
      const MessageRec& r = *Program().currentMessage;
      out.insert({static_cast<std::uint16_t>(r.confNumber), r.msgNumber.Str()});
    } while (base_->StepKey(keyNr, +1) && base_->ReadCurrent());
    return out;
  }

  // The whole-message search's matches, as a plain search over the copy finds them.
  Found PlainMatches(const std::string& text, bool caseSensitive) const {
    return Where([&](const CopyMsg& m) { return PlainMatch(m, bbs_, text, caseSensitive); });
  }

  // Filled in SetUp and not changed after that, so the tests can keep pointers to its elements.
  std::vector<CopyMsg> copy_;
  std::string bbs_;
  MessageBasePtr base_;
};

std::string Upper(const std::string& s) { return kit::StUpcase(s); }
// Base 10 is given so that a leading zero does not make the number octal: "0123" is 123.
long Number(const std::string& s) { return std::strtol(s.c_str(), nullptr, 10); }

TEST_F(PacketSearch, WholeMessageSearchFindsWhatAPlainSearchOfTheCopyFinds) {
  // Texts taken from the copy: a phrase across a line break, the last bytes of the longest
  // text, a run of 30 characters (the longest the field takes), a CP437 word.
  std::string phrase, tail, longest30, cp437;
  const CopyMsg* longestMsg = &copy_.front();
  for (const CopyMsg& m : copy_) {
    if (m.text.size() > longestMsg->text.size()) longestMsg = &m;
    const std::size_t br = m.text.find("\r\n");
    // Takes the first line break of a message only if it stands directly between a word and a
    // letter. A blank before it would leave two blanks in the phrase once the break is replaced by
    // one. The cast keeps bytes from 0x80 up from reaching isalpha as negative values.
    if (phrase.empty() && br != std::string::npos && br > 0 && m.text[br - 1] != ' ' && br + 2 < m.text.size() &&
        std::isalpha(static_cast<unsigned char>(m.text[br + 2]))) {
      const std::size_t wordStart = m.text.rfind(' ', br - 1);
      const std::size_t wordEnd = m.text.find_first_of(" \r", br + 2);
      // Joins the words on both sides of the break with one blank. In "see the\r\nnext one" the
      // break is at 7, the blank before it at 3 and the one after it at 13, which gives "the" and
      // "next", so "the next".
      phrase = m.text.substr(wordStart == std::string::npos ? 0 : wordStart + 1,
                             br - (wordStart == std::string::npos ? 0 : wordStart + 1)) +
               " " + m.text.substr(br + 2, wordEnd - br - 2);
    }
    // Stops at the first word found. 0x80 to 0xA5 is the part of CP437 that holds the accented
    // letters; a plain letter must come directly before the byte, so that it is part of a word.
    for (std::size_t i = 0; cp437.empty() && i < m.text.size(); ++i)
      if (static_cast<unsigned char>(m.text[i]) >= 0x80 && static_cast<unsigned char>(m.text[i]) <= 0xA5 && i > 0 &&
          std::isalpha(static_cast<unsigned char>(m.text[i - 1]))) {
        const std::size_t s = m.text.rfind(' ', i), e = m.text.find_first_of(" \r", i);
        cp437 = m.text.substr(s == std::string::npos ? 0 : s + 1, e - (s == std::string::npos ? 0 : s + 1));
      }
  }
  ASSERT_GT(longestMsg->text.size(), 16000u);
  tail = longestMsg->text.substr(longestMsg->text.size() - 14, 12);   // before the closing CR LF
  longest30 = copy_[copy_.size() / 2].text.substr(0, 30);
  ASSERT_FALSE(phrase.empty());
  ASSERT_FALSE(cp437.empty());
  ASSERT_EQ(longest30.size(), kSearchTextWidth);

  // Message-number limits: the middle third of the numbers.
  std::vector<long> numbers;
  for (const CopyMsg& m : copy_) numbers.push_back(Number(m.number));
  // Sorted as numbers, since as text "10" would come before "9". With 300 messages the limits are
  // the elements at 100 and 200, and both limits belong to the range.
  std::sort(numbers.begin(), numbers.end());
  const long lo = numbers[numbers.size() / 3], hi = numbers[2 * numbers.size() / 3];

  struct Case {
    std::string what, text;
    bool caseSensitive;
    bool limit;
  } const cases[] = {
      {"a phrase across a line break, case off", phrase, false, false},
      {"the same phrase, case on", phrase, true, false},
      {"upper-cased phrase, case on", Upper(phrase), true, false},
      {"the last bytes of the longest text", tail, true, false},
      {"thirty characters", longest30, true, false},
      {"a CP437 word, case off", Upper(cp437), false, false},
      {"a CP437 word, case on", cp437, true, false},
      {"a header field", "YES", true, false},
      {"a word, case off", "ansi", false, false},
      {"a word as written, case on", "ANSI", true, false},
      {"a word not as written, case on", "ansi", true, false},
      {"a word in the message-number range", "modem", false, true},
      {"nothing", "no such words in here", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + ": '" + c.text + "'");
    Found expected = PlainMatches(c.text, c.caseSensitive);
    // The plain search knows no limits, so messages outside lo..hi are taken out here. erase
    // returns the next element, which is why the loop header does not advance.
    if (c.limit) {
      for (auto it = expected.begin(); it != expected.end();)
        it = (Number(it->second) < lo || Number(it->second) > hi) ? expected.erase(it) : std::next(it);
    }
    MessageBasePtr result = MessageBaseCreate(Dos("RESULT.DAT"));
    ASSERT_TRUE(result);
    const SearchStats st = CollectMatches(*base_, MessageMatcher(c.text, c.caseSensitive), c.limit,
                                          c.limit ? std::to_string(lo) : "", c.limit ? std::to_string(hi) : "",
                                          *result);
    EXPECT_FALSE(st.cancelled || st.copyFailed || st.stepFailed);
    EXPECT_EQ(In(*result), expected);
    EXPECT_EQ(st.matches, static_cast<std::int32_t>(expected.size()));
    // The result base is released before its files are removed, and the next case then creates
    // RESULT.DAT anew.
    result.reset();
    RemoveBase("RESULT");
  }
  // The tables are not trivial: the phrase is found across its line break, case counts.
  EXPECT_FALSE(PlainMatches(phrase, false).empty());
  EXPECT_NE(PlainMatches("ansi", false), PlainMatches("ansi", true));
}

// Checks each case twice: first the keys from SearchKey, by walking the base with them, then the
// search the user runs, by what it puts on the screen.
TEST_F(PacketSearch, FieldAndRangeSearchesListWhatTheCopyHolds) {
  // A sender with a CP437 letter, when the packet has one; the first sender otherwise.
  std::string sender = copy_.front().from;
  for (const CopyMsg& m : copy_)
    if (std::any_of(m.from.begin(), m.from.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; })) {
      sender = m.from;
      break;
    }
  const CopyMsg* dated = nullptr;
  for (const CopyMsg& m : copy_)
    if (m.date.size() == 10 && m.date.compare(0, 3, "199") == 0) {
      dated = &m;
      break;
    }
  ASSERT_NE(dated, nullptr);
  // The copy writes the year first, the search text takes it last with two digits: "1995-03-02"
  // becomes "03-02-95".
  const std::string mmddyy = dated->date.substr(5, 2) + "-" + dated->date.substr(8, 2) + "-" + dated->date.substr(2, 2);
  const std::string number = copy_[copy_.size() / 2].number;
  std::vector<long> numbers;
  for (const CopyMsg& m : copy_) numbers.push_back(Number(m.number));
  std::sort(numbers.begin(), numbers.end());
  const long lo = numbers[numbers.size() / 3], hi = numbers[2 * numbers.size() / 3];
  auto lower = [](std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  };

  struct Case {
    std::string what;
    int field;
    // An empty end can't mark a one-field search, because it already stands for a range without an
    // upper bound.
    std::string start, end;   // a one-field search when end is "="
    Found expected;
  };
  const auto startsWith = [](const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; };
  // "Up to C" has no lower bound, so an empty sender belongs to it, while "from A to C" leaves it
  // out. "From M on" compares whole names: "MARY" is above "M", and so is a name that starts with
  // a CP437 letter, since std::string compares bytes as unsigned.
  const std::vector<Case> cases = {
      {"subject, typed in lower case", 6, "re", "=",
       Where([&](const CopyMsg& m) { return startsWith(Upper(m.subject), "RE"); })},
      {"sender as typed", 7, lower(sender), "=", Where([&](const CopyMsg& m) { return Upper(m.from) == Upper(sender) ||
                                                                                 startsWith(Upper(m.from), Upper(sender)); })},
      {"message number with a leading zero", 3, "0" + number, "=",
       Where([&](const CopyMsg& m) { return Number(m.number) == Number(number); })},
      {"conference number", 1, "258", "=", Where([](const CopyMsg& m) { return m.conf == 258; })},
      {"date as mm-dd-yy", 9, mmddyy, "=", Where([&](const CopyMsg& m) { return m.date == dated->date; })},
      {"conference name", 5, "chat", "=", Where([&](const CopyMsg& m) { return startsWith(Upper(m.confName), "CHAT"); })},
      {"senders from A to C", 7, "a", "c",
       Where([](const CopyMsg& m) { return !m.from.empty() && Upper(m.from).substr(0, 1) >= "A" && Upper(m.from).substr(0, 1) <= "C"; })},
      {"senders up to C", 7, "", "c", Where([](const CopyMsg& m) { return Upper(m.from).substr(0, 1) <= "C"; })},
      {"senders from M on", 7, "m", "", Where([](const CopyMsg& m) { return Upper(m.from) >= "M"; })},
      {"message numbers in a range", 3, std::to_string(lo), std::to_string(hi),
       Where([&](const CopyMsg& m) { return Number(m.number) >= lo && Number(m.number) <= hi; })},
      {"ends swapped", 7, "c", "a", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + ": '" + c.start + "' '" + c.end + "'");
    const bool oneField = c.end == "=";
    const std::string low = SearchKey(c.start, c.field);
    // With the same key at both ends the range becomes a prefix search: "RE" lists the subjects
    // that begin with RE.
    const std::string high = oneField ? low : SearchKey(c.end, c.field);
    // With swapped ends the first key at or above "C" is already past "A", so the walk stops
    // before it lists anything.
    EXPECT_EQ(Listed(c.field, low, high), c.expected);
    // The search itself: the browser when something matches, else its message.
    KitScreen s;
    // The key must be scripted before the search runs. One Escape is enough for either outcome,
    // and the single shot shows which of the two came up.
    s.Steps({[](KitScreen& k) { k.Keys({keys::kEsc}); }});
    if (oneField) {
      RunFieldSearch(*base_, c.start, c.field);
    } else {
      RunRangeSearch(*base_, c.start, c.end, c.field);
    }
    ASSERT_EQ(s.Shots().size(), 1u);
    const char* shown = !c.expected.empty() ? " Search Results "
                        : oneField          ? "Search string not found!"
                                            : "No records found in search range.";
    EXPECT_NE(s.Shots()[0].find(shown), std::string::npos) << s.Shots()[0];
  }
}

}  // namespace
}  // namespace lettrium::app::test
