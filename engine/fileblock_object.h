// engine/fileblock_object.h: one fileblock wrapped in an object whose record operations keep
// the index in step with the records.
//
// A FileBlockObject opens (or creates, or rebuilds) a fileblock and closes it in FileBlockDone.
// Adding, deleting and rewriting a record enters or removes every key of the record in the same
// operation; a step that fails takes back the key changes already made (and, after an add, the
// record), leaving the failing step's code pending, or 8103 when taking back failed too. Before
// a delete or a rewrite the stored record is read again under the lock and compared with the
// caller's copy: a record changed meanwhile gives 8101, one deleted meanwhile 8102 (rewrite).
// A delete whose record went but whose tail could not all be freed counts as done (the
// orphaned sections are reclaimed by a reorganise); an already deleted record still has the
// caller's keys removed, so keys left by an interrupted delete do not stay for ever.
// The whole-fileblock lock comes in two nestable kinds (Lock, ReadLock); only the outermost
// pair reaches the engine, and only on a shared fileblock. Key calls are repeated while the
// descendant's AskLockRetry says so.
//
// How a record becomes keys, how records compare and how they are stored are the descendant's
// (the message base is the one concrete class). Results are reported through IsamOK/IsamError.
//
// Lifetime: the descendant calls one of the Open/Create/Rebuild operations after construction
// and FileBlockDone before it goes (the close asks AskLockRetry, a virtual call that must not
// run from the base destructor); the base destructor only closes a fileblock left open, quietly.
// Not copyable.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/isam.h"

namespace lettrium::engine {

// The fileblock object's own result codes, beside the engine's IsamCode (IsamError holds one
// after a record operation of this class).
enum FileBlockCode : std::int16_t {
  kTooManyRetries = 8100,   // the lock question was answered with giving up
  kRecordModified = 8101,   // the stored record differs from the caller's copy
  kRecordDeleted = 8102,    // the record went meanwhile
  kUndoFailed = 8103,       // taking back a failed step failed too
  kOutOfMemory = 8108,
};

struct OpenOptions {
  bool readOnly = false;
  bool noLocks = false;
  bool saveMode = false;
  bool netMode = false;
};

class FileBlockObject {
 public:
  FileBlockObject(const FileBlockObject&) = delete;
  FileBlockObject& operator=(const FileBlockObject&) = delete;
  virtual ~FileBlockObject();

  // The constructors of the object: false when the fileblock could not be had (IsamError set).
  bool FileBlockCreate(std::string_view name, std::int32_t recordLength, std::int16_t keyCount,
                       std::span<const KeySpec> keys, const OpenOptions& flags);
  bool FileBlockOpen(std::string_view name, const OpenOptions& flags);
  bool FileBlockRebuild(std::string_view name, std::int32_t recordLength, std::int16_t keyCount,
                        std::span<const KeySpec> keys, bool indexEmptyKeys, const OpenOptions& flags);
  // True when a failed update outside save mode has left the open fileblock's files unsound:
  // its close leaves the data file marked and the next open asks for the index rebuild.
  bool FileBlockDamaged() const;
  // Closes the fileblock (retried while AskLockRetry says so), then AfterClose.
  void FileBlockDone();

  void FileBlockAddRecord(std::int32_t& ref, const void* record);
  void FileBlockDeleteRecord(std::int32_t ref, const void* record);
  void FileBlockUpdateRecord(std::int32_t ref, const void* oldRecord, const void* newRecord);
  void FileBlockReadRecord(std::int32_t ref, void* record);

  bool FileBlockIsNetwork();
  std::uint16_t FileBlockKeyCount();
  std::int32_t FileBlockUsedRecords();
  std::int32_t FileBlockUsedKeys(int key);
  void FileBlockNextKey(int key, std::int32_t& ref, std::string& keyString);
  void FileBlockPrevKey(int key, std::int32_t& ref, std::string& keyString);
  void FileBlockFindKey(int key, std::int32_t& ref, std::string_view keyString);
  void FileBlockSearchKey(int key, std::int32_t& ref, std::string& keyString);
  void FileBlockFindKeyStep(int key, std::int32_t& ref, std::string& keyString, std::int16_t direction);
  bool FileBlockKeyExists(int key, std::int32_t ref, std::string_view keyString);

  virtual void Lock();
  virtual void ReadLock();
  virtual void Unlock();
  virtual bool IsLocked();
  virtual bool IsReadLocked();

  FileBlockHandle Handle() const { return fileBlock_; }
  const std::string& FileBlockName() const { return name_; }
  std::int16_t LockCount() const { return lockCount_; }
  std::int16_t ReadLockCount() const { return readLockCount_; }
  bool IndexEmptyKeys() const { return indexEmptyKeys_; }
  void SetIndexEmptyKeys(bool on) { indexEmptyKeys_ = on; }

  // The rebuild reaches the object being rebuilt through these (nil outside a rebuild):
  // a descendant's Rebuild passes RebuildBuildKey as the rebuild's key builder; progress comes
  // through the engine's RebuildProgressProc, which FileBlockRebuild points here.
  static FileBlockObject* CurrentRebuildObject();
  static std::string RebuildBuildKey(const void* record, int key);   // cut to 30
  static void RebuildProgressForward(int key, std::int32_t read, std::int32_t written, const void* record,
                                     std::uint16_t length);

 protected:
  FileBlockObject() = default;

  // What the descendant supplies.
  virtual std::string BuildKey(const void* record, int key) = 0;
  virtual bool SameRecord(const void* a, const void* b) = 0;
  virtual std::uint16_t VarRecLength(const void* record) = 0;
  // The base ends the program with run-time error 211.
  virtual bool ConvertRec(const void* oldRecord, void* newRecord, std::uint16_t& length);
  virtual bool AskLockRetry() = 0;
  virtual void RebuildProgress(int key, std::int32_t read, std::int32_t written, const void* record,
                               std::uint16_t length) = 0;
  virtual void ReportError() = 0;
  virtual void AfterOpen() {}
  virtual void AfterClose() {}
  virtual bool MayAccess() { return true; }
  virtual bool IsDeletedRecord(const void* record);
  virtual std::uint16_t StoredRecLength(std::int32_t ref) = 0;
  virtual void GetRecordAt(std::int32_t ref, void* record, std::uint16_t& length) = 0;
  virtual void PutRecordAt(std::int32_t ref, const void* record) = 0;
  virtual void AddRecordData(std::int32_t& ref, const void* record) = 0;
  virtual void DeleteRecordAt(std::int32_t ref) = 0;
  virtual void Rebuild(std::int32_t recordLength, std::int16_t keyCount, std::span<const KeySpec> keys) = 0;
  virtual void RebuildConverting(std::int32_t newRecordLength, std::int16_t keyCount, std::span<const KeySpec> keys,
                                 std::int32_t oldRecordLength, std::uint16_t growth) = 0;

  // The buffer that receives a stored record: nil when it cannot be had.
  void* GetRecBuffer(std::uint16_t size);
  void FreeRecBuffer(std::uint16_t size, void*& buffer);

  // The longest the operation in progress may wait for a lock before AskLockRetry decides
  // otherwise, in milliseconds; negative (the base): no bound, the engine's own time-outs.
  virtual std::int32_t LockWaitLimit() { return -1; }
  // One try of a retried engine call: the engine's lock drivers wait at most what LockWaitLimit
  // leaves after waitedMs_, and what they waited counts into waitedMs_, so that the engine's own
  // time-outs (768 ms a read, 3,072 ms the write lock) are part of the operation's waiting.
  template <class Call>
  void TryOnce(Call&& call) {
    const std::int32_t limit = LockWaitLimit();
    IsamLockWaitBound bound(limit < 0 ? 0x7FFFFFFF : std::max<std::int32_t>(0, limit - waitedMs_));
    call();
    if (waitedMs_ < 65535) waitedMs_ = std::min<std::int32_t>(65535, waitedMs_ + bound.Waited());
  }

  // Milliseconds already waited for the operation in progress, the engine's lock waits included
  // (AskLockRetry reads and advances it; 65,535 asks at once).
  std::int32_t waitedMs_ = 0;

 private:
  bool OpenLoop(const OpenOptions& flags);
  std::string Key(const void* record, int key);
  bool AddKey(int key, std::int32_t ref, const std::string& k);
  bool RemoveKey(int key, std::int32_t ref, const std::string& k);
  void* LockAndRead(std::int32_t ref, const void* record);
  void FailWith(std::int16_t code);
  // Adds (or removes) keys 1..m of `record` for `ref`; false at the first that fails.
  bool ChangeFirstKeys(std::int32_t ref, const void* record, int m, bool add);
  void UndoAdd(std::int32_t ref, const void* record, int m);
  void ReAdd(std::int32_t ref, const void* record, int m);
  void Restore(std::int32_t ref, const void* oldRecord, const void* newRecord, int m, bool lastAdded);
  template <class F>
  void Retried(F&& call);

  FileBlockHandle fileBlock_ = nullptr;
  std::string name_;
  std::int16_t lockCount_ = 0;
  std::int16_t readLockCount_ = 0;
  bool indexEmptyKeys_ = true;
  void* recBuffer_ = nullptr;        // never set by the system; freed when recBufferSize_ > 0
  std::uint16_t recBufferSize_ = 0;
};

}  // namespace lettrium::engine
