// tests/engine/var_records_test.cpp: records in chains of sections.
#include "engine/var_records.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/isam.h"
#include "tests/engine/engine_fixture.h"

namespace lettrium::engine {
namespace {

using test::TempDir;

// TearDown closes the fileblock before the members are destroyed, so dir_ outlives the open file.
// Tests that patch bytes on disk close fb_ themselves and open it again.
class VarRecords : public ::testing::Test {
 protected:
  void Open(std::int32_t recordLength, bool saveMode = false) {
    test::EnsureEngine();
    IsamCreate(dir_.Dos("VAR"), recordLength, 0, {});
    ASSERT_TRUE(IsamOK) << IsamError;
    IsamOpen(fb_, dir_.Dos("VAR"), false, false, saveMode, false);
    ASSERT_TRUE(IsamOK) << IsamError;
  }
  void TearDown() override {
    if (fb_) IsamClose(fb_);
  }
  // The same n and seed give the same bytes, so a failing length or step can be repeated. Records
  // shorter than four bytes are all zero.
  static std::vector<std::uint8_t> Bytes(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> v(n);
    std::mt19937 rng(seed);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    std::fill(v.begin(), v.begin() + std::min<std::size_t>(n, 4), 0);   // records begin with a zero status
    return v;
  }
  // The buffer has room for the longest record, so len goes in as 0 and serves only as a result. A
  // failed read gives an empty vector, which differs from any expected record that has bytes.
  std::vector<std::uint8_t> Read(std::int32_t ref) {
    std::vector<std::uint8_t> out(kMaxVarRecLength);
    std::uint16_t len = 0;
    IsamGetVarRecMax(fb_, ref, out.data(), len);
    out.resize(IsamOK ? len : 0);
    return out;
  }
  // Rewrites the whole file on the host, outside the engine, so it runs between a close and the
  // next open. The patch must lie inside the file, because the copy does not extend it.
  void Patch(std::int64_t at, std::vector<std::uint8_t> bytes) {
    std::vector<std::uint8_t> all = test::ReadHostFile(dir_.HostFile("VAR.DAT"));
    std::copy(bytes.begin(), bytes.end(), all.begin() + at);
    test::WriteHostFile(dir_.HostFile("VAR.DAT"), all);
  }

  TempDir dir_;
  FileBlockHandle fb_ = nullptr;
};

TEST_F(VarRecords, TakeTheSectionsTheirLengthNeeds) {
  Open(256);
  struct Case {
    std::size_t length;
    std::int32_t sections;
  };
  // With 256-byte sections the first holds 250 bytes of the record and each later one 249. So 250
  // fits in one, 499 exactly fills two and 500 needs a third; 16565 leaves 16315 after the first,
  // which takes 66 more.
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{250, 1}, Case{251, 2}, Case{499, 2}, Case{500, 3},
                       Case{16565, 67}, Case{65520, 264}}) {
    const std::vector<std::uint8_t> rec = Bytes(c.length, static_cast<std::uint32_t>(c.length));
    // Nothing is deleted in this test, so no freed section can be reused and the growth of the
    // file is the number of sections taken.
    const std::int32_t before = IsamFileLen(fb_);
    std::int32_t ref = 0;
    IsamAddVarRec(fb_, ref, rec.data(), static_cast<std::uint16_t>(c.length));
    ASSERT_TRUE(IsamOK) << c.length << ": " << IsamError;
    EXPECT_EQ(IsamFileLen(fb_) - before, c.sections) << c.length;
    EXPECT_EQ(Read(ref), rec) << c.length;
    std::uint16_t len = 0;
    IsamVarRecLength(fb_, ref, len);
    EXPECT_EQ(len, c.length);
  }
  // Scans see first sections only.
  std::int32_t ref = 0, seen = 0;
  // The eight records occupy 341 sections together, so a scan that also stopped at later sections
  // would count far more than 8.
  for (IsamNextRec(fb_, ref); IsamOK; IsamNextRec(fb_, ref)) ++seen;
  EXPECT_EQ(seen, 8);
}

TEST_F(VarRecords, ReadsUpToTheLimitGiven) {
  Open(64);
  const std::vector<std::uint8_t> rec = Bytes(1000, 1);
  std::int32_t ref = 0;
  IsamAddVarRec(fb_, ref, rec.data(), 1000);
  std::vector<std::uint8_t> out(100);
  // The length is the limit on the way in and the count of bytes copied on the way out. The first
  // section holds 58 bytes here, so these 100 cross into the second.
  std::uint16_t len = 100;
  IsamGetVarRec(fb_, ref, out.data(), len);
  ASSERT_TRUE(IsamOK);
  EXPECT_EQ(len, 100);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), rec.begin()));
}

TEST_F(VarRecords, AReferenceThatHoldsNoRecordIsNeverReadAsAnEmptyOne) {
  Open(64);
  const std::vector<std::uint8_t> rec = Bytes(10, 2);
  std::int32_t ref = 0;
  IsamAddVarRec(fb_, ref, rec.data(), 10);
  ASSERT_TRUE(IsamOK);
  struct Case {
    std::int32_t ref;
    std::uint16_t limit;
    bool ok;
  };
  // Ten bytes fit in one section, so ref + 1 lies past the only record. A limit of 0 copies
  // nothing, yet it must still fail on a bad reference and succeed on a good one.
  for (const Case c : {Case{0, 100, false}, Case{0, 0, false}, Case{ref + 1, 100, false}, Case{ref + 1, 0, false},
                       Case{ref, 0, true}}) {
    SCOPED_TRACE(testing::Message() << "ref " << c.ref << " limit " << c.limit);
    std::vector<std::uint8_t> out(100, 0xAA);
    std::uint16_t len = c.limit;
    IsamGetVarRec(fb_, c.ref, out.data(), len);
    EXPECT_EQ(IsamOK, c.ok) << IsamError;
    if (c.ok) {
      EXPECT_EQ(len, 0);
    }
    std::uint16_t total = 77;
    IsamVarRecLength(fb_, c.ref, total);
    EXPECT_EQ(IsamOK, c.ok || c.ref == ref) << IsamError;
  }
}

TEST_F(VarRecords, MatchAModelUnderAddsRewritesAndDeletesAndReuseTheirSections) {
  for (const bool saveMode : {false, true}) {
    SCOPED_TRACE(saveMode ? "save mode" : "no save mode");
    // The second round creates the same file again, so the first round's fileblock is closed and
    // the handle cleared before Open.
    TearDown();
    fb_ = nullptr;
    Open(40, saveMode);
    std::map<std::int32_t, std::vector<std::uint8_t>> model;
    std::mt19937 rng(99);
    const int steps = saveMode ? 100 : 1500;
    for (int step = 0; step < steps; ++step) {
      const int op = static_cast<int>(rng() % 10);
      // About a quarter of the lengths reach up to 2999 bytes, or 91 sections; the others stay
      // below 120, at most 4. Rewrites therefore often lengthen or shorten a chain.
      const std::size_t len = rng() % 4 == 0 ? rng() % 3000 : rng() % 120;
      // An empty model forces an add, since the other operations pick a live record. Otherwise
      // four in ten steps add, three rewrite, two delete and one reads.
      if (model.empty() || op < 4) {
        const std::vector<std::uint8_t> rec = Bytes(len, static_cast<std::uint32_t>(step));
        std::int32_t ref = 0;
        IsamAddVarRec(fb_, ref, rec.data(), static_cast<std::uint16_t>(len));
        ASSERT_TRUE(IsamOK) << step;
        ASSERT_FALSE(model.count(ref));
        model[ref] = rec;
      } else {
        auto it = model.begin();
        std::advance(it, rng() % model.size());
        if (op < 7) {
          const std::vector<std::uint8_t> rec = Bytes(len, static_cast<std::uint32_t>(step));
          // The record keeps its reference even when its number of sections changes, because the
          // model goes on finding it under the same key.
          IsamPutVarRec(fb_, it->first, rec.data(), static_cast<std::uint16_t>(len));
          ASSERT_TRUE(IsamOK) << step;
          it->second = rec;
        } else if (op < 9) {
          IsamDeleteVarRec(fb_, it->first);
          ASSERT_TRUE(IsamOK) << step;
          model.erase(it);
        } else {
          ASSERT_EQ(Read(it->first), it->second) << step;
        }
      }
    }
    for (const auto& [ref, rec] : model) ASSERT_EQ(Read(ref), rec);
    std::size_t sections = 0;
    // Sections of 40 bytes hold 34 in the first and 33 in each later one; adding 32 rounds the
    // division up. 35 bytes give 1 + 33 / 33 = 2, and 100 give 1 + 98 / 33 = 3.
    for (const auto& [ref, rec] : model) sections += rec.size() <= 34 ? 1 : 1 + (rec.size() - 34 + 32) / 33;
    // Every section in use belongs to a record of the model: nothing leaks, freed ones are reused.
    EXPECT_EQ(static_cast<std::size_t>(IsamUsedRecs(fb_)), sections);
    ASSERT_TRUE(Ok(CheckFreeChain(*fb_, 0)));
  }
}

TEST_F(VarRecords, DamagedChainsGiveTooMuchRecordsNeverAHang) {
  Open(32);
  const std::vector<std::uint8_t> rec = Bytes(200, 3);   // 1 + ceil(174 / 25) = 8 sections
  std::int32_t ref = 0;
  IsamAddVarRec(fb_, ref, rec.data(), 200);
  IsamClose(fb_);
  // The first section's link pointing back to itself, a later section linking to the first,
  // a count past the section, a later section not marked as one.
  const std::int64_t first = static_cast<std::int64_t>(ref) * 32;
  struct Case {
    const char* what;
    std::int64_t at;
    std::vector<std::uint8_t> bytes;
  };
  // Of 32 bytes, the first section keeps its count at 26 and its link at 28, low byte first, so
  // {0, 1, 0, 0} links to 256, well past this small file. The references are patched as one byte,
  // which needs ref below 256. Two cases take section 1 as a later one of the chain.
  const std::vector<Case> cases = {
      {"link to itself", first + 28, {static_cast<std::uint8_t>(ref), 0, 0, 0}},
      {"count past the section", first + 26, {200, 0}},
      {"later section links to the first", 1 * 32 + 28, {static_cast<std::uint8_t>(ref), 0, 0, 0}},
      {"later section not marked", 1 * 32, {0}},
      {"link past the file", first + 28, {0, 1, 0, 0}},
  };
  const std::vector<std::uint8_t> clean = test::ReadHostFile(dir_.HostFile("VAR.DAT"));
  for (const Case& c : cases) {
    // Each case starts from the undamaged bytes, so neither the previous patch nor the delete
    // tried on it carries over.
    test::WriteHostFile(dir_.HostFile("VAR.DAT"), clean);
    Patch(c.at, c.bytes);
    IsamOpen(fb_, dir_.Dos("VAR"), false, false, false, false);
    ASSERT_TRUE(IsamOK);
    std::uint16_t len = 0;
    IsamVarRecLength(fb_, ref, len);
    EXPECT_EQ(IsamError, 10415) << c.what;
    std::vector<std::uint8_t> out(kMaxVarRecLength);
    // The limit is set to the maximum again, as the length call may have changed len and a small
    // limit could end the read before the damage.
    len = static_cast<std::uint16_t>(kMaxVarRecLength);
    IsamGetVarRec(fb_, ref, out.data(), len);
    EXPECT_EQ(IsamError, 10415) << c.what;
    // Any error will do here, but the free chain must still be sound after the refused delete.
    IsamDeleteVarRec(fb_, ref);
    EXPECT_NE(IsamError, 0) << c.what;
    ASSERT_TRUE(Ok(CheckFreeChain(*fb_, 0))) << c.what;
    IsamClose(fb_);
  }
}

}  // namespace
}  // namespace lettrium::engine
