// Tests of the kit's day numbers, times and their picture texts.
#include "platform/kit/date_time.h"

#include <gtest/gtest.h>

namespace lettrium::kit {
namespace {

TEST(DayNumbers, CoverSixteenHundredToThreeNineNineNine) {
  struct Case { int d, m, y; std::int32_t day; };
  // Day 0 is 1 January 1600, so 1 March is 31 + 29 = 60. Four hundred years hold 146097 days,
  // which puts 29 February 2000 at 146097 + 31 + 28 = 146156. 1900 is no leap year, so its 29
  // February is refused.
  const Case cases[] = {
      {1, 1, 1600, 0},         {31, 12, 3999, 876581},  {1, 3, 1600, 60},   // 1600 is a leap year
      {29, 2, 2000, 146156},   {31, 12, 1899, 109572},
      {29, 2, 1900, kBadDate}, {31, 4, 2020, kBadDate}, {1, 1, 1599, kBadDate},
      {1, 1, 4000, kBadDate},  {0, 1, 2000, kBadDate},  {1, 13, 2000, kBadDate},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DmyToDate(c.d, c.m, c.y), c.day) << c.d << "." << c.m << "." << c.y;
    // A refused date has no day number to turn back.
    if (c.day == kBadDate) continue;
    int d = 0, m = 0, y = 0;
    DateToDmy(c.day, d, m, y);
    // Packing day, month and year into one number checks all three at once: 29 February 2000
    // becomes 29022000.
    EXPECT_EQ(d * 1000000 + m * 10000 + y, c.d * 1000000 + c.m * 10000 + c.y) << c.day;
  }
  // Every day of the range round-trips (a sample every 97 days keeps this fast).
  for (std::int32_t day = kMinDate; day <= kMaxDate; day += 97) {
    int d = 0, m = 0, y = 0;
    DateToDmy(day, d, m, y);
    ASSERT_EQ(DmyToDate(d, m, y), day);
  }
  // 4 for Thursday fits a count from Sunday as 0 and equally one from Monday as 1.
  EXPECT_EQ(DayOfWeek(DmyToDate(31, 12, 2026)), 4);   // a Thursday
}

TEST(DatePictures, ConvertBothWays) {
  // Day and month differ, and both are 12 or less, so a picture that swapped them would yield
  // another valid date and fail the comparison.
  const std::int32_t day = DmyToDate(5, 3, 1994);
  struct Case { const char* picture; const char* text; };
  const Case cases[] = {
      {"mm-dd-yy", "03-05-94"}, {"dd-mm-yy", "05-03-94"}, {"dd-nnn-yy", "05-Mar-94"},
      {"mm/dd/yyyy", "03/05/1994"}, {"dd-NNN-yyyy", "05-MAR-1994"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateToDateString(c.picture, day), c.text) << c.picture;
    EXPECT_EQ(DateStringToDate(c.picture, c.text), day) << c.picture;
  }
  // A bad date keeps the separators and the width of the picture, so a form can show it as an
  // empty field.
  EXPECT_EQ(DateToDateString("mm-dd-yy", kBadDate), "  -  -  ");
}

TEST(DatePictures, RefuseTextsThatAreNoDate) {
  struct Case { const char* picture; const char* text; std::int32_t want; };
  // The two-digit years are tested at both edges: 79 reads as 2079 and 80 as 1980, 99 as 1999 and
  // 00 as 2000.
  const Case cases[] = {
      {"mm-dd-yy", "02-30-94", kBadDate},     // no such day
      {"mm-dd-yy", "13-01-94", kBadDate},
      {"mm-dd-yy", "  -  -  ", kBadDate},     // blank
      {"mm-dd-yy", "0a-01-94", kBadDate},     // not digits
      {"dd-nnn-yy", "01-Xyz-94", kBadDate},
      {"mm-dd-yy", " 2- 9-03", DmyToDate(9, 2, 2003)},   // blanks before digits are fine
      {"mm-dd-yy", "01-01-79", DmyToDate(1, 1, 2079)},   // the two-digit window
      {"mm-dd-yy", "01-01-80", DmyToDate(1, 1, 1980)},
      {"mm-dd-yy", "12-31-99", DmyToDate(31, 12, 1999)},
      {"mm-dd-yy", "01-01-00", DmyToDate(1, 1, 2000)},
      {"mm-dd-yy", "06-15-50", DmyToDate(15, 6, 2050)},
      {"dd-nnn-yy", "01-mar-94", DmyToDate(1, 3, 1994)},  // names match in either case
  };
  for (const Case& c : cases) EXPECT_EQ(DateStringToDate(c.picture, c.text), c.want) << c.text;
  // A blank text and a wrong one both convert to kBadDate; this call tells them apart. One digit
  // is enough to make the text not blank.
  EXPECT_TRUE(DateStringIsBlank("mm-dd-yy", "  -  -  "));
  EXPECT_FALSE(DateStringIsBlank("mm-dd-yy", "  - 1-  "));
}

TEST(TimePictures, ConvertBothWaysAndRefuseBadTimes) {
  struct Case { const char* picture; std::int32_t time; const char* text; };
  // Times are seconds since midnight: 13 * 3600 + 7 * 60 is 13:07, or 01:07 pm. 12 * 60 is twelve
  // minutes past midnight, which the 12-hour clock writes as 12:12 am.
  const Case cases[] = {
      {"hh:mm", 13 * 3600 + 7 * 60, "13:07"},
      {"hh:mm:ss", 23 * 3600 + 59 * 60 + 59, "23:59:59"},
      {"hh:mm:ss", 0, "00:00:00"},
      {"hh:mm tt", 13 * 3600 + 7 * 60, "01:07 pm"},
      {"hh:mm tt", 12 * 60, "12:12 am"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimeToTimeString(c.picture, c.time), c.text) << c.picture;
    EXPECT_EQ(TimeStringToTime(c.picture, c.text), c.time) << c.text;
  }
  struct Bad { const char* picture; const char* text; };
  // An hour of 13 is refused beside a pm mark, and blank minutes are refused when seconds follow
  // them; only blank seconds at the end are let through below.
  const Bad bad[] = {{"hh:mm", "24:00"}, {"hh:mm", "12:60"}, {"hh:mm", "  :  "}, {"hh:mm", "1x:00"},
                     {"hh:mm tt", "13:00 pm"}, {"hh:mm:ss", "10:  :30"}};
  for (const Bad& b : bad) EXPECT_EQ(TimeStringToTime(b.picture, b.text), kBadTime) << b.text;
  EXPECT_EQ(TimeStringToTime("hh:mm:ss", "10:30:  "), 10 * 3600 + 30 * 60);   // missing seconds count 0
  // The am mark does not count as content: without digits the text is still blank.
  EXPECT_TRUE(TimeStringIsBlank("hh:mm tt", "  :   am"));
}

}  // namespace
}  // namespace lettrium::kit
