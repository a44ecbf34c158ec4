// Tests of the file and directory routines over a DOS drive on a scratch directory.
#include "common/file_routines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>

#include "platform/dos/dos.h"
#include "platform/kit/command_processor.h"
#include "platform/rtl/run_error.h"
#include "tests/support/kit_screen.h"
#include "tests/support/scratch_dir.h"

namespace lettrium::common {
namespace {

using testing::KitScreen;
namespace fs = std::filesystem;
namespace keys = screen::keys;

// Runs the checked file and directory routines on a drive C: mapped onto a scratch directory, so
// that DOS paths in the calls and host paths in the checks reach the same files. A test lays out
// files through the host, calls a routine with a DOS name, then looks at the result, the host
// directory and the boxes a KitScreen recorded. The drive map is not held by the fixture object,
// so it is installed before each fixture test and cleared after it. Keys that answer a box must be
// queued before the call, because the box waits inside the routine.
class FileRoutines : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes the test body be skipped, so no test runs without its drive.
    ASSERT_TRUE(dir_.Ok());
    ASSERT_EQ(dos::ConfigureDrives("C=" + dir_.Path().string()), dos::kErrNone);
  }
  // Runs even after a failed assertion, and while dir_ still exists, since members are destroyed
  // only after it.
  void TearDown() override { (void)dos::ConfigureDrives(""); }
  void MakeFile(const std::string& name, const std::string& bytes = "data") {
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // a routine opens the file. A name such as TEMP/1.NDX needs its directory to exist already.
    std::ofstream(dir_.Path() / name) << bytes;
  }
  bool Exists(const std::string& name) const { return fs::exists(dir_.Path() / name); }
  // Answers every box with Enter and keeps what each showed.
  void AnswerBoxes(KitScreen& s, int count) {
    // One step answers one box. Steps left over do no harm: the erase test queues three and sees
    // one box.
    std::vector<KitScreen::Step> steps(static_cast<std::size_t>(count), [](KitScreen& k) { k.Keys({keys::kEnter}); });
    s.Steps(steps);
  }

  testing::ScratchDir dir_;
};

TEST_F(FileRoutines, EraseClearsReadOnlyAndReportsWhatCannotBeErased) {
  KitScreen s;
  AnswerBoxes(s, 3);
  MakeFile("RO.TXT");
  ASSERT_EQ(dos::SetAttributes("C:\\RO.TXT", dos::kAttrReadOnly), dos::kErrNone);
  EraseFileChecked("C:\\RO.TXT");
  EXPECT_FALSE(Exists("RO.TXT"));
  EraseFileChecked("C:\\MISSING.TXT");   // nothing to do, nothing shown
  EraseFileChecked("");
  EXPECT_TRUE(s.Shots().empty());
  fs::create_directory(dir_.Path() / "SUB");
  EraseFileChecked("C:\\SUB");           // a directory is no file: DOS refuses
  ASSERT_EQ(s.Shots().size(), 1u);
  EXPECT_NE(s.Shots()[0].find("Could not erase the file C:\\SUB."), std::string::npos);
  EXPECT_TRUE(Exists("SUB"));
}

TEST_F(FileRoutines, CloseReportsAFailedClose) {
  KitScreen s;
  AnswerBoxes(s, 1);
  dos::Handle h = 0;
  MakeFile("A.TXT");
  ASSERT_EQ(dos::Open("C:\\A.TXT", 0, h), dos::kErrNone);
  EXPECT_TRUE(CloseFileChecked(h));
  EXPECT_TRUE(s.Shots().empty());
  EXPECT_FALSE(CloseFileChecked(h));     // closed already: an invalid handle
  ASSERT_EQ(s.Shots().size(), 1u);
  EXPECT_NE(s.Shots()[0].find("Attempt to close file failed!"), std::string::npos);
}

TEST_F(FileRoutines, DeleteByMaskErasesTheMatchesAndNamesThem) {
  KitScreen s;
  fs::create_directory(dir_.Path() / "TEMP");
  std::vector<std::string> names;
  // The names list is shared by both calls, so the exact comparison after the second one also
  // relies on this one adding nothing.
  DeleteFilesByMask("C:\\TEMP\\*.*", dos::kAttrAnyFile, [&](const rtl::ShortString& n) { names.push_back(n.Str()); });
  EXPECT_TRUE(names.empty());            // an empty directory: nothing
  MakeFile("TEMP/CONTROL.DAT");
  MakeFile("TEMP/MESSAGES.DAT");
  MakeFile("TEMP/1.NDX");
  fs::create_directory(dir_.Path() / "TEMP" / "KEEP");
  DeleteFilesByMask("C:\\TEMP\\*.DAT", dos::kAttrAnyFile, [&](const rtl::ShortString& n) { names.push_back(n.Str()); });
  // A directory search promises no order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"C:\\TEMP\\CONTROL.DAT", "C:\\TEMP\\MESSAGES.DAT"}));
  EXPECT_TRUE(Exists("TEMP/1.NDX"));
  EXPECT_TRUE(Exists("TEMP/KEEP"));
  EXPECT_TRUE(s.Shots().empty());
}

TEST_F(FileRoutines, DeleteByMaskWithADriveOnlyErasesOnThatDrive) {
  KitScreen s;
  testing::ScratchDir other;
  ASSERT_TRUE(other.Ok());
  ASSERT_EQ(dos::ConfigureDrives("C=" + dir_.Path().string() + ";D=" + other.Path().string()), dos::kErrNone);
  MakeFile("OLD.TMP");
  std::ofstream(other.Path() / "OLD.TMP") << "keep";
  dos::SetCurrentDrive(2);   // D:, where a file of the same name lies
  std::vector<std::string> names;
  DeleteFilesByMask("C:*.TMP", dos::kAttrAnyFile, [&](const rtl::ShortString& n) { names.push_back(n.Str()); });
  // The reported name keeps the mask's prefix as written. A backslash after "C:" would name the
  // root instead of the drive's current directory.
  EXPECT_EQ(names, (std::vector<std::string>{"C:OLD.TMP"}));
  EXPECT_FALSE(Exists("OLD.TMP"));
  EXPECT_TRUE(fs::exists(other.Path() / "OLD.TMP"));
  EXPECT_TRUE(s.Shots().empty());
}

TEST_F(FileRoutines, ReadWholeFileStopsAtItsLimitAndSaysWhatFailed) {
  // The odd tail makes a lost last, partly filled buffer show up, as 10003 bytes do not end on a
  // round block size.
  MakeFile("TEXT.TXT", std::string(10000, 'a') + "end");
  std::string out = "old";
  bool opened = false;
  EXPECT_EQ(ReadWholeFile("C:\\TEXT.TXT", dos::kShareDenyWrite, 1u << 20, out, &opened), dos::kErrNone);
  EXPECT_TRUE(opened);
  EXPECT_EQ(out, std::string(10000, 'a') + "end");
  // The limit cuts inside a read: exactly that much, not a whole buffer more.
  EXPECT_EQ(ReadWholeFile("C:\\TEXT.TXT", dos::kShareCompat, 4097, out), dos::kErrNone);
  EXPECT_EQ(out, std::string(4097, 'a'));
  out = "kept";
  // opened is still true from the first read, so the false below must have been written by this
  // call. A failed open leaves the caller's text untouched.
  EXPECT_EQ(ReadWholeFile("C:\\NONE.TXT", dos::kShareCompat, 100, out, &opened), dos::kErrFileNotFound);
  EXPECT_FALSE(opened);
  EXPECT_EQ(out, "kept");
}

TEST_F(FileRoutines, SizesAndNames) {
  MakeFile("MAIL.DAT", std::string(1234, 'x'));
  EXPECT_EQ(FileSizeByName("C:\\MAIL.DAT"), 1234u);
  EXPECT_EQ(LastDosError(), dos::kErrNone);
  // A size of 0 is also what an empty file would give; only LastDosError tells the two apart.
  EXPECT_EQ(FileSizeByName("C:\\NONE.DAT"), 0u);
  EXPECT_NE(LastDosError(), dos::kErrNone);

  ASSERT_TRUE(ChangeDir("C:\\"));
  fs::create_directory(dir_.Path() / "WORK");
  // The relative names below are expanded against this directory, so "..\\x.qwk" climbs from WORK
  // to the root.
  ASSERT_TRUE(ChangeDir("C:\\WORK"));
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"mail", "C:\\WORK\\MAIL."},                        // no extension: ends in "."
      {"averylongname.text", "C:\\WORK\\AVERYLON.TEX"},   // 8 and 3 characters
      {"..\\x.qwk", "C:\\X.QWK"},
      {"C:\\WORK\\", "C:\\WORK\\"},
  };
  for (const Case& c : cases) {
    rtl::ShortString name(c.in);
    ShortenFileName(name);
    EXPECT_EQ(name.Str(), c.out) << c.in;
  }
  // The same call succeeds two lines on, once the current directory has moved to the root.
  EXPECT_FALSE(RemoveDir("C:\\WORK"));   // the current directory
  ASSERT_TRUE(ChangeDir("C:\\"));
  EXPECT_TRUE(RemoveDir("C:\\WORK"));
  EXPECT_FALSE(ChangeDir("C:\\WORK"));
}

TEST_F(FileRoutines, HaltLeavesAPlainScreenAndTheExitCode) {
  KitScreen s;
  s.Screen().PutText(3, 3, "something", 0x1E);
  // RunProgram turns the halt into a return value, so the test process lives on to inspect the
  // screen.
  EXPECT_EQ(rtl::RunProgram([] { HaltProgram(4); }), 4);
  EXPECT_EQ(s.Text(), std::string(25, '\n'));
  EXPECT_EQ(s.Attr(4, 4), 0x07);
}

// Needs no drive, hence a plain TEST. Of the waiting keys a and b one call takes only a, so it
// does not drain the queue.
TEST(FlushKey, DropsOneWaitingKey) {
  KitScreen s;
  s.Type("ab");
  FlushKey();
  EXPECT_EQ(kit::ReadKeyIfWaiting(), screen::keys::ForChar('b'));
  FlushKey();   // nothing waits: nothing happens
  EXPECT_EQ(kit::ReadKeyIfWaiting(), 0);
}

}  // namespace
}  // namespace lettrium::common
