// engine/net_lock.cpp: station claims, the station area, read and write locks, change notices.
#include "engine/net_lock.h"

#include <algorithm>
#include <array>
#include <new>
#include <random>

#include "engine/journal.h"
#include "engine/lock_driver.h"
#include "engine/page_pool.h"
#include "engine/record_cache.h"
#include "platform/net/net.h"
#include "platform/heap/heap.h"

namespace lettrium::engine {

namespace {

// Stations share slots only through a network driver; with none, locks are marks alone.
bool Shared(const Fileblock& fb) { return fb.netBlock != nullptr && LockDriverType() != 0; }

std::uint32_t SlotPos(const NetBlock& nb, int station) {
  return 3 + static_cast<std::uint32_t>(station) * nb.slotSize;
}

using ChangeSet = std::vector<std::uint8_t>;   // one slot's bytes

bool Bit(const ChangeSet& s, int i) {
  const std::size_t byte = static_cast<std::size_t>(i / 8);
  return byte < s.size() && (s[byte] & (1u << (i % 8))) != 0;
}

void SetBit(ChangeSet& s, int i) { s[static_cast<std::size_t>(i / 8)] |= static_cast<std::uint8_t>(1u << (i % 8)); }

ChangeSet AllBits(const Fileblock& fb) {
  ChangeSet s(fb.netBlock->slotSize, 0);
  for (int i = 0; i <= fb.numKeys + 1; ++i) SetBit(s, i);
  return s;
}

bool LockOwnSlot(Fileblock& fb) {
  const NetBlock& nb = *fb.netBlock;
  return DriverLock(fb.journalFile, SlotPos(nb, nb.station), nb.slotSize, kSlotTimeout, kLockDelay);
}

bool UnlockOwnSlot(Fileblock& fb) {
  const NetBlock& nb = *fb.netBlock;
  return DriverUnlock(fb.journalFile, SlotPos(nb, nb.station), nb.slotSize);
}

bool LockArea(Fileblock& fb) {
  return DriverLock(fb.journalFile, 3, fb.netBlock->areaLength, kAreaTimeout, kLockDelay);
}

bool UnlockArea(Fileblock& fb) { return DriverUnlock(fb.journalFile, 3, fb.netBlock->areaLength); }

// The slots below and above the own one (either may be empty).
struct Region {
  std::uint32_t at, length;
};
std::array<Region, 2> OtherSlots(const NetBlock& nb) {
  return {Region{3, static_cast<std::uint32_t>(nb.station) * nb.slotSize},
          Region{SlotPos(nb, nb.station + 1), static_cast<std::uint32_t>(nb.stationCount - nb.station) * nb.slotSize}};
}

// Publish: own slot cleared, every other station's slot |= s (slot 0 skipped), in pieces of
// at most 512 bytes; the first piece goes out with the word 2000 in front of it.
IsamCode Publish(Fileblock& fb, const ChangeSet& s, bool all) {
  const NetBlock& nb = *fb.netBlock;
  const int slots = nb.stationCount + 1;
  const int perPiece = std::max(1, 512 / static_cast<int>(nb.slotSize));
  std::vector<std::uint8_t> buf;
  for (int first = 0; first < slots; first += perPiece) {
    const int count = std::min(perPiece, slots - first);
    const std::size_t bytes = static_cast<std::size_t>(count) * nb.slotSize;
    buf.assign(2 + bytes, 0);
    std::uint8_t* piece = buf.data() + 2;
    if (!all) {
      if (IsamCode c = ReadAt(fb.journalFile, SlotPos(nb, first), piece, bytes); !Ok(c)) return c;
    }
    for (int i = 0; i < count; ++i) {
      const int station = first + i;
      if (station == 0) continue;
      std::uint8_t* slot = piece + static_cast<std::size_t>(i) * nb.slotSize;
      for (std::size_t b = 0; b < nb.slotSize; ++b)
        slot[b] = station == nb.station ? 0 : static_cast<std::uint8_t>(all ? s[b] : (slot[b] | s[b]));
    }
    IsamCode c;
    if (first == 0) {
      Put16(buf.data(), kStationAreaValid);
      c = WriteAt(fb.journalFile, 1, buf.data(), buf.size());
    } else {
      c = WriteAt(fb.journalFile, SlotPos(nb, first), piece, bytes);
    }
    if (!Ok(c)) return c;
  }
  return IsamCode::kOk;
}

// The 3-byte head, then the own slot alone: the slots of other readers are theirs.
IsamCode ReadOwnSlot(Fileblock& fb, ChangeSet& slot, bool& valid) {
  const NetBlock& nb = *fb.netBlock;
  std::uint8_t head[3];
  if (IsamCode c = ReadAt(fb.journalFile, 0, head, sizeof head); !Ok(c)) return c;
  valid = Get16(head + 1) == kStationAreaValid;
  if (!valid) return IsamCode::kOk;
  slot.assign(nb.slotSize, 0);
  return ReadAt(fb.journalFile, SlotPos(nb, nb.station), slot.data(), slot.size());
}

// Re-reads what another station changed and forgets the pages of the keys it changed. A
// failure forgets every page of the fileblock and leaves a full reload for the next refresh.
// Before a replay the slot is left alone: the file holds a journal there.
IsamCode ApplyChanges(Fileblock& fb, const ChangeSet& s, bool clearOwnSlot = true) {
  NetBlock& nb = *fb.netBlock;
  if (!Bit(s, fb.numKeys + 1)) return IsamCode::kOk;
  // The notice does not say which records another station wrote: none of the cached is kept.
  DropCachedFile(fb.dataFile);
  IsamCode c = IsamCode::kOk;
  if (!fb.readOnly && clearOwnSlot) {
    const ChangeSet zeros(nb.slotSize, 0);
    c = WriteAt(fb.journalFile, SlotPos(nb, nb.station), zeros.data(), zeros.size());
  }
  for (int i = 0; Ok(c) && i <= fb.numKeys; ++i) {
    if (!Bit(s, i)) continue;
    KeyDescriptor& d = fb.Key(i);
    const std::int32_t size = d.size;
    const std::uint8_t numKeys = fb.numKeys;
    std::uint8_t dirtyByte = 0;
    c = ReadHeader(fb, i, dirtyByte);
    if (Ok(c) && (d.size != size || fb.numKeys != numKeys || d.allocated < 0)) {
      fb.numKeys = numKeys;
      c = IsamCode::kFileDefect;
    }
    if (!Ok(c) || i == 0) continue;
    d.positionMark = false;
    d.headerDirty = false;
    fb.indexRecordsPresent = std::max(fb.indexRecordsPresent, d.allocated);
    DropKeyPages(fb, i);
  }
  if (!Ok(c)) {
    nb.fullReloadPending = true;
    DropPages(fb);
  }
  return c;
}

// Brings the fileblock up to date with what other stations changed. Without the write lock
// the own slot is locked first and stays locked on success (the read lock).
IsamCode Refresh(Fileblock& fb, bool underWriteLock) {
  NetBlock& nb = *fb.netBlock;
  if (!underWriteLock && !LockOwnSlot(fb)) return IsamCode::kAccessUndefined;
  auto releaseSlot = [&] {
    if (!underWriteLock) (void)UnlockOwnSlot(fb);
  };
  ChangeSet slot;
  bool valid = false;
  IsamCode c = ReadOwnSlot(fb, slot, valid);
  if (c == IsamCode::kAccessUndefined) {
    releaseSlot();
    return c;
  }
  if (Ok(c) && valid) {
    {
      // No other writer holds the area now, and this one has changed nothing yet: a dirty byte
      // 1 means a writer ended in the middle of a change. A writer that went on would clear it
      // at its release and hide the damage. The mark a release left (2) is sound, and under
      // the write lock it spares the next change a commit of its own.
      std::uint8_t dirtyByte = 0;
      c = ReadAt(fb.dataFile, 20, &dirtyByte, 1);
      if (Ok(c) && dirtyByte != 0 && dirtyByte != kMarkLeft) c = IsamCode::kFileDefect;
      fb.markLeftSeen = Ok(c) && underWriteLock && dirtyByte == kMarkLeft;
    }
    if (Ok(c) && nb.fullReloadPending) {
      slot = AllBits(fb);
      nb.fullReloadPending = false;
    }
    if (Ok(c)) c = ApplyChanges(fb, slot);
    if (!Ok(c)) releaseSlot();
    return c;
  }
  // The area is not valid: a journal or damage. Repair with every other slot locked.
  IsamClearError();
  std::vector<Region> held;
  auto releaseOthers = [&] {
    for (const Region& r : held) (void)DriverUnlock(fb.journalFile, r.at, r.length);
    held.clear();
  };
  if (!underWriteLock) {
    for (const Region& r : OtherSlots(nb)) {
      if (r.length == 0) continue;
      if (!DriverLock(fb.journalFile, r.at, r.length, 0, 0)) {
        releaseOthers();
        releaseSlot();
        return IsamCode::kLockFailed;
      }
      held.push_back(r);
    }
  }
  // The headers in memory may be stale: take the stored ones before the replay writes them.
  ChangeSet all = AllBits(fb);
  c = ApplyChanges(fb, all, false);
  if (Ok(c)) c = RecoverFileBlock(fb);
  if (Ok(c)) c = ApplyChanges(fb, all);
  if (Ok(c)) {
    if (fb.saveMode && underWriteLock) {
      nb.publishAllPending = true;
    } else {
      c = Publish(fb, all, true);
    }
  }
  releaseOthers();
  if (!Ok(c)) releaseSlot();
  return c;
}

// Writes what this writer changed and marks it for the others. `published` is false when the
// marking itself failed: the caller then keeps the area locked.
IsamCode PublishOnUnlock(Fileblock& fb, bool& published) {
  NetBlock& nb = *fb.netBlock;
  published = true;
  if (fb.saveMode) {
    // Never over a journal that still waits for its replay: it is the only way back.
    if (IsamCode c = CheckRepairPending(fb); !Ok(c)) {
      published = false;
      return c;
    }
    nb.publishAllPending = false;
    fb.Data().headerDirty = false;
    const IsamCode c = Publish(fb, AllBits(fb), true);
    published = Ok(c);
    return c;
  }
  if (!fb.dirty && !nb.publishAllPending) return IsamCode::kOk;
  ChangeSet s(nb.slotSize, 0);
  if (nb.publishAllPending) {
    s = AllBits(fb);
  } else {
    SetBit(s, fb.numKeys + 1);
    for (int i = 0; i <= fb.numKeys; ++i)
      if (fb.Key(i).headerDirty || fb.Key(i).headerWritten) SetBit(s, i);
  }
  nb.publishAllPending = false;
  // Everything else is on the disk before the data file's dirty byte says it is sound. The
  // byte itself need not be committed: lost, it only asks for a needless rebuild. A release
  // that changed the files leaves the mark (2: sound) for the station's next change; one that
  // did not changes the byte only when it writes the header. Under the mark the index file is
  // written but not committed: after a power loss the mark asks for the rebuild, which makes
  // the keys again from the records; it is committed before the mark is taken away.
  const std::uint8_t mark = fb.damaged ? 1 : fb.dirty ? kMarkLeft : 0;
  IsamCode c = FlushAll(fb, false);
  if (Ok(c) && fb.numKeys > 0 && mark != kMarkLeft) c = FlushIndexFile(fb);
  if (Ok(c)) c = FlushDataFile(fb);
  KeyDescriptor& d = fb.Data();
  if (Ok(c) && (d.headerDirty || d.headerWritten)) {
    d.headerDirty = false;
    c = WriteHeader(fb, 0, mark);
    if (!Ok(c)) d.headerDirty = true;
  } else if (Ok(c) && fb.dirty && mark == kMarkLeft) {
    c = WriteAt(fb.dataFile, 20, &mark, 1);
  }
  if (Ok(c) && mark == kMarkLeft) {
    nb.markLeft = true;
    nb.markLeftAt = std::chrono::steady_clock::now();
  }
  // Writes that failed leave the others unable to tell what changed: everything did.
  const IsamCode p = Publish(fb, Ok(c) ? s : AllBits(fb), !Ok(c));
  if (!Ok(p)) {
    published = false;
    return p;
  }
  return c;
}

IsamCode ReleaseWriteLock(Fileblock& fb) {
  NetBlock& nb = *fb.netBlock;
  IsamCode c = IsamCode::kOk;
  if (!fb.readOnly) {
    bool published = true;
    c = PublishOnUnlock(fb, published);
    if (!published) return c;
  }
  if (!UnlockArea(fb)) return IsamCode::kUnlockFailed;
  nb.writeLocked = false;
  fb.dirty = false;
  fb.markLeftSeen = false;
  return c;
}

// Under the whole area's lock (held): the mark a release left becomes 0 (uncommitted, as a
// release writes it) once the index file the releases left uncommitted is on the disk; a 1 (a
// change under way elsewhere cannot be: the lock is ours) and a 0 stay as they are, and so
// does the mark when the commit fails.
void ClearLeftMark(Fileblock& fb) {
  std::uint8_t dirtyByte = 0;
  if (Ok(ReadAt(fb.dataFile, 20, &dirtyByte, 1)) && dirtyByte == kMarkLeft &&
      (fb.numKeys == 0 || Ok(FlushIndexFile(fb)))) {
    const std::uint8_t zero = 0;
    (void)WriteAt(fb.dataFile, 20, &zero, 1);
  }
  fb.netBlock->markLeft = false;
}

// A second or more after this station's release left the mark, with no lock held: takes it
// away when the whole area can be had at once (else a later read lock tries again).
void ClearQuietMark(Fileblock& fb) {
  NetBlock& nb = *fb.netBlock;
  if (!nb.markLeft || nb.writeLocked || nb.readLocked || fb.readOnly || !Shared(fb)) return;
  if (std::chrono::steady_clock::now() - nb.markLeftAt < std::chrono::seconds(1)) return;
  const IsamErrorState before = SaveErrorState();
  if (DriverLock(fb.journalFile, 3, nb.areaLength, 0, 0)) {
    ClearLeftMark(fb);
    (void)UnlockArea(fb);
  }
  RestoreErrorState(before);
}

std::minstd_rand& Random() {
  static std::minstd_rand rng(static_cast<unsigned>(std::random_device{}()) ^ net::StationSeed());
  return rng;
}

}  // namespace

NetBlock* NewNetBlock() {
  void* p = heap::GetMem(sizeof(NetBlock));
  return p ? new (p) NetBlock() : nullptr;
}

void FreeNetBlock(NetBlock* nb) {
  if (!nb) return;
  nb->~NetBlock();
  heap::FreeMem(nb);
}

IsamCode ClaimStation(Fileblock& fb) {
  NetBlock& nb = *fb.netBlock;
  const int count = nb.stationCount;
  if (count < 1) return IsamCode::kNoStation;
  int n = static_cast<int>(Random()() % static_cast<unsigned>(count)) + 1;
  for (int tried = 0; tried < count; ++tried) {
    if (DriverLock(fb.journalFile, kClaimBase - static_cast<std::uint32_t>(n), 1, 0, 0)) {
      nb.station = static_cast<std::uint16_t>(n);
      return IsamCode::kOk;
    }
    n = n == 1 ? count : n - 1;
  }
  return IsamCode::kNoStation;
}

IsamCode ReleaseStation(Fileblock& fb) {
  NetBlock& nb = *fb.netBlock;
  if (nb.station == 0) return IsamCode::kOk;
  if (!DriverUnlock(fb.journalFile, kClaimBase - nb.station, 1)) return IsamCode::kReleaseFailed;
  nb.station = 0;
  return IsamCode::kOk;
}

bool ExclusiveTest(Fileblock& fb) {
  if (!DriverLock(fb.journalFile, kExclusiveOffset, kExclusiveLength, 0, 0)) return false;
  (void)DriverUnlock(fb.journalFile, kExclusiveOffset, kExclusiveLength);
  return true;
}

IsamCode PublishAll(Fileblock& fb) { return Publish(fb, AllBits(fb), true); }

IsamCode NetReadLock(Fileblock& fb) {
  NetBlock* nb = fb.netBlock;
  if (!nb || nb->lockFree || nb->readLocked) return IsamCode::kOk;
  if (!Shared(fb)) {
    nb->writeLocked = false;
    nb->readLocked = true;
    return IsamCode::kOk;
  }
  if (nb->writeLocked) {
    if (IsamCode c = ReleaseWriteLock(fb); !Ok(c)) return c;
  }
  ClearQuietMark(fb);
  const IsamCode c = Refresh(fb, false);
  if (c == IsamCode::kAccessUndefined) return IsamCode::kReadLockFailed;
  if (Ok(c)) nb->readLocked = true;
  return c;
}

IsamCode NetLock(Fileblock& fb) {
  NetBlock* nb = fb.netBlock;
  if (!nb || nb->lockFree || nb->writeLocked) return IsamCode::kOk;
  if (!Shared(fb)) {
    nb->readLocked = false;
    nb->writeLocked = true;
    return IsamCode::kOk;
  }
  if (nb->readLocked) {
    if (!UnlockOwnSlot(fb)) return IsamCode::kUnlockFailed;
    nb->readLocked = false;
  }
  if (!LockArea(fb)) return IsamCode::kLockFailed;
  IsamCode c = Refresh(fb, true);
  if (Ok(c) && fb.saveMode) {
    c = CheckRepairPending(fb);
    if (Ok(c)) c = TruncateJournal(fb);   // a fresh journal over the station area
  }
  if (!Ok(c)) {
    (void)UnlockArea(fb);
    return c;
  }
  nb->writeLocked = true;
  for (KeyDescriptor& d : fb.keys) d.headerWritten = false;
  return IsamCode::kOk;
}

IsamCode NetUnlock(Fileblock& fb) {
  NetBlock* nb = fb.netBlock;
  if (!nb || nb->lockFree) return IsamCode::kOk;
  if (!Shared(fb)) {
    nb->readLocked = nb->writeLocked = false;
    return IsamCode::kOk;
  }
  if (nb->readLocked) {
    if (!UnlockOwnSlot(fb)) return IsamCode::kUnlockFailed;
    nb->readLocked = false;
  }
  if (nb->writeLocked) return ReleaseWriteLock(fb);
  return IsamCode::kOk;
}

IsamCode TakeTemporaryReadLock(Fileblock& fb) {
  NetBlock& nb = *fb.netBlock;
  if (Shared(fb)) {
    ClearQuietMark(fb);
    if (IsamCode c = Refresh(fb, false); !Ok(c)) return c;
  }
  nb.temporaryReadLock = true;
  return IsamCode::kOk;
}

IsamCode ReleaseTemporaryReadLock(Fileblock& fb) {
  NetBlock* nb = fb.netBlock;
  if (!nb || !nb->temporaryReadLock) return IsamCode::kOk;
  if (Shared(fb) && !UnlockOwnSlot(fb)) return IsamCode::kReleaseFailed;
  nb->temporaryReadLock = false;
  return IsamCode::kOk;
}

void TakeAwayLeftMark(Fileblock& fb) {
  NetBlock* nb = fb.netBlock;
  if (!nb || nb->lockFree || fb.readOnly || !Shared(fb) || nb->writeLocked || nb->readLocked) return;
  const IsamErrorState before = SaveErrorState();
  // Read first without the lock: only a mark that is there is worth waiting for the area.
  std::uint8_t dirtyByte = 0;
  if (Ok(ReadAt(fb.dataFile, 20, &dirtyByte, 1)) && dirtyByte == kMarkLeft && LockArea(fb)) {
    ClearLeftMark(fb);
    (void)UnlockArea(fb);
  }
  RestoreErrorState(before);
}

bool IsRecordLocked(const Fileblock& fb, std::int32_t ref) {
  const NetBlock* nb = fb.netBlock;
  return nb && std::find(nb->recordLocks.begin(), nb->recordLocks.end(), ref) != nb->recordLocks.end();
}

IsamCode ReleaseRecordLocks(Fileblock& fb) {
  NetBlock* nb = fb.netBlock;
  if (!nb) return IsamCode::kOk;
  while (!nb->recordLocks.empty()) {
    const std::int32_t ref = nb->recordLocks.back();
    const std::int64_t pos = static_cast<std::int64_t>(ref) * fb.Data().size;
    if (!DriverUnlock(fb.dataFile, static_cast<std::uint32_t>(pos), 4)) return IsamCode::kRecordUnlockFailed;
    nb->recordLocks.pop_back();
  }
  return IsamCode::kOk;
}

}  // namespace lettrium::engine
