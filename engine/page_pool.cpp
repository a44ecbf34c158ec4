// engine/page_pool.cpp: the page buffers (frames and packed pages), fetch, write-back and flush.
#include "engine/page_pool.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/journal.h"
#include "engine/use_ring.h"
#include "platform/heap/heap.h"

namespace lettrium::engine {

namespace {

// What a buffer takes of the heap; the reserve, the budget of packed pages and the number of
// buffers the pool reports are counted in it.
constexpr std::size_t kBufferBytes = sizeof(IsamPage) > kPageBufferBytes ? sizeof(IsamPage) : kPageBufferBytes;
// What a packed page costs beside its bytes, counted against the packed budget: its entry (48
// bytes), its slots in the table (2 to 8 of 4 bytes) and the host heap's header and rounding
// (16), with room to spare.
constexpr std::size_t kPackedOverhead = 96;

// A page the pool holds: in a frame (unpacked), packed, or both while the frame has not been
// changed since it was unpacked. `changed` and `journalled` are the page's, wherever it is.
struct Entry {
  Fileblock* fb = nullptr;   // nullptr: a free entry
  std::int32_t pageNo = 0;
  std::uint16_t key = 0;
  bool changed = false;
  bool journalled = false;
  bool used = false;                // read since it last came by the packed ring's head
  int frame = -1;                   // the frame that holds it unpacked, or -1
  std::uint8_t* packed = nullptr;   // its packed image (6 + count*(K+9) bytes), current while set
  std::uint32_t packedBytes = 0;
  std::uint32_t packedCapacity = 0;   // the image's block, rounded up (room for items to come)
  int older = -1;                   // the packed pages' ring, while packed
  int newer = -1;
};
static_assert(sizeof(Entry) <= 48, "kPackedOverhead counts an entry of 48 bytes");

struct Frame {
  int older = -1;
  int newer = -1;
  int entry = -1;   // -1: empty
  IsamPage* page = nullptr;   // heap block
};

std::vector<Frame> frames;
int head = -1;         // the least recently used frame
std::vector<Entry> entries;
std::vector<int> freeEntries;
int packedHead = -1;   // the least recently used packed page; -1: none
std::size_t packedBudget = 0;   // bytes reserved of the heap for packed pages
std::size_t packedUsed = 0;
// The entries marked changed and the entries marked journalled since those lists were last
// cleared (an entry may stand in a list after it was written, freed or listed again): a flush
// and the clearing of the journalled marks visit them, not the whole pool.
std::vector<int> changedEntries;
std::vector<int> journalledEntries;
std::int32_t loanReserve = 0;   // the heap that was free before the buffers were lent
std::size_t loanFrames = 0;     // the frames before the loan
int lastHit = -1;   // the entry GetPage or ViewPage found last (still checked against its identity)

Entry& EntryOf(int i) { return entries[static_cast<std::size_t>(i)]; }

// The pages' places: an open-addressed table of entry indices (+1; 0 is an empty slot), kept
// at most half full, probed linearly from the page's hash.
std::vector<std::uint32_t> slots;

std::size_t HashOf(const Fileblock* fb, int key, std::int32_t pageNo) {
  std::uint64_t h = reinterpret_cast<std::uintptr_t>(fb) ^ (static_cast<std::uint64_t>(key) << 40) ^
                    static_cast<std::uint32_t>(pageNo);
  h ^= h >> 31;
  h *= 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  return static_cast<std::size_t>(h);
}

bool Holds(const Entry& x, const Fileblock* fb, int key, std::int32_t pageNo) {
  return x.fb == fb && x.pageNo == pageNo && x.key == key;
}

// The slot holding the page, or the empty slot that ends its probe.
std::size_t SlotOf(const Fileblock* fb, int key, std::int32_t pageNo) {
  const std::size_t mask = slots.size() - 1;
  std::size_t at = HashOf(fb, key, pageNo) & mask;
  while (slots[at] != 0 && !Holds(EntryOf(static_cast<int>(slots[at] - 1)), fb, key, pageNo)) at = (at + 1) & mask;
  return at;
}

int Lookup(const Fileblock* fb, int key, std::int32_t pageNo) {
  if (slots.empty()) return -1;
  return static_cast<int>(slots[SlotOf(fb, key, pageNo)]) - 1;
}

void PlaceAll(std::size_t capacity);

void Place(int e) {
  if (2 * (entries.size() + 1) > slots.size()) PlaceAll(std::max<std::size_t>(64, 4 * entries.size()));
  const Entry& x = EntryOf(e);
  slots[SlotOf(x.fb, x.key, x.pageNo)] = static_cast<std::uint32_t>(e + 1);
}

void PlaceAll(std::size_t capacity) {
  std::size_t size = 64;
  while (size < capacity) size *= 2;
  slots.assign(size, 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& x = entries[i];
    if (x.fb != nullptr) slots[SlotOf(x.fb, x.key, x.pageNo)] = static_cast<std::uint32_t>(i + 1);
  }
}

// Takes the page out of the table; the slots behind it in its run move up where their probe
// allows, so that no probe meets a gap.
void Unplace(const Entry& x) {
  const std::size_t mask = slots.size() - 1;
  std::size_t gap = SlotOf(x.fb, x.key, x.pageNo);
  if (slots[gap] == 0) return;
  slots[gap] = 0;
  for (std::size_t at = (gap + 1) & mask; slots[at] != 0; at = (at + 1) & mask) {
    const Entry& y = EntryOf(static_cast<int>(slots[at] - 1));
    const std::size_t home = HashOf(y.fb, y.key, y.pageNo) & mask;
    // Movable when its home is not in (gap, at], cyclically.
    const bool movable = gap <= at ? (home <= gap || home > at) : (home <= gap && home > at);
    if (movable) {
      slots[gap] = slots[at];
      slots[at] = 0;
      gap = at;
    }
  }
}

Frame& FrameOf(int i) { return frames[static_cast<std::size_t>(i)]; }
Entry& FrameEntry(int frame) { return EntryOf(FrameOf(frame).entry); }

void MarkRecent(int frame) { RingTouch(frames, head, frame); }

int NewEntry(Fileblock& fb, int key, std::int32_t pageNo);
void FreeEntry(int e);
bool MakeRoom(std::size_t bytes);

// Gives a packed image's block back, and its share of the packed budget.
void FreePacked(std::uint8_t* block, std::uint32_t capacity) {
  delete[] block;
  packedUsed -= capacity + kPackedOverhead;
}

// Frees the packed image (the page then lives in its frame alone, or leaves with the entry).
void DropPacked(int e) {
  Entry& x = EntryOf(e);
  if (x.packed == nullptr) return;
  RingRemove(entries, packedHead, e);
  FreePacked(x.packed, x.packedCapacity);
  x.packed = nullptr;
  x.packedBytes = 0;
  x.packedCapacity = 0;
}

// A block for a packed image of `bytes`, rounded up to a multiple of `unit`: a page that
// changes gets room for an item or two to come (64), one read from the file little (16).
// Counted in the packed budget once room is made; nullptr when there is no room.
std::uint8_t* NewPacked(std::size_t bytes, std::uint32_t& capacity, std::size_t unit = 64) {
  capacity = static_cast<std::uint32_t>((bytes + unit - 1) / unit * unit);
  if (!MakeRoom(capacity + kPackedOverhead)) return nullptr;
  auto* block = new (std::nothrow) std::uint8_t[capacity];
  if (block != nullptr) packedUsed += capacity + kPackedOverhead;
  return block;
}

int NewEntry(Fileblock& fb, int key, std::int32_t pageNo) {
  if (const int old = Lookup(&fb, key, pageNo); old >= 0) FreeEntry(old);
  int i;
  if (!freeEntries.empty()) {
    i = freeEntries.back();
    freeEntries.pop_back();
  } else {
    i = static_cast<int>(entries.size());
    entries.emplace_back();
  }
  Entry& x = EntryOf(i);
  x = Entry{};
  x.fb = &fb;
  x.key = static_cast<std::uint16_t>(key);
  x.pageNo = pageNo;
  Place(i);
  return i;
}

// The page leaves the pool; its frame, if any, becomes empty.
void FreeEntry(int e) {
  DropPacked(e);
  Entry& x = EntryOf(e);
  if (x.frame >= 0) FrameOf(x.frame).entry = -1;
  Unplace(x);
  x = Entry{};
  freeEntries.push_back(e);
}

void Attach(int e, int frame) {
  EntryOf(e).frame = frame;
  FrameOf(frame).entry = e;
}

// Empty frames go to the old end, where they are reused first.
void CompactPool() {
  const std::size_t count = frames.size();
  int at = head;
  for (std::size_t i = 0; i < count; ++i) {
    const int next = FrameOf(at).newer;   // saved before the move
    if (FrameOf(at).entry >= 0) MarkRecent(at);
    at = next;
  }
}

// Writes the page from its packed image when it has one, else from its frame.
IsamCode WriteEntry(int e) {
  Fileblock& fb = *EntryOf(e).fb;
  if (fb.saveMode && EntryOf(e).journalled) {
    if (IsamCode c = FlushJournalFile(fb); !Ok(c)) return c;
    ClearJournalledFlags();
  }
  Entry& x = EntryOf(e);
  std::uint8_t raw[kPageBufferBytes];
  const std::uint8_t* bytes = x.packed;
  std::size_t count = x.packedBytes;
  if (bytes == nullptr) {
    count = EncodePage(*FrameOf(x.frame).page, fb.Key(x.key).keyLength, raw);
    bytes = raw;
  }
  if (IsamCode c = WriteAt(fb.indexFile, SlotPos(fb, x.key, x.pageNo), bytes, count); !Ok(c)) return c;
  x.changed = false;
  return IsamCode::kOk;
}

// Gives packed pages back, from the packed ring's head (a changed one written first; one read
// since it last came by gets a second chance), until `bytes` more fit in the packed budget. false: they cannot be made to fit (the budget is too
// small, or a write failed; the page that failed becomes the most recent, so that the next
// attempt tries the others first).
bool MakeRoom(std::size_t bytes) {
  if (bytes > packedBudget) return false;
  while (packedUsed + bytes > packedBudget) {
    if (packedHead < 0) return false;
    const int victim = packedHead;
    if (EntryOf(victim).used) {
      // A second chance: the ring turns, and the page becomes the most recent.
      EntryOf(victim).used = false;
      packedHead = EntryOf(victim).newer;
      continue;
    }
    if (EntryOf(victim).changed && !Ok(WriteEntry(victim))) {
      RingTouch(entries, packedHead, victim);
      return false;
    }
    if (EntryOf(victim).frame >= 0) {
      DropPacked(victim);
    } else {
      FreeEntry(victim);
    }
  }
  return true;
}

// Packs the page of a frame beside it (the packed image then is current too). false: no room.
bool Pack(int e) {
  const Entry& x = EntryOf(e);
  const IsamPage& page = *FrameOf(x.frame).page;
  const int keyLen = x.fb->Key(x.key).keyLength;
  const std::size_t bytes = 6 + page.count * PackedItemSize(keyLen);
  std::uint32_t capacity = 0;
  std::uint8_t* packed = NewPacked(bytes, capacity);
  if (packed == nullptr) return false;
  EncodePage(page, keyLen, {packed, bytes});
  Entry& y = EntryOf(e);
  y.packed = packed;
  y.packedBytes = static_cast<std::uint32_t>(bytes);
  y.packedCapacity = capacity;
  RingAdd(entries, packedHead, e);
  return true;
}

// Empties a frame: its page stays packed, or leaves (written first when changed). With
// `withoutWrite` nothing is packed or written: false when the frame needs either.
bool Detach(int frame, bool withoutWrite, IsamCode& written) {
  written = IsamCode::kOk;
  const int e = FrameOf(frame).entry;
  if (e < 0) return true;
  if (EntryOf(e).packed != nullptr || (!withoutWrite && Pack(e))) {
    EntryOf(e).frame = -1;
    FrameOf(frame).entry = -1;
    return true;
  }
  if (EntryOf(e).changed) {
    if (withoutWrite) return false;
    written = WriteEntry(e);
    if (!Ok(written)) return false;
  }
  FreeEntry(e);
  return true;
}

// The frame to reuse: the least recently used one, emptied. When its page can neither be
// packed nor written back, the next frame that needs no write serves instead; with none, the
// write's error.
IsamCode TakeFrame(int& taken) {
  const int first = head;
  IsamCode written;
  if (Detach(first, false, written)) {
    taken = first;
    return IsamCode::kOk;
  }
  IsamCode unused;
  for (int at = FrameOf(first).newer; at != first; at = FrameOf(at).newer) {
    if (Detach(at, true, unused)) {
      taken = at;
      return IsamCode::kOk;
    }
  }
  return written;
}

// Unpacks a packed image this pool made or read (its checks were done when it came in).
void Unpack(const Entry& x, IsamPage& page) {
  const int count = Get16(x.packed);
  page.LeftChild() = Get32(x.packed + 2);
  page.count = 0;
  if (count > 0)
    (void)DecodeItems({x.packed + 6, x.packedBytes - 6}, x.fb->Key(x.key).keyLength, count, page);
}

// Sets a mark of an entry (changed, journalled), listing the entry when the mark was clear; a
// list grown past twice the entries is made again from the marks first (what was written or
// freed meanwhile leaves it, each entry stands once).
void Mark(std::vector<int>& list, int e, bool Entry::*mark) {
  if (EntryOf(e).*mark) return;
  if (list.size() >= 2 * entries.size() + 64) {
    list.clear();
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].fb != nullptr && entries[i].*mark) list.push_back(static_cast<int>(i));
  }
  list.push_back(e);
  EntryOf(e).*mark = true;
}

void MakeFrameRing() {
  const int count = static_cast<int>(frames.size());
  for (int i = 0; i < count; ++i) {
    FrameOf(i).older = (i + count - 1) % count;
    FrameOf(i).newer = (i + 1) % count;
  }
  head = count > 0 ? 0 : -1;
}

// Every entry leaves; the frames stay, empty.
void FreeAllEntries() {
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].fb != nullptr) FreeEntry(static_cast<int>(i));
  entries.clear();
  freeEntries.clear();
  slots.clear();
  changedEntries.clear();
  journalledEntries.clear();
  packedHead = -1;
  packedUsed = 0;
  lastHit = -1;
}

// The entries of a fileblock (of one key, or all with key < 0), in file order.
std::vector<int> EntriesOf(const Fileblock& fb, int key) {
  std::vector<int> mine;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& x = entries[i];
    if (x.fb == &fb && (key < 0 || x.key == key)) mine.push_back(static_cast<int>(i));
  }
  return mine;
}

void SortByPlace(std::vector<int>& list) {
  std::sort(list.begin(), list.end(), [](int a, int b) {
    const Entry& x = EntryOf(a);
    const Entry& y = EntryOf(b);
    return x.pageNo != y.pageNo ? x.pageNo < y.pageNo : x.key < y.key;
  });
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

}  // namespace

IsamCode CreatePool(std::int32_t reserve, int& created, std::size_t limit, std::size_t frameLimit) {
  frameLimit = std::max<std::size_t>(frameLimit, kMinPoolBuffers);
  if (reserve < 0) reserve = 0;
  std::size_t wanted = limit;
  if (reserve & kPoolOnlyMinimum) {
    reserve &= ~kPoolOnlyMinimum;
    wanted = frames.size() >= kMinPoolBuffers ? 0 : kMinPoolBuffers - frames.size();
  }
  std::size_t made = 0;
  while (made < wanted && heap::MemAvail() >= static_cast<std::size_t>(reserve) + kBufferBytes &&
         heap::MaxAvail() >= kBufferBytes) {
    if (frames.size() < frameLimit) {
      void* block = heap::GetMem(kBufferBytes);
      if (block == nullptr) break;
      Frame f;
      f.page = new (block) IsamPage();
      frames.push_back(f);
      RingAdd(frames, head, static_cast<int>(frames.size()) - 1);
    } else {
      if (!heap::Reserve(kBufferBytes)) break;
      packedBudget += kBufferBytes;
    }
    ++made;
  }
  if (frames.size() < kMinPoolBuffers) {
    FreePool();
    created = 0;
    return IsamCode::kPoolTooSmall;
  }
  created = static_cast<int>(made);
  return IsamCode::kOk;
}

void FreePool() {
  FreeAllEntries();
  for (Frame& f : frames) {
    f.page->~IsamPage();
    heap::FreeMem(f.page);
  }
  frames.clear();
  head = -1;
  heap::Unreserve(packedBudget);
  packedBudget = 0;
}

int PoolBuffers() { return static_cast<int>(frames.size() + packedBudget / kBufferBytes); }

IsamCode LendPoolBuffers(int& lent) {
  lent = 0;
  if (PoolBuffers() <= kMinPoolBuffers) return IsamCode::kOk;
  for (const int e : changedEntries) {
    if (EntryOf(e).fb == nullptr || !EntryOf(e).changed) continue;
    if (IsamCode c = WriteEntry(e); !Ok(c)) return c;
  }
  loanReserve = static_cast<std::int32_t>(std::min<std::size_t>(heap::MemAvail(), 0x3FFFFFFF));
  lent = PoolBuffers() - kMinPoolBuffers;
  loanFrames = frames.size();
  FreeAllEntries();
  heap::Unreserve(packedBudget);
  packedBudget = 0;
  for (std::size_t i = kMinPoolBuffers; i < frames.size(); ++i) {
    frames[i].page->~IsamPage();
    heap::FreeMem(frames[i].page);
  }
  frames.resize(kMinPoolBuffers);
  for (Frame& f : frames) f.entry = -1;
  MakeFrameRing();
  return IsamCode::kOk;
}

void RestorePoolBuffers(int lent) {
  if (lent <= 0 || frames.empty()) return;
  int created = 0;
  (void)CreatePool(loanReserve, created, static_cast<std::size_t>(lent), loanFrames);
}

IsamPage& PageOf(int node) { return *FrameOf(node).page; }
std::int32_t NodePage(int node) { return FrameEntry(node).pageNo; }

void MarkPageDirty(int node) {
  const int e = FrameOf(node).entry;
  DropPacked(e);   // the frame is now the page
  Mark(changedEntries, e, &Entry::changed);
}
bool IsJournalled(int node) { return FrameEntry(node).journalled; }
void SetJournalled(int node) { Mark(journalledEntries, FrameOf(node).entry, &Entry::journalled); }

namespace {

// The entry of a page, -1 when the pool does not hold it.
int Find(const Fileblock& fb, int key, std::int32_t pageNo) {
  // Steps and descents fetch the page they fetched last again and again.
  if (lastHit >= 0) {
    const Entry& x = EntryOf(lastHit);
    if (x.fb == &fb && x.pageNo == pageNo && x.key == key) return lastHit;
  }
  const int e = Lookup(&fb, key, pageNo);
  if (e >= 0) lastHit = e;
  return e;
}

}  // namespace

IsamCode GetPage(Fileblock& fb, int key, std::int32_t pageNo, int& node) {
  int e = Find(fb, key, pageNo);
  if (e >= 0 && EntryOf(e).frame >= 0) {
    node = EntryOf(e).frame;
    MarkRecent(node);
    return IsamCode::kOk;
  }
  const KeyDescriptor& d = fb.Key(key);
  if (pageNo < 1 || pageNo > d.allocated) return IsamCode::kConsistency;
  // A packed page is unpacked into a frame; the packed pages given back to make room for the
  // frame's old page are the least recently used, and this one is made the most recent first.
  if (e >= 0) RingTouch(entries, packedHead, e);
  int taken = -1;
  if (IsamCode c = TakeFrame(taken); !Ok(c)) return c;
  IsamPage& page = PageOf(taken);
  e = Find(fb, key, pageNo);
  if (e >= 0) {
    Unpack(EntryOf(e), page);
  } else {
    std::uint8_t raw[kPageBufferBytes];
    const std::size_t bytes = static_cast<std::size_t>(PageSize(d.keyLength));
    if (IsamCode c = ReadAt(fb.indexFile, SlotPos(fb, key, pageNo), raw, bytes); !Ok(c)) return c;
    if (IsamCode c = DecodePage({raw, bytes}, d.keyLength, pageNo, d.allocated, page); !Ok(c)) return c;
    e = NewEntry(fb, key, pageNo);
  }
  Attach(e, taken);
  MarkRecent(taken);
  node = taken;
  lastHit = e;
  return IsamCode::kOk;
}

IsamCode ViewPage(Fileblock& fb, int key, std::int32_t pageNo, PageView& view) {
  const KeyDescriptor& d = fb.Key(key);
  if (const int e = Find(fb, key, pageNo); e >= 0) {
    const Entry& x = EntryOf(e);
    if (x.frame >= 0) {
      MarkRecent(x.frame);
      view = PageView(*FrameOf(x.frame).page);
    } else {
      EntryOf(e).used = true;
      view = PageView(x.packed, d.keyLength);
    }
    return IsamCode::kOk;
  }
  if (pageNo < 1 || pageNo > d.allocated) return IsamCode::kConsistency;
  // Read straight into the packed tier, as the page is on disk.
  std::uint8_t raw[kPageBufferBytes];
  const std::size_t bytes = static_cast<std::size_t>(PageSize(d.keyLength));
  if (packedBudget > 0) {
    if (IsamCode c = ReadAt(fb.indexFile, SlotPos(fb, key, pageNo), raw, bytes); !Ok(c)) return c;
    if (IsamCode c = CheckPackedPage({raw, bytes}, d.keyLength, pageNo, d.allocated); !Ok(c)) return c;
    const std::size_t used = 6 + Get16(raw) * PackedItemSize(d.keyLength);
    std::uint32_t capacity = 0;
    if (std::uint8_t* packed = NewPacked(used, capacity, 16); packed != nullptr) {
      std::memcpy(packed, raw, used);
      const int e = NewEntry(fb, key, pageNo);
      Entry& x = EntryOf(e);
      x.packed = packed;
      x.packedBytes = static_cast<std::uint32_t>(used);
      x.packedCapacity = capacity;
      RingAdd(entries, packedHead, e);
      lastHit = e;
      view = PageView(packed, d.keyLength);
      return IsamCode::kOk;
    }
  }
  // No packed tier, or no room in it: the page comes into a frame.
  int node;
  if (IsamCode c = GetPage(fb, key, pageNo, node); !Ok(c)) return c;
  view = PageView(PageOf(node));
  return IsamCode::kOk;
}

IsamCode InsertPackedItem(Fileblock& fb, int key, std::int32_t pageNo, int after, const IsamPageItem& item,
                          bool& done) {
  done = false;
  const int e = Find(fb, key, pageNo);
  if (e < 0 || EntryOf(e).frame >= 0) return IsamCode::kOk;
  const int count = Get16(EntryOf(e).packed);
  if (count >= kItemsPerPage || after < 0 || after > count) return IsamCode::kOk;
  if (fb.saveMode && !fb.journalled.Contains(key, pageNo)) {
    if (IsamCode c = JournalPackedPageOnce(fb, key, pageNo, EntryOf(e).packed); !Ok(c)) return c;
    Mark(journalledEntries, e, &Entry::journalled);
  }
  const std::size_t itemSize = PackedItemSize(fb.Key(key).keyLength);
  const std::size_t bytes = EntryOf(e).packedBytes + itemSize;
  if (bytes > EntryOf(e).packedCapacity) {
    // A larger block; the room is made among the other packed pages (this one the most recent).
    RingTouch(entries, packedHead, e);
    std::uint32_t capacity = 0;
    std::uint8_t* grown = NewPacked(bytes, capacity);
    if (grown == nullptr || Find(fb, key, pageNo) != e) {
      if (grown != nullptr) FreePacked(grown, capacity);
      return IsamCode::kOk;
    }
    Entry& x = EntryOf(e);
    std::memcpy(grown, x.packed, x.packedBytes);
    FreePacked(x.packed, x.packedCapacity);
    x.packed = grown;
    x.packedCapacity = capacity;
  }
  Entry& x = EntryOf(e);
  std::uint8_t* at = x.packed + 6 + static_cast<std::size_t>(after) * itemSize;
  std::memmove(at + itemSize, at, x.packedBytes - (6 + static_cast<std::size_t>(after) * itemSize));
  Put32(at, item.ref);
  Put32(at + 4, item.child);
  at[8] = item.key.len;
  std::memcpy(at + 9, item.key.chars.data(), itemSize - 9);
  Put16(x.packed, static_cast<std::uint16_t>(count + 1));
  x.packedBytes = static_cast<std::uint32_t>(bytes);
  x.used = true;
  Mark(changedEntries, e, &Entry::changed);
  done = true;
  return IsamCode::kOk;
}

IsamCode NewPage(Fileblock& fb, int key, std::int32_t& pageNo, int& node) {
  int taken = -1;
  if (IsamCode c = TakeFrame(taken); !Ok(c)) return c;
  // In save mode only the first page of an operation may come from the free chain: the one
  // header image journalled can restore only that page's link. Later pages are appended.
  const bool appendOnly = fb.saveMode && fb.journalled.Contains(key, kHeaderEntry);
  if (IsamCode c = AllocSlot(fb, pageNo, key, appendOnly); !Ok(c)) return c;
  Attach(NewEntry(fb, key, pageNo), taken);
  // A new page may overwrite a free page's link: it is written only after the journal that
  // can take the allocation back is on disk.
  if (fb.saveMode) SetJournalled(taken);
  MarkRecent(taken);
  node = taken;
  return IsamCode::kOk;
}

IsamCode WritePage(int node) { return WriteEntry(FrameOf(node).entry); }

IsamCode FreePage(int node) {
  const int e = FrameOf(node).entry;
  Fileblock& fb = *EntryOf(e).fb;
  // The link goes straight to the index file: the before-images that take the free back must
  // be on disk first.
  IsamCode c = IsamCode::kOk;
  if (fb.saveMode && fb.journalUnflushed) {
    c = FlushJournalFile(fb);
    if (Ok(c)) ClearJournalledFlags();
  }
  if (Ok(c)) c = FreeSlot(fb, EntryOf(e).pageNo, EntryOf(e).key);
  FreeEntry(e);
  CompactPool();
  return c;
}

IsamCode FlushPages(Fileblock& fb, bool release) {
  if (!release) {
    // The changed pages of the fileblock, in file order; the list keeps the others' entries.
    std::vector<int> mine;
    std::size_t kept = 0;
    for (const int e : changedEntries) {
      const Entry& x = EntryOf(e);
      if (x.fb == nullptr || !x.changed) continue;
      if (x.fb == &fb) {
        mine.push_back(e);
      } else {
        changedEntries[kept++] = e;
      }
    }
    changedEntries.resize(kept);
    SortByPlace(mine);
    for (std::size_t j = 0; j < mine.size(); ++j) {
      if (!EntryOf(mine[j]).changed) continue;
      if (IsamCode c = WriteEntry(mine[j]); !Ok(c)) {
        // What is not written yet stays changed and listed.
        for (std::size_t r = j; r < mine.size(); ++r)
          if (EntryOf(mine[r]).changed) changedEntries.push_back(mine[r]);
        return c;
      }
    }
    return IsamCode::kOk;
  }
  // Every page of the fileblock leaves, written first when changed; from a failed write on,
  // the pages stay.
  std::vector<int> mine = EntriesOf(fb, -1);
  SortByPlace(mine);
  IsamCode result = IsamCode::kOk;
  for (const int e : mine) {
    if (EntryOf(e).changed) {
      result = WriteEntry(e);
      if (!Ok(result)) break;
    }
    FreeEntry(e);
  }
  CompactPool();
  return result;
}

IsamCode FlushAll(Fileblock& fb, bool release) {
  if (IsamCode c = FlushPages(fb, release); !Ok(c)) return c;
  for (int k = 1; k <= fb.numKeys; ++k) {
    KeyDescriptor& d = fb.Key(k);
    if (!d.headerDirty) continue;
    d.headerDirty = false;
    if (IsamCode c = WriteHeader(fb, k, 0); !Ok(c)) {
      d.headerDirty = true;
      return c;
    }
  }
  return IsamCode::kOk;
}

void DropPages(Fileblock& fb) {
  for (const int e : EntriesOf(fb, -1)) FreeEntry(e);
}

void DropKeyPages(Fileblock& fb, int key) {
  for (const int e : EntriesOf(fb, key)) FreeEntry(e);
}

void ClearJournalledFlags() {
  for (const int e : journalledEntries) EntryOf(e).journalled = false;
  journalledEntries.clear();
}

bool HasChangedPages(const Fileblock& fb) {
  for (const int e : changedEntries) {
    const Entry& x = EntryOf(e);
    if (x.fb == &fb && x.changed) return true;
  }
  return false;
}

}  // namespace lettrium::engine
