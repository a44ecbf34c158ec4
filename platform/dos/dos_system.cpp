// platform/dos/dos_system.cpp: DOS version, date and time (from the run time's clock, so a
// test's clock reaches the program through 2Ah and 2Ch too), packed stamps, environment and
// command line.
#include "platform/dos/dos.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/rtl/clock.h"

namespace lettrium::dos {
namespace {

// The list lives in a function-local static, so it is built on first use; element 0 holds what
// ParamStr(1) returns.
std::vector<std::string>& Arguments() {
  static std::vector<std::string> args;
  return args;
}

}  // namespace

DosError SetShareRetry(std::uint16_t, std::uint16_t) { return kErrNone; }

std::uint16_t DosVersion() { return 0x1606; }

DosDate GetDate() {
  rtl::CalendarDate date;
  rtl::TimeOfDay time;
  rtl::Clock().Now(date, time);
  return {date.year, date.month, date.day, date.dayOfWeek};
}

DosTime GetTime() {
  rtl::CalendarDate date;
  rtl::TimeOfDay time;
  rtl::Clock().Now(date, time);
  return {time.hour, time.minute, time.second, time.hundredths};
}

// Date is year-1980 in bits 9-15, month in 5-8, day in 0-4; time is hour in 11-15, minute in 5-10,
// half seconds in 0-4. 2024-03-15 13:45:31 packs to 0x586F and 0x6DAF, and unpacks with second 30.
void PackDosDateTime(const DateTime& dt, std::uint16_t& time, std::uint16_t& date) {
  int year = dt.year;
  int month = dt.month, day = dt.day, hour = dt.hour, minute = dt.minute, second = dt.second;
  // Seven bits hold only 1980 to 2107. An outlying year replaces the whole stamp with the nearest
  // end, so 1979 does not wrap round to 2107.
  if (year < 1980) {
    year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  } else if (year > 2107) {
    year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 58;
  }
  date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((month & 0x0F) << 5) | (day & 0x1F));
  time = static_cast<std::uint16_t>(((hour & 0x1F) << 11) | ((minute & 0x3F) << 5) |
                                    ((second / 2) & 0x1F));
}

// Nothing is checked: date 0 gives month 0 and day 0 of 1980.
DateTime UnpackDosDateTime(std::uint16_t time, std::uint16_t date) {
  DateTime dt{};
  dt.year = static_cast<std::uint16_t>(1980 + (date >> 9));
  dt.month = static_cast<std::uint8_t>((date >> 5) & 0x0F);
  dt.day = static_cast<std::uint8_t>(date & 0x1F);
  dt.hour = static_cast<std::uint8_t>(time >> 11);
  dt.minute = static_cast<std::uint8_t>((time >> 5) & 0x3F);
  dt.second = static_cast<std::uint8_t>((time & 0x1F) * 2);
  return dt;
}

// The stamp is in local time. If localtime fails, the zeroed tm reads as year 1900, which
// PackDosDateTime raises to 1980-01-01 00:00.
void HostTimeToDos(std::int64_t hostTime, std::uint16_t& time, std::uint16_t& date) {
  const std::time_t t = static_cast<std::time_t>(hostTime);
  std::tm tm{};
  if (const std::tm* local = std::localtime(&t)) tm = *local;
  const DateTime dt{static_cast<std::uint16_t>(std::max(0, tm.tm_year + 1900)),
                    static_cast<std::uint8_t>(tm.tm_mon + 1),
                    static_cast<std::uint8_t>(tm.tm_mday),
                    static_cast<std::uint8_t>(tm.tm_hour),
                    static_cast<std::uint8_t>(tm.tm_min),
                    static_cast<std::uint8_t>(tm.tm_sec)};
  PackDosDateTime(dt, time, date);
}

// Reads the stamp as local time. mktime normalises odd fields, so date 0 becomes 1979-11-30.
std::int64_t DosTimeToHost(std::uint16_t time, std::uint16_t date) {
  // The last answer is kept: the host's conversion looks at its zone file on every call, and
  // the members of one archive mostly share a stamp. Keyed on the zone setting as well.
  struct Last {
    std::uint16_t time = 0, date = 0;
    std::string zone;
    // Keeps the initial zeros from passing for a stored answer to stamp 0/0.
    bool valid = false;
    std::int64_t host = 0;
  };
  static Last last;
  const char* zoneVar = std::getenv("TZ");
  const std::string_view zone = zoneVar != nullptr ? zoneVar : "\x01";   // "\x01": not set
  if (last.valid && last.time == time && last.date == date && last.zone == zone) return last.host;
  const DateTime dt = UnpackDosDateTime(time, date);
  std::tm tm{};
  tm.tm_year = dt.year - 1900;
  tm.tm_mon = dt.month - 1;
  tm.tm_mday = dt.day;
  tm.tm_hour = dt.hour;
  tm.tm_min = dt.minute;
  tm.tm_sec = dt.second;
  // Lets mktime decide whether summer time applies on that date; 0 would shift summer stamps by
  // the zone's offset.
  tm.tm_isdst = -1;
  // The zone is copied because the view points into the environment, which may change before the
  // next call.
  last = {time, date, std::string(zone), true, static_cast<std::int64_t>(std::mktime(&tm))};
  return last.host;
}

// An unset variable and an empty one look the same to the caller.
std::string GetEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value != nullptr ? std::string(value) : std::string();
}

// Replaces any earlier list and skips argv[0], which ParamStr(0) does not use.
void SetCommandLine(int argc, const char* const* argv) {
  std::vector<std::string>& args = Arguments();
  args.clear();
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
}

int ParamCount() { return static_cast<int>(Arguments().size()); }

// Index 0 is the running program's path in DOS form, or empty if it cannot be mapped; an index
// outside 0..ParamCount() also gives an empty string.
std::string ParamStr(int index) {
  if (index == 0) {
    std::string dos;
    return HostPathToDos(Host().ExecutablePath(), dos) == kErrNone ? dos : std::string();
  }
  if (index < 0 || index > ParamCount()) return {};
  return Arguments()[static_cast<std::size_t>(index - 1)];
}

}  // namespace lettrium::dos
