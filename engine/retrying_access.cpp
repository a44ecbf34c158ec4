// engine/retrying_access.cpp: lock retries, steps, record reads and page locks of the browse rows.
#include "engine/retrying_access.h"

#include <algorithm>
#include <cstring>

#include "engine/dos_file.h"

namespace lettrium::engine {

void BrowseRow::ClearTexts() {
  for (std::string& s : RowText) s.clear();
  RowChanged = false;
  RowBuilt = false;
}

// A RowRef of 0 is what marks the row as empty. The texts stay as they are, so emptying a row
// completely takes Clear, which calls both halves.
void BrowseRow::ClearHead() {
  RowKey.clear();
  RowRef = 0;
  RowStatus = 0;
}

// ---- The default engine: the public entry points ------------------------------------------

void BrowseEngine::NextKey(FileBlockHandle fb, int key, std::int32_t& ref, std::string& k) {
  IsamNextKey(fb, key, ref, k);
}
void BrowseEngine::PrevKey(FileBlockHandle fb, int key, std::int32_t& ref, std::string& k) {
  IsamPrevKey(fb, key, ref, k);
}
void BrowseEngine::FindKeyStep(FileBlockHandle fb, int key, std::int32_t& ref, std::string& k, int direction) {
  IsamFindKeyStep(fb, key, ref, k, static_cast<std::int16_t>(direction));
}
void BrowseEngine::NextRec(FileBlockHandle fb, std::int32_t& ref) { IsamNextRec(fb, ref); }
void BrowseEngine::PrevRec(FileBlockHandle fb, std::int32_t& ref) { IsamPrevRec(fb, ref); }
void BrowseEngine::ScanRec(FileBlockHandle fb, std::int32_t& ref, int direction) {
  IsamScanRec(fb, ref, static_cast<std::int16_t>(direction));
}
void BrowseEngine::GetRec(FileBlockHandle fb, std::int32_t ref, void* buffer) { IsamGetRec(fb, ref, buffer); }
void BrowseEngine::GetVarRec(FileBlockHandle fb, std::int32_t ref, void* buffer, std::int32_t limit,
                             std::int32_t& length) {
  // The entry point takes the limit and returns the length in one 16-bit variable. Without the
  // clamp a limit of 70000 would wrap to 4464 and cut the read short. When the read fails, the
  // caller's length is left as it was.
  std::uint16_t n = static_cast<std::uint16_t>(std::clamp<std::int32_t>(limit, 0, 0xFFFF));
  IsamGetVarRec(fb, ref, buffer, n);
  if (IsamOK) length = n;
}
void BrowseEngine::ReadLock(FileBlockHandle fb) { IsamReadLock(fb); }
void BrowseEngine::Unlock(FileBlockHandle fb) { IsamUnlock(fb); }
bool BrowseEngine::Held(FileBlockHandle fb) {
  // The two lock queries are engine calls too. Saving the state around them keeps the result of
  // the caller's last step in IsamOK / IsamError.
  const IsamErrorState saved = SaveErrorState();
  const bool held = IsamIsLocked(fb) || IsamIsReadLocked(fb);
  RestoreErrorState(saved);
  return held;
}
bool BrowseEngine::IsNetFileBlock(FileBlockHandle fb) { return IsamIsNetFileBlock(fb); }
std::uint8_t BrowseEngine::NetType() { return IsamNetType(); }
std::int32_t BrowseEngine::UsedKeys(FileBlockHandle fb, int key) { return IsamUsedKeys(fb, key); }
std::int32_t BrowseEngine::UsedRecs(FileBlockHandle fb) { return IsamUsedRecs(fb); }
void BrowseEngine::KeyRelPos(FileBlockHandle fb, int key, std::uint16_t& pos, std::uint16_t scale,
                             const std::string& k, std::int32_t ref) {
  IsamKeyRelPos(fb, key, pos, scale, k, ref);
}
void BrowseEngine::KeyAtRelPos(FileBlockHandle fb, int key, std::uint16_t pos, std::uint16_t scale,
                               std::int32_t& ref, std::string& k) {
  IsamKeyAtRelPos(fb, key, pos, scale, ref, k);
}
void BrowseEngine::RecRelPos(FileBlockHandle fb, std::uint16_t& pos, std::uint16_t scale, std::int32_t ref) {
  IsamRecRelPos(fb, pos, scale, ref);
}
void BrowseEngine::RecAtRelPos(FileBlockHandle fb, std::uint16_t pos, std::uint16_t scale, std::int32_t& ref) {
  IsamRecAtRelPos(fb, pos, scale, ref);
}
BrowseEngine& DefaultBrowseEngine() {
  static BrowseEngine engine;
  return engine;
}

// ---- RetryingAccess ------------------------------------------------------------------------

namespace {

int BrowseErrorClass() { return IsamOK ? 0 : IsamErrorClass(); }

}  // namespace

RetryingAccess::RetryingAccess(FileBlockHandle fb, int stringCount, int rowsAllocated, void* recordBuffer,
                               bool varLength, BrowseEngine& engine)
    : fb_(fb), recordBuffer_(recordBuffer), varLength_(varLength), engine_(engine) {
  // Out-of-range arguments are corrected, not refused: 0 strings become 1, 12 become 8, and a
  // negative row count gives an empty table that does not count as failed.
  stringCount = std::clamp(stringCount, 1, kMaxRowStrings);
  failed_ = !AllocRows(std::max(rowsAllocated, 0), stringCount);
}

RetryingAccess::~RetryingAccess() { FreeRows(); }

// Charges 4 bytes per row for the table, then RowBytes for each row: 20 rows of 3 strings take 80
// bytes and 20 times 807. The heap blocks only count against the budget; the rows themselves are
// ordinary C++ objects.
bool RetryingAccess::AllocRows(int count, int strings) {
  const std::size_t tableBytes = 4 * static_cast<std::size_t>(count);
  if (heap::MaxAvail() < tableBytes) return false;
  tableMemory_ = heap::Block(tableBytes);
  if (count > 0 && !tableMemory_.Ok()) return false;
  rows_.reserve(static_cast<std::size_t>(count));
  rowMemory_.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    heap::Block b(RowBytes(strings));
    if (!b.Ok()) {
      FreeRows();
      return false;
    }
    // Block and row are added as a pair, because FreeRows pops both vectors while testing only
    // rows_.
    rowMemory_.push_back(std::move(b));
    rows_.push_back(std::make_unique<BrowseRow>());
  }
  stringCount_ = strings;
  return true;
}

void RetryingAccess::FreeRows() {
  while (!rows_.empty()) {
    rows_.pop_back();
    rowMemory_.pop_back();
  }
  tableMemory_ = heap::Block();
}

// A failed query counts as "not a network fileblock", and the caller's error state is put back
// either way. The answer is only returned: netFileBlock_ stays false, and CheckStep never yields
// the lock, until SetNetFileBlock is called.
bool RetryingAccess::QueryNetwork() {
  const IsamErrorState saved = SaveErrorState();
  const bool net = engine_.IsNetFileBlock(fb_);
  const bool ok = IsamOK;
  RestoreErrorState(saved);
  return ok && net;
}

// firstTry is the number of tries treated as already used, so a higher value leaves fewer calls
// and a smaller wait budget. The default 0 gives 33 calls and 990 ms.
template <class Call>
int RetryingAccess::WithRetry(Call&& call, int firstTry) {
  RepeatOnLockConflict(kLockTries - firstTry, kLockWaitMs, true, call);
  return BrowseErrorClass();
}

int RetryingAccess::ReadRowRecord(BrowseRow& row, bool retry) {
  auto read = [&] {
    if (varLength_) {
      std::int32_t length = 0;
      engine_.GetVarRec(fb_, row.RowRef, recordBuffer_, readLimit_, length);
    } else {
      engine_.GetRec(fb_, row.RowRef, recordBuffer_);
    }
  };
  int cls;
  if (retry) {
    cls = WithRetry(read);
  } else {
    read();
    cls = BrowseErrorClass();
  }
  if (cls == 0) {
    std::uint8_t status[4];
    std::memcpy(status, recordBuffer_, 4);
    // Any non-zero status byte gives 1 here although the read succeeded and IsamOK is still true,
    // so callers must go by the returned code. The buffer then holds the deleted record.
    if (status[0] | status[1] | status[2] | status[3]) return 1;   // a deleted record
  }
  return cls;
}

int RetryingAccess::StepOnce(BrowseRow& row, bool forward) {
  int cls;
  if (keyNumber_ != 0) {
    cls = WithRetry([&] {
      if (forward) engine_.NextKey(fb_, keyNumber_, row.RowRef, row.RowKey);
      else engine_.PrevKey(fb_, keyNumber_, row.RowRef, row.RowKey);
      // The key lost its place (another call moved it): find the row again and step from there.
      if (!IsamOK && (IsamError == Num(IsamCode::kSequentialNext) || IsamError == Num(IsamCode::kSequentialPrev))) {
        // The exact find works on copies, so the row still holds its old key and reference if that
        // entry is gone and the directional find below needs them as its starting point.
        std::int32_t r = row.RowRef;
        std::string k = row.RowKey;
        engine_.FindKeyStep(fb_, keyNumber_, r, k, 0);
        if (IsamOK) {
          if (forward) engine_.NextKey(fb_, keyNumber_, row.RowRef, row.RowKey);
          else engine_.PrevKey(fb_, keyNumber_, row.RowRef, row.RowKey);
        } else if (IsamErrorClass() == 1) {
          // The directional find already lands on the neighbour, so no further step follows. With
          // keys K and P left after M was removed, going forward from M finds P; a NextKey after
          // it would skip P.
          engine_.FindKeyStep(fb_, keyNumber_, row.RowRef, row.RowKey, forward ? 1 : -1);
        }
      }
    });
  } else {
    cls = WithRetry([&] {
      if (forward) engine_.NextRec(fb_, row.RowRef);
      else engine_.PrevRec(fb_, row.RowRef);
      // The step is done at the reference it reached; the read reports the lock.
      if (!IsamOK && IsamError == Num(IsamCode::kScanLocked)) IsamClearError();
    });
  }
  return cls;
}

int RetryingAccess::FindOnce(BrowseRow& row, int direction) {
  if (keyNumber_ != 0)
    return WithRetry([&] { engine_.FindKeyStep(fb_, keyNumber_, row.RowRef, row.RowKey, direction); });
  return WithRetry([&] {
    engine_.ScanRec(fb_, row.RowRef, direction);
    if (!IsamOK && IsamError == Num(IsamCode::kScanLocked)) IsamClearError();
  });
}

// Runs after every step or find of StepOn and FindRow. The range is tested before the filter, so
// RowFilter never sees a row outside it. Rows the filter refuses count as steps too, which lets a
// long run of refused rows still yield the lock.
int RetryingAccess::CheckStep(BrowseRow& row, bool& accept) {
  row.RowBuilt = false;
  if (!InRange(row.RowKey)) return 1;
  if (int r = RowFilter(row, accept); r != 0) return r;
  if (++stepCount_ >= kYieldSteps) {
    stepCount_ = 0;
    if (netFileBlock_ && engine_.Held(fb_)) {
      // A failed release or a failed new read lock is returned even when the row was accepted, and
      // StepOn then ends with that code. In the second case the fileblock is left without its
      // lock.
      const int u = UnlockFileBlock();
      if (u != 0) return u;
      IsamDelay(kYieldWaitMs);
      return ReadLockRetrying();
    }
  }
  return 0;
}

// The row is moved in place. When the search ends with 1 after passing refused rows, it no longer
// holds the row it started from, so a caller that needs that place must keep a copy.
int RetryingAccess::StepOn(BrowseRow& row, bool forward) {
  for (;;) {
    const int cls = StepOnce(row, forward);
    if (cls != 0) return cls;
    bool accept = false;
    const int r = CheckStep(row, accept);
    if (r != 0 || accept) return r;
  }
}

int RetryingAccess::StepNext(BrowseRow& row) { return StepOn(row, true); }

int RetryingAccess::StepPrev(BrowseRow& row) { return StepOn(row, false); }

int RetryingAccess::FindRow(BrowseRow& row, int direction) {
  if (const int cls = FindOnce(row, direction); cls != 0) return cls;
  bool accept = false;
  if (const int r = CheckStep(row, accept); r != 0) return r;
  if (accept) return 0;
  // An exact find must not slide to a neighbour, so a refused row counts as not found. With 1 or
  // -1 the search goes on in the same direction from the refused row.
  if (direction == 0) return 1;
  return direction > 0 ? StepNext(row) : StepPrev(row);
}

// CheckStep is not run, so RowBuilt keeps its old value and the step count does not move.
int RetryingAccess::FindRowPlain(BrowseRow& row, int direction) { return FindOnce(row, direction); }

int RetryingAccess::ReadLockRetrying() {
  // WithRetry subtracts its second argument from kLockTries: 33 - (33 - 5) leaves 5 calls.
  return WithRetry([&] { engine_.ReadLock(fb_); }, kLockTries - kReadLockTries);
}

int RetryingAccess::UnlockFileBlock() {
  engine_.Unlock(fb_);
  return BrowseErrorClass();
}

// Restarting the count gives each pass a full 64 steps before its first yield. If the read lock
// fails, the code is returned and lockNesting_ is unchanged, so there is nothing for EndPageLock
// to undo.
int RetryingAccess::BeginPageLock() {
  stepCount_ = 0;
  if (engine_.Held(fb_)) {
    ++lockNesting_;
    return 0;
  }
  return ReadLockRetrying();
}

// Must pair with a BeginPageLock that returned 0. If the lock was held beforehand, the count goes
// from 0 to 1 and back and the holder keeps its lock; otherwise it is still 0 here and the lock is
// released.
int RetryingAccess::EndPageLock() {
  if (lockNesting_ == 0) return UnlockFileBlock();
  --lockNesting_;
  return 0;
}

// The count is assigned even when the call fails, so use it only when the result is 0.
int RetryingAccess::UsedCount(std::int32_t& count) {
  count = keyNumber_ != 0 ? engine_.UsedKeys(fb_, keyNumber_) : engine_.UsedRecs(fb_);
  return BrowseErrorClass();
}

int RetryingAccess::RelPosOfKey(std::uint16_t& position, std::uint16_t scale, const std::string& key,
                                std::int32_t ref) {
  if (keyNumber_ != 0) engine_.KeyRelPos(fb_, keyNumber_, position, scale, key, ref);
  else engine_.RecRelPos(fb_, position, scale, ref);
  return BrowseErrorClass();
}

// In record order only ref is set and key is left alone, just as RelPosOfKey ignores its key
// there.
int RetryingAccess::KeyAtRelPos(std::uint16_t position, std::uint16_t scale, std::string& key, std::int32_t& ref) {
  if (keyNumber_ != 0) engine_.KeyAtRelPos(fb_, keyNumber_, position, scale, ref, key);
  else engine_.RecAtRelPos(fb_, position, scale, ref);
  return BrowseErrorClass();
}

}  // namespace lettrium::engine
