// engine/retrying_access.h: the lowest layer of the browse rows: engine access with lock retries.
//
// One object is bound to one open fileblock and one key number (0: the data file's record
// order). It moves a browse row through that key, reads the record a row refers to, and takes
// and releases the fileblock's read lock. Every engine call that fails with a lock conflict
// (error class 2) is repeated by RepeatOnLockConflict, the one retry helper the record
// browser's page uses too: at most 33 calls, each lock failure followed by a 30 ms wait (the
// last one included), the engine's own lock waits counted in, so a step gives up after about a
// second; the read lock is tried at most 5 times (150 ms). After each step the descendant
// is asked whether the row still lies in the key range (InRange) and whether it is wanted
// (RowFilter). On a network fileblock that holds a lock, every 64th step releases it, waits
// 50 ms and read-locks again, so that other stations can write during a long pass.
//
// Results are 16-bit codes: the engine's error class after the call (0 none, 1 not found or
// end of keys, 2 lock conflict, 3 rolled back, 4 failure), 1 as well when a row left the key
// range or refers to a deleted record, or a non-zero code of RowFilter. Callers treat 0 as
// success, 1 as "no further row" and anything above 1 as a failure. Every call leaves
// IsamOK / IsamError set.
//
// Engine calls go through a BrowseEngine (the public entry points by default), the seam through
// which tests put lock conflicts and failures in the way. A "record is locked" answer (10205)
// is of the lock class (engine/isam_error.h), so a locked record is retried and never ends
// the rows as "not found" would.
//
// Ownership: the object owns its table of rows; each row is counted against the heap budget
// (39 + 256 x strings bytes) and the table fails to allocate, freeing what it took, when the
// largest free block is too small.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dos_file.h"
#include "engine/isam.h"
#include "platform/heap/heap.h"

namespace lettrium::engine {

inline constexpr int kMaxRowStrings = 8;
inline constexpr int kLockTries = 33;           // calls of one step that meets a lock
inline constexpr int kLockWaitMs = 30;
inline constexpr int kReadLockTries = 5;
inline constexpr int kYieldSteps = 64;          // steps between two lock yields
inline constexpr int kYieldWaitMs = 50;
inline constexpr std::int32_t kMaxVarRead = 65520;
inline constexpr std::int32_t kLastRef = 0x7FFFFFFF;
inline constexpr std::size_t kMaxRowText = 255;

// One row of the browse page (memory only).
struct BrowseRow {
  std::string RowKey;          // at most 30 characters; record-order steps leave it alone
  std::int32_t RowRef = 0;     // 0 or less: the row is empty
  std::int16_t RowStatus = 0;  // 0 read; -1 not readable (locked or gone); -10 or less: not to be read
  bool RowChanged = false;     // the texts differed from the previous ones when last built
  bool RowBuilt = false;       // the texts were built for the record the row refers to now
  std::array<std::string, kMaxRowStrings> RowText;   // each at most 255 characters

  void ClearTexts();
  void ClearHead();
  void Clear() { ClearTexts(); ClearHead(); }
};

// Bytes one row counts against the heap.
constexpr std::size_t RowBytes(int strings) { return 39 + 256 * static_cast<std::size_t>(strings); }

// The engine calls the browsers make. Each leaves IsamOK / IsamError as the entry point does.
class BrowseEngine {
 public:
  virtual ~BrowseEngine() = default;
  virtual void NextKey(FileBlockHandle fb, int key, std::int32_t& ref, std::string& k);
  virtual void PrevKey(FileBlockHandle fb, int key, std::int32_t& ref, std::string& k);
  virtual void FindKeyStep(FileBlockHandle fb, int key, std::int32_t& ref, std::string& k, int direction);
  virtual void NextRec(FileBlockHandle fb, std::int32_t& ref);
  virtual void PrevRec(FileBlockHandle fb, std::int32_t& ref);
  virtual void ScanRec(FileBlockHandle fb, std::int32_t& ref, int direction);
  virtual void GetRec(FileBlockHandle fb, std::int32_t ref, void* buffer);
  // The variable-length read with a length limit; length is the bytes read.
  virtual void GetVarRec(FileBlockHandle fb, std::int32_t ref, void* buffer, std::int32_t limit,
                         std::int32_t& length);
  // The fileblock's read lock and its release (nothing on a fileblock that is not shared).
  virtual void ReadLock(FileBlockHandle fb);
  virtual void Unlock(FileBlockHandle fb);
  virtual bool Held(FileBlockHandle fb);   // the fileblock holds a read lock or a lock
  virtual bool IsNetFileBlock(FileBlockHandle fb);
  virtual std::uint8_t NetType();
  virtual std::int32_t UsedKeys(FileBlockHandle fb, int key);
  virtual std::int32_t UsedRecs(FileBlockHandle fb);
  virtual void KeyRelPos(FileBlockHandle fb, int key, std::uint16_t& pos, std::uint16_t scale,
                         const std::string& k, std::int32_t ref);
  virtual void KeyAtRelPos(FileBlockHandle fb, int key, std::uint16_t pos, std::uint16_t scale,
                           std::int32_t& ref, std::string& k);
  virtual void RecRelPos(FileBlockHandle fb, std::uint16_t& pos, std::uint16_t scale, std::int32_t ref);
  virtual void RecAtRelPos(FileBlockHandle fb, std::uint16_t pos, std::uint16_t scale, std::int32_t& ref);
};

// The engine's public entry points.
BrowseEngine& DefaultBrowseEngine();

// The one lock retry of the browsers: runs `call` (an engine call that leaves IsamOK /
// IsamError) again while it fails on a lock conflict (IsamLockConflict), at most `calls` calls,
// waitMs apart; with waitAfterLast a conflict on the last call is followed by the wait too.
// The engine's own waits between its lock tries count as waiting: the calls end once all the
// waits add up to those of `calls` calls waitMs apart (about a second for a step), and the
// engine is given no more than what is left, so a lock held for long never keeps the browser
// busy for `calls` of the engine's time-outs. The state the last call left stays set.
template <class Call>
void RepeatOnLockConflict(int calls, int waitMs, bool waitAfterLast, Call&& call) {
  const std::int32_t budget = calls * waitMs;
  std::int32_t waited = 0;
  for (int n = 1;; ++n) {
    {
      IsamLockWaitBound bound(std::max(0, budget - waited));
      call();
      waited += bound.Waited();
    }
    if (!IsamLockConflict()) return;
    const bool last = n >= calls || waited + waitMs >= budget;
    if (!last || waitAfterLast) {
      IsamDelay(waitMs);
      waited += waitMs;
    }
    if (last) return;
  }
}

class RetryingAccess {
 public:
  // Allocates `rowsAllocated` rows of `stringCount` (1..8) strings. Failed() tells whether that
  // failed (nothing is then held). REQUIRES: fb is open; recordBuffer holds a whole record
  // (65,520 bytes with varLength).
  RetryingAccess(FileBlockHandle fb, int stringCount, int rowsAllocated, void* recordBuffer,
                 bool varLength, BrowseEngine& engine = DefaultBrowseEngine());
  virtual ~RetryingAccess();
  RetryingAccess(const RetryingAccess&) = delete;
  RetryingAccess& operator=(const RetryingAccess&) = delete;

  bool Failed() const { return failed_; }
  // The size of the caller's record buffer: a variable-length read copies no more than that
  // (65,520 bytes unless told; a damaged chain can then never write past a smaller buffer). At
  // least 4: a row's read looks at the record's four status bytes.
  void SetRecordBufferSize(std::int32_t bytes) { readLimit_ = std::clamp<std::int32_t>(bytes, 4, kMaxVarRead); }

  // ---- Overridable steps (the descendant supplies RowFilter and InRange)
  virtual int RowFilter(BrowseRow& row, bool& accept) = 0;
  virtual bool QueryNetwork();
  virtual int ReadRowRecord(BrowseRow& row, bool retry);
  virtual int StepNext(BrowseRow& row);
  virtual int StepPrev(BrowseRow& row);
  // Finds the row's key and reference with a direction (0 exact, 1 the next greater when
  // absent, -1 the next smaller), then steps on past rows that are refused (0 gives 1).
  virtual int FindRow(BrowseRow& row, int direction);
  virtual int ReadLockRetrying();
  virtual int UnlockFileBlock();
  virtual bool InRange(const std::string& key) = 0;
  virtual int BeforeBuild() { return 0; }
  virtual int AfterBuild() { return 0; }

  // Positions like FindRow, without range test, filter or further steps.
  int FindRowPlain(BrowseRow& row, int direction);
  // Brackets one pass over the page: takes the read lock unless the fileblock holds one already.
  int BeginPageLock();
  int EndPageLock();
  // One engine call each, no retries (the vertical scroll bar).
  int UsedCount(std::int32_t& count);
  int RelPosOfKey(std::uint16_t& position, std::uint16_t scale, const std::string& key, std::int32_t ref);
  int KeyAtRelPos(std::uint16_t position, std::uint16_t scale, std::string& key, std::int32_t& ref);

  // ---- State
  int KeyNumber() const { return keyNumber_; }
  void SetKeyNumber(int key) { keyNumber_ = key; }
  FileBlockHandle FileBlock() const { return fb_; }
  void* RecordBuffer() const { return recordBuffer_; }
  bool NetFileBlock() const { return netFileBlock_; }
  int StringCount() const { return stringCount_; }
  int RowsAllocated() const { return static_cast<int>(rows_.size()); }
  int StepCount() const { return stepCount_; }
  int LockNesting() const { return lockNesting_; }
  // Row i of the table, from 1. REQUIRES: 1 <= i <= RowsAllocated().
  BrowseRow& Row(int i) { return *rows_[static_cast<std::size_t>(i - 1)]; }
  const BrowseRow& Row(int i) const { return *rows_[static_cast<std::size_t>(i - 1)]; }
  BrowseEngine& Engine() const { return engine_; }

 protected:
  void SetNetFileBlock(bool net) { netFileBlock_ = net; }
  // Exchanges two rows of the table (whole rows, no copying).
  void SwapRows(int a, int b) { std::swap(rows_[static_cast<std::size_t>(a - 1)], rows_[static_cast<std::size_t>(b - 1)]); }
  // After a step: the row now refers to another record; range, filter and lock yield.
  int CheckStep(BrowseRow& row, bool& accept);

 private:
  bool AllocRows(int count, int strings);
  void FreeRows();
  // One engine step with the lock retry; returns the error class.
  template <class Call>
  int WithRetry(Call&& call, int firstTry = 0);
  int StepOnce(BrowseRow& row, bool forward);
  // Steps until a row is accepted, leaves the range or a step fails (StepNext, StepPrev).
  int StepOn(BrowseRow& row, bool forward);
  int FindOnce(BrowseRow& row, int direction);

  int keyNumber_ = 0;
  FileBlockHandle fb_;
  void* recordBuffer_;
  bool varLength_;
  std::int32_t readLimit_ = kMaxVarRead;
  int stepCount_ = 0;       // 0..63 within a pass
  int lockNesting_ = 0;     // passes begun while the fileblock was locked already
  bool netFileBlock_ = false;
  int stringCount_ = 1;
  std::vector<std::unique_ptr<BrowseRow>> rows_;
  std::vector<heap::Block> rowMemory_;   // what the rows count against the budget
  heap::Block tableMemory_;
  bool failed_ = false;
  BrowseEngine& engine_;
};

}  // namespace lettrium::engine
