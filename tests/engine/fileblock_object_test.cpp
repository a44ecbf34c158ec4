// tests/engine/fileblock_object_test.cpp: record operations that keep every key in step.
#include "engine/fileblock_object.h"

#include "engine/reindex.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>

#include "platform/dos/host_files.h"
#include "platform/heap/heap.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/var_record_object.h"
#include "tests/support/faulty_host_files.h"

namespace lettrium::engine {
namespace {

using test::TempDir;

// Four zero bytes, a name (key 1, unique), a group (key 2), a tag (key 3, may be empty).
struct Rec {
  std::uint8_t status[4] = {0, 0, 0, 0};
  char name[8] = {};
  char group[3] = {};
  char tag[12] = {};
  std::uint32_t counter = 0;
};

// Each text is cut to its field and the rest stays zero. A text that fills the field has no
// closing zero: "GRP" takes all three bytes of group, "ALPHA" leaves three zeros in name.
Rec MakeRec(const char* name, const char* group, const char* tag = "", std::uint32_t counter = 0) {
  Rec r;
  std::memcpy(r.name, name, std::min(std::strlen(name), sizeof r.name));
  std::memcpy(r.group, group, std::min(std::strlen(group), sizeof r.group));
  std::memcpy(r.tag, tag, std::min(std::strlen(tag), sizeof r.tag));
  r.counter = counter;
  return r;
}

// strnlen stops at the first zero or at the field's end, so a full field such as group "GRP" is
// read without running into tag, and an all-zero tag gives an empty key.
std::string Field(const char* p, std::size_t n) { return std::string(p, strnlen(p, n)); }

// The owner object under test. It builds the keys from a Rec and counts the calls it receives, so
// that a test can check how often an operation asked, reported or showed progress.
class Base final : public VarRecordObject {
 public:
  int retriesAsked = 0;
  int retriesGranted = 0;   // how many times AskLockRetry answers true
  int errorsReported = 0;
  int progressCalls = 0;

  // Done here and not left to a base class: once this destructor has finished, virtual calls no
  // longer reach the overrides below.
  ~Base() override { FileBlockDone(); }

 protected:
  // Key numbers start at 1 and follow the order of kKeys. The tag is returned whole, up to 12
  // characters, although its key holds 4; the failed-add test needs that.
  std::string BuildKey(const void* record, int key) override {
    const Rec& r = *static_cast<const Rec*>(record);
    switch (key) {
      case 1: return Field(r.name, sizeof r.name);
      case 2: return Field(r.group, sizeof r.group);
      case 3: return Field(r.tag, sizeof r.tag);
      default: return {};
    }
  }
  // Compares every byte, so a change of counter alone, which no key contains, still makes two
  // records differ.
  bool SameRecord(const void* a, const void* b) override { return std::memcmp(a, b, sizeof(Rec)) == 0; }
  std::uint16_t VarRecLength(const void*) override { return sizeof(Rec); }
  // Each yes uses up one grant. With two granted the answers are yes, yes, no, and retriesAsked
  // ends at 3 because the refusal is counted too.
  bool AskLockRetry() override {
    ++retriesAsked;
    if (retriesGranted == 0) return false;
    --retriesGranted;
    return true;
  }
  void RebuildProgress(int, std::int32_t, std::int32_t, const void*, std::uint16_t) override { ++progressCalls; }
  void ReportError() override { ++errorsReported; }
  // Rebuilds under the object's own name and passes RebuildBuildKey as the callback, so the keys
  // come from this object's BuildKey.
  void Rebuild(std::int32_t recordLength, std::int16_t keyCount, std::span<const KeySpec> keys) override {
    RebuildFileBlock(FileBlockName(), recordLength, keyCount, keys, &FileBlockObject::RebuildBuildKey);
  }
  void RebuildConverting(std::int32_t, std::int16_t, std::span<const KeySpec>, std::int32_t,
                         std::uint16_t) override {}
};

// Each entry gives a key's length and whether several records may share its value. Keys 2 and 3
// allow that, so two records of group "GRP" can stand side by side.
constexpr KeySpec kKeys[] = {{8, false}, {3, true}, {4, true}};   // the tag key is shorter than its field

using KeySet = std::set<std::pair<std::string, std::int32_t>>;

// Reads a whole index into a set of text and reference, so equal texts of different records stay
// apart and their order does not matter. The walk ends on a failed call and leaves IsamOK false,
// so a test has to check the result of its operation before calling this.
KeySet Keys(Base& b, int key) {
  KeySet out;
  std::int32_t ref = 0;
  std::string k;
  // An empty key with reference 0 starts the walk at the lowest entry, which lets an indexed empty
  // tag be counted as well.
  IsamSearchKey(b.Handle(), key, ref, k);
  while (IsamOK) {
    out.insert({k, ref});
    IsamNextKey(b.Handle(), key, ref, k);
  }
  return out;
}

class FileBlockObjects : public ::testing::Test {
 protected:
  // A fatal assertion here keeps the test body from running, so no test works on a fileblock that
  // was not created. The last open flag is off: this fileblock is not shared.
  void SetUp() override {
    test::EnsureEngine();
    ASSERT_TRUE(base_.FileBlockCreate(dir_.Dos("OBJ"), 48, 3, kKeys, {false, false, true, false})) << IsamError;
  }
  // Uses EXPECT because a fatal assertion cannot stand in a function that returns a value. The
  // caller gets a reference even after a failure.
  std::int32_t Add(const Rec& r) {
    std::int32_t ref = 0;
    base_.FileBlockAddRecord(ref, &r);
    EXPECT_TRUE(IsamOK) << IsamError;
    return ref;
  }

  // Declared before base_ and so destroyed after it: the object is done with its files while the
  // directory object still exists.
  TempDir dir_;
  Base base_;
};

TEST_F(FileBlockObjects, AddUpdateAndDeleteKeepEveryKeyInStep) {
  const Rec a = MakeRec("ALPHA", "GRP", "RED"), b = MakeRec("BETA", "GRP", "BLUE");
  const std::int32_t ra = Add(a), rb = Add(b);
  EXPECT_EQ(Keys(base_, 2), (KeySet{{"GRP", ra}, {"GRP", rb}}));
  // Only group and counter differ from b. Key 2 has to move from "GRP" to "XYZ", while keys 1 and
  // 3 keep their entries.
  const Rec b2 = MakeRec("BETA", "XYZ", "BLUE", 1);
  // The old copy goes in with the new one, since the operation compares it with what is stored
  // before it changes anything.
  base_.FileBlockUpdateRecord(rb, &b, &b2);
  ASSERT_TRUE(IsamOK) << IsamError;
  EXPECT_EQ(Keys(base_, 2), (KeySet{{"GRP", ra}, {"XYZ", rb}}));
  EXPECT_EQ(Keys(base_, 3), (KeySet{{"BLUE", rb}, {"RED", ra}}));
  base_.FileBlockDeleteRecord(ra, &a);
  ASSERT_TRUE(IsamOK) << IsamError;
  EXPECT_EQ(Keys(base_, 1), (KeySet{{"BETA", rb}}));
  EXPECT_EQ(base_.FileBlockUsedRecords(), 1);
  // Deleting it again: the stored copy reads as deleted, nothing changes, success.
  base_.FileBlockDeleteRecord(ra, &a);
  EXPECT_TRUE(IsamOK) << IsamError;
  EXPECT_EQ(base_.FileBlockUsedRecords(), 1);
}

TEST_F(FileBlockObjects, RefuseToOverwriteARecordChangedOrDeletedMeanwhile) {
  // The stale copy has group "OLD" where the file holds "GRP", as if the caller had read the
  // record before someone else changed it.
  const Rec a = MakeRec("ALPHA", "GRP"), a2 = MakeRec("ALPHA", "NEW", "", 2), stale = MakeRec("ALPHA", "OLD");
  const std::int32_t ra = Add(a);
  base_.FileBlockUpdateRecord(ra, &stale, &a2);
  EXPECT_EQ(IsamError, kRecordModified);
  base_.FileBlockDeleteRecord(ra, &stale);
  EXPECT_EQ(IsamError, kRecordModified);
  EXPECT_EQ(Keys(base_, 2), (KeySet{{"GRP", ra}}));   // the index is untouched
  EXPECT_EQ(base_.LockCount(), 0);
  // Goes to the engine directly, past the object, so the object learns of the deletion only when
  // it reads the stored copy.
  IsamDeleteVarRec(base_.Handle(), ra);                 // "another station" deletes it
  base_.FileBlockUpdateRecord(ra, &a, &a2);
  EXPECT_EQ(IsamError, kRecordDeleted);
  // Two refusals for a changed record and one for a deleted one: each is reported once.
  EXPECT_EQ(base_.errorsReported, 3);
}

TEST_F(FileBlockObjects, AStoredRecordShorterThanTheCallersCopyIsComparedSafely) {
  const Rec a = MakeRec("ALPHA", "GRP"), a2 = MakeRec("ALPHA", "NEW", "", 2);
  const std::int32_t ra = Add(a);
  const std::uint8_t shortRecord[2] = {0, 0};
  // Both lengths end inside the four status bytes, so a comparison over sizeof(Rec) would go past
  // what was stored. The refusals keep the record in place, which lets the second round rewrite
  // the same reference.
  for (const std::uint16_t length : {std::uint16_t{2}, std::uint16_t{0}}) {
    SCOPED_TRACE(length);
    IsamPutVarRec(base_.Handle(), ra, shortRecord, length);   // "another station" rewrites it shorter
    ASSERT_TRUE(IsamOK) << IsamError;
    base_.FileBlockUpdateRecord(ra, &a, &a2);
    EXPECT_EQ(IsamError, kRecordModified);
    base_.FileBlockDeleteRecord(ra, &a);
    EXPECT_EQ(IsamError, kRecordModified);
    EXPECT_EQ(Keys(base_, 2), (KeySet{{"GRP", ra}}));   // the index is untouched
    EXPECT_EQ(base_.LockCount(), 0);
    EXPECT_EQ(base_.FileBlockUsedRecords(), 1);
  }
}

TEST_F(FileBlockObjects, UpdatingWithAnEqualRecordWritesNothing) {
  const Rec a = MakeRec("ALPHA", "GRP");
  const std::int32_t ra = Add(a);
  // No fault is added, so this host passes the calls on and only counts them.
  dos::FaultyHostFiles counting(dos::RealHost());
  {
    dos::ScopedHost scope(counting);
    base_.FileBlockUpdateRecord(ra, &a, &a);
  }
  EXPECT_TRUE(IsamOK);
  EXPECT_EQ(counting.Count(dos::FaultOp::kWrite), 0);
  // Reads are counted too: two equal copies from the caller settle the matter without going to the
  // file.
  EXPECT_EQ(counting.Count(dos::FaultOp::kRead), 0);
}

TEST_F(FileBlockObjects, AFailedKeyAddTakesBackTheKeysBeforeItAndTheRecord) {
  // Leaves one entry in each key as the baseline that the failed add has to return to.
  Add(MakeRec("ALPHA", "GRP", "OK"));
  std::int32_t ref = 0;
  // The ten characters fit the 12-byte field, so BuildKey hands them over uncut. "BETA" is new and
  // "GRP" may repeat, which leaves key 3 as the one that fails, after the other two.
  const Rec bad = MakeRec("BETA", "GRP", "TOOLONGTAG");   // key 3 holds 4 characters
  base_.FileBlockAddRecord(ref, &bad);
  EXPECT_EQ(IsamError, 10125);
  EXPECT_EQ(Keys(base_, 1).size(), 1u);
  EXPECT_EQ(Keys(base_, 2).size(), 1u);
  EXPECT_EQ(base_.FileBlockUsedRecords(), 1);
}

TEST_F(FileBlockObjects, EmptyKeysStayOutOfTheIndexWhenAsked) {
  base_.SetIndexEmptyKeys(false);
  const Rec a = MakeRec("ALPHA", "GRP", "");
  const std::int32_t ra = Add(a);
  EXPECT_TRUE(Keys(base_, 3).empty());
  // Still with empty keys left out: the delete must not fail over a tag entry that was never made.
  base_.FileBlockDeleteRecord(ra, &a);
  EXPECT_TRUE(IsamOK) << IsamError;
  base_.SetIndexEmptyKeys(true);
  // The same record can be added again because the delete freed "ALPHA" in the unique key 1.
  Add(a);
  EXPECT_EQ(Keys(base_, 3).size(), 1u);
}

TEST_F(FileBlockObjects, NoMemoryForTheStoredCopyFailsAndReleasesTheLock) {
  const Rec a = MakeRec("ALPHA", "GRP");
  const std::int32_t ra = Add(a);
  {
    // Ten bytes cannot hold a copy of the stored record, whose fields alone take 31. The budget
    // ends with the block, before the checks run.
    heap::ScopedBudget low(10);
    base_.FileBlockDeleteRecord(ra, &a);
  }
  EXPECT_EQ(IsamError, kOutOfMemory);
  EXPECT_EQ(base_.LockCount(), 0);
  EXPECT_EQ(base_.FileBlockUsedRecords(), 1);
}

TEST_F(FileBlockObjects, LocksOnAFileblockThatIsNotSharedDoNothing) {
  base_.Lock();
  base_.Lock();
  EXPECT_EQ(base_.LockCount(), 0);
  // Sets up a failure by hand, as an operation between Lock and Unlock would leave it.
  IsamOK = false;
  IsamError = 10075;   // a failure pending when the caller unlocks stays pending
  base_.Unlock();
  EXPECT_EQ(IsamError, 10075);
  base_.Unlock();
  EXPECT_FALSE(base_.IsLocked());
}

TEST(FileBlockObjectLocks, NestedLocksOnASharedFileblockReachTheEngineOnce) {
  test::EnsureEngine();
  TempDir dir;
  Base base;
  ASSERT_TRUE(base.FileBlockCreate(dir.Dos("NET"), 48, 3, kKeys, {false, false, false, true})) << IsamError;
  // The create can succeed without giving a shared fileblock; there is then nothing to test, so
  // the test is skipped and not failed.
  if (!base.FileBlockIsNetwork()) GTEST_SKIP() << "no network block on this engine";
  base.Lock();
  ASSERT_TRUE(IsamOK) << IsamError;
  base.Lock();
  EXPECT_EQ(base.LockCount(), 2);
  EXPECT_TRUE(base.IsLocked());
  base.Unlock();
  EXPECT_TRUE(base.IsLocked());   // the inner unlock does not reach the engine
  base.Unlock();
  EXPECT_FALSE(base.IsLocked());
  EXPECT_EQ(base.LockCount(), 0);
  // A record operation takes the lock once and gives it back on every path.
  std::int32_t ref = 0;
  const Rec a = MakeRec("ALPHA", "GRP", "ONE");
  base.FileBlockAddRecord(ref, &a);
  ASSERT_TRUE(IsamOK) << IsamError;
  const Rec stale = MakeRec("ALPHA", "OLD");
  // The add has released its lock already. This delete is refused after taking the lock, so it
  // checks the failure path.
  base.FileBlockDeleteRecord(ref, &stale);
  EXPECT_EQ(IsamError, kRecordModified);
  EXPECT_FALSE(base.IsLocked());
  base.ReadLock();
  EXPECT_TRUE(base.IsReadLocked());
  base.Lock();   // the kind changes: the read lock's count starts again
  EXPECT_EQ(base.ReadLockCount(), 0);
  EXPECT_TRUE(base.IsLocked());
  // One unlock is enough, because the count of the earlier read lock was dropped when the kind
  // changed.
  base.Unlock();
  EXPECT_FALSE(base.IsLocked());
}

TEST(FileBlockObjectRebuild, RebuildsALostIndexThroughTheObjectsKeys) {
  test::EnsureEngine();
  TempDir dir;
  {
    Base base;
    ASSERT_TRUE(base.FileBlockCreate(dir.Dos("REB"), 48, 3, kKeys, {false, false, false, false}));
    std::int32_t ref = 0;
    for (const char* name : {"ALPHA", "BETA", "GAMMA"}) {
      // "BETA" gets no tag, so the rebuilt key 3 must hold two entries where key 1 holds three.
      const Rec r = MakeRec(name, "GRP", std::string(name) == "BETA" ? "" : "TAG");
      base.FileBlockAddRecord(ref, &r);
      ASSERT_TRUE(IsamOK) << IsamError;
    }
  }
  // The object above has gone out of scope, so its files are finished with before the index is
  // removed.
  std::filesystem::remove(dir.HostFile("REB.IX"));
  {
    Base lost;
    EXPECT_FALSE(lost.FileBlockOpen(dir.Dos("REB"), {false, false, false, false}));
    EXPECT_EQ(IsamError, 10010);
  }
  Base base;
  // The false before the open flags leaves empty keys out of the index, which IndexEmptyKeys
  // confirms below.
  ASSERT_TRUE(base.FileBlockRebuild(dir.Dos("REB"), 48, 3, kKeys, false, {false, false, false, false}))
      << IsamError << " " << IsamErrorMessage(IsamError);
  // The current object is set only for the length of a rebuild and must not outlast it.
  EXPECT_EQ(FileBlockObject::CurrentRebuildObject(), nullptr);
  EXPECT_GT(base.progressCalls, 0);
  EXPECT_FALSE(base.IndexEmptyKeys());
  EXPECT_EQ(Keys(base, 1).size(), 3u);
  EXPECT_EQ(Keys(base, 3).size(), 2u);   // the empty tag stays out of the index
}

TEST_F(FileBlockObjects, KeyCallsAreRepeatedWhileTheOwnerSaysSo) {
  base_.retriesGranted = 2;
  std::int32_t ref = 0;
  // The index is empty, so every attempt fails with 10200: the first call and its two repeats.
  base_.FileBlockFindKey(1, ref, "NOBODY");
  EXPECT_EQ(IsamError, 10200);
  EXPECT_EQ(base_.retriesAsked, 3);   // two repeats granted, the third refused
}

// The keys the records in use call for.
std::array<KeySet, 4> ExpectedKeys(Base& b) {
  // Slot 0 stays empty so that a key's number is its index.
  std::array<KeySet, 4> keys;
  std::int32_t ref = 0;
  for (IsamNextRec(b.Handle(), ref); IsamOK; IsamNextRec(b.Handle(), ref)) {
    Rec r;
    std::uint16_t len = sizeof r;
    IsamGetVarRec(b.Handle(), ref, &r, len);
    keys[1].insert({Field(r.name, sizeof r.name), ref});
    keys[2].insert({Field(r.group, sizeof r.group), ref});
    // Cut to the four characters that key 3 can hold, to match what the index stores.
    keys[3].insert({Field(r.tag, sizeof r.tag).substr(0, 4), ref});
  }
  return keys;
}

// A failure at any write of an add, an update or a delete leaves the index in step with the
// records (unless taking back failed too, 8103), and the failing call reports its code.
TEST(FileBlockObjectFaults, AnOperationFailingAtAnyWriteLeavesTheIndexInStep) {
  test::EnsureEngine();
  for (const char* op : {"add", "update", "delete"}) {
    // Moves the fault one write further each round, on a fresh fileblock, until the operation
    // finishes before write nth is reached.
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(op) + " failing at write " + std::to_string(nth));
      TempDir dir;
      std::int16_t code = 0;
      bool fired = false;
      {
        Base base;
        ASSERT_TRUE(base.FileBlockCreate(dir.Dos("OBJF"), 48, 3, kKeys, {false, false, true, false}));
        std::int32_t ref = 0;
        const Rec a = MakeRec("ALPHA", "GRP", "ONE"), a2 = MakeRec("ALPHA", "NEW", "TWO", 5);
        // Added before the faulty host is in place, so its writes do not count towards nth.
        base.FileBlockAddRecord(ref, &a);
        dos::FaultyHostFiles faulty(dos::RealHost());
        faulty.AddFault({dos::FaultOp::kWrite, nth, 29, false, false});
        {
          dos::ScopedHost scope(faulty);
          if (std::string(op) == "add") {
            const Rec b = MakeRec("BETA", "GRP", "TWO");
            std::int32_t other = 0;
            base.FileBlockAddRecord(other, &b);
          } else if (std::string(op) == "update") {
            base.FileBlockUpdateRecord(ref, &a, &a2);
          } else {
            base.FileBlockDeleteRecord(ref, &a);
          }
          // Taken at once, since closing the object and opening the next one can change IsamError.
          code = IsamError;
        }
        fired = faulty.Fired();
        if (fired) {
          EXPECT_NE(code, 0);
        }
      }
      // A new object opened after the first is gone and the real host is back, so the check sees
      // what reached the files.
      Base again;
      ASSERT_TRUE(again.FileBlockOpen(dir.Dos("OBJF"), {false, false, true, false})) << IsamError;
      if (code != kUndoFailed) {
        const std::array<KeySet, 4> expected = ExpectedKeys(again);
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(Keys(again, k), expected[static_cast<std::size_t>(k)]) << "key " << k;
      }
      // Leaves only after the comparison, so the round in which nothing failed is checked as well.
      if (!fired) break;
    }
  }
}

}  // namespace
}  // namespace lettrium::engine
