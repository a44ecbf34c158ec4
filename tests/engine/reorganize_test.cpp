// tests/engine/reorganize_test.cpp: the reorganise through X.SAV, its buffers and its failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>

#include "engine/reorganize.h"
#include "engine/var_records.h"
#include "platform/dos/host_files.h"
#include "platform/heap/heap.h"
#include "tests/engine/rebuild_fixture.h"
#include "tests/support/faulty_host_files.h"

namespace lettrium::engine {
namespace {

namespace fs = std::filesystem;
using test::kSection;

constexpr std::int32_t kFixed = 40;

std::int32_t Header32(const std::vector<std::uint8_t>& f, std::size_t at) {
  return static_cast<std::int32_t>(f[at] | f[at + 1] << 8 | f[at + 2] << 16 | static_cast<std::uint32_t>(f[at + 3]) << 24);
}

std::vector<std::uint8_t> FixedRecord(int id) {
  std::vector<std::uint8_t> r(kFixed, 0);
  for (int i = 4; i < kFixed; ++i) r[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>('a' + (id + i) % 26);
  r[4] = static_cast<std::uint8_t>(id);
  return r;
}

// A keyed base of fixed-length records 1..count with the given ones deleted.
void MakeFixedBase(const std::string& name, int count, const std::vector<int>& deleted) {
  const std::array<KeySpec, 1> keys{{{4, true}}};
  ASSERT_TRUE(Ok(CreateFileBlock(name, kFixed, keys)));
  Fileblock* fb = nullptr;
  ASSERT_TRUE(Ok(OpenFileBlock(fb, name, OpenFlags{})));
  for (int id = 1; id <= count; ++id) {
    std::int32_t ref = 0;
    ASSERT_TRUE(Ok(AddRec(*fb, ref, FixedRecord(id).data())));
  }
  for (int ref : deleted) ASSERT_TRUE(Ok(DeleteRec(*fb, ref)));
  ASSERT_TRUE(Ok(CloseFileBlock(fb)));
}

class Reorganize : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureEngine(); }
  std::string Name() const { return dir_.Dos("BASE"); }
  std::string Host(const char* ext) const { return dir_.HostFile(std::string("BASE.") + ext); }
  std::vector<std::uint8_t> File(const char* ext) const { return test::ReadHostFile(Host(ext)); }
  void Run(const ConvertRecordFunc& convert = CopyActiveRecord, bool var = false, std::int32_t length = kFixed) {
    ReorganizeFileBlock(Name(), length, length, var, 0, convert, RecordProc(), nullptr);
  }
  test::TempDir dir_;
};

TEST_F(Reorganize, DropsDeletedRecordsAndKeepsTheOthersInOrder) {
  MakeFixedBase(Name(), 9, {2, 5, 9});
  Run();
  ASSERT_TRUE(IsamOK) << IsamError;
  EXPECT_FALSE(fs::exists(Host("SAV")));
  const auto dat = File("DAT");
  ASSERT_EQ(dat.size(), static_cast<std::size_t>(7 * kFixed));
  EXPECT_EQ(Header32(dat, 0), -1);   // no free chain
  EXPECT_EQ(Header32(dat, 4), 0);
  EXPECT_EQ(Header32(dat, 8), 6);
  int ref = 1;
  for (int id : {1, 3, 4, 6, 7, 8}) {
    const auto want = FixedRecord(id);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), dat.begin() + ref * kFixed)) << "record " << ref;
    ++ref;
  }
  // The old file had keys and the new one has none yet: it asks for the reindex.
  EXPECT_EQ(dat[20], 1);
  Fileblock* fb = nullptr;
  EXPECT_EQ(OpenFileBlock(fb, Name(), OpenFlags{}), IsamCode::kFileDefect);
}

TEST_F(Reorganize, AFileblockOpenInThisProgramIsLeftAlone) {
  MakeFixedBase(Name(), 3, {});
  const auto dat = File("DAT");
  Fileblock* fb = nullptr;
  ASSERT_TRUE(Ok(OpenFileBlock(fb, Name(), OpenFlags{})));
  Run();
  EXPECT_EQ(IsamError, 10399);
  ASSERT_TRUE(Ok(CloseFileBlock(fb)));
  EXPECT_EQ(File("DAT"), dat);
  EXPECT_FALSE(fs::exists(Host("SAV")));
}

TEST_F(Reorganize, NoDataFileAndNoSaveFileIsDataFileNotFound) {
  Run();
  EXPECT_EQ(IsamError, 10410);
  EXPECT_FALSE(fs::exists(Host("DAT")));
  EXPECT_FALSE(fs::exists(Host("SAV")));
}

TEST_F(Reorganize, ANameWithoutADataOrIndexPartTouchesNoFile) {
  // Files with no name before the extension, in the test directory and the current one.
  MakeFixedBase(Name(), 3, {});
  const std::string dosDir = dir_.Dos("");
  const std::string stray = dir_.HostFile(".IX");
  test::WriteHostFile(stray, {1, 2, 3});
  ASSERT_EQ(dos::ChangeDir(dosDir.substr(0, dosDir.size() - 1)), 0);
  for (const std::string& name : {Name() + ";", Name() + ";" + dosDir, std::string(";") + Name()}) {
    ReorganizeFileBlock(name, kFixed, kFixed, false, 0, CopyActiveRecord, RecordProc(), nullptr);
    EXPECT_EQ(IsamError, 9900) << name;
    EXPECT_TRUE(fs::exists(stray)) << name;
    EXPECT_TRUE(fs::exists(Host("IX"))) << name;
    EXPECT_FALSE(fs::exists(Host("SAV"))) << name;
  }
}

TEST_F(Reorganize, SaveFileBesideAKeyedDataFileIsRefusedAndNothingChanges) {
  MakeFixedBase(Name(), 3, {});
  const auto dat = File("DAT"), ix = File("IX");
  test::WriteHostFile(Host("SAV"), dat);
  Run();
  EXPECT_EQ(IsamError, 10465);
  EXPECT_EQ(File("DAT"), dat);
  EXPECT_EQ(File("IX"), ix);
  EXPECT_EQ(File("SAV"), dat);
}

TEST_F(Reorganize, TakesUpTheSaveFileOfAnInterruptedRun) {
  MakeFixedBase(Name(), 6, {4});
  fs::rename(Host("DAT"), Host("SAV"));
  for (const bool newFileMade : {false, true}) {
    SCOPED_TRACE(newFileMade ? "new data file made" : "renamed only");
    if (newFileMade) {
      // What a run killed after creating the new files leaves, one record already appended.
      ASSERT_TRUE(Ok(CreateFileBlock(Name(), kFixed, {})));
      Fileblock* fb = nullptr;
      ASSERT_TRUE(Ok(OpenFileBlock(fb, Name(), OpenFlags{})));
      std::int32_t ref = 0;
      ASSERT_TRUE(Ok(AddRec(*fb, ref, FixedRecord(1).data())));
      ASSERT_TRUE(Ok(CloseFileBlock(fb)));
    }
    Run();
    ASSERT_TRUE(IsamOK) << IsamError;
    EXPECT_FALSE(fs::exists(Host("SAV")));
    const auto dat = File("DAT");
    ASSERT_EQ(dat.size(), static_cast<std::size_t>(6 * kFixed));
    EXPECT_EQ(dat[5 * kFixed + 4], 6);
    fs::rename(Host("DAT"), Host("SAV"));
  }
}

TEST_F(Reorganize, ReadsTheHeadersCountUnlessTheHeaderIsStale) {
  // Records past the count a clean header gives are adds that were rolled back; a header with
  // the dirty mark was not written at the end, and the records past it are real.
  for (const bool dirty : {false, true}) {
    SCOPED_TRACE(dirty ? "dirty header" : "clean header");
    MakeFixedBase(Name(), 4, {});
    auto dat = File("DAT");
    const auto extra = FixedRecord(5);
    dat.insert(dat.end(), extra.begin(), extra.end());
    dat[20] = dirty ? 1 : 0;
    test::WriteHostFile(Host("DAT"), dat);
    Run();
    ASSERT_TRUE(IsamOK) << IsamError;
    EXPECT_EQ(Header32(File("DAT"), 8), dirty ? 5 : 4);
    IsamErase(Name());
  }
}

TEST_F(Reorganize, ConversionDecidesWhatIsKeptAndAFailingOnePutsTheDataBack) {
  MakeFixedBase(Name(), 5, {});
  Run([](const void*, void*, std::uint16_t&) { return false; });
  ASSERT_TRUE(IsamOK) << IsamError;
  EXPECT_EQ(File("DAT").size(), static_cast<std::size_t>(kFixed));

  IsamErase(Name());
  MakeFixedBase(Name(), 5, {});
  const auto dat = File("DAT");
  int calls = 0;
  Run([&](const void* o, void* n, std::uint16_t& l) {
    if (++calls == 3) IsamSetResult(IsamCode::kWriteError);
    return CopyActiveRecord(o, n, l);
  });
  EXPECT_EQ(IsamError, 10475);
  EXPECT_EQ(File("DAT"), dat);
  EXPECT_FALSE(fs::exists(Host("SAV")));
  EXPECT_FALSE(fs::exists(Host("IX")));   // the old index went with the new files
}

TEST_F(Reorganize, ANewRecordLengthCutsOrPadsTheRecords) {
  for (const std::int32_t length : {kFixed - 12, kFixed + 12}) {
    SCOPED_TRACE(length);
    MakeFixedBase(Name(), 3, {2});
    ReorganizeFileBlock(Name(), length, kFixed, false, 0, CopyActiveRecord, RecordProc(), nullptr);
    ASSERT_TRUE(IsamOK) << IsamError;
    const auto dat = File("DAT");
    ASSERT_EQ(dat.size(), static_cast<std::size_t>(3 * length));
    auto want = FixedRecord(3);
    want.resize(static_cast<std::size_t>(length), 0);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), dat.begin() + 2 * length));
    IsamErase(Name());
  }
}

TEST_F(Reorganize, AWriteFailingAnywhereLeavesTheDataFileAsItWas) {
  // Small write-behind buffers, so that the records are written out several times.
  MakeFixedBase(Name(), 300, {7, 100});
  const auto dat = File("DAT");
  int writes = 0;
  const heap::ScopedBudget small(4000);
  {
    dos::FaultyHostFiles counting(dos::RealHost());
    dos::ScopedHost use(counting);
    Run();
    ASSERT_TRUE(IsamOK);
    writes = counting.Count(dos::FaultOp::kWrite);
  }
  ASSERT_GT(writes, 3);
  for (int nth = 1; nth <= writes; ++nth) {
    SCOPED_TRACE("write " + std::to_string(nth));
    IsamErase(Name());
    test::WriteHostFile(Host("DAT"), dat);
    for (const bool shortWrite : {false, true}) {
      dos::FaultyHostFiles faulty(dos::RealHost());
      dos::Fault f;
      f.nth = nth;
      f.shortWrite = shortWrite;
      faulty.AddFault(f);
      dos::ScopedHost use(faulty);
      Run();
      if (IsamOK) continue;   // the write failed was one whose failure changes nothing
      EXPECT_EQ(File("DAT"), dat);
      EXPECT_FALSE(fs::exists(Host("SAV")));
    }
  }
}

TEST_F(Reorganize, VariableLengthChainsAreCopiedAndDamagedOnesPassedOver) {
  // Lengths around the section's room, longer than the first buffers, the largest message, the
  // largest record (1,150 sections of 64 bytes), and the empty record.
  static const std::vector<std::size_t> lengths = {11, 57, 58, 59, 200, 3000, 16565, 12, 65520, 120};
  auto base = test::MakeVarBase(Name(), static_cast<int>(lengths.size()), {},
                                [](int id) { return lengths[static_cast<std::size_t>(id - 1)]; });
  // One record of no bytes at all, written as its single empty section.
  Fileblock* fb = nullptr;
  ASSERT_TRUE(Ok(OpenFileBlock(fb, Name(), OpenFlags{})));
  ASSERT_TRUE(Ok(AddVarRecBuffered(*fb, "", 0)));
  // Damaged chains: one that loops on itself, one whose link runs past the file, one with a
  // count past its section.
  const std::int32_t loop = test::AddVarRecord(*fb, test::MakeRecord(20, 150), false);
  const std::int32_t past = test::AddVarRecord(*fb, test::MakeRecord(21, 150), false);
  const std::int32_t count = test::AddVarRecord(*fb, test::MakeRecord(22, 30), false);
  test::AddVarRecord(*fb, test::MakeRecord(23, 90), false);
  ASSERT_TRUE(Ok(CloseFileBlock(fb)));
  auto dat = File("DAT");
  auto put32 = [&](std::int32_t ref, std::int32_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i) dat[static_cast<std::size_t>(ref * kSection + at + i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(loop + 1, kSection - 4, loop + 1);
  put32(past, kSection - 4, 100000);
  dat[static_cast<std::size_t>(count * kSection + kSection - 6)] = kSection;
  test::WriteHostFile(Host("DAT"), dat);

  Run(CopyActiveRecord, true, kSection);
  ASSERT_TRUE(IsamOK) << IsamError;
  ASSERT_TRUE(Ok(OpenFileBlock(fb, Name(), [] { OpenFlags f; f.acceptDirtyMark = true; return f; }())));
  std::vector<std::string> got;
  std::vector<std::uint8_t> buf(70000);
  bool complete = false;
  std::int32_t ref = 0, length = 0;
  while (Ok(ReadNextVarRec(fb->dataFile, kSection, fb->Data().allocated, ref, buf.data(), 70000, complete, length)) &&
         complete) {
    got.emplace_back(buf.begin(), buf.begin() + length);
  }
  ASSERT_TRUE(Ok(CloseFileBlock(fb)));
  std::vector<std::string> want;
  for (const auto& [id, r] : base) want.push_back(r);
  want.emplace_back();
  want.push_back(test::MakeRecord(23, 90));
  EXPECT_EQ(got, want);
}

TEST_F(Reorganize, RecordsOfTheVariableLengthLayerComeThroughInOrder) {
  // Rewrites and deletes leave chains out of order and sections on the free chain.
  ASSERT_TRUE(Ok(CreateFileBlock(Name(), kSection, {})));
  Fileblock* fb = nullptr;
  ASSERT_TRUE(Ok(OpenFileBlock(fb, Name(), OpenFlags{})));
  std::mt19937 rng(7);
  std::map<std::int32_t, std::string> records;
  for (int i = 0; i < 60; ++i) {
    const std::string r = test::MakeRecord(i, std::uniform_int_distribution<std::size_t>(11, 2500)(rng));
    std::int32_t ref = 0;
    ASSERT_TRUE(Ok(AddVarRec(*fb, ref, r.data(), static_cast<std::int32_t>(r.size()))));
    records[ref] = r;
    if (i % 3 == 1) {
      auto victim = std::next(records.begin(), static_cast<long>(rng() % records.size()));
      const std::string longer = test::MakeRecord(i + 100, std::uniform_int_distribution<std::size_t>(11, 4000)(rng));
      ASSERT_TRUE(Ok(PutVarRec(*fb, victim->first, longer.data(), static_cast<std::int32_t>(longer.size()))));
      victim->second = longer;
    } else if (i % 5 == 4) {
      auto victim = std::next(records.begin(), static_cast<long>(rng() % records.size()));
      ASSERT_TRUE(Ok(DeleteVarRec(*fb, victim->first)));
      records.erase(victim);
    }
  }
  ASSERT_TRUE(Ok(CloseFileBlock(fb)));
  Run(CopyActiveRecord, true, kSection);
  ASSERT_TRUE(IsamOK) << IsamError;
  ASSERT_TRUE(Ok(OpenFileBlock(fb, Name(), OpenFlags{})));
  std::int32_t ref = 1;
  for (const auto& [oldRef, r] : records) {
    bool ok = false;
    EXPECT_EQ(test::ReadVarRecord(*fb, ref, ok), r) << "record once at " << oldRef;
    ASSERT_TRUE(ok);
    ref += r.size() <= kSection - 6 ? 1 : 1 + static_cast<std::int32_t>((r.size() - (kSection - 6) + kSection - 8) / (kSection - 7));
  }
  EXPECT_EQ(ref - 1, fb->Data().allocated);
  ASSERT_TRUE(Ok(CloseFileBlock(fb)));
}

TEST(ScanBuffers, WorkBuffersTakeMemoryFromTheReadAheadBuffer) {
  test::EnsureEngine();
  test::TempDir dir;
  std::vector<std::uint8_t> file(64 * 2000);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 31 + i / 64);
  test::WriteHostFile(dir.HostFile("F.DAT"), file);
  DosFileRec f;
  ASSERT_TRUE(Ok(FileInit(f, dir.Dos("F.DAT"))));
  ASSERT_TRUE(Ok(FileOpen(f, false, true)));
  const heap::ScopedBudget low(40000);
  ScanBufferOpen(64, nullptr);
  std::uint8_t got[100];
  ASSERT_TRUE(Ok(ReadAtBuffered(f, 64 * 10 + 3, sizeof got, got)));
  void* work = GetWorkBuffer(30000);
  ASSERT_NE(work, nullptr);
  // Reads go on, from what is left of the buffer or straight from the file.
  for (const std::int64_t pos : {std::int64_t{64 * 11}, std::int64_t{64 * 700 + 5}, std::int64_t{64 * 1999}}) {
    ASSERT_TRUE(Ok(ReadAtBuffered(f, pos, 64, got)));
    EXPECT_TRUE(std::equal(got, got + 64, file.begin() + pos)) << pos;
  }
  EXPECT_EQ(ReadAtBuffered(f, 64 * 2000 - 10, 64, got), IsamCode::kReadError);
  heap::FreeMem(work);
  EXPECT_TRUE(Ok(ScanBufferClose()));
  EXPECT_TRUE(Ok(FileClose(f)));
}

TEST(ScanBuffers, AFailingWriteOutEndsTheSearchForMemory) {
  test::EnsureEngine();
  test::TempDir dir;
  const std::string name = dir.Dos("T");
  ASSERT_TRUE(Ok(CreateFileBlock(name, kFixed, {})));
  Fileblock* fb = nullptr;
  ASSERT_TRUE(Ok(OpenFileBlock(fb, name, OpenFlags{})));
  ScanBufferOpen(0, fb);
  const auto r = FixedRecord(1);
  ASSERT_TRUE(Ok(AddRecordBuffered(*fb, r.data())));
  {
    dos::FaultyHostFiles faulty(dos::RealHost());
    dos::Fault f;
    f.persist = true;
    faulty.AddFault(f);
    dos::ScopedHost use(faulty);
    heap::ScopedBudget low(100);
    EXPECT_EQ(GetWorkBuffer(4096), nullptr);
    EXPECT_EQ(LastScanFailure(), IsamCode::kAccessUndefined);
  }
  EXPECT_TRUE(Ok(ScanBufferClose()));
  EXPECT_EQ(fb->Data().allocated, 1);
  EXPECT_TRUE(Ok(CloseFileBlock(fb)));
}

}  // namespace
}  // namespace lettrium::engine
