// platform/kit/date_time.cpp: day numbers, times and their picture texts.
#include "platform/kit/date_time.h"

#include <cctype>
#include <ctime>

namespace lettrium::kit {
namespace {

// Converts dates and times between numbers, their parts and text laid out under a picture. Dates
// pass through a March-based day count that DaysFromCivil computes and DateToDmy undoes, with
// kEpoch as the shift between that count and the kit's day numbers. The text functions walk the
// picture run by run, and a run's position in the picture is also its position in the text, so
// literals in the input are skipped unchecked. The parsers end in DmyToDate or HmsToTime, which do
// the final range check.
constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days from 1 March of year 0 of the proleptic Gregorian calendar (civil-from-days style).
std::int64_t DaysFromCivil(int y, int m, int d) {
  // January and February count as the end of the year before, which puts the leap day last: 29
  // February 2024 becomes year 2023, day 365 counted from 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = static_cast<int>(y - era * 400);
  // Months run from March as 0. March to July and August to December each hold 153 days, so the
  // integer division gives the days before the month: 31 for April, 61 for May.
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

const std::int64_t kEpoch = DaysFromCivil(1600, 1, 1);

// A run of the same picture letter starting at i; returns its length.
std::size_t RunLength(std::string_view picture, std::size_t i) {
  std::size_t n = 1;
  while (i + n < picture.size() && picture[i + n] == picture[i]) ++n;
  return n;
}

// Writes value right-aligned with zeros into n positions; '*' when it does not fit.
void PutNumber(std::string& out, std::size_t at, std::size_t n, int value) {
  std::string digits = std::to_string(value);
  if (digits.size() > n) {
    for (std::size_t k = 0; k < n; ++k) out[at + k] = '*';
    return;
  }
  digits.insert(0, n - digits.size(), '0');
  out.replace(at, n, digits);
}

// Kept apart from -1 and from the -2 that the parsers start with.
constexpr int kNotDigits = -3;

// Reads the digits of positions at..at+n of text; blanks are ignored. -1: no digit at all;
// kNotDigits: a character that is neither digit nor blank.
int GetNumber(std::string_view text, std::size_t at, std::size_t n) {
  int value = 0;
  bool any = false;
  for (std::size_t k = at; k < at + n; ++k) {
    const char c = k < text.size() ? text[k] : ' ';
    if (c == ' ') continue;
    if (c < '0' || c > '9') return kNotDigits;
    value = value * 10 + (c - '0');
    any = true;
  }
  return any ? value : -1;
}

bool BlankUnder(std::string_view picture, std::string_view text, bool (*isPos)(char)) {
  for (std::size_t i = 0; i < picture.size(); ++i) {
    if (!isPos(picture[i])) continue;
    if (i < text.size() && text[i] != ' ') return false;
  }
  return true;
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int month, int year) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool ValidDate(int day, int month, int year) {
  return year >= 1600 && year <= 3999 && day >= 1 && day <= DaysInMonth(month, year);
}

std::int32_t DmyToDate(int day, int month, int year) {
  if (!ValidDate(day, month, year)) return kBadDate;
  return static_cast<std::int32_t>(DaysFromCivil(year, month, day) - kEpoch);
}

void DateToDmy(std::int32_t date, int& day, int& month, int& year) {
  // Day 0 is 584328 in the March-based count: era 3, doe 146037, yoe 399, doy 306, mp 10, which
  // comes back as 1 January 1600.
  const std::int64_t z = date + kEpoch;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int doe = static_cast<int>(z - era * 146097);
  // Takes out the leap days so far before dividing by 365. For 29 February 2024 doe is 8765: (8765
  // - 6) / 365 gives 23, where a plain 8765 / 365 would give 24.
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int>(yoe + era * 400) + (month <= 2);
}

int DayOfWeek(std::int32_t date) { return static_cast<int>((date + 6) % 7); }  // 1600-01-01: Saturday

std::int32_t HmsToTime(int hours, int minutes, int seconds) {
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59)
    return kBadTime;
  return hours * 3600 + minutes * 60 + seconds;
}

void TimeToHms(std::int32_t time, int& hours, int& minutes, int& seconds) {
  hours = time / 3600;
  minutes = time / 60 % 60;
  seconds = time % 60;
}

bool IsDatePictureChar(char c) { return c == 'm' || c == 'd' || c == 'y' || c == 'n' || c == 'N'; }
bool IsTimePictureChar(char c) { return c == 'h' || c == 'm' || c == 's' || c == 't'; }

std::string DateToDateString(std::string_view picture, std::int32_t date) {
  std::string out(picture);
  const bool bad = date < kMinDate || date > kMaxDate;
  int day = 0, month = 0, year = 0;
  if (!bad) DateToDmy(date, day, month, year);
  for (std::size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    if (!IsDatePictureChar(c)) { ++i; continue; }
    const std::size_t n = RunLength(picture, i);
    if (bad) {
      out.replace(i, n, n, ' ');
    } else if (c == 'm') {
      PutNumber(out, i, n, month);
    } else if (c == 'd') {
      PutNumber(out, i, n, day);
    } else if (c == 'y') {
      // Fewer than four places show the year within its century: under "yy" 2024 is 24 and 2005 is
      // 05.
      PutNumber(out, i, n, n < 4 ? year % 100 : year);
    } else {
      const char* name = kMonthNames[month - 1];
      for (std::size_t k = 0; k < n; ++k) {
        const char ch = k < 3 ? name[k] : ' ';
        out[i + k] = c == 'N' ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
      }
    }
    i += n;
  }
  return out;
}

std::int32_t DateStringToDate(std::string_view picture, std::string_view text) {
  // -2 means the picture has no such part, -1 that the part is there but blank or unreadable; the
  // two are treated differently at the end.
  int day = -2, month = -2, year = -2;
  for (std::size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    if (!IsDatePictureChar(c)) { ++i; continue; }
    const std::size_t n = RunLength(picture, i);
    if (c == 'n' || c == 'N') {
      std::string name;
      for (std::size_t k = i; k < i + n && k < text.size(); ++k)
        if (text[k] != ' ') name += static_cast<char>(std::toupper(static_cast<unsigned char>(text[k])));
      month = -1;
      for (int m = 0; m < 12; ++m) {
        std::string candidate = kMonthNames[m];
        for (char& ch : candidate) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // At least three letters are needed, and the compare fails on a name longer than the
        // candidate, so just the full three-letter name matches, in either case.
        if (!name.empty() && candidate.compare(0, name.size(), name) == 0 && name.size() >= 3) month = m + 1;
      }
    } else {
      const int v = GetNumber(text, i, n);
      if (v == kNotDigits) return kBadDate;
      if (c == 'm') month = v;
      if (c == 'd') day = v;
      if (c == 'y') {
        year = v;
        // 79 becomes 2079 and 80 becomes 1980; a blank year stays -1 and is refused below.
        if (v >= 0 && n < 4) year = v < 80 ? 2000 + v : 1900 + v;
      }
    }
    i += n;
  }
  // A blank part refuses the whole date. A part absent from the picture gets a default, except the
  // month.
  if (day == -1 || month == -1 || year == -1) return kBadDate;
  if (month == -2) return kBadDate;
  if (day == -2) day = 1;
  if (year == -2) {
    int d, m;
    DateToDmy(Today(), d, m, year);
  }
  // The parts may still not form a date: 30 February, or 29 February when the current year was
  // filled in and is not a leap year, gives kBadDate here.
  return DmyToDate(day, month, year);
}

bool DateStringIsBlank(std::string_view picture, std::string_view text) {
  return BlankUnder(picture, text, IsDatePictureChar);
}

std::string TimeToTimeString(std::string_view picture, std::int32_t time) {
  std::string out(picture);
  const bool bad = time < 0 || time >= kSecondsPerDay;
  // A marker anywhere in the picture switches the hours to 12-hour form, even when it comes after
  // them.
  const bool twelve = picture.find('t') != std::string_view::npos;
  int h = 0, m = 0, s = 0;
  if (!bad) TimeToHms(time, h, m, s);
  for (std::size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    if (!IsTimePictureChar(c)) { ++i; continue; }
    const std::size_t n = RunLength(picture, i);
    if (bad) {
      out.replace(i, n, n, ' ');
    } else if (c == 'h') {
      // Hours 0 and 12 both show as 12, and 13 as 1; the marker tells the halves of the day apart.
      PutNumber(out, i, n, twelve ? (h % 12 == 0 ? 12 : h % 12) : h);
    } else if (c == 'm') {
      PutNumber(out, i, n, m);
    } else if (c == 's') {
      PutNumber(out, i, n, s);
    } else {
      const char* marker = h < 12 ? "am" : "pm";
      for (std::size_t k = 0; k < n; ++k) out[i + k] = k < 2 ? marker[k] : ' ';
    }
    i += n;
  }
  return out;
}

std::int32_t TimeStringToTime(std::string_view picture, std::string_view text) {
  int h = -2, m = -2, s = -2;
  int pm = -1;   // -1: no marker, 0 am, 1 pm
  for (std::size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    if (!IsTimePictureChar(c)) { ++i; continue; }
    const std::size_t n = RunLength(picture, i);
    if (c == 't') {
      // Just the first letter counts, in either case; a blank or another character in its place
      // refuses the time.
      const char first = i < text.size() ? static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))) : ' ';
      if (first == 'a') pm = 0;
      else if (first == 'p') pm = 1;
      else return kBadTime;
    } else {
      const int v = GetNumber(text, i, n);
      if (v == kNotDigits) return kBadTime;
      if (c == 'h') h = v;
      if (c == 'm') m = v;
      if (c == 's') s = v;
    }
    i += n;
  }
  if (h < 0) return kBadTime;   // hours are required
  // Seconds after blank minutes are refused, while minutes absent from the picture count 0.
  if (m == -1 && s >= 0) return kBadTime;
  if (m < 0) m = 0;
  if (s < 0) s = 0;
  if (pm >= 0) {
    if (h < 1 || h > 12) return kBadTime;
    // 12 am becomes 0, 12 pm stays 12 and 1 pm becomes 13.
    h = h % 12 + (pm == 1 ? 12 : 0);
  }
  return HmsToTime(h, m, s);
}

bool TimeStringIsBlank(std::string_view picture, std::string_view text) {
  for (std::size_t i = 0; i < picture.size(); ++i) {
    const char c = picture[i];
    // 't' is left out, so text with nothing but its am/pm marker filled in still counts as blank.
    if (c != 'h' && c != 'm' && c != 's') continue;
    if (i < text.size() && text[i] != ' ') return false;
  }
  return true;
}

std::int32_t Today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return DmyToDate(tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
}

std::int32_t CurrentTime() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // localtime_r can report second 60 for a leap second, which HmsToTime would turn into kBadTime.
  return HmsToTime(tm.tm_hour, tm.tm_min, tm.tm_sec % 60);
}

}  // namespace lettrium::kit
