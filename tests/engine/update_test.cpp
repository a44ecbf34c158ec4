// tests/engine/update_test.cpp: what a failed update leaves behind, and damage that only shows
// when the base is used.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/btree.h"
#include "engine/isam.h"
#include "engine/journal.h"
#include "engine/reindex.h"
#include "platform/dos/host_files.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/faulty_host_files.h"

namespace lettrium::engine {
namespace {

constexpr std::int32_t kLen = 64;
constexpr KeySpec kKey[] = {{8, true}};
constexpr std::int64_t kIndexRecordBytes = 62 * 8 + 564;

std::vector<std::uint8_t> Record(int i, std::size_t length = kLen) {
  std::vector<std::uint8_t> r(length, static_cast<std::uint8_t>('a' + i % 26));
  std::memset(r.data(), 0, 4);
  const std::string k = "KEY" + std::to_string(1000 + i);
  std::memcpy(r.data() + 4, k.data(), k.size());
  return r;
}

std::string KeyOf(const void* record, int) { return std::string(static_cast<const char*>(record) + 4, 7); }

std::int64_t SizeOf(const std::string& path) { return static_cast<std::int64_t>(std::filesystem::file_size(path)); }

struct FullDiskCase {
  const char* what;
  bool saveMode;
  bool varLength;
};

// An add that a full disk cuts short at any of its writes leaves whole records and whole index
// records behind, and a free record it had taken still free; in save mode the records and pages it had claimed go back (the headers are
// as before), and the reindex a user then reaches for goes through.
TEST(FailedUpdate, AnAddStoppedByAFullDiskLeavesNoTornTailAndTheReindexWorks) {
  test::EnsureEngine();
  const FullDiskCase cases[] = {
      {"fixed length", false, false},
      {"fixed length, save mode", true, false},
      {"variable length", false, true},
      {"variable length, save mode", true, true},
  };
  for (const FullDiskCase& fc : cases) {
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(fc.what) + ": disk full at write " + std::to_string(nth));
      test::TempDir dir;
      const std::string name = dir.Dos("FULL");
      IsamCreate(name, kLen, 1, kKey);
      FileBlockHandle fb = nullptr;
      IsamOpen(fb, name, false, false, fc.saveMode, false);
      ASSERT_TRUE(IsamOK) << IsamError;
      // Enough keys for a split, and a free record and a free section in the chain.
      std::vector<std::int32_t> refs;
      for (int i = 0; i < 70; ++i) {
        std::int32_t& ref = refs.emplace_back(0);
        const std::vector<std::uint8_t> r = Record(i, fc.varLength ? 200 : kLen);
        if (fc.varLength) IsamAddVarRec(fb, ref, r.data(), static_cast<std::uint16_t>(r.size()));
        else IsamAddRec(fb, ref, r.data());
        IsamAddKey(fb, 1, ref, KeyOf(r.data(), 1));
        ASSERT_TRUE(IsamOK) << IsamError;
      }
      if (fc.varLength) IsamDeleteVarRec(fb, refs[5]); else IsamDeleteRec(fb, refs[5]);
      IsamDeleteKey(fb, 1, refs[5], KeyOf(Record(5).data(), 1));
      ASSERT_TRUE(IsamOK) << IsamError;
      const KeyDescriptor dataBefore = fb->Data(), keyBefore = fb->Key(1);
      dos::FaultyHostFiles faulty(dos::RealHost());
      faulty.AddFault({dos::FaultOp::kWrite, nth, 0, false, true});
      bool done = false;
      {
        dos::ScopedHost scope(faulty);
        const std::vector<std::uint8_t> r = Record(500, fc.varLength ? 700 : kLen);
        std::int32_t ref = 0;
        const bool whole = IsamBeginUpdate(fb);
        ASSERT_EQ(whole, fc.saveMode);
        if (fc.varLength) IsamAddVarRec(fb, ref, r.data(), static_cast<std::uint16_t>(r.size()));
        else IsamAddRec(fb, ref, r.data());
        if (IsamOK) IsamAddKey(fb, 1, ref, "KEYNEW1");
        IsamEndUpdate(fb, IsamOK ? 0 : IsamError);
        done = IsamOK;
      }
      ASSERT_EQ(done, !faulty.Fired());
      EXPECT_EQ(SizeOf(dir.HostFile("FULL.DAT")) % kLen, 0);
      EXPECT_EQ(SizeOf(dir.HostFile("FULL.IX")) % kIndexRecordBytes, 0);
      if (fc.saveMode && !done) {
        EXPECT_EQ(fb->Data().allocated, dataBefore.allocated);
        EXPECT_EQ(fb->Data().numberFree, dataBefore.numberFree);
        EXPECT_EQ(fb->Data().firstFree, dataBefore.firstFree);
        EXPECT_EQ(fb->Key(1).keysStored, keyBefore.keysStored);
        EXPECT_EQ(fb->Key(1).allocated, keyBefore.allocated);
        EXPECT_TRUE(Ok(CheckFreeChain(*fb, 0)));
      }
      IsamClose(fb);
      bool logWritten = false;
      ReindexFileBlock(name, 1, kKey, fc.varLength, KeyOf, false, logWritten, nullptr, nullptr);
      ASSERT_TRUE(IsamOK) << IsamError;
      IsamOpen(fb, name, false, false, fc.saveMode, false);
      ASSERT_TRUE(IsamOK) << IsamError;
      EXPECT_EQ(IsamUsedKeys(fb, 1), done ? 70 : 69);
      IsamClose(fb);
      if (done) break;
    }
  }
}

}  // namespace
}  // namespace lettrium::engine

namespace lettrium::engine {
namespace {

void Patch(const std::string& path, std::size_t at, std::vector<std::uint8_t> bytes) {
  std::vector<std::uint8_t> all = test::ReadHostFile(path);
  if (all.size() < at + bytes.size()) all.resize(at + bytes.size());
  std::copy(bytes.begin(), bytes.end(), all.begin() + static_cast<std::ptrdiff_t>(at));
  test::WriteHostFile(path, all);
}

std::vector<std::uint8_t> Le32(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
          static_cast<std::uint8_t>(u >> 24)};
}

// A journal of one key header whose stored count no longer matches the tree, then a record of
// a type no journal holds: a journal cut off in its middle, not at a torn tail.
void PlantJournalCutInItsMiddle(const test::TempDir& dir) {
  const std::vector<std::uint8_t> ix = test::ReadHostFile(dir.HostFile("DMG.IX"));
  std::vector<std::uint8_t> dia = {0};
  const std::vector<std::uint8_t> type = {0xE8, 0x03}, key = {1, 0};
  dia.insert(dia.end(), type.begin(), type.end());
  dia.insert(dia.end(), key.begin(), key.end());
  std::vector<std::uint8_t> header(ix.begin(), ix.begin() + 28);
  const std::vector<std::uint8_t> count = Le32(12345);
  std::copy(count.begin(), count.end(), header.begin() + 22);
  dia.insert(dia.end(), header.begin(), header.end());
  const std::vector<std::uint8_t> link = Le32(-2), unknown = {0x21, 0x43, 0, 0, 0, 0};
  dia.insert(dia.end(), link.begin(), link.end());
  dia.insert(dia.end(), unknown.begin(), unknown.end());
  test::WriteHostFile(dir.HostFile("DMG.DIA"), dia);
}

struct UseDamage {
  const char* what;
  void (*apply)(const test::TempDir&);
  std::int16_t addCode;   // what the next add reports (0: the open refuses)
};

// Damage the open cannot see, or a journal that does not restore a sound base: the first use
// that meets it reports 10010, the base keeps asking for the rebuild, and the rebuild mends it.
TEST(DamageAtUse, IsReportedAsADefectThatTheRebuildMends) {
  test::EnsureEngine();
  const UseDamage damages[] = {
      {"free-record count one too high",
       [](const test::TempDir& d) {
         const std::vector<std::uint8_t> dat = test::ReadHostFile(d.HostFile("DMG.DAT"));
         Patch(d.HostFile("DMG.DAT"), 4, Le32(dat[4] + 1));
       },
       10010},
      {"journal cut off in its middle", PlantJournalCutInItsMiddle, 0},
  };
  for (const UseDamage& damage : damages) {
    SCOPED_TRACE(damage.what);
    test::TempDir dir;
    const std::string name = dir.Dos("DMG");
    IsamCreate(name, kLen, 1, kKey);
    FileBlockHandle fb = nullptr;
    IsamOpen(fb, name, false, false, true, false);
    std::vector<std::int32_t> refs;
    for (int i = 0; i < 20; ++i) {
      std::int32_t& ref = refs.emplace_back(0);
      const std::vector<std::uint8_t> r = Record(i, 100);
      IsamAddVarRec(fb, ref, r.data(), 100);
      IsamAddKey(fb, 1, ref, KeyOf(r.data(), 1));
    }
    IsamDeleteVarRec(fb, refs[7]);   // free records in the chain
    IsamDeleteKey(fb, 1, refs[7], KeyOf(Record(7).data(), 1));
    ASSERT_TRUE(IsamOK) << IsamError;
    IsamClose(fb);
    damage.apply(dir);
    IsamOpen(fb, name, false, false, true, false);
    if (damage.addCode == 0) {
      EXPECT_EQ(IsamError, 10010);
    } else {
      ASSERT_TRUE(IsamOK) << IsamError;
      for (int attempt = 0; attempt < 2; ++attempt) {
        std::int32_t ref = 0;
        IsamAddVarRec(fb, ref, Record(100, 100).data(), 100);
        EXPECT_EQ(IsamError, damage.addCode) << "add " << attempt;
      }
      IsamClose(fb);
    }
    // Still asks for the rebuild at the next open, in either mode.
    IsamOpen(fb, name, false, false, false, false);
    EXPECT_EQ(IsamError, 10010);
    RebuildFileBlock(name, kLen, 1, kKey, KeyOf);
    ASSERT_TRUE(IsamOK) << IsamError;
    IsamOpen(fb, name, false, false, true, false);
    ASSERT_TRUE(IsamOK) << IsamError;
    EXPECT_EQ(IsamUsedKeys(fb, 1), 19);
    int height = 0;
    std::int32_t pages = 0;
    EXPECT_TRUE(Ok(CheckTree(*fb, 1, height, pages)));
    std::int32_t ref = 0;
    IsamAddVarRec(fb, ref, Record(100, 100).data(), 100);
    EXPECT_TRUE(IsamOK) << IsamError;
    IsamClose(fb);
  }
}

}  // namespace
}  // namespace lettrium::engine
