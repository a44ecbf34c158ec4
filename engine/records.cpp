// engine/records.cpp: records, their free chain, and the key operations over the B-tree.
#include "engine/records.h"

#include <algorithm>
#include <cstring>

#include "engine/btree.h"
#include "engine/journal.h"
#include "engine/page_pool.h"
#include "engine/update.h"

namespace lettrium::engine {

namespace {

// The transfer length comes from the data descriptor, so the caller's buffer must hold at least
// fb.Data().size bytes, however short the useful part of the record is.
IsamCode WriteRecord(Fileblock& fb, std::int32_t ref, const void* record) {
  return WriteData(fb, SlotPos(fb, 0, ref), record, static_cast<std::size_t>(fb.Data().size));
}

// Gives back a slot AllocSlot took (save mode rolls a journalled update back instead). A write
// cut short may have torn the record into the slot: a free one gets its link back, an appended
// one is cut off, so the data file holds whole records and a sound chain.
void GiveBackRecord(Fileblock& fb, std::int32_t ref, std::int32_t oldFirstFree, bool written) {
  // AllocSlot left slotReused telling where the slot came from, so this has to run before another
  // slot is taken.
  KeyDescriptor& d = fb.Data();
  if (d.slotReused) {
    // A slot that was not written still carries its link. After a write, the link has to be read
    // from d.firstFree before the next statement puts the old head back.
    if (written) {
      std::uint8_t link[4];
      Put32(link, d.firstFree);   // the slot's own link, which AllocSlot made the head
      (void)WriteAt(fb.dataFile, SlotPos(fb, 0, ref), link, 4);
    }
    d.firstFree = oldFirstFree;
    d.numberFree += 1;
    return;
  }
  // The count drops first; the slot at ref then lies past the last record, and its start is the
  // length the file should have.
  d.allocated -= 1;
  // A record torn by a full disk does not stay behind the last one.
  std::int64_t size = 0;
  const std::int64_t end = SlotPos(fb, 0, ref);
  // The zero-length write at end does the cutting. It is skipped when the file is no longer than
  // that, and its result is ignored because the caller is already returning the first error.
  if (Ok(FileSize(fb.dataFile, size)) && size > end) (void)WriteAt(fb.dataFile, end, nullptr, 0);
}

// Takes a record slot; in save mode the data header image that gives it back is journalled
// first (with the link of a slot taken from the free chain).
IsamCode TakeRecord(Fileblock& fb, std::int32_t& ref) {
  KeyDescriptor& d = fb.Data();
  if (IsamCode c = MarkDirty(fb); !Ok(c)) return c;
  std::uint8_t image[kHeaderImageBytes];
  // The image must be built before AllocSlot changes the free chain or the record count, or a
  // rollback would restore a header in which the slot is still taken.
  if (fb.saveMode) BuildHeader(fb, 0, image);
  const std::int32_t oldFirstFree = d.firstFree;
  if (IsamCode c = AllocSlot(fb, ref, 0); !Ok(c)) return c;
  if (!fb.saveMode) return IsamCode::kOk;
  // Journalling waits until after AllocSlot because the link of a reused slot is known only then:
  // d.firstFree now holds it. An appended slot has no link to restore.
  if (IsamCode c = JournalHeaderOnce(fb, 0, image, d.slotReused ? d.firstFree : kNoLink); !Ok(c)) {
    GiveBackRecord(fb, ref, oldFirstFree, false);   // nothing journalled gives it back
    return c;
  }
  return IsamCode::kOk;
}

// Shared by both deletes. An ordinary record in use starts with four zero bytes, a section with a
// first byte of 1; another start gives kConsistency. The range and status checks come before
// MarkDirty, so a refused delete changes nothing here. With 10 slots allocated, ref 11 gives
// kDeleteOutOfRange.
IsamCode DeleteRecAs(Fileblock& fb, std::int32_t ref, bool section) {
  KeyDescriptor& d = fb.Data();
  if (ref < 1 || ref > d.allocated) return IsamCode::kDeleteOutOfRange;
  // Freeing a free record would make the chain run through itself.
  std::uint8_t status[4];
  if (IsamCode c = ReadData(fb, SlotPos(fb, 0, ref), status, 4); !Ok(c)) return c;
  if (section ? status[0] != 1 : Get32(status) != 0) return IsamCode::kConsistency;
  if (IsamCode c = MarkDirty(fb); !Ok(c)) return c;
  if (fb.saveMode) {
    std::uint8_t image[kHeaderImageBytes];
    BuildHeader(fb, 0, image);
    if (IsamCode c = JournalHeaderOnce(fb, 0, image, kNoLink); !Ok(c)) return c;
  }
  // In save mode the record's first bytes are journalled before they change (update.h), so a
  // rollback finds the record in use again.
  return FreeSlot(fb, ref, 0);
}

}  // namespace

// Takes a slot, then writes the record into it. The caller's ref is set only when EndUpdate has
// succeeded too, so after a failure it keeps its old value.
IsamCode AddRec(Fileblock& fb, std::int32_t& ref, const void* record) {
  if (IsamCode c = BeginUpdate(fb); !Ok(c)) return c;
  // Remembered before TakeRecord moves the head of the free chain; GiveBackRecord needs it to put
  // a reused slot back in front.
  const std::int32_t oldFirstFree = fb.Data().firstFree;
  std::int32_t taken = 0;
  IsamCode c = TakeRecord(fb, taken);
  if (Ok(c)) {
    c = WriteRecord(fb, taken, record);
    // Without save mode no journal undoes the slot, so it is handed back by hand before EndUpdate
    // closes the update.
    if (!Ok(c) && !fb.saveMode) GiveBackRecord(fb, taken, oldFirstFree, true);
  }
  c = EndUpdate(fb, c, IsamCode::kSaveAddRec);
  if (Ok(c)) ref = taken;
  return c;
}

// The caller vouches for ref: zero is the one value refused here, and the record's status is not
// looked at first.
IsamCode PutRec(Fileblock& fb, std::int32_t ref, const void* record) {
  if (ref == 0) return IsamCode::kRewriteRecordZero;
  if (IsamCode c = BeginUpdate(fb); !Ok(c)) return c;
  // A rewrite changes the fileblock as any update does: the write lock's release then tells the
  // other stations, whose cached blocks of the data file would otherwise keep the old record
  // (a rewrite in place changes no key and no header).
  if (IsamCode c = MarkDirty(fb); !Ok(c)) return EndUpdate(fb, c, IsamCode::kSaveAddRec);
  return EndUpdate(fb, WriteRecord(fb, ref, record), IsamCode::kSaveAddRec);
}

// Copies the slot as it stands without testing whether it is in use; a free slot yields its link
// bytes. The buffer must hold fb.Data().size bytes.
IsamCode GetRec(Fileblock& fb, std::int32_t ref, void* record) {
  return ReadData(fb, SlotPos(fb, 0, ref), record, static_cast<std::size_t>(fb.Data().size));
}

IsamCode DeleteRec(Fileblock& fb, std::int32_t ref) {
  if (IsamCode c = BeginUpdate(fb); !Ok(c)) return c;
  return EndUpdate(fb, DeleteRecAs(fb, ref, false), IsamCode::kSaveDeleteRec);
}

IsamCode DeleteRecSection(Fileblock& fb, std::int32_t ref) {
  if (IsamCode c = BeginUpdate(fb); !Ok(c)) return c;
  return EndUpdate(fb, DeleteRecAs(fb, ref, true), IsamCode::kSaveDeleteRec);
}

// Looks for a record in use, starting with ref itself, so a caller going on from a hit passes the
// neighbouring number. With slots 1 and 2 free and 3 in use, ref 0 and dir 1 give 3. With dir 0
// just the one slot is tested. Sections are passed over, since their first four bytes are not
// zero.
IsamCode ScanRec(Fileblock& fb, std::int32_t& ref, int dir) {
  const std::int32_t allocated = fb.Data().allocated;
  std::int32_t at = ref;
  std::int32_t step = dir > 0 ? 1 : -1;
  if (dir > 0) at = std::max(ref, 1);
  if (dir < 0) at = std::min(ref, allocated);
  bool found = false;
  IsamCode c = IsamCode::kOk;
  for (;;) {
    if (at < 1 || at > allocated) break;
    std::uint8_t status[4];
    c = ReadData(fb, SlotPos(fb, 0, at), status, 4);
    // Set before the result is tested, so after a read failure or a fruitless scan the caller sees
    // the last slot tried. If the start was out of range, ref stays as it was.
    ref = at;
    if (!Ok(c)) break;
    if (Get32(status) == 0) {
      found = true;
      break;
    }
    if (dir == 0) break;
    at += step;
  }
  if (c == IsamCode::kAccessUndefined) return IsamCode::kScanLocked;
  if (!Ok(c)) return c;   // a read failure is no end of the records
  return found ? IsamCode::kOk : IsamCode::kNoMatchingRef;
}

IsamCode RecRelPos(Fileblock& fb, std::uint16_t& position, std::uint16_t scale, std::int32_t ref) {
  if (scale < 1) return IsamCode::kScaleInvalid;
  // The extra one keeps the divisor above zero for an empty file. With 99 slots and scale 100, ref
  // 50 gives 101 * 50 / 100 = 50; a ref of 100 or more gives 101, which is capped at 100.
  const std::int64_t f = static_cast<std::int64_t>(fb.Data().allocated) + 1;
  const std::int64_t e = std::clamp<std::int64_t>(ref, 0, f);
  const std::int64_t pos = (static_cast<std::int64_t>(scale) + 1) * e / f;
  position = static_cast<std::uint16_t>(std::min<std::int64_t>(pos, scale));
  return IsamCode::kOk;
}

IsamCode RecAtRelPos(Fileblock& fb, std::uint16_t position, std::uint16_t scale, std::int32_t& ref) {
  if (scale < 1 || position > scale) return IsamCode::kPositionInvalid;
  const std::int64_t e = static_cast<std::int64_t>(fb.Data().allocated) + 1;
  const std::int64_t s1 = static_cast<std::int64_t>(scale) + 1;
  // q is the number of slots one position covers, and the result is aimed at the middle of that
  // band. With 999 slots and scale 99, q is 10 and position 50 gives 10 + 500 - 5 = 505. With
  // fewer slots than positions q is 0 and ref can come out as 0: 9 slots, scale 99, position 5.
  // The slot may also be a free one.
  const std::int64_t q = e / s1;
  ref = static_cast<std::int32_t>(q + position * e / s1 - q / 2);
  return IsamCode::kOk;
}

// An empty path with the mark set counts as a valid position outside the keys: the next NextKey
// descends to the smallest key, the next PrevKey to the largest.
void ResetKey(Fileblock& fb, int key) {
  KeyDescriptor& d = fb.Key(key);
  d.pathDepth = 0;
  d.positionMark = true;
}

namespace {

// The pointer leads into the page pool, so take what is needed from it before fetching another
// page.
IsamCode PageAt(Fileblock& fb, int key, std::int32_t pageNo, const IsamPage*& page) {
  int node;
  if (IsamCode c = GetPage(fb, key, pageNo, node); !Ok(c)) return c;
  page = &PageOf(node);
  return IsamCode::kOk;
}

IsamCode Push(KeyDescriptor& d, std::int32_t pageNo, int item) {
  // Bounds the path array, and also ends a descent through damaged pages whose children lead back
  // to one another. Entries are used from index 1; depth 0 means no position.
  if (d.pathDepth >= kMaxHeight) return IsamCode::kConsistency;
  d.pathDepth = static_cast<std::uint8_t>(d.pathDepth + 1);
  d.path[d.pathDepth] = {pageNo, static_cast<std::uint8_t>(item)};
  return IsamCode::kOk;
}

// When the entry is missing, the callers rely on the path being left at the next smaller entry, or
// empty if there is none: StepNext then gives the next larger one and Current the next smaller.
IsamCode Exact(Fileblock& fb, int key, std::int32_t& ref, std::string_view keyString, bool& found) {
  return FindPath(fb, key, ref, keyString, found);
}

// The item at the top of the path.
IsamCode Current(Fileblock& fb, int key, std::int32_t& ref, std::string& keyString) {
  KeyDescriptor& d = fb.Key(key);
  const PathEntry& e = d.path[d.pathDepth];
  PageView page;
  if (IsamCode c = ViewPage(fb, key, e.page, page); !Ok(c)) return c;
  // Item 0 means "before the first item" and names no key, so it is refused along with numbers
  // past the page's count.
  if (e.item < 1 || e.item > page.Count()) return IsamCode::kConsistency;
  ref = page.Ref(e.item);
  keyString.assign(page.Key(e.item));
  return IsamCode::kOk;
}

// The steps read each page they use right after fetching it (a view is good until the next
// fetch).
IsamCode StepNext(Fileblock& fb, int key, std::int32_t& ref, std::string& keyString) {
  KeyDescriptor& d = fb.Key(key);
  // The mark stays off until the step is complete. If a page fetch fails halfway, the path is half
  // changed, and the next NextKey or PrevKey sees that it must find its place again.
  d.positionMark = false;
  std::int32_t child = d.root;
  PageView page;
  if (d.pathDepth > 0) {
    const PathEntry& e = d.path[d.pathDepth];
    if (IsamCode c = ViewPage(fb, key, e.page, page); !Ok(c)) return c;
    if (e.item > page.Count()) return IsamCode::kConsistency;
    // The child at item i holds the keys between items i and i + 1, so the successor is the
    // leftmost key below it. On a leaf it is 0 and the descent is skipped.
    child = page.Child(e.item);
  }
  while (child != 0) {
    // Pushed at item 0, before the first key; the increment further down then lands on item 1 of
    // the leaf.
    if (IsamCode c = Push(d, child, 0); !Ok(c)) return c;
    if (IsamCode c = ViewPage(fb, key, child, page); !Ok(c)) return c;
    child = page.Child(0);
  }
  if (d.pathDepth > 0) {
    // `page` is the page at the top of the path (fetched last above).
    while (d.pathDepth >= 2 && d.path[d.pathDepth].item >= page.Count()) {
      // This page has nothing to the right, so go up. Leaving item 3 of a 3-item leaf that hangs
      // at item 2 of its parent, the parent's item becomes 3, which is the successor.
      d.pathDepth = static_cast<std::uint8_t>(d.pathDepth - 1);
      if (IsamCode c = ViewPage(fb, key, d.path[d.pathDepth].page, page); !Ok(c)) return c;
    }
    PathEntry& e = d.path[d.pathDepth];
    if (e.item < page.Count()) {
      e.item = static_cast<std::uint8_t>(e.item + 1);
      ref = page.Ref(e.item);
      keyString.assign(page.Key(e.item));
    } else {
      // Even the root is used up. ref and keyString keep their values, and because the mark is set
      // again, another NextKey starts over at the smallest key.
      d.pathDepth = 0;
    }
  }
  d.positionMark = true;
  return d.pathDepth == 0 ? IsamCode::kNoLargerKey : IsamCode::kOk;
}

IsamCode StepPrev(Fileblock& fb, int key, std::int32_t& ref, std::string& keyString) {
  KeyDescriptor& d = fb.Key(key);
  d.positionMark = false;
  std::int32_t child = d.root;
  PageView page;
  if (d.pathDepth > 0) {
    PathEntry& e = d.path[d.pathDepth];
    if (IsamCode c = ViewPage(fb, key, e.page, page); !Ok(c)) return c;
    if (e.item < 1 || e.item > page.Count()) return IsamCode::kConsistency;
    // Stepping back comes before descending: from item 4, the child at item 3 holds the keys
    // between 3 and 4, and its rightmost key is the predecessor. On a leaf, item 3 itself is the
    // answer.
    e.item = static_cast<std::uint8_t>(e.item - 1);
    child = page.Child(e.item);
  }
  while (child != 0) {
    if (IsamCode c = ViewPage(fb, key, child, page); !Ok(c)) return c;
    // The page is fetched before the push, the reverse of StepNext, because the path entry needs
    // its count to stand on the last item.
    if (IsamCode c = Push(d, child, page.Count()); !Ok(c)) return c;
    child = page.Child(page.Count());
  }
  while (d.pathDepth >= 2 && d.path[d.pathDepth].item == 0) d.pathDepth = static_cast<std::uint8_t>(d.pathDepth - 1);
  // After a climb the parent's item already names the key just below the subtree that was left, so
  // it is not decremented. Current fetches the page again, as the climb fetched none.
  if (d.pathDepth > 0 && d.path[d.pathDepth].item >= 1) {
    if (IsamCode c = Current(fb, key, ref, keyString); !Ok(c)) return c;
  } else {
    d.pathDepth = 0;
  }
  d.positionMark = true;
  return d.pathDepth == 0 ? IsamCode::kNoSmallerKey : IsamCode::kOk;
}

}  // namespace

IsamCode NextKey(Fileblock& fb, int key, std::int32_t& ref, std::string& keyString) {
  KeyDescriptor& d = fb.Key(key);
  if (!d.positionMark) {
    // Without the resume setting a lost position is an error. With it, the caller's key and
    // reference are looked up again, so they must still be those of the last entry.
    if (!d.resume) return IsamCode::kSequentialNext;
    std::int32_t r = ref;
    bool found = false;
    // Whether the entry was found does not matter: from the gap where a deleted entry stood,
    // StepNext still reaches the next larger one. The copy r keeps the caller's ref intact if the
    // step fails.
    if (IsamCode c = Exact(fb, key, r, keyString, found); !Ok(c)) return c;
  }
  return StepNext(fb, key, ref, keyString);
}

// dir chooses what a miss yields. With keys 10, 20 and 30 and a search for 25, a positive dir
// gives 30, a negative one 20, and 0 gives kNoMatchingKeyRef.
IsamCode FindKeyStep(Fileblock& fb, int key, std::int32_t& ref, std::string& keyString, int dir) {
  bool found = false;
  std::int32_t r = ref;
  if (IsamCode c = Exact(fb, key, r, keyString, found); !Ok(c)) return c;
  if (found) {
    ref = r;
    return IsamCode::kOk;
  }
  if (dir > 0) return StepNext(fb, key, ref, keyString);
  if (dir < 0) {
    if (fb.Key(key).pathDepth == 0) return IsamCode::kNoSmallerKey;
    return Current(fb, key, ref, keyString);
  }
  return IsamCode::kNoMatchingKeyRef;
}

IsamCode PrevKey(Fileblock& fb, int key, std::int32_t& ref, std::string& keyString) {
  KeyDescriptor& d = fb.Key(key);
  if (!d.positionMark) {
    if (!d.resume) return IsamCode::kSequentialPrev;
    std::int32_t r = ref;
    std::string k = keyString;
    IsamCode c = FindKeyStep(fb, key, r, k, 0);
    if (c == IsamCode::kNoMatchingKeyRef) {
      // The old entry is gone, and this search already lands on its predecessor; a further
      // StepPrev would skip one. With 10, 20 and 30 left after 25 was deleted, the answer is 20,
      // not 10.
      c = FindKeyStep(fb, key, ref, keyString, -1);
      return c;
    }
    if (!Ok(c)) return c;
  }
  return StepPrev(fb, key, ref, keyString);
}

// Finds a key whatever its reference; ref changes only on success.
IsamCode FindKey(Fileblock& fb, int key, std::int32_t& ref, std::string_view keyString) {
  std::int32_t r = 0;
  bool found = false;
  IsamCode c = Exact(fb, key, r, keyString, found);
  if (Ok(c) && !found) {
    // Where duplicates are allowed, the search with reference 0 can miss although the key exists
    // under real references. The next entry is then the first of that key, if its text is equal.
    if (fb.Key(key).duplicates) {
      std::string next(keyString);
      c = StepNext(fb, key, r, next);
      if (Ok(c) && next == keyString) found = true;
    }
  }
  if (Ok(c) && found) {
    ref = r;
    return IsamCode::kOk;
  }
  // Codes 10200 to 10299 are folded into "no such key". Others, such as a read failure, pass
  // through so that the caller does not take them for a missing key.
  if (Ok(c) || (Num(c) >= 10200 && Num(c) <= 10299)) return IsamCode::kNoMatchingKey;
  return c;
}

// Gives the key or the next larger one, and on a step keyString is replaced by the key found, so
// the caller must compare if it needs an exact match.
IsamCode SearchKey(Fileblock& fb, int key, std::int32_t& ref, std::string& keyString) {
  std::int32_t r = 0;
  bool found = false;
  IsamCode c = Exact(fb, key, r, keyString, found);
  if (Ok(c) && !found) c = StepNext(fb, key, r, keyString);
  if (Ok(c)) {
    ref = r;
    return IsamCode::kOk;
  }
  if (Num(c) >= 10200 && Num(c) <= 10299) return IsamCode::kNoKeyNoLarger;
  return c;
}

IsamCode KeyExists(Fileblock& fb, int key, std::int32_t ref, std::string_view keyString, bool& exists) {
  return KeyTest(fb, key, ref, keyString, exists);
}

IsamCode AddKey(Fileblock& fb, int key, std::int32_t ref, std::string_view keyString) {
  KeyDescriptor& d = fb.Key(key);
  // Tested before BeginUpdate, so a key that is too long opens no update.
  if (keyString.size() > d.keyLength) return IsamCode::kKeyTooLong;
  if (IsamCode c = BeginUpdate(fb); !Ok(c)) return c;
  bool inserted = false;
  IsamCode c = InsertKey(fb, key, ref, keyString, inserted);
  // A failed insert may have changed some index pages and not others. With no journal to roll
  // back, the fileblock is marked damaged.
  if (!Ok(c) && !fb.saveMode) fb.damaged = true;
  c = EndUpdate(fb, c, IsamCode::kSaveAddKey);
  // An entry already present is no failure of the update: it closes normally first, and the
  // refusal is reported afterwards.
  if (Ok(c) && !inserted) return IsamCode::kDuplicateKey;
  return c;
}

IsamCode DeleteKeyEntry(Fileblock& fb, int key, std::int32_t ref, std::string_view keyString) {
  if (IsamCode c = BeginUpdate(fb); !Ok(c)) return c;
  bool deleted = false;
  IsamCode c = DeleteKey(fb, key, ref, keyString, deleted);
  // As in AddKey, a deletion broken off without a journal can leave the index half changed.
  if (!Ok(c) && !fb.saveMode) fb.damaged = true;
  c = EndUpdate(fb, c, IsamCode::kSaveDeleteKey);
  if (Ok(c) && !deleted) return IsamCode::kKeyToDeleteNotFound;
  return c;
}

namespace {
// Three quarters of a full page, taken as the fill of every page below the root; were a page to
// hold 40 items, this would be 30. KeyRelPos and KeyAtRelPos must share it so that their scales
// agree.
constexpr std::int64_t kAssumedFill = kItemsPerPage - kItemsPerPage / 4;
}  // namespace

// Estimates from the root and at most one child instead of counting keys, so the cost does not
// grow with the index, and the result is approximate.
IsamCode KeyRelPos(Fileblock& fb, int key, std::uint16_t& position, std::uint16_t scale,
                   std::string_view keyString, std::int32_t ref) {
  if (scale < 1) return IsamCode::kScaleInvalid;
  KeyDescriptor& d = fb.Key(key);
  if (d.root == 0) return IsamCode::kIndexEmptyPos;
  const IsamPage* root = nullptr;
  if (IsamCode c = PageAt(fb, key, d.root, root); !Ok(c)) return c;
  const PageSearch s = SearchPage(*root, keyString, ref, d.duplicates);
  const std::int64_t t = s.found ? s.index - 1 : s.index;   // root items before the key
  const std::int64_t rootCount = root->count;
  std::int64_t estimate = 0, total = 0;
  if (root->IsLeaf()) {
    estimate = t;
    total = rootCount + 1;
  } else {
    // A key found in the root lies just after the child on its left, so that child is used and
    // counted in full below.
    const std::int32_t childNo = root->items[static_cast<std::size_t>(s.found ? s.index - 1 : s.index)].child;
    const IsamPage* child = nullptr;
    if (IsamCode c = PageAt(fb, key, childNo, child); !Ok(c)) return c;
    const PageSearch u = SearchPage(*child, keyString, ref, d.duplicates);
    const std::int64_t within = s.found ? child->count : u.index;
    // The place within the child is rescaled from its real count to the assumed fill. With a fill
    // of 30, two root items before the key and 10 of the child's 19 items, this is 62 + 10 * 31 /
    // 20 = 77. Under a root of 4 items the total is 155, and scale 100 gives position 50.
    estimate = t * (kAssumedFill + 1) + within * (kAssumedFill + 1) / (child->count + 1);
    total = (rootCount + 1) * (kAssumedFill + 1);
  }
  const std::int64_t pos = estimate * (static_cast<std::int64_t>(scale) + 1) / total;
  position = static_cast<std::uint16_t>(std::min<std::int64_t>(pos, scale));
  return IsamCode::kOk;
}

IsamCode KeyAtRelPos(Fileblock& fb, int key, std::uint16_t position, std::uint16_t scale,
                     std::int32_t& ref, std::string& keyString) {
  if (scale < 1 || position > scale) return IsamCode::kPositionInvalid;
  KeyDescriptor& d = fb.Key(key);
  if (d.root == 0) return IsamCode::kIndexEmptyAt;
  const IsamPage* root = nullptr;
  if (IsamCode c = PageAt(fb, key, d.root, root); !Ok(c)) return c;
  const std::int64_t s1 = static_cast<std::int64_t>(scale) + 1;
  const std::int64_t rootCount = root->count;
  // A null item stands for the place before the first key: ref 0 and an empty key, returned with
  // kOk, so callers must check ref.
  auto give = [&](const IsamPageItem* item) {
    ref = item ? item->ref : 0;
    keyString.assign(item ? item->key.View() : std::string_view());
  };
  if (root->IsLeaf()) {
    const std::int64_t i = position * (rootCount + 1) / s1;
    give(i >= 1 ? &root->items[static_cast<std::size_t>(std::min(i, rootCount))] : nullptr);
    return IsamCode::kOk;
  }
  // The reverse of KeyRelPos: t picks the root's child and rem the place in it. With a fill of 30,
  // 4 root items, position 50 and scale 100, x is 76, t is 2 and rem is 14; a child of 19 items
  // then gives u = 14 * 20 / 31 = 9.
  const std::int64_t x = position * (rootCount + 1) * (kAssumedFill + 1) / s1;
  const std::int64_t t = std::min(x / (kAssumedFill + 1), rootCount);
  const std::int64_t rem = x % (kAssumedFill + 1);
  // Copied, because fetching the child may end the life of the root pointer.
  const IsamPageItem rootItem = root->items[static_cast<std::size_t>(t)];
  const IsamPage* child = nullptr;
  if (IsamCode c = PageAt(fb, key, rootItem.child, child); !Ok(c)) return c;
  const std::int64_t u = std::min<std::int64_t>(rem * (child->count + 1) / (kAssumedFill + 1), child->count);
  // Before the child's first key comes root item t, or no key at all when the child is the
  // leftmost one.
  if (u == 0) {
    if (t == 0) {
      give(nullptr);
    } else {
      const IsamPage* again = nullptr;
      if (IsamCode c = PageAt(fb, key, d.root, again); !Ok(c)) return c;
      give(&again->items[static_cast<std::size_t>(t)]);
    }
  } else {
    give(&child->items[static_cast<std::size_t>(u)]);
  }
  return IsamCode::kOk;
}

}  // namespace lettrium::engine
