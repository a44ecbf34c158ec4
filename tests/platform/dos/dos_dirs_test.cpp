// Names and directories: delete, rename, attributes, make/remove directories, find, drives,
// date and time, the command line.
#include "platform/dos/dos.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/rtl/clock.h"
#include "tests/platform/dos/dos_test_util.h"

namespace lettrium::dos {
namespace {

using test::HostExists;
using test::MakeHostDir;
using test::ReadHostFile;
using test::TempDir;
using test::WriteHostFile;

// Two drives on separate scratch directories, so that moves between drives can be tried. C: holds
// a small tree whose host names mix upper and lower case, while the tests mostly ask for them in
// capitals.
class DosDirs : public ::testing::Test {
 protected:
  // Base.DAT has exactly ten bytes, which the size check relies on, and .hidden is there because a
  // leading dot on the host reads as the hidden attribute.
  void SetUp() override {
    ASSERT_EQ(ConfigureDrives("C=" + c_.path() + ";D=" + d_.path()), kErrNone);
    MakeHostDir(c_ / "Msgs");
    WriteHostFile(c_ / "Msgs/Base.DAT", "0123456789");
    WriteHostFile(c_ / "Msgs/base.ix", "ix");
    WriteHostFile(c_ / "Msgs/.hidden", "h");
    WriteHostFile(c_ / "Msgs/packet.qwk", "q");
    MakeHostDir(c_ / "Msgs/Old");
  }

  std::vector<std::string> Find(const std::string& mask, std::uint8_t attributes,
                                DosError* error = nullptr) {
    std::vector<std::string> names;
    FindData fd;
    DosError e = FindFirst(mask, attributes, fd);
    // The caller gets the result of FindFirst alone. The kErrNoMoreFiles that ends a successful
    // search is not passed on, so an empty result can be told from a missing directory.
    if (error != nullptr) *error = e;
    if (e != kErrNone) return names;
    // FindNext continues from the state in fd, so the same record has to be passed through the
    // whole search.
    while (e == kErrNone) {
      names.push_back(fd.name);
      e = FindNext(fd);
    }
    // A search that found something must end by running out of files; any other error would mean
    // that the list is incomplete.
    EXPECT_EQ(e, kErrNoMoreFiles) << mask;
    return names;
  }

  TempDir c_, d_;
};

using Names = std::vector<std::string>;

// Plain files are found with attributes 0, and each attribute bit adds a kind to them: hidden
// files, or directories with their dot entries. The names come in byte order, capitals before
// small letters, which is why "Old" stands before "base.ix". Masks ignore case, but the host's
// spelling is returned.
TEST_F(DosDirs, FindFiltersByMaskAndAttributesAsDosDoes) {
  EXPECT_EQ(Find("C:\\MSGS\\*.*", 0), (Names{"Base.DAT", "base.ix", "packet.qwk"}));
  EXPECT_EQ(Find("C:\\MSGS\\*.*", kAttrHidden),
            (Names{".hidden", "Base.DAT", "base.ix", "packet.qwk"}));
  EXPECT_EQ(Find("c:/msgs/*.*", kAttrDirectory),
            (Names{".", "..", "Base.DAT", "Old", "base.ix", "packet.qwk"}));
  EXPECT_EQ(Find("C:\\MSGS\\BASE.*", kAttrAnyFile), (Names{"Base.DAT", "base.ix"}));
  EXPECT_EQ(Find("C:\\MSGS\\*.QW?", 0), (Names{"packet.qwk"}));
  EXPECT_EQ(Find("C:\\MSGS\\base.dat", 0), (Names{"Base.DAT"}));
  EXPECT_EQ(Find("C:\\*.*", kAttrDirectory), (Names{"Msgs"}));   // no dot entries at a root

  DosError e = 0;
  EXPECT_TRUE(Find("C:\\MSGS\\*.ZIP", kAttrAnyFile, &e).empty());
  EXPECT_EQ(e, kErrNoMoreFiles);
  Find("C:\\NODIR\\*.*", 0, &e);
  EXPECT_EQ(e, kErrPathNotFound);
  Find("C:\\MSGS\\*.*", kAttrVolume, &e);                         // there are no labels
  EXPECT_EQ(e, kErrNoMoreFiles);

  FindData fd;
  ASSERT_EQ(FindFirst("C:\\MSGS\\BASE.DAT", 0, fd), kErrNone);
  EXPECT_EQ(fd.size, 10u);
  EXPECT_EQ(fd.attributes, kAttrArchive);
  // The stamp comes from the file SetUp has just written, so only a plausible year can be checked.
  EXPECT_GE(UnpackDosDateTime(fd.time, fd.date).year, 2020);
  ASSERT_EQ(FindFirst("C:\\MSGS\\OLD", kAttrDirectory, fd), kErrNone);
  EXPECT_EQ(fd.attributes, kAttrDirectory);
  EXPECT_EQ(fd.size, 0u);
}

TEST_F(DosDirs, DeleteAndRenameFollowTheDosRules) {
  WriteHostFile(c_ / "ro.txt", "r");
  ASSERT_EQ(SetAttributes("C:\\RO.TXT", kAttrReadOnly), kErrNone);
  struct Case { const char* path; DosError error; };
  // Run from top to bottom. The one delete that succeeds comes last, and ro.txt must survive the
  // refusal, because it is deleted further down once its read-only bit is cleared.
  const Case deletes[] = {
      {"C:\\RO.TXT", kErrAccessDenied},        // clear the attribute first
      {"C:\\MSGS\\OLD", kErrAccessDenied},     // a directory
      {"C:\\MSGS\\NONE.DAT", kErrFileNotFound},
      {"C:\\NODIR\\X", kErrPathNotFound},
      {"NUL", kErrAccessDenied},
      {"C:\\MSGS\\BASE.IX", kErrNone},
  };
  for (const Case& c : deletes) EXPECT_EQ(Delete(c.path), c.error) << c.path;
  EXPECT_TRUE(HostExists(c_ / "ro.txt"));
  EXPECT_FALSE(HostExists(c_ / "Msgs/base.ix"));
  ASSERT_EQ(SetAttributes("C:\\RO.TXT", 0), kErrNone);
  EXPECT_EQ(Delete("C:\\RO.TXT"), kErrNone);

  struct RenameCase { const char* from; const char* to; DosError error; };
  // The order matters: BASE.DAT has to stay in place through three refused renames before the
  // fifth row moves it to the root, where the checks after the loop read it.
  const RenameCase renames[] = {
      {"C:\\MSGS\\NONE", "C:\\X", kErrFileNotFound},
      {"C:\\MSGS\\BASE.DAT", "C:\\MSGS\\PACKET.QWK", kErrAccessDenied},   // never replaces
      {"C:\\MSGS\\BASE.DAT", "D:\\BASE.DAT", kErrNotSameDevice},
      {"C:\\MSGS\\BASE.DAT", "C:\\NODIR\\B.DAT", kErrPathNotFound},
      {"C:\\MSGS\\BASE.DAT", "C:\\MOVED.DAT", kErrNone},                  // moves on a drive
      {"C:\\MSGS\\OLD", "C:\\MSGS\\Older", kErrNone},                     // renames a directory
      {"C:\\MSGS\\PACKET.QWK", "C:\\MSGS\\Packet.QWK", kErrNone},         // the case only
  };
  for (const RenameCase& r : renames) EXPECT_EQ(Rename(r.from, r.to), r.error) << r.from;
  EXPECT_EQ(ReadHostFile(c_ / "MOVED.DAT"), "0123456789");
  EXPECT_TRUE(HostExists(c_ / "Msgs/Older"));
  // The new spelling must be on the host. Renaming to the same name in another case must not be
  // refused as a target that already exists.
  EXPECT_EQ(Find("C:\\MSGS\\P*.*", 0), (Names{"Packet.QWK"}));

  // An open file is neither deleted nor renamed under its user.
  Handle h = 0;
  // Even an open that denies others nothing blocks both calls. After Close the same rename and
  // delete succeed, which shows that the handle alone was in the way.
  ASSERT_EQ(Open("C:\\MOVED.DAT", kOpenRead | kShareDenyNone, h), kErrNone);
  EXPECT_EQ(Delete("C:\\MOVED.DAT"), kErrSharingViolation);
  EXPECT_EQ(Rename("C:\\MOVED.DAT", "C:\\M2.DAT"), kErrSharingViolation);
  EXPECT_EQ(Close(h), kErrNone);
  EXPECT_EQ(Rename("C:\\MOVED.DAT", "C:\\M2.DAT"), kErrNone);
  EXPECT_EQ(Delete("C:\\M2.DAT"), kErrNone);
}

TEST_F(DosDirs, CloseAndReplacePutsTheClosedFileOverTheTargetOrLeavesBothAsTheyWere) {
  WriteHostFile(c_ / "Msgs/locked.dat", "locked");
  // The read-only target and, below, the target held open stay like this for the whole loop. The
  // handle busy is closed only after the contents of both files have been checked.
  ASSERT_EQ(SetAttributes("C:\\MSGS\\LOCKED.DAT", kAttrReadOnly), kErrNone);
  WriteHostFile(c_ / "Msgs/busy.dat", "busy");
  Handle busy = 0;
  ASSERT_EQ(Open("C:\\MSGS\\BUSY.DAT", kOpenRead | kShareDenyNone, busy), kErrNone);
  // Says whether the new file is still held by a second handle, either a duplicate of the first or
  // a separate open.
  enum class Other { kNone, kDuplicate, kOpen };
  struct Case {
    const char* what;
    const char* to;
    Other other;       // what else holds the new file open
    DosError error;
    const char* hostName;   // where the new contents stand afterwards ("" still under N.TMP)
  };
  const Case kCases[] = {
      {"a new name", "C:\\MSGS\\NEW.DAT", Other::kNone, kErrNone, "Msgs/NEW.DAT"},
      {"over a file of another case", "C:\\MSGS\\BASE.IX", Other::kNone, kErrNone, "Msgs/BASE.IX"},
      {"over a read-only file", "C:\\MSGS\\LOCKED.DAT", Other::kNone, kErrAccessDenied, ""},
      {"over an open file", "C:\\MSGS\\BUSY.DAT", Other::kNone, kErrSharingViolation, ""},
      {"over a directory", "C:\\MSGS\\OLD", Other::kNone, kErrAccessDenied, ""},
      {"to another drive", "D:\\N.DAT", Other::kNone, kErrNotSameDevice, ""},
      {"into no directory", "C:\\NODIR\\N.DAT", Other::kNone, kErrPathNotFound, ""},
      {"a device", "C:\\MSGS\\NUL", Other::kNone, kErrAccessDenied, ""},
      {"still open through a duplicate", "C:\\MSGS\\DUP.DAT", Other::kDuplicate, kErrSharingViolation, ""},
      {"still open through another open", "C:\\MSGS\\TWO.DAT", Other::kOpen, kErrSharingViolation, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Handle h = 0, other = 0;
    // Every pass creates N.TMP again, and CreateNew needs the name to be free. So each case must
    // end with the file either moved to its target or deleted.
    ASSERT_EQ(CreateNew("C:\\MSGS\\N.TMP", 0, h), kErrNone);
    std::size_t n = 0;
    const std::string text = "new";
    ASSERT_EQ(Write(h, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, n), kErrNone);
    if (c.other == Other::kDuplicate) {
      ASSERT_EQ(Duplicate(h, other), kErrNone);
    } else if (c.other == Other::kOpen) {
      ASSERT_EQ(Open("C:\\MSGS\\N.TMP", kOpenRead, other), kErrNone);   // compatibility mode, as the create
    }
    // Set to true beforehand so that the check below shows the call really cleared it: a refused
    // replacement is not a failed close.
    bool closeFailed = true;
    EXPECT_EQ(CloseAndReplace(h, c.to, closeFailed), c.error);
    EXPECT_FALSE(closeFailed);
    EXPECT_EQ(Close(h), kErrInvalidHandle);   // closed in every case
    if (c.other != Other::kNone) {
      // The second handle stays valid, and it has to be closed before the clean-up below, since an
      // open file cannot be deleted.
      EXPECT_EQ(Close(other), kErrNone);
    }
    // On success the contents stand under the spelling given in the call, as with BASE.IX over
    // base.ix, and N.TMP is gone. On refusal N.TMP still holds them, so the caller loses nothing
    // and can try again.
    if (*c.hostName != '\0') {
      EXPECT_EQ(ReadHostFile(c_ / c.hostName), "new");
      EXPECT_FALSE(HostExists(c_ / "Msgs/N.TMP"));
    } else {
      EXPECT_EQ(ReadHostFile(c_ / "Msgs/N.TMP"), "new");
      ASSERT_EQ(Delete("C:\\MSGS\\N.TMP"), kErrNone);
    }
  }
  EXPECT_FALSE(HostExists(c_ / "Msgs/base.ix"));   // replaced, not kept beside it
  EXPECT_EQ(ReadHostFile(c_ / "Msgs/locked.dat"), "locked");
  EXPECT_EQ(ReadHostFile(c_ / "Msgs/busy.dat"), "busy");
  EXPECT_EQ(Close(busy), kErrNone);
  // A device handle cannot replace a file, yet it is closed like the others, so the caller must
  // not use it after the call.
  Handle device = 0;
  ASSERT_EQ(Open("NUL", kOpenWrite, device), kErrNone);
  bool closeFailed = false;
  EXPECT_EQ(CloseAndReplace(device, "C:\\X.DAT", closeFailed), kErrAccessDenied);   // a device handle
  EXPECT_EQ(Close(device), kErrInvalidHandle);
}

TEST_F(DosDirs, AttributesKeepTheReadOnlyBitAndRefuseDirectoryBits) {
  std::uint8_t a = 0;
  ASSERT_EQ(GetAttributes("C:\\MSGS", a), kErrNone);
  EXPECT_EQ(a, kAttrDirectory);
  ASSERT_EQ(GetAttributes("C:\\MSGS\\.HIDDEN", a), kErrNone);
  EXPECT_EQ(a, kAttrArchive | kAttrHidden);
  EXPECT_EQ(GetAttributes("C:\\MSGS\\NONE", a), kErrFileNotFound);
  // The directory bit cannot be put on a file by setting attributes; the request is refused as a
  // whole.
  EXPECT_EQ(SetAttributes("C:\\MSGS\\BASE.DAT", kAttrDirectory), kErrAccessDenied);
  ASSERT_EQ(SetAttributes("C:\\MSGS\\BASE.DAT", kAttrReadOnly | kAttrArchive), kErrNone);
  ASSERT_EQ(GetAttributes("C:\\MSGS\\BASE.DAT", a), kErrNone);
  EXPECT_EQ(a, kAttrReadOnly | kAttrArchive);
}

TEST_F(DosDirs, MakesRemovesAndChangesDirectories) {
  EXPECT_EQ(MakeDir("C:\\MSGS\\New"), kErrNone);
  EXPECT_TRUE(HostExists(c_ / "Msgs/New"));
  // The existing directory is New on the host, so the clash is found without regard to case.
  EXPECT_EQ(MakeDir("C:\\MSGS\\NEW"), kErrAccessDenied);
  EXPECT_EQ(MakeDir("C:\\NODIR\\NEW"), kErrPathNotFound);
  EXPECT_EQ(RemoveDir("C:\\MSGS"), kErrAccessDenied);         // not empty
  EXPECT_EQ(RemoveDir("C:\\MSGS\\BASE.DAT"), kErrPathNotFound);
  EXPECT_EQ(RemoveDir("C:\\"), kErrAccessDenied);
  // The steps build on each other: the current directory cannot be removed, so ".." first goes up
  // to C:\MSGS, and from there the bare name NEW reaches the same directory.
  ASSERT_EQ(ChangeDir("C:\\MSGS\\NEW"), kErrNone);
  EXPECT_EQ(RemoveDir("C:\\MSGS\\NEW"), kErrCurrentDirectory);
  ASSERT_EQ(ChangeDir(".."), kErrNone);
  EXPECT_EQ(RemoveDir("NEW"), kErrNone);                      // relative to C:\MSGS
  EXPECT_FALSE(HostExists(c_ / "Msgs/New"));
  std::string dir;
  // Drives are numbered from 1 here, so 3 is C:. The answer is in capitals although the host
  // directory is called Msgs.
  ASSERT_EQ(GetCurrentDir(3, dir), kErrNone);
  EXPECT_EQ(dir, "MSGS");
}

TEST_F(DosDirs, AnswersDriveQueries) {
  // Set to true beforehand, so that the false below must come from the call. In these queries 0 is
  // the current drive, 1 is A:, 4 is D: and 26 is Z:; A: and Z: have no directory mapped and give
  // kErrInvalidDrive.
  bool remote = true;
  ASSERT_EQ(IsDriveRemote(0, remote), kErrNone);   // a local temporary directory
  EXPECT_FALSE(remote);
  EXPECT_EQ(IsDriveRemote(26, remote), kErrInvalidDrive);   // Z: is not mapped
  DiskFree df;
  ASSERT_EQ(GetDiskFree(4, df), kErrNone);         // D:
  EXPECT_EQ(df.bytesPerSector, 512);
  EXPECT_GT(df.totalBytes, 0u);
  EXPECT_LE(df.freeBytes, df.totalBytes);
  EXPECT_EQ(GetDiskFree(1, df), kErrInvalidDrive);
  EXPECT_EQ(SetShareRetry(1, 0), kErrNone);
  // The low byte holds the major version, as in the DOS call, so only that part is compared.
  EXPECT_EQ(DosVersion() & 0xFF, 6);
}

TEST(DosClock, DateAndTimeComeFromTheRunTimesClock) {
  // Half a second before the year ends. Advancing 1500 milliseconds from 23:59:59.50 gives
  // 00:00:01.00 on 1 January 2027, so one step carries through the time, day, month and year.
  rtl::ManualClock clock({2026, 12, 31, 4}, {23, 59, 59, 50});
  rtl::ScopedClock use(clock);
  DosTime t = GetTime();
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.hundredths, 50);
  clock.Advance(1500);
  t = GetTime();
  const DosDate d = GetDate();
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.second, 1);
  EXPECT_EQ(d.year, 2027);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 1);
}

TEST(DosStamps, PackingClampsToTheYearsDosCanHold) {
  // Both start at 1 so that the zero expected in t must have been written by the call.
  std::uint16_t t = 1, d = 1;
  PackDosDateTime({1970, 6, 1, 12, 0, 0}, t, d);
  // A year before 1980 becomes the earliest stamp, 1 January 1980 at midnight; the month and hour
  // given are dropped too. At the other end the year field has seven bits, so 1980 + 127 = 2107 is
  // the last year, and 2200 is held to that.
  EXPECT_EQ(d, (0 << 9) | (1 << 5) | 1);
  EXPECT_EQ(t, 0);
  PackDosDateTime({2200, 6, 1, 12, 0, 0}, t, d);
  EXPECT_EQ(UnpackDosDateTime(t, d).year, 2107);
  // Host time and DOS stamps agree both ways to the two seconds DOS keeps.
  const std::int64_t host = DosTimeToHost((10 << 11) | (30 << 5) | 7, (45 << 9) | (3 << 5) | 14);
  // The stamp is 14 March 2025 at 10:30:14: 1980 + 45 for the year, and seconds stored as 7 times
  // two. The seconds are even, so nothing is lost on the way there and back.
  HostTimeToDos(host, t, d);
  EXPECT_EQ(t, (10 << 11) | (30 << 5) | 7);
  EXPECT_EQ(d, (45 << 9) | (3 << 5) | 14);
}

TEST(DosCommandLine, KeepsTheArgumentsAndGivesTheProgramInDosForm) {
  ASSERT_EQ(ConfigureDrives(""), kErrNone);
  const char* argv[] = {"lettrium", "/pkt/A.QWK", "-x"};
  SetCommandLine(3, argv);
  // The program's name is not counted, so three entries in argv give two parameters.
  EXPECT_EQ(ParamCount(), 2);
  // Arguments are handed on as typed, with forward slashes and case untouched. An index past the
  // last one gives an empty string and no error.
  EXPECT_EQ(ParamStr(1), "/pkt/A.QWK");
  EXPECT_EQ(ParamStr(2), "-x");
  EXPECT_EQ(ParamStr(3), "");
  // Parameter 0 does not repeat argv[0], which is "lettrium" here. It names the test program that
  // is really running, as a full path on C: in capitals.
  const std::string self = ParamStr(0);
  ASSERT_GE(self.size(), 3u);
  EXPECT_EQ(self.substr(0, 3), "C:\\");
  EXPECT_NE(self.find("DOS_TESTS"), std::string::npos) << self;
}

}  // namespace
}  // namespace lettrium::dos
