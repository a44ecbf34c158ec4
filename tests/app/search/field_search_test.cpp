// Tests of the sort dialog, the search type choice and the one-field and range searches: the
// keys the searches make select the messages the user meant, the dialogs' checks and messages.
#include "app/search/sort_search.h"

#include <gtest/gtest.h>

#include "app/base/message_base.h"
#include "app/search/message_search.h"
#include "app/viewer/message_viewer.h"
#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "platform/screen/screen.h"
#include "tests/app/search/search_fixture.h"

namespace lettrium::app::test {
namespace {

using Numbers = std::multiset<std::string>;
namespace keys = screen::keys;
using testing::KitScreen;

const std::vector<Msg>& FieldMessages() {
  static const std::vector<Msg> msgs = {
      {5, "123", "M\x81ller", "Re: hello", "a"},
      {5, "124", "Anna", "RE: again", "b"},
      {5, "125", "Anna", "Hello", "c"},
      {6, "7", "Bert", "Other", "d", "YES", "03-01-95"},
      {6, "8", "Carl", "re", "e", "YES", "03-03-95"},
      {7, "9", "Dora", "x", "f", "YES", "03-02-95"},
      {258, "10", "Emil", "y", "g"},
  };
  return msgs;
}

// The messages a browser over low..high (a prefix range: an empty high has no bound) of a key
// lists.
Numbers Listed(MessageBase& base, int keyNr, const std::string& low, const std::string& high) {
  Numbers out;
  if (!base.FindKeyAtLeast(keyNr, low)) return out;
  std::string key = base.KeyOfCurrent(keyNr);
  while (high.empty() || key.substr(0, high.size()) <= high) {
    out.insert(Program().currentMessage->msgNumber.Str());
    if (!base.StepKey(keyNr, +1) || !base.ReadCurrent()) break;
    key = base.KeyOfCurrent(keyNr);
  }
  return out;
}

class FieldSearch : public SearchFixture {};

TEST_F(FieldSearch, SearchKeysSelectTheMessagesMeant) {
  Program().settings->dateFormat = kDateDdNnnYy;   // the date search reads mm-dd-yy all the same
  MessageBasePtr base = MakeBase("MAIL.DAT", FieldMessages());
  ASSERT_TRUE(base);
  struct Case {
    int field;
    const char* text;
    Numbers expected;
  } const cases[] = {
      {6, "re", {"123", "124", "8"}},        // subject, any letter case
      {7, "m\x81ller", {"123"}},              // sender, CP437 letter typed in lower case
      {7, "M\x9ALLER", {"123"}},
      {3, "0123", {"123"}},                   // message number with a leading zero
      {3, " 7 ", {"7"}},
      {1, "5", {"123", "124", "125"}},        // conference number
      {1, "258", {"10"}},
      {1, "65541", {}},                       // no 16-bit number: conference 0
      {9, "03-02-95", {"9"}},                 // date
      {9, "13-45-95", {}},                    // no date: the undated messages (none here)
      {5, "conf6", {"7", "8"}},               // conference name
  };
  for (const Case& c : cases) {
    const std::string k = SearchKey(c.text, c.field);
    EXPECT_LE(k.size(), 30u);
    EXPECT_EQ(Listed(*base, c.field, k, k), c.expected) << "field " << c.field << " text " << c.text;
  }
}

TEST_F(FieldSearch, RangeKeysSelectTheMessagesMeant) {
  MessageBasePtr base = MakeBase("MAIL.DAT", FieldMessages());
  ASSERT_TRUE(base);
  struct Case {
    int field;
    const char* start;
    const char* end;
    Numbers expected;
  } const cases[] = {
      {7, "a", "c", {"124", "125", "7", "8"}},           // senders beginning with A, B or C
      {7, "", "C", {"124", "125", "7", "8"}},            // up to those beginning with C
      {7, "d", "", {"9", "10", "123"}},                  // from there on
      {7, "m\x81ller", "M\x9ALLER", {"123"}},
      {3, "8", "10", {"8", "9", "10"}},
      {9, "03-01-95", "03-02-95", {"7", "9"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Listed(*base, c.field, SearchKey(c.start, c.field), SearchKey(c.end, c.field)), c.expected)
        << "field " << c.field << " " << c.start << ".." << c.end;
}

// A search that finds nothing says so and leaves the viewer on its message.
TEST_F(FieldSearch, NothingFoundKeepsThePosition) {
  MessageBasePtr base = MakeBase("MAIL.DAT", FieldMessages());
  ASSERT_TRUE(base);
  base->FindKeyExact(3, NumTextToKey("8"));
  struct Run {
    std::function<void()> search;
    const char* message;
  } const runs[] = {
      {[&] { RunFieldSearch(*base, "zz", 6); }, "Search string not found!"},
      {[&] { RunFieldSearch(*base, "999", 3); }, "Search string not found!"},
      {[&] { RunRangeSearch(*base, "ZZZ", "", 7); }, "No records found in search range."},
      {[&] { RunRangeSearch(*base, "C", "A", 7); }, "No records found in search range."},   // ends swapped
  };
  for (const Run& r : runs) {
    KitScreen s;
    s.Steps({[](KitScreen& k) { k.Keys({keys::kEnter}); }});
    r.search();
    ASSERT_EQ(s.Shots().size(), 1u) << r.message;
    EXPECT_NE(s.Shots()[0].find(r.message), std::string::npos) << s.Shots()[0];
    EXPECT_EQ(Program().currentMessage->msgNumber.Str(), "8");
    EXPECT_EQ(base->CurrentKeyNr(), 1);
  }
}

TEST_F(FieldSearch, SortDialogStartsOnTheCurrentKeyAndSetsTheChosenOne) {
  MessageBasePtr base = MakeBase("MAIL.DAT", FieldMessages());
  ASSERT_TRUE(base);
  base->SetCurrentKeyNr(7);
  screen_.Steps({[](KitScreen& k) { k.Keys({keys::Alt('Y'), keys::Alt('K')}); }});
  ASSERT_TRUE(SortFieldDialogInit(*base));
  ASSERT_EQ(screen_.Shots().size(), 1u);
  const std::string& shot = screen_.Shots()[0];
  EXPECT_NE(shot.find(" Sorting Field "), std::string::npos);
  EXPECT_NE(shot.find("(\xE2\x80\xA2) From"), std::string::npos) << shot;   // starts on key 7
  EXPECT_EQ(base->CurrentKeyNr(), 11);   // "Ke&yword" carries key 11
  // Escape changes nothing.
  screen_.Steps({[](KitScreen& k) { k.Keys({keys::Alt('D'), keys::kEsc}); }});
  ASSERT_TRUE(SortFieldDialogInit(*base));
  EXPECT_EQ(base->CurrentKeyNr(), 11);
}

// The search text keeps the blanks typed at its end: "re " is not "re", and blanks are a text.
TEST_F(FieldSearch, TheSearchTextKeepsTheBlanksTypedAtItsEnd) {
  MessageBasePtr base = MakeBase("MAIL.DAT", FieldMessages());
  ASSERT_TRUE(base);
  std::unique_ptr<MessageScreen> viewer = MessageScreenInit(*base, " MAIL.DAT ", false);
  ASSERT_TRUE(viewer);
  struct Run {
    const char* typed;
    const char* shown;   // after O&k on the subject
  } const runs[] = {
      {"re", " Search Results "},
      {"re ", "Search string not found!"},   // no subject begins with RE and a blank
      {"   ", "Search string not found!"},   // blanks are searched, not refused as blank
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(std::string("\"") + r.typed + "\"");
    KitScreen s;
    s.Steps({[](KitScreen& k) { k.Keys({keys::Alt('O'), keys::Alt('K')}); },
             [&](KitScreen& k) { k.Type(r.typed); k.Keys({keys::Alt('J'), keys::Alt('K')}); },
             [](KitScreen& k) { k.Keys({keys::kEsc}); }});
    ASSERT_TRUE(SearchTypeDialogInit(*base, *viewer));
    ASSERT_GE(s.Shots().size(), 3u);
    EXPECT_NE(s.Shots()[2].find(r.shown), std::string::npos) << s.Shots()[2];
  }
}

TEST_F(FieldSearch, SearchDialogsCheckTheirTextsBeforeSearching) {
  MessageBasePtr base = MakeBase("MAIL.DAT", FieldMessages());
  ASSERT_TRUE(base);
  std::unique_ptr<MessageScreen> viewer = MessageScreenInit(*base, " MAIL.DAT ", false);
  ASSERT_TRUE(viewer);
  struct Run {
    const char* what;
    std::vector<KitScreen::Step> steps;
    std::vector<const char*> shown;   // in the shots, in order
  };
  const Run runs[] = {
      {"one field: blank, then not found",
       {[](KitScreen& k) { k.Keys({keys::Alt('O'), keys::Alt('K')}); },        // the search type
        [](KitScreen& k) { k.Keys({keys::Alt('K')}); },                         // blank text
        [](KitScreen& k) { k.Keys({keys::kEnter}); },                           // closes the box
        [](KitScreen& k) { k.Type("zz"); k.Keys({keys::Alt('J'), keys::Alt('K')}); },
        [](KitScreen& k) { k.Keys({keys::kEnter}); }},
       {" Select Search Type ", " Search For Record ", "Search String cannot be blank!", " Search For Record ",
        "Search string not found!"}},
      {"range: both blank, then swapped",
       {[](KitScreen& k) { k.Keys({keys::Alt('R'), keys::Alt('K')}); },
        [](KitScreen& k) { k.Keys({keys::Alt('K')}); },
        [](KitScreen& k) { k.Keys({keys::kEnter}); },
        [](KitScreen& k) { k.Type("c"); k.Keys({keys::kTab}); k.Type("a"); k.Keys({keys::Alt('M'), keys::Alt('K')}); },
        [](KitScreen& k) { k.Keys({keys::kEnter}); }},
       {" Select Search Type ", "Starting String:", "Both starting and ending strings cannot be blank!",
        "Ending String..:", "No records found in search range."}},
      {"cancel", {[](KitScreen& k) { k.Keys({keys::kEsc}); }}, {" Select Search Type "}},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.what);
    KitScreen s;
    s.Steps(r.steps);
    ASSERT_TRUE(SearchTypeDialogInit(*base, *viewer));
    ASSERT_EQ(s.Shots().size(), r.shown.size());
    for (std::size_t i = 0; i < r.shown.size(); ++i)
      EXPECT_NE(s.Shots()[i].find(r.shown[i]), std::string::npos) << i << "\n" << s.Shots()[i];
  }
}

}  // namespace
}  // namespace lettrium::app::test
