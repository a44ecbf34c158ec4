// Tests of the AUTOEXEC.BAT edit: the new text, the user's answers, and what failures leave.
#include "install/autoexec_edit.h"

#include <gtest/gtest.h>

#include "platform/screen/screen.h"
#include "tests/install/install_fixture.h"
#include "install/copy_step.h"
#include "tests/support/faulty_host_files.h"
#include "tests/support/kit_screen.h"

namespace lettrium::install {
namespace {

using lettrium::testing::KitScreen;
using testing::InstallFixture;
namespace fs = std::filesystem;
namespace keys = screen::keys;

// Checks the AUTOEXEC.BAT change at two levels: the text edit alone, from a table of old and
// wanted texts, and the whole step against a scratch drive C:. The step tests go through Run,
// which plays one answer per box and returns the screens, and then compare the files left on the
// drive. The failure test puts a fault-injecting host under the same step. The destination is
// D:\MAIL throughout, which is where the expected line comes from.
constexpr char kPrefix[] = "SET LETTRIUM=";
constexpr char kLine[] = "SET LETTRIUM=D:\\MAIL";

TEST(EditedAutoexec, PutsTheLineFirstAndDropsEveryOtherLineForTheVariable) {
  // 408 characters, so a line cut to a 255-character buffer would show.
  const std::string longLine = "PATH=C:\\" + std::string(400, 'X');
  struct Case { const char* what; std::string old, want; };
  // The prefix matches anywhere in a line and includes the equals sign: "REM SET LETTRIUM=X" goes,
  // while "SET LETTRIUMX=1" stays.
  const Case cases[] = {
      {"an earlier installation's line goes", "@ECHO OFF\r\nSET LETTRIUM=C:\\OLD\r\nPATH=C:\\DOS\r\n",
       "SET LETTRIUM=D:\\MAIL\r\n@ECHO OFF\r\nPATH=C:\\DOS\r\n"},
      {"inside a longer line, and in any letter case", "REM SET LETTRIUM=X\r\nset lettrium=c:\\old\r\nSET LETTRIUMX=1\r\n",
       "SET LETTRIUM=D:\\MAIL\r\nSET LETTRIUMX=1\r\n"},
      {"an empty file becomes one line", "", "SET LETTRIUM=D:\\MAIL\r\n"},
      {"a last line without its line end gets one", "PROMPT $P$G", "SET LETTRIUM=D:\\MAIL\r\nPROMPT $P$G\r\n"},
      {"lone LF and CR end lines; empty lines stay", "A\nB\rC\r\n\r\nD", "SET LETTRIUM=D:\\MAIL\r\nA\r\nB\r\nC\r\n\r\nD\r\n"},
      {"a long line stays whole", longLine + "\r\n", "SET LETTRIUM=D:\\MAIL\r\n" + longLine + "\r\n"},
      {"Ctrl-Z ends the text", "A\r\n\x1a", "SET LETTRIUM=D:\\MAIL\r\nA\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(EditedAutoexec(c.old, kPrefix, kLine), c.want) << c.what;
}

class AutoexecStep : public InstallFixture {
 protected:
  // The flag is set after the row is assigned, since the assignment would overwrite it.
  AutoexecStep() : state_(ProductTable(StandardProducts())) {
    state_.row = state_.table.Row(kLettriumRow);
    state_.row.setWanted = true;
    state_.destination = "D:\\MAIL";
  }
  // Runs the step answering each box with the key given; returns every box's screen.
  // "\r" is Enter, any other text is typed.
  std::vector<std::string> Run(const std::vector<std::string>& answers) {
    KitScreen s;
    std::vector<KitScreen::Step> steps;
    for (const std::string& a : answers) {
      steps.push_back([a](KitScreen& ks) {
        if (a == "\r") ks.Keys({keys::kEnter});
        else ks.Type(a);
      });
    }
    s.Steps(steps);
    InstAutoexecStep(state_);
    EXPECT_FALSE(s.Script().Starved()) << "a box more than answered";
    return s.Shots();
  }
  // Shared by every Run of one test, so a later Run starts from whatever state the earlier one
  // left.
  InstallState state_;
};

bool Shows(const std::string& shot, const std::string& text) { return shot.find(text) != std::string::npos; }

TEST_F(AutoexecStep, YesWritesTheLineFirstAndKeepsTheOldFileAsAutoexecOld) {
  const std::string old = "@ECHO OFF\r\nSET LETTRIUM=C:\\OLD\r\n";
  Put(C() / "AUTOEXEC.BAT", old);
  // A backup from an earlier run must be replaced; it may neither stop the step nor survive it.
  Put(C() / "AUTOEXEC.OLD", "a stale backup");
  const std::vector<std::string> shots = Run({"y", "\r"});
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_TRUE(Shows(shots[0], kLine));
  EXPECT_TRUE(Shows(shots[0], "Do you want me to make this change?"));
  EXPECT_TRUE(Shows(shots[1], "Done!"));
  EXPECT_EQ(Get(C() / "AUTOEXEC.BAT"), "SET LETTRIUM=D:\\MAIL\r\n@ECHO OFF\r\n");
  EXPECT_EQ(Get(C() / "AUTOEXEC.OLD"), old);
  EXPECT_FALSE(fs::exists(C() / "AUTOEXEC.$$$"));
}

TEST_F(AutoexecStep, NoChangesNothingAndAMissingFileIsNotMade) {
  Put(C() / "AUTOEXEC.BAT", "PATH=C:\\DOS\r\n");
  // A single answer is enough: after No there is no closing box, or Run would report the script as
  // starved.
  Run({"n"});
  EXPECT_EQ(Get(C() / "AUTOEXEC.BAT"), "PATH=C:\\DOS\r\n");
  EXPECT_FALSE(fs::exists(C() / "AUTOEXEC.OLD"));
  fs::remove(C() / "AUTOEXEC.BAT");
  const std::vector<std::string> shots = Run({"y", "\r"});
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_TRUE(Shows(shots[1], "could not be found"));
  EXPECT_TRUE(Shows(shots[1], kLine));
  EXPECT_FALSE(fs::exists(C() / "AUTOEXEC.BAT"));
  EXPECT_FALSE(fs::exists(C() / "AUTOEXEC.OLD"));
}

TEST_F(AutoexecStep, AFailureAnywhereLeavesAutoexecBatAsItWasAndSaysWhatToAdd) {
  // A long file without its last line end: nothing of it may be lost.
  std::string old;
  // With the last line added below, the text comes to 43,901 bytes.
  for (int i = 0; i < 3000; ++i) old += "REM line " + std::to_string(i) + "\r\n";
  old += "PATH=C:\\DOS";
  struct Case {
    const char* what;
    std::vector<dos::Fault> faults;
    bool readOnly, holdOld;
    std::size_t boxes;          // the question, the error boxes, the box with the line
    // The new text where the backup was completed, the stale one where the backup itself failed:
    // an earlier backup outlives a failed replacement.
    std::string oldAfter;       // what AUTOEXEC.OLD holds afterwards
  };
  const std::string stale = "a stale backup";
  // The backup's copy writes in blocks; the new file is written in one.
  const int newFileWrite = static_cast<int>((old.size() + kCopyBufferBytes - 1) / kCopyBufferBytes) + 1;
  // The number in a fault says which call of that kind fails. The backup takes 43,901 /
  // kCopyBufferBytes writes, rounded up, so the write after those is the new file's; likewise
  // flush 1 is the backup's and flush 2 the new file's.
  const Case cases[] = {
      {"AUTOEXEC.BAT is read-only", {}, true, false, 2, old},
      {"the old backup cannot be erased", {}, false, true, 3, stale},
      {"the backup does not reach the disk", {{dos::FaultOp::kFlush, 1, dos::kErrWriteFault}}, false, false, 3, stale},
      {"writing the new file fails", {{dos::FaultOp::kWrite, newFileWrite, dos::kErrWriteFault}}, false, false, 2, old},
      {"the disk is full", {{dos::FaultOp::kWrite, newFileWrite, 0, true, true}}, false, false, 2, old},
      {"the new file does not reach the disk", {{dos::FaultOp::kFlush, 2, dos::kErrWriteFault}}, false, false, 2, old},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (void)dos::SetAttributes("C:\\AUTOEXEC.BAT", 0);
    // Both files are made anew for each case, as the one before may have replaced the backup or
    // left a read-only file. The result of clearing the attribute is dropped because the first
    // case has no file yet.
    fs::remove(C() / "AUTOEXEC.BAT");
    fs::remove(C() / "AUTOEXEC.OLD");
    Put(C() / "AUTOEXEC.BAT", old);
    Put(C() / "AUTOEXEC.OLD", stale);
    if (c.readOnly) {
      ASSERT_EQ(dos::SetAttributes("C:\\AUTOEXEC.BAT", dos::kAttrReadOnly), dos::kErrNone);
    }
    dos::Handle held = 0;
    if (c.holdOld) {
      // The open handle is what keeps the backup from being erased.
      ASSERT_EQ(dos::Open("C:\\AUTOEXEC.OLD", dos::kOpenRead | dos::kShareDenyNone, held), dos::kErrNone);
    }
    std::vector<std::string> shots;
    {
      // The scope ends before the files are checked, so the checks and the next case's preparation
      // run on the real host again.
      dos::FaultyHostFiles faulty(dos::RealHost(), c.faults);
      dos::ScopedHost use(faulty);
      // Enter alone accepts the question, so every box in these cases takes the same key.
      shots = Run(std::vector<std::string>(c.boxes, "\r"));
      // A fault that never fired would mean the call numbers in the table no longer match the
      // step, and the case would prove nothing.
      EXPECT_EQ(faulty.Fired(), !c.faults.empty());
    }
    // Closed only now, when the real host that opened the handle is current again, and before the
    // next case removes the file.
    if (c.holdOld) (void)dos::Close(held);
    // Compared inside EXPECT_TRUE so that a mismatch does not print both long texts.
    EXPECT_TRUE(Get(C() / "AUTOEXEC.BAT") == old) << "AUTOEXEC.BAT changed";
    EXPECT_TRUE(Get(C() / "AUTOEXEC.OLD") == c.oldAfter) << "AUTOEXEC.OLD holds " << Get(C() / "AUTOEXEC.OLD").size() << " bytes";
    EXPECT_FALSE(fs::exists(C() / "AUTOEXEC.$$$"));
    ASSERT_EQ(shots.size(), c.boxes);
    EXPECT_TRUE(Shows(shots.back(), kLine) && Shows(shots.back(), "manually")) << shots.back();
  }
}

}  // namespace
}  // namespace lettrium::install
