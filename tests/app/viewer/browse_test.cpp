// tests/app/viewer/browse_test.cpp: the viewer's Browse command and Browse For Messages with its
// marks and the group delete.
#include <gtest/gtest.h>

#include <vector>

#include "app/viewer/browse_for_messages.h"
#include "engine/isam.h"
#include "engine/isam_error.h"
#include "platform/kit/keys.h"
#include "tests/app/viewer/viewer_fixture.h"

namespace lettrium::app::test {
namespace {


class Browsing : public ViewerTest {
 protected:
  Browsing() { Program().settings->browser = kBrowserEnhanced; }
  // The rows of the list in a shot: the message number, with "*" in front of a marked one.
  std::vector<std::string> ListIn(std::size_t shot) const {
    static const std::string kBar = "\u2502", kMark = "\u221A";
    std::vector<std::string> out;
    for (int row = 2; row <= 24; ++row) {
      const std::string line = screen_.ShotRow(shot, row);
      // "│ │" then the row text: a blank, the mark, a blank, the number.
      if (line.rfind(kBar + " " + kBar, 0) != 0) continue;
      std::string text = line.substr(2 * kBar.size() + 1);
      const bool marked = text.compare(1, kMark.size(), kMark) == 0;
      text = text.substr(marked ? 2 + kMark.size() : 3, 8);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      if (text.empty()) continue;
      out.push_back(marked ? "*" + text : text);
    }
    return out;
  }
  using Rows = std::vector<std::string>;
};

TEST_F(Browsing, MarksThreeMessagesAndDeletesThemAtOnce) {
  MakeBase({{"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"6"}});
  // Marks 2 (Space), 5 (Enter) and 4 (Space, made from below); then Delete and Yes.
  // What reaches the terminal from the Yes on: the delete waits for no key, so its status
  // window and count must be presented as they change.
  std::string presented;
  const testing::KitScreen::Step yes = [&presented](testing::KitScreen& s) {
    s.Script().SetPresentHook([&presented](const screen::HeadlessBackend& b) { presented += b.Text(); });
    s.Keys({'y'});
  };
  RunViewer({Keys({Alt('B')}), Keys({kDown, kSpace}), Keys({kDown, kDown, kEnter}), Keys({kUp, kUp, kSpace}),
             Keys({Alt('L')}), yes, Keys({Alt('D')})});
  screen_.Script().SetPresentHook({});
  EXPECT_NE(presented.find("Deleting Records...  Please Wait!"), std::string::npos) << presented;
  for (const char* n : {"1", "2", "3"})
    EXPECT_NE(presented.find(std::string("Deleting record # ") + n), std::string::npos) << n;
  ASSERT_GE(screen_.Shots().size(), 8u);
  EXPECT_TRUE(ShotHas(1, "Browse For Messages")) << screen_.Shots()[1];
  EXPECT_EQ(ListIn(1), (Rows{"1", "2", "3", "4", "5", "6"})) << screen_.Shots()[1];
  EXPECT_EQ(ListIn(2), (Rows{"1", "*2", "3", "4", "5", "6"})) << screen_.Shots()[2];
  EXPECT_EQ(ListIn(3), (Rows{"1", "*2", "3", "4", "*5", "6"})) << screen_.Shots()[3];
  EXPECT_EQ(ListIn(4), (Rows{"1", "*2", "3", "*4", "*5", "6"})) << screen_.Shots()[4];
  EXPECT_TRUE(ShotHas(5, "Are you sure you want to delete ALL marked records?")) << screen_.Shots()[5];
  // The list shows what is left, once each, and nothing is marked.
  EXPECT_EQ(ListIn(6), (Rows{"1", "3", "6"})) << screen_.Shots()[6];
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"1", "3", "6"}));
  // Back in the viewer, on the message it showed before, with the new count.
  EXPECT_EQ(NumberIn(7), "1");
  EXPECT_TRUE(ShotHas(7, "Messages: 3")) << screen_.Shots()[7];
}

TEST_F(Browsing, TheMouseReachesTheButtonsAndTheCloseMarkWhileTheListHasTheFocus) {
  MakeBase({{"1"}, {"2"}, {"3"}});
  // A left click on the first cell (from the top) that shows the text.
  const auto clickOn = [](std::string text) {
    return [text](testing::KitScreen& s) {
      for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col)
          if (s.Cells(col, row, 1) != " " && s.Cells(col, row, 80).rfind(text, 0) == 0) {
            s.Click(col, row);
            return;
          }
      ADD_FAILURE() << "no " << text << " on the screen";
    };
  };
  struct Case {
    const char* what;
    const char* text;   // what is clicked
    bool closes;        // else the "no marks" box comes
  };
  const Case cases[] = {
      {"the close mark", "\u25A0", true},
      {"Done", "Done", true},
      {"Cancel", "Cancel", true},
      {"Delete", "Delete", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<testing::KitScreen::Step> steps{Keys({Alt('B')}), clickOn(c.text)};
    if (!c.closes) steps.insert(steps.end(), {Keys({kEnter}), Keys({Alt('D')})});   // the box, then Done
    RunViewer(steps);
    ASSERT_GE(screen_.Shots().size(), 3u);
    ASSERT_TRUE(ShotHas(1, "Browse For Messages")) << screen_.Shots()[1];
    if (c.closes) {
      EXPECT_FALSE(ShotHas(2, "Browse For Messages")) << screen_.Shots()[2];
      EXPECT_EQ(NumberIn(2), "1");
    } else {
      EXPECT_TRUE(ShotHas(2, "No records are marked for deletion.")) << screen_.Shots()[2];
    }
    EXPECT_EQ(Numbers(), (Rows{"1", "2", "3"}));
  }
}

// A damaged record among the rows (a text length past its record, no NUL, string lengths past
// their fields) is shown cut to its fields, between its neighbours as they are.
TEST_F(Browsing, ADamagedRecordAmongTheRowsIsShownCutToItsFields) {
  MakeBase({{"1"}, {"2"}, {"3"}});
  ASSERT_TRUE(Base().FindKeyExact(3, NumTextToKey("2")));
  const std::int32_t ref = Base().CurrentRef();
  std::vector<std::uint8_t> bad(200, 'A');
  for (int i = 0; i < 4; ++i) bad[static_cast<std::size_t>(i)] = 0;
  bad[4] = 1;      // the number "2", as the keys have it
  bad[5] = '2';
  bad[12] = 200;   // reference and subject lengths past their fields
  bad[20] = 200;
  bad[178] = 0x88;   // a text length of 5,000 in a record of 200 bytes
  bad[179] = 0x13;
  Base().Lock();
  engine::IsamPutVarRec(Base().Handle(), ref, bad.data(), static_cast<std::uint16_t>(bad.size()));
  ASSERT_TRUE(engine::IsamOK) << engine::IsamError;
  Base().Unlock();
  Base().GoFirst();
  RunViewer({Keys({Alt('B')}), Keys({kEsc})});
  ASSERT_GE(screen_.Shots().size(), 2u);
  EXPECT_EQ(ListIn(1), (Rows{"1", "2", "3"})) << screen_.Shots()[1];
  for (int row = 2; row <= 24; ++row)   // no field runs into the next
    EXPECT_EQ(screen_.ShotRow(1, row).find(std::string(26, 'A')), std::string::npos) << screen_.ShotRow(1, row);
}

TEST_F(Browsing, DeleteWithoutMarksOrDeclinedDeletesNothing) {
  MakeBase({{"1"}, {"2"}, {"3"}});
  // Delete with no mark; then a mark, Delete answered No (the mark stays), and Cancel.
  RunViewer({Keys({Alt('B')}), Keys({Alt('L')}), Keys({kEnter}), Keys({kSpace}), Keys({Alt('L')}), Keys({'n'}),
             Keys({Alt('C')})});
  ASSERT_GE(screen_.Shots().size(), 8u);
  EXPECT_TRUE(ShotHas(2, "No records are marked for deletion.")) << screen_.Shots()[2];
  EXPECT_TRUE(ShotHas(5, "Are you sure you want to delete ALL marked records?")) << screen_.Shots()[5];
  EXPECT_EQ(ListIn(6), (Rows{"*1", "2", "3"})) << screen_.Shots()[6];
  EXPECT_EQ(Numbers(), (Rows{"1", "2", "3"}));
  EXPECT_TRUE(ShotHas(7, "Messages: 3")) << screen_.Shots()[7];
}

TEST_F(Browsing, AMarkedMessageWhosePlaceAnotherStationReusedIsNotDeleted) {
  MakeBase({{"1"}, {"2"}, {"3"}});
  const std::int32_t marked = [this] {
    std::int32_t ref = 0;
    Base().FindKeyEntry(3, ref, NumTextToKey("2"));
    return ref;
  }();
  std::int32_t reused = 0;
  // Marks 2 and 3. Then the other station deletes 2 and writes 9 of the same size, which takes
  // 2's place in the data file; the group delete must delete 3 alone.
  auto otherStation = [&](testing::KitScreen& s) {
    std::vector<std::uint8_t> buffer(sizeof(MessageRec));
    auto& old = *reinterpret_cast<MessageRec*>(buffer.data());
    Base().ReadRecord(marked, old);
    Base().DeleteRecord(marked, old);
    EXPECT_TRUE(engine::IsamOK) << engine::IsamError;
    reused = AddOne({"9"});
    s.Keys({Alt('L')});
  };
  RunViewer({Keys({Alt('B')}), Keys({kDown, kSpace, kSpace}), otherStation, Keys({'y'}), Keys({kEnter}),
             Keys({Alt('D')})});
  ASSERT_EQ(reused, marked) << "the new message did not take the freed place";
  ASSERT_GE(screen_.Shots().size(), 6u);
  EXPECT_TRUE(ShotHas(4, "1 marked message was changed or deleted by another user and")) << screen_.Shots()[4];
  EXPECT_EQ(ListIn(5), (Rows{"1", "9"})) << screen_.Shots()[5];
  EXPECT_EQ(Numbers(), (Rows{"1", "9"}));
}

TEST_F(Browsing, AnEmptyListCanBeLeftAndTheViewerGoesOn) {
  for (bool emptyFromStart : {true, false}) {
    SCOPED_TRACE(emptyFromStart ? "empty base" : "every row deleted");
    MakeBase(emptyFromStart ? std::vector<Msg>{} : std::vector<Msg>{{"1"}, {"2"}});
    std::vector<testing::KitScreen::Step> steps{Keys({Alt('B')})};
    if (!emptyFromStart) {
      steps.push_back(Keys({kSpace, kSpace, Alt('L')}));
      steps.push_back(Keys({'y'}));
    }
    steps.push_back(Keys({kSpace, kDown, Alt('L')}));   // nothing to mark: the no-marks box
    steps.push_back(Keys({kEnter}));
    steps.push_back(Keys({kEsc}));
    steps.push_back(Keys({Alt('X')}));
    RunViewer(steps);
    const std::size_t list = emptyFromStart ? 1 : 3;
    ASSERT_GE(screen_.Shots().size(), list + 4);
    EXPECT_TRUE(ListIn(list).empty()) << screen_.Shots()[list];
    EXPECT_FALSE(ShotHas(list, "No records found")) << screen_.Shots()[list];
    EXPECT_TRUE(ShotHas(list + 1, "No records are marked for deletion.")) << screen_.Shots()[list + 1];
    EXPECT_TRUE(ShotHas(list + 3, "Messages: 0")) << screen_.Shots()[list + 3];
    EXPECT_EQ(NumberIn(list + 4), "");
    EXPECT_TRUE(Numbers().empty());
    base_.reset();
  }
}

TEST_F(Browsing, RowsShowTheDateAsMonthDayYearWhateverTheSetting) {
  Program().settings->dateFormat = kDateDdNnnYy;
  MakeBase({{"1", "NONE", "Dated", "Ann", "Bob"}});
  screen_.Steps({});
  auto dlg = BrowseForMessagesInit(Base());
  ASSERT_TRUE(dlg);
  dlg->Browser().RebuildPage(1);
  const std::string row = dlg->Browser().Row(1).lines.at(0);
  // Blank, mark, blank, then number 8, reference 8, conference 14, subject, from and to 26 each.
  EXPECT_EQ(row.substr(0, 3 + 9 + 9 + 15), "   1        NONE     MAIN           ");
  EXPECT_EQ(row.substr(3 + 9 + 9 + 15 + 27 * 3, 9), "05-17-24 ") << row;
}

TEST_F(Browsing, TheBrowserSettingOrTheQuestionChoosesTheBrowser) {
  MakeBase({{"1"}, {"2"}, {"3"}});
  struct Case {
    std::uint8_t setting;
    std::vector<kit::KeyWord> choose;   // the answer to Choose Browser, when asked
    bool enhanced;
  };
  const Case cases[] = {
      {kBrowserStandard, {}, false},
      {kBrowserEnhanced, {}, true},
      {kBrowserPrompt, {Alt('S')}, false},
      {kBrowserPrompt, {Alt('E')}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.setting) + (c.enhanced ? " enhanced" : " standard"));
    Program().settings->browser = c.setting;
    std::vector<testing::KitScreen::Step> steps{Keys({Alt('B')})};
    if (!c.choose.empty()) steps.push_back(Keys(c.choose));
    // The standard browser makes the chosen row the viewer's message; the enhanced one does not.
    steps.push_back(Keys({kDown, kDown, kEnter}));
    if (c.enhanced) steps.push_back(Keys({Alt('D')}));
    RunViewer(steps);
    const std::size_t asked = 1, list = c.choose.empty() ? 1 : 2;
    ASSERT_GE(screen_.Shots().size(), list + 2);
    EXPECT_EQ(ShotHas(asked, "Choose Browser"), !c.choose.empty()) << screen_.Shots()[asked];
    EXPECT_EQ(ShotHas(list, "Sorted by"), !c.enhanced) << screen_.Shots()[list];
    EXPECT_EQ(ShotHas(list, "Delete"), c.enhanced) << screen_.Shots()[list];
    EXPECT_EQ(NumberIn(screen_.Shots().size() - 1), c.enhanced ? "1" : "3");
    EXPECT_EQ(Numbers(), (Rows{"1", "2", "3"}));
  }
}

}  // namespace
}  // namespace lettrium::app::test
