// engine/net_lock.h: stations, the station area of the .DIA file and the fileblock locks.
//
// Several stations (processes, on one machine or several over a network file system) share
// one fileblock. Each open in network mode claims a station number 1..station count by
// locking one claim byte; readers hold their own slot of the station area locked; a writer
// locks the whole area. When a writer releases its lock it marks in every other station's
// slot what it changed (the data file, key k, "something"), and each station applies its slot
// (re-reads those headers, drops those keys' cached pages) before its next read.
//
// .DIA file in network mode (integers little-endian):
//   offset 0  1 byte   written when the file is made; not read
//   offset 1  16-bit   2000 while the station area is valid and no journal is pending
//   offset 3  slots 0..station count of (key count + 1) div 8 + 1 bytes each: bit i of byte
//             i div 8; bit 0 the data file, bit k key k, bit key count + 1 "something changed".
//             Slot 0 belongs to no station.
// In save mode a writer's journal overwrites the area from offset 1; its release rewrites the
// area whole, every slot marked as everything changed. A station that finds the word other
// than 2000 repairs the files from the journal with every other slot locked.
//
// Region locks on the .DIA file: claim of station n at 0x7FFFFFFF - n (1 byte); the exclusive
// test at 0x7FFF0001 (65,535 bytes, taken and released at once); the whole area at 3 (the
// write lock); the own slot (the read lock, also while the slot is read); the open test at 3
// (1 byte). Own slot 768 ms, whole area and open test 3,072 ms, retried every 64 ms.
//
// Soundness beyond the plain protocol:
// - a station reads the 3-byte head and its own slot only, never the slots other readers hold;
// - a release whose page or header writes fail still marks everything changed for everyone
//   and reports the failure; a release whose marking fails keeps the whole area locked and
//   reports it (the next unlock or the close tries again); nothing is published over a
//   journal that is still waiting for its replay;
// - a temporary read lock whose release failed stays marked and is released again before the
//   next lock and at close;
// - a read lock that finds the data file's dirty byte set (a writer ended in the middle of a
//   change without save mode) fails with 10010, so the damage is rebuilt rather than read;
// - applying a change notice that fails drops all of the fileblock's pages and reports it.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "engine/fileblock.h"
#include "engine/isam_error.h"

namespace lettrium::engine {

inline constexpr std::uint16_t kStationAreaValid = 2000;
inline constexpr std::int32_t kSlotTimeout = 768;
inline constexpr std::int32_t kAreaTimeout = 4 * kSlotTimeout;
inline constexpr std::int32_t kLockDelay = 64;
inline constexpr std::uint32_t kOpenTestOffset = 3;
inline constexpr std::uint32_t kClaimBase = 0x7FFFFFFF;
inline constexpr std::uint32_t kExclusiveOffset = 0x7FFF0001;
inline constexpr std::uint32_t kExclusiveLength = 65535;
inline constexpr std::uint32_t kMaxAreaStations = 65534;

struct NetBlock {
  bool writeLocked = false;
  bool readLocked = false;
  bool temporaryReadLock = false;
  bool lockFree = false;
  bool fullReloadPending = false;
  bool publishAllPending = false;
  std::uint32_t areaLength = 0;     // slots * slot size
  std::uint16_t slotSize = 0;
  std::uint16_t station = 0;        // 0: lock-free or single-user
  std::uint16_t stationCount = 0;   // slots are 0..stationCount
  std::vector<std::int32_t> recordLocks;
  // This station's last release left the dirty mark on the disk (fileblock.h, kMarkLeft), at
  // markLeftAt.
  bool markLeft = false;
  std::chrono::steady_clock::time_point markLeftAt{};
};

inline std::uint16_t SlotSize(int numKeys) { return static_cast<std::uint16_t>((numKeys + 1) / 8 + 1); }

// A NetBlock from the heap (nullptr: no heap); FreeNetBlock takes nil.
NetBlock* NewNetBlock();
void FreeNetBlock(NetBlock* nb);

// Open and close. The claim tries every number once from a random start, downwards: 10306.
IsamCode ClaimStation(Fileblock& fb);
IsamCode ReleaseStation(Fileblock& fb);   // 10341
// True when no station holds a claim on the fileblock.
bool ExclusiveTest(Fileblock& fb);

// Marks every slot as everything changed (and the own slot clean), writing the word 2000.
IsamCode PublishAll(Fileblock& fb);

// The entry points' lock operations (no NetBlock or lock-free: nothing).
IsamCode NetReadLock(Fileblock& fb);     // 10332, 10340, 10010
IsamCode NetLock(Fileblock& fb);         // 10330, 10340
IsamCode NetUnlock(Fileblock& fb);       // 10340, or the failing write
// The entry guard's temporary read lock: the refresh with its own-slot lock.
IsamCode TakeTemporaryReadLock(Fileblock& fb);    // the refresh's code (10140 stays)
// Takes away a dirty mark that a release left (kMarkLeft) under the whole area's lock, waiting
// for the lock as a write lock does; nothing when it is not there. For the close: a failure
// changes nothing and is not reported (the next close or open sees the mark).
void TakeAwayLeftMark(Fileblock& fb);
IsamCode ReleaseTemporaryReadLock(Fileblock& fb); // 10341; the mark stays on failure
// Record locks (the list of references; no engine operation adds one).
bool IsRecordLocked(const Fileblock& fb, std::int32_t ref);
IsamCode ReleaseRecordLocks(Fileblock& fb);       // 10345

}  // namespace lettrium::engine
