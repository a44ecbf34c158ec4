// Tests of the whole-message search over a base: every match found and no other, the range of
// message numbers, the result base always erased (also what a killed run left), the failures
// the search meets on the way.
#include "app/search/message_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/base/message_base.h"
#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "common/path_helpers.h"
#include "platform/dos/dos.h"
#include "platform/screen/screen.h"
#include "app/viewer/message_viewer.h"
#include "tests/app/search/search_fixture.h"
#include "tests/support/faulty_host_files.h"

namespace lettrium::app::test {
namespace {

using Numbers = std::multiset<std::string>;
namespace keys = screen::keys;

class WholeMessageSearch : public SearchFixture {
 protected:
  // How many writes making a result base takes (a probe base made and removed again).
  void CountCreateWrites(int& writes) {
    {
      dos::FaultyHostFiles counting(dos::RealHost());
      dos::ScopedHost use(counting);
      MessageBasePtr probe = MessageBaseCreate(Dos("PROBE.DAT"));
      ASSERT_TRUE(probe);
      writes = counting.Count(dos::FaultOp::kWrite);
    }
    RemoveBase("PROBE");
  }
};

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
    SearchEntireMessages(*base, viewer_, r.text, false, r.limit, r.start, r.end);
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
  SearchEntireMessages(*base, viewer_, "anything", false, false, "", "");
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


// The search text keeps the blanks typed at its end: "hello " finds a hello followed by a blank
// and no other, and a text of blanks is searched, not refused as blank.
TEST_F(WholeMessageSearch, TheSearchTextKeepsTheBlanksTypedAtItsEnd) {
  MessageBasePtr base = MakeBase("MAIL.DAT", {{1, "1", "Ann", "S", "say hello\r\n"}, {1, "2", "Bob", "S", "hello there\r\n"}});
  ASSERT_TRUE(base);
  std::unique_ptr<MessageScreen> viewer = MessageScreenInit(*base, " MAIL.DAT ", false);
  ASSERT_TRUE(viewer);
  struct Run {
    const char* typed;
    std::vector<const char*> listed, notListed;   // in the result browser
  } const runs[] = {
      {"hello", {"Ann", "Bob"}, {}},
      {"hello ", {"Bob"}, {"Ann"}},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(std::string("\"") + r.typed + "\"");
    testing::KitScreen s;
    s.Steps({[&](testing::KitScreen& k) { k.Type(r.typed); k.Keys({keys::Alt('K')}); },
             [](testing::KitScreen& k) { k.Keys({keys::kEsc}); }});
    ASSERT_TRUE(MessageSearchDialogInit(*base, *viewer));
    ASSERT_GE(s.Shots().size(), 2u);
    EXPECT_NE(s.Shots()[1].find(" Search Results "), std::string::npos) << s.Shots()[1];
    for (const char* name : r.listed) EXPECT_NE(s.Shots()[1].find(name), std::string::npos) << name << "\n" << s.Shots()[1];
    for (const char* name : r.notListed) EXPECT_EQ(s.Shots()[1].find(name), std::string::npos) << name << "\n" << s.Shots()[1];
  }
  testing::KitScreen s;
  s.Steps({[](testing::KitScreen& k) { k.Type("   "); k.Keys({keys::Alt('K')}); },
           [](testing::KitScreen& k) { k.Keys({keys::kEsc}); }, [](testing::KitScreen& k) { k.Keys({keys::kEsc}); }});
  ASSERT_TRUE(MessageSearchDialogInit(*base, *viewer));
  ASSERT_GE(s.Shots().size(), 2u);
  EXPECT_EQ(s.Shots()[1].find("Search String cannot be blank!"), std::string::npos) << s.Shots()[1];
}

// A limited search counts the messages of its range first, behind the window that says so, and
// the count is the progress window's total.
TEST_F(WholeMessageSearch, ALimitedSearchCountsItsRangeBehindTheScanningWindow) {
  std::vector<Msg> many;
  for (int i = 1; i <= 1500; ++i) many.push_back({1, std::to_string(i), "Ann", "S", "text\r\n"});
  MessageBasePtr base = MakeBase("MANY.DAT", many);
  ASSERT_TRUE(base);
  MessageBasePtr result = MessageBaseCreate(Dos("RESULT.DAT"));
  ASSERT_TRUE(result);
  std::string scanning;
  dos::FaultyHostFiles watching(dos::RealHost());
  watching.BeforeRead([&] {
    if (scanning.empty() && screen_.Contains("Scanning index for total messages.  Please wait...")) scanning = screen_.Text();
  });
  SearchStats st;
  {
    dos::ScopedHost use(watching);
    st = CollectMatches(*base, MessageMatcher("zzz", false), true, "100", "1299", *result);
  }
  EXPECT_EQ(st.outcome, SearchOutcome::kSearched);
  EXPECT_EQ(st.searched, 1200);
  ASSERT_FALSE(scanning.empty()) << "the count read nothing while its window was up";
  EXPECT_NE(scanning.find("Scanning Message #: "), std::string::npos) << scanning;
  EXPECT_FALSE(screen_.Contains("Scanning index"));   // gone once counted
}

// The dialog proposes the lowest and the highest message number, whatever the conferences.
TEST_F(WholeMessageSearch, DialogProposesTheWholeRangeAndChecksItsFields) {
  std::vector<Msg> msgs;
  for (int n = 500; n <= 600; n += 50) msgs.push_back({1, std::to_string(n), "Ann", "S", "good day\r\n"});
  for (int n = 10; n <= 20; n += 5) msgs.push_back({2, std::to_string(n), "Bob", "S", "good day\r\n"});
  MessageBasePtr base = MakeBase("MAIL.DAT", msgs);
  ASSERT_TRUE(base);
  base->SetCurrentKeyNr(7);
  std::unique_ptr<MessageScreen> viewer = MessageScreenInit(*base, " MAIL.DAT ", false);
  ASSERT_TRUE(viewer);
  const std::set<std::string> before = Files();
  using KS = testing::KitScreen;
  screen_.Steps({
      [](KS& k) { k.Keys({keys::Alt('K')}); },                                      // blank text
      [](KS& k) { k.Keys({keys::kEnter}); },
      [](KS& k) { k.Type("good day"); k.Keys({keys::Alt('L'), keys::Alt('T')}); k.Keys({0x1519}); k.Type("700");
                  k.Keys({keys::Alt('K')}); },                                      // start above end
      [](KS& k) { k.Keys({keys::kEnter}); },
      [](KS& k) { k.Keys({keys::Alt('T'), 0x1519}); k.Type("abc"); k.Keys({keys::Alt('K')}); },   // no number
      [](KS& k) { k.Keys({keys::kEnter}); },
      [](KS& k) { k.Keys({keys::Alt('T'), 0x1519}); k.Type("15"); k.Keys({keys::Alt('K')}); },
      [](KS& k) { k.Keys({keys::kEsc}); },   // the result browser, if it waited
  });
  ASSERT_TRUE(MessageSearchDialogInit(*base, *viewer));
  const auto& shots = screen_.Shots();
  ASSERT_GE(shots.size(), 6u);
  EXPECT_NE(shots[0].find(" Search For Record "), std::string::npos);
  EXPECT_NE(shots[0].find("Starting Msg #: 10"), std::string::npos) << shots[0];
  EXPECT_NE(shots[0].find("Ending   Msg #: 600"), std::string::npos) << shots[0];
  EXPECT_NE(shots[1].find("Search String cannot be blank!"), std::string::npos);
  EXPECT_NE(shots[3].find("The starting message number cannot be larger than the ending"),
            std::string::npos) << shots[3];
  EXPECT_NE(shots[5].find("Invalid number"), std::string::npos) << shots[5];
  // The search ran (15..600 in message-number order) and its base is gone; the base's order and
  // message are as before.
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(base->CurrentKeyNr(), 7);
}

// The disk fills while matches are copied: one error box, not "no match", and no file left.
TEST_F(WholeMessageSearch, AFullDiskEndsTheCopyingWithOneErrorAndNoLeftovers) {
  std::vector<Msg> many;
  for (int i = 1; i <= 40; ++i) many.push_back({1, std::to_string(i), "Ann", "S", "match me\r\n"});
  MessageBasePtr base = MakeBase("MANY.DAT", many);
  ASSERT_TRUE(base);
  const std::set<std::string> before = Files();
  // How many writes making a result base takes: the fault strikes after them.
  int createWrites = 0;
  ASSERT_NO_FATAL_FAILURE(CountCreateWrites(createWrites));
  dos::FaultyHostFiles full(dos::RealHost(), {{dos::FaultOp::kWrite, createWrites + 1, 0, true, true}});
  std::vector<testing::KitScreen::Step> enter(20, [](testing::KitScreen& k) { k.Keys({keys::kEnter}); });
  screen_.Steps(enter);
  {
    dos::ScopedHost use(full);
    SearchEntireMessages(*base, viewer_, "match", false, false, "", "");
  }
  ASSERT_TRUE(full.Fired());
  for (const std::string& shot : screen_.Shots())
    EXPECT_EQ(shot.find("No records were found"), std::string::npos) << shot;
  ASSERT_EQ(screen_.Shots().size(), 1u);   // the failed add's, and no box per further match
  EXPECT_NE(screen_.Shots()[0].find("File write error"), std::string::npos) << screen_.Shots()[0];
  EXPECT_EQ(Files(), before);
}


// A read that fails anywhere in the search (once, or from then on): the record that could not
// be read is not searched again with the previous one's contents, no match is copied twice,
// the loop ends, and the result base goes.
TEST_F(WholeMessageSearch, AFailedReadNeverCopiesAMatchTwiceAndTheLoopEnds) {
  std::vector<Msg> five;
  for (int i = 1; i <= 5; ++i) five.push_back({1, std::to_string(i), "Ann", "S", i == 2 ? "match\r\n" : "other\r\n"});
  { MessageBasePtr made = MakeBase("FIVE.DAT", five); ASSERT_TRUE(made); }
  // The reads of one whole search over the base opened afresh.
  int reads = 0;
  {
    MessageBasePtr base = MessageBaseOpen(Dos("FIVE.DAT"));
    ASSERT_TRUE(base);
    MessageBasePtr result = MessageBaseCreate(Dos("RESULT.DAT"));
    ASSERT_TRUE(result);
    dos::FaultyHostFiles counting(dos::RealHost());
    dos::ScopedHost use(counting);
    const SearchStats st = CollectMatches(*base, MessageMatcher("match", true), false, "", "", *result);
    ASSERT_EQ(st.matches, 1);
    reads = counting.Count(dos::FaultOp::kRead);
  }
  ASSERT_GT(reads, 0);
  for (const bool persist : {false, true}) {
    for (int nth = 1; nth <= reads; ++nth) {
      SCOPED_TRACE((persist ? "from read " : "read ") + std::to_string(nth));
      RemoveBase("RESULT");
      MessageBasePtr base = MessageBaseOpen(Dos("FIVE.DAT"));
      ASSERT_TRUE(base);
      MessageBasePtr result = MessageBaseCreate(Dos("RESULT.DAT"));
      ASSERT_TRUE(result);
      testing::KitScreen s;
      s.Steps(std::vector<testing::KitScreen::Step>(40, [](testing::KitScreen& k) { k.Keys({keys::kEnter}); }));
      SearchStats st;
      {
        dos::FaultyHostFiles faulty(dos::RealHost(), {{dos::FaultOp::kRead, nth, 30, persist, false}});
        dos::ScopedHost use(faulty);
        st = CollectMatches(*base, MessageMatcher("match", true), false, "", "", *result);
      }
      EXPECT_LE(st.matches, 1);
      EXPECT_LE(st.searched, 5);
      EXPECT_LE(s.Shots().size(), 5u);   // a box per failure at most, never one per record on end
      EXPECT_EQ(result->RecordCount(), st.matches);
    }
  }
}


// A result base that cannot be made (its files created, then a write fails) leaves nothing.
TEST_F(WholeMessageSearch, AResultBaseThatCannotBeMadeLeavesNoFile) {
  MessageBasePtr base = MakeBase("MAIL.DAT", DesignedMessages());
  ASSERT_TRUE(base);
  const std::set<std::string> before = Files();
  int createWrites = 0;
  ASSERT_NO_FATAL_FAILURE(CountCreateWrites(createWrites));
  ASSERT_GT(createWrites, 0);
  for (int nth = 1; nth <= createWrites; ++nth) {
    SCOPED_TRACE("write " + std::to_string(nth));
    testing::KitScreen s;
    s.Steps(std::vector<testing::KitScreen::Step>(5, [](testing::KitScreen& k) { k.Keys({keys::kEnter}); }));
    {
      dos::FaultyHostFiles faulty(dos::RealHost(), {{dos::FaultOp::kWrite, nth, 29, true, false}});
      dos::ScopedHost use(faulty);
      SearchEntireMessages(*base, viewer_, "Hello", false, false, "", "");
    }
    ASSERT_FALSE(s.Shots().empty());
    for (const std::string& shot : s.Shots()) EXPECT_EQ(shot.find(" Search Results "), std::string::npos);
    EXPECT_EQ(Files(), before);
  }
}


// Two stations sharing the program directory start a search within one clock tick (here the
// clock stands still): both draw the same name. The second takes another and leaves the first's
// files alone.
TEST_F(WholeMessageSearch, ASearchStartedInTheSameTickTakesAnotherName) {
  MessageBasePtr base = MakeBase("MAIL.DAT", DesignedMessages());
  ASSERT_TRUE(base);
  const std::string drawn = common::MakeUniqueName().Str();
  ASSERT_EQ(common::MakeUniqueName().Str(), drawn);   // the clock stands still
  // The other station's running search: its marker held open, its base beside it.
  std::ofstream(dir_.Path() / (drawn + ".DAT")) << "the other station's results";
  std::ofstream(dir_.Path() / (drawn + ".TMP")) << "";
  dos::Handle held = 0;
  ASSERT_EQ(dos::Open(Dos(drawn + ".TMP"), dos::kOpenReadWrite | dos::kShareDenyNone, held), 0);
  const std::set<std::string> before = Files();
  screen_.Steps({[](testing::KitScreen& k) { k.Keys({keys::kEsc}); }});
  SearchEntireMessages(*base, viewer_, "Hello", false, false, "", "");
  ASSERT_FALSE(screen_.Shots().empty());
  EXPECT_NE(screen_.Shots()[0].find(" Search Results "), std::string::npos) << screen_.Shots()[0];
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(testing::ReadHostFile(dir_.Path() / (drawn + ".DAT")), "the other station's results");
  dos::Close(held);
}

}  // namespace
}  // namespace lettrium::app::test
