// tests/app/viewer/edit_test.cpp: writing, changing, saving, cancelling and deleting messages
// in the viewer, and what a refused save keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/isam_error.h"
#include "platform/dos/host_files.h"
#include "tests/support/faulty_host_files.h"
#include "tests/support/oom_sweep.h"
#include "platform/heap/heap.h"
#include "platform/kit/keys.h"
#include "app/viewer/browse_for_messages.h"
#include "common/message_boxes.h"
#include "tests/app/viewer/viewer_fixture.h"

namespace lettrium::app::test {
namespace {


class Editing : public ViewerTest {
 protected:
  // The stored record of the message with this number (key 3); empty subject when not found.
  MessageRec Stored(const std::string& number) {
    MessageRec r{};
    std::int32_t ref = 0;
    Base().FindKeyEntry(3, ref, NumTextToKey(number));
    if (engine::IsamOK) Base().ReadRecord(ref, r);
    engine::IsamClearError();
    return r;
  }
  std::int32_t RefOf(const std::string& number) {
    std::int32_t ref = 0;
    Base().FindKeyEntry(3, ref, NumTextToKey(number));
    if (!engine::IsamOK) ref = 0;
    engine::IsamClearError();
    return ref;
  }
  // Whether the shot shows the edit buttons (Save, Cancel) instead of First and Last.
  bool Editing_(std::size_t shot) const { return ShotHas(shot, "Save") && !ShotHas(shot, "First"); }
};

TEST_F(Editing, ANewMessageIsSavedWithWhatWasTyped) {
  MakeBase({{"1"}, {"2"}});
  // New: the focus is on the number field; F10 saves.
  RunViewer({Keys({Alt('N')}), Type("77"), Keys({Alt('J')}), Type("Fresh news"), Keys({kF10})});
  ASSERT_GE(screen_.Shots().size(), 6u);
  EXPECT_TRUE(Editing_(1)) << screen_.Shots()[1];
  EXPECT_FALSE(Editing_(5)) << screen_.Shots()[5];
  EXPECT_EQ(NumberIn(5), "77");
  // Conference 0 sorts before the stored messages' conference 1.
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"77", "1", "2"}));
  EXPECT_EQ(Stored("77").subject.View(), "Fresh news");
  EXPECT_TRUE(ShotHas(5, "Messages: 3"));
}

TEST_F(Editing, LeavingAnEditAsksOnlyWhenSomethingChanged) {
  struct Case {
    const char* name;
    std::vector<kit::KeyWord> answer;   // to "Save Changes?"; empty: no change made
    const char* stored;                 // the subject on disk afterwards
    bool stillEditing;
  };
  const Case cases[] = {
      {"unchanged: no question", {}, "Subject", false},
      {"Yes saves", {'y'}, "Changed", false},
      {"No throws the change away", {'n'}, "Subject", false},
      {"Cancel goes on editing", {'c'}, "Subject", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeBase({{"1"}});
    std::vector<testing::KitScreen::Step> steps{Keys({Alt('E')})};
    if (!c.answer.empty()) {
      steps.push_back(Keys({Alt('J'), kCtrlY}));
      steps.push_back(Type("Changed"));
    }
    steps.push_back(Keys({kEsc}));
    if (!c.answer.empty()) steps.push_back(Keys(c.answer));
    // Cancel leaves the edit open: end it with No.
    if (c.stillEditing) steps.push_back(Keys({kEsc}));
    if (c.stillEditing) steps.push_back(Keys({'n'}));
    RunViewer(steps);
    const std::size_t asked = c.answer.empty() ? 2 : 4;
    ASSERT_GT(screen_.Shots().size(), asked);
    EXPECT_EQ(ShotHas(asked, "Save Changes?"), !c.answer.empty()) << screen_.Shots()[asked];
    if (!c.answer.empty()) {
      EXPECT_EQ(Editing_(asked + 1), c.stillEditing) << screen_.Shots()[asked + 1];
    }
    EXPECT_EQ(Stored("1").subject.View(), c.stored);
    base_.reset();
    std::remove((dir_ / "BASE.DAT").c_str());
  }
}

TEST_F(Editing, DeleteAsksAndThenShowsTheFirstMessage) {
  MakeBase({{"1"}, {"2"}, {"3"}});
  RunViewer({Keys({Alt('X')}), Keys({Alt('D')}), Keys({'n'}), Keys({Alt('D')}), Keys({'y'})});
  ASSERT_GE(screen_.Shots().size(), 6u);
  EXPECT_TRUE(ShotHas(2, "Delete the current message?"));
  EXPECT_EQ(NumberIn(3), "2");
  EXPECT_EQ(NumberIn(5), "1");
  EXPECT_TRUE(ShotHas(5, "Messages: 2"));
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"1", "3"}));
}

TEST_F(Editing, DeletingTheLastMessageLeavesAnEmptyScreen) {
  MakeBase({{"1", "NONE", "Only one", "A", "B", 1, "The only text"}});
  RunViewer({Keys({Alt('D')}), Keys({'y'}), Keys({Alt('X')}), Keys({Alt('L')}), Keys({Alt('V')})});
  ASSERT_GE(screen_.Shots().size(), 6u);
  for (std::size_t shot : {2u, 3u, 4u, 5u}) {
    EXPECT_EQ(NumberIn(shot), "") << shot;
    EXPECT_FALSE(ShotHas(shot, "The only text")) << screen_.Shots()[shot];
    EXPECT_FALSE(ShotHas(shot, "Only one")) << screen_.Shots()[shot];
  }
  EXPECT_TRUE(ShotHas(2, "Messages: 0"));
  EXPECT_TRUE(Numbers().empty());
}

TEST_F(Editing, AnEmptyBaseRefusesWhatNeedsAMessageAndTakesANewOne) {
  MakeBase({});
  RunViewer({Keys({Alt('E')}), Keys({Alt('D')}), Keys({Alt('H')}), Keys({kEnter}), Keys({Alt('P')}), Keys({kEnter}),
             Keys({Alt('N')}), Type("5"), Keys({kF10})});
  ASSERT_GE(screen_.Shots().size(), 10u);
  EXPECT_FALSE(Editing_(1));
  EXPECT_FALSE(ShotHas(2, "Delete the current message?"));
  EXPECT_TRUE(ShotHas(3, "There aren't any messages in the database.")) << screen_.Shots()[3];
  EXPECT_TRUE(ShotHas(5, "There aren't any messages in the database.")) << screen_.Shots()[5];
  EXPECT_TRUE(Editing_(7));
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"5"}));
}

TEST_F(Editing, SearchResultsCannotBeChangedByButtonOrAltKey) {
  MakeBase({{"1"}, {"2"}});
  // In the text window: Alt-N, Alt-E, Alt-D, Alt-I; then Tab to the buttons and try New there.
  RunViewer({Keys({Alt('N')}), Keys({Alt('E')}), Keys({Alt('D')}), Keys({Alt('I')}),
             Keys({kit::key::kTab, kEnter})},
            true, "HELLO");
  ASSERT_GE(screen_.Shots().size(), 6u);
  EXPECT_TRUE(ShotHas(0, "Search For: HELLO")) << screen_.Shots()[0];
  EXPECT_TRUE(ShotHas(0, "Total: 2"));
  for (std::size_t shot = 1; shot < 6; ++shot) {
    EXPECT_FALSE(Editing_(shot)) << screen_.Shots()[shot];
    EXPECT_FALSE(ShotHas(shot, "Delete the current message?"));
    EXPECT_FALSE(ShotHas(shot, "File Import"));
  }
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"1", "2"}));
}

TEST_F(Editing, ATextAtItsLimitRefusesMoreAndIsKeptWhole) {
  std::string text;
  while (text.size() < kMessageTextMax) text += std::string(126, 'a') + "\r\n";
  ASSERT_EQ(text.size(), kMessageTextMax);
  MakeBase({{"1", "NONE", "Full", "A", "B", 1, text}});
  std::vector<testing::KitScreen::Step> steps{Keys({Alt('E')})};
  // Tab from the number field through the other fields into the text.
  steps.push_back(Keys(std::vector<kit::KeyWord>(12, kit::key::kTab)));
  steps.push_back(Type("x"));
  steps.push_back(Keys({kEnter}));
  steps.push_back(Keys({Alt('S')}));
  RunViewer(steps);
  ASSERT_GE(screen_.Shots().size(), 6u);
  EXPECT_TRUE(ShotHas(3, "limited to 16,384 characters")) << screen_.Shots()[3];
  EXPECT_FALSE(Editing_(5)) << screen_.Shots()[5];
  const MessageRec stored = Stored("1");
  EXPECT_EQ(stored.Text(), text);
  EXPECT_EQ(stored.textLength, kMessageTextSize);
}

// What the terminal sends, decoded as the terminal back end decodes it: a typed arrow, pilcrow
// and bullet are text, and a paste (its Tab and line end too) stays in the text window.
TEST_F(Editing, TypedCodePageCharactersAndAPasteStayInTheText) {
  MakeBase({{"1"}});
  auto input = [](std::string bytes) {
    return [bytes](testing::KitScreen& s) { s.Script().PushInput(bytes); };
  };
  RunViewer({Keys({Alt('N')}), Type("77"), Keys({Alt('K'), kit::key::kTab}),
             input("line one\rline two\rline three"), Keys({kit::key::kUp}), input("Arrow: \u2193 \u00b6 \u2022\u2192"),
             input("\x1b[200~ pasted one\r\tpasted two\x1b[201~"), Keys({Alt('S')})});
  EXPECT_EQ(Stored("77").Text(), "line one\r\nline twoArrow: \x19 \x14 \x07\x1a pasted one\r\n     pasted two\r\nline three");
  EXPECT_EQ(Stored("77").keyword.View(), "");
}

TEST_F(Editing, AKitErrorWhileEditingAsksInsteadOfLeaving) {
  MakeBase({{"1"}});
  RunViewer({Keys({Alt('E')}), Keys({Alt('J'), kCtrlY}), Type("Changed"),
             // The kit's error comes while the subject field waits; End keeps the wait answered.
             [this](testing::KitScreen& s) {
               running_->Commands().Push(kit::cmd::kError, 0);
               s.Keys({kit::key::kEnd});
             },
             Keys({'c'}),
             Keys({kF10})});
  ASSERT_GE(screen_.Shots().size(), 7u);
  EXPECT_TRUE(ShotHas(4, "Save Changes?")) << screen_.Shots()[4];
  EXPECT_TRUE(Editing_(5));
  EXPECT_EQ(Stored("1").subject.View(), "Changed");
}

TEST_F(Editing, ADeclinedDuplicateKeepsTheNewMessageOnTheScreen) {
  MakeBase({{"1"}});
  // Number 1 in conference 1, as the stored one; the duplicate question is answered No.
  RunViewer({Keys({Alt('N')}), Type("1"), Keys({kTab, kTab, kTab, kTab, kCtrlY}), Type("1"), Keys({Alt('J')}),
             Type("Second"), Keys({kF10}), Keys({'n'}), Keys({kEsc}), Keys({'n'})});
  ASSERT_GE(screen_.Shots().size(), 10u);
  EXPECT_TRUE(ShotHas(7, "already exists")) << screen_.Shots()[7];
  EXPECT_TRUE(Editing_(8)) << screen_.Shots()[8];
  EXPECT_TRUE(ShotHas(8, "Second"));
  EXPECT_TRUE(ShotHas(9, "Save Changes?")) << screen_.Shots()[9];
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"1"}));
  EXPECT_EQ(Stored("1").subject.View(), "Subject");
}

// Another station changes or deletes the message while it is being edited: the box, and what
// the user typed is still there to be saved.
TEST_F(Editing, ASaveAfterAnotherStationChangedOrDeletedTheMessageKeepsTheEdit) {
  for (bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted" : "changed");
    MakeBase({{"1"}, {"2"}});
    auto otherStation = [this, deleted](testing::KitScreen& s) {
      std::vector<std::uint8_t> a(sizeof(MessageRec)), b(sizeof(MessageRec));
      auto& old = *reinterpret_cast<MessageRec*>(a.data());
      auto& now = *reinterpret_cast<MessageRec*>(b.data());
      const std::int32_t ref = RefOf("1");
      Base().ReadRecord(ref, old);
      if (deleted) {
        Base().DeleteRecord(ref, old);
      } else {
        now = old;
        now.keyword = "THEIRS";
        Base().UpdateRecord(ref, old, now);
      }
      EXPECT_TRUE(engine::IsamOK) << engine::IsamError;
      s.Keys({kF10});
    };
    RunViewer({Keys({Alt('E')}), Keys({Alt('J'), kCtrlY}), Type("Mine"), otherStation, Keys({kEnter}),
               Keys({kF10})});
    ASSERT_GE(screen_.Shots().size(), 7u);
    EXPECT_TRUE(ShotHas(4, deleted ? "Record Deleted" : "Record Modified")) << screen_.Shots()[4];
    EXPECT_TRUE(Editing_(5)) << screen_.Shots()[5];
    EXPECT_TRUE(ShotHas(5, "Mine")) << screen_.Shots()[5];
    // The second save goes through: the edit replaces the changed message, or comes back as
    // a new one.
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Stored("1").subject.View(), "Mine");
    base_.reset();
    std::remove((dir_ / "BASE.DAT").c_str());
  }
}

TEST_F(Editing, AScreenWithoutRoomForItsTextWindowIsNotBuilt) {
  MakeBase({{"1"}});
  screen_.Steps({Keys({kEnter})});
  std::unique_ptr<MessageScreen> screen;
  {
    heap::ScopedBudget tight(12000);
    screen = MessageScreenInit(Base(), "X", false);
  }
  EXPECT_EQ(screen, nullptr);
  ASSERT_FALSE(screen_.Shots().empty());
  EXPECT_NE(screen_.Shots()[0].find("Failed to initialize Memo Window!"), std::string::npos) << screen_.Shots()[0];
}

// With too little memory for the viewer or for Browse For Messages, what was built is given back
// before the error box opens: at every budget that holds the box, the user is told why, and
// nothing stays allocated.
TEST_F(Editing, AScreenThatFindsTooLittleMemoryFreesWhatItBuiltBeforeItsBox) {
  MakeBase({{"1"}, {"2"}});
  struct Case {
    const char* name;
    std::function<bool()> build;   // true: built (and freed again)
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"viewer", [this] { return MessageScreenInit(Base(), "X", false) != nullptr; },
       {"Failed to initialize Memo Window!", "Could not initialize dialog box!"}},
      {"Browse For Messages", [this] { return BrowseForMessagesInit(Base()) != nullptr; },
       {"Could not create dialog.", "Could not create browser!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The least room each box needs by itself.
    std::size_t boxNeeds = 0;
    for (const std::string& text : c.boxes) {
      boxNeeds = std::max(boxNeeds, lettrium::testing::LeastBudget(
                                        [&](std::size_t budget) {
                                          screen_.Steps({Keys({kEnter})});
                                          (void)lettrium::testing::RunWithHeap(
                                              budget, [&] { common::DlgMessageBox(" Error! ", text); });
                                          return screen_.Shots().size() == 1;
                                        },
                                        1 << 20));
    }
    const std::size_t enough = lettrium::testing::LeastBudget(
        [&](std::size_t budget) {
          screen_.Steps({Keys({kEnter}), Keys({kEnter})});
          bool built = false;
          (void)lettrium::testing::RunWithHeap(budget, [&] { built = c.build(); });
          return built;
        },
        1 << 20);
    ASSERT_GT(enough, boxNeeds);
    int failures = 0;
    for (const std::size_t budget : lettrium::testing::SweepBudgets(enough, 64)) {
      screen_.Steps({Keys({kEnter}), Keys({kEnter})});
      bool built = false;
      EXPECT_TRUE(lettrium::testing::RunWithHeap(budget, [&] { built = c.build(); })) << "budget " << budget;
      if (built || budget < boxNeeds) continue;
      ++failures;
      ASSERT_EQ(screen_.Shots().size(), 1u) << "budget " << budget << ": no box, or more than one";
      bool told = false;
      for (const std::string& text : c.boxes) told = told || ShotHas(0, text);
      EXPECT_TRUE(told) << "budget " << budget << "\n" << screen_.Shots()[0];
    }
    EXPECT_GT(failures, 0);
  }
}

// The disk fills up while a change is saved (the base keeps its journal): the error box, the
// change still on the screen, the stored message as it was; once there is room again the same
// save goes through, keys and all.
TEST_F(Editing, ASaveThatMeetsAFullDiskKeepsTheChangeAndTheBase) {
  Program().settings->useSaveMode = true;
  MakeBase({{"1"}, {"2"}});
  dos::FaultyHostFiles faulty(dos::RealHost());
  std::unique_ptr<dos::ScopedHost> full;
  std::string storedWhileFull;
  auto diskFull = [&](testing::KitScreen& s) {
    faulty.AddFault({dos::FaultOp::kWrite, 1, 0, true, true});
    full = std::make_unique<dos::ScopedHost>(faulty);
    s.Keys({kF10});
  };
  auto room = [&](testing::KitScreen& s) {
    full.reset();
    storedWhileFull = Stored("1").subject.Str();
    s.Keys({kF10});
  };
  RunViewer({Keys({Alt('E')}), Keys({Alt('J'), kCtrlY}), Type("Zed"), diskFull, Keys({kEnter}), room});
  full.reset();
  ASSERT_GE(screen_.Shots().size(), 7u);
  EXPECT_TRUE(faulty.Fired());
  EXPECT_TRUE(ShotHas(4, "File write error")) << screen_.Shots()[4];
  EXPECT_TRUE(Editing_(5)) << screen_.Shots()[5];
  EXPECT_TRUE(ShotHas(5, "Zed")) << screen_.Shots()[5];
  EXPECT_EQ(storedWhileFull, "Subject");
  EXPECT_FALSE(Editing_(6)) << screen_.Shots()[6];
  EXPECT_EQ(Stored("1").subject.View(), "Zed");
  // The subject key follows: Zed after Subject.
  EXPECT_EQ(Numbers(6), (std::vector<std::string>{"2", "1"}));
  EXPECT_EQ(CheckClean(), "");
}

}  // namespace
}  // namespace lettrium::app::test
