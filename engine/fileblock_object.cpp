// engine/fileblock_object.cpp: record operations that keep the keys in step, nested locks and
// retried key calls.
#include "engine/fileblock_object.h"

#include <algorithm>
#include <cstring>

#include "engine/btree_page.h"
#include "engine/fileblock.h"
#include "engine/reorganize.h"
#include "engine/var_records.h"
#include "platform/heap/heap.h"
#include "platform/rtl/run_error.h"

namespace lettrium::engine {

namespace {

// FileBlockRebuild alone sets this and puts the earlier value back afterwards, so a rebuild
// started inside another returns to the outer object. While it is null, RebuildBuildKey yields an
// empty key and progress calls are dropped.
FileBlockObject* currentRebuildObject = nullptr;

void Fail(std::int16_t code) {
  IsamOK = false;
  IsamError = code;
}

}  // namespace

FileBlockObject::~FileBlockObject() {
  if (recBufferSize_ != 0) heap::FreeMem(recBuffer_);
  if (fileBlock_ != nullptr) {
    // The close writes the global IsamOK and IsamError, so the state is put back: an object
    // destroyed on a failure path leaves the caller's code readable.
    const IsamErrorState saved = SaveErrorState();
    IsamClose(fileBlock_);
    RestoreErrorState(saved);
  }
}

bool FileBlockObject::OpenLoop(const OpenOptions& flags) {
  for (;;) {
    // The handle goes to a local first, so fileBlock_ changes only after a successful open.
    FileBlockHandle opened = nullptr;
    TryOnce([&] { IsamOpen(opened, name_, flags.readOnly, flags.noLocks, flags.saveMode, flags.netMode); });
    if (IsamOK) {
      fileBlock_ = opened;
      AfterOpen();
      return true;
    }
    const int cls = IsamErrorClass();
    if (cls == 3 || cls == 4) return false;   // replayed or failed: asking again changes nothing
    if (!AskLockRetry()) return false;
  }
}

bool FileBlockObject::FileBlockOpen(std::string_view name, const OpenOptions& flags) {
  name_.assign(name.substr(0, kMaxFileBlockNameLen));
  lockCount_ = readLockCount_ = 0;
  waitedMs_ = 0;
  // Each open turns this back on, so a caller that wants empty keys left out has to call
  // SetIndexEmptyKeys(false) after the open.
  indexEmptyKeys_ = true;
  return OpenLoop(flags);
}

// Creating and opening are two steps: false can also mean that the files were created but could
// not be opened, and nothing here removes them.
bool FileBlockObject::FileBlockCreate(std::string_view name, std::int32_t recordLength, std::int16_t keyCount,
                                      std::span<const KeySpec> keys, const OpenOptions& flags) {
  IsamCreate(name.substr(0, kMaxFileBlockNameLen), recordLength, keyCount, keys);
  if (!IsamOK) return false;
  return FileBlockOpen(name, flags);
}

bool FileBlockObject::FileBlockRebuild(std::string_view name, std::int32_t recordLength, std::int16_t keyCount,
                                       std::span<const KeySpec> keys, bool indexEmptyKeys,
                                       const OpenOptions& flags) {
  // The rebuild reaches this object's keys and progress through the engine's globals.
  FileBlockObject* const savedObject = currentRebuildObject;
  // These globals and currentRebuildObject are saved together and restored before IsamOK is
  // tested, so a failed rebuild leaves them as they were too.
  const bool savedEmptyKeys = RebuildIndexEmptyKeys;
  const engine::RebuildProgress savedProgress = RebuildProgressProc;
  currentRebuildObject = this;
  RebuildIndexEmptyKeys = indexEmptyKeys;
  // The lambda captures nothing; it reaches this object through currentRebuildObject, which must
  // therefore be set before Rebuild runs.
  RebuildProgressProc = [](std::uint16_t key, std::int32_t read, std::int32_t written, const void* record,
                           std::uint16_t length) { RebuildProgressForward(key, read, written, record, length); };
  // Rebuild is passed no name, so name_ has to be in place before the call.
  name_.assign(name.substr(0, kMaxFileBlockNameLen));
  lockCount_ = readLockCount_ = 0;
  waitedMs_ = 0;
  Rebuild(recordLength, keyCount, keys);
  currentRebuildObject = savedObject;
  RebuildIndexEmptyKeys = savedEmptyKeys;
  RebuildProgressProc = savedProgress;
  if (!IsamOK) return false;
  // The caller's choice takes effect only once the open has succeeded; AfterOpen, called from
  // OpenLoop, still sees true.
  indexEmptyKeys_ = true;
  if (!OpenLoop(flags)) return false;
  indexEmptyKeys_ = indexEmptyKeys;
  return true;
}

bool FileBlockObject::FileBlockDamaged() const {
  // The order matters: the handle is dereferenced only after IsOpenFileBlock has accepted it.
  return fileBlock_ != nullptr && IsOpenFileBlock(fileBlock_) && fileBlock_->damaged;
}

// May be called again: after a successful close the handle is null, and a second call returns
// without running AfterClose. If the close fails, the handle is kept, so a later call or the
// destructor tries once more.
void FileBlockObject::FileBlockDone() {
  if (recBufferSize_ != 0) {
    heap::FreeMem(recBuffer_);
    recBuffer_ = nullptr;
    recBufferSize_ = 0;
  }
  waitedMs_ = 0;
  if (fileBlock_ == nullptr) return;
  for (;;) {
    TryOnce([&] { IsamClose(fileBlock_); });
    if (IsamOK || !AskLockRetry()) break;
  }
  if (IsamOK) {
    fileBlock_ = nullptr;
    AfterClose();
  }
}

FileBlockObject* FileBlockObject::CurrentRebuildObject() { return currentRebuildObject; }

std::string FileBlockObject::RebuildBuildKey(const void* record, int key) {
  if (currentRebuildObject == nullptr) return {};
  // Cut to the same length as in Key, so that a rebuilt index holds the same keys that the record
  // operations later look for and remove.
  return currentRebuildObject->BuildKey(record, key).substr(0, kMaxKeyLen);
}

void FileBlockObject::RebuildProgressForward(int key, std::int32_t read, std::int32_t written, const void* record,
                                             std::uint16_t length) {
  if (currentRebuildObject != nullptr) currentRebuildObject->RebuildProgress(key, read, written, record, length);
}

bool FileBlockObject::ConvertRec(const void*, void*, std::uint16_t&) {
  // An object that reaches the conversion without giving one is a program error: the
  // run-time error window reports 211 (abstract call).
  rtl::RaiseRunError(211);
}

bool FileBlockObject::IsDeletedRecord(const void* record) {
  // A non-zero value in the first four bytes marks a deleted record, so a buffer passed here must
  // hold at least four bytes.
  return Get32(static_cast<const std::uint8_t*>(record)) != 0;
}

// A preset buffer is lent out if it is large enough, and there is no fallback to the heap if it is
// not: with recBufferSize_ at 100, a request for 80 gets recBuffer_ and one for 200 gets null.
// With no preset buffer the block comes from the heap and belongs to the caller until
// FreeRecBuffer.
void* FileBlockObject::GetRecBuffer(std::uint16_t size) {
  if (recBufferSize_ >= size && recBufferSize_ != 0) return recBuffer_;
  if (recBufferSize_ != 0) return nullptr;
  if (heap::MaxAvail() < size) return nullptr;
  return heap::GetMem(size == 0 ? 1 : size);
}

// Whether to free is decided by recBufferSize_, not by the size argument, which is ignored;
// callers may pass 0. The caller's pointer is cleared in both cases.
void FileBlockObject::FreeRecBuffer(std::uint16_t, void*& buffer) {
  if (recBufferSize_ == 0) heap::FreeMem(buffer);
  buffer = nullptr;
}

// ---- Locks ---------------------------------------------------------------------------------

void FileBlockObject::Lock() {
  if (!MayAccess()) return;
  IsamClearError();
  // On an unshared fileblock the call succeeds without counting, so both counts stay 0 and callers
  // need not tell the two cases apart.
  if (!FileBlockIsNetwork()) return;
  if (lockCount_ > 0) {
    IsamClearError();
  } else {
    // The engine waits for the lock up to the owner's limit; a conflict after that asks at once.
    waitedMs_ = 0;
    for (;;) {
      TryOnce([&] { IsamLock(fileBlock_); });
      if (IsamOK) break;
      // With a limit of 5,000, TryOnce then allows max(0, 5000 - 65535) = 0 ms for the next try,
      // unless AskLockRetry has lowered the value.
      waitedMs_ = 65535;   // the owner asks at once instead of waiting silently
      if (!AskLockRetry()) break;
    }
  }
  lockCount_ = IsamOK ? static_cast<std::int16_t>(lockCount_ + 1) : 0;
  // The two counts are never both above zero, so the kinds do not nest in each other: ReadLock
  // followed by Lock leaves 0 and 1, and the next Unlock already releases the engine's lock.
  readLockCount_ = 0;
}

void FileBlockObject::ReadLock() {
  if (!MayAccess()) return;
  IsamClearError();
  if (!FileBlockIsNetwork()) return;
  if (readLockCount_ > 0) {
    IsamClearError();
  } else {
    // The engine waits for the lock up to the owner's limit; a conflict after that asks at once.
    waitedMs_ = 0;
    for (;;) {
      TryOnce([&] { IsamReadLock(fileBlock_); });
      if (IsamOK) break;
      waitedMs_ = 65535;
      if (!AskLockRetry()) break;
    }
  }
  // A failure can only come from the outermost call, since a nested one never reaches the engine;
  // the count was 0 then and stays 0.
  readLockCount_ = IsamOK ? static_cast<std::int16_t>(readLockCount_ + 1) : 0;
  lockCount_ = 0;
}

void FileBlockObject::Unlock() {
  const IsamErrorState pending = SaveErrorState();
  if (!MayAccess() || !FileBlockIsNetwork()) {
    RestoreErrorState(pending);
    return;
  }
  bool unlocked = true;
  // Only the last level calls the engine: at a count of 2 the unlock just lowers it to 1. If the
  // engine's unlock fails, the counts are left alone, so a later Unlock tries again.
  if (readLockCount_ == 1 || lockCount_ == 1) {
    IsamUnlock(fileBlock_);
    unlocked = IsamOK;
  }
  if (!unlocked) {
    ReportError();
  } else {
    if (readLockCount_ > 0) --readLockCount_;
    if (lockCount_ > 0) --lockCount_;
  }
  // A failure the caller had pending survives the unlock.
  if (pending.error != 0 || unlocked) RestoreErrorState(pending);
}

bool FileBlockObject::IsLocked() { return MayAccess() && IsamIsLocked(fileBlock_); }
bool FileBlockObject::IsReadLocked() { return MayAccess() && IsamIsReadLocked(fileBlock_); }

// ---- Queries and retried key calls ---------------------------------------------------------

bool FileBlockObject::FileBlockIsNetwork() { return MayAccess() && IsamIsNetFileBlock(fileBlock_); }

std::uint16_t FileBlockObject::FileBlockKeyCount() { return MayAccess() ? IsamKeyCount(fileBlock_) : 0; }

template <class F>
void FileBlockObject::Retried(F&& call) {
  // Every retried call starts with a fresh waiting budget. AskLockRetry is asked after any
  // failure, not just a lock conflict, so the descendant decides which codes are worth another
  // try; when it declines, the last try's code stays pending.
  waitedMs_ = 0;
  for (;;) {
    TryOnce(call);
    if (IsamOK || !AskLockRetry()) return;
  }
}

std::int32_t FileBlockObject::FileBlockUsedRecords() {
  if (!MayAccess()) return 0;
  std::int32_t n = 0;
  Retried([&] { n = IsamUsedRecs(fileBlock_); });
  return n;
}

std::int32_t FileBlockObject::FileBlockUsedKeys(int key) {
  if (!MayAccess()) return 0;
  std::int32_t n = 0;
  Retried([&] { n = IsamUsedKeys(fileBlock_, key); });
  return n;
}

void FileBlockObject::FileBlockNextKey(int key, std::int32_t& ref, std::string& keyString) {
  if (MayAccess()) Retried([&] { IsamNextKey(fileBlock_, key, ref, keyString); });
}

void FileBlockObject::FileBlockPrevKey(int key, std::int32_t& ref, std::string& keyString) {
  if (MayAccess()) Retried([&] { IsamPrevKey(fileBlock_, key, ref, keyString); });
}

void FileBlockObject::FileBlockFindKey(int key, std::int32_t& ref, std::string_view keyString) {
  // Stored keys are cut to kMaxKeyLen, so a longer search string must be cut the same way to
  // match.
  if (MayAccess()) Retried([&] { IsamFindKey(fileBlock_, key, ref, keyString.substr(0, kMaxKeyLen)); });
}

void FileBlockObject::FileBlockSearchKey(int key, std::int32_t& ref, std::string& keyString) {
  if (MayAccess()) Retried([&] { IsamSearchKey(fileBlock_, key, ref, keyString); });
}

void FileBlockObject::FileBlockFindKeyStep(int key, std::int32_t& ref, std::string& keyString,
                                           std::int16_t direction) {
  if (MayAccess()) Retried([&] { IsamFindKeyStep(fileBlock_, key, ref, keyString, direction); });
}

bool FileBlockObject::FileBlockKeyExists(int key, std::int32_t ref, std::string_view keyString) {
  if (!MayAccess()) return false;
  bool exists = false;
  Retried([&] { exists = IsamKeyExists(fileBlock_, key, ref, keyString.substr(0, kMaxKeyLen)); });
  return exists;
}

// ---- Record operations ---------------------------------------------------------------------

std::string FileBlockObject::Key(const void* record, int key) { return BuildKey(record, key).substr(0, kMaxKeyLen); }

// A skipped empty key counts as success. RemoveKey applies the same test, so indexEmptyKeys_ has
// to keep one value over the life of an index for the two to agree.
bool FileBlockObject::AddKey(int key, std::int32_t ref, const std::string& k) {
  if (k.empty() && !indexEmptyKeys_) return true;
  IsamAddKey(fileBlock_, key, ref, k);
  return IsamOK;
}

bool FileBlockObject::RemoveKey(int key, std::int32_t ref, const std::string& k) {
  if (k.empty() && !indexEmptyKeys_) return true;
  IsamDeleteKey(fileBlock_, key, ref, k);
  // A key that is already gone counts as removed, which lets a delete be repeated after an earlier
  // one stopped halfway.
  if (IsamError == Num(IsamCode::kKeyToDeleteNotFound)) IsamClearError();
  return IsamOK;
}

void FileBlockObject::FailWith(std::int16_t code) { Fail(code); }

void FileBlockObject::FileBlockReadRecord(std::int32_t ref, void* record) {
  // The limit passed is the longest possible record, not the size of the caller's buffer, so the
  // caller must provide room for whatever may be stored at this reference.
  std::uint16_t length = static_cast<std::uint16_t>(kMaxVarRecLength);
  GetRecordAt(ref, record, length);
}

// On success the lock is held and the caller must both free the buffer and call Unlock. On null
// neither is owed: each failing path has already released what it took.
void* FileBlockObject::LockAndRead(std::int32_t ref, const void* record) {
  Lock();
  if (!IsamOK) return nullptr;
  const std::uint16_t length = StoredRecLength(ref);
  if (!IsamOK) {
    Unlock();
    ReportError();
    return nullptr;
  }
  // A stored record shorter than the caller's copy (rewritten shorter meanwhile, or damaged)
  // is compared and tested for deletion within its buffer: the bytes past it read as zeros.
  const std::uint16_t size = std::max({length, VarRecLength(record), std::uint16_t{4}});
  // With a stored record of 60 bytes and a caller's copy of 100, the buffer is 100 bytes and bytes
  // 60 to 99 are cleared, so SameRecord can compare over the caller's length.
  void* buffer = GetRecBuffer(size);
  if (buffer == nullptr) {
    Unlock();
    Fail(kOutOfMemory);
    ReportError();
    return nullptr;
  }
  // The stored record is read into the buffer up to its own length and no further.
  std::memset(static_cast<std::uint8_t*>(buffer) + length, 0, size - length);
  std::uint16_t got = length;
  GetRecordAt(ref, buffer, got);
  if (!IsamOK) {
    const std::int16_t code = IsamError;
    FreeRecBuffer(length, buffer);
    Unlock();
    Fail(code);
    return nullptr;
  }
  return buffer;
}

bool FileBlockObject::ChangeFirstKeys(std::int32_t ref, const void* record, int m, bool add) {
  for (int j = 1; j <= m; ++j) {
    // BuildKey belongs to the descendant and may itself set an error. Clearing first means that
    // IsamOK afterwards speaks for this key alone. With m at 0 the loop does nothing and the
    // result is true.
    IsamClearError();
    const std::string k = Key(record, j);
    if (!IsamOK || !(add ? AddKey(j, ref, k) : RemoveKey(j, ref, k))) return false;
  }
  return true;
}

void FileBlockObject::UndoAdd(std::int32_t ref, const void* record, int m) {
  // The failing step's code is taken before the undo calls overwrite it. If key 3 could not be
  // added, m is 2: keys 1 and 2 are removed, then the record, which goes even when removing a key
  // failed.
  std::int16_t code = IsamError;
  IsamClearError();
  if (!ChangeFirstKeys(ref, record, m, false)) code = kUndoFailed;
  IsamClearError();
  DeleteRecordAt(ref);
  if (!IsamOK) code = kUndoFailed;
  Unlock();
  Fail(code);
  ReportError();
}

// The record needs no restoring, because a delete removes keys before the record; only keys 1 to m
// have to come back.
void FileBlockObject::ReAdd(std::int32_t ref, const void* record, int m) {
  std::int16_t code = IsamError;
  IsamClearError();
  if (!ChangeFirstKeys(ref, record, m, true)) code = kUndoFailed;
  Unlock();
  Fail(code);
  ReportError();
}

// Here m is the last key the update touched, and lastAdded tells whether its new value went in. If
// adding key 2 failed, the call has m = 2 and false: key 1 is swapped back, while key 2 only gets
// its old value again.
void FileBlockObject::Restore(std::int32_t ref, const void* oldRecord, const void* newRecord, int m,
                              bool lastAdded) {
  std::int16_t code = IsamError;
  for (int j = 1; j <= m; ++j) {
    IsamClearError();
    const std::string newKey = Key(newRecord, j);
    const std::string oldKey = IsamOK ? Key(oldRecord, j) : std::string();
    if (!IsamOK) {
      code = kUndoFailed;
      break;
    }
    // The update skipped keys that did not change, so they must be skipped here too; removing one
    // would take out a valid entry.
    if (newKey == oldKey) continue;
    if (!(j == m && !lastAdded) && !RemoveKey(j, ref, newKey)) {
      code = kUndoFailed;
      break;
    }
    if (!AddKey(j, ref, oldKey)) {
      code = kUndoFailed;
      break;
    }
  }
  Unlock();
  Fail(code);
  ReportError();
}

namespace {

// Ends the update around a record operation: commits it (no failure pending) or takes it back;
// a failure pending is the failing step's code.
void EndWholeUpdate(FileBlockHandle fb) {
  // Takes its verdict from the global state, so it must run while a step's failure is still
  // pending, and after IsamClearError when all steps succeeded.
  const std::int16_t failure = IsamOK ? 0 : IsamError;
  IsamEndUpdate(fb, failure);
}

}  // namespace

void FileBlockObject::FileBlockAddRecord(std::int32_t& ref, const void* record) {
  if (!MayAccess()) return;
  Lock();
  if (!IsamOK) return;
  const int n = FileBlockKeyCount();
  // In save mode the record and its keys are one update: a failure takes back all of it.
  const bool whole = IsamBeginUpdate(fileBlock_);
  if (!IsamOK) {
    Unlock();
    return;
  }
  IsamClearError();
  // The record goes first because this call sets ref, which every key entry needs.
  AddRecordData(ref, record);
  if (!IsamOK) {
    EndWholeUpdate(fileBlock_);
    Unlock();
    return;
  }
  for (int i = 1; i <= n; ++i) {
    IsamClearError();
    const std::string k = Key(record, i);
    if (!IsamOK || !AddKey(i, ref, k)) {
      if (!whole) {
        EndWholeUpdate(fileBlock_);
        UndoAdd(ref, record, i - 1);
        return;
      }
      EndWholeUpdate(fileBlock_);
      Unlock();
      ReportError();
      return;
    }
  }
  IsamClearError();
  EndWholeUpdate(fileBlock_);
  // Ending the update can fail as well. The result is noted before Unlock, which keeps that code
  // pending for the caller.
  const bool committed = IsamOK;
  Unlock();
  if (!committed) ReportError();
}

void FileBlockObject::FileBlockDeleteRecord(std::int32_t ref, const void* record) {
  if (!MayAccess()) return;
  void* stored = LockAndRead(ref, record);
  if (stored == nullptr) return;
  const std::uint16_t size = 0;
  const int n = FileBlockKeyCount();
  const bool deleted = IsDeletedRecord(stored);
  // A record already marked deleted is not compared; its keys are cleaned up from the caller's
  // copy instead.
  if (!deleted && !SameRecord(record, stored)) {
    FreeRecBuffer(size, stored);
    Unlock();
    Fail(kRecordModified);
    ReportError();
    return;
  }
  FreeRecBuffer(size, stored);
  const bool whole = IsamBeginUpdate(fileBlock_);
  if (!IsamOK) {
    Unlock();
    ReportError();
    return;
  }
  if (deleted) {
    // Already deleted: keys it may have left (an interrupted delete) go, the rest is done.
    for (int i = 1; i <= n; ++i) {
      IsamClearError();
      const std::string k = Key(record, i);
      // A key that cannot be built is passed over here, whereas the normal delete below treats
      // that as a failure.
      if (IsamOK && !RemoveKey(i, ref, k)) {
        EndWholeUpdate(fileBlock_);
        Unlock();   // the failure stays pending
        ReportError();
        return;
      }
    }
    IsamClearError();
    EndWholeUpdate(fileBlock_);
    const bool committed = IsamOK;
    Unlock();
    if (!committed) ReportError();
    return;
  }
  auto failWhole = [&] {
    EndWholeUpdate(fileBlock_);
    Unlock();
    ReportError();
  };
  // Keys go before the record, so a failure at key i needs only keys 1 to i - 1 put back, built
  // again from the caller's copy.
  for (int i = 1; i <= n; ++i) {
    IsamClearError();
    const std::string k = Key(record, i);
    if (!IsamOK || !RemoveKey(i, ref, k)) {
      if (whole) return failWhole();
      EndWholeUpdate(fileBlock_);
      ReAdd(ref, record, i - 1);
      return;
    }
  }
  IsamClearError();
  DeleteRecordAt(ref);
  if (!IsamOK) {
    if (whole) return failWhole();
    EndWholeUpdate(fileBlock_);
    // A delete that failed after the record's first section went (its tail left behind as
    // orphans) has deleted the record: its keys must not come back.
    const IsamErrorState failed = SaveErrorState();
    IsamClearError();
    std::uint8_t status[4] = {0, 0, 0, 0};
    std::uint16_t got = sizeof status;
    GetRecordAt(ref, status, got);
    // Four bytes are enough for IsDeletedRecord. When they show the record as deleted, the
    // function returns with IsamOK set and the delete counts as done.
    if (IsamOK && got == sizeof status && IsDeletedRecord(status)) {
      Unlock();
      return;
    }
    // ReAdd takes its code from IsamError, so the delete's failure has to replace the result of
    // the probe read.
    RestoreErrorState(failed);
    ReAdd(ref, record, n);
    return;
  }
  EndWholeUpdate(fileBlock_);
  const bool committed = IsamOK;
  Unlock();
  if (!committed) ReportError();
}

void FileBlockObject::FileBlockUpdateRecord(std::int32_t ref, const void* oldRecord, const void* newRecord) {
  IsamClearError();
  // Identical copies return with no error before any lock is taken, so the stored record is not
  // checked in that case.
  if (SameRecord(oldRecord, newRecord)) return;
  if (!MayAccess()) return;
  void* stored = LockAndRead(ref, oldRecord);
  if (stored == nullptr) return;
  const std::uint16_t size = 0;
  if (IsDeletedRecord(stored) || !SameRecord(oldRecord, stored)) {
    const std::int16_t code = IsDeletedRecord(stored) ? kRecordDeleted : kRecordModified;
    FreeRecBuffer(size, stored);
    Unlock();
    Fail(code);
    ReportError();
    return;
  }
  FreeRecBuffer(size, stored);
  const bool whole = IsamBeginUpdate(fileBlock_);
  if (!IsamOK) {
    Unlock();
    ReportError();
    return;
  }
  // Outside save mode a failing step is taken back by hand, from where it failed.
  auto fail = [&](int m, bool lastAdded) {
    // This runs first because it needs the pending failure, and Restore then reads the same code
    // from IsamError.
    EndWholeUpdate(fileBlock_);
    if (whole) {
      Unlock();
      ReportError();
      return;
    }
    Restore(ref, oldRecord, newRecord, m, lastAdded);
  };
  const int n = FileBlockKeyCount();
  for (int i = 1; i <= n; ++i) {
    IsamClearError();
    const std::string newKey = Key(newRecord, i);
    const std::string oldKey = IsamOK ? Key(oldRecord, i) : std::string();
    if (!IsamOK) return fail(i - 1, true);
    if (newKey == oldKey) continue;
    // If the old key could not be removed, key i is untouched and the undo stops at i - 1. If the
    // new key below could not be added, key i has lost its old value, hence i and false.
    if (!RemoveKey(i, ref, oldKey)) return fail(i - 1, true);
    if (!AddKey(i, ref, newKey)) return fail(i, false);
  }
  IsamClearError();
  // The record is written last, so until then the stored copy still matches the old keys; if
  // writing fails, all n keys are swapped back.
  PutRecordAt(ref, newRecord);
  if (!IsamOK) return fail(n, true);
  EndWholeUpdate(fileBlock_);
  const bool committed = IsamOK;
  Unlock();
  if (!committed) ReportError();
}

}  // namespace lettrium::engine
