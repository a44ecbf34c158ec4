// Tests of the progress window: the bar, the percentage, the count line, Escape.
#include "common/progress_window.h"

#include <gtest/gtest.h>

#include "tests/support/kit_screen.h"

namespace lettrium::common {
namespace {

using testing::KitScreen;
namespace keys = screen::keys;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The boxes for a 19 x 70 area centred on 25 rows: upper client 9..70 by 6..11, lower 9..70 by 15..20.
TEST(ProgressWindow, CountsUpInBarPercentageAndCountLine) {
  KitScreen s;
  ProgressWindow p(" Decompressing ", "Lettrium", "QWK Import", "Importing message ", " of ", " total messages.");
  EXPECT_EQ(s.Cells(8, 5, 3), "┌──");
  EXPECT_NE(s.Row(5).find(" Decompressing "), std::string::npos);
  EXPECT_EQ(s.Cells(11, 8, 2), "0%");
  EXPECT_EQ(s.Cells(65, 8, 4), "100%");
  EXPECT_EQ(s.Cells(14, 8, 50), Repeat("▒", 50));
  EXPECT_EQ(s.Cells(8 + 41, 19, 18), "[Escape] to Cancel");
  EXPECT_EQ(s.Cells(8 + 39, 16, 22), "       Lettrium       ");
  EXPECT_EQ(s.Cells(8 + 39, 17, 22), "      QWK Import      ");

  struct Case { std::uint32_t done, total; int bar; const char* percent; const char* count; };
  const Case cases[] = {
      {0, 0, 0, "Percent Complete = 0%", "Importing message 0 of 0 total messages."},
      {5, 120, 2, "Percent Complete = 4%", "Importing message 5 of 120 total messages."},
      {37, 100, 18, "Percent Complete = 37%", "Importing message 37 of 100 total messages."},
      {4000000000u, 4000000000u, 50, "Percent Complete = 100%", "Importing message 4000000000 of 4000000000 total messages."},
      // More done than the total (records another station added meanwhile): the bar stays in its track.
      {150, 100, 50, "Percent Complete = 100%", "Importing message 150 of 100 total messages."},
  };
  const std::string pastTheTrack = s.Cells(64, 8, 8);
  for (const Case& c : cases) {
    ASSERT_TRUE(p.Update(c.done, c.total));
    EXPECT_EQ(s.Cells(64, 8, 8), pastTheTrack) << c.done << "/" << c.total;
    // The bar grows over the empty track (callers count up).
    EXPECT_EQ(s.Cells(14, 8, 50), Repeat("■", c.bar) + Repeat("▒", 50 - c.bar)) << c.done << "/" << c.total;
    EXPECT_NE(s.Row(10).find(c.percent), std::string::npos) << s.Row(10);
    EXPECT_NE(s.Row(7).find(c.count), std::string::npos) << s.Row(7);
  }
}

TEST(ProgressWindow, EscapeCancelsAndOtherKeysAreSwallowed) {
  KitScreen s;
  ProgressWindow p("T", "a", "b", "Done ", "", "");
  s.Type("x");
  EXPECT_TRUE(p.Update(1, 10));
  EXPECT_EQ(s.Script().Pending(), 0u);
  EXPECT_NE(s.Row(7).find(" Done 1 "), std::string::npos);   // without "of" texts: label and count
  s.Keys({keys::kEsc});
  EXPECT_FALSE(p.Update(2, 10));
}

TEST(ProgressWindow, SetLineWritesLabelAndTextAndTheBoxesGoAway) {
  KitScreen s;
  {
    ProgressWindow p("T", "a", "b", "", "", "");
    p.SetLine("Database Name:", "MAIL.DAT", 2);
    EXPECT_EQ(s.Cells(10, 16, 23), "Database Name: MAIL.DAT");
    EXPECT_EQ(s.Attr(10, 16), 0x1F);
    EXPECT_EQ(s.Attr(25, 16), 0x1E);
  }
  EXPECT_EQ(s.Text(), std::string(25, '\n'));
}

}  // namespace
}  // namespace lettrium::common
