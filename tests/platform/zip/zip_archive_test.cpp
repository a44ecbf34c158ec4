// tests/platform/zip/zip_archive_test.cpp: extraction into the current DOS directory: what is
// written, progress and stopping, and what bad archives, a full disk and little memory leave.
#include "platform/zip/zip_archive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/host_files.h"
#include "platform/heap/heap.h"
#include "tests/support/faulty_host_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/platform/zip/zip_test_util.h"

namespace lettrium::zip::test {
namespace {

namespace fs = std::filesystem;

// C: is a fresh host directory holding OUT, the current directory; F: the fixtures.
class ZipArchiveTest : public ::testing::Test {
 protected:
  // The steps depend on each other: the scratch root must exist before OUT is made in it, the
  // drives must be mapped before one is chosen, and OUT must be there before the change of
  // directory. A failed ASSERT in SetUp keeps the test body from running, so no test extracts into
  // some other directory.
  void SetUp() override {
    ASSERT_TRUE(scratch_.Ok());
    root_ = scratch_.Path();
    fs::create_directory(root_ / "OUT");
    ASSERT_EQ(dos::ConfigureDrives("C=" + root_.string() + ";F=" + FixturePath("")), dos::kErrNone);
    // Drives count from 0 for A:, so 2 is C:. Members are written to the current directory, so
    // both the drive and its directory have to be set.
    dos::SetCurrentDrive(2);
    ASSERT_EQ(dos::ChangeDir("C:\\OUT"), dos::kErrNone);
  }
  // Writes an archive to C:\ and returns its DOS name.
  std::string Put(const Bytes& zip, const std::string& name = "TEST.ZIP") {
    // The stream is a temporary and closes at the end of the statement, so the bytes are on disk
    // before the returned name is opened. A second call with the same name replaces the earlier
    // archive.
    std::ofstream(root_ / name, std::ios::binary).write(reinterpret_cast<const char*>(zip.data()),
                                                         static_cast<std::streamsize>(zip.size()));
    return "C:\\" + name;
  }
  // Gives the names as the host spells them, so a wrong case shows up as a difference. The archive
  // itself lies one level up, in the root, and is not among them.
  std::set<std::string> OutFiles() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(root_ / "OUT")) names.insert(e.path().filename().string());
    return names;
  }
  // Reads through the host path, not through the DOS layer, so the check does not depend on the
  // code that wrote the file.
  Bytes OutFile(const std::string& name) const { return ReadHostFile((root_ / "OUT" / name).string()); }

  lettrium::testing::ScratchDir scratch_;
  fs::path root_;
};

// A mask that is refused fails the test but the others are still added; the text of the refused
// one is printed.
MaskList Masks(std::initializer_list<const char*> masks) {
  MaskList list;
  for (const char* m : masks) EXPECT_EQ(list.Add(m), ZipStatus::kOk) << m;
  return list;
}

// One ZipArchive serves both passes, so Close must leave it ready for another Open, and the second
// pass must add to the files of the first without touching them.
TEST_F(ZipArchiveTest, ExtractsThePacketInTwoPassesAsTheImportDoes) {
  ZipArchive zip;
  ASSERT_EQ(zip.Open("F:\\generated\\generated-deflate-stored.zip"), ZipStatus::kOk);
  EXPECT_EQ(zip.Extract(Masks({"CONTROL.DAT", "*.NDX"}), nullptr), ZipStatus::kOk);
  EXPECT_EQ(OutFiles(), (std::set<std::string>{"000.NDX", "CONTROL.DAT"}));
  EXPECT_EQ(zip.Close(), ZipStatus::kOk);

  // The host file has a lower case name, so this open also needs a lookup on F: that disregards
  // case.
  ASSERT_EQ(zip.Open("F:\\GENERATED\\GENERATED-DEFLATE-STORED.ZIP"), ZipStatus::kOk);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  EXPECT_EQ(zip.Extract(Masks({"messages.dat"}), [&](std::uint64_t w, std::uint64_t t) {
    calls.emplace_back(w, t);
    return true;
  }), ZipStatus::kOk);
  // An ASSERT, because calls.back() on an empty vector is undefined.
  ASSERT_FALSE(calls.empty());
  // The last report must have both counts equal, here 384 of 384, so a progress display reaches
  // its end.
  EXPECT_EQ(calls.back(), std::make_pair(std::uint64_t{384}, std::uint64_t{384}));
  EXPECT_EQ(zip.Close(), ZipStatus::kOk);

  // The body runs only if Close left members behind, and then names each of them.
  for (const Member& m : zip.Members()) ADD_FAILURE() << "members kept after close: " << m.name;
  EXPECT_EQ(OutFiles(), (std::set<std::string>{"000.NDX", "CONTROL.DAT", "MESSAGES.DAT"}));
  // The CRCs are taken from the files on disk, so they cover the writing as well as the decoding.
  EXPECT_EQ(Crc(OutFile("MESSAGES.DAT")), 0x552592abu);
  EXPECT_EQ(Crc(OutFile("000.NDX")), 0xc622f71du);
  // The member's date and time go with the file.
  dos::FindData found;
  // The bare name is looked up in the current directory, C:\OUT. The packed DOS date counts years
  // from 1980: 2026-12-31 is 46, 12 and 31, or 46 * 512 + 12 * 32 + 31 = 23967.
  ASSERT_EQ(dos::FindFirst("CONTROL.DAT", 0, found), dos::kErrNone);
  const dos::DateTime dt = dos::UnpackDosDateTime(found.time, found.date);
  EXPECT_EQ(dt.year, 2026);
  EXPECT_EQ(dt.month, 12);
  EXPECT_EQ(dt.day, 31);
}

TEST_F(ZipArchiveTest, MembersInFoldersLandInTheCurrentDirectoryUnderTheirDosNames) {
  ZipArchive zip;
  ASSERT_EQ(zip.Open("F:\\sharpcompress\\Zip.implode.zip"), ZipStatus::kOk);
  EXPECT_EQ(zip.Extract(Masks({"*.*"}), nullptr), ZipStatus::kOk);
  // The folder parts are gone, and the bytes above 0x7F appear in the host name unchanged.
  EXPECT_EQ(OutFiles(), (std::set<std::string>{"TEST.EXE", "TEST.JPG", "\xE2\xA5\xE1\xE2.TXT"}));
  EXPECT_EQ(Crc(OutFile("TEST.EXE")), 0xcfb109c8u);
}

// The callback returns true on its first call and false on its second, which must be the last.
// Since w is below t both times, the stop falls in the middle of the member, when part of the
// output has already been produced and has to be removed.
TEST_F(ZipArchiveTest, ProgressStopEndsTheExtractionAndLeavesNoFile) {
  ZipArchive zip;
  ASSERT_EQ(zip.Open("F:\\commons-compress\\lorem-ipsum-implode.zip"), ZipStatus::kOk);
  int calls = 0;
  EXPECT_EQ(zip.Extract(Masks({"*.*"}), [&](std::uint64_t w, std::uint64_t t) {
    EXPECT_EQ(t, 144060u);
    EXPECT_LT(w, t);
    return ++calls < 2;
  }), ZipStatus::kStopped);
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(OutFiles().empty());
  // The status of the stopped extraction stays readable afterwards.
  EXPECT_EQ(zip.Status(), ZipStatus::kStopped);
}

// A wrong CRC can be known only once the whole member is decoded, so the old A.TXT has to survive
// until then. The sound member is then stored as a.txt and must still replace A.TXT.
TEST_F(ZipArchiveTest, AnExistingFileIsReplacedOnlyBySoundData) {
  std::ofstream(root_ / "OUT" / "A.TXT") << "old contents";
  const Bytes text = ToBytes("new contents, new contents, new contents");
  BuildMember bad = Deflated("A.TXT", text);
  bad.crc = 1;
  ZipArchive zip;
  ASSERT_EQ(zip.Open(Put(BuildZip({bad}))), ZipStatus::kOk);
  EXPECT_EQ(zip.Extract(Masks({"A.TXT"}), nullptr), ZipStatus::kBadCrc);
  EXPECT_EQ(OutFile("A.TXT"), ToBytes("old contents"));
  // Put writes over TEST.ZIP and no Close comes between the two Opens, so Open has to take up the
  // new archive with nothing kept from the former one.
  ASSERT_EQ(zip.Open(Put(BuildZip({Deflated("a.txt", text)}))), ZipStatus::kOk);
  EXPECT_EQ(zip.Extract(Masks({"A.TXT"}), nullptr), ZipStatus::kOk);
  EXPECT_EQ(OutFile("A.TXT"), text);
  // A count of one shows both that no temporary file stayed behind and that a.txt was not made
  // beside A.TXT.
  EXPECT_EQ(OutFiles().size(), 1u);
  // A member named as the temporary file would be still gets through.
  ASSERT_EQ(zip.Open(Put(BuildZip({Deflated("ZIP00000.$$$", text)}))), ZipStatus::kOk);
  EXPECT_EQ(zip.Extract(Masks({"*.*"}), nullptr), ZipStatus::kOk);
  EXPECT_EQ(OutFile("ZIP00000.$$$"), text);
  // Removed so that the full listing compared further down holds only A.TXT and the two files made
  // next.
  fs::remove(root_ / "OUT" / "ZIP00000.$$$");

  // A file of another case is replaced, not kept beside the member; a read-only one is kept
  // and the member reported (which ends the extraction); no temporary file is left.
  std::ofstream(root_ / "OUT" / "b.txt") << "old b";
  std::ofstream(root_ / "OUT" / "R.TXT") << "old r";
  ASSERT_EQ(dos::SetAttributes("R.TXT", dos::kAttrReadOnly), dos::kErrNone);
  // B.TXT comes first in the archive, so it is already replaced when R.TXT ends the extraction
  // with kCreateError.
  ASSERT_EQ(zip.Open(Put(BuildZip({Deflated("B.TXT", text), Deflated("R.TXT", text)}))), ZipStatus::kOk);
  EXPECT_EQ(zip.Extract(Masks({"*.*"}), nullptr), ZipStatus::kCreateError);
  EXPECT_EQ(OutFiles(), (std::set<std::string>{"A.TXT", "B.TXT", "R.TXT"}));
  EXPECT_EQ(OutFile("B.TXT"), text);
  EXPECT_EQ(OutFile("R.TXT"), ToBytes("old r"));
  ASSERT_EQ(dos::SetAttributes("R.TXT", 0), dos::kErrNone);
}

TEST_F(ZipArchiveTest, InAnEmptyDirectoryEachMemberIsMadeUnderItsOwnNameWithoutSharingLocks) {
  const Bytes text = ToBytes("line one\r\nline two\r\n");
  BuildMember bad = Deflated("BAD.TXT", text);
  bad.crc = 1;
  ZipArchive zip;
  // The unsound member stands between two sound ones: B.TXT can appear only if the extraction goes
  // on after the CRC failure.
  ASSERT_EQ(zip.Open(Put(BuildZip({Deflated("A.TXT", text), bad, Deflated("B.TXT", text)}))), ZipStatus::kOk);
  std::set<std::string> opened;
  {
    // No fault is given, so this host only counts and reports calls. The archive was opened before
    // it is put in place, so `opened` collects the names of output files alone. It is declared
    // before `scoped` and therefore outlives it: the former host is back before this one is
    // destroyed.
    dos::FaultyHostFiles counting(dos::RealHost());
    counting.AfterOpen([&](const std::string& path, dos::HostCreate) {
      opened.insert(fs::path(path).filename().string());
    });
    dos::ScopedHost scoped(counting);
    EXPECT_EQ(zip.Extract(Masks({"*.*"}), nullptr), ZipStatus::kBadCrc);
    EXPECT_EQ(counting.Count(dos::FaultOp::kLock), 0);
  }
  // No temporary name; the unsound member was removed again.
  EXPECT_EQ(opened, (std::set<std::string>{"A.TXT", "BAD.TXT", "B.TXT"}));
  EXPECT_EQ(OutFiles(), (std::set<std::string>{"A.TXT", "B.TXT"}));
  EXPECT_EQ(OutFile("B.TXT"), text);
}

TEST_F(ZipArchiveTest, BadMembersAreRefusedAndTheOthersStillExtracted) {
  const Bytes text = ToBytes("line one\r\nline two\r\nline one\r\nline two\r\n");
  auto member = [&](const std::string& name) { return Deflated(name, text); };
  BuildMember encrypted = member("CRYPT.TXT");
  encrypted.flags = 1;
  BuildMember unknown = member("BZIP.TXT");
  unknown.method = 12;
  BuildMember badCrc = member("CRC.TXT");
  badCrc.crc = 7;
  // The text is 40 bytes long but the headers state 5, so the decoder has to stop at the stated
  // size and not write out the rest.
  BuildMember bomb = member("BOMB.TXT");
  bomb.usize = 5;
  BuildMember shortData = member("SHORT.TXT");
  // Only four bytes of the compressed stream are kept. csize is reset so that it does not go on
  // stating the uncut length, which would make this a case of wrong sizes and not of data that
  // ends early.
  shortData.data.resize(4);
  shortData.csize.reset();
  BuildMember farCopy = member("FAR.TXT");
  farCopy.data = DeflateCopyBeforeStart();
  farCopy.csize.reset();
  // The directory says SHOWN.TXT and the local header HIDDEN.EXE; a member whose two names
  // disagree is refused under either.
  BuildMember otherLocalName = member("SHOWN.TXT");
  otherLocalName.localName = "HIDDEN.EXE";
  // Stored data is not compressed, so its two sizes must be equal; here they are 40 and 3.
  BuildMember storedSizes = member("STORED.TXT");
  storedSizes.method = 0;
  storedSizes.data = text;
  storedSizes.usize = 3;
  const struct {
    BuildMember bad;
    ZipStatus status;
  } kCases[] = {
      {member("..\\..\\EVIL.TXT"), ZipStatus::kUnsafeName},
      {member("../EVIL.TXT"), ZipStatus::kUnsafeName},
      {member("C:\\EVIL.TXT"), ZipStatus::kUnsafeName},
      {member("\\EVIL.TXT"), ZipStatus::kUnsafeName},
      {member("/EVIL.TXT"), ZipStatus::kUnsafeName},
      {member(""), ZipStatus::kUnsafeName},     // no name to write it under: never passed over
      {member("."), ZipStatus::kUnsafeName},
      {member("GOOD.TXT"), ZipStatus::kDuplicateName},   // the second of two GOOD.TXT
      {encrypted, ZipStatus::kEncrypted},
      {unknown, ZipStatus::kUnknownMethod},
      {badCrc, ZipStatus::kBadCrc},
      {bomb, ZipStatus::kExpandsPastSize},
      {shortData, ZipStatus::kDataEndsEarly},
      {farCopy, ZipStatus::kCopyBeforeStart},
      {otherLocalName, ZipStatus::kHeaderMismatch},
      {storedSizes, ZipStatus::kSizeMismatch},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bad.name);
    ZipArchive zip;
    // With the bad member in the middle, GOOD.TXT shows that earlier output is kept and LAST.TXT
    // that later members are still reached.
    ASSERT_EQ(zip.Open(Put(BuildZip({member("GOOD.TXT"), c.bad, member("LAST.TXT")}))), ZipStatus::kOk);
    // LAST.TXT succeeds after the bad member, yet the result is still the bad member's status: a
    // later success must not cover it.
    EXPECT_EQ(zip.Extract(Masks({"*.*"}), nullptr), c.status);
    EXPECT_EQ(OutFiles(), (std::set<std::string>{"GOOD.TXT", "LAST.TXT"}));
    EXPECT_EQ(OutFile("GOOD.TXT"), text);
    // Nothing beside the archive outside the current directory.
    std::set<std::string> top;
    // The current directory is C:\OUT, so a name such as ../EVIL.TXT or C:\EVIL.TXT, if followed,
    // would put its file in this root.
    for (const auto& e : fs::directory_iterator(root_)) top.insert(e.path().filename().string());
    EXPECT_EQ(top, (std::set<std::string>{"OUT", "TEST.ZIP"}));
    // The next case shares OUT, and its listing is right only if it starts empty.
    fs::remove(root_ / "OUT" / "GOOD.TXT");
    fs::remove(root_ / "OUT" / "LAST.TXT");
  }
}

TEST_F(ZipArchiveTest, OpenAndCallOrderFailuresHaveTheirStatus) {
  ZipArchive zip;
  EXPECT_EQ(zip.Extract(Masks({"*.*"}), nullptr), ZipStatus::kNotOpen);
  EXPECT_EQ(zip.Close(), ZipStatus::kNotOpen);
  EXPECT_EQ(zip.Open("C:\\NONE.ZIP"), ZipStatus::kArchiveNotFound);
  // The path has 3 + 76 + 4 = 83 characters. It is refused for its length, with a status other
  // than that of a missing file.
  EXPECT_EQ(zip.Open("C:\\" + std::string(76, 'A') + ".ZIP"), ZipStatus::kNameTooLong);
  EXPECT_EQ(zip.Status(), ZipStatus::kNameTooLong);
  EXPECT_EQ(zip.Open(Put(ToBytes("this is not an archive at all, only text"))), ZipStatus::kNotZip);
  // The file was there and could be read, but a failed Open must not leave the object open.
  EXPECT_FALSE(zip.IsOpen());
  MaskList masks;
  // Masks select by file name only, so one with a directory part is refused when added, as is an
  // empty one.
  EXPECT_EQ(masks.Add("DIR\\*.DAT"), ZipStatus::kBadMask);
  EXPECT_EQ(masks.Add(""), ZipStatus::kBadMask);
}

TEST_F(ZipArchiveTest, HostFaultsEndTheExtractionWithNoPartialFile) {
  // Zip.shrink.zip: TECT.TXT (one output block), TEST.EXE, TEST.JPG, in that order.
  const struct {
    const char* what;
    // The number after the operation picks the call that fails. TECT.TXT goes out in one write, so
    // write 2 is the first of TEST.EXE, and TECT.TXT stays whole. 29 and 30 are the DOS codes for
    // a write fault and a read fault.
    dos::Fault fault;
    ZipStatus status;
    std::set<std::string> left;
  } kCases[] = {
      {"disk full at the second member", {dos::FaultOp::kWrite, 2, 0, false, true}, ZipStatus::kDiskFull, {"TECT.TXT"}},
      {"write fault at the first member", {dos::FaultOp::kWrite, 1, 29, false, false}, ZipStatus::kWriteError, {}},
      {"read fault in the archive", {dos::FaultOp::kRead, 1, 30, true, false}, ZipStatus::kReadError, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ZipArchive zip;
    ASSERT_EQ(zip.Open("F:\\sharpcompress\\Zip.shrink.zip"), ZipStatus::kOk);
    {
      // Put in place only after Open, so the counts begin with the extraction: read 1 is a read
      // for a member, not for the directory.
      dos::FaultyHostFiles faulty(dos::RealHost(), {c.fault});
      dos::ScopedHost scoped(faulty);
      EXPECT_EQ(zip.Extract(Masks({"*.*"}), nullptr), c.status);
      // Without this, a fault that never struck could go unnoticed.
      EXPECT_TRUE(faulty.Fired());
    }
    EXPECT_EQ(OutFiles(), c.left);
    // OutFiles returns a finished set, so removing files does not disturb a directory listing in
    // progress.
    for (const std::string& name : OutFiles()) fs::remove(root_ / "OUT" / name);
  }
}

TEST_F(ZipArchiveTest, ARealFullDiskLeavesNoPartialFile) {
  // A 64 KiB tmpfs as the current directory; LOREM.TXT needs 144,060 bytes.
  const fs::path small = root_ / "OUT";
  // The mount covers OUT, so C:\OUT now has 65,536 bytes, less than half of what the member needs,
  // and the disk fills up partway through the file.
  if (std::system(("mount -t tmpfs -o size=64k tmpfs '" + small.string() + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no tmpfs mount here (needs root)";
  }
  // Unmounts on every way out of the test, a failed ASSERT included. It is declared before zip, so
  // zip is destroyed first.
  struct Unmount {
    const fs::path& dir;
    ~Unmount() { EXPECT_EQ(std::system(("umount '" + dir.string() + "'").c_str()), 0); }
  } unmount{small};
  ZipArchive zip;
  ASSERT_EQ(zip.Open("F:\\commons-compress\\lorem-ipsum-implode.zip"), ZipStatus::kOk);
  EXPECT_EQ(zip.Extract(Masks({"*.*"}), nullptr), ZipStatus::kDiskFull);
  EXPECT_TRUE(OutFiles().empty());
}

TEST_F(ZipArchiveTest, TooLittleMemoryForTheDecoderIsReported) {
  ZipArchive zip;
  // Opened before the budget applies, so only what the extraction allocates can fail.
  ASSERT_EQ(zip.Open("F:\\zip2\\shrink.zip"), ZipStatus::kOk);
  {
    heap::ScopedBudget low(8192);
    EXPECT_EQ(zip.Extract(Masks({"*.*"}), nullptr), ZipStatus::kOutOfMemory);
  }
  EXPECT_TRUE(OutFiles().empty());
  // The same object is used again without a new Open: running out of memory must leave the archive
  // open and usable once memory is there.
  EXPECT_EQ(zip.Extract(Masks({"*.*"}), nullptr), ZipStatus::kOk);
  EXPECT_EQ(OutFiles(), (std::set<std::string>{"FIRST.TXT"}));
}

}  // namespace
}  // namespace lettrium::zip::test
