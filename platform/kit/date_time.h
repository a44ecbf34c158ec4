// platform/kit/date_time.h: the kit's day numbers, times of day and their texts under pictures.
//
// A day number counts days from 1 January 1600 (day 0) to 31 December 3999 (day 876581);
// -1 (kBadDate) is "no date". A time is seconds since midnight, 0..86399; -1 (kBadTime) is
// "no time".
//
// Date pictures: 'm' month digits, 'd' day digits, 'y' year digits (two or four), 'n' the
// month's name ("nnn" gives "Jan"; 'N' gives capitals, "JAN"); every other character is a
// literal. A two-digit year is read in the window 1980..2079 (QWK packets carry two-digit
// years from the 1980s on).
// Time pictures: 'h' hours, 'm' minutes, 's' seconds, 't' the am/pm marker ("t" gives a or p,
// "tt" am or pm); with a marker the hours are shown 1..12. Every other character is a literal.
// Picture positions of a value that does not fit are filled with '*'.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lettrium::kit {

inline constexpr std::int32_t kBadDate = -1;
inline constexpr std::int32_t kBadTime = -1;
inline constexpr std::int32_t kMinDate = 0;        // 1 January 1600
inline constexpr std::int32_t kMaxDate = 876581;   // 31 December 3999
inline constexpr std::int32_t kSecondsPerDay = 86400;

bool IsLeapYear(int year);
int DaysInMonth(int month, int year);   // 0 for a month outside 1..12
bool ValidDate(int day, int month, int year);

// Day number of a valid date in 1600..3999, else kBadDate.
std::int32_t DmyToDate(int day, int month, int year);
// REQUIRES: kMinDate <= date <= kMaxDate.
void DateToDmy(std::int32_t date, int& day, int& month, int& year);
// 0 = Sunday .. 6 = Saturday.
int DayOfWeek(std::int32_t date);

// Seconds since midnight, or kBadTime when a part is out of range.
std::int32_t HmsToTime(int hours, int minutes, int seconds);
void TimeToHms(std::int32_t time, int& hours, int& minutes, int& seconds);

// The text of a date under a picture; blanks in every picture position for kBadDate.
std::string DateToDateString(std::string_view picture, std::int32_t date);
// The day number a text gives under a picture, or kBadDate. A picture without a year takes
// the current year; without a day, day 1.
std::int32_t DateStringToDate(std::string_view picture, std::string_view text);
// True when every picture position of the text is blank (the literals do not count).
bool DateStringIsBlank(std::string_view picture, std::string_view text);

std::string TimeToTimeString(std::string_view picture, std::int32_t time);
// kBadTime when the text does not convert; missing minutes or seconds count 0.
std::int32_t TimeStringToTime(std::string_view picture, std::string_view text);
bool TimeStringIsBlank(std::string_view picture, std::string_view text);

// True for the characters that are picture positions of a date or of a time picture.
bool IsDatePictureChar(char c);
bool IsTimePictureChar(char c);

// Today's day number and the current time, from the host clock.
std::int32_t Today();
std::int32_t CurrentTime();

}  // namespace lettrium::kit
