// app/base/message_base.h: the program's handle on one open message base.
//
// A message base named X.DAT is the fileblock of the data file X.DAT, the index X.IX and the
// journal and station file X.DIA; while a reorganise runs X.SAV exists, and other stations
// refuse to open the base. MessageBase wraps the fileblock (engine/fileblock_object.h) with
// the message record of app/base/message_rec.h and keeps a current position: a record reference,
// its key string and the key number (1..11) that orders navigation. Records are read into
// and written from the run's buffers (Program().currentMessage, savedMessage, memoText).
//
// Lifetime: MessageBaseCreate or MessageBaseOpen make an open base or give nullptr (after
// their own message); the caller owns the object and destroys it, which closes the base (a
// failed close is reported, then the object goes all the same). One object per open base.
//
// Errors: results are booleans; the engine's state (IsamOK / IsamError) tells why. Engine
// failures reach the user through the database error box (app/base/db_screens.h); "not found"
// (10200, 10210) and the ends of a key (10250, 10260) are expected outcomes and show nothing.
// After "Record Modified" (8101) the current record is read again, after "Record Deleted"
// (8102) the base goes to its first record, so no screen keeps showing a stale record; the
// failing code stays pending for the caller all the same (a refused save is not a success),
// and after 8101 SavedMessage is the re-read record, so that the next save compares with it.
//
// Sharing: every engine call that meets a lock another station holds is repeated, silently for
// up to Program().lockWaitLimit milliseconds in random steps of at most kLockWaitStep, then
// after asking the user ("A lock prevents the operation.  Try operation again?"); a declined
// question ends the operation with 8100 "Too Many Retries". The engine's own waits between
// its lock tries count as waiting and end at the limit too, so the question comes after about
// the limit of real time, whatever the engine's time-outs. Taking the write lock waits in the
// engine up to the limit, then asks at once. The fileblock's whole-base locks (Lock, ReadLock, Unlock) nest and are
// public for callers that hold one over many steps (the whole-message search).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "app/base/message_rec.h"
#include "common/heap_object.h"
#include "engine/fileblock_object.h"
#include "engine/isam.h"
#include "platform/kit/raw_window.h"

namespace lettrium::app {

inline constexpr std::uint16_t kLockWaitStep = 64;     // ms, the longest silent wait at a time
inline constexpr std::int32_t kSectionLength = 256;    // the data file's record (section) length

// The last answer to the duplicate question; it governs the next duplicate.
enum class DuplicateMode : std::uint8_t { kAsk = 0, kYesAll = 1, kNo = 2, kNoAll = 3 };

// A saved position: record reference, key string (at most 30) and key number.
struct PositionRec {
  std::int32_t ref = 0;
  std::string key;
  int keyNr = 1;
};

class MessageBase;
using MessageBasePtr = common::HeapPtr<MessageBase>;

// Creates a new, empty base named name (a ".DAT" name; the caller has asked before replacing
// an existing one). Files of the same name (.DAT, .IX, .DIA, .SAV) are erased first; when one
// of them is held open by another station nothing is erased and the create fails. Opened with
// the settings' save mode, shared when the engine runs on a network. Failure: " Error! "
// "The file <name> could not be created!" and nullptr.
MessageBasePtr MessageBaseCreate(std::string_view name);
// Opens an existing base (the caller tests first that the data file exists) and goes to its
// first message. X.SAV beside it: " Error! " "The database is currently being rebuilt by another
// user.  Please try again later.". A missing or damaged index (10010), one whose header
// cannot be read (10120, 10122: asked as a missing one is) or one with a key length outside
// 1..30 (10121) is offered for rebuilding ("&Yes"/"&No"); the rebuild runs with a status
// window. Any other failure: the database error box. nullptr on failure.
MessageBasePtr MessageBaseOpen(std::string_view name);

class MessageBase : private engine::FileBlockObject {
 public:
  // Use MessageBaseCreate / MessageBaseOpen. Builds a closed object.
  explicit MessageBase(std::string_view fileName);
  // Closes the base; a failed close shows the database error box, then " Error! " "The file
  // <name> could not be closed.". A base that a failed write outside save mode left unsound
  // says so as it closes: DamagedAtCloseText.
  ~MessageBase() override;

  // ---- Adding, changing and deleting the current message

  // Adds CurrentMessage. When a message of the same conference and number (key 1) exists, the
  // duplicate question decides (under DuplicateMode): Ask asks; YesAll adds without asking;
  // NoAll skips without asking; after No it asks again. A message without a duplicate is added
  // whatever the mode. Added: it becomes current and is read back. False when not added.
  bool AddMessage();
  // Rewrites the record at CurrentRef with CurrentMessage; the stored record must still equal
  // SavedMessage (8101 when another station changed it, 8102 when deleted). On success
  // SavedMessage becomes the new contents. False on failure (the error box was shown).
  bool SaveCurrent();
  // Deletes the record at CurrentRef (its stored copy must equal CurrentMessage) with its keys.
  bool DeleteCurrent();
  // Reads the record at CurrentRef into CurrentMessage and MemoText (a damaged record is made
  // safe and reported). False (the error box shown) when it cannot be read.
  bool ReadCurrent();

  // ---- Navigation in the key CurrentKeyNr (or the key given)

  // The first message; on an empty base nothing happens (CurrentMessage unchanged).
  void GoFirst();
  void GoLast();
  // The next / previous key's message; past the end it wraps to the other end, with an
  // " Information " box when show is true. The result is the read's.
  bool GoNext(int keyNr, bool show);
  bool GoPrev(int keyNr, bool show);
  // Goes to the first message whose key equals key (cut to 30) / is at least key. False
  // without a message when there is none.
  bool FindKeyExact(int keyNr, std::string_view key);
  bool FindKeyAtLeast(int keyNr, std::string_view key);
  // Whether at least two messages carry CurrentKey in key keyNr. The position is kept.
  bool HasDuplicateKey(int keyNr);
  // Steps CurrentRef / CurrentKey to the next (direction > 0) or previous key in keyNr with
  // the engine's step, reading nothing and showing nothing; the result is the engine's
  // (10250 / 10260 at the ends). For callers that scan (the whole-message search).
  bool StepKey(int keyNr, int direction);

  void SavePosition(PositionRec& out);
  void RestorePosition(const PositionRec& pos);

  // The number of messages (entries of key 1).
  std::int32_t RecordCount();

  // ---- The engine's key entries, read without moving the current position or reading a record;
  // lock conflicts are waited out and asked about as for any operation. The engine's state
  // (IsamOK / IsamError) gives the outcome.

  // The first entry of keyNr equal to key: its record reference in ref.
  void FindKeyEntry(int keyNr, std::int32_t& ref, std::string_view key);
  // The first entry of keyNr at least key: both become its reference and key.
  void SearchKeyEntry(int keyNr, std::int32_t& ref, std::string& key);
  // The entry after the one of ref and key: both become the next entry's.
  void NextKeyEntry(int keyNr, std::int32_t& ref, std::string& key);
  // Whether keyNr holds key for record ref (0: for any record).
  bool KeyEntryExists(int keyNr, std::int32_t ref, std::string_view key);
  // The number of entries of keyNr.
  std::int32_t KeyEntries(int keyNr);

  // ---- Records by reference, with their keys, as any station's base writes them: the current
  // position and the run's buffers stay as they are. Lock conflicts as for any operation; the
  // engine's state gives the outcome.

  void ReadRecord(std::int32_t ref, MessageRec& rec);
  // Rewrites the record at ref, stored as old, with now (keys changed to match).
  void UpdateRecord(std::int32_t ref, const MessageRec& old, const MessageRec& now);
  // Deletes the record at ref, stored as rec, with its keys.
  void DeleteRecord(std::int32_t ref, const MessageRec& rec);

  // ---- Looks: one engine call each, no waiting out of another station's lock, no question and
  // nothing shown; the caller bounds the engine's own wait (IsamLockWaitBound) and reads the
  // engine's state for a lock conflict. For a screen that looks at the base between keys.

  // The entries of key keyNr.
  std::int32_t LookUsedKeys(int keyNr);
  // Whether keyNr holds key for record ref (0: for any record).
  bool LookKeyExists(int keyNr, std::int32_t ref, std::string_view key);
  // The stored bytes of record ref into rec: at most length bytes; length becomes their number.
  void LookRecord(std::int32_t ref, MessageRec& rec, std::uint16_t& length);

  // Whether the base is open on a network (other stations may change it).
  bool IsNetwork();
  // Whether a failed write outside save mode left the files unsound.
  bool Damaged() const;

  // The engine's handle of the open base, for the engine's browsers and the whole-message
  // search's reading, which work on the fileblock directly.
  using engine::FileBlockObject::Handle;
  // The whole-base locks (see the file comment), with their nesting counts.
  using engine::FileBlockObject::Lock;
  using engine::FileBlockObject::ReadLock;
  using engine::FileBlockObject::Unlock;
  using engine::FileBlockObject::LockCount;
  using engine::FileBlockObject::ReadLockCount;

  // ---- Keys and state

  // A key of CurrentMessage, cut to 30.
  std::string KeyOfCurrent(int keyNr);
  std::string_view KeyName(int keyNr) const { return app::KeyName(keyNr); }

  std::int32_t CurrentRef() const { return currentRef_; }
  void SetCurrentRef(std::int32_t ref) { currentRef_ = ref; }
  const std::string& CurrentKey() const { return currentKey_; }
  void SetCurrentKey(std::string_view key) { currentKey_ = std::string(key.substr(0, kMaxKeyLength)); }
  int CurrentKeyNr() const { return currentKeyNr_; }
  void SetCurrentKeyNr(int keyNr) { currentKeyNr_ = keyNr; }
  DuplicateMode GetDuplicateMode() const { return duplicateMode_; }
  void SetDuplicateMode(DuplicateMode mode) { duplicateMode_ = mode; }
  const std::string& FileName() const { return fileName_; }

  // The open steps (MessageBaseCreate / MessageBaseOpen use them).
  bool CreateBase();
  bool OpenBase();

 protected:
  // The time waited out for other stations' locks within the current operation (ms).
  std::int32_t LockWaitedMs() const { return waitedMs_; }

  // ---- The fileblock object's operations
  std::string BuildKey(const void* record, int key) override;
  bool SameRecord(const void* a, const void* b) override;
  std::uint16_t VarRecLength(const void* record) override;
  std::int32_t LockWaitLimit() override;
  bool AskLockRetry() override;
  void RebuildProgress(int key, std::int32_t read, std::int32_t written, const void* record,
                       std::uint16_t length) override;
  void ReportError() override;
  std::uint16_t StoredRecLength(std::int32_t ref) override;
  void GetRecordAt(std::int32_t ref, void* record, std::uint16_t& length) override;
  void PutRecordAt(std::int32_t ref, const void* record) override;
  void AddRecordData(std::int32_t& ref, const void* record) override;
  void DeleteRecordAt(std::int32_t ref) override;
  void Rebuild(std::int32_t recordLength, std::int16_t keyCount, std::span<const engine::KeySpec> keys) override;
  void RebuildConverting(std::int32_t newRecordLength, std::int16_t keyCount, std::span<const engine::KeySpec> keys,
                         std::int32_t oldRecordLength, std::uint16_t growth) override;

 private:
  engine::OpenOptions Flags() const;
  std::string NameWithoutExt() const;
  bool RebuildIndex();
  // The database error box for the current failure, unless this operation showed it already.
  void ShowOnce();
  // Keeps why the files became unsound the first time a failure leaves them so.
  void NoteDamage();
  // DuplicateMode after the question: the stored and the incoming message side by side.
  void AskDuplicate(const MessageRec& stored, const MessageRec& incoming);

  std::int32_t currentRef_ = 0;
  std::string currentKey_;
  int currentKeyNr_ = 1;
  std::string fileName_;
  int keyCount_ = kMessageKeyCount;
  std::unique_ptr<kit::RawWindow> statusWindow_;   // only while an index rebuild runs
  DuplicateMode duplicateMode_ = DuplicateMode::kAsk;
  // Marks one public operation (nested calls belong to the outermost): a failure is shown
  // once within it.
  class OperationScope {
   public:
    explicit OperationScope(MessageBase& base);
    ~OperationScope();
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

   private:
    MessageBase& base_;
  };

  // Within one operation: a failure was shown already (reportedCode_), so it is not shown twice.
  int depth_ = 0;
  bool reported_ = false;
  std::int16_t reportedCode_ = 0;
  std::string damageCause_;   // what left the files unsound ("" while they are sound)
};

// " Error! " at the close of a base whose files a failed write left unsound: the base's
// name, `cause` (the failure's text and the host's reason) and that its index is rebuilt when
// it is opened next.
std::string DamagedAtCloseText(std::string_view fileName, std::string_view cause);
// What a failure `code` with DOS error `dosError` says about why the files are unsound.
std::string DamageCauseText(std::int16_t code, std::uint16_t dosError);
// " Information " after a rebuild that dropped records that could not be messages.
std::string RebuildDroppedText(std::int32_t kept, std::int32_t dropped, std::string_view logFile);

// Whether another station holds the file open, so that it cannot be erased or replaced now: an
// exclusive open of it is refused for a sharing or lock violation, or for access denied (which
// a network file system gives for another client's hold, and which means the file cannot be
// erased either). A missing file is not held.
bool FileHeldOpen(const std::string& name);

// The lock question (" Error! " "A lock prevents the operation.  Try operation again?"): true
// when the user wants the operation tried again.
bool AskTryLockAgain();

}  // namespace lettrium::app
