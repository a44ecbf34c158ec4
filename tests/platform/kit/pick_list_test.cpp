// Tests of pick lists: scrolling, first-letter search, marks, accepting by key and mouse.
#include "platform/kit/pick_list.h"

#include <gtest/gtest.h>

#include "platform/kit/dialog.h"
#include "tests/support/kit_screen.h"

namespace lettrium::kit {
namespace {

using testing::KitScreen;
namespace keys = screen::keys;

// Builds 1-based test items: odd numbers start with "Item", even ones with "item", so a search
// that told the cases apart would land on other rows. Index 11 is overwritten, which makes item 12
// "Zebra", the one entry with a z; n must therefore be at least 12.
std::vector<std::string> Names(int n) {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i) v.push_back((i % 2 ? "Item " : "item ") + std::to_string(i));
  v[11] = "Zebra";
  return v;
}

// The client is 20 columns by 10 rows, and each case gives the 1-based current item and first
// visible item expected at the end. The list scrolls just far enough to keep the current item in
// view: PgDn goes from 1 to 11, so the top becomes 11 - 10 + 1 = 2, and End on 25 items gives 16.
TEST(PickList, ScrollsSearchesAndAccepts) {
  struct Case { const char* what; std::vector<screen::KeyWord> keys; Command end; int current, top; };
  const Case cases[] = {
      {"Down moves one", {keys::kDown, keys::kEnter}, cmd::kAccept, 2, 1},
      {"PgDn scrolls a page", {keys::kPgDn, keys::kEnter}, cmd::kAccept, 11, 2},
      {"End shows the last page", {keys::kEnd, keys::kEsc}, cmd::kQuit, 25, 16},
      {"a letter finds the next item with it", {keys::ForChar('z'), keys::kEnter}, cmd::kAccept, 12, 3},
      {"the search wraps", {keys::kEnd, keys::ForChar('i'), keys::kEnter}, cmd::kAccept, 1, 1},
      {"Up at the top stays", {keys::kUp, keys::kEnter}, cmd::kAccept, 1, 1},
  };
  for (const Case& c : cases) {
    KitScreen s;
    PickList list(Rect{11, 6, 30, 15}, DefaultWindowColours(), false);
    list.View().SetItems(Names(25));
    for (screen::KeyWord k : c.keys) s.Keys({k});
    EXPECT_EQ(list.Process(), c.end) << c.what;
    EXPECT_EQ(list.View().Current(), c.current) << c.what;
    EXPECT_EQ(list.View().Top(), c.top) << c.what;
    // The first client row must show the top item, blank-padded to the full 20 columns, so
    // leftovers of a longer item scrolled away would show up here.
    EXPECT_EQ(s.Cells(11, 6, 20), list.View().ItemText(c.top) + std::string(20 - list.View().ItemText(c.top).size(), ' '))
        << c.what;
  }
}

TEST(PickList, MarksInAMultipleChoiceListAndAcceptsAClickOnTheCurrentItem) {
  KitScreen s;
  PickList list(Rect{11, 6, 30, 15}, DefaultWindowColours(), true);
  list.View().SetItems(Names(25));
  // Space toggles the mark and leaves the current item where it is: 1 is marked, 3 is marked and
  // unmarked, 4 is marked. The list ends on item 4, so the first click on item 3 can move there
  // without accepting.
  s.Keys({keys::kSpace, keys::kDown, keys::kDown, keys::kSpace, keys::kSpace, keys::kDown, keys::kSpace});
  s.Click(12, 8);    // row 3: makes item 3 current
  s.Click(12, 8);    // again: accepts it
  EXPECT_EQ(list.Process(), cmd::kAccept);
  EXPECT_EQ(list.View().Current(), 3);
  EXPECT_TRUE(list.View().IsMarked(1));
  EXPECT_FALSE(list.View().IsMarked(3));   // marked and unmarked again
  EXPECT_TRUE(list.View().IsMarked(4));
  EXPECT_EQ(list.View().MarkedCount(), 2);
  // In a multiple-choice list the mark takes a column of its own before the text.
  EXPECT_EQ(s.Cells(11, 6, 7), "√Item 1");
}

TEST(PickList, AsADialogControlKeepsEnterForTheDialog) {
  KitScreen s;
  Dialog d(Rect{11, 5, 50, 20}, DefaultWindowColours(), DefaultDialogColours(), true);
  auto view = std::make_unique<PickView>(5, 12, true);
  view->SetItems({"Apple", "Banana", "Cherry"});
  // Moving the unique_ptr into the control leaves the view at the same address, so this reference
  // still reaches it after the dialog takes the control.
  PickView& v = *view;
  d.Add(std::make_unique<PickListControl>(2, 2, std::move(view)));
  d.AddButton(14, 2, 8, "&All", 203, false);
  // The c goes to Cherry, Space marks it, and the a wraps round to Apple, item 1. Enter then ends
  // the dialog.
  s.Keys({keys::ForChar('c'), keys::kSpace, keys::ForChar('a'), keys::kEnter});
  EXPECT_EQ(d.Process(), cmd::kAccept);   // letters searched the list: the "&All" button was not pressed
  EXPECT_EQ(v.Current(), 1);
  EXPECT_TRUE(v.IsMarked(3));
}

TEST(PickList, F1AsksForTheListsTopic) {
  KitScreen s;
  std::vector<int> asked;
  SetHelpProc([&](int topic) { asked.push_back(topic); });
  PickList list(Rect{11, 6, 30, 15}, DefaultWindowColours(), false);
  list.View().SetItems(Names(25));
  list.SetHelpTopic(23);
  // F1 calls the help procedure and the list carries on, so Down and Enter still work on it.
  s.Keys({keys::F(1), keys::kDown, keys::kEnter});
  EXPECT_EQ(list.Process(), cmd::kAccept);
  EXPECT_EQ(list.View().Current(), 2);

  // Among a dialog's controls the list's control topic is asked for.
  Dialog d(Rect{11, 5, 50, 20}, DefaultWindowColours(), DefaultDialogColours(), true);
  auto view = std::make_unique<PickView>(5, 12, false);
  view->SetItems({"Apple", "Banana"});
  const int at = d.Add(std::make_unique<PickListControl>(2, 2, std::move(view)));
  d.ControlAt(at).SetHelpTopic(24);
  s.Keys({keys::F(1), keys::kEsc});
  EXPECT_EQ(d.Process(), cmd::kQuit);
  // The procedure holds a reference to the local vector, so it is removed before the vector goes
  // out of scope.
  SetHelpProc(nullptr);
  EXPECT_EQ(asked, (std::vector<int>{23, 24}));
}

}  // namespace
}  // namespace lettrium::kit
