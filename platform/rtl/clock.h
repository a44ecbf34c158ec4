// platform/rtl/clock.h: the time of day, the date, the BIOS tick clock and the delay.
//
// Everything reads time through Clock(), a seam: production uses the host's clocks; a test puts
// a ManualClock in place (ScopedClock) to start at a chosen time of day (just before midnight,
// say) and to make Delay advance the time instead of waiting.
//
// The BIOS tick counter counts 1,193,180 / 65,536 (about 18.2) ticks a second since midnight,
// as the timer did; it wraps at midnight (1,573,040 ticks a day).
#pragma once

#include <cstdint>

namespace lettrium::rtl {

struct TimeOfDay {
  std::uint8_t hour = 0;        // 0..23
  std::uint8_t minute = 0;      // 0..59
  std::uint8_t second = 0;      // 0..59
  std::uint8_t hundredths = 0;  // 0..99
  bool operator==(const TimeOfDay&) const = default;
};

struct CalendarDate {
  std::uint16_t year = 1980;    // 1980..2099
  std::uint8_t month = 1;       // 1..12
  std::uint8_t day = 1;         // 1..31
  std::uint8_t dayOfWeek = 2;   // 0 = Sunday
  bool operator==(const CalendarDate&) const = default;
};

inline constexpr std::uint32_t kTicksPerDay = 1573040;
inline constexpr std::uint32_t kMsPerDay = 86400000;

class ClockSource {
 public:
  ClockSource() = default;
  ClockSource(const ClockSource&) = delete;
  ClockSource& operator=(const ClockSource&) = delete;
  virtual ~ClockSource() = default;

  virtual std::uint64_t MonotonicMs() = 0;               // never goes back
  virtual void Now(CalendarDate& date, TimeOfDay& time) = 0;  // local date and time
  virtual void SleepMs(std::uint32_t ms) = 0;
};

ClockSource& Clock();

// Puts another clock in use until the end of a scope (tests).
class ScopedClock {
 public:
  explicit ScopedClock(ClockSource& use);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  ClockSource* previous_;
};

// A clock that stands still until told to move; SleepMs moves it.
class ManualClock final : public ClockSource {
 public:
  ManualClock(CalendarDate date, TimeOfDay time);
  std::uint64_t MonotonicMs() override { return monotonicMs_; }
  void Now(CalendarDate& date, TimeOfDay& time) override;
  void SleepMs(std::uint32_t ms) override { Advance(ms); }
  void Advance(std::uint32_t ms);  // moves both clocks; the date follows midnight

 private:
  std::uint64_t monotonicMs_ = 0;
  CalendarDate date_;
  std::uint32_t msOfDay_ = 0;
};

TimeOfDay TimeNow();
CalendarDate DateToday();
std::uint32_t MsSinceMidnight();   // from the time of day, in steps of 10 ms as DOS gave it
std::uint32_t BiosTicks();         // ticks since midnight
void Delay(std::uint32_t ms);      // waits ms milliseconds

// Day of the week (0 = Sunday) of a date of the Gregorian calendar.
std::uint8_t DayOfWeek(int year, int month, int day);

}  // namespace lettrium::rtl
