// engine/fileblock.cpp: headers, the dirty mark, free chains and the open list.
#include "engine/fileblock.h"

#include <algorithm>
#include <cstring>

#include "engine/record_cache.h"

namespace lettrium::engine {

namespace {
// Holds plain pointers and owns nothing: a fileblock has to be removed before it is destroyed.
std::vector<Fileblock*> openList;
}  // namespace

// Entry 0 is the data file, so n keys take n + 1 entries. The old table is replaced, so references
// into it, such as those from Key(), are no longer valid afterwards.
IsamCode AllocKeyDescriptors(Fileblock& fb, int numKeys) {
  const std::size_t need = (static_cast<std::size_t>(numKeys) + 1) * (4 + kKeyDescriptorBytes);
  // Asks for the accounted cost and the real size together: for 3 keys the accounted part is 4 *
  // 82 = 328 bytes. The allocation can still fail after this test, hence the catch below.
  if (heap::MaxAvail() < need + sizeof(KeyDescriptor) * (numKeys + 1)) return IsamCode::kNoMemoryKeys;
  try {
    fb.keys.assign(static_cast<std::size_t>(numKeys) + 1, KeyDescriptor{});
  } catch (const std::bad_alloc&) {
    fb.keys.clear();
    return IsamCode::kNoMemoryKeys;
  }
  return IsamCode::kOk;
}

// Fills an image in memory and writes nothing. Clearing it first gives the data header its 7
// trailing zero bytes.
void BuildHeader(Fileblock& fb, int key, std::uint8_t (&image)[kHeaderImageBytes]) {
  std::memset(image, 0, sizeof image);
  const KeyDescriptor& d = fb.Key(key);
  Put32(image + 0, d.firstFree);
  Put32(image + 4, d.numberFree);
  Put32(image + 8, d.allocated);
  Put32(image + 12, d.size);
  if (key == 0) {
    Put32(image + 16, fb.numKeys);
    // The image always carries a clean mark; WriteHeader puts in the real one.
    image[20] = 0;
  } else {
    Put32(image + 16, d.root);
    image[20] = d.duplicates ? 1 : 0;
    image[21] = 0;
    Put32(image + 22, d.keysStored);
    Put16(image + 26, d.itemsPerPage);
  }
}

// The descriptor's keyOffset must be set beforehand, since it tells where the key header lies and
// is not stored in it. The dirty byte is set only for key 0. A failed read returns before any
// field changes.
IsamCode ReadHeader(Fileblock& fb, int key, std::uint8_t& dirtyByte) {
  std::uint8_t image[kHeaderImageBytes];
  KeyDescriptor& d = fb.Key(key);
  if (key == 0) {
    if (IsamCode c = ReadAt(fb.dataFile, 0, image, kDataHeaderBytes); !Ok(c)) return c;
  } else {
    if (IsamCode c = ReadAt(fb.indexFile, d.keyOffset, image, kKeyHeaderBytes); !Ok(c)) return c;
  }
  d.firstFree = Get32(image + 0);
  d.numberFree = Get32(image + 4);
  d.allocated = Get32(image + 8);
  d.size = Get32(image + 12);
  if (key == 0) {
    fb.numKeys = image[16];
    dirtyByte = image[20];
  } else {
    d.root = Get32(image + 16);
    d.duplicates = image[20] != 0;
    d.keysStored = Get32(image + 22);
    d.itemsPerPage = Get16(image + 26);
    if (d.itemsPerPage == 0) d.itemsPerPage = kItemsPerPage;
  }
  return IsamCode::kOk;
}

// Only the data header has a dirty byte, so for a key the argument is ignored. Nothing is
// committed here, and headerWritten is set even if the write then fails.
IsamCode WriteHeader(Fileblock& fb, int key, std::uint8_t dirtyByte) {
  std::uint8_t image[kHeaderImageBytes];
  BuildHeader(fb, key, image);
  KeyDescriptor& d = fb.Key(key);
  d.headerWritten = true;
  if (key == 0) {
    // The mark is the last of the 21 header bytes, so the header and its mark go out in a single
    // write.
    image[20] = dirtyByte;
    return WriteAt(fb.dataFile, 0, image, kDataHeaderBytes);
  }
  return WriteAt(fb.indexFile, d.keyOffset, image, kKeyHeaderBytes);
}

IsamCode MarkDirty(Fileblock& fb) {
  // Later changes return here at once; the mark is written for the first change only.
  if (fb.dirty) return IsamCode::kOk;
  if (!fb.saveMode) {
    const std::uint8_t one = 1;
    if (IsamCode c = WriteAt(fb.dataFile, 20, &one, 1); !Ok(c)) return c;
    // Over the mark a release left on the disk, the byte 1 needs no commit of its own.
    if (!fb.markLeftSeen) {
      if (IsamCode c = FileFlush(fb.dataFile); !Ok(c)) return c;
    }
  }
  // Set only after the steps above succeeded, so after a failure the next change tries the mark
  // again. In save mode this flag is all that changes.
  fb.dirty = true;
  return IsamCode::kOk;
}

IsamCode FlushDataHeader(Fileblock& fb) {
  KeyDescriptor& d = fb.Data();
  // Outside save mode the header is written even if none of its fields changed, because the mark
  // on the disk has to be taken back.
  if (d.headerDirty || !fb.saveMode) {
    d.headerDirty = false;
    const std::uint8_t mark = fb.damaged ? 1 : 0;
    if (IsamCode c = WriteHeader(fb, 0, mark); !Ok(c)) {
      // The flag was cleared ahead of the write; setting it again lets the next flush repeat the
      // write.
      d.headerDirty = true;
      return c;
    }
    if (!fb.saveMode && mark == 0) fb.dirty = false;
  }
  return FlushDataFile(fb);
}

IsamCode FlushDataFile(Fileblock& fb) { return FileFlush(fb.dataFile); }
IsamCode FlushIndexFile(Fileblock& fb) { return FileFlush(fb.indexFile); }

namespace {

bool Holding(const Fileblock& fb) { return fb.saveMode && fb.updateDepth > 0; }

// Whether the held writes cover [pos, pos + count) completely.
bool Covered(const Fileblock& fb, std::int64_t pos, std::size_t count) {
  std::int64_t at = pos;
  const std::int64_t end = pos + static_cast<std::int64_t>(count);
  // The writes are held in order of arrival, not of position, so one pass may not be enough. With
  // [200, 300) held before [100, 200), a test of [100, 300) reaches 200 in the first pass and 300
  // in the second. A pass that gains nothing ends the search.
  for (bool grew = true; grew && at < end;) {
    grew = false;
    for (const PendingWrite& w : fb.pendingWrites) {
      const std::int64_t wEnd = w.pos + static_cast<std::int64_t>(w.bytes.size());
      if (w.pos <= at && wEnd > at) {
        at = wEnd;
        grew = true;
      }
    }
  }
  return at >= end;
}

}  // namespace

IsamCode ReadData(Fileblock& fb, std::int64_t pos, void* buffer, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  // With nothing held back, the file and its cache give the whole answer.
  if (!Holding(fb) || fb.pendingWrites.empty()) return CachedReadAt(fb.dataFile, pos, out, count);
  if (IsamCode c = CachedReadAt(fb.dataFile, pos, out, count); !Ok(c)) {
    // A record this update appended is not in the file yet.
    if (!Covered(fb, pos, count)) return c;
    // The failed read may have left part of its data in the buffer. The held writes cover the
    // whole range, so the loop below fills every byte.
    std::memset(out, 0, count);
  }
  const std::int64_t end = pos + static_cast<std::int64_t>(count);
  for (const PendingWrite& w : fb.pendingWrites) {   // in order: the last write wins
    // Only the overlap is copied. Reading [100, 150) over a write of [120, 200) gives from 120 and
    // to 150: 30 bytes from the start of the write go to out + 20.
    const std::int64_t from = std::max(pos, w.pos);
    const std::int64_t to = std::min(end, w.pos + static_cast<std::int64_t>(w.bytes.size()));
    if (from < to) std::memcpy(out + (from - pos), w.bytes.data() + (from - w.pos), static_cast<std::size_t>(to - from));
  }
  return IsamCode::kOk;
}

IsamCode WriteData(Fileblock& fb, std::int64_t pos, const void* buffer, std::size_t count) {
  if (!Holding(fb)) return WriteAt(fb.dataFile, pos, buffer, count);
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  // The bytes are copied, so the caller may reuse its buffer at once. kOk means only that the
  // write is held: a full disk cannot show here.
  fb.pendingWrites.push_back({pos, std::vector<std::uint8_t>(in, in + count)});
  return IsamCode::kOk;
}

// The widening comes before the multiplication, so a large slot number does not overflow 32 bits.
// With two keys of page sizes 1184 and 1804, S is 2988, and page 3 of key 2 lies at 3 * 2988 +
// 1184 = 10148.
std::int64_t SlotPos(const Fileblock& fb, int key, std::int32_t ref) {
  if (key == 0) return static_cast<std::int64_t>(ref) * fb.keys[0].size;
  return static_cast<std::int64_t>(ref) * fb.indexRecordSize + fb.keys[static_cast<std::size_t>(key)].keyOffset;
}

namespace {

// A free chain that disagrees with its count is damage to the files, as the open would find it:
// the fileblock is never again marked clean, so the next open asks for the rebuild (10010).
IsamCode ChainDamaged(Fileblock& fb) {
  // The latch is set first, so even if the write below fails, a later FlushDataHeader that writes
  // the header puts out 1 and not 0.
  fb.damaged = true;
  const std::uint8_t one = 1;
  // Uses WriteAt and not WriteData, so the mark goes to the file even while an update holds its
  // data writes back. Failures are passed over because the caller gets kFileDefect either way.
  if (Ok(WriteAt(fb.dataFile, 20, &one, 1))) (void)FileFlush(fb.dataFile);
  return IsamCode::kFileDefect;
}

}  // namespace

// Only the number is handed out. A slot from the chain still has the link in its first 4 bytes,
// and an appended data record is not written here, so the caller has to write the slot.
IsamCode AllocSlot(Fileblock& fb, std::int32_t& ref, int key, bool appendOnly) {
  KeyDescriptor& d = fb.Key(key);
  d.headerDirty = true;
  if (d.firstFree == -1 || appendOnly) {
    // A slot that would end past 2^31 - 1 bytes cannot be addressed: refuse it.
    const std::int64_t slotBytes = key == 0 ? d.size : fb.indexRecordSize;
    // The new slot is allocated + 1 and ends just before slot allocated + 2. With 9 records of 100
    // bytes, record 10 takes bytes 1000 to 1099, and 11 * 100 - 1 = 1099.
    if ((static_cast<std::int64_t>(d.allocated) + 2) * slotBytes - 1 > kMaxFilePos) return IsamCode::kWriteError;
    d.slotReused = false;
    d.allocated += 1;
    ref = d.allocated;
    // All keys share the index records, so the file grows only when this key passes the longest
    // one. With 5 present, a key going from 3 to 4 pages finds its space there; one going from 5
    // to 6 adds a record at 6 * S.
    if (key != 0 && d.allocated > fb.indexRecordsPresent) {
      const std::int64_t pos = static_cast<std::int64_t>(fb.indexRecordsPresent + 1) * fb.indexRecordSize;
      if (IsamCode c = ZeroFill(fb.indexFile, pos, fb.indexRecordSize); !Ok(c)) {
        // Takes the count back so that the number can be given out again. ref has been set already
        // and means nothing after a failure.
        d.allocated -= 1;
        return c;
      }
      fb.indexRecordsPresent += 1;
    }
    return IsamCode::kOk;
  }
  const std::int32_t head = d.firstFree;
  // The head is checked before its position is used for a read.
  if (head < 1 || head > d.allocated || d.numberFree < 1) return ChainDamaged(fb);   // (1)
  std::uint8_t link[4];
  const std::int64_t at = SlotPos(fb, key, head);
  if (IsamCode c = key == 0 ? ReadData(fb, at, link, 4) : ReadAt(fb.indexFile, at, link, 4); !Ok(c)) return c;
  const std::int32_t next = Get32(link);
  if (next != -1 && (next < 1 || next > d.allocated || next == head)) return ChainDamaged(fb);   // (2)
  // Count and chain must end together: 3 free slots with a link of -1, or 1 free slot with a
  // further link, are both damage.
  if ((d.numberFree == 1) != (next == -1)) return ChainDamaged(fb);                            // (3)
  // The chain fields change only from here on, so a failed read or check above leaves the chain as
  // it was.
  ref = head;
  d.firstFree = next;
  d.slotReused = true;
  d.numberFree -= 1;
  return IsamCode::kOk;
}

// The slot must be allocated and in use; this is not checked here. Freed slots are taken again
// last in, first out: with a chain 7, 3, freeing 5 writes 7 into slot 5 and makes 5 the head.
IsamCode FreeSlot(Fileblock& fb, std::int32_t ref, int key) {
  KeyDescriptor& d = fb.Key(key);
  d.headerDirty = true;
  std::uint8_t link[4];
  Put32(link, d.firstFree);
  const std::int64_t at = SlotPos(fb, key, ref);
  // The link is written before the head moves, so a failed write leaves the old chain whole.
  if (IsamCode c = key == 0 ? WriteData(fb, at, link, 4) : WriteAt(fb.indexFile, at, link, 4); !Ok(c)) return c;
  d.firstFree = ref;
  d.numberFree += 1;
  return IsamCode::kOk;
}

// Only reports: unlike AllocSlot, it neither sets the damaged latch nor marks the file.
IsamCode CheckFreeChain(Fileblock& fb, int key) {
  KeyDescriptor& d = fb.Key(key);
  if (d.numberFree < 0) return IsamCode::kConsistency;
  std::int32_t at = d.firstFree;
  // Indexed directly by slot number, so entry 0 stays unused. A slot met twice ends the walk,
  // which limits it to allocated steps however large the count is.
  std::vector<bool> seen(static_cast<std::size_t>(std::max(d.allocated, 0)) + 1, false);
  for (std::int32_t n = 0; n < d.numberFree; ++n) {
    if (at < 1 || at > d.allocated || seen[static_cast<std::size_t>(at)]) return IsamCode::kConsistency;
    seen[static_cast<std::size_t>(at)] = true;
    std::uint8_t link[4];
    const std::int64_t pos = SlotPos(fb, key, at);
    if (IsamCode c = key == 0 ? ReadData(fb, pos, link, 4) : ReadAt(fb.indexFile, pos, link, 4); !Ok(c)) return c;
    at = Get32(link);
  }
  // A chain longer than its count still points to a slot here. One that ends too early has failed
  // in the loop, where -1 is below 1. A count of 0 requires an empty chain.
  return at == -1 ? IsamCode::kOk : IsamCode::kConsistency;
}

// The list does not look for duplicates, so a fileblock is to be added once for each open.
IsamCode AddOpenFileBlock(Fileblock* fb) {
  if (heap::MaxAvail() < kOpenNodeBytes) return IsamCode::kNoMemoryOpen;
  openList.push_back(fb);
  return IsamCode::kOk;
}

void RemoveOpenFileBlock(Fileblock* fb) {
  // Keeps the order of the others; a pointer that is not in the list changes nothing.
  openList.erase(std::remove(openList.begin(), openList.end(), fb), openList.end());
}

bool IsOpenFileBlock(const Fileblock* fb) {
  // Compares addresses without following the pointer, so it can also be asked about a fileblock
  // that is already gone.
  return std::find(openList.begin(), openList.end(), fb) != openList.end();
}

// This is the live list, not a copy: adding or removing a fileblock while looping over it
// invalidates the loop's iterators.
const std::vector<Fileblock*>& OpenFileBlocks() { return openList; }

}  // namespace lettrium::engine
