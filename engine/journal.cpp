// engine/journal.cpp: journal records, flushes, replay and recovery.
#include "engine/journal.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/btree.h"
#include "engine/page_pool.h"

namespace lettrium::engine {

namespace {

// Records gather in memory; the flush writes them in one go (FlushJournalFile).
void Append(Fileblock& fb, const std::uint8_t* bytes, std::size_t count) {
  fb.journalHeld.insert(fb.journalHeld.end(), bytes, bytes + count);
  fb.journalEnd += static_cast<std::int64_t>(count);
  fb.journalUnflushed = true;
}

// The journal as the replay reads it: the file up to what was written of it, then the records
// still held in memory (an update taken back before its flush, or after a flush whose write
// failed). At the open nothing is held and the file is the whole journal.
struct JournalSource {
  Fileblock& fb;
  std::int64_t fileBytes = 0;
  std::int64_t size = 0;

  IsamCode Start() {
    if (IsamCode c = FileSize(fb.journalFile, fileBytes); !Ok(c)) return c;
    if (!fb.journalHeld.empty()) fileBytes = std::min(fileBytes, fb.journalWritten);
    size = fileBytes + static_cast<std::int64_t>(fb.journalHeld.size());
    return IsamCode::kOk;
  }
  IsamCode Read(std::int64_t pos, void* buffer, std::size_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    if (pos < fileBytes) {
      const std::size_t fromFile = static_cast<std::size_t>(std::min<std::int64_t>(fileBytes - pos, static_cast<std::int64_t>(count)));
      if (IsamCode c = ReadAt(fb.journalFile, pos, out, fromFile); !Ok(c)) return c;
      out += fromFile;
      pos += static_cast<std::int64_t>(fromFile);
      count -= fromFile;
    }
    if (count == 0) return IsamCode::kOk;
    const std::int64_t at = pos - fileBytes;
    if (at + static_cast<std::int64_t>(count) > static_cast<std::int64_t>(fb.journalHeld.size())) return IsamCode::kReadError;
    std::memcpy(out, fb.journalHeld.data() + at, count);
    return IsamCode::kOk;
  }
};

void Remember(Fileblock& fb, int key, std::int32_t page) { fb.journalled.Add(key, page); }

// The sum of a data record image (FNV-1a, 32 bits).
std::uint32_t ImageSum(const std::uint8_t* bytes, std::size_t count) {
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < count; ++i) h = (h ^ bytes[i]) * 16777619u;
  return h;
}

}  // namespace

// Cuts the journal back to its first byte; a cut that did not take is a write error.
IsamCode CutJournal(Fileblock& fb) {
  if (IsamCode c = WriteAt(fb.journalFile, 1, nullptr, 0); !Ok(c)) return c;
  std::int64_t size = 0;
  if (IsamCode c = FileSize(fb.journalFile, size); !Ok(c)) return c;
  if (size != 1) return IsamCode::kWriteError;
  fb.journalEnd = 1;
  fb.journalWritten = 1;
  fb.journalHeld.clear();
  fb.journalUnflushed = true;
  return IsamCode::kOk;
}

namespace {

// Sets a descriptor from a header image, as the header was when the image was taken.
void RestoreDescriptor(KeyDescriptor& d, int key, const std::uint8_t* image) {
  d.firstFree = Get32(image + 0);
  d.numberFree = Get32(image + 4);
  d.allocated = Get32(image + 8);
  if (key != 0) {
    d.root = Get32(image + 16);
    d.duplicates = image[20] != 0;
    d.keysStored = Get32(image + 22);
  }
}

IsamCode ReplayPage(Fileblock& fb, JournalSource& journal, std::uint16_t count, std::int64_t& pos) {
  const std::int64_t size = journal.size;
  std::uint8_t word[4];
  if (pos + 4 > size) return IsamCode::kReadError;
  if (IsamCode c = journal.Read(pos, word, 4); !Ok(c)) return c;
  const int key = Get16(word);
  if (key < 1 || key > fb.numKeys) return IsamCode::kRepairFailed;
  const KeyDescriptor& d = fb.Key(key);
  const std::int32_t pagesAllocated = std::max(d.allocated, fb.indexRecordsPresent);
  const std::size_t items = count * PackedItemSize(d.keyLength);
  const std::size_t rest = items + 8;
  if (pos + 4 + static_cast<std::int64_t>(rest) > size) return IsamCode::kReadError;
  std::vector<std::uint8_t> body(rest);
  if (IsamCode c = journal.Read(pos + 4, body.data(), rest); !Ok(c)) return c;
  const std::int32_t pageNo = Get32(body.data() + items);
  const std::int32_t leftChild = Get32(body.data() + items + 4);
  if (pageNo < 1 || pageNo > fb.indexRecordsPresent) return IsamCode::kRepairFailed;
  IsamPage page;
  if (!DecodeItems({body.data(), items}, d.keyLength, count, page)) return IsamCode::kRepairFailed;
  page.LeftChild() = leftChild;
  // A page image whose middle a power loss tore reads as items of zeros: references are never
  // 0, and the keys of a page ascend.
  for (int i = 1; i <= count; ++i) {
    const IsamPageItem& item = page.items[static_cast<std::size_t>(i)];
    if (item.ref < 1) return IsamCode::kRepairFailed;
    if (i > 1) {
      const IsamPageItem& prev = page.items[static_cast<std::size_t>(i - 1)];
      if (CompareKeys(prev.key.View(), item.key.View(), prev.ref, item.ref, d.duplicates) >= 0)
        return IsamCode::kRepairFailed;
    }
  }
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

IsamCode ReplayHeader(Fileblock& fb, JournalSource& journal, std::int64_t& pos) {
  const std::int64_t size = journal.size;
  std::uint8_t rec[kJournalHeaderRecBytes - 2];
  if (pos + static_cast<std::int64_t>(sizeof rec) > size) return IsamCode::kReadError;
  if (IsamCode c = journal.Read(pos, rec, sizeof rec); !Ok(c)) return c;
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
  RestoreDescriptor(d, key, image);
  // The dirty byte of damage found meanwhile stays (FlushDataHeader, fileblock.h).
  if (IsamCode c = WriteHeader(fb, key, key == 0 && fb.damaged ? 1 : 0); !Ok(c)) return c;
  d.headerDirty = false;
  pos += static_cast<std::int64_t>(sizeof rec);
  return IsamCode::kOk;
}

IsamCode ReplayData(Fileblock& fb, JournalSource& journal, std::int64_t& pos) {
  const std::int64_t size = journal.size;
  const KeyDescriptor& d = fb.Data();
  const std::size_t length = static_cast<std::size_t>(d.size);
  if (pos + 8 + static_cast<std::int64_t>(length) > size) return IsamCode::kReadError;
  std::vector<std::uint8_t> rec(8 + length);
  if (IsamCode c = journal.Read(pos, rec.data(), rec.size()); !Ok(c)) return c;
  const std::int32_t ref = Get32(rec.data());
  if (ref < 1 || ref > d.allocated) return IsamCode::kRepairFailed;
  // Record bytes have no shape to check: the sum tells a torn image.
  if (Get32(rec.data() + 4) != static_cast<std::int32_t>(ImageSum(rec.data() + 8, length))) return IsamCode::kRepairFailed;
  if (IsamCode c = WriteAt(fb.dataFile, SlotPos(fb, 0, ref), rec.data() + 8, length); !Ok(c)) return c;
  pos += static_cast<std::int64_t>(rec.size());
  return IsamCode::kOk;
}

// How a replay ended.
enum class Ending { kEndRecord, kEndOfFile, kUnsoundRecord };

// kOk with the ending, or the failure.
IsamCode ReplayJournal(Fileblock& fb, Ending& ending) {
  DropPages(fb);
  const std::uint8_t first = 0;
  if (!Ok(WriteAt(fb.journalFile, 0, &first, 1))) return IsamCode::kRepairFailed;
  JournalSource journal{fb};
  if (!Ok(journal.Start())) return IsamCode::kRepairFailed;
  std::int64_t pos = 1;
  for (;;) {
    std::uint8_t word[2];
    ending = Ending::kEndOfFile;
    if (pos + 2 > journal.size) return IsamCode::kOk;
    if (IsamCode c = journal.Read(pos, word, 2); !Ok(c)) return c;
    pos += 2;
    const std::uint16_t type = Get16(word);
    IsamCode c;
    if (type >= 1 && type <= kItemsPerPage) {
      c = ReplayPage(fb, journal, type, pos);
    } else if (type == kJournalHeaderType) {
      c = ReplayHeader(fb, journal, pos);
    } else if (type == kJournalDataType) {
      c = ReplayData(fb, journal, pos);
    } else if (type == kJournalEndType) {
      ending = Ending::kEndRecord;
      return IsamCode::kOk;
    } else {
      c = IsamCode::kRepairFailed;
    }
    // Records are flushed in the order they were appended, and nothing they protect is written
    // before their flush: a record cut off by the end of the file never reached the disk whole,
    // and bytes that do not make a sound record are most likely a tail that a power loss tore
    // or left as a hole of zeros. Neither is applied; the journal ends there. Only the unsound
    // record can also be damage in the middle of the journal: the caller checks the result.
    if (c == IsamCode::kReadError) return IsamCode::kOk;
    if (c == IsamCode::kRepairFailed) {
      ending = Ending::kUnsoundRecord;
      return IsamCode::kOk;
    }
    if (!Ok(c)) return c;
  }
}

// After a replay that stopped at an unsound record: whether the restored fileblock agrees with
// itself (each key's tree with its stored count and free chain, the records' free chain).
IsamCode CheckRestored(Fileblock& fb) {
  if (IsamCode c = CheckFreeChain(fb, 0); !Ok(c)) return c;
  for (int k = 1; k <= fb.numKeys; ++k) {
    int height = 0;
    std::int32_t pages = 0;
    if (IsamCode c = CheckTree(fb, k, height, pages); !Ok(c)) return c;
    if (IsamCode c = CheckFreeChain(fb, k); !Ok(c)) return c;
  }
  return IsamCode::kOk;
}

}  // namespace

void BeginJournalledOperation(Fileblock& fb) { fb.journalled.Clear(); }

IsamCode JournalHeaderOnce(Fileblock& fb, int key, const std::uint8_t (&image)[kHeaderImageBytes],
                           std::int32_t link) {
  if (fb.journalled.Contains(key, kHeaderEntry)) return IsamCode::kOk;
  std::uint8_t rec[kJournalHeaderRecBytes];
  Put16(rec, kJournalHeaderType);
  Put16(rec + 2, static_cast<std::uint16_t>(key));
  std::memcpy(rec + 4, image, kHeaderImageBytes);
  Put32(rec + 32, link);
  Append(fb, rec, sizeof rec);
  Remember(fb, key, kHeaderEntry);
  return IsamCode::kOk;
}

IsamCode JournalPackedPageOnce(Fileblock& fb, int key, std::int32_t pageNo, const std::uint8_t* packed) {
  if (fb.journalled.Contains(key, pageNo)) return IsamCode::kOk;
  const KeyDescriptor& d = fb.Key(key);
  const int count = Get16(packed);
  const std::size_t items = static_cast<std::size_t>(count) * PackedItemSize(d.keyLength);
  std::uint8_t rec[6 + kItemsPerPage * (kMaxKeyLen + 9) + 8];
  Put16(rec, static_cast<std::uint16_t>(count));
  Put16(rec + 2, static_cast<std::uint16_t>(key));
  Put16(rec + 4, 0);
  std::memcpy(rec + 6, packed + 6, items);
  Put32(rec + 6 + items, pageNo);
  Put32(rec + 10 + items, Get32(packed + 2));
  Append(fb, rec, 14 + items);
  Remember(fb, key, pageNo);
  return IsamCode::kOk;
}

IsamCode JournalPageOnce(Fileblock& fb, int key, int node) {
  const std::int32_t pageNo = NodePage(node);
  if (fb.journalled.Contains(key, pageNo)) return IsamCode::kOk;
  std::uint8_t packed[kPageBufferBytes];
  (void)EncodePage(PageOf(node), fb.Key(key).keyLength, packed);
  if (IsamCode c = JournalPackedPageOnce(fb, key, pageNo, packed); !Ok(c)) return c;
  SetJournalled(node);
  return IsamCode::kOk;
}

IsamCode JournalDataOnce(Fileblock& fb, std::int32_t ref) {
  if (fb.journalled.Contains(0, ref)) return IsamCode::kOk;
  const std::size_t length = static_cast<std::size_t>(fb.Data().size);
  std::vector<std::uint8_t> rec(10 + length);
  Put16(rec.data(), kJournalDataType);
  Put32(rec.data() + 2, ref);
  // The file still holds the record as it was: the update's writes wait for its commit.
  if (IsamCode c = ReadAt(fb.dataFile, SlotPos(fb, 0, ref), rec.data() + 10, length); !Ok(c)) return c;
  Put32(rec.data() + 6, static_cast<std::int32_t>(ImageSum(rec.data() + 10, length)));
  Append(fb, rec.data(), rec.size());
  Remember(fb, 0, ref);
  return IsamCode::kOk;
}

IsamCode FlushJournalFile(Fileblock& fb) {
  if (!fb.journalUnflushed) return IsamCode::kOk;
  if (!fb.journalHeld.empty()) {
    // One write for all the records gathered since the last flush. When it fails they stay
    // held, and the replay reads them from memory.
    const std::vector<std::uint8_t>& held = fb.journalHeld;
    if (IsamCode c = WriteAt(fb.journalFile, fb.journalWritten, held.data(), held.size()); !Ok(c)) return c;
    fb.journalWritten += static_cast<std::int64_t>(held.size());
    fb.journalHeld.clear();
  }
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

void TakeBackHeldJournal(Fileblock& fb) {
  const std::vector<std::uint8_t>& held = fb.journalHeld;
  std::size_t pos = 0;
  while (pos + 2 <= held.size()) {
    const std::uint16_t type = Get16(held.data() + pos);
    if (type == kJournalHeaderType) {
      const int key = Get16(held.data() + pos + 2);
      KeyDescriptor& d = fb.Key(key);
      RestoreDescriptor(d, key, held.data() + pos + 4);
      d.headerDirty = false;
      pos += kJournalHeaderRecBytes;
    } else if (type == kJournalDataType) {
      pos += 10 + static_cast<std::size_t>(fb.Data().size);
    } else {
      const int key = Get16(held.data() + pos + 2);
      pos += 14 + type * PackedItemSize(fb.Key(key).keyLength);
    }
  }
  DropPages(fb);
  ClearJournalledFlags();
  BeginJournalledOperation(fb);
  for (KeyDescriptor& d : fb.keys) d.positionMark = false;
  fb.journalHeld.clear();
  fb.journalEnd = fb.journalWritten;
  fb.journalUnflushed = false;
  // A write of the records that failed half-way may have left some of them in the file: they
  // are images of the files as they still are, and are cut away where the disk lets it.
  std::int64_t size = 0;
  if (Ok(FileSize(fb.journalFile, size)) && size > fb.journalWritten) (void)CutJournal(fb);
}

IsamCode RecoverFileBlock(Fileblock& fb) {
  if (fb.readOnly) return IsamCode::kNoRepairReadOnly;
  Ending ending = Ending::kEndOfFile;
  IsamCode c = ReplayJournal(fb, ending);
  if (Ok(c)) {
    // A journal that stopped at a record it could not trust may have been cut in its middle:
    // a restore that does not agree with itself is kept as damage (the dirty mark asks for a
    // rebuild at every open) rather than opened as sound.
    bool defect = false;
    if (ending == Ending::kUnsoundRecord) {
      DropPages(fb);
      defect = !Ok(CheckRestored(fb));
      DropPages(fb);
      if (defect) {
        fb.damaged = true;
        fb.Data().headerDirty = true;
      }
    }
    // The restored files are committed before the journal that restored them is emptied.
    c = FlushDataHeader(fb);
    if (Ok(c) && fb.numKeys > 0) c = FlushIndexFile(fb);
    if (Ok(c)) c = TruncateJournal(fb);
    if (!Ok(c)) c = IsamCode::kRepairFailed;
    if (Ok(c) && defect) c = IsamCode::kFileDefect;
  } else {
    c = IsamCode::kRepairFailed;
  }
  DropPages(fb);
  ClearJournalledFlags();
  BeginJournalledOperation(fb);
  for (KeyDescriptor& d : fb.keys) d.positionMark = false;
  fb.repairPending = !Ok(c) && c != IsamCode::kFileDefect;
  return c;
}

IsamCode CheckRepairPending(Fileblock& fb) {
  if (!fb.repairPending) return IsamCode::kOk;
  return Ok(RecoverFileBlock(fb)) ? IsamCode::kOk : IsamCode::kRepairFailed;
}

}  // namespace lettrium::engine
