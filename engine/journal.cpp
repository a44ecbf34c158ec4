// engine/journal.cpp: journal records, flushes, replay and recovery.
#include "engine/journal.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/page_pool.h"

namespace lettrium::engine {

namespace {

IsamCode Append(Fileblock& fb, const std::uint8_t* bytes, std::size_t count) {
  if (IsamCode c = WriteAt(fb.journalFile, fb.journalEnd, bytes, count); !Ok(c)) return c;
  fb.journalEnd += static_cast<std::int64_t>(count);
  fb.journalUnflushed = true;
  return IsamCode::kOk;
}

void Remember(Fileblock& fb, std::int32_t page) {
  JournalledList& list = fb.journalled;
  if (list.count < static_cast<int>(list.pages.size())) list.pages[static_cast<std::size_t>(list.count++)] = page;
}

// Cuts the journal back to its first byte; a cut that did not take is a write error.
IsamCode CutJournal(Fileblock& fb) {
  if (IsamCode c = WriteAt(fb.journalFile, 1, nullptr, 0); !Ok(c)) return c;
  std::int64_t size = 0;
  if (IsamCode c = FileSize(fb.journalFile, size); !Ok(c)) return c;
  if (size != 1) return IsamCode::kWriteError;
  fb.journalEnd = 1;
  fb.journalUnflushed = true;
  return IsamCode::kOk;
}

// One replay step: the outcome of reading and applying a record.
enum class Step { kApplied, kEnd, kEndOfFile };

IsamCode ReplayPage(Fileblock& fb, std::uint16_t count, std::int64_t& pos, std::int64_t size) {
  std::uint8_t word[4];
  if (pos + 4 > size) return IsamCode::kReadError;
  if (IsamCode c = ReadAt(fb.journalFile, pos, word, 4); !Ok(c)) return c;
  const int key = Get16(word);
  if (key < 1 || key > fb.numKeys) return IsamCode::kRepairFailed;
  const KeyDescriptor& d = fb.Key(key);
  const std::int32_t pagesAllocated = std::max(d.allocated, fb.indexRecordsPresent);
  const std::size_t items = count * PackedItemSize(d.keyLength);
  const std::size_t rest = items + 8;
  if (pos + 4 + static_cast<std::int64_t>(rest) > size) return IsamCode::kReadError;
  std::vector<std::uint8_t> body(rest);
  if (IsamCode c = ReadAt(fb.journalFile, pos + 4, body.data(), rest); !Ok(c)) return c;
  const std::int32_t pageNo = Get32(body.data() + items);
  const std::int32_t leftChild = Get32(body.data() + items + 4);
  if (pageNo < 1 || pageNo > fb.indexRecordsPresent) return IsamCode::kRepairFailed;
  IsamPage page;
  if (!DecodeItems({body.data(), items}, d.keyLength, count, page)) return IsamCode::kRepairFailed;
  page.LeftChild() = leftChild;
  for (int i = 0; i <= count; ++i) {
    const std::int32_t child = page.items[static_cast<std::size_t>(i)].child;
    if ((child == 0) != (leftChild == 0) || child < 0 || child > pagesAllocated || child == pageNo)
      return IsamCode::kRepairFailed;
  }
  std::vector<std::uint8_t> raw(6 + items);
  Put16(raw.data(), count);
  Put32(raw.data() + 2, leftChild);
  std::memcpy(raw.data() + 6, body.data(), items);
  if (IsamCode c = WriteAt(fb.indexFile, SlotPos(fb, key, pageNo), raw.data(), raw.size()); !Ok(c)) return c;
  pos += 4 + static_cast<std::int64_t>(rest);
  return IsamCode::kOk;
}

IsamCode ReplayHeader(Fileblock& fb, std::int64_t& pos, std::int64_t size) {
  std::uint8_t rec[kJournalHeaderRecBytes - 2];
  if (pos + static_cast<std::int64_t>(sizeof rec) > size) return IsamCode::kReadError;
  if (IsamCode c = ReadAt(fb.journalFile, pos, rec, sizeof rec); !Ok(c)) return c;
  const int key = Get16(rec);
  if (key < 0 || key > fb.numKeys) return IsamCode::kRepairFailed;
  const std::uint8_t* image = rec + 2;
  const std::int32_t firstFree = Get32(image + 0);
  const std::int32_t numberFree = Get32(image + 4);
  const std::int32_t allocated = Get32(image + 8);
  const std::int32_t slotSize = Get32(image + 12);
  const std::int32_t link = Get32(rec + 30);
  KeyDescriptor& d = fb.Key(key);
  if (slotSize != d.size || allocated < 0 || numberFree < 0 || numberFree > allocated) return IsamCode::kRepairFailed;
  if (firstFree != -1 && (firstFree < 1 || firstFree > allocated)) return IsamCode::kRepairFailed;
  if (key == 0 && image[16] != fb.numKeys) return IsamCode::kRepairFailed;
  if (link != kNoLink) {
    if (firstFree == -1 || (link != -1 && (link < 1 || link > allocated))) return IsamCode::kRepairFailed;
    d.firstFree = link;
    if (IsamCode c = FreeSlot(fb, firstFree, key); !Ok(c)) return c;
  }
  d.firstFree = firstFree;
  d.numberFree = numberFree;
  d.allocated = allocated;
  if (key != 0) {
    d.root = Get32(image + 16);
    d.duplicates = image[20] != 0;
    d.keysStored = Get32(image + 22);
  }
  if (IsamCode c = WriteHeader(fb, key, 0); !Ok(c)) return c;
  d.headerDirty = false;
  pos += static_cast<std::int64_t>(sizeof rec);
  return IsamCode::kOk;
}

// kOk: ended by an end record; kReadError: ended at the end of the file; else the failure.
IsamCode ReplayJournal(Fileblock& fb) {
  DropPages(fb);
  const std::uint8_t first = 0;
  if (!Ok(WriteAt(fb.journalFile, 0, &first, 1))) return IsamCode::kRepairFailed;
  std::int64_t size = 0;
  if (!Ok(FileSize(fb.journalFile, size))) return IsamCode::kRepairFailed;
  std::int64_t pos = 1;
  for (;;) {
    std::uint8_t word[2];
    if (pos + 2 > size) return IsamCode::kReadError;
    if (IsamCode c = ReadAt(fb.journalFile, pos, word, 2); !Ok(c)) return c;
    pos += 2;
    const std::uint16_t type = Get16(word);
    IsamCode c;
    if (type >= 1 && type <= kItemsPerPage) {
      c = ReplayPage(fb, type, pos, size);
    } else if (type == kJournalHeaderType) {
      c = ReplayHeader(fb, pos, size);
    } else if (type == kJournalEndType) {
      return IsamCode::kOk;
    } else {
      c = IsamCode::kRepairFailed;
    }
    // Records are flushed in the order they were appended, and nothing they protect is written
    // before their flush: bytes that do not make a sound record are a tail that never reached
    // the disk whole (a power loss keeps, drops or tears unflushed writes, leaving holes of
    // zeros). Such a record is never applied; the journal ends there, as at a cut-off record.
    if (c == IsamCode::kRepairFailed) return IsamCode::kReadError;
    if (!Ok(c)) return c;
  }
}

}  // namespace

void BeginJournalledOperation(Fileblock& fb) {
  fb.journalled.count = 0;
  fb.chainPageTaken = false;
}

IsamCode JournalHeaderOnce(Fileblock& fb, int key, const std::uint8_t (&image)[kHeaderImageBytes],
                           std::int32_t link) {
  if (fb.journalled.Contains(kHeaderEntry)) return IsamCode::kOk;
  std::uint8_t rec[kJournalHeaderRecBytes];
  Put16(rec, kJournalHeaderType);
  Put16(rec + 2, static_cast<std::uint16_t>(key));
  std::memcpy(rec + 4, image, kHeaderImageBytes);
  Put32(rec + 32, link);
  if (IsamCode c = Append(fb, rec, sizeof rec); !Ok(c)) return c;
  Remember(fb, kHeaderEntry);
  return IsamCode::kOk;
}

IsamCode JournalPageOnce(Fileblock& fb, int key, int node) {
  const std::int32_t pageNo = NodePage(node);
  if (fb.journalled.Contains(pageNo)) return IsamCode::kOk;
  const IsamPage& page = PageOf(node);
  const KeyDescriptor& d = fb.Key(key);
  std::uint8_t rec[6 + kItemsPerPage * (kMaxKeyLen + 9) + 8];
  std::uint8_t packed[kPageBufferBytes];
  const std::size_t used = EncodePage(page, d.keyLength, packed);
  const std::size_t items = used - 6;
  Put16(rec, page.count);
  Put16(rec + 2, static_cast<std::uint16_t>(key));
  Put16(rec + 4, 0);
  std::memcpy(rec + 6, packed + 6, items);
  Put32(rec + 6 + items, pageNo);
  Put32(rec + 10 + items, page.LeftChild());
  if (IsamCode c = Append(fb, rec, 14 + items); !Ok(c)) return c;
  Remember(fb, pageNo);
  SetJournalled(node);
  return IsamCode::kOk;
}

IsamCode FlushJournalFile(Fileblock& fb) {
  if (!fb.journalUnflushed) return IsamCode::kOk;
  if (IsamCode c = FileFlush(fb.journalFile); !Ok(c)) return c;
  fb.journalUnflushed = false;
  return IsamCode::kOk;
}

IsamCode CreateJournalFile(DosFileRec& file) {
  if (IsamCode c = FileCreate(file); !Ok(c)) return c;
  const std::uint8_t first = 0;
  if (IsamCode c = WriteAt(file, 0, &first, 1); !Ok(c)) {
    (void)FileClose(file);
    return c;
  }
  return IsamCode::kOk;
}

IsamCode TruncateJournal(Fileblock& fb) {
  if (IsamCode c = CutJournal(fb); !Ok(c)) return c;
  return FlushJournalFile(fb);
}

IsamCode RecoverFileBlock(Fileblock& fb) {
  if (fb.readOnly) return IsamCode::kNoRepairReadOnly;
  IsamCode c = ReplayJournal(fb);
  if (Ok(c) || c == IsamCode::kReadError) {
    // The restored files are committed before the journal that restored them is emptied.
    c = FlushDataHeader(fb);
    if (Ok(c) && fb.numKeys > 0) c = FlushIndexFile(fb);
    if (Ok(c)) c = TruncateJournal(fb);
    if (!Ok(c)) c = IsamCode::kRepairFailed;
  } else {
    c = IsamCode::kRepairFailed;
  }
  DropPages(fb);
  ClearJournalledFlags();
  BeginJournalledOperation(fb);
  for (KeyDescriptor& d : fb.keys) d.positionMark = false;
  fb.repairPending = !Ok(c);
  return c;
}

IsamCode EndSaveModeUpdate(Fileblock& fb, IsamCode result, IsamCode rolledBack) {
  if (Ok(result)) {
    if (Ok(CutJournal(fb))) {
      // The update is complete; only its commit of the empty journal can still fail.
      return FlushJournalFile(fb);
    }
  }
  const IsamCode r = RecoverFileBlock(fb);
  return Ok(r) ? rolledBack : r;
}

IsamCode CheckRepairPending(Fileblock& fb) {
  if (!fb.repairPending) return IsamCode::kOk;
  return Ok(RecoverFileBlock(fb)) ? IsamCode::kOk : IsamCode::kRepairFailed;
}

}  // namespace lettrium::engine
