// Tests of the run-time error window and the program's exit handler.
#include "common/runtime_error_window.h"

#include <gtest/gtest.h>

#include "platform/heap/heap.h"
#include "platform/rtl/run_error.h"
#include "tests/support/kit_screen.h"

namespace lettrium::common {
namespace {

using testing::KitScreen;
namespace keys = screen::keys;

TEST(RunTimeError, ShowsAddressCodeAndTextThenEndsWithTheErrorsCode) {
  struct Case { std::uint16_t code; const char* message; };
  // 300 stands for a code without a text of its own, which must still give a box with a message.
  const Case cases[] = {{200, "Message = Division by zero"}, {300, "Message = Unknown Error!"}};
  for (const Case& c : cases) {
    KitScreen s;
    // The screen starts full of text, so the shaded first row checked below proves that the
    // handler painted over what the program had left. PutText counts rows from 0, hence row - 1.
    for (int row = 1; row <= 25; ++row) s.Screen().PutText(row - 1, 0, std::string(80, 'x'), 0x1E);
    s.Steps({[](KitScreen& k) { k.Keys({keys::kEnter}); }});
    const int exitCode = rtl::RunProgram([&] {
      InstallExitProcHandler();
      rtl::RaiseRunErrorAt(c.code, rtl::ErrorAddress{5, 1234});
    });
    EXPECT_EQ(exitCode, c.code);   // a failure never ends as a success
    EXPECT_FALSE(rtl::ErrorAddr().has_value());
    ASSERT_EQ(s.Shots().size(), 1u);
    const std::string& shot = s.Shots()[0];
    // Each shade character takes three bytes in UTF-8, so a row of 80 is 240 bytes. The replace
    // swaps all 240 spaces for them, leaving just the 80 shade characters.
    EXPECT_EQ(s.ShotRow(0, 1), std::string(240, ' ').replace(0, 240, [] {
      std::string r; for (int i = 0; i < 80; ++i) r += "░"; return r; }()));
    EXPECT_NE(shot.find(" Error! "), std::string::npos);
    EXPECT_NE(shot.find("│  A run-time error has occurred.  Please write down the"), std::string::npos);
    EXPECT_NE(shot.find("│  Address = 5:1234"), std::string::npos);
    EXPECT_NE(shot.find(std::string("│  Code = ") + std::to_string(c.code)), std::string::npos);
    EXPECT_NE(shot.find(std::string("│  ") + c.message), std::string::npos) << c.message;
    EXPECT_EQ(s.Text(), std::string(25, '\n'));   // a plain screen for DOS
  }
}

TEST(RunTimeError, TheBoxIsShownWhenTheHeapIsSpent) {
  KitScreen s;
  s.Steps({[](KitScreen& k) { k.Keys({keys::kEnter}); }});
  // Read before the budget is cut, so that the check after the inner block can show that leaving
  // the scope put the same value back.
  const std::size_t budget = heap::Budget();
  int exitCode = -1;
  {
    const heap::ScopedBudget spent(0);
    exitCode = rtl::RunProgram([] {
      InstallExitProcHandler();
      rtl::RaiseRunErrorAt(203, rtl::ErrorAddress{5, 1234});
    });
    EXPECT_EQ(heap::MemAvail(), 0u);   // the box's grant ended with it
  }
  EXPECT_EQ(heap::Budget(), budget);
  EXPECT_EQ(exitCode, 203);
  ASSERT_EQ(s.Shots().size(), 1u);
  EXPECT_NE(s.Shots()[0].find("│  Code = 203"), std::string::npos);
  EXPECT_NE(s.Shots()[0].find("│  Message = Heap overflow error"), std::string::npos);
}

TEST(RunTimeError, AHaltShowsNoBoxKeepsItsCodeAndStillClearsTheScreen) {
  KitScreen s;
  s.Screen().PutText(3, 3, "left over", 0x1E);
  int later = 0;
  // The exit procedure below captures nothing, so it reaches the local counter through this static
  // pointer.
  static int* laterPtr;
  laterPtr = &later;
  const int exitCode = rtl::RunProgram([] {
    rtl::ExitProc() = [] { ++*laterPtr; };   // installed before: must still run
    InstallExitProcHandler();
    InstallExitProcHandler();                 // a second install changes nothing
    // A halt carries a code but no run-time error. No key is lined up here, as no box may appear
    // to wait for one.
    rtl::Halt(3);
  });
  EXPECT_EQ(exitCode, 3);
  // Exactly one call: the earlier procedure is neither lost when the handler takes its place nor
  // run twice because of the second install.
  EXPECT_EQ(later, 1);
  EXPECT_TRUE(s.Shots().empty());
  EXPECT_EQ(s.Text(), std::string(25, '\n'));
}

}  // namespace
}  // namespace lettrium::common
