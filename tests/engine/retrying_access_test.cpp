// tests/engine/retrying_access_test.cpp: lock retries, lock yields and unreadable records of the
// browse rows, with another station's locks played by an engine seam.
#include "engine/retrying_access.h"

#include <gtest/gtest.h>

#include "engine/browse_rows.h"
#include "platform/rtl/clock.h"
#include "tests/engine/browse_fixture.h"

namespace lettrium::engine::test {
namespace {

// The real engine, with locks of another station in the way.
class LockingEngine : public BrowseEngine {
 public:
  int lockedSteps = 0;          // the next key steps that meet a lock
  std::int32_t lockedRef = 0;   // a record another station holds
  std::int32_t deletedRef = 0;  // a record that reads as deleted although the read succeeds
  std::int32_t brokenRef = 0;   // a record whose read fails with a read error
  int readLockFailures = 0;
  bool net = false;
  bool held = false;
  int stepCalls = 0, readLocks = 0, unlocks = 0;

  // Counts a refused call too, so stepCalls is the number of tries. A refused step leaves ref and
  // k as they were, so a repeat starts from the same position: with lockedSteps at 2, two calls
  // fail and the third reaches the real engine.
  void NextKey(FileBlockHandle fb, int key, std::int32_t& ref, std::string& k) override {
    ++stepCalls;
    if (lockedSteps > 0) {
      --lockedSteps;
      IsamSetResult(IsamCode::kLockPrevents);
      return;
    }
    BrowseEngine::NextKey(fb, key, ref, k);
  }
  // The real step runs first, so ref already names the locked record when the scan code is set,
  // and a caller can step on from there.
  void NextRec(FileBlockHandle fb, std::int32_t& ref) override {
    BrowseEngine::NextRec(fb, ref);
    if (IsamOK && ref == lockedRef) IsamSetResult(IsamCode::kScanLocked);
  }
  // A locked or broken record returns before the buffer is written. The deleted case needs the
  // real read first, because that read would overwrite the 0xFF mark in byte 0. A field left at 0
  // matches no record, as references in these tests start at 1.
  void GetRec(FileBlockHandle fb, std::int32_t ref, void* buffer) override {
    if (ref == lockedRef) {
      IsamSetResult(IsamCode::kRecordLocked);
      return;
    }
    if (ref == brokenRef) {
      IsamSetResult(IsamCode::kReadError);
      return;
    }
    BrowseEngine::GetRec(fb, ref, buffer);
    if (ref == deletedRef) static_cast<std::uint8_t*>(buffer)[0] = 0xFF;
  }
  // Takes no real lock; it only sets the flag that Held reports. Refused tries count in readLocks
  // as well, so readLockFailures at 4 means that the fifth call succeeds.
  void ReadLock(FileBlockHandle) override {
    ++readLocks;
    if (readLockFailures > 0) {
      --readLockFailures;
      IsamSetResult(IsamCode::kReadLockPrevents);
      return;
    }
    IsamClearError();
    held = true;
  }
  void Unlock(FileBlockHandle) override {
    ++unlocks;
    IsamClearError();
    held = false;
  }
  bool Held(FileBlockHandle) override { return held; }
  bool IsNetFileBlock(FileBlockHandle) override {
    IsamClearError();
    return net;
  }
};

// BuildRow is not handed the record: it takes the text from the shared buffer, which must hold
// that row's record at the time of the call. A row with status -1 has no readable record, so its
// buffer content is not used.
class Owner : public BrowseRowsOwner {
 public:
  explicit Owner(const void* buffer) : buffer_(buffer) {}
  int BuildRow(BrowseRow& row) override {
    row.RowText[0] = row.RowStatus == -1 ? " Record is locked. " : RecordText(buffer_);
    return 0;
  }
  void PageError(int code) override { errors.push_back(code); }
  std::vector<int> errors;

 private:
  const void* buffer_;
};

// Member order matters. The owner takes base.buffer, so base comes first; rows is destroyed before
// the owner, engine and base it was built on, and scoped before the clock it refers to.
struct Station {
  BrowseBase base;
  LockingEngine engine;
  Owner owner{base.buffer};
  std::unique_ptr<BrowseRows> rows;
  rtl::ManualClock clock{{2026, 12, 31, 4}, {10, 0, 0, 0}};
  rtl::ScopedClock scoped{clock};
  explicit Station(int records, bool net = false) : base(records) {
    engine.net = net;
    rows = std::make_unique<BrowseRows>(&owner, base.fb, 1, 100, "", "", false, base.buffer, false, engine);
    // Key 1 walks the rows in key order; key number 0, used by one test below, walks them in
    // record order.
    rows->SetKeyNumber(1);
  }
  // Reads the manual clock, so waits appear as elapsed milliseconds without the test sleeping.
  std::uint64_t Waited() { return clock.MonotonicMs(); }
};

struct RetryCase {
  int locks;        // calls that meet the lock
  // 0 means the step was made, 2 that a lock stopped it.
  int result;       // class of the step
  int calls;        // engine calls made
};
constexpr RetryCase kRetries[] = {
    {0, 0, 1},
    {1, 0, 2},
    {32, 0, 33},   // the 33rd call gets through
    {33, 2, 33},   // a lock that outlasts 33 calls is reported
    {500, 2, 33},  // and never waited on further
};

TEST(RetryingAccess, ALockedStepIsCalledAtMost33TimesWith30MsBetween) {
  for (const RetryCase& c : kRetries) {
    SCOPED_TRACE("locks " + std::to_string(c.locks));
    Station s(5);
    BrowseRow w;
    w.RowKey = KeyOf(10);
    w.RowRef = 1;
    // Places the row before any lock is set. stepCalls is not reset afterwards, so the counts
    // below also require that finding the row makes no key step.
    ASSERT_EQ(s.rows->FindRow(w, 0), 0);
    s.engine.lockedSteps = c.locks;
    const std::uint64_t before = s.Waited();
    EXPECT_EQ(s.rows->StepNext(w), c.result);
    EXPECT_EQ(s.engine.stepCalls, c.calls);
    // One lock costs 30 ms and two calls; 32 cost 960 ms and 33 calls; 33 or 500 both cost 990 ms
    // and 33 calls.
    EXPECT_EQ(s.Waited() - before, 30u * std::min(c.locks, 33)) << "every lock failure waits, the last one too";
    // A step that gives up leaves the row on its old key.
    EXPECT_EQ(w.RowKey, c.result == 0 ? KeyOf(20) : KeyOf(10));
  }
}

TEST(RetryingAccess, ALockedOrDeletedRecordStillBecomesARowMarkedUnreadable) {
  Station s(20);
  s.engine.lockedRef = 3;
  s.engine.deletedRef = 5;
  bool changed = false;
  ASSERT_EQ(s.rows->GuardedFirstPage(changed), 0);
  ASSERT_EQ(s.rows->LastUsedRow(), 20);
  EXPECT_EQ(s.rows->Row(3).RowStatus, -1);
  EXPECT_EQ(s.rows->Row(3).RowText[0], " Record is locked. ");
  EXPECT_EQ(s.rows->Row(5).RowStatus, -1) << "a non-zero first long word reads as deleted";
  EXPECT_EQ(s.rows->Row(4).RowStatus, 0);
  EXPECT_EQ(s.Waited(), 0u) << "the build reads each record once, without waiting";

  bool same = false;
  s.rows->SetCurrentRow(3);
  EXPECT_EQ(s.rows->ReadCurrentRow(same), 2) << "reading the current row retries, then reports the lock";
  EXPECT_EQ(s.Waited(), 33u * 30u);
  s.rows->SetCurrentRow(4);
  EXPECT_EQ(s.rows->ReadCurrentRow(same), 0);
  EXPECT_TRUE(same);
}

TEST(RetryingAccess, AVariableLengthReadStaysInsideTheCallersBuffer) {
  BrowseBase base(5, 1, /*varLength=*/true);
  Owner owner(base.buffer);
  BrowseRows rows(&owner, base.fb, 1, 5, "", "", false, base.buffer, true);
  rows.SetKeyNumber(1);
  rows.SetRecordBufferSize(60);   // the records are 100 bytes long
  // The fill pattern makes a write past the 60 announced bytes visible in the check at the end.
  std::fill(std::begin(base.buffer), std::end(base.buffer), 0xEE);
  bool changed = false;
  ASSERT_EQ(rows.GuardedFirstPage(changed), 0);
  // A record cut to the buffer's size still counts as readable.
  EXPECT_EQ(rows.Row(5).RowStatus, 0);
  EXPECT_EQ(rows.Row(5).RowText[0], "K00050 text 5");
  EXPECT_TRUE(std::all_of(base.buffer + 60, base.buffer + 200, [](std::uint8_t b) { return b == 0xEE; }));
}

TEST(RetryingAccess, AReadErrorEndsTheBuildAndInvalidatesThePage) {
  Station s(20);
  s.engine.brokenRef = 7;
  bool changed = false;
  // Unlike a lock, which only marks its row, a read error stops the fill with class 4 and reaches
  // the owner once.
  EXPECT_EQ(s.rows->GuardedFirstPage(changed), 4);
  EXPECT_FALSE(s.rows->PageValid());
  EXPECT_EQ(s.owner.errors, std::vector<int>{4});
  s.engine.brokenRef = 0;
  EXPECT_EQ(s.rows->RefreshRows(changed), 0) << "the next refresh reloads the page";
  EXPECT_TRUE(s.rows->PageValid());
}

TEST(RetryingAccess, RecordOrderStepsOverALockedRecord) {
  Station s(10);
  // Record 4 is locked for the scan step and for the read, so the fill must both keep it as a row
  // and continue from it to record 5.
  s.engine.lockedRef = 4;
  s.rows->SetKeyNumber(0);
  bool changed = false;
  ASSERT_EQ(s.rows->GuardedFirstPage(changed), 0);
  ASSERT_EQ(s.rows->LastUsedRow(), 10);
  EXPECT_EQ(s.rows->Row(4).RowRef, 4);
  EXPECT_EQ(s.rows->Row(4).RowStatus, -1);
  EXPECT_EQ(s.rows->Row(5).RowRef, 5);
}

TEST(RetryingAccess, TheReadLockIsTriedFiveTimes) {
  Station s(10, /*net=*/true);
  // More failures than there are tries, so the limit ends the attempt and not a lock that came
  // free.
  s.engine.readLockFailures = 100;
  bool changed = false;
  EXPECT_EQ(s.rows->GuardedFirstPage(changed), 2);
  EXPECT_EQ(s.engine.readLocks, 5);
  EXPECT_FALSE(s.rows->PageValid());
  EXPECT_EQ(s.owner.errors, std::vector<int>{2});
  EXPECT_EQ(s.rows->CurrentRowRef(), 0) << "no row is current after a failed fill";

  s.engine.readLockFailures = 4;
  s.engine.readLocks = 0;
  EXPECT_EQ(s.rows->RefreshRows(changed), 0) << "the fifth try gets the lock";
  EXPECT_FALSE(s.engine.held) << "the pass releases what it took";
}

TEST(RetryingAccess, ALongPassOnANetworkFileblockYieldsItsLockEvery64Steps) {
  for (const bool net : {false, true}) {
    SCOPED_TRACE(net ? "network" : "local");
    // The page holds 100 of the 150 rows, so the fill passes step 64 once and stops before a
    // second yield at 128.
    Station s(150, net);
    bool changed = false;
    ASSERT_EQ(s.rows->GuardedFirstPage(changed), 0);
    ASSERT_EQ(s.rows->LastUsedRow(), 100);
    if (!net) {
      EXPECT_EQ(s.engine.readLocks + s.engine.unlocks, 0) << "no lock on a fileblock that is not shared";
      EXPECT_EQ(s.Waited(), 0u);
      continue;
    }
    // Fill: lock, one yield at the 64th step (unlock, 50 ms, lock), unlock; build: lock, unlock.
    EXPECT_EQ(s.engine.readLocks, 3);
    EXPECT_EQ(s.engine.unlocks, 3);
    EXPECT_EQ(s.Waited(), 50u);
    EXPECT_FALSE(s.engine.held);

    // A pass begun while the fileblock is locked takes and releases nothing of its own.
    s.engine.held = true;
    s.engine.readLocks = s.engine.unlocks = 0;
    int moved = 0;
    ASSERT_EQ(s.rows->GuardedScrollForward(changed, 0, true, moved, 5), 0);
    EXPECT_EQ(s.engine.readLocks + s.engine.unlocks, 0);
    // Releasing here would drop a lock that the caller still relies on.
    EXPECT_TRUE(s.engine.held);
    EXPECT_EQ(s.rows->LockNesting(), 0);
  }
}

}  // namespace
}  // namespace lettrium::engine::test
