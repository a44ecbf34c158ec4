// platform/rtl/clock.cpp
#include "platform/rtl/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace lettrium::rtl {

namespace {

// Supplies wall time, monotonic time and sleeping through one replaceable clock source. Clock()
// returns the current source, at first the host's, and ScopedClock swaps in another until its
// scope ends. The time, date, tick and delay functions all go through Clock(), so a swap changes
// them together. ManualClock keeps its own date and time of day, which Advance moves, so callers
// can run on a controlled time. The current source is a plain global pointer without locking.
class HostClock final : public ClockSource {
 public:
  std::uint64_t MonotonicMs() override {
    using namespace std::chrono;
    // The steady clock ignores changes to the system time, but its starting point is arbitrary:
    // only differences between two readings mean anything.
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  void Now(CalendarDate& date, TimeOfDay& time) override {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    // Taken from the same reading as the seconds, so both describe one instant.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    // The C library counts years from 1900 and months from 0, so 124 and 0 become January 2024.
    date.year = static_cast<std::uint16_t>(tm.tm_year + 1900);
    date.month = static_cast<std::uint8_t>(tm.tm_mon + 1);
    date.day = static_cast<std::uint8_t>(tm.tm_mday);
    date.dayOfWeek = static_cast<std::uint8_t>(tm.tm_wday);
    time.hour = static_cast<std::uint8_t>(tm.tm_hour);
    time.minute = static_cast<std::uint8_t>(tm.tm_min);
    // A leap second may be reported as 60; it is held at 59 to keep the field in range.
    time.second = static_cast<std::uint8_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    time.hundredths = static_cast<std::uint8_t>(ms / 10);
  }
  void SleepMs(std::uint32_t ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

HostClock gHostClock;
ClockSource* gClock = &gHostClock;

// `month` must be 1..12, as it indexes the table. 2000 is a leap year, 1900 is not.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

ClockSource& Clock() { return *gClock; }

// Only the address is kept, so `use` must outlive the scope.
ScopedClock::ScopedClock(ClockSource& use) : previous_(gClock) { gClock = &use; }
ScopedClock::~ScopedClock() { gClock = previous_; }

// 01:02:03.04 is stored as 3,723,040 ms. The caller's day of the week is replaced by the computed
// one.
ManualClock::ManualClock(CalendarDate date, TimeOfDay time)
    : date_(date),
      msOfDay_(((time.hour * 60u + time.minute) * 60u + time.second) * 1000u +
               time.hundredths * 10u) {
  date_.dayOfWeek = DayOfWeek(date_.year, date_.month, date_.day);
}

void ManualClock::Now(CalendarDate& date, TimeOfDay& time) {
  date = date_;
  const std::uint32_t s = msOfDay_ / 1000;
  time.hour = static_cast<std::uint8_t>(s / 3600);
  time.minute = static_cast<std::uint8_t>(s / 60 % 60);
  time.second = static_cast<std::uint8_t>(s % 60);
  time.hundredths = static_cast<std::uint8_t>(msOfDay_ % 1000 / 10);
}

void ManualClock::Advance(std::uint32_t ms) {
  monotonicMs_ += ms;
  // Summed in 64 bits because a large step added to the time of day could overflow 32.
  std::uint64_t total = static_cast<std::uint64_t>(msOfDay_) + ms;
  // Each pass carries one midnight into the date, so a step may span several days; 10 ms after
  // 23:59:59.99 on 31 December is 1 January of the next year.
  while (total >= kMsPerDay) {
    total -= kMsPerDay;
    if (++date_.day > DaysInMonth(date_.year, date_.month)) {
      date_.day = 1;
      if (++date_.month > 12) {
        date_.month = 1;
        ++date_.year;
      }
    }
  }
  msOfDay_ = static_cast<std::uint32_t>(total);
  date_.dayOfWeek = DayOfWeek(date_.year, date_.month, date_.day);
}

TimeOfDay TimeNow() {
  CalendarDate d;
  TimeOfDay t;
  Clock().Now(d, t);
  return t;
}

CalendarDate DateToday() {
  CalendarDate d;
  TimeOfDay t;
  Clock().Now(d, t);
  return d;
}

std::uint32_t MsSinceMidnight() {
  const TimeOfDay t = TimeNow();
  // Built from hundredths, so the result moves in steps of 10 ms.
  return ((t.hour * 60u + t.minute) * 60u + t.second) * 1000u + t.hundredths * 10u;
}

// Noon, 43,200,000 ms, gives tick 786,520. The divisor carries an extra factor of 1000 because the
// input is in milliseconds.
std::uint32_t BiosTicks() {
  // 1,193,180 / 65,536 ticks a second; 64-bit so the product does not overflow.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(MsSinceMidnight()) * 1193180u /
                                    65536000u) % kTicksPerDay;
}

void Delay(std::uint32_t ms) {
  if (ms > 0) Clock().SleepMs(ms);
}

std::uint8_t DayOfWeek(int year, int month, int day) {
  // Sakamoto's method.
  static constexpr int kOffset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the previous year, so a leap day falls at that year's end.
  if (month < 3) year -= 1;
  // 0 is Sunday, matching the host's numbering. For 1 January 2000 the sum is 1999 + 499 - 19 + 4
  // + 0 + 1 = 2484, which leaves 6, a Saturday.
  return static_cast<std::uint8_t>((year + year / 4 - year / 100 + year / 400 +
                                    kOffset[month - 1] + day) % 7);
}

}  // namespace lettrium::rtl
