// engine/scan_buffers.cpp: the read-ahead and write-behind buffers of the rebuild.
#include "engine/scan_buffers.h"

#include <algorithm>
#include <cstring>

#include "engine/read_ahead.h"
#include "engine/records.h"
#include "platform/heap/heap.h"

namespace lettrium::engine {

namespace {

// Two records of 16,383 bytes, the longest target record ScanBufferOpen accepts, fill this
// exactly.
constexpr std::size_t kMaxScanBytes = 32766;

// The window holds records first to first + held - 1, and record n starts at byte n * recordLength
// of the file, so the scan starts at record 1. With held 0 it is empty and first is the record the
// next refill starts from.
struct ReadAhead {
  std::int32_t recordLength = 0;
  std::uint8_t* buffer = nullptr;
  std::int32_t capacity = 0;
  std::int32_t first = 1;
  std::int32_t held = 0;
};

// nextRef is the number the oldest waiting record will get in the file, so the next record added
// becomes nextRef + count. That sum stays the same across a write-out, and AddVarRecBuffered
// relies on this for its links.
struct WriteBehind {
  Fileblock* fb = nullptr;
  std::int32_t recordLength = 0;
  std::uint8_t* buffer = nullptr;
  std::int32_t capacity = 0;
  std::int32_t nextRef = 1;
  std::int32_t count = 0;
};

ReadAhead* readAhead = nullptr;
WriteBehind* writeBehind = nullptr;
// Kept because ReleaseScanMemory returns a plain bool: it tells a failed write-out from having
// nothing left to release.
IsamCode lastFailure = IsamCode::kOk;
heap::Block section;   // one section of a chain being gathered


// Records of `length` that fit the free heap (at most 32,766 bytes); 0 when fewer than two.
std::int32_t CapacityFor(std::int32_t length) {
  const std::size_t bytes = std::min(heap::MaxAvail(), kMaxScanBytes);
  // For records of 100 bytes and enough free heap this gives 32,766 / 100 = 327.
  const std::int32_t capacity = static_cast<std::int32_t>(bytes / static_cast<std::size_t>(length));
  return capacity < 2 ? 0 : capacity;
}

// The records of `length` a wide read window holds: up to kReadAheadBytes, at most a quarter of
// the free heap beyond kReadAheadKeepFree (the work that follows, a sort, needs the rest more);
// 0 when that is no more than the ordinary buffer.
std::int32_t WideCapacityFor(std::int32_t length) {
  const std::size_t largest = heap::MaxAvail();
  if (largest <= kReadAheadKeepFree) return 0;
  const std::size_t bytes = std::min((largest - kReadAheadKeepFree) / 4, kReadAheadBytes);
  if (bytes <= kMaxScanBytes) return 0;
  return static_cast<std::int32_t>(bytes / static_cast<std::size_t>(length));
}

// Appends the waiting records in one write. The counters move after the write has succeeded, so a
// failure keeps the records waiting and a repeated call writes them to the same position. With
// nextRef 1, 327 records of 100 bytes go to byte 100, and nextRef becomes 328.
IsamCode WriteOut() {
  WriteBehind& w = *writeBehind;
  if (w.count == 0) return IsamCode::kOk;
  Fileblock& fb = *w.fb;
  if (IsamCode c = MarkDirty(fb); !Ok(c)) return c;
  const std::int64_t pos = static_cast<std::int64_t>(w.nextRef) * w.recordLength;
  const std::size_t bytes = static_cast<std::size_t>(w.count) * static_cast<std::size_t>(w.recordLength);
  if (IsamCode c = WriteAt(fb.dataFile, pos, w.buffer, bytes); !Ok(c)) return c;
  fb.Data().allocated += w.count;
  fb.Data().headerDirty = true;
  w.nextRef += w.count;
  w.count = 0;
  return IsamCode::kOk;
}

// The number of records k that a release drops from a buffer of `capacity` records of `length`.
std::int32_t Shrunk(std::int32_t capacity, std::int32_t length) {
  // The fewest records that make up at least 1,024 bytes: 11 for a length of 100, so a capacity of
  // 327 shrinks to 316. The result is the capacity left, and 0 tells the caller to give up the
  // buffer altogether.
  const std::int32_t k = 1023 / length + 1;
  const std::int32_t left = capacity - k;
  if (left < 2 || static_cast<std::int64_t>(left) * length < 1024) return 0;
  return left;
}

void FreeReadAhead() {
  if (!readAhead) return;
  heap::FreeMem(readAhead->buffer);
  delete readAhead;
  readAhead = nullptr;
}

// Records still waiting are dropped with the buffer, so WriteOut has to come first where they
// matter.
void FreeWriteBehind() {
  if (!writeBehind) return;
  heap::FreeMem(writeBehind->buffer);
  delete writeBehind;
  writeBehind = nullptr;
}

// The largest number of sections a record can take: one full first section and later ones
// for the rest of 65,520 bytes.
std::int32_t MaxSections(std::int32_t sectionLength) {
  // The later sections are rounded up: for sections of 100 bytes, 94 go into the first and the
  // other 65,426 need 704 sections of 93, which makes 705.
  const std::int32_t firstBytes = sectionLength - 6, laterBytes = sectionLength - 7;
  return 1 + (kLargestVarRecord - firstBytes + laterBytes - 1) / laterBytes;
}

}  // namespace

void ScanBufferOpen(std::int32_t readLength, Fileblock* target, bool wideRead) {
  FreeReadAhead();
  FreeWriteBehind();
  lastFailure = IsamCode::kOk;
  // The target must be empty because nextRef starts at 1 and the write position is computed from
  // it. The write-behind buffer takes its memory first; the read-ahead buffer is sized from what
  // is then left.
  if (target && target->Data().size >= 1 && target->Data().size <= 16383 && target->Data().allocated == 0 &&
      heap::MaxAvail() >= 20) {
    const std::int32_t length = target->Data().size;
    if (const std::int32_t capacity = CapacityFor(length); capacity > 0) {
      if (void* p = heap::GetMem(static_cast<std::size_t>(capacity) * static_cast<std::size_t>(length))) {
        writeBehind = new WriteBehind{target, length, static_cast<std::uint8_t*>(p), capacity, 1, 0};
      }
    }
  }
  if (readLength > 0 && heap::MaxAvail() >= 16) {
    std::int32_t capacity = wideRead ? WideCapacityFor(readLength) : 0;
    if (capacity == 0) capacity = CapacityFor(readLength);
    if (capacity > 0) {
      if (void* p = heap::GetMem(static_cast<std::size_t>(capacity) * static_cast<std::size_t>(readLength))) {
        readAhead = new ReadAhead{readLength, static_cast<std::uint8_t*>(p), capacity, 1, 0};
      }
    }
  }
}

IsamCode ScanBufferClose() {
  FreeReadAhead();
  section = heap::Block();
  IsamCode c = IsamCode::kOk;
  // The buffer is freed even when this fails, so the returned code is the caller's one sign that
  // the last records did not reach the file.
  if (writeBehind) c = WriteOut();
  FreeWriteBehind();
  return c;
}

// Moves the window forward only, and only when pos lies within one capacity after its end. With
// 327 records of 100 bytes held from record 1, bytes 100 to 32,799 come from memory, a read
// starting at 32,800 to 65,499 refills, and one before or beyond goes straight to the file and
// leaves the window where it is.
IsamCode ReadAtBuffered(DosFileRec& file, std::int64_t pos, std::size_t count, void* buffer) {
  if (!readAhead) return ReadAt(file, pos, buffer, count);
  ReadAhead& r = *readAhead;
  const std::int64_t length = r.recordLength;
  const std::int64_t start = r.first * length;
  const std::int64_t end = (static_cast<std::int64_t>(r.first) + r.held) * length;
  const std::int64_t want = static_cast<std::int64_t>(count);
  if (pos < start) return ReadAt(file, pos, buffer, count);
  if (pos < end) {
    if (pos + want > end) return ReadAt(file, pos, buffer, count);
    std::memcpy(buffer, r.buffer + (pos - start), count);
    return IsamCode::kOk;
  }
  if (pos >= (static_cast<std::int64_t>(r.first) + r.held + r.capacity) * length) {
    return ReadAt(file, pos, buffer, count);
  }
  // Refill with the whole records that follow the buffered ones.
  std::int64_t size = 0;
  if (IsamCode c = FileSize(file, size); !Ok(c)) return c;
  // A partial record at the end of the file is not counted, and a file that ends before the window
  // gives 0.
  const std::int64_t records = std::clamp<std::int64_t>((size - end) / length, 0, r.capacity);
  // The window is moved and emptied before the read, so a failed read cannot leave old bytes that
  // would pass for the new records.
  r.first += r.held;
  r.held = 0;
  if (records > 0) {
    if (IsamCode c = ReadAt(file, end, r.buffer, static_cast<std::size_t>(records * length)); !Ok(c)) return c;
    r.held = static_cast<std::int32_t>(records);
  }
  const std::int64_t newEnd = end + records * length;
  if (pos + want > newEnd) return ReadAt(file, pos, buffer, count);
  std::memcpy(buffer, r.buffer + (pos - end), count);
  return IsamCode::kOk;
}

// Works in two passes: it looks for a first section by its status alone, then follows the links
// from there. ref stays unchanged until a record is found.
IsamCode ReadNextVarRec(DosFileRec& file, std::int32_t sectionLength, std::int32_t lastRef,
                        std::int32_t& ref, void* buffer, std::int32_t bufferSize, bool& complete,
                        std::int32_t& length) {
  complete = false;
  length = 0;
  const std::int64_t l = sectionLength;
  std::int32_t n = ref;
  std::uint8_t status[4];
  for (;;) {
    if (n >= lastRef) return IsamCode::kOk;
    ++n;
    IsamCode c = ReadAtBuffered(file, n * l, 4, status);
    // A file that ends before lastRef ends the scan like the last record does, with complete false
    // and length 0.
    if (c == IsamCode::kReadError) return IsamCode::kOk;
    if (!Ok(c)) return c;
    // Later sections carry 1 in byte 0, so their status is not 0 and the search steps over them,
    // as it does over deleted records.
    if (Get32(status) == 0) break;
  }
  complete = true;
  // One before the record found, so that a call that ends for want of memory or buffer space finds
  // the same record again.
  ref = n - 1;
  if (section.Size() < static_cast<std::size_t>(sectionLength)) {
    section = heap::Block();
    section = heap::Block(static_cast<std::size_t>(sectionLength));
    if (!section.Ok()) return kNoWorkBuffers;
  }
  std::uint8_t* s = section.Data();
  auto* out = static_cast<std::uint8_t*>(buffer);
  // Bounds the walk when links form a circle; sections with a count of 0 would never push the
  // total over its limit.
  const std::int32_t limit = MaxSections(sectionLength);
  std::int32_t total = 0, at = n;
  for (std::int32_t i = 0;; ++i) {
    // A damaged chain is passed over as a whole: the scan reads on after its first section.
    if (i >= limit) {
      ref = n;
      return kChainDamaged;
    }
    if (IsamCode c = ReadAtBuffered(file, at * l, static_cast<std::size_t>(sectionLength), s); !Ok(c)) {
      if (c == IsamCode::kReadError) ref = n;
      return c;
    }
    const std::int32_t count = Get16(s + sectionLength - 6);
    const std::int32_t link = Get32(s + sectionLength - 4);
    const std::int32_t offset = i == 0 ? 0 : 1;
    if ((i > 0 && s[0] != 1) || count > sectionLength - 6 - offset || link < 0 || link > lastRef ||
        total + count > kLargestVarRecord) {
      ref = n;
      return kChainDamaged;
    }
    // Once a section does not fit, copying stops for good but the walk goes on to add up the
    // length. With sections of 100 bytes, a 200-byte record is split 94, 93 and 13; a 150-byte
    // buffer gets the first part, and length comes back as 200.
    if (complete && total + count <= bufferSize) {
      std::memcpy(out + total, s + offset, static_cast<std::size_t>(count));
    } else {
      complete = false;
    }
    total += count;
    if (link == 0) break;
    at = link;
  }
  length = total;
  if (complete) ref = n;
  return IsamCode::kOk;
}

IsamCode AddRecordBuffered(Fileblock& fb, const void* record) {
  if (!writeBehind || writeBehind->fb != &fb) {
    std::int32_t ref = 0;
    return AddRec(fb, ref, record);
  }
  WriteBehind& w = *writeBehind;
  // The full buffer is written out before the new record is taken in, so if that fails the new
  // record has not been added. An ok result may mean that the record is merely waiting; its write
  // error can surface in a later call or at ScanBufferClose.
  if (w.count == w.capacity) {
    if (IsamCode c = WriteOut(); !Ok(c)) return c;
  }
  std::memcpy(w.buffer + static_cast<std::size_t>(w.count) * static_cast<std::size_t>(w.recordLength), record,
              static_cast<std::size_t>(w.recordLength));
  ++w.count;
  return IsamCode::kOk;
}

IsamCode AddVarRecBuffered(Fileblock& fb, const void* record, std::int32_t length) {
  const bool buffered = writeBehind && writeBehind->fb == &fb;
  const std::int32_t l = buffered ? writeBehind->recordLength : fb.Data().size;
  if (l < kMinRecordLength) return IsamCode::kBadRecordLength;
  if (section.Size() < static_cast<std::size_t>(l)) {
    section = heap::Block();
    section = heap::Block(static_cast<std::size_t>(l));
    if (!section.Ok()) return kNoWorkBuffers;
  }
  std::uint8_t* s = section.Data();
  const auto* in = static_cast<const std::uint8_t*>(record);
  std::int32_t done = 0;
  bool first = true;
  // A record of 0 bytes is one empty section.
  while (first || done < length) {
    // Clears the status of a first section and whatever the previous section left behind a short
    // last part.
    std::memset(s, 0, static_cast<std::size_t>(l));
    const std::int32_t offset = first ? 0 : 1;
    const std::int32_t take = std::min(length - done, l - 6 - offset);
    if (!first) s[0] = 1;
    std::memcpy(s + offset, in + done, static_cast<std::size_t>(take));
    done += take;
    std::int32_t link = 0;
    if (done < length) {
      // The link is stored before the next section exists, so its number is worked out ahead: this
      // section becomes nextRef + count and the next one follows it. For the first section of an
      // empty target that is 1 + 0 + 1 = 2.
      link = buffered ? writeBehind->nextRef + writeBehind->count + 1 : fb.Data().allocated + 2;
    }
    Put16(s + l - 6, static_cast<std::uint16_t>(take));
    Put32(s + l - 4, link);
    if (IsamCode c = AddRecordBuffered(fb, s); !Ok(c)) return c;
    first = false;
  }
  return IsamCode::kOk;
}

void RewindReadBuffer() {
  // A window that already starts at record 1 keeps its contents, which saves reading them again.
  if (readAhead && readAhead->first != 1) {
    readAhead->first = 1;
    readAhead->held = 0;
  }
}

void MarkBufferedDeleted(std::int32_t ref) {
  if (readAhead && ref >= readAhead->first && ref < readAhead->first + readAhead->held) {
    // A first byte of 1 makes the status nonzero, so ReadNextVarRec skips the buffered copy.
    readAhead->buffer[static_cast<std::size_t>(ref - readAhead->first) *
                      static_cast<std::size_t>(readAhead->recordLength)] = 1;
  }
}

bool ReleaseScanMemory() {
  if (readAhead) {
    // A wide window first falls back to the ordinary buffer at once, then shrinks as that does.
    const std::int32_t length = readAhead->recordLength;
    const bool wide = static_cast<std::size_t>(readAhead->capacity) * static_cast<std::size_t>(length) > kMaxScanBytes;
    const std::int32_t ordinary = static_cast<std::int32_t>(kMaxScanBytes / static_cast<std::size_t>(length));
    const std::int32_t capacity = wide ? (ordinary < 2 ? 0 : ordinary) : Shrunk(readAhead->capacity, length);
    // The old block goes back before the smaller one is requested. The records in it are lost,
    // hence the window is reset to empty below; they can still be read from the file.
    heap::FreeMem(readAhead->buffer);
    readAhead->buffer = nullptr;
    if (capacity > 0) {
      readAhead->buffer = static_cast<std::uint8_t*>(
          heap::GetMem(static_cast<std::size_t>(capacity) * static_cast<std::size_t>(readAhead->recordLength)));
    }
    if (!readAhead->buffer) {
      FreeReadAhead();
    } else {
      readAhead->capacity = capacity;
      readAhead->first = 1;
      readAhead->held = 0;
    }
    return true;
  }
  if (writeBehind) {
    // These records exist nowhere else, so they must be written before the buffer is freed. On
    // failure the buffer stays as it was.
    if (IsamCode c = WriteOut(); !Ok(c)) {
      lastFailure = c;
      return false;
    }
    const std::int32_t capacity = Shrunk(writeBehind->capacity, writeBehind->recordLength);
    heap::FreeMem(writeBehind->buffer);
    writeBehind->buffer = nullptr;
    if (capacity > 0) {
      writeBehind->buffer = static_cast<std::uint8_t*>(
          heap::GetMem(static_cast<std::size_t>(capacity) * static_cast<std::size_t>(writeBehind->recordLength)));
    }
    if (!writeBehind->buffer) {
      // From here on AddRecordBuffered passes records to AddRec; the write-out above has already
      // brought the allocated count up to date.
      FreeWriteBehind();
    } else {
      writeBehind->capacity = capacity;
    }
    return true;
  }
  return false;
}

IsamCode LastScanFailure() { return lastFailure; }

void* GetWorkBuffer(std::size_t size) {
  lastFailure = IsamCode::kOk;
  // Each successful release shrinks or removes a buffer, so the loop ends at the latest when both
  // are gone. After a nullptr, LastScanFailure tells whether a write-out failed, since the code is
  // reset on entry.
  while (heap::MaxAvail() < size) {
    if (!ReleaseScanMemory()) return nullptr;
  }
  return heap::GetMem(size);
}

}  // namespace lettrium::engine
