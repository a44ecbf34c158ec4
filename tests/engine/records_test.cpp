// tests/engine/records_test.cpp: records, their free chain, scans, positions and key steps.
#include "engine/records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/isam.h"
#include "platform/rtl/run_error.h"
#include "tests/engine/engine_fixture.h"

namespace lettrium::engine {
namespace {

using test::TempDir;

class Records : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureEngine();
    const KeySpec keys[] = {{20, false}};
    IsamCreate(dir_.Dos("RECS"), 24, 1, keys);
    ASSERT_TRUE(IsamOK) << IsamError;
    IsamOpen(fb_, dir_.Dos("RECS"), false, false, GetParam(), false);
    ASSERT_TRUE(IsamOK) << IsamError;
  }
  void TearDown() override {
    if (fb_) IsamClose(fb_);
  }
  virtual bool GetParam() const { return false; }

  std::int32_t Add(const char* text) {
    std::vector<std::uint8_t> rec(24, 0);
    std::memcpy(rec.data() + 4, text, std::strlen(text));
    std::int32_t ref = 0;
    IsamAddRec(fb_, ref, rec.data());
    EXPECT_TRUE(IsamOK) << IsamError;
    return ref;
  }
  std::string Get(std::int32_t ref) {
    std::vector<char> rec(24, 0);
    IsamGetRec(fb_, ref, rec.data());
    return std::string(rec.data() + 4);
  }

  TempDir dir_;
  FileBlockHandle fb_ = nullptr;
};

TEST_F(Records, FreedRecordsAreReusedLastFreedFirst) {
  for (const char* t : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}) Add(t);
  IsamDeleteRec(fb_, 5);
  IsamDeleteRec(fb_, 9);
  ASSERT_TRUE(IsamOK);
  EXPECT_EQ(IsamUsedRecs(fb_), 8);
  EXPECT_EQ(Add("x"), 9);
  EXPECT_EQ(Add("y"), 5);
  EXPECT_EQ(Add("z"), 11);
  EXPECT_EQ(Get(9), "x");
  EXPECT_EQ(IsamFileLen(fb_), 12);
  // Deleting twice, record 0 or a record past the end changes nothing.
  IsamDeleteRec(fb_, 3);
  IsamDeleteRec(fb_, 3);
  EXPECT_EQ(IsamError, 10170);
  IsamDeleteRec(fb_, 0);
  EXPECT_EQ(IsamError, 10135);
  IsamDeleteRec(fb_, 12);
  EXPECT_EQ(IsamError, 10135);
  EXPECT_EQ(IsamUsedRecs(fb_), 10);
  ASSERT_TRUE(Ok(CheckFreeChain(*fb_, 0)));
  std::vector<std::uint8_t> rec(24, 0);
  IsamPutRec(fb_, 0, rec.data());
  EXPECT_EQ(IsamError, 10130);
}

TEST_F(Records, ScansFindRecordsInUseWithinTheAllocatedOnes) {
  for (const char* t : {"a", "b", "c", "d", "e"}) Add(t);
  IsamDeleteRec(fb_, 1);
  IsamDeleteRec(fb_, 4);
  IsamDeleteRec(fb_, 5);
  struct Case {
    std::int32_t from;
    std::int16_t dir;
    std::int16_t code;
    std::int32_t ref;
  };
  const Case cases[] = {
      {0, 1, 0, 2},        // a scan up from 0 starts at record 1
      {3, 1, 0, 3},  {4, 1, 10275, 5}, {99, -1, 0, 3},   // down from beyond the end: the last record
      {1, -1, 10275, 1}, {1, 0, 10275, 1}, {2, 0, 0, 2},
  };
  for (const Case& c : cases) {
    std::int32_t ref = c.from;
    IsamScanRec(fb_, ref, c.dir);
    EXPECT_EQ(IsamError, c.code) << c.from << " dir " << c.dir;
    EXPECT_EQ(ref, c.ref) << c.from << " dir " << c.dir;
  }
  std::int32_t ref = 3;
  IsamNextRec(fb_, ref);
  EXPECT_EQ(IsamError, 10275);   // nothing past 3 in use; never the records past the end
  ref = 2;
  IsamPrevRec(fb_, ref);
  EXPECT_EQ(IsamError, 10275);
}

TEST_F(Records, RelativePositionsStayWithinTheScale) {
  for (int i = 0; i < 99; ++i) Add("r");
  std::uint16_t pos = 0;
  IsamRecRelPos(fb_, pos, 0, 5);
  EXPECT_EQ(IsamError, 10425);
  std::int32_t ref = 0;
  IsamRecAtRelPos(fb_, 5, 4, ref);
  EXPECT_EQ(IsamError, 10420);
  std::uint16_t last = 0;
  for (std::int32_t r = 0; r <= 101; ++r) {
    IsamRecRelPos(fb_, pos, 65535, r);
    ASSERT_TRUE(IsamOK);
    EXPECT_GE(pos, last);
    last = pos;
  }
  IsamRecAtRelPos(fb_, 50, 100, ref);
  EXPECT_NEAR(ref, 50, 2);
  for (int i = 0; i < 400; ++i) {
    char key[8];
    std::snprintf(key, sizeof key, "K%04d", i);
    IsamAddKey(fb_, 1, i + 1, key);
  }
  last = 0;
  for (int i = 0; i < 400; i += 7) {
    char key[8];
    std::snprintf(key, sizeof key, "K%04d", i);
    IsamKeyRelPos(fb_, 1, pos, 1000, key, i + 1);
    ASSERT_TRUE(IsamOK);
    EXPECT_GE(pos, last) << key;
    EXPECT_LE(pos, 1000);
    last = pos;
  }
  std::string key;
  IsamKeyAtRelPos(fb_, 1, 500, 1000, ref, key);
  ASSERT_TRUE(IsamOK);
  EXPECT_NEAR(ref, 200, 80);
}

TEST_F(Records, KeyStepsWrapResumeAndRefuseAsTheFlagsSay) {
  for (const char* k : {"B", "D", "F"}) IsamAddKey(fb_, 1, k[0], k);
  std::int32_t ref = 0;
  std::string key;
  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    IsamNextKey(fb_, 1, ref, key);
    seen.push_back(IsamOK ? key : std::to_string(IsamError));
  }
  IsamNextKey(fb_, 1, ref, key);   // after the end the next call starts again at the first key
  seen.push_back(key);
  EXPECT_EQ(seen, (std::vector<std::string>{"B", "D", "F", "10250", "B"}));
  // A change of the index loses the position: with resume the step finds the caller's key.
  IsamAddKey(fb_, 1, 'C', "C");
  IsamNextKey(fb_, 1, ref, key);
  EXPECT_EQ(key, "C");
  IsamAddKey(fb_, 1, 'E', "E");
  IsamSetResume(fb_, 1, 0);
  IsamNextKey(fb_, 1, ref, key);
  EXPECT_EQ(IsamError, 10255);
  IsamPrevKey(fb_, 1, ref, key);
  EXPECT_EQ(IsamError, 10265);
  IsamSetResume(fb_, 1, 1);
  // Searches below every key and find-with-step in each direction.
  key = "A";
  IsamSearchKey(fb_, 1, ref, key);
  EXPECT_EQ(key, "B");
  key = "Z";
  IsamSearchKey(fb_, 1, ref, key);
  EXPECT_EQ(IsamError, 10210);
  key = "DD";
  ref = 0;
  IsamFindKeyStep(fb_, 1, ref, key, -1);
  EXPECT_EQ(key, "D");
  key = "DD";
  IsamFindKeyStep(fb_, 1, ref, key, 1);
  EXPECT_EQ(key, "E");
  key = "DD";
  IsamFindKeyStep(fb_, 1, ref, key, 0);
  EXPECT_EQ(IsamError, 10270);
  key = "A";
  IsamFindKeyStep(fb_, 1, ref, key, -1);
  EXPECT_EQ(IsamError, 10260);
  // Keys: 21 characters on a key of length 20 are too long; numbers past the key count refused.
  IsamAddKey(fb_, 1, 9, std::string(21, 'Q'));
  EXPECT_EQ(IsamError, 10125);
  IsamAddKey(fb_, 2, 9, "Q");
  EXPECT_EQ(IsamError, 10164);
  IsamAddKey(fb_, 0, 9, "Q");
  EXPECT_EQ(IsamError, 10164);
  IsamDeleteKey(fb_, 1, 9, "Q");
  EXPECT_EQ(IsamError, 10220);
}

TEST(IsamEntry, RefusesForeignHandlesAndASecondInit) {
  test::EnsureEngine();
  Fileblock fake;
  fake.magic = kFileBlockMark;   // the mark alone does not make an open fileblock
  EXPECT_EQ(IsamRecLen(&fake), 0);
  EXPECT_EQ(IsamError, 10445);
  EXPECT_EQ(IsamRecLen(nullptr), 0);
  EXPECT_EQ(IsamError, 10445);
  IsamInit(0, 0);
  EXPECT_EQ(IsamError, 10450);
  EXPECT_EQ(IsamErrorClass(), 4);
}

}  // namespace
}  // namespace lettrium::engine

namespace lettrium::engine {
namespace {

// Adds one record and its key, outside save mode, and leaves the fileblock open.
void ChangeAndLeaveOpen(const std::string& name) {
  const KeySpec keys[] = {{6, false}};
  IsamCreate(name, 24, 1, keys);
  FileBlockHandle fb = nullptr;
  IsamOpen(fb, name, false, false, false, false);
  ASSERT_TRUE(IsamOK);
  std::vector<std::uint8_t> rec(24, 0);
  std::int32_t ref = 0;
  IsamAddRec(fb, ref, rec.data());
  IsamAddKey(fb, 1, ref, "KEY");
  ASSERT_TRUE(IsamOK);
}

TEST(IsamExit, ClosesOpenFileblocksAndWritesNothingAfterARunTimeError) {
  test::EnsureEngine();
  TempDir dir;
  ChangeAndLeaveOpen(dir.Dos("CLEAN"));
  rtl::RunExitChain();   // a normal end: the change is written and the files marked clean
  test::EnsureEngine();
  FileBlockHandle fb = nullptr;
  IsamOpen(fb, dir.Dos("CLEAN"), false, false, false, false);
  ASSERT_TRUE(IsamOK) << IsamError;
  EXPECT_EQ(IsamUsedKeys(fb, 1), 1);
  IsamClose(fb);

  ChangeAndLeaveOpen(dir.Dos("FAILED"));
  rtl::ErrorAddr() = rtl::ErrorAddress{0x1234, 0x5678};
  rtl::RunExitChain();   // a run-time error: the half-known state is not written out
  rtl::ErrorAddr().reset();
  test::EnsureEngine();
  IsamOpen(fb, dir.Dos("FAILED"), false, false, false, false);
  EXPECT_EQ(IsamError, 10010);
}

}  // namespace
}  // namespace lettrium::engine
