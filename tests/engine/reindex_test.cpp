// tests/engine/reindex_test.cpp: the reindex from the data file, its log of keys not added, and
// the rebuild that reorganises first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "engine/btree.h"
#include "engine/page_pool.h"
#include "engine/reindex.h"
#include "platform/dos/host_files.h"
#include "platform/heap/heap.h"
#include "tests/engine/rebuild_fixture.h"
#include "tests/support/faulty_host_files.h"

namespace lettrium::engine {
namespace {

namespace fs = std::filesystem;
using test::kRebuildKeys;
using test::kSection;

std::size_t Short(int) { return 40; }
std::size_t Mixed(int id) { return id % 3 == 0 ? 700 : 20 + static_cast<std::size_t>(id) % 50; }

class Reindex : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureEngine(); }
  std::string Name() const { return dir_.Dos("BASE"); }
  std::string Host(const char* ext) const { return dir_.HostFile(std::string("BASE.") + ext); }
  std::vector<std::uint8_t> File(const char* ext) const { return test::ReadHostFile(Host(ext)); }
  std::string Log() const {
    const auto b = File("MSG");
    return std::string(b.begin(), b.end());
  }
  bool Run(bool deleteDuplicates = false, const BuildKeyFunc& build = test::RecordKey, std::span<const KeySpec> keys = kRebuildKeys) {
    bool logWritten = false;
    ReindexFileBlock(Name(), static_cast<std::int16_t>(keys.size()), keys, true, build, deleteDuplicates, logWritten,
                     RecordProc(), nullptr);
    return logWritten;
  }
  test::TempDir dir_;
};

TEST_F(Reindex, RebuildsEveryKeyOfTheRecordsInUse) {
  auto live = test::MakeVarBase(Name(), 60, {4, 17, 33}, Mixed);
  fs::remove(Host("IX"));
  const int buffers = PoolBuffers();
  EXPECT_FALSE(Run());
  ASSERT_TRUE(IsamOK) << IsamError;
  EXPECT_EQ(PoolBuffers(), buffers) << "the sort gives the pool's buffers back";
  EXPECT_FALSE(fs::exists(Host("MSG")));
  EXPECT_EQ(test::CheckVarBase(Name(), live), "");
}

// The loaded tree's shape comes from the count of entries: counts that fill a level's pages
// exactly (whole multiples of 63 entries on it) must still leave every page within its rules.
TEST_F(Reindex, EveryCountOfEntriesLoadsPagesWithinTheirRules) {
  for (const int count : {62, 63, 64, 126, 504, 3969}) {
    SCOPED_TRACE(std::to_string(count) + " records");
    auto live = test::MakeVarBase(Name(), count, {}, Short);
    fs::remove(Host("IX"));
    EXPECT_FALSE(Run());
    ASSERT_TRUE(IsamOK) << IsamError;
    EXPECT_EQ(test::CheckVarBase(Name(), live), "");
    Fileblock* fb = nullptr;
    ASSERT_TRUE(Ok(OpenFileBlock(fb, Name(), OpenFlags{})));
    for (int k = 1; k <= 2; ++k) {
      int height = 0;
      std::int32_t pages = 0;
      EXPECT_TRUE(Ok(CheckTree(*fb, k, height, pages))) << "key " << k;
    }
    ASSERT_TRUE(Ok(CloseFileBlock(fb)));
    IsamErase(Name());
  }
}

// The reindex reads its data file through a window of up to 512 KiB of the free heap, not the
// ordinary 32 KiB buffer: a 2.5 MB data file takes some forty host reads (a DOS read moves at
// most 65,520 bytes), not some eighty.
TEST_F(Reindex, ReadsTheDataFileInWideWindows) {
  constexpr int kRecords = 40000;   // one 64-byte section each
  auto live = test::MakeVarBase(Name(), kRecords, {}, Short);
  fs::remove(Host("IX"));
  const std::uintmax_t dataBytes = fs::file_size(Host("DAT"));
  ASSERT_GT(dataBytes, 2u << 20);
  int reads = 0;
  {
    dos::FaultyHostFiles counting(dos::RealHost());
    dos::ScopedHost use(counting);
    EXPECT_FALSE(Run());
    reads = counting.Count(dos::FaultOp::kRead);
  }
  ASSERT_TRUE(IsamOK) << IsamError;
  EXPECT_LT(reads, static_cast<int>(dataBytes / (48u << 10)) + 10) << "reads of " << dataBytes << " bytes";
  EXPECT_EQ(test::CheckVarBase(Name(), live), "");
}

TEST_F(Reindex, AnEmptyDataFileGivesEmptyIndexesAndTakesAnOldLogAway) {
  test::MakeVarBase(Name(), 0, {}, Short);
  test::WriteHostFile(Host("MSG"), {'o', 'l', 'd'});
  EXPECT_FALSE(Run());
  ASSERT_TRUE(IsamOK) << IsamError;
  EXPECT_FALSE(fs::exists(Host("MSG")));
  EXPECT_EQ(test::CheckVarBase(Name(), {}), "");
}

TEST_F(Reindex, ADataFileThatDisagreesWithItsHeaderChangesNothing) {
  struct Case {
    const char* what;
    std::size_t at;          // byte changed, or the file cut
    int value;               // -1: append a byte instead
  };
  const Case cases[] = {
      {"size not a multiple of the record length", 0, -1},
      {"allocated count differs from the size", 8, 9},
      {"free chain head on a record in use", 0, 1},
      {"free chain head of 0", 0, 0},
      {"record length 0", 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::MakeVarBase(Name(), 4, {}, Short);
    auto dat = File("DAT");
    if (c.value < 0) {
      dat.push_back(0);
    } else {
      for (int i = 0; i < 4; ++i) dat[c.at + static_cast<std::size_t>(i)] = 0;
      dat[c.at] = static_cast<std::uint8_t>(c.value);
    }
    test::WriteHostFile(Host("DAT"), dat);
    const auto ix = File("IX");
    Run();
    EXPECT_EQ(IsamError, 10215);
    EXPECT_EQ(File("DAT"), dat);
    EXPECT_EQ(File("IX"), ix);
    IsamErase(Name());
  }
}

TEST_F(Reindex, ARefusedDuplicateIsLoggedAndWithDeletionDumpedAndGone) {
  // Record 2 repeats record 1's id: key 1 refuses it in the first pass.
  for (const bool deleting : {false, true}) {
    SCOPED_TRACE(deleting ? "deleting duplicates" : "keeping duplicates");
    ASSERT_TRUE(Ok(CreateFileBlock(Name(), kSection, kRebuildKeys)));
    Fileblock* fb = nullptr;
    ASSERT_TRUE(Ok(OpenFileBlock(fb, Name(), OpenFlags{})));
    const std::string one = test::MakeRecord(7, 30), two = test::MakeRecord(7, 45), three = test::MakeRecord(8, 30);
    for (const std::string* r : {&one, &two, &three}) test::AddVarRecord(*fb, *r, false);
    ASSERT_TRUE(Ok(CloseFileBlock(fb)));

    // Key 2 is built first so that the record also has an entry of an earlier pass to remove.
    const std::array<KeySpec, 2> keys{{{1, true}, {6, false}}};
    auto build = [](const void* r, int key) { return test::RecordKey(r, 3 - key); };
    EXPECT_TRUE(Run(deleting, build, keys));
    ASSERT_TRUE(IsamOK) << IsamError;
    std::string want = "Key:<000007> KeyNr: 2 Ref: 2 not added\r\n";
    if (deleting) {
      std::string dump = two;
      dump.resize(kSection, '\0');
      want += "Data record deleted - Dump follows\r\n" + dump + "\r\n\r\n";
    }
    EXPECT_EQ(Log(), want);

    ASSERT_TRUE(Ok(OpenFileBlock(fb, Name(), OpenFlags{})));
    EXPECT_EQ(fb->Key(1).keysStored, deleting ? 2 : 3);
    EXPECT_EQ(fb->Key(2).keysStored, 2);
    bool ok = false;
    test::ReadVarRecord(*fb, 2, ok);
    EXPECT_EQ(ok, !deleting);
    ASSERT_TRUE(Ok(CloseFileBlock(fb)));
    IsamErase(Name());
  }
}

TEST_F(Reindex, EmptyKeysAreLeftOutWhenAsked) {
  test::MakeVarBase(Name(), 6, {}, Short);
  auto build = [](const void* r, int key) {
    const std::string k = test::RecordKey(r, key);
    return key == 2 && k == "B" ? std::string() : k;
  };
  for (const bool enter : {true, false}) {
    RebuildIndexEmptyKeys = enter;
    Run(false, build);
    RebuildIndexEmptyKeys = true;
    ASSERT_TRUE(IsamOK) << IsamError;
    Fileblock* fb = nullptr;
    ASSERT_TRUE(Ok(OpenFileBlock(fb, Name(), OpenFlags{})));
    EXPECT_EQ(fb->Key(2).keysStored, enter ? 6 : 4);   // ids 1 and 6 have group B
    ASSERT_TRUE(Ok(CloseFileBlock(fb)));
  }
}

TEST_F(Reindex, AFailedReindexLeavesABaseThatAsksForTheRebuild) {
  test::MakeVarBase(Name(), 8, {}, Short);
  int calls = 0;
  auto failing = [&](const void* r, int key) {
    if (++calls == 11) IsamSetResult(IsamCode::kReadError);
    return test::RecordKey(r, key);
  };
  Run(false, failing);
  EXPECT_EQ(IsamError, 10470);
  Fileblock* fb = nullptr;
  EXPECT_EQ(OpenFileBlock(fb, Name(), OpenFlags{}), IsamCode::kFileDefect);
}

TEST_F(Reindex, ALogThatCannotBeWrittenFailsBeforeTheRecordIsDeleted) {
  ASSERT_TRUE(Ok(CreateFileBlock(Name(), kSection, kRebuildKeys)));
  Fileblock* fb = nullptr;
  ASSERT_TRUE(Ok(OpenFileBlock(fb, Name(), OpenFlags{})));
  test::AddVarRecord(*fb, test::MakeRecord(3, 30), false);
  test::AddVarRecord(*fb, test::MakeRecord(3, 31), false);
  ASSERT_TRUE(Ok(CloseFileBlock(fb)));
  // After the first record the log's name is taken by a directory: the log cannot be made.
  RebuildProgressProc = [&](std::uint16_t, std::int32_t read, std::int32_t, const void*, std::uint16_t) {
    if (read == 1) fs::create_directory(Host("MSG"));
  };
  Run(true);
  RebuildProgressProc = nullptr;
  EXPECT_GE(IsamError, 9500);
  EXPECT_LT(IsamError, 9900);
  Fileblock* opened = nullptr;
  EXPECT_EQ(OpenFileBlock(opened, Name(), OpenFlags{}), IsamCode::kFileDefect);
  bool ok = false;
  OpenFlags flags;
  flags.acceptDirtyMark = true;
  ASSERT_TRUE(Ok(OpenFileBlock(opened, Name(), flags)));
  test::ReadVarRecord(*opened, 2, ok);
  EXPECT_TRUE(ok);
  ASSERT_TRUE(Ok(CloseFileBlock(opened)));
}

TEST_F(Reindex, RebuildCompactsAndIndexesADamagedBase) {
  auto live = test::MakeVarBase(Name(), 40, {3, 9, 27}, Mixed);
  // A record whose chain breaks off, with its keys: the rebuild drops it.
  Fileblock* fb = nullptr;
  ASSERT_TRUE(Ok(OpenFileBlock(fb, Name(), OpenFlags{})));
  const std::int32_t broken = test::AddVarRecord(*fb, test::MakeRecord(99, 300));
  ASSERT_TRUE(Ok(CloseFileBlock(fb)));
  auto dat = File("DAT");
  dat[static_cast<std::size_t>((broken + 1) * kSection)] = 0x55;   // the second section's mark
  test::WriteHostFile(Host("DAT"), dat);

  RebuildFileBlock(Name(), kSection, 2, kRebuildKeys, test::RecordKey);
  ASSERT_TRUE(IsamOK) << IsamError;
  EXPECT_FALSE(fs::exists(Host("SAV")));
  EXPECT_EQ(test::CheckVarBase(Name(), live), "");
  // Compacted: the sections of the deleted and damaged records are gone.
  std::size_t sections = 0;
  for (const auto& [id, r] : live) sections += r.size() <= kSection - 6 ? 1 : 1 + (r.size() - (kSection - 6) + kSection - 8) / (kSection - 7);
  EXPECT_EQ(File("DAT").size(), (sections + 1) * kSection);
}

TEST_F(Reindex, RebuildDropsLogsAndCountsTheRecordsTheCheckRefuses) {
  // Records of group 'C' (ids 2, 7, 12, ...) stand for sections that cannot be the file's.
  auto live = test::MakeVarBase(Name(), 30, {12}, Mixed);
  std::map<int, std::string> kept;
  int refused = 0;
  for (const auto& [id, r] : live) {
    if (r[10] == 'C') ++refused;
    else kept[id] = r;
  }
  RebuildRecordCheck = [](const void* r, std::int32_t length) {
    return length >= 11 && static_cast<const char*>(r)[10] != 'C';
  };
  RebuildFileBlock(Name(), kSection, 2, kRebuildKeys, test::RecordKey);
  RebuildRecordCheck = nullptr;
  ASSERT_TRUE(IsamOK) << IsamError;
  EXPECT_EQ(RebuildRecordsDropped, refused);
  EXPECT_EQ(test::CheckVarBase(Name(), kept), "");
  std::size_t lines = 0;
  for (std::size_t at = Log().find("not a record of this file"); at != std::string::npos;
       at = Log().find("not a record of this file", at + 1))
    ++lines;
  EXPECT_EQ(lines, static_cast<std::size_t>(refused)) << Log();
}

TEST_F(Reindex, ARebuildThatFailsLeavesTheOldIndexAndTheMarkAsTheyWere) {
  // The new index is built beside the old one (BASE~.IX) and replaces it only when whole.
  auto live = test::MakeVarBase(Name(), 40, {3}, Mixed);
  const auto oldIndex = File("IX");
  RebuildProgressProc = [](std::uint16_t key, std::int32_t read, std::int32_t, const void*, std::uint16_t) {
    if (key == 2 && read == 20) IsamSetResult(IsamCode::kWriteError);   // the disk fills up
  };
  RebuildFileBlock(Name(), kSection, 2, kRebuildKeys, test::RecordKey);
  RebuildProgressProc = nullptr;
  EXPECT_EQ(IsamError, 10460);
  EXPECT_EQ(File("IX"), oldIndex);
  EXPECT_FALSE(fs::exists(dir_.HostFile("BASE~.IX")));
  Fileblock* fb = nullptr;
  EXPECT_EQ(OpenFileBlock(fb, Name(), OpenFlags{}), IsamCode::kFileDefect);   // asks for the rebuild

  RebuildFileBlock(Name(), kSection, 2, kRebuildKeys, test::RecordKey);
  ASSERT_TRUE(IsamOK) << IsamError;
  EXPECT_NE(File("IX"), oldIndex);
  EXPECT_FALSE(fs::exists(dir_.HostFile("BASE~.IX")));
  EXPECT_EQ(test::CheckVarBase(Name(), live), "");
}

TEST_F(Reindex, RebuildConvertingGivesTheRecordsTheirNewLayout) {
  auto live = test::MakeVarBase(Name(), 30, {12}, Mixed);
  auto convert = [](const void* o, void* n, std::uint16_t& length) {
    if (!CopyActiveRecord(o, n, length)) return false;
    std::memcpy(static_cast<char*>(n) + length, "!!!!!", 5);
    length = static_cast<std::uint16_t>(length + 5);
    return true;
  };
  RebuildFileBlockEx(Name(), kSection, 2, kRebuildKeys, kSection, 5, test::RecordKey, convert);
  ASSERT_TRUE(IsamOK) << IsamError;
  for (auto& [id, r] : live) r += "!!!!!";
  EXPECT_EQ(test::CheckVarBase(Name(), live), "");
}

// A large base reindexed with a sort that fits the heap, with one that spills sorted runs to a
// file, and with no memory to sort: the same log, the same keys, sound trees; the sorted ways
// load the trees bottom-up, each page filled as far as the page rules let them.
TEST_F(Reindex, SortedInMemorySpilledOrNotTheResultIsTheSame) {
  constexpr int kRecords = 8000, kIds = 7000;   // ids 1..1000 come twice: the later record is refused
  struct Mode {
    const char* what;
    std::size_t heapBytes;   // 0: the whole heap
    bool sorted;
  };
  const Mode modes[] = {{"sorted in memory", 0, true}, {"sorted in runs", 190u << 10, true}, {"not sorted", 60u << 10, false}};
  std::string firstLog;
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.what);
    ASSERT_TRUE(Ok(CreateFileBlock(Name(), kSection, kRebuildKeys)));
    Fileblock* fb = nullptr;
    ASSERT_TRUE(Ok(OpenFileBlock(fb, Name(), OpenFlags{})));
    std::map<int, std::string> live;
    for (int i = 0; i < kRecords; ++i) {
      const int id = i % kIds + 1;
      const std::string r = test::MakeRecord(id, 20 + static_cast<std::size_t>(i % 90));
      test::AddVarRecord(*fb, r, false);
      live.emplace(id, r);   // the first record of an id stays
    }
    ASSERT_TRUE(Ok(CloseFileBlock(fb)));
    {
      std::optional<heap::ScopedBudget> budget;
      if (mode.heapBytes > 0) budget.emplace(mode.heapBytes);
      EXPECT_TRUE(Run(true));
    }
    ASSERT_TRUE(IsamOK) << IsamError;
    EXPECT_FALSE(fs::exists(Host("SRT"))) << "the runs' file is gone";
    const std::string log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4 * (kRecords - kIds));
    if (firstLog.empty()) firstLog = log;
    EXPECT_EQ(log, firstLog);
    EXPECT_EQ(test::CheckVarBase(Name(), live), "");
    ASSERT_TRUE(Ok(OpenFileBlock(fb, Name(), OpenFlags{})));
    for (int k = 1; k <= 2; ++k) {
      int height = 0;
      std::int32_t pages = 0;
      ASSERT_TRUE(Ok(CheckTree(*fb, k, height, pages))) << "key " << k;
      const double fill = static_cast<double>(fb->Key(k).keysStored) / (pages * double{kItemsPerPage});
      RecordProperty(std::string(mode.sorted ? "sorted" : "unsorted") + "_fill_key" + std::to_string(k),
                     std::to_string(fill));
      EXPECT_GE(height, 3);
      if (mode.sorted) {
        EXPECT_GT(fill, 0.95) << "key " << k;
      }
    }
    ASSERT_TRUE(Ok(CloseFileBlock(fb)));
    IsamErase(Name());
  }
}

// The bulk load of an empty fileblock gives the base that adding each record with its keys
// gives, whether its sort holds every entry, spills runs or has no memory at all (the keys then
// go in one by one); a key without duplicates meeting an equal key fails the load.
TEST_F(Reindex, ABulkLoadGivesTheBaseThatAddingOneByOneGives) {
  struct Mode {
    const char* what;
    std::size_t heapBytes;   // 0: the whole heap
  };
  const Mode modes[] = {{"sorted in memory", 0}, {"sorted in runs", 1400u << 10}, {"not sorted", 1040u << 10}};
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.what);
    ASSERT_TRUE(Ok(CreateFileBlock(Name(), kSection, kRebuildKeys)));
    Fileblock* fb = nullptr;
    ASSERT_TRUE(Ok(OpenFileBlock(fb, Name(), OpenFlags{})));
    std::map<int, std::string> live;
    {
      std::optional<heap::ScopedBudget> budget;
      if (mode.heapBytes > 0) budget.emplace(mode.heapBytes);
      BulkLoad load(fb, test::RecordKey, true);
      ASSERT_TRUE(IsamOK) << IsamError;
      for (int id = 1; id <= 6000; ++id) {
        // One section, exactly two, several: the references of the records that follow must
        // come out right whatever the chain's length.
        const std::size_t length = id % 7 == 0 ? 700 : id % 5 == 0 ? 58 + 57 : 20 + static_cast<std::size_t>(id % 40);
        live[id] = test::MakeRecord(id, length);
        ASSERT_TRUE(load.Add(live[id].data(), static_cast<std::int32_t>(live[id].size()))) << IsamError;
      }
      EXPECT_EQ(load.Added(), 6000);
      EXPECT_TRUE(load.Finish()) << IsamError;
    }
    EXPECT_FALSE(fs::exists(Host("SRT"))) << "the runs' file is gone";
    for (int k = 1; k <= 2; ++k) {
      int height = 0;
      std::int32_t pages = 0;
      EXPECT_TRUE(Ok(CheckTree(*fb, k, height, pages))) << "key " << k;
    }
    ASSERT_TRUE(Ok(CloseFileBlock(fb)));
    EXPECT_EQ(test::CheckVarBase(Name(), live), "");
    IsamErase(Name());
  }
  // An equal key 1 (no duplicates): the load fails, and says so again if called on.
  ASSERT_TRUE(Ok(CreateFileBlock(Name(), kSection, kRebuildKeys)));
  Fileblock* fb = nullptr;
  ASSERT_TRUE(Ok(OpenFileBlock(fb, Name(), OpenFlags{})));
  {
    BulkLoad load(fb, test::RecordKey, true);
    const std::string r = test::MakeRecord(5, 30);
    EXPECT_TRUE(load.Add(r.data(), 30));
    EXPECT_TRUE(load.Add(r.data(), 30));
    EXPECT_FALSE(load.Finish());
    EXPECT_EQ(IsamError, Num(IsamCode::kDuplicateKey));
    EXPECT_FALSE(load.Add(r.data(), 30));
  }
  EXPECT_FALSE(fs::exists(Host("SRT")));
  (void)CloseFileBlock(fb);
  IsamErase(Name());
}

}  // namespace
}  // namespace lettrium::engine
