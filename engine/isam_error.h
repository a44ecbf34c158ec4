// engine/isam_error.h: the engine's result codes, its global error state and their texts.
//
// Every engine call leaves its result in `IsamOK` / `IsamError`. Internally every routine
// returns an `IsamCode` and passes it up; only the guarded entry points (engine/isam.h) set the
// global state. Codes 9500..9899 are a DOS error code plus 9500; 9900..9908 the DOS layer's own;
// 10000 and up the engine's.
#pragma once

#include <cstdint>
#include <string>

namespace lettrium::engine {

enum class [[nodiscard]] IsamCode : std::int16_t {
  kOk = 0,
  kDosErrorBase = 9500,
  kInvalidPath = 9900,
  kTooManyOpenFiles = 9901,
  kFileNotFound = 9903,
  kInvalidHandle = 9904,
  kInvalidAccess = 9908,
  kPoolTooSmall = 10000,
  kSaveAddRec = 10001,
  kSaveDeleteRec = 10002,
  kSaveAddKey = 10003,
  kSaveDeleteKey = 10004,
  kSaveUpdate = 10005,         // an update of several calls (IsamEndUpdate) rolled back
  kFileDefect = 10010,
  kBadRecordLength = 10020,
  kNoMemoryKeys = 10030,
  kNoMemorySection = 10040,
  kBadKeyCount = 10050,
  kKeyTooLongCreate = 10055,
  kTooManyKeys = 10060,
  kReadOnly = 10065,
  kReadError = 10070,
  kWriteError = 10075,
  kNotOpen = 10080,
  kNoMemoryCreate = 10090,
  kNoMemoryOpen = 10100,
  kDriveNotReady = 10110,
  kPageSizeIncompatible = 10120,
  kKeyLenTooSmall = 10121,
  kPageSizeTooSmall = 10122,
  kKeyTooLong = 10125,
  kRewriteRecordZero = 10130,
  kDeleteOutOfRange = 10135,
  kAccessUndefined = 10140,
  kFlushHandles = 10150,
  kNotClosed = 10160,
  kInvalidKeyNumber = 10164,
  kConsistency = 10170,
  kRepairFailed = 10180,
  kNoMatchingKey = 10200,
  kRecordLocked = 10205,
  kNoKeyNoLarger = 10210,
  kReindexFailed = 10215,
  kKeyToDeleteNotFound = 10220,
  kDuplicateKey = 10230,
  kNoLargerKey = 10250,
  kSequentialNext = 10255,
  kNoSmallerKey = 10260,
  kSequentialPrev = 10265,
  kNoMatchingKeyRef = 10270,
  kNoMatchingRef = 10275,
  kIndexEmptyAt = 10280,
  kIndexEmptyPos = 10285,
  kNoStation = 10306,
  kNetInit = 10310,
  kCloseUnlockFailed = 10322,
  kCloseRecordLocks = 10323,
  kLockFailed = 10330,
  kReadLockFailed = 10332,
  kUnlockFailed = 10340,
  kReleaseFailed = 10341,
  kOpenUnlockFailed = 10342,
  kRecordUnlockFailed = 10345,
  kOpenLockPrevents = 10355,
  kNoMemoryNet = 10356,
  kNoRepairShared = 10360,
  kScanLocked = 10390,
  kLockPrevents = 10397,
  kMustLock = 10398,
  kReadLockPrevents = 10399,
  kDataFileNotFound = 10410,
  kTooMuchRecords = 10415,
  kPositionInvalid = 10420,
  kScaleInvalid = 10425,
  kNoRepairReadOnly = 10430,
  kNoJournalReadOnly = 10440,
  kInvalidFileblock = 10445,
  kAlreadyInitialised = 10450,
  kNotInitialised = 10455,
  kNoNetMode = 10480,
};

constexpr bool Ok(IsamCode c) { return c == IsamCode::kOk; }
constexpr std::int16_t Num(IsamCode c) { return static_cast<std::int16_t>(c); }
constexpr IsamCode DosCode(int dosError) {
  return static_cast<IsamCode>(static_cast<int>(IsamCode::kDosErrorBase) + dosError);
}

// The global error state (one for the program).
extern bool IsamOK;
extern std::int16_t IsamError;

// IsamOK true, IsamError 0, the recorded DOS error and function cleared.
void IsamClearError();
// Sets the state from a code (kOk clears it, keeping nothing).
void IsamSetResult(IsamCode code);

// The first DOS error met since the last clear, and the function word that gave it.
std::uint16_t IsamDosError();
std::uint16_t IsamDosFunction();
// Records a DOS failure unless one is recorded already (the DOS layer calls it).
void RecordDosError(std::uint16_t dosError, std::uint16_t function);

// The saved form of the state: IsamOK, IsamError, the DOS error and function (7 bytes).
struct IsamErrorState {
  bool ok;
  std::int16_t error;
  std::uint16_t dosError;
  std::uint16_t dosFunction;
};
IsamErrorState SaveErrorState();
void RestoreErrorState(const IsamErrorState& s);

// 0 success; 1 not found or end of keys; 2 a lock or sharing conflict, worth retrying;
// 3 an update rolled back from the journal; 4 failure. Sorts the current IsamError.
int IsamErrorClass();
int ErrorClassOf(std::int16_t code);
// The state the last call left, as a code (kOk when IsamOK).
inline IsamCode IsamResult() { return IsamOK ? IsamCode::kOk : static_cast<IsamCode>(IsamError); }
// A lock or sharing conflict (class 2): another station holds what the call needed, and the
// call is worth trying again.
inline bool LockConflict(IsamCode c) { return ErrorClassOf(Num(c)) == 2; }
// The last call failed on a lock or sharing conflict.
inline bool IsamLockConflict() { return LockConflict(IsamResult()); }

// The text of a code; the empty string for a code without one.
std::string IsamErrorMessage(std::int16_t code);

}  // namespace lettrium::engine
