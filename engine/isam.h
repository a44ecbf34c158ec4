// engine/isam.h: the record engine's public entry points.
//
// Calling order: IsamInit once per run; then IsamCreate or IsamOpen (or IsamErase on closed
// files); then record and key operations on the open handle; then IsamClose. Every entry point
// runs as: the entry guard, the operation (only when the guard passed), the exit. Each leaves
// its result in IsamOK / IsamError (engine/isam_error.h); IsamErrorClass sorts it for the
// caller's decision to retry or report. Results come back as function results or through
// reference parameters, which are left unchanged on failure.
//
// The guard: engine not initialised 10455; a handle that is not an open fileblock 10445; a
// write to a read-only fileblock 10065; a key number outside 1..key count 10164.
//
// Handles: a FileBlockHandle is valid from a successful IsamOpen to IsamClose; NoFileBlock is
// the reserved value for calls that work on names. Key strings are cut to 30 characters, names
// to 192. Record buffers hold the record length in bytes and begin with four zero bytes.
//
// Network types: 0 none, 1 Novell NetWare, 2 MS-Net compatible (engine/lock_driver.h). On a
// network a fileblock opened with NetMode is shared by stations (engine/net_lock.h): updates
// need IsamLock (10398 without it), reads take a read lock for the length of the call unless
// the caller holds one; a lock another station holds fails the call with a class-2 code.
//
// At program end the engine's exit procedure closes every fileblock still open. When the
// program ends through a run-time error, or in the middle of an engine call, it only closes
// the files, writing nothing, so the next open finds the dirty mark or the journal.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/fileblock.h"
#include "engine/fileblock_open.h"
#include "engine/isam_error.h"

namespace lettrium::engine {

using FileBlockHandle = Fileblock*;
inline FileBlockHandle const NoFileBlock = reinterpret_cast<Fileblock*>(~std::uintptr_t{0});

// Guard flags.
inline constexpr std::uint16_t kNeedLock = 0x0100;
inline constexpr std::uint16_t kAutoReadLock = 0x0200;
inline constexpr std::uint16_t kCheckKey = 0x0400;
inline constexpr std::uint16_t kNeedWrite = 0x0800;

// Installs the exit procedure (IsamInit calls it when the program did not).
void IsamUnitInit();
// Makes the page pool while `memoryToKeepFree` bytes of heap stay free (0x40000000 added:
// only up to 8 buffers). Returns the buffers made; 10450, 10310, 10000 on failure.
std::int32_t IsamInit(std::uint8_t networkType, std::int32_t memoryToKeepFree);
bool IsamInitialised();
std::uint8_t IsamNetType();

void IsamCreate(std::string_view name, std::int32_t recordLength, std::int16_t keyCount,
                std::span<const KeySpec> keys);
void IsamOpen(FileBlockHandle& fb, std::string_view name, bool readOnly, bool noLocks, bool saveMode,
              bool netMode);
void IsamClose(FileBlockHandle& fb);
void IsamCloseAll();
void IsamErase(std::string_view name);

bool IsamIsNetFileBlock(FileBlockHandle fb);
bool IsamIsNetFileBlockQuiet(FileBlockHandle fb);
bool IsamIsRecLocked(FileBlockHandle fb, std::int32_t ref);
bool IsamIsLocked(FileBlockHandle fb);
bool IsamIsReadLocked(FileBlockHandle fb);
void IsamReadLock(FileBlockHandle fb);
void IsamLock(FileBlockHandle fb);
void IsamUnlock(FileBlockHandle fb);

// The lock drivers' waiting, for callers with a retry rule of their own. A lock the drivers
// cannot have at once is tried again every 64 ms until its time-out (768 ms for a station's own
// slot, that is for every read; 3,072 ms for the write lock and the open), so one call can wait
// that long before it reports the conflict. IsamLockWaitedMs: the milliseconds the drivers
// have waited between tries since the run began (it wraps).
std::uint32_t IsamLockWaitedMs();
// While one lives, the drivers' waits together last at most `ms` milliseconds (0: every lock
// is tried once), however long the time-outs: a retry rule gives the engine only the time it
// has left and counts what the engine waited (Waited) as its own waiting. A bound made inside
// another never outlasts it. Not copyable; bounds end in the reverse order of their making.
class IsamLockWaitBound {
 public:
  explicit IsamLockWaitBound(std::int32_t ms);
  ~IsamLockWaitBound();
  IsamLockWaitBound(const IsamLockWaitBound&) = delete;
  IsamLockWaitBound& operator=(const IsamLockWaitBound&) = delete;
  // The drivers' waits since this bound was made, in milliseconds.
  std::int32_t Waited() const;

 private:
  bool wasBounded_;
  std::uint32_t previousEnd_;
  std::uint32_t start_;
};

// One update around several calls (the object layer's record operations, engine/update.h): in
// save mode the calls between the two commit together at IsamEndUpdate, or, when one of them
// failed or `failure` is not 0, are all taken back; the result is then the rolled-back code of
// the call that failed (`failure` when none did), or the replay's failure. IsamBeginUpdate
// returns whether the calls commit as one (save mode); elsewhere each call writes as it goes and
// IsamEndUpdate leaves `failure` as the result. REQUIRES: every IsamBeginUpdate that succeeded
// is ended before another update on the fileblock or its unlock.
bool IsamBeginUpdate(FileBlockHandle fb);
void IsamEndUpdate(FileBlockHandle fb, std::int16_t failure);

void IsamAddRec(FileBlockHandle fb, std::int32_t& ref, const void* record);
void IsamPutRec(FileBlockHandle fb, std::int32_t ref, const void* record);
void IsamGetRec(FileBlockHandle fb, std::int32_t ref, void* record, bool noReadLock = false);
void IsamDeleteRec(FileBlockHandle fb, std::int32_t ref);
std::int32_t IsamUsedRecs(FileBlockHandle fb);
std::int32_t IsamFileLen(FileBlockHandle fb);
std::int32_t IsamUsedKeys(FileBlockHandle fb, int key);
std::uint16_t IsamKeyCount(FileBlockHandle fb);
std::int32_t IsamRecLen(FileBlockHandle fb);
std::int32_t* IsamAllocatedCounter(FileBlockHandle fb);
void IsamSetResume(FileBlockHandle fb, int key, std::uint8_t flag);
void IsamGetResume(FileBlockHandle fb, int key, std::uint8_t& flag);
void IsamScanRec(FileBlockHandle fb, std::int32_t& ref, std::int16_t direction);
void IsamNextRec(FileBlockHandle fb, std::int32_t& ref);
void IsamPrevRec(FileBlockHandle fb, std::int32_t& ref);
void IsamRecRelPos(FileBlockHandle fb, std::uint16_t& position, std::uint16_t scale, std::int32_t ref);
void IsamRecAtRelPos(FileBlockHandle fb, std::uint16_t position, std::uint16_t scale, std::int32_t& ref);

// Variable-length records (engine/var_records.h): up to 65,520 bytes in chained sections.
void IsamAddVarRec(FileBlockHandle fb, std::int32_t& ref, const void* record, std::uint16_t length);
void IsamDeleteVarRec(FileBlockHandle fb, std::int32_t ref);
void IsamPutVarRec(FileBlockHandle fb, std::int32_t ref, const void* record, std::uint16_t length);
// On entry `length` is the most bytes to copy into buffer; on return the bytes copied.
void IsamGetVarRec(FileBlockHandle fb, std::int32_t ref, void* buffer, std::uint16_t& length);
void IsamGetVarRecMax(FileBlockHandle fb, std::int32_t ref, void* buffer, std::uint16_t& length);
void IsamVarRecLength(FileBlockHandle fb, std::int32_t ref, std::uint16_t& length);
bool ReserveSectionBuffer(std::size_t size);

void IsamNextKey(FileBlockHandle fb, int key, std::int32_t& ref, std::string& keyString);
void IsamPrevKey(FileBlockHandle fb, int key, std::int32_t& ref, std::string& keyString);
void IsamFindKey(FileBlockHandle fb, int key, std::int32_t& ref, std::string_view keyString);
void IsamSearchKey(FileBlockHandle fb, int key, std::int32_t& ref, std::string& keyString);
void IsamFindKeyStep(FileBlockHandle fb, int key, std::int32_t& ref, std::string& keyString,
                     std::int16_t direction);
bool IsamKeyExists(FileBlockHandle fb, int key, std::int32_t ref, std::string_view keyString);
void IsamAddKey(FileBlockHandle fb, int key, std::int32_t ref, std::string_view keyString);
void IsamDeleteKey(FileBlockHandle fb, int key, std::int32_t ref, std::string_view keyString);
void IsamKeyRelPos(FileBlockHandle fb, int key, std::uint16_t& position, std::uint16_t scale,
                   std::string_view keyString, std::int32_t ref);
void IsamKeyAtRelPos(FileBlockHandle fb, int key, std::uint16_t position, std::uint16_t scale,
                     std::int32_t& ref, std::string& keyString);

}  // namespace lettrium::engine
