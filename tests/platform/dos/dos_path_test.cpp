// The DOS path mapping: drives, case-insensitive resolution, "..", limits, masks, devices.
#include "platform/dos/dos.h"

#include <gtest/gtest.h>

#include "tests/platform/dos/dos_test_util.h"

namespace lettrium::dos {
namespace {

using test::MakeHostDir;
using test::TempDir;
using test::WriteHostFile;

// Host names are in mixed case here, while the tests ask in other cases, so a look-up that
// compared bytes would miss them. SetUp maps both drives afresh before each test body, which drops
// what an earlier test had configured.
class DosPath : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeHostDir(c_ / "Data/Sub");
    MakeHostDir(c_ / "data2");
    WriteHostFile(c_ / "Data/Sub/MixedCase.Txt", "x");
    WriteHostFile(c_ / "Data/readme", "r");
    // The lower-case "d" and the trailing slash are part of the input: later tests expect the
    // drive back as "D:" and host paths with a single slash before the name.
    ASSERT_EQ(ConfigureDrives("C=" + c_.path() + ";d=" + d_.path() + "/"), kErrNone);
  }
  TempDir c_, d_;
};

struct ResolveCase {
  std::string dosPath;
  DosError error;
  // Left empty when the path resolves to the drive's own directory, and in the rows that expect an
  // error, where it is not read.
  std::string hostUnderC;   // host path below C:'s directory, when error is 0
  bool exists;
};

TEST_F(DosPath, ResolvesEveryComponentWithoutRegardToCaseAndStaysInsideTheDrive) {
  // The limit counts the whole DOS path: 3 characters of "C:\" plus 76 make 79, which passes, and
  // one more N makes 80, which is refused.
  const std::string long76(76, 'N');
  const ResolveCase cases[] = {
      {"C:\\DATA\\SUB\\MIXEDCASE.TXT", 0, "/Data/Sub/MixedCase.Txt", true},
      {"c:/data/sub/mixedcase.txt", 0, "/Data/Sub/MixedCase.Txt", true},
      {"C:\\Data\\..\\DATA\\.\\sub\\\\MixedCase.TXT", 0, "/Data/Sub/MixedCase.Txt", true},
      {"C:\\..\\..\\..\\DATA", 0, "/Data", true},              // ".." stops at the drive root
      {"\\DATA\\SUB", 0, "/Data/Sub", true},                   // the current drive
      {"C:\\DATA\\NewFile.Txt", 0, "/Data/NewFile.Txt", false}, // a new name as given
      {"C:\\DATA.\\README.", 0, "/Data/readme", true},          // "NAME." is NAME
      {"C:\\", 0, "", true},
      {"C:\\NOSUCH\\X.TXT", kErrPathNotFound, "", false},
      {"C:\\DATA\\README\\X", kErrPathNotFound, "", false},    // a file is no directory
      {"E:\\X", kErrInvalidDrive, "", false},
      {"C:\\DATA\\*.TXT", kErrFileNotFound, "", false},
      {"C:\\DA?A\\X", kErrPathNotFound, "", false},
      {"C:\\" + long76, 0, "/" + long76, false},                // 79 characters
      {"C:\\" + long76 + "N", kErrPathNotFound, "", false},     // 80 characters
  };
  for (const ResolveCase& c : cases) {
    ResolvedPath rp;
    // A marker value, so that a failed call which had already written part of its result would
    // show.
    rp.hostPath = "untouched";
    const DosError e = ResolvePath(c.dosPath, rp);
    EXPECT_EQ(e, c.error) << c.dosPath;
    if (e != kErrNone) {
      EXPECT_EQ(rp.hostPath, "untouched") << c.dosPath;
      // The remaining checks describe a successful result, so an error row ends here.
      continue;
    }
    const std::string want = c.hostUnderC.empty() ? c_.path() : c_.path() + c.hostUnderC;
    EXPECT_EQ(rp.hostPath, want) << c.dosPath;
    EXPECT_EQ(rp.exists, c.exists) << c.dosPath;
    EXPECT_FALSE(rp.isDevice) << c.dosPath;
  }
}

TEST_F(DosPath, HostileNamesGiveCodesAndNeverAnotherFile) {
  struct Case { std::string dosPath; DosError error; };
  // The explicit lengths carry the bytes after an embedded zero into the string. Built from the
  // bare literal, the first path would end at README, a file that exists, and the refusal would
  // not be tested.
  const Case cases[] = {
      {std::string("C:\\DATA\\README\0.TXT", 20), kErrFileNotFound},  // not README
      {std::string("C:\\DA\0TA\\README", 16), kErrPathNotFound},
      {"C:\\DATA\\RE\tADME", kErrFileNotFound},
      {"C:\\DATA\\A:B", kErrFileNotFound},
      {std::string(5000, '\\'), 0},                                     // just the root
      {"C:\\" + std::string(5000, 'x'), kErrPathNotFound},
      {"1:\\X", kErrPathNotFound},                                      // "1:" is no drive
      {":", kErrFileNotFound},
  };
  for (const Case& c : cases) {
    ResolvedPath rp;
    // Only the length is printed, as these paths hold control bytes or run to thousands of
    // characters.
    EXPECT_EQ(ResolvePath(c.dosPath, rp), c.error) << c.dosPath.size() << " chars";
    if (c.error == kErrNone) {
      // compare gives 0 when the host path begins with the directory of C:, so this checks that
      // the result did not leave the drive.
      EXPECT_EQ(rp.hostPath.compare(0, c_.path().size(), c_.path()), 0) << rp.hostPath;
    }
  }
  Handle h = 0;
  // Nine bytes: 7 for "C:\EVIL", the zero and the X. Cutting the name at the zero would create
  // EVIL on the host, which the next check rules out.
  EXPECT_EQ(Create(std::string("C:\\EVIL\0X", 9), 0, h), kErrFileNotFound);
  EXPECT_FALSE(test::HostExists(c_ / "EVIL"));
}

TEST_F(DosPath, ResolvesTheOtherDriveToItsOwnDirectory) {
  ResolvedPath rp;
  // The ".." has nothing above D:'s root to climb to and is dropped. X.DAT need not exist for the
  // call to succeed.
  ASSERT_EQ(ResolvePath("d:\\..\\X.DAT", rp), kErrNone);
  EXPECT_EQ(rp.hostPath, d_ / "X.DAT");
  EXPECT_EQ(rp.dosPath, "D:\\X.DAT");
}

TEST_F(DosPath, NamesDevicesInAnyDirectoryWithColonOrExtension) {
  // Z: is not mapped, yet "Z:\PRN" resolves: a device name wins over the drive error that an
  // ordinary name there would get.
  for (const char* name : {"NUL", "nul:", "C:\\DATA\\NUL.TXT", "CON", "PRN", "lpt1", "LPT3:",
                           "AUX.DAT", "Z:\\PRN"}) {
    ResolvedPath rp;
    ASSERT_EQ(ResolvePath(name, rp), kErrNone) << name;
    EXPECT_TRUE(rp.isDevice) << name;
  }
  // These must match a device name in full, not just begin like one. LPT4 is an ordinary file name
  // to ResolvePath, although IsReservedDeviceName accepts printer numbers up to 9.
  for (const char* name : {"NULL", "LPT4", "CONFIG.SYS", "PRNX"}) {
    ResolvedPath rp;
    ASSERT_EQ(ResolvePath(name, rp), kErrNone) << name;
    EXPECT_FALSE(rp.isDevice) << name;
  }
}

// Every name DOS reserves for a device, opened here or not, is one rule for whoever makes files.
TEST(DosDeviceNames, ReservedNamesAreTheDevicesDosKnowsInAnyCase) {
  for (const char* name : {"CON", "prn", "Aux.txt", "NUL:", "CLOCK$", "com1", "COM9.DAT", "LPT1", "lpt9"}) {
    EXPECT_TRUE(IsReservedDeviceName(name)) << name;
  }
  // A port name needs exactly one digit from 1 to 9, so COM, COM0 and LPT10 all fail.
  for (const char* name : {"", "CONFIG", "COM", "COM0", "LPT10", "NULL.DAT", "CLOCK", "PRNX"}) {
    EXPECT_FALSE(IsReservedDeviceName(name)) << name;
  }
}

TEST_F(DosPath, ConvertsHostPathsToTheDriveThatHoldsThemMostClosely) {
  struct Case { std::string host; DosError error; std::string dos; };
  // The "/x/.." pair cancels out although SetUp makes no x. The 80-letter name fails because "C:\"
  // brings it to 83 characters, over the limit of 79.
  const Case cases[] = {
      {c_ / "Data/Sub", 0, "C:\\DATA\\SUB"},
      {c_.path(), 0, "C:\\"},
      {c_.path() + "/x/../Data/./readme", 0, "C:\\DATA\\README"},
      {d_ / "pkt.qwk", 0, "D:\\PKT.QWK"},
      {"/no/drive/holds/this", kErrInvalidDrive, ""},
      {c_ / std::string(80, 'a'), kErrPathNotFound, ""},
  };
  for (const Case& c : cases) {
    std::string dos = "untouched";
    EXPECT_EQ(HostPathToDos(c.host, dos), c.error) << c.host;
    EXPECT_EQ(dos, c.error == kErrNone ? c.dos : "untouched") << c.host;
  }
}

TEST(DosDrives, DefaultMapsTheHostRootToC) {
  ASSERT_EQ(ConfigureDrives(""), kErrNone);
  std::string dos;
  ASSERT_EQ(HostPathToDos("/home/me/x.qwk", dos), kErrNone);
  EXPECT_EQ(dos, "C:\\HOME\\ME\\X.QWK");
  EXPECT_EQ(MappedDrives(), "C");
  // The host root keeps its slash, unlike other directories, which lose a trailing one.
  EXPECT_EQ(DriveHostRoot('c'), "/");
}

TEST(DosDrives, RefusesAMalformedMapAndKeepsTheOldOne) {
  TempDir t;
  ASSERT_EQ(ConfigureDrives("A=" + t.path()), kErrNone);
  // In turn: no equals sign, a host directory that is not absolute, a drive of two letters, and no
  // drive letter.
  for (const char* bad : {"C:/x", "C=relative", "CC=/x", "=/x"}) {
    EXPECT_EQ(ConfigureDrives(bad), kErrInvalidParameter) << bad;
    EXPECT_EQ(MappedDrives(), "A") << bad;
  }
  // Drive numbers count from 0 here, so 0 is A:. GetCurrentDir counts from 1 instead and keeps 0
  // for the current drive.
  EXPECT_EQ(GetCurrentDrive(), 0);   // no C: mapped: the first drive
  ASSERT_EQ(ConfigureDrives(" a=" + t.path() + " ; Q=/tmp/ ;"), kErrNone);   // blanks around entries
  EXPECT_EQ(MappedDrives(), "AQ");
  EXPECT_EQ(DriveHostRoot('q'), "/tmp");
}

TEST_F(DosPath, ExpandsRelativeNamesFromEachDrivesCurrentDirectory) {
  ASSERT_EQ(ChangeDir("c:\\data\\sub"), kErrNone);
  // Changing directory on D: does not select it: "x.txt" below still expands on C:.
  ASSERT_EQ(ChangeDir("D:\\"), kErrNone);
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"x.txt", "C:\\DATA\\SUB\\X.TXT"},
      {"..\\y", "C:\\DATA\\Y"},
      {"D:z", "D:\\Z"},
      {"\\a\\.\\b\\..\\c", "C:\\A\\C"},
      {"c:/a//b/", "C:\\A\\B"},
      {"", "C:\\DATA\\SUB"},
      {"C:", "C:\\DATA\\SUB"},
      {"Q:\\x", "Q:\\X"},   // no mapping needed to expand
  };
  // Expansion works on the text, so the names need not exist. For "..\y" it starts from
  // C:\DATA\SUB, drops SUB and adds Y.
  for (const Case& c : cases) EXPECT_EQ(FExpand(c.in), c.out) << c.in;
  std::string dir;
  ASSERT_EQ(GetCurrentDir(0, dir), kErrNone);
  EXPECT_EQ(dir, "DATA\\SUB");
  ASSERT_EQ(GetCurrentDir(4, dir), kErrNone);   // D:
  EXPECT_EQ(dir, "");
  EXPECT_EQ(GetCurrentDir(5, dir), kErrInvalidDrive);
  // A file and a missing name give the same error.
  EXPECT_EQ(ChangeDir("C:\\DATA\\README"), kErrPathNotFound);
  EXPECT_EQ(ChangeDir("C:\\NOSUCH"), kErrPathNotFound);
}

TEST_F(DosPath, SelectsOnlyMappedDrives) {
  // Drive 3 is D:. The result is 26 although only two drives are mapped, so it can't serve as a
  // count of them.
  EXPECT_EQ(SetCurrentDrive(3), 26);
  EXPECT_EQ(GetCurrentDrive(), 3);
  // The refusal shows only when the current drive is read back.
  SetCurrentDrive(7);   // H: has no mapping: stays on D:
  EXPECT_EQ(GetCurrentDrive(), 3);
}

TEST(DosMask, MatchesAsDosDoesWithoutRegardToCase) {
  struct Case { const char* mask; const char* name; bool match; };
  // Name and extension part at the last dot, so x.tar.gz has the extension gz. A "?" takes one
  // character or the end: against A.QWKX, "QW?" uses up QWK and the X is left over, so there is no
  // match. In "A?C" against AC the "?" takes the C and nothing remains for the mask's own C.
  const Case cases[] = {
      {"*.*", "README", true},      {"*.*", "a.b", true},
      {"*", "README", true},        {"*", "a.txt", false},   // "*" has an empty extension
      {"*.", "README", true},       {"*.", "a.txt", false},
      {"*.DAT", "msgs.dat", true},  {"*.DAT", "msgs.da", false},
      {"*.QW?", "A.QWK", true},     {"*.QW?", "A.QW", true},  // "?" also matches the end
      {"*.QW?", "A.QWKX", false},   {"A?C", "ABC", true},
      {"A?C", "AC", false},         {"AB??", "AB", true},
      {"A*Z.TXT", "ABC.TXT", true},  // what follows "*" in a part is ignored
      {"ABC", "abc", true},         {"ABC", "abcd", false},
      {"*.*", ".", true},           {"*.*", "..", true},
      {"*.DAT", "..", false},       {"*.GZ", "x.tar.gz", true},
      {"*.TAR", "x.tar.gz", false}, {"????????.???", "LETTRIUM.EXE", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchMask(c.mask, c.name), c.match) << c.mask << " " << c.name;
}

}  // namespace
}  // namespace lettrium::dos
