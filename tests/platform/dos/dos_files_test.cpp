// File handles: create, open, read, write, seek, cuts, errors, share modes and record locks
// within one process, handle limits, devices and the printer registry.
#include "platform/dos/dos.h"
#include "tests/support/faulty_host_files.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/dos/dos_test_util.h"
#include "tests/platform/dos/share_cases.h"

namespace lettrium::dos {
namespace {

using test::HostExists;
using test::MakeHostDir;
using test::ReadHostFile;
using test::TempDir;
using test::WriteHostFile;

std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class DosFiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ConfigureDrives("C=" + dir_.path()), kErrNone); }

  Handle MustOpen(const char* path, std::uint8_t mode) {
    Handle h = 0;
    EXPECT_EQ(Open(path, mode, h), kErrNone) << path;
    return h;
  }
  std::size_t Put(Handle h, std::string_view s) {
    std::size_t n = 0;
    EXPECT_EQ(Write(h, Bytes(s), n), kErrNone);
    return n;
  }
  std::string Get(Handle h, std::size_t count) {
    std::string buf(count, '\0');
    std::size_t n = 0;
    EXPECT_EQ(Read(h, {reinterpret_cast<std::uint8_t*>(buf.data()), count}, n), kErrNone);
    buf.resize(n);
    return buf;
  }

  TempDir dir_;
};

TEST_F(DosFiles, WritesSeeksReadsAndCutsAtThePosition) {
  Handle h = 0;
  ASSERT_EQ(Create("C:\\Base.Dat", 0, h), kErrNone);
  EXPECT_GE(h, 5);                                     // 0-4 are the standard handles
  EXPECT_EQ(Put(h, "HELLO WORLD"), 11u);
  std::uint32_t pos = 0;
  ASSERT_EQ(Seek(h, 6, SeekFrom::kStart, pos), kErrNone);
  EXPECT_EQ(Get(h, 100), "WORLD");                     // short at the end, no error
  EXPECT_EQ(Get(h, 100), "");
  ASSERT_EQ(Seek(h, -5, SeekFrom::kEnd, pos), kErrNone);
  EXPECT_EQ(pos, 6u);
  ASSERT_EQ(Seek(h, -2, SeekFrom::kCurrent, pos), kErrNone);
  EXPECT_EQ(pos, 4u);
  EXPECT_EQ(Seek(h, -5, SeekFrom::kCurrent, pos), kErrSeek);
  EXPECT_EQ(Seek(h, INT64_MAX, SeekFrom::kEnd, pos), kErrSeek);
  EXPECT_EQ(Seek(h, 0x100000000, SeekFrom::kStart, pos), kErrSeek);   // past 32 bits
  EXPECT_EQ(pos, 4u);                                  // unchanged on failure
  EXPECT_EQ(Get(h, 1), "O");                           // nor did the handle move
  ASSERT_EQ(Seek(h, 1, SeekFrom::kStart, pos), kErrNone);
  EXPECT_EQ(Put(h, ""), 0u);                           // a count of 0 cuts the file here
  EXPECT_EQ(ReadHostFile(dir_ / "Base.Dat"), "H");
  ASSERT_EQ(Seek(h, 4, SeekFrom::kStart, pos), kErrNone);
  EXPECT_EQ(Put(h, ""), 0u);                           // ... or extends it with zeros
  EXPECT_EQ(ReadHostFile(dir_ / "Base.Dat"), std::string("H\0\0\0", 4));
  ASSERT_EQ(Seek(h, 10, SeekFrom::kStart, pos), kErrNone);
  EXPECT_EQ(Put(h, "Z"), 1u);                          // a write past the end fills the gap
  EXPECT_EQ(ReadHostFile(dir_ / "Base.Dat").size(), 11u);
  EXPECT_EQ(Commit(h), kErrNone);
  EXPECT_EQ(Close(h), kErrNone);
  EXPECT_EQ(Close(h), kErrInvalidHandle);
}

TEST_F(DosFiles, CreateTruncatesAndCreateNewRefusesAnExistingFile) {
  WriteHostFile(dir_ / "old.txt", "old contents");
  Handle h = 0;
  EXPECT_EQ(CreateNew("C:\\OLD.TXT", 0, h), kErrFileExists);
  EXPECT_EQ(ReadHostFile(dir_ / "old.txt"), "old contents");
  ASSERT_EQ(Create("C:\\OLD.TXT", 0, h), kErrNone);    // the existing name, found without case
  EXPECT_EQ(ReadHostFile(dir_ / "old.txt"), "");
  EXPECT_EQ(Close(h), kErrNone);
  EXPECT_FALSE(HostExists(dir_ / "OLD.TXT"));
  ASSERT_EQ(CreateNew("C:\\NEW.TXT", 0, h), kErrNone);
  EXPECT_TRUE(HostExists(dir_ / "NEW.TXT"));           // a new name as given
  EXPECT_EQ(Close(h), kErrNone);
}

TEST_F(DosFiles, CreateNewKeepsAFileAnotherOpenedBeforeItsShareWasTaken) {
  // Another station opens the new file between our create and our share check.
  FaultyHostFiles faulty(RealHost());
  Handle theirs = 0;
  faulty.AfterOpen([&](const std::string&, HostCreate create) {
    if (create == HostCreate::kCreateNew) {
      ASSERT_EQ(Open("C:\\BASE.DIA", kOpenReadWrite | kShareDenyAll, theirs), kErrNone);
    }
  });
  Handle ours = 0;
  {
    ScopedHost use(faulty);
    EXPECT_EQ(CreateNew("C:\\BASE.DIA", 0, ours), kErrSharingViolation);
  }
  EXPECT_TRUE(HostExists(dir_ / "BASE.DIA"));   // still theirs, where the others will look
  EXPECT_EQ(Put(theirs, "station"), 7u);
  EXPECT_EQ(Close(theirs), kErrNone);
  EXPECT_EQ(ReadHostFile(dir_ / "BASE.DIA"), "station");
}

TEST_F(DosFiles, RefusesOpensAsDosDoes) {
  MakeHostDir(dir_ / "SUB");
  WriteHostFile(dir_ / "RO.DAT", "r");
  WriteHostFile(dir_ / "F.DAT", "f");
  ASSERT_EQ(SetAttributes("C:\\RO.DAT", kAttrReadOnly), kErrNone);
  struct Case { const char* path; std::uint8_t mode; DosError error; };
  const Case cases[] = {
      {"C:\\MISSING.DAT", kOpenRead, kErrFileNotFound},
      {"C:\\NODIR\\F.DAT", kOpenRead, kErrPathNotFound},
      {"C:\\SUB", kOpenRead, kErrAccessDenied},
      {"C:\\RO.DAT", kOpenReadWrite, kErrAccessDenied},
      {"C:\\RO.DAT", kOpenWrite | kShareDenyNone, kErrAccessDenied},
      {"C:\\F.DAT", 0x03, kErrInvalidAccess},           // access 3
      {"C:\\F.DAT", 0x50, kErrInvalidAccess},           // share mode 50h
      {"X:\\F.DAT", kOpenRead, kErrInvalidDrive},
  };
  for (const Case& c : cases) {
    Handle h = 777;
    EXPECT_EQ(Open(c.path, c.mode, h), c.error) << c.path << " mode " << int(c.mode);
    EXPECT_EQ(h, 777) << c.path;
  }
  Handle h = 0;
  EXPECT_EQ(Create("C:\\RO.DAT", 0, h), kErrAccessDenied);
  EXPECT_EQ(ReadHostFile(dir_ / "RO.DAT"), "r");
  EXPECT_EQ(Open("C:\\RO.DAT", kOpenRead | kOpenNoInherit, h), kErrNone);
  std::size_t n = 0;
  EXPECT_EQ(Write(h, Bytes("x"), n), kErrAccessDenied);  // a read-only handle
  EXPECT_EQ(Close(h), kErrNone);
  ASSERT_EQ(Open("C:\\F.DAT", kOpenWrite, h), kErrNone);
  std::uint8_t b[1];
  EXPECT_EQ(Read(h, b, n), kErrAccessDenied);            // a write-only handle
  EXPECT_EQ(Close(h), kErrNone);
  EXPECT_EQ(Read(200, b, n), kErrInvalidHandle);
}

TEST_F(DosFiles, ShareModesDecideAtOpenBetweenOpensOfOneProcess) {
  WriteHostFile(dir_ / "S.DAT", "s");
  for (const test::ShareCase& c : test::kShareCases) {
    const Handle a = MustOpen("C:\\S.DAT", c.first);
    Handle b = 0;
    EXPECT_EQ(Open("C:\\S.DAT", c.second, b), c.error)
        << std::hex << int(c.first) << " then " << int(c.second);
    if (c.error == kErrNone) {
      EXPECT_EQ(Close(b), kErrNone);
    }
    EXPECT_EQ(Close(a), kErrNone);
  }
  // An open in any sharing mode keeps Create from cutting the file under it.
  const Handle a = MustOpen("C:\\S.DAT", kOpenRead | kShareDenyNone);
  Handle b = 0;
  EXPECT_EQ(Create("C:\\S.DAT", 0, b), kErrSharingViolation);
  EXPECT_EQ(ReadHostFile(dir_ / "S.DAT"), "s");
  EXPECT_EQ(Close(a), kErrNone);
  EXPECT_EQ(Open("C:\\S.DAT", kOpenRead | kShareDenyAll, b), kErrNone);   // gone with the close
  EXPECT_EQ(Close(b), kErrNone);
}

TEST_F(DosFiles, RecordLocksRefuseEveryOverlapAndUnlockOnlyAnExactRange) {
  WriteHostFile(dir_ / "L.DAT", std::string(64, 'x'));
  const Handle a = MustOpen("C:\\L.DAT", kOpenReadWrite | kShareDenyNone);
  const Handle b = MustOpen("C:\\L.DAT", kOpenReadWrite | kShareDenyNone);
  ASSERT_EQ(LockRegion(a, 10, 10), kErrNone);
  EXPECT_EQ(LockRegion(a, 19, 5), kErrLockViolation);    // the same handle
  EXPECT_EQ(LockRegion(a, 10, 10), kErrLockViolation);
  EXPECT_EQ(LockRegion(b, 0, 11), kErrLockViolation);    // another open of this process
  EXPECT_EQ(LockRegion(b, 20, 5), kErrNone);             // adjacent is no overlap
  EXPECT_EQ(LockRegion(a, 0, 0), kErrInvalidParameter);
  // Sharing support shows by answering a 0-byte lock on handle 0 with something other than
  // "invalid function": that is how the engine tells record locks are there.
  EXPECT_NE(LockRegion(kStdIn, 0, 0), kErrInvalidFunction);
  EXPECT_EQ(UnlockRegion(a, 10, 5), kErrLockViolation);  // part of a range
  EXPECT_EQ(UnlockRegion(a, 5, 20), kErrLockViolation);  // more than a range
  EXPECT_EQ(UnlockRegion(b, 10, 10), kErrLockViolation); // another open file's range
  EXPECT_EQ(LockRegion(b, 12, 1), kErrLockViolation);    // still held after the refusals
  EXPECT_EQ(UnlockRegion(a, 10, 10), kErrNone);
  EXPECT_EQ(UnlockRegion(a, 10, 10), kErrLockViolation);
  EXPECT_EQ(LockRegion(b, 12, 1), kErrNone);

  // A duplicate shares the open file's locks; closing it keeps them, the last close frees.
  ASSERT_EQ(LockRegion(a, 40, 4), kErrNone);
  Handle dup = 0;
  ASSERT_EQ(Duplicate(a, dup), kErrNone);
  EXPECT_EQ(UnlockRegion(dup, 40, 4), kErrNone);
  EXPECT_EQ(LockRegion(dup, 40, 4), kErrNone);
  EXPECT_EQ(Close(dup), kErrNone);
  EXPECT_EQ(LockRegion(b, 41, 1), kErrLockViolation);
  EXPECT_EQ(Close(a), kErrNone);
  EXPECT_EQ(LockRegion(b, 41, 1), kErrNone);
  EXPECT_EQ(Close(b), kErrNone);
}

TEST_F(DosFiles, DuplicatesSharePositionAndForceDuplicateReplacesATarget) {
  Handle h = 0, dup = 0;
  ASSERT_EQ(Create("C:\\D.DAT", 0, h), kErrNone);
  ASSERT_EQ(Duplicate(h, dup), kErrNone);
  Put(h, "AB");
  Put(dup, "CD");
  EXPECT_EQ(ReadHostFile(dir_ / "D.DAT"), "ABCD");
  Handle other = 0;
  ASSERT_EQ(Create("C:\\E.DAT", 0, other), kErrNone);
  ASSERT_EQ(ForceDuplicate(h, other), kErrNone);         // E.DAT closes, other is D.DAT now
  Put(other, "E");
  EXPECT_EQ(ReadHostFile(dir_ / "D.DAT"), "ABCDE");
  EXPECT_EQ(ReadHostFile(dir_ / "E.DAT"), "");
  for (Handle x : {h, dup, other}) EXPECT_EQ(Close(x), kErrNone);
}

TEST_F(DosFiles, RunsOutOfHandlesWithErrorFour) {
  WriteHostFile(dir_ / "H.DAT", "");
  ASSERT_EQ(SetHandleCount(7), kErrNone);                // 0-4 are in use
  const Handle a = MustOpen("C:\\H.DAT", kOpenRead | kShareDenyNone);
  const Handle b = MustOpen("C:\\H.DAT", kOpenRead | kShareDenyNone);
  Handle c = 0;
  EXPECT_EQ(Open("C:\\H.DAT", kOpenRead | kShareDenyNone, c), kErrTooManyOpenFiles);
  EXPECT_EQ(Duplicate(a, c), kErrTooManyOpenFiles);
  EXPECT_EQ(Create("C:\\NEW.DAT", 0, c), kErrTooManyOpenFiles);
  EXPECT_FALSE(HostExists(dir_ / "NEW.DAT"));
  EXPECT_EQ(SetHandleCount(6), kErrNotEnoughMemory);     // b is handle 6
  EXPECT_EQ(Close(b), kErrNone);
  EXPECT_EQ(Duplicate(a, c), kErrNone);
  EXPECT_EQ(Close(c), kErrNone);
  EXPECT_EQ(Close(a), kErrNone);
}

class FakePrinter final : public PrinterPort {
 public:
  DosError Write(std::span<const std::uint8_t> from, std::size_t& written) override {
    got.append(from.begin(), from.end());
    written = from.size();
    return kErrNone;
  }
  std::uint8_t Status() override { return status; }
  std::string got;
  std::uint8_t status = 0x90;
};

TEST_F(DosFiles, DevicesOpenByNameAndPrintersReachTheRegisteredPort) {
  FakePrinter lpt1, lpt2;
  SetPrinterDevice(0, &lpt1);
  SetPrinterDevice(1, &lpt2);
  Handle h = 0;
  ASSERT_EQ(Create("C:\\ANYDIR\\..\\nul.txt", 0, h), kErrNone);
  EXPECT_EQ(Put(h, "gone"), 4u);
  EXPECT_EQ(Get(h, 10), "");
  std::uint16_t info = 0;
  ASSERT_EQ(GetDeviceInfo(h, info), kErrNone);
  EXPECT_EQ(info & 0x84, 0x84);                           // a device, and NUL
  EXPECT_EQ(Close(h), kErrNone);
  EXPECT_FALSE(HostExists(dir_ / "nul.txt"));

  ASSERT_EQ(Open("PRN", kOpenWrite, h), kErrNone);
  Put(h, "to lpt1 ");
  EXPECT_EQ(Close(h), kErrNone);
  Put(kStdPrn, "via handle 4");
  ASSERT_EQ(Create("LPT2:", 0, h), kErrNone);
  Put(h, "to lpt2");
  bool ready = false;
  ASSERT_EQ(OutputReady(h, ready), kErrNone);
  EXPECT_TRUE(ready);
  lpt2.status = 0x30;                                      // switched off
  ASSERT_EQ(OutputReady(h, ready), kErrNone);
  EXPECT_FALSE(ready);
  EXPECT_EQ(Close(h), kErrNone);
  EXPECT_EQ(lpt1.got, "to lpt1 via handle 4");
  EXPECT_EQ(lpt2.got, "to lpt2");

  SetPrinterDevice(0, nullptr);
  SetPrinterDevice(1, nullptr);
  std::size_t n = 0;
  EXPECT_EQ(Write(kStdPrn, Bytes("x"), n), kErrWriteFault);  // no port behind PRN
  ASSERT_EQ(Create("C:\\F.DAT", 0, h), kErrNone);
  ASSERT_EQ(GetDeviceInfo(h, info), kErrNone);
  EXPECT_EQ(info, 0x40 | 2);                               // a file on C:, not written yet
  Put(h, "x");
  ASSERT_EQ(GetDeviceInfo(h, info), kErrNone);
  EXPECT_EQ(info, 2);
  EXPECT_EQ(Close(h), kErrNone);
}

TEST_F(DosFiles, CreateWithReadOnlyAppliesAtCloseAndStampsRoundTrip) {
  Handle h = 0;
  ASSERT_EQ(Create("C:\\R.DAT", kAttrReadOnly, h), kErrNone);
  Put(h, "data");                                           // still writable through h
  const DateTime stamp{2024, 2, 29, 13, 45, 58};
  std::uint16_t t = 0, d = 0;
  PackDosDateTime(stamp, t, d);
  ASSERT_EQ(SetFileTime(h, t, d), kErrNone);
  Put(h, "more");                                           // the stamp outlives the write
  EXPECT_EQ(Close(h), kErrNone);
  std::uint8_t attr = 0;
  ASSERT_EQ(GetAttributes("C:\\R.DAT", attr), kErrNone);
  EXPECT_EQ(attr, kAttrArchive | kAttrReadOnly);
  ASSERT_EQ(Open("C:\\R.DAT", kOpenRead, h), kErrNone);
  std::uint16_t t2 = 0, d2 = 0;
  ASSERT_EQ(GetFileTime(h, t2, d2), kErrNone);
  EXPECT_EQ(t2, t);
  EXPECT_EQ(d2, d);
  EXPECT_EQ(Close(h), kErrNone);
  const DateTime back = UnpackDosDateTime(t, d);
  EXPECT_EQ(back.year, 2024);
  EXPECT_EQ(back.day, 29);
  EXPECT_EQ(back.second, 58);
  EXPECT_EQ(d, ((2024 - 1980) << 9) | (2 << 5) | 29);
  EXPECT_EQ(t, (13 << 11) | (45 << 5) | 29);
}

}  // namespace
}  // namespace lettrium::dos
