// Tests of the line modes, the plain-screen routines and the DOS call.
#include "common/screen_modes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/dos/dos.h"
#include "platform/rtl/run_error.h"
#include "platform/screen/headless.h"
#include "platform/screen/screen.h"
#include "platform/screen/text_output.h"
#include "tests/support/faulty_host_files.h"
#include "tests/support/scratch_dir.h"

namespace lettrium::common {
namespace {

using screen::Cell;

class ScreenModesTest : public ::testing::Test {
 protected:
  // The device has 50 rows unless a derived fixture says otherwise, while the screen itself starts
  // with 25. The text output state is reached through free functions, so it is reset here to keep
  // one test's window and attribute out of the next.
  explicit ScreenModesTest(int deviceRows = 50) : backend_(deviceRows), screen_(backend_) {
    old_ = screen::SetCurrent(&screen_);
    screen::ResetTextOutput();
  }
  // The previous screen is made current again before screen_ is destroyed, so the global pointer
  // does not outlive its target.
  ~ScreenModesTest() override { screen::SetCurrent(old_); }
  // Must stay declared before screen_, which is constructed from it and so has to be destroyed
  // first.
  screen::HeadlessBackend backend_;
  screen::Screen screen_;
  screen::Screen* old_ = nullptr;
};

TEST_F(ScreenModesTest, EachLineModeSwitchesAndSwitchesBack) {
  // 25 comes last because the screen starts in that mode; this way it is tested as a real switch
  // back from 50.
  for (std::uint8_t lines : {28, 43, 50, 25}) {
    // The marked cell and the hidden cursor are set anew for each mode, so every switch has to
    // clear the one and reset the other.
    screen_.Put(10, 10, Cell{'x', 0x4F});
    screen_.SetCursorShape(screen::CursorShape::kHidden);
    ASSERT_TRUE(VgaPresent(lines)) << int(lines);
    ASSERT_TRUE(SetVideoLines(lines)) << int(lines);
    EXPECT_EQ(screen_.Rows(), lines);
    EXPECT_EQ(screen_.At(10, 10), Cell{});
    EXPECT_EQ(screen_.GetCursorShape(), screen::CursorShape::kNormal);
    EXPECT_EQ(screen::WindowBottom(), lines);
    screen_.Update();
    EXPECT_EQ(backend_.FrameRows(), lines);
  }
  EXPECT_TRUE(VgaFound());
}

TEST_F(ScreenModesTest, OtherLineCountsChangeNothing) {
  // 30 rows would fit on this 50-row device, so its refusal shows that the count must be a known
  // mode, not merely one that fits.
  for (std::uint8_t lines : {0, 24, 26, 30, 51}) {
    screen_.Put(3, 3, Cell{'k', 0x1E});
    EXPECT_FALSE(SetVideoLines(lines)) << int(lines);
    EXPECT_EQ(screen_.Rows(), 25);
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(screen_.At(3, 3), (Cell{'k', 0x1E}));
  }
}

class SmallTerminalTest : public ScreenModesTest {
 protected:
  // 30 rows lie between two modes: 28 fits, 43 and 50 do not.
  SmallTerminalTest() : ScreenModesTest(30) {}
};

TEST_F(SmallTerminalTest, AModeWithMoreRowsThanTheTerminalIsNotShown) {
  EXPECT_TRUE(VgaPresent());
  EXPECT_TRUE(VgaPresent(28));
  EXPECT_FALSE(VgaPresent(43));
  EXPECT_FALSE(VgaPresent(50));
  screen_.Put(0, 0, Cell{'k', 0x1E});
  EXPECT_FALSE(SetVideoLines(43));
  EXPECT_EQ(screen_.Rows(), 25);
  EXPECT_EQ(screen_.At(0, 0), (Cell{'k', 0x1E}));
  EXPECT_TRUE(SetVideoLines(28));
}

TEST_F(ScreenModesTest, FillCoversTheTopTwentyFiveRowsWithoutScrolling) {
  ASSERT_TRUE(SetVideoLines(50));
  // Rows count from 0 here, so row 25 is the 26th, the first one below the area that is filled.
  screen_.PutText(25, 0, "below", 0x07);
  screen_.PutText(0, 0, "top", 0x70);
  ScreenFillChar(176, 7, 0);
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < screen::kColumns; ++c)
      ASSERT_EQ(screen_.At(r, c), (Cell{176, 0x07})) << r << "," << c;
  EXPECT_EQ(screen_.At(25, 0).ch, 'b');   // rows past 25 are left alone
  EXPECT_EQ(screen::WindowBottom(), 25);
  ScreenFillChar(' ', 14 + 16, 1);        // a foreground above 15 blinks
  // Foreground 30 is 14 plus the blink bit: 0x80 + background 1 * 16 + 14 = 0x9E. This is the last
  // cell filled, where ordinary output could scroll the screen.
  EXPECT_EQ(screen_.At(24, 79), (Cell{' ', 0x9E}));
}

TEST_F(ScreenModesTest, RestoreScreenLeavesAPlainClearedScreen) {
  ScreenFillChar(176, 15, 4);
  screen_.SetCursorShape(screen::CursorShape::kHidden);
  RestoreScreen();
  for (int r = 0; r < 25; ++r) ASSERT_EQ(screen_.At(r, 40), Cell{}) << r;
  EXPECT_EQ(screen::TextAttr(), 0x07);
  EXPECT_EQ(screen::WindowBottom(), 25);
  EXPECT_EQ(screen_.GetCursorShape(), screen::CursorShape::kNormal);
  EXPECT_EQ(screen_.CursorRow(), 0);
  EXPECT_EQ(screen_.CursorCol(), 0);
}

TEST(DosCall, AnswersTheVersionAndRefusesOtherFunctions) {
  DosCallBlock block;
  block.bx = 0x1234;
  ClearDosCallBlock(block);
  EXPECT_EQ(block.bx, 0);
  EXPECT_EQ(block.ds, kDataSegment);
  EXPECT_EQ(block.es, kDataSegment);

  // Has to come before the next lines, which expect both procedure pointers to be set and then
  // call through them.
  LowDevUnitInit();
  ASSERT_NE(DosCall(), nullptr);
  ASSERT_NE(DosVersion(), nullptr);
  // Function 30h, in the high byte of AX, asks for the DOS version; the major number comes back in
  // the low byte. Carry is set beforehand so that the check sees the call clear it.
  block.ax = 0x3000;
  block.flags = kCarryFlag;
  DosCall()(block);
  EXPECT_EQ(block.flags & kCarryFlag, 0);
  EXPECT_EQ(block.ax, DosVersion()());
  EXPECT_GE(block.ax & 0xFF, 3);   // DOS 3 or later: commit is there

  ClearDosCallBlock(block);
  // Function 3Dh, open file, is real in DOS but not answered here: carry set and AX = 1 is the DOS
  // error for an invalid function.
  block.ax = 0x3D00;
  DosCall()(block);
  EXPECT_NE(block.flags & kCarryFlag, 0);
  EXPECT_EQ(block.ax, 1);
}

}  // namespace
}  // namespace lettrium::common

namespace lettrium::common {
namespace {

class AppendLineTest : public ScreenModesTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    std::string dosDir;
    ASSERT_EQ(dos::HostPathToDos(dir_.Path().string(), dosDir), dos::kErrNone);
    // log_ is the DOS name handed to the code under test, while HostLog reads the same file by its
    // host path.
    log_ = dosDir + "\\LOG.TXT";
  }
  std::string HostLog() { return testing::ReadHostFile(dir_.Path() / "LOG.TXT"); }

  testing::ScratchDir dir_;
  std::string log_;
};

TEST_F(AppendLineTest, CreatesTheFileThenAppendsOverAnEndingCtrlZ) {
  EXPECT_TRUE(AppendLineToFile(log_, "first"));
  EXPECT_EQ(HostLog(), "first\r\n");
  // The temporary stream is destroyed at the end of this statement, so the Ctrl-Z is on disk
  // before the next append opens the file.
  std::ofstream(dir_.Path() / "LOG.TXT", std::ios::app | std::ios::binary) << "\x1a";
  EXPECT_TRUE(AppendLineToFile(log_, "second"));
  EXPECT_TRUE(AppendLineToFile(log_, ""));
  EXPECT_EQ(HostLog(), "first\r\nsecond\r\n\r\n");
}

TEST_F(AppendLineTest, AFileThatCannotBeMadeGivesFalseAndShowsNothing) {
  // "\LOG.TXT" has 8 characters: cutting 7 keeps the backslash for a new subdirectory, cutting 8
  // leaves the bare directory name.
  const std::string cases[] = {
      log_.substr(0, log_.size() - 7) + "NODIR\\LOG.TXT",   // a directory that does not exist
      log_.substr(0, log_.size() - 8),                       // the directory itself
  };
  for (const std::string& name : cases) {
    EXPECT_FALSE(AppendLineToFile(name, "line")) << name;
    screen_.Update();
    EXPECT_EQ(backend_.Text(), std::string(25, '\n')) << name;
    EXPECT_FALSE(backend_.Starved()) << name;   // no box waited for a key
  }
}

TEST_F(AppendLineTest, AFullDiskIsADiskWriteError) {
  dos::FaultyHostFiles faulty(dos::RealHost(), {{dos::FaultOp::kWrite, 1, 0, true, true}});
  dos::ScopedHost scoped(faulty);
  // Unlike a file that cannot be made, which gives false, a failed write is raised as a run-time
  // error and must be caught here.
  try {
    AppendLineToFile(log_, "a line that does not fit");
    ADD_FAILURE() << "no run-time error";
  } catch (const rtl::RunError& e) {
    EXPECT_EQ(e.Code(), rtl::kErrDiskWrite);
  }
  // Confirms that the error came from the planted write fault and not from something earlier.
  EXPECT_TRUE(faulty.Fired());
}

}  // namespace
}  // namespace lettrium::common
