// Tests of LETTRIUM.INI: the written form, the reader's rules, damaged files, safe replacement
// and the end-of-run write beside another station.
#include "app/state/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/dos/dos.h"
#include "tests/support/faulty_host_files.h"
#include "tests/support/kit_screen.h"
#include "tests/support/scratch_dir.h"

namespace lettrium::app {
namespace {

using testing::KitScreen;
using testing::ReadHostFile;
namespace fs = std::filesystem;
namespace keys = screen::keys;

// DOS-style paths as the settings code takes them. They reach real files just because SetUp puts
// drive C: on the scratch directory, so these paths mean nothing outside the fixture.
const rtl::ShortString kDir("C:\\");
const rtl::ShortString kPath("C:\\LETTRIUM.INI");

// Compared byte for byte with the writer's output and with files on disk, so a changed default,
// key order or line end must be changed here too. The log file's path follows from kDir, which the
// tests pass to SetDefaultSettings.
const char kDefaultText[] =
    "INIVersion=1.05\r\n\r\n[OPTIONS]\r\nBrowser=PROMPT\r\nExplodeDelay=3\r\nDateFormat=mm-dd-yy\r\n"
    "FastSearch=FALSE\r\nLogFileName=C:\\LETTRIUM.LOG\r\nNetworkType=NONET\r\nRefreshDelay=5\r\n"
    "StartupFile=\r\nUseActivityLog=TRUE\r\nUseSaveMode=FALSE\r\nVideoMode=25-Line\r\n";

// Lets a test reach one file by two routes: the settings code through kPath on drive C:, the test
// through dir_ on the host. A test can thus prepare or check the bytes without using the reader or
// writer it is testing.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    ASSERT_EQ(dos::ConfigureDrives("C=" + dir_.Path().string()), dos::kErrNone);
  }
  // Runs before dir_ is destroyed, so the drive setup is replaced while the scratch directory
  // still exists.
  void TearDown() override { (void)dos::ConfigureDrives(""); }

  // Binary mode keeps the text's bytes and line ends as given on every host. The temporary stream
  // closes at the end of the statement, so the file is complete on return.
  void PutIni(const std::string& text) { std::ofstream(dir_ / "LETTRIUM.INI", std::ios::binary) << text; }
  std::string Ini() const { return ReadHostFile(dir_ / "LETTRIUM.INI"); }

  // Reads the file with a box answered by Enter whenever one waits; returns the box texts seen.
  SettingsRead Read(SettingsRec& s, std::string* shown = nullptr) {
    KitScreen screen;
    // One Enter per step, so up to three boxes in a single read can be answered.
    std::vector<KitScreen::Step> steps(3, [](KitScreen& k) { k.Keys({keys::kEnter}); });
    screen.Steps(steps);
    const SettingsRead r = ReadSettingsFile(s, kDir, kPath);
    // Text is appended, not replaced: a caller that reads twice with the same string gets the
    // boxes of both reads.
    if (shown != nullptr)
      for (const std::string& shot : screen.Shots()) *shown += shot;
    return r;
  }

  testing::ScratchDir dir_;
};

TEST_F(SettingsFile, IsWrittenWholeInItsFixedOrder) {
  SettingsRec s;
  SetDefaultSettings(s, kDir);
  EXPECT_EQ(SettingsFileText(s), kDefaultText);

  // Every field is moved off its default, so a key that is left out or takes another field's value
  // shows up in the text. The two paths are given in lower case because the writer upper-cases
  // them.
  s.browser = kBrowserEnhanced;
  s.explodeDelay = 0;
  s.dateFormat = kDateDdNnnYy;
  s.fastSearch = true;
  s.logFileName = "c:\\logs\\mine.log";
  s.networkType = kNetMsNet;
  // The top of the range the reader accepts: a larger number such as 65535 is read back as 9999.
  s.refreshDelay = 9999;
  s.startupFile = "d:\\mail\\base.dat";
  s.useActivityLog = false;
  s.useSaveMode = true;
  s.videoMode = 2;
  EXPECT_EQ(SettingsFileText(s),
            "INIVersion=1.05\r\n\r\n[OPTIONS]\r\nBrowser=ENHANCED\r\nExplodeDelay=0\r\nDateFormat=dd-nnn-yy\r\n"
            "FastSearch=TRUE\r\nLogFileName=C:\\LOGS\\MINE.LOG\r\nNetworkType=MSNET\r\nRefreshDelay=9999\r\n"
            "StartupFile=D:\\MAIL\\BASE.DAT\r\nUseActivityLog=FALSE\r\nUseSaveMode=TRUE\r\nVideoMode=43-Line\r\n");
  // Values outside their sets are written as the set's fallback.
  s.browser = 7, s.dateFormat = 9, s.networkType = 5, s.videoMode = 4;
  const std::string t = SettingsFileText(s);
  for (const char* want : {"Browser=PROMPT\r\n", "DateFormat=mm-dd-yy\r\n", "NetworkType=NONET\r\n", "VideoMode=25-Line\r\n"})
    EXPECT_NE(t.find(want), std::string::npos) << want;
}

TEST_F(SettingsFile, ReaderAppliesEachKeyByItsOwnRule) {
  struct Case {
    const char* line;
    std::function<bool(const SettingsRec&)> holds;
  };
  // A number may be decimal or hexadecimal in three spellings: $1F is 16 + 15 = 31, 0x10 is 16,
  // 20h is 2 * 16 = 32. A readable number outside the range goes to the nearest limit, even one
  // too big for 32 bits, while an unreadable one, which includes -5, keeps the earlier value.
  // LogFileName keeps its case in memory, but StartupFile is upper-cased on reading.
  const Case cases[] = {
      {"Browser=standard", [](const SettingsRec& s) { return s.browser == kBrowserStandard; }},   // value upper-cased
      {"Browser=", [](const SettingsRec& s) { return s.browser == kBrowserPrompt; }},             // empty keeps
      {"Browser=other", [](const SettingsRec& s) { return s.browser == kBrowserPrompt; }},
      {"browser=STANDARD", [](const SettingsRec& s) { return s.browser == kBrowserPrompt; }},     // key case matters
      {"   Browser=ENHANCED  \t", [](const SettingsRec& s) { return s.browser == kBrowserEnhanced; }},
      {"DateFormat=DD-MM-YY", [](const SettingsRec& s) { return s.dateFormat == kDateMmDdYy; }},  // compared as is
      {"DateFormat=dd-nnn-yy", [](const SettingsRec& s) { return s.dateFormat == kDateDdNnnYy; }},
      {"ExplodeDelay=", [](const SettingsRec& s) { return s.explodeDelay == 3; }},
      {"ExplodeDelay= 12 ", [](const SettingsRec& s) { return s.explodeDelay == 12; }},
      {"ExplodeDelay=$1F", [](const SettingsRec& s) { return s.explodeDelay == 31; }},
      {"ExplodeDelay=0x10", [](const SettingsRec& s) { return s.explodeDelay == 16; }},
      {"ExplodeDelay=20h", [](const SettingsRec& s) { return s.explodeDelay == 32; }},
      {"ExplodeDelay=60000", [](const SettingsRec& s) { return s.explodeDelay == 999; }},         // into range
      {"ExplodeDelay=99999999999", [](const SettingsRec& s) { return s.explodeDelay == 999; }},
      {"ExplodeDelay=12x", [](const SettingsRec& s) { return s.explodeDelay == 3; }},             // unreadable keeps
      {"ExplodeDelay=-5", [](const SettingsRec& s) { return s.explodeDelay == 3; }},
      {"FastSearch=true", [](const SettingsRec& s) { return !s.fastSearch; }},                    // upper case only
      {"FastSearch=TRUE", [](const SettingsRec& s) { return s.fastSearch; }},
      {"UseSaveMode=true", [](const SettingsRec& s) { return s.useSaveMode; }},
      {"LogFileName=c:\\x.log", [](const SettingsRec& s) { return s.logFileName == "c:\\x.log"; }},
      {"LogFileName=", [](const SettingsRec& s) { return s.logFileName == "C:\\LETTRIUM.LOG"; }},
      {"NetworkType=", [](const SettingsRec& s) { return s.networkType == kNetNone; }},
      {"NetworkType=novell", [](const SettingsRec& s) { return s.networkType == kNetNovell; }},
      {"RefreshDelay=0", [](const SettingsRec& s) { return s.refreshDelay == 1; }},
      {"RefreshDelay=65535", [](const SettingsRec& s) { return s.refreshDelay == 9999; }},
      {"StartupFile=c:\\b.dat", [](const SettingsRec& s) { return s.startupFile == "C:\\B.DAT"; }},
      {"UseActivityLog=", [](const SettingsRec& s) { return s.useActivityLog; }},
      {"UseActivityLog=false", [](const SettingsRec& s) { return !s.useActivityLog; }},
      {"VideoMode=50-line", [](const SettingsRec& s) { return s.videoMode == 3; }},
      {"VideoMode=44-Line", [](const SettingsRec& s) { return s.videoMode == 0; }},
  };
  for (const Case& c : cases) {
    // Each line meets a fresh record at its defaults, so a line that is ignored shows as the
    // default, such as 3 for ExplodeDelay.
    SettingsRec s;
    SetDefaultSettings(s, kDir);
    ApplySettingsText(c.line, s);
    EXPECT_TRUE(c.holds(s)) << c.line;
  }
  // Empty values of these three reset, whatever an earlier line set.
  SettingsRec s;
  SetDefaultSettings(s, kDir);
  // On a fresh record keeping and resetting look the same, so each key is first set away from its
  // default and then given empty. Bare line feeds separate the lines here, and the last line has
  // no end.
  ApplySettingsText("NetworkType=MSNET\nUseActivityLog=FALSE\nFastSearch=TRUE\nNetworkType=\nUseActivityLog=\nFastSearch=", s);
  EXPECT_EQ(s.networkType, kNetNone);
  EXPECT_TRUE(s.useActivityLog);
  EXPECT_FALSE(s.fastSearch);
}

TEST_F(SettingsFile, AMissingFileIsAnnouncedAndCreatedWithTheDefaults) {
  SettingsRec s;
  std::string shown;
  EXPECT_EQ(Read(s, &shown), SettingsRead::kCreated);
  EXPECT_NE(shown.find("The file C:\\LETTRIUM.INI could not be found!"), std::string::npos) << shown;
  EXPECT_NE(shown.find("create a new one for you."), std::string::npos) << shown;
  EXPECT_EQ(Ini(), kDefaultText);
  // The new text is first written under this name, so its absence shows that the replacement was
  // finished.
  EXPECT_FALSE(fs::exists(dir_ / "LETTRIUM.$$$"));
  // Nothing changed since: the end of the run leaves the file alone.
  const auto before = fs::last_write_time(dir_ / "LETTRIUM.INI");
  EXPECT_EQ(WriteSettingsFileAtExit(s, kDir, kPath), 0);
  EXPECT_EQ(fs::last_write_time(dir_ / "LETTRIUM.INI"), before);
}

TEST_F(SettingsFile, ADamagedFileKeepsWhatCanBeReadAndIsRewrittenWholeAtTheEnd) {
  // There is no INIVersion line and one key is unknown; neither stops the keys after them from
  // being applied.
  std::string text = "[OPTIONS]\r\nUnknownKey=1\r\nBrowser=ENHANCED\r\n";
  text += "StartupFile=" + std::string(1000, 'A') + "\r\n";                       // too long for a path
  text += "LogFileName=C:\\L\x01G.LOG\r\n";                                        // a control character
  text += std::string("\x00\xFF\x1A\x7F garbage \x00", 13) + "\r\n";               // binary bytes
  text += "ExplodeDelay=4000\r\nRefreshDelay=zero\r\n";
  text += "VideoMode=43-Line";                                                    // no final line end
  PutIni(text);
  SettingsRec s;
  EXPECT_EQ(Read(s), SettingsRead::kRead);
  EXPECT_EQ(s.browser, kBrowserEnhanced);
  // This key stands after the binary bytes, among them 0x1A, the DOS end-of-text mark, so the
  // reader must go on past them to the file's real end.
  EXPECT_EQ(s.videoMode, 2);
  // 4000 is readable and goes to the limit 999, whereas RefreshDelay=zero is no number and leaves
  // the default 5.
  EXPECT_EQ(s.explodeDelay, 999);
  EXPECT_EQ(s.refreshDelay, 5);
  EXPECT_EQ(s.startupFile, "");
  EXPECT_EQ(s.logFileName, "C:\\LETTRIUM.LOG");

  // The file is rewritten although no setting was changed after the read, because what was read
  // did not match a whole file. The unknown key and the garbage disappear, and the limited value
  // 999 replaces 4000.
  EXPECT_EQ(WriteSettingsFileAtExit(s, kDir, kPath), 0);
  SettingsRec want;
  SetDefaultSettings(want, kDir);
  want.browser = kBrowserEnhanced, want.videoMode = 2, want.explodeDelay = 999;
  EXPECT_EQ(Ini(), SettingsFileText(want));
}

TEST_F(SettingsFile, AFailedWriteKeepsTheOldFileAndTheSettingsInMemory) {
  PutIni(kDefaultText);
  SettingsRec s;
  ASSERT_EQ(Read(s), SettingsRead::kRead);
  s.refreshDelay = 42;
  {
    dos::FaultyHostFiles faulty(dos::RealHost(), {{dos::FaultOp::kWrite, 1, 29, true, true}});   // a full disk
    // The faulty host is in force until the closing brace. It is declared before this guard and so
    // outlives it; the checks below the block use the real files again.
    dos::ScopedHost use(faulty);
    EXPECT_EQ(WriteSettingsFile(s, kPath), 101);
  }
  // The old file survives because the new text goes to LETTRIUM.$$$ first, and that partial file
  // is removed after the failure.
  EXPECT_EQ(Ini(), kDefaultText);
  EXPECT_FALSE(fs::exists(dir_ / "LETTRIUM.$$$"));
  // The next re-read (before a settings dialog) does not undo the change.
  RereadSettingsFile(s, kDir, kPath);
  // The file still says 5, so a re-read that simply applied it would lose the 42.
  EXPECT_EQ(s.refreshDelay, 42);
  // The end of the run writes it.
  EXPECT_EQ(WriteSettingsFileAtExit(s, kDir, kPath), 0);
  EXPECT_NE(Ini().find("RefreshDelay=42\r\n"), std::string::npos);

  // A directory that is not there: the create's code, nothing shown.
  EXPECT_EQ(WriteSettingsFile(s, rtl::ShortString("C:\\NOWHERE\\LETTRIUM.INI")), dos::kErrPathNotFound);
}

TEST_F(SettingsFile, AReplaceCutShortBeforeTheRenameIsCompletedByTheNextRead) {
  SettingsRec b;
  SetDefaultSettings(b, kDir);
  b.networkType = kNetNovell;
  // Just the complete new file exists, as when a run stops after erasing the old file and before
  // renaming the new one.
  std::ofstream(dir_ / "LETTRIUM.$$$", std::ios::binary) << SettingsFileText(b);   // the old file already erased
  SettingsRec s;
  std::string shown;
  // The result is kRead, not kCreated: the finished text is taken over under its proper name
  // instead of being replaced by defaults.
  EXPECT_EQ(Read(s, &shown), SettingsRead::kRead);
  EXPECT_EQ(shown.find("could not be found"), std::string::npos);
  EXPECT_EQ(s.networkType, kNetNovell);
  EXPECT_EQ(Ini(), SettingsFileText(b));
  EXPECT_FALSE(fs::exists(dir_ / "LETTRIUM.$$$"));

  // A half-written new file is not taken.
  fs::remove(dir_ / "LETTRIUM.INI");
  // The text breaks off inside the Browser value. With no LETTRIUM.INI beside it, the reader must
  // treat the settings as missing and write the defaults.
  std::ofstream(dir_ / "LETTRIUM.$$$", std::ios::binary) << "INIVersion=1.05\r\n\r\n[OPTIONS]\r\nBrowser=STAN";
  EXPECT_EQ(Read(s), SettingsRead::kCreated);
  EXPECT_EQ(Ini(), kDefaultText);
}

TEST_F(SettingsFile, AnotherStationsSavedChangeSurvivesThisStationsEnd) {
  PutIni(kDefaultText);
  SettingsRec a;
  ASSERT_EQ(Read(a), SettingsRead::kRead);
  // A copy used to produce the other station's file text; the record a still holds RefreshDelay 5.
  SettingsRec b = a;
  b.refreshDelay = 30;
  PutIni(SettingsFileText(b));                              // station B saved a change meanwhile
  // The file now differs from a, but a has not changed since its own read, so nothing is written.
  // Deciding by the difference from the file would put 5 back over the other station's 30.
  EXPECT_EQ(WriteSettingsFileAtExit(a, kDir, kPath), 0);
  EXPECT_EQ(Ini(), SettingsFileText(b));
  // A change of this station's own is written.
  a.explodeDelay = 7;
  EXPECT_EQ(WriteSettingsFileAtExit(a, kDir, kPath), 0);
  EXPECT_NE(Ini().find("ExplodeDelay=7\r\n"), std::string::npos);
}

TEST_F(SettingsFile, AFileThatCannotBeReadGivesTheDefaultsAndIsLeftAlone) {
  // A directory of this name makes the path exist while opening it as a file fails, which
  // separates kUnreadable from the missing file that gives kCreated.
  fs::create_directory(dir_ / "LETTRIUM.INI");   // exists, cannot be opened as a file
  SettingsRec s;
  std::string shown;
  EXPECT_EQ(Read(s, &shown), SettingsRead::kUnreadable);
  EXPECT_NE(shown.find("could not be read."), std::string::npos) << shown;
  EXPECT_EQ(s.refreshDelay, 5);
  s.refreshDelay = 8;
  RereadSettingsFile(s, kDir, kPath);
  EXPECT_EQ(s.refreshDelay, 8);
  // Even with the delay changed to 8 nothing is written, and the result is still 0: after an
  // unreadable file the end of the run does not try to replace it.
  EXPECT_EQ(WriteSettingsFileAtExit(s, kDir, kPath), 0);
  EXPECT_TRUE(fs::is_directory(dir_ / "LETTRIUM.INI"));
}

}  // namespace
}  // namespace lettrium::app
