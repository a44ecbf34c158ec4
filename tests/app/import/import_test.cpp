// tests/app/import/import_test.cpp: importing the packet maker's packets under every criterion,
// compared field by field with the maker's plain-text copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "app/state/program_state.h"
#include "app/import/qwk_import.h"
#include "platform/kit/keys.h"
#include "tests/app/import/import_fixture.h"

namespace lettrium::app::test {
namespace {

using lettrium::testing::KitScreen;
namespace key = kit::key;

// The cut to 25 characters comes before trailing blanks are dropped, so a blank left at the cut
// goes too. Only a to z change case, and leading blanks stay.
std::string Upper25(const std::string& s) {
  std::string t = s.substr(0, 25);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  for (char& c : t) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  return t;
}

struct Criteria {
  std::string from1, from2, to1, to2;   // empty: box off
  bool orMode = false;
  bool Selected() const { return !(from1.empty() && from2.empty() && to1.empty() && to2.empty()); }
  // The criteria names are compared as they stand, so a case must give them in capitals; only the
  // message's names are folded here.
  bool Matches(const ExpectedMessage& m) const {
    if (!Selected()) return true;
    const std::string from = Upper25(m.from), to = Upper25(m.to);
    const bool f = (!from1.empty() && from1 == from) || (!from2.empty() && from2 == from);
    const bool t = (!to1.empty() && to1 == to) || (!to2.empty() && to2 == to);
    const bool anyFrom = !from1.empty() || !from2.empty(), anyTo = !to1.empty() || !to2.empty();
    // The whole chain of || is the condition of the ?:. With names of one kind only, the other
    // side is false and And would reject everything, so either side will do. With ANN LEE and BOB
    // given, a message from Ann Lee to Carl has f true and t false: it passes in Or mode and fails
    // in And mode.
    return orMode || !anyFrom || !anyTo ? f || t : f && t;
  }
};

// The keys that fill the criteria dialog: Import Selected, then each box and name in turn.
void TypeCriteria(KitScreen& s, const Criteria& c) {
  if (c.Selected()) {
    s.Keys({key::Alt('S')});
    for (const std::string* name : {&c.from1, &c.from2}) {
      s.Keys({key::kTab});
      // An empty name leaves its box unticked, and the next Tab then goes straight on to the
      // following box. A ticked box needs one more Tab to reach its name field.
      if (!name->empty()) {
        s.Keys({0x3920});   // Space ticks the box
        s.Keys({key::kTab});
        s.Type(*name);
      }
    }
    if (c.orMode) s.Keys({key::Alt('R')});
    s.Keys({key::Alt('P')});   // to the operation buttons, then on to the To boxes
    for (const std::string* name : {&c.to1, &c.to2}) {
      s.Keys({key::kTab});
      if (!name->empty()) {
        s.Keys({0x3920});
        s.Keys({key::kTab});
        s.Type(*name);
      }
    }
  }
  // This confirms the dialog in both cases; without criteria it is the only key sent.
  s.Keys({key::Alt('K')});
}

// The offered conferences in the pick list's order: by name, then number.
std::vector<PacketCopy::Conf> Offered(const PacketCopy& copy) {
  std::set<std::uint16_t> used;
  for (const ExpectedMessage& m : copy.messages) used.insert(m.conf);
  std::vector<PacketCopy::Conf> out;
  for (const PacketCopy::Conf& c : copy.conferences) {
    // Names are cut to 13 characters before the sort, so two that differ only later compare equal
    // and go by number. "Programming Languages" (7) and "Programming Lounge" (12) both become
    // "Programming L", and 7 comes first.
    if (c.index || used.count(c.number)) out.push_back({c.number, c.name.substr(0, 13), c.index});
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return a.name != b.name ? a.name < b.name : a.number < b.number;
  });
  return out;
}

class Import : public ImportFixture {};

// Each case works out the wanted messages from the text copy alone, drives the import through its
// dialogs, then compares the base with that list in both number and content.
TEST_F(Import, EveryCriterionImportsExactlyTheMatchingMessagesFieldByField) {
  const struct Case {
    const char* what;
    std::string makerArgs;
    std::vector<int> marked;   // pick-list items (from 1) to mark; empty: &All
    Criteria criteria;
  } kCases[] = {
      {"all, lower-case member names, CONTROL.DAT with LF", "--seed 11 --messages 150 --lower --lf", {}, {}},
      {"all, every member stored, CONTROL.DAT with CR", "--seed 12 --messages 120 --stored --cr", {}, {}},
      {"the two conferences named Chat", "--seed 13 --messages 150", {2, 3}, {}},
      {"the first, third and last conference", "--seed 14 --messages 150 --deflated", {1, 3, 9}, {}},
      {"from one name", "--seed 15 --messages 200", {}, {"ANN LEE", "", "", ""}},
      {"from two names", "--seed 16 --messages 200", {}, {"ANN LEE", "CARL JONES", "", ""}},
      {"from and to", "--seed 17 --messages 300", {}, {"ANN LEE", "", "BOB", ""}},
      {"from or to", "--seed 17 --messages 300", {}, {"ANN LEE", "", "BOB", "", true}},
      {"to two names only", "--seed 18 --messages 200", {}, {"", "", "BOB", "SYSOP"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    PacketCopy copy;
    const std::string packet = MakePacket("P.QWK", c.makerArgs, &copy);
    const std::vector<PacketCopy::Conf> offered = Offered(copy);
    std::set<std::uint16_t> chosen;
    for (std::size_t i = 0; i < offered.size(); ++i) {
      // Marks count from 1 and the vector from 0, so {2, 3} chooses offered[1] and offered[2].
      if (c.marked.empty() || std::count(c.marked.begin(), c.marked.end(), static_cast<int>(i + 1))) {
        chosen.insert(offered[i].number);
      }
    }
    // These point into copy.messages, which must stay unchanged until the comparison is done.
    std::vector<const ExpectedMessage*> want;
    for (const ExpectedMessage& m : copy.messages) {
      if (chosen.count(m.conf) && c.criteria.Matches(m)) want.push_back(&m);
    }
    // An empty list would let the comparisons below pass without checking a message. For the same
    // reason a case that filters must leave at least one message out.
    ASSERT_FALSE(want.empty());
    if (c.marked.empty() && !c.criteria.Selected()) {
      EXPECT_EQ(want.size(), copy.messages.size());
    } else {
      EXPECT_LT(want.size(), copy.messages.size());
    }

    KitScreen screen;
    std::vector<std::string> shots;
    // The steps are set before the import starts, because the call returns only once its dialogs
    // are answered. Each step answers one screen: the conference list, the criteria, then the
    // count box.
    screen.Steps({
        [&](KitScreen& s) {
          if (c.marked.empty()) {
            s.Keys({key::Alt('A')});
          } else {
            // The cursor starts on item 1 and only moves down, so the marks must be in rising
            // order. {1, 3, 9} gives Space, two Downs, Space, six Downs, Space.
            int at = 1;
            for (int item : c.marked) {
              for (; at < item; ++at) s.Keys({0x5000});   // Down
              s.Keys({0x3920});
            }
          }
          s.Keys({key::Alt('K')});
        },
        [&](KitScreen& s) { TypeCriteria(s, c.criteria); },
        [&](KitScreen& s) { s.Keys({key::kEnter}); },
    });
    EXPECT_TRUE(ImportDriverInit(*base_, packet));
    // This must stop the test on failure, since the next lines index the three shots.
    ASSERT_EQ(screen.Shots().size(), 3u) << screen.Text();
    EXPECT_NE(screen.Shots()[0].find("Select Conference(s):"), std::string::npos) << screen.Shots()[0];
    EXPECT_NE(screen.Shots()[1].find("Import Criteria"), std::string::npos) << screen.Shots()[1];
    EXPECT_NE(screen.Shots()[2].find(std::to_string(want.size()) + " records were added to the database."),
              std::string::npos) << screen.Shots()[2];

    const StoredMessages stored = Stored();
    // Equal sizes together with every wanted message being found mean that the base holds no
    // message beyond the wanted ones.
    EXPECT_EQ(stored.size(), want.size());
    for (const ExpectedMessage* m : want) {
      const auto it = stored.find({m->conf, m->number});
      if (it == stored.end()) {
        ADD_FAILURE() << "missing: conference " << m->conf << " message " << m->number;
        continue;
      }
      ExpectSame(it->second, *m, copy.bbs);
    }
    EXPECT_TRUE(TempDirs().empty());
    EXPECT_EQ(ReopenAndCheck(), static_cast<std::int32_t>(want.size()));
    // A fresh base for the next case.
    base_.reset();
    // The base is made anew under the same name, so that records of this case do not count in the
    // next.
    base_ = MessageBaseCreate(baseName_);
    ASSERT_TRUE(base_ != nullptr);
  }
  EXPECT_NE(Log().find("-> Imported "), std::string::npos) << Log();
  EXPECT_NE(Log().find("  Imported File...: " + dosDir_ + "P.QWK"), std::string::npos) << Log();
}

}  // namespace
}  // namespace lettrium::app::test
