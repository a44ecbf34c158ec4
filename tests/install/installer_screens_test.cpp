// Tests of the installer's screens and whole runs on a headless screen, over drives A: (the
// source) and C: mapped to scratch directories.
#include "install/installer.h"

#include <gtest/gtest.h>

#include <map>

#include "install/path_dialog.h"
#include "platform/kit/keys.h"
#include "platform/rtl/run_error.h"
#include "tests/install/install_fixture.h"
#include "tests/support/faulty_host_files.h"
#include "tests/support/kit_screen.h"

namespace lettrium::install {
namespace {

using lettrium::testing::KitScreen;
using testing::InstallFixture;
namespace fs = std::filesystem;

// The row's files with one line of text each (the program file as the host names it).
const std::vector<std::string> kRowFiles = {"DESC.SDI",     "FILE_ID.DIZ",  "LETTRIUM.DOC", "lettrium",
                                            "LETTRIUM.HLP", "LETTRIUM.INI", "LETTRIUM.REV", "READ_ME.1ST",
                                            "VENDINFO.DIZ", "VENDOR.DOC",   "WHATSNEW.DOC"};

// A step of input: "\r" Enter, "\t" Tab, "\b" Shift-Tab, "^Y" clear the field, "!K" Alt-K,
// "\x1b" Escape, "$E" End; any other text is typed.
KitScreen::Step Input(std::vector<std::string> items) {
  // The list is captured by copy, since the step runs later, when the screen waits for input and
  // the caller's braced list is gone. Everything in one list answers a single wait, so {"\t",
  // "!K"} gives no shot between Tab and Alt-K, while two steps do.
  return [items](KitScreen& s) {
    for (const std::string& i : items) {
      // A token counts only when it is the whole item: "!K" is Alt-K, but "!" alone or "!KX" has
      // the wrong length and is typed as text. That is why "n" and "A:\\GEN" can be passed as they
      // stand.
      if (i == "\r") s.Keys({kit::key::kEnter});
      else if (i == "\t") s.Keys({kit::key::kTab});
      else if (i == "\b") s.Keys({kit::key::kShiftTab});
      else if (i == "^Y") s.Keys({kit::key::kCtrlY});
      else if (i == "\x1b") s.Keys({kit::key::kEsc});
      else if (i == "$E") s.Keys({kit::key::kEnd});
      else if (i.size() == 2 && i[0] == '!') s.Keys({kit::key::Alt(i[1])});
      else s.Type(i);
    }
  };
}

// Runs the whole installer against a scripted screen. Files are put on A: and C: first, then Run
// plays the steps, and the test looks at the exit code, the shots and the files left on the
// drives.
class InstallerRun : public InstallFixture {
 protected:
  // The base class goes first because it sets up what A() refers to. The installer's own file is
  // there in every run, so that the generic row has something it must leave out.
  void SetUp() override {
    InstallFixture::SetUp();
    Put(A() / "lettrium-install", "the installer");
  }
  // Each file's text starts with its own name, so a copy that landed under the wrong name would
  // show. INSTALL.REF carries the key that selects the Lettrium row and is not one of that row's
  // eleven files.
  void PutProduct(const fs::path& dir) {
    for (const std::string& f : kRowFiles) Put(dir / f, f + " as delivered\r\n");
    Put(dir / "INSTALL.REF", "[LETTRIUM]\r\n");
  }
  // Runs the installer to its end, each step answering one wait for input; the exit code.
  int Run(KitScreen& s, std::vector<KitScreen::Step> steps, std::vector<ProductRow> rows = StandardProducts()) {
    // The table and state are built anew for each call, so a test may call this in a loop without
    // one run's choices reaching the next. The rows are taken by value, which lets the caller pass
    // the same list twice.
    s.Steps(std::move(steps));
    state_ = std::make_unique<InstallState>(ProductTable(std::move(rows)));
    state_->programPath = programPath_;
    // A result of zero returns normally, and any other goes through Halt, so the code comes back
    // from RunProgram just as the process would give it. This also catches a run that halts by
    // itself deeper down.
    const int code = rtl::RunProgram([&] {
      const int c = RunInstaller(*state_);
      if (c != 0) rtl::Halt(c);
    });
    // Only too few steps fail the test here; steps left over are not checked. A test that expects
    // an exact number of waits has to compare the number of shots itself.
    EXPECT_FALSE(s.Script().Starved()) << "the run waited for more input than the script gave";
    if (std::getenv("INSTALL_DUMP")) for (const auto& sh : s.Shots()) std::fprintf(stderr, "----\n%s", sh.c_str());
    // The text is taken before the state is destroyed, so it shows the screen as the installer
    // left it and not what closing the windows may do to it.
    finalScreen_ = s.Text();
    state_.reset();   // its windows go while the screen is there
    return code;
  }
  // The shot that holds text, or -1.
  static int ShotWith(const KitScreen& s, const std::string& text) {
    // The first match wins. Index 0 is a valid hit, so callers test for >= 0 and must do so before
    // casting the result to an index.
    for (std::size_t i = 0; i < s.Shots().size(); ++i) {
      if (s.Shots()[i].find(text) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
  }
  // Belongs to the fixture, which outlives the KitScreen local to each test. Run therefore resets
  // it itself; left to the fixture's destructor, its windows would go after their screen.
  std::unique_ptr<InstallState> state_;
  // The path the installer believes it was started from; its directory is what the Source field
  // proposes, here A:\. Set it before calling Run.
  std::string programPath_ = "A:\\lettrium-install";
  std::string finalScreen_;
};

// Lines hold up to 19 characters and break at blanks. "Type the drive and" is 18, and "path" would
// make it 23, so it starts the next line. The long path has no blank to break at and is cut after
// exactly 19 characters. In the counting text "seventeen" would need a seventh line and is
// dropped. Blanks alone give no lines.
TEST(InfoPane, WrapsAtNineteenIntoSixLinesAndCutsAnOverlongWord) {
  struct Case { std::string text; std::vector<std::string> lines; };
  const Case cases[] = {
      {"Type the drive and path where the program files are to be copied FROM.",
       {"Type the drive and", "path where the", "program files are", "to be copied FROM."}},
      {"A:\\A\\VERY\\LONG\\PATH\\NAME ok", {"A:\\A\\VERY\\LONG\\PATH", "\\NAME ok"}},
      {std::string(50, 'x'), {std::string(19, 'x'), std::string(19, 'x'), std::string(12, 'x')}},
      {"one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen seventeen",
       {"one two three four", "five six seven", "eight nine ten", "eleven twelve", "thirteen fourteen",
        "fifteen sixteen"}},
      {"   ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapInfoText(c.text), c.lines) << c.text;
}

TEST_F(InstallerRun, TitleScreenProposesItsOwnDirectoryAndCancelEndsWithCodeOne) {
  // Escape cancels the dialog and Enter closes the message that follows, so there are two waits
  // and two shots: shot 0 is the title screen and shot 1 the message.
  KitScreen s;
  const int code = Run(s, {Input({"\x1b"}), Input({"\r"})});
  EXPECT_EQ(code, 1);
  ASSERT_EQ(s.Shots().size(), 2u);
  const auto row = [&](int r) { return s.ShotRow(0, r); };
  EXPECT_NE(row(3).find("VORM Install v2.17 (02-14-95)"), std::string::npos);
  EXPECT_NE(row(4).find("- Installation Utility -"), std::string::npos);
  EXPECT_NE(row(4).find("Information"), std::string::npos);
  EXPECT_NE(row(7).find("Type the drive and"), std::string::npos);   // the Source field's help
  EXPECT_NE(row(18).find("Enter the source drive and path........:  A:\\"), std::string::npos);
  EXPECT_NE(row(20).find("Enter the destination drive and path...:"), std::string::npos);
  // The shade character takes several bytes in UTF-8, so the expected row is built by appending it
  // 80 times; the count-and-char constructor of std::string could not make it.
  EXPECT_EQ(row(1), [] { std::string r; for (int i = 0; i < 80; ++i) r += "░"; return r; }());
  // A cleared screen reads as 25 empty rows, each giving just its line end.
  EXPECT_EQ(finalScreen_, std::string(25, '\n'));   // the screen is cleared at the end
  EXPECT_NE(s.Shots()[1].find("Install process terminated!"), std::string::npos);
}

TEST_F(InstallerRun, InstallsTheRowAndAsksBeforeReplacingTheSettingsFile) {
  // The steps below are Tab to leave Source, Alt-K for O&k, the answer about the settings file,
  // and Enter on the closing message. Shot 1 is thus the dialog after Source was left and before
  // copying starts.
  PutProduct(A());
  for (const char* answer : {"n", "y"}) {
    SCOPED_TRACE(answer);
    // Without this the second pass would find the files of the first, and the checks on copied
    // files would pass even if nothing were copied.
    fs::remove_all(C() / "LETTRIUM");
    // Writing the old settings file also makes C:\LETTRIUM, which is why the script has no answer
    // to a question about creating the directory.
    Put(C() / "LETTRIUM" / "LETTRIUM.INI", "Browser=ENHANCED\r\n");
    KitScreen s;
    const int code = Run(s, {Input({"\t"}), Input({"!K"}), Input({answer}), Input({"\r"})});
    EXPECT_EQ(code, 0);
    const int asked = ShotWith(s, "Overwrite existing LETTRIUM.INI file?  (We recommend No.)");
    ASSERT_GE(asked, 0);
    EXPECT_NE(s.ShotRow(1, 12).find("Installing: Lettrium"), std::string::npos);
    EXPECT_NE(s.ShotRow(1, 13).find("Total Files: 11"), std::string::npos);
    EXPECT_NE(s.ShotRow(1, 20).find("C:\\LETTRIUM"), std::string::npos);   // proposed on leaving Source
    const int done = ShotWith(s, "The installation process is complete.  Select OK to exit.");
    // The assertion must come before the cast below: -1 turned into std::size_t would index far
    // outside the shots.
    ASSERT_GE(done, 0);
    EXPECT_NE(s.Shots()[static_cast<std::size_t>(done)].find("Percent Complete = 100%"), std::string::npos);
    for (const std::string& f : kRowFiles) {
      if (f == "LETTRIUM.INI") continue;
      EXPECT_EQ(Get(C() / "LETTRIUM" / f), f + " as delivered\r\n") << f;
    }
    // "n" keeps the user's file and "y" takes the delivered one. The other ten files are copied
    // with either answer, as the loop above checks.
    EXPECT_EQ(Get(C() / "LETTRIUM" / "LETTRIUM.INI"),
              std::string(answer) == "n" ? "Browser=ENHANCED\r\n" : "LETTRIUM.INI as delivered\r\n");
    // A finished run leaves the user in the new directory. GetCurrentDrive counts from 0 for A:,
    // so 2 is C:, while 0 given to GetCurrentDir means the current drive. The directory comes back
    // without drive or leading backslash.
    std::string dir;
    ASSERT_EQ(dos::GetCurrentDir(0, dir), dos::kErrNone);
    EXPECT_EQ(dos::GetCurrentDrive(), 2);
    EXPECT_EQ(dir, "LETTRIUM");
  }
}

TEST_F(InstallerRun, ASettingsFileThatCannotBeReplacedAfterYesIsKeptAndTheUserTold) {
  PutProduct(A());
  Put(C() / "LETTRIUM" / "LETTRIUM.INI", "Browser=ENHANCED\r\n");
  // The rename that would put the new settings file in place fails: the next one after the
  // delivered file is opened for the copy.
  dos::FaultyHostFiles faulty(dos::RealHost());
  // The number of renames made before this point is not known to the test, so the fault is placed
  // only once the delivered LETTRIUM.INI has been opened: if 5 renames were counted by then, the
  // sixth fails.
  faulty.AfterOpen([&](const std::string& hostPath, dos::HostCreate) {
    if (hostPath == (A() / "LETTRIUM.INI").string()) {
      faulty.AddFault({dos::FaultOp::kRename, faulty.Count(dos::FaultOp::kRename) + 1, dos::kErrAccessDenied});
    }
  });
  KitScreen s;
  int code = 0;
  {
    // The faulty host is in use for this block only, so the run meets the fault and the checks
    // after it work without it.
    dos::ScopedHost use(faulty);
    // One Enter more than in a good run: the first closes the error box, the second the closing
    // message.
    code = Run(s, {Input({"\t"}), Input({"!K"}), Input({"y"}), Input({"\r"}), Input({"\r"})});
  }
  EXPECT_EQ(code, 2);   // a copy failed
  // Shows that the rename really was tried and failed. Without it the test could pass on a run
  // that kept the old file for some other reason.
  EXPECT_TRUE(faulty.Fired());
  EXPECT_GE(ShotWith(s, "Error closing the file C:\\LETTRIUM\\LETTRIUM.INI."), 0);
  EXPECT_EQ(Get(C() / "LETTRIUM" / "LETTRIUM.INI"), "Browser=ENHANCED\r\n");
  EXPECT_EQ(Get(C() / "LETTRIUM" / "WHATSNEW.DOC"), "WHATSNEW.DOC as delivered\r\n");   // the step went on
  // The failed replacement must not leave its temporary file behind in the user's directory.
  for (const auto& e : fs::directory_iterator(C() / "LETTRIUM")) EXPECT_NE(e.path().extension(), ".$$$");
}

TEST_F(InstallerRun, DestinationsThatAreNotAFullPathOnADriveAreRefused) {
  PutProduct(A());
  // Each one lacks something different: "C:" has no path, "\\X" no drive, and "C:X" no backslash
  // after the drive, which makes it relative to the current directory of C:.
  for (const char* destination : {"C:", "\\X", "C:X"}) {
    SCOPED_TRACE(destination);
    KitScreen s;
    // Tab leaves Source, which fills Destination with a proposal, so Ctrl-Y must empty the field
    // before the bad path is typed. Alt-K follows within the same step.
    std::vector<KitScreen::Step> steps = {Input({"\t", "^Y", destination, "!K"})};
    steps.push_back(Input({"\r"}));                 // the error box
    steps.push_back(Input({"\x1b"}));               // the dialog again: cancel
    steps.push_back(Input({"\r"}));
    EXPECT_EQ(Run(s, steps), 1);
    EXPECT_GE(ShotWith(s, "The destination path must contain DRIVE:\\PATH."), 0);
    // The path is refused before anything is made on C:.
    EXPECT_TRUE(fs::is_empty(C()));
  }
}

TEST_F(InstallerRun, ADestinationThatCannotBeMadeEndsTheRunWithItsDosError) {
  PutProduct(A());
  Put(C() / "FILE", "in the way");
  // A code of -1 means that the exact DOS error is left open. The run must then end with neither
  // 0, which is success, nor 1, which is what a cancelled run returns.
  struct Case { const char* destination; int code; };
  for (const Case c : {Case{"Q:\\X", dos::kErrInvalidDrive}, Case{"C:\\FILE\\SUB", -1}}) {
    SCOPED_TRACE(c.destination);
    KitScreen s;
    // The answer "y" belongs to the question whether to create the directory; the attempt to make
    // it comes after that and fails.
    const int code = Run(s, {Input({"\t", "^Y", c.destination, "!K"}), Input({"y"})});
    if (c.code >= 0) {
      EXPECT_EQ(code, c.code);
    } else {
      EXPECT_NE(code, 0);
      EXPECT_NE(code, 1);
    }
    EXPECT_GE(ShotWith(s, "does not exist.  Create it?"), 0);
    EXPECT_EQ(Get(C() / "FILE"), "in the way");
    // One entry, the blocking FILE, so no part of a directory path was left on C:.
    EXPECT_EQ(std::distance(fs::directory_iterator(C()), fs::directory_iterator()), 1);
  }
}

TEST_F(InstallerRun, MakesEveryMissingLevelAndLeavesTheCurrentDirectories) {
  // C:\HOME is made the current directory so that a change of directory inside MakeDirPath would
  // show afterwards.
  ASSERT_EQ(dos::ChangeDir("C:\\"), dos::kErrNone);
  fs::create_directories(C() / "HOME");
  ASSERT_EQ(dos::ChangeDir("C:\\HOME"), dos::kErrNone);
  // Neither A nor B exists yet, so both levels have to be made, and the backslash at the end must
  // not count as another, empty level.
  EXPECT_EQ(MakeDirPath("C:\\A\\B\\"), dos::kErrNone);
  EXPECT_TRUE(fs::is_directory(C() / "A" / "B"));
  std::string dir;
  ASSERT_EQ(dos::GetCurrentDir(0, dir), dos::kErrNone);
  EXPECT_EQ(dir, "HOME");
  Put(C() / "FILE", "x");
  EXPECT_NE(MakeDirPath("C:\\FILE\\SUB"), dos::kErrNone);   // a file stands in the way
  EXPECT_EQ(MakeDirPath("Q:\\X"), dos::kErrInvalidDrive);
}

TEST_F(InstallerRun, LeavingSourceChoosesTheProductAndOpensDestinationOnlyForADirectory) {
  Put(A() / "GEN" / "ONE.TXT", "one");
  // Shot 1 shows the dialog after the first step and shot 2 after the second. Shift-Tab from O&k
  // lands in Source because the closed Destination is passed over backwards as well. Escape and
  // Enter then cancel the run.
  KitScreen s;
  // A missing directory: Tab goes past the closed Destination to O&k.
  const int code = Run(s, {Input({"^Y", "A:\\NONE", "\t"}), Input({"\b", "^Y", "A:\\GEN", "\t"}), Input({"\x1b"}),
                           Input({"\r"})});
  EXPECT_EQ(code, 1);
  ASSERT_GE(s.Shots().size(), 3u);
  EXPECT_NE(s.ShotRow(1, 13).find("Installing A New Shareware Program"), std::string::npos);
  // No proposal is made for a missing directory, though the product line above already shows the
  // generic row.
  EXPECT_EQ(s.ShotRow(1, 20).find("C:\\"), std::string::npos);              // still empty
  EXPECT_NE(s.ShotRow(1, 7).find("Press OK to begin"), std::string::npos);  // O&k has the cursor
  EXPECT_NE(s.ShotRow(2, 20).find("C:\\SHARE"), std::string::npos);
}

TEST_F(InstallerRun, EveryLeavingOfSourceProposesTheRowsDirectoryAgain) {
  // The product files lie in the root of A: and the single generic file in A:\GEN, so the two
  // sources select different rows and propose different directories.
  PutProduct(A());
  Put(A() / "GEN" / "ONE.TXT", "one");
  KitScreen s;
  // The generic source first (C:\SHARE proposed, Destination gets the cursor), then back to
  // Source for the product's directory: Tab puts the cursor in Destination again, which must
  // now hold C:\LETTRIUM, and O&k from there installs into it.
  const int code = Run(s, {Input({"^Y", "A:\\GEN", "\t"}), Input({"\b", "^Y", "A:\\", "\t"}), Input({"!K"}),
                           Input({"y"}), Input({"\r"})});
  EXPECT_EQ(code, 0);
  ASSERT_GE(s.Shots().size(), 3u);
  EXPECT_NE(s.ShotRow(1, 20).find("C:\\SHARE"), std::string::npos);
  EXPECT_NE(s.ShotRow(2, 20).find("C:\\LETTRIUM"), std::string::npos);
  EXPECT_NE(s.ShotRow(2, 12).find("Installing: Lettrium"), std::string::npos);
  EXPECT_EQ(Get(C() / "LETTRIUM" / "LETTRIUM.DOC"), "LETTRIUM.DOC as delivered\r\n");
  // The first proposal was shown but not installed into, so its directory must not exist.
  EXPECT_FALSE(fs::exists(C() / "SHARE"));
}

TEST_F(InstallerRun, OkByItsHotKeyChoosesFromTheFinalSource) {
  PutProduct(A());
  Put(A() / "GEN" / "ONE.TXT", "one");
  Put(A() / "GEN" / "TWO.TXT", "two");
  KitScreen s;
  // Leave Source once (Lettrium, C:\LETTRIUM proposed), go back, name another source and press
  // Alt-K without leaving it: the generic row of the final Source is installed, into its own
  // proposed directory.
  const int code = Run(s, {Input({"\t"}), Input({"\b", "^Y", "A:\\GEN", "!K"}), Input({"y"}), Input({"\r"})});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Get(C() / "SHARE" / "ONE.TXT"), "one");
  EXPECT_EQ(Get(C() / "SHARE" / "TWO.TXT"), "two");
  // If O&k used the row chosen when Source was last left, the files would be looked for as
  // Lettrium's and C:\LETTRIUM would be made.
  EXPECT_FALSE(fs::exists(C() / "LETTRIUM"));
  EXPECT_GE(ShotWith(s, "is complete.  Select OK to exit."), 0);
}

TEST_F(InstallerRun, TheGenericRowCopiesEveryFileOfTheSourceButTheInstallerItself) {
  // No INSTALL.REF beside the installer: every plain file of its directory goes to C:\SHARE.
  Put(A() / "GAME.EXE", "game");
  Put(A() / "GAME.DOC", "doc");
  KitScreen s;
  // C:\SHARE does not exist yet, so "y" answers the question about creating it.
  const int code = Run(s, {Input({"\t"}), Input({"!K"}), Input({"y"}), Input({"\r"})});
  EXPECT_EQ(code, 0);
  EXPECT_GE(ShotWith(s, "Installing A New Shareware Program"), 0);
  EXPECT_EQ(Get(C() / "SHARE" / "GAME.EXE"), "game");
  EXPECT_EQ(Get(C() / "SHARE" / "GAME.DOC"), "doc");
  // The installer's file lies in the same source directory as the game, so without an exception
  // for it the generic row would copy it too.
  EXPECT_FALSE(fs::exists(C() / "SHARE" / "lettrium-install"));
  EXPECT_EQ(Get(A() / "lettrium-install"), "the installer");
  EXPECT_GE(ShotWith(s, "The program files have been copied to C:\\SHARE."), 0);
}

TEST_F(InstallerRun, InstallingOntoTheSourceDeletesAndChangesNothing) {
  // Row 5 unpacked in C:\LETTRIUM, and the generic row in C:\SHARE, each run from there.
  for (const char* dir : {"LETTRIUM", "SHARE"}) {
    SCOPED_TRACE(dir);
    const fs::path home = C() / dir;
    if (std::string(dir) == "LETTRIUM") {
      PutProduct(home);
    } else {
      // No INSTALL.REF is written here, so this pass gets the generic row, whose default directory
      // C:\SHARE is the very directory the run starts from.
      Put(home / "GAME.EXE", "game");
      Put(home / "GAME.DOC", "doc");
    }
    Put(home / "lettrium-install", "the installer");
    // Source proposes the program's directory and Destination the row's default, so both fields
    // name the same directory without anything being typed.
    programPath_ = std::string("C:\\") + dir + "\\lettrium-install";
    std::map<std::string, std::string> before;
    // Names and contents are both kept, so a file that was deleted, added or altered makes the two
    // maps differ.
    for (const auto& e : fs::directory_iterator(home)) before[e.path().filename()] = Get(e.path());
    KitScreen s;
    std::vector<KitScreen::Step> steps = {Input({"\t"}), Input({"!K"})};
    // The number of error boxes is not fixed by the test, so it supplies plenty of Enters: the
    // Lettrium pass has 13 files in its directory and gets 15, the generic one has 3 and gets 5.
    for (std::size_t i = 0; i < before.size() + 2; ++i) steps.push_back(Input({"\r"}));
    const int code = Run(s, steps);
    s.Script().Starved();
    EXPECT_EQ(code, kExitCopyFailed);
    // Asking about the settings file would make no sense here, as the file to be replaced is also
    // the one to be copied.
    EXPECT_EQ(ShotWith(s, "Overwrite existing"), -1);
    std::map<std::string, std::string> after;
    for (const auto& e : fs::directory_iterator(home)) after[e.path().filename()] = Get(e.path());
    EXPECT_EQ(after, before);
  }
}

TEST_F(InstallerRun, AFileMissingFromTheSourceIsReportedAndTheRestIsCopied) {
  PutProduct(A());
  fs::remove(A() / "VENDOR.DOC");
  KitScreen s;
  // C:\LETTRIUM is new, so "y" lets it be made. The first Enter closes the box about the missing
  // file and the second the closing message.
  const int code = Run(s, {Input({"\t"}), Input({"!K"}), Input({"y"}), Input({"\r"}), Input({"\r"})});
  EXPECT_EQ(code, kExitCopyFailed);
  EXPECT_GE(ShotWith(s, "The file A:\\VENDOR.DOC does not exist!"), 0);
  // WHATSNEW.DOC stands after VENDOR.DOC in the list, so finding it shows that copying went on
  // past the missing file.
  EXPECT_EQ(Get(C() / "LETTRIUM" / "WHATSNEW.DOC"), "WHATSNEW.DOC as delivered\r\n");
}

TEST_F(InstallerRun, TheSetQuestionComesOnlyWhenARowWantsItAndTheDirectoryIsNotItsDefault) {
  Put(A() / "SETDEMO.TXT", "demo");
  Put(A() / "INSTALL.REF", "[SETDEMO]\r\n");
  Put(C() / "AUTOEXEC.BAT", "PATH=C:\\DOS\r\n");
  std::vector<ProductRow> rows = StandardProducts();
  // A row made for this test. Its key must match the bracketed line in INSTALL.REF, and both
  // setPrefix and setWanted are filled in so that the question can come up.
  ProductRow demo;
  demo.index = 0;
  demo.key = "SETDEMO";
  demo.displayName = "Set Demo";
  demo.defaultDir = "C:\\SETDEMO";
  demo.files = {"SETDEMO.TXT"};
  demo.setPrefix = "SET SETDEMO=";
  demo.setWanted = true;
  rows.push_back(demo);
  {
    // Destination stays at C:\SETDEMO, the row's default, so AUTOEXEC.BAT must be left alone
    // although the row wants the setting.
    KitScreen s;   // the default directory: no question
    EXPECT_EQ(Run(s, {Input({"\t"}), Input({"!K"}), Input({"y"}), Input({"\r"})}, rows), 0);
    EXPECT_EQ(ShotWith(s, "Do you want me to make this change?"), -1);
    EXPECT_EQ(Get(C() / "AUTOEXEC.BAT"), "PATH=C:\\DOS\r\n");
  }
  KitScreen s;
  // End goes behind the proposed C:\SETDEMO and "2" makes it C:\SETDEMO2, which is no longer the
  // default. The first "y" creates the directory and the second accepts the change to
  // AUTOEXEC.BAT.
  EXPECT_EQ(Run(s, {Input({"\t", "$E", "2", "!K"}), Input({"y"}), Input({"y"}), Input({"\r"}), Input({"\r"})}, rows), 0);
  EXPECT_GE(ShotWith(s, "SET SETDEMO=C:\\SETDEMO2"), 0);
  // The new line goes in front of the existing ones, and the file as it was is kept as
  // AUTOEXEC.OLD.
  EXPECT_EQ(Get(C() / "AUTOEXEC.BAT"), "SET SETDEMO=C:\\SETDEMO2\r\nPATH=C:\\DOS\r\n");
  EXPECT_EQ(Get(C() / "AUTOEXEC.OLD"), "PATH=C:\\DOS\r\n");
  EXPECT_EQ(Get(C() / "SETDEMO2" / "SETDEMO.TXT"), "demo");
}

}  // namespace
}  // namespace lettrium::install
