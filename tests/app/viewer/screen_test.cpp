// tests/app/viewer/screen_test.cpp: the viewer's screen: the date field and the sort marker in
// every date format, the Sort command moving the marker, the bottom line and the marker drawn
// with the controls, and the Print and Search commands opening their dialogs and coming back.
#include <gtest/gtest.h>

#include "platform/kit/keys.h"
#include "tests/app/viewer/viewer_fixture.h"

namespace lettrium::app::test {
namespace {


class Screen : public ViewerTest {
 protected:
  // The cell of a shot at (row, column), both from 1, as UTF-8.
  std::string CellIn(std::size_t shot, int row, int col) const {
    const std::string line = screen_.ShotRow(shot, row);
    // Walk the UTF-8 text to the column.
    std::size_t at = 0;
    for (int c = 1; c < col && at < line.size(); ++c) {
      ++at;
      while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) ++at;
    }
    if (at >= line.size()) return " ";
    std::size_t end = at + 1;
    while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) ++end;
    return line.substr(at, end - at);
  }
  static constexpr const char* kMarker = "\u2666";   // 04h
  static constexpr const char* kFirst = "\u00B2";    // FDh
};

TEST_F(Screen, TheDateFieldAndTheSortMarkerStandWhereTheDateFormatPutsThem) {
  struct Case {
    std::uint8_t format;
    int key;
    int markerRow, markerCol;
    const char* date;   // as the field shows 05-17-24
  };
  const Case cases[] = {
      {kDateMmDdYy, 9, 5, 53, "05-17-24"},  {kDateDdMmYy, 9, 5, 53, "17-05-24"},
      {kDateDdNnnYy, 9, 5, 52, "17-May-24"}, {kDateMmDdYy, 1, 3, 56, "05-17-24"},
      {kDateMmDdYy, 3, 2, 11, "05-17-24"},  {kDateMmDdYy, 6, 4, 11, "05-17-24"},
      {kDateMmDdYy, 11, 7, 11, "05-17-24"}, {kDateMmDdYy, 4, 2, 29, "05-17-24"},
      {kDateMmDdYy, 5, 2, 48, "05-17-24"},  {kDateMmDdYy, 7, 5, 11, "05-17-24"},
      {kDateMmDdYy, 8, 6, 11, "05-17-24"},  {kDateMmDdYy, 10, 3, 11, "05-17-24"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("format " + std::to_string(c.format) + " key " + std::to_string(c.key));
    Program().settings->dateFormat = c.format;
    MakeBase({{"1"}});
    Base().SetCurrentKeyNr(c.key);
    RunViewer({});
    ASSERT_FALSE(screen_.Shots().empty());
    EXPECT_EQ(CellIn(0, c.markerRow, c.markerCol), kMarker) << screen_.Shots()[0];
    // Key 1 (conference, then number) marks the number too.
    EXPECT_EQ(CellIn(0, 2, 11), c.key == 1 ? kFirst : (c.key == 3 ? kMarker : " "));
    const int len = static_cast<int>(std::string(c.date).size());
    const std::string row5 = screen_.ShotRow(0, 5);
    EXPECT_NE(row5.find(std::string("[") + c.date + "]"), std::string::npos) << row5;
    EXPECT_EQ(CellIn(0, 5, 63 - len - 1), "[") << row5;
    base_.reset();
  }
}

TEST_F(Screen, SortMovesTheMarkerAndTheOrder) {
  MakeBase({{"1", "NONE", "Charlie"}, {"2", "NONE", "Alpha"}, {"3", "NONE", "Bravo"}});
  // Sort by subject (its hot letter), O&k; then Next.
  RunViewer({Keys({Alt('T')}), Keys({Alt('J'), Alt('K')}), Keys({Alt('X')})});
  ASSERT_GE(screen_.Shots().size(), 4u);
  EXPECT_TRUE(ShotHas(1, "Sorting Field")) << screen_.Shots()[1];
  EXPECT_EQ(CellIn(2, 4, 11), kMarker) << screen_.Shots()[2];
  EXPECT_EQ(CellIn(2, 3, 56), " ");
  EXPECT_EQ(NumberIn(2), "2");   // Alpha
  EXPECT_EQ(NumberIn(3), "3");   // Bravo
}

TEST_F(Screen, TheBottomLineAndTheSortMarkerAreDrawnWithTheControls) {
  MakeBase({{"1"}, {"2"}});
  Base().SetCurrentKeyNr(6);
  // The client wiped; then a key the text window takes: the dialog draws its controls again.
  RunViewer({[this](testing::KitScreen& s) {
               running_->Clear();
               s.Keys({kit::key::kRight});
             },
             Keys({kEsc})});
  ASSERT_GE(screen_.Shots().size(), 2u);
  const std::string bottom = screen_.ShotRow(1, 25);
  EXPECT_NE(bottom.find("Database: BASE.DAT"), std::string::npos) << screen_.Shots()[1];
  EXPECT_NE(bottom.find("Messages: 2"), std::string::npos) << bottom;
  EXPECT_NE(bottom.find("Lettrium v1.05"), std::string::npos) << bottom;
  EXPECT_EQ(CellIn(1, 4, 11), kMarker) << screen_.Shots()[1];
  EXPECT_EQ(NumberIn(1), "1");
}

TEST_F(Screen, PrintAndSearchOpenTheirDialogsAndComeBack) {
  MakeBase({{"1"}, {"2"}});
  RunViewer({Keys({Alt('X')}), Keys({Alt('P')}), Keys({kEsc}), Keys({Alt('H')}), Keys({kEsc})});
  ASSERT_GE(screen_.Shots().size(), 6u);
  EXPECT_TRUE(ShotHas(2, "Print Messages")) << screen_.Shots()[2];
  EXPECT_EQ(NumberIn(3), "2") << screen_.Shots()[3];
  EXPECT_TRUE(ShotHas(4, "Select Search Type")) << screen_.Shots()[4];
  EXPECT_EQ(NumberIn(5), "2") << screen_.Shots()[5];
}

}  // namespace
}  // namespace lettrium::app::test
