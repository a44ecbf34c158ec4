// Tests of the whole-message search over a base: every match found and no other, the range of
// message numbers, the result base always erased (also what a killed run left), the failures
// the search meets on the way.
#include "app/message_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/message_base.h"
#include "app/program_state.h"
#include "app/settings.h"
#include "platform/dos/dos.h"
#include "platform/screen/screen.h"
#include "tests/app/search/search_fixture.h"

namespace lettrium::app::test {
namespace {

using Numbers = std::multiset<std::string>;
namespace keys = screen::keys;

class WholeMessageSearch : public SearchFixture {};

struct Case {
  const char* what;
  std::string text;
  bool caseSensitive;
  bool limit;
  const char* start;
  const char* end;
  Numbers expected;
};

TEST_F(WholeMessageSearch, FindsEveryMatchAndNoOther) {
  MessageBasePtr base = MakeBase("MAIL.DAT", DesignedMessages());
  ASSERT_TRUE(base);
  const Case cases[] = {
      {"phrase across a line break, both forms", "good day", false, false, "", "", {"10", "11"}},
      {"two blanks: one of them the line break", "good  day", false, false, "", "", {"11", "12", "13"}},
      {"case on", "Hello", true, false, "", "", {"6"}},
      {"case off", "Hello", false, false, "", "", {"5", "6"}},
      {"CP437 letter, case off: sender and text", "m\x81ller", false, false, "", "", {"10", "7"}},
      {"CP437 letter, case on", "m\x81ller", true, false, "", "", {"7"}},
      {"match in the last bytes of the longest text", "NEEDLE", true, false, "", "", {"500"}},
      {"a header field: Received", "YES", false, false, "", "", {"10", "11", "12", "13", "5", "8", "500"}},
      {"nothing", "zzz", false, false, "", "", {}},
      {"message-number range", "ann", false, true, "11", "12", {"11", "12"}},
      {"range with blanks and zeros", "greeting", false, true, " 010", "11 ", {"10", "11"}},
      {"range up to the last number", "e", false, true, "20", "500", {"20", "500"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessageBasePtr result = MessageBaseCreate(Dos("RESULT.DAT"));
    ASSERT_TRUE(result);
    const SearchStats st =
        CollectMatches(*base, MessageMatcher(c.text, c.caseSensitive), c.limit, c.start, c.end, *result);
    EXPECT_EQ(st.outcome, SearchOutcome::kSearched);
    EXPECT_EQ(st.matches, static_cast<std::int32_t>(c.expected.size()));
    EXPECT_EQ(NumbersIn(*result), c.expected);
    EXPECT_FALSE(st.cancelled || st.copyFailed || st.stepFailed);
  }
}

TEST_F(WholeMessageSearch, AnEmptyRangeSearchesNothing) {
  MessageBasePtr base = MakeBase("MAIL.DAT", DesignedMessages());
  ASSERT_TRUE(base);
  MessageBasePtr result = MessageBaseCreate(Dos("RESULT.DAT"));
  ASSERT_TRUE(result);
  screen_.Steps({[](testing::KitScreen& k) { k.Keys({keys::kEnter}); }});
  const SearchStats st = CollectMatches(*base, MessageMatcher("e", false), true, "14", "19", *result);
  EXPECT_EQ(st.outcome, SearchOutcome::kNotRun);
  ASSERT_FALSE(screen_.Shots().empty());
  EXPECT_NE(screen_.Shots()[0].find("No records were found within the specified range."), std::string::npos);
}

TEST_F(WholeMessageSearch, EscapeEndsTheLoopAndKeepsTheMatchesSoFar) {
  std::vector<Msg> many;
  for (int i = 1; i <= 300; ++i) many.push_back({1, std::to_string(i), "Ann", "S", "match me\r\n"});
  MessageBasePtr base = MakeBase("MANY.DAT", many);
  ASSERT_TRUE(base);
  MessageBasePtr result = MessageBaseCreate(Dos("RESULT.DAT"));
  ASSERT_TRUE(result);
  screen_.Keys({keys::kEsc});
  const SearchStats st = CollectMatches(*base, MessageMatcher("match", true), false, "", "", *result);
  EXPECT_TRUE(st.cancelled);
  EXPECT_LT(st.searched, 300);
  EXPECT_EQ(st.matches, st.searched);
  EXPECT_EQ(result->RecordCount(), st.matches);
}

// The whole run from the user's side: the boxes it shows, and no file of the result base left
// in the program directory whatever the ending.
TEST_F(WholeMessageSearch, ShowsItsOutcomeAndLeavesNoResultBase) {
  MessageBasePtr base = MakeBase("MAIL.DAT", DesignedMessages());
  ASSERT_TRUE(base);
  const std::set<std::string> before = Files();
  struct Run {
    const char* text;
    bool limit;
    const char* start;
    const char* end;
    const char* shown;   // in the first screen that waits for a key; nullptr: no box at all
  } const runs[] = {
      {"Hello", false, "", "", " Search Results "},   // the result browser, left with Escape
      {"zzz", false, "", "", "No records were found with the specified string."},
      {"Hello", true, "14", "19", "No records were found within the specified range."},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.text);
    testing::KitScreen s;
    s.Steps({[](testing::KitScreen& k) { k.Keys({keys::kEsc}); }});
    SearchEntireMessages(*base, r.text, false, r.limit, r.start, r.end);
    if (r.shown) {
      ASSERT_FALSE(s.Shots().empty());
      EXPECT_NE(s.Shots()[0].find(r.shown), std::string::npos) << s.Shots()[0];
    } else {
      EXPECT_TRUE(s.Shots().empty()) << s.Shots()[0];
    }
    EXPECT_EQ(Files(), before);
  }
}

TEST_F(WholeMessageSearch, ABaseOfNoMessagesFindsNothing) {
  MessageBasePtr base = MakeBase("EMPTY.DAT", {});
  ASSERT_TRUE(base);
  const std::set<std::string> before = Files();
  screen_.Steps({[](testing::KitScreen& k) { k.Keys({keys::kEnter}); }});
  SearchEntireMessages(*base, "anything", false, false, "", "");
  ASSERT_FALSE(screen_.Shots().empty());
  EXPECT_NE(screen_.Shots()[0].find("No records were found with the specified string."), std::string::npos);
  EXPECT_EQ(Files(), before);
}

void Touch(const std::filesystem::path& p) { std::ofstream(p) << "x"; }

TEST_F(WholeMessageSearch, LeftoversOfAKilledRunAreErasedButARunningSearchIsKept) {
  const auto& d = dir_.Path();
  // A killed run: marker and base files, nobody holding them.
  for (const char* f : {"0A1B2C3D.TMP", "0A1B2C3D.DAT", "0A1B2C3D.IX", "0A1B2C3D.DIA"}) Touch(d / f);
  // A running search: its marker is held open.
  for (const char* f : {"11112222.TMP", "11112222.DAT"}) Touch(d / f);
  dos::Handle held = 0;
  ASSERT_EQ(dos::Open(Dos("11112222.TMP"), dos::kOpenReadWrite | dos::kShareDenyNone, held), 0);
  // Files that only look alike stay.
  for (const char* f : {"NOTAHEX1.TMP", "1234567.TMP", "ABCDEF12.DAT", "0A1B2C3D.TXT"}) Touch(d / f);
  EXPECT_EQ(RemoveLeftoverResultBases(dosDir_), 1);
  EXPECT_EQ(Files(), (std::set<std::string>{"11112222.TMP", "11112222.DAT", "NOTAHEX1.TMP", "1234567.TMP",
                                            "ABCDEF12.DAT", "0A1B2C3D.TXT"}));
  dos::Close(held);
}

}  // namespace
}  // namespace lettrium::app::test
