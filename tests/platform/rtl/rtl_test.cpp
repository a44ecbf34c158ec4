// tests/platform/rtl/rtl_test.cpp: strings, the exit chain, the clocks and the case table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/clock.h"
#include "platform/rtl/country.h"
#include "platform/rtl/pstring.h"
#include "platform/rtl/run_error.h"

namespace lettrium::rtl {
namespace {

// These tests run the run-time support library through its public functions: bounded strings, the
// exit procedure chain, the clock functions and the upper-case table. The exit tests work on state
// shared by the whole process, since ExitProc, ExitCode and ErrorAddr are reached through
// functions and the saved links live in globals. The clock tests install a ManualClock through
// ScopedClock, so time moves only when Delay or Advance moves it.
TEST(PString, AssignmentAndAppendingCutAtCapacity) {
  PString<5> s("abcdefgh");
  EXPECT_EQ(s.View(), "abcde");
  s = "xy";
  s += "12345";
  EXPECT_EQ(s.View(), "xy123");
  // 300 characters are cut to 255, the most a single length byte can state. Appending to a string
  // that is already full must change nothing, so position 255 still holds a 'q'.
  ShortString big(std::string(300, 'q'));
  EXPECT_EQ(big.Length(), 255u);
  const ShortString joined = big + "tail";
  EXPECT_EQ(joined.Length(), 255u);
  EXPECT_EQ(joined.Char(255), 'q');
}

TEST(PString, PositionsCountFromOneAndOutsideReadsZero) {
  const PString<10> s("Hello");
  EXPECT_EQ(s.Char(1), 'H');
  EXPECT_EQ(s.Char(5), 'o');
  EXPECT_EQ(s.Char(0), '\0');
  EXPECT_EQ(s.Char(6), '\0');
}

TEST(PString, ComparesBytesUnsignedWithPrefixFirst) {
  EXPECT_LT(ShortString("AB"), ShortString("ABC"));
  // 0x80 is negative where char is signed, so a comparison of plain chars would put it before 'z'
  // (0x7A).
  EXPECT_LT(ShortString("z"), ShortString("\x80"));
  EXPECT_EQ(PString<3>("abc"), ShortString("abc"));
}

TEST(PString, StoredFormIsLengthThenCharactersThenZeros) {
  std::uint8_t bytes[5] = {9, 9, 9, 9, 9};
  // The buffer starts out full of nines, so the two zeros after "ab" can come only from Encode.
  PString<4>("ab").Encode(std::span<std::uint8_t, 5>(bytes));
  const std::uint8_t expected[5] = {2, 'a', 'b', 0, 0};
  EXPECT_TRUE(std::equal(bytes, bytes + 5, expected));
  const std::uint8_t damaged[] = {200, 'x', 'y', 'z'};  // length past both capacity and input
  EXPECT_EQ(PString<10>::Decode(damaged).View(), "xyz");
  EXPECT_EQ(PString<2>::Decode(damaged).View(), "xy");
}

std::vector<std::string> gCalls;
ExitProcedure gSavedFirst = nullptr;
ExitProcedure gSavedSecond = nullptr;
void FirstExit() {
  gCalls.push_back("first:" + std::to_string(ExitCode()));
  ExitProc() = gSavedFirst;
}
void SecondExit() {
  gCalls.push_back("second");
  ExitCode() = 7;
  ExitProc() = gSavedSecond;
}

TEST(ExitChain, RunsNewestFirstAndEachReinstallsItsPredecessor) {
  gCalls.clear();
  const int code = RunProgram([] {
    // Each procedure keeps the one installed before it, which makes the chain SecondExit,
    // FirstExit, null. Halt(3) starts it; SecondExit replaces the 3 with 7, so FirstExit logs
    // "first:7" and RunProgram returns 7.
    gSavedFirst = ExitProc();
    ExitProc() = FirstExit;
    gSavedSecond = ExitProc();
    ExitProc() = SecondExit;
    Halt(3);
  });
  EXPECT_EQ(gCalls, (std::vector<std::string>{"second", "first:7"}));
  EXPECT_EQ(code, 7);
  EXPECT_EQ(ExitProc(), nullptr);
}

TEST(ExitChain, RunErrorSetsCodeAndAddressForTheExitProcedures) {
  // Static storage lets the inner exit procedure reach these without a capture.
  static std::optional<ErrorAddress> seen;
  static int seenCode = 0;
  const int code = RunProgram([] {
    ExitProc() = [] {
      seen = ErrorAddr();
      seenCode = ExitCode();
      ErrorAddr().reset();  // as the error window does: no message of the run time's own
      ExitCode() = 0;
    };
    RaiseRunErrorAt(kErrDivisionByZero, {5, 1234});
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(seenCode, 200);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(*seen, (ErrorAddress{5, 1234}));
}

TEST(ExitChain, BadAllocIsAHeapOverflow) {
  const int code = RunProgram([] {
    ExitProc() = [] { ErrorAddr().reset(); };
    throw std::bad_alloc();
  });
  EXPECT_EQ(code, kErrHeapOverflow);
}

TEST(ManualClock, DelayCrossesMidnightIntoTheNextDay) {
  ManualClock clock({2026, 12, 31, 0}, {23, 59, 59, 50});
  ScopedClock use(clock);
  // The last time field is hundredths: 86399 s and 50 hundredths make 86399500 ms. The delay
  // brings that to 86401000, which is 1000 ms past midnight.
  EXPECT_EQ(MsSinceMidnight(), 86399500u);
  Delay(1500);
  EXPECT_EQ(TimeNow(), (TimeOfDay{0, 0, 1, 0}));
  // The starting weekday is given as 0, so the 5 cannot come from adding one to it; it has to
  // follow from the date.
  EXPECT_EQ(DateToday(), (CalendarDate{2027, 1, 1, 5}));  // a Friday
  EXPECT_EQ(clock.MonotonicMs(), 1500u);
}

TEST(ManualClock, BiosTicksCountAboutEighteenASecondAndWrapAtMidnight) {
  ManualClock clock({2024, 2, 28, 0}, {0, 0, 10, 0});
  ScopedClock use(clock);
  EXPECT_EQ(BiosTicks(), 182u);  // 10 s * 18.2065
  // From 10 s after midnight this goes to 10 ms before the next one, inside the last tick of the
  // day.
  clock.Advance(86400000 - 10000 - 10);
  EXPECT_EQ(BiosTicks(), kTicksPerDay - 1);
  clock.Advance(10);
  EXPECT_EQ(BiosTicks(), 0u);
  EXPECT_EQ(DateToday().day, 29);  // 2024 is a leap year
}

TEST(Country, UpperCaseTableOfTheCodePage) {
  struct Case { std::uint8_t in, out; };
  constexpr Case kCases[] = {{'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'1', '1'}, {0x81, 0x9A},
                             {0x82, 0x90}, {0x83, 'A'}, {0x84, 0x8E}, {0x87, 0x80}, {0x94, 0x99},
                             {0xA4, 0xA5}, {0x9A, 0x9A}, {0xE1, 0xE1}, {0xFF, 0xFF}};
  // The cast prints the failing code as a number; a uint8_t would be streamed as a character.
  for (const Case& c : kCases) EXPECT_EQ(UpCase(c.in), c.out) << int(c.in);
  EXPECT_EQ(UpCaseString("abc\x84z"), "ABC\x8EZ");
}

}  // namespace
}  // namespace lettrium::rtl
