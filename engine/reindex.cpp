// engine/reindex.cpp: the reindex, its log of keys not added, and the two rebuilds.
#include "engine/reindex.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <queue>
#include <set>
#include <string>
#include <vector>

#include "engine/btree_page.h"
#include "engine/isam.h"
#include "engine/page_pool.h"
#include "engine/records.h"
#include "engine/scan_buffers.h"
#include "engine/var_records.h"
#include "platform/dos/dos.h"
#include "platform/heap/heap.h"

namespace lettrium::engine {

RecordCheckFunc RebuildRecordCheck;
std::int32_t RebuildRecordsDropped = 0;

namespace {

constexpr int kDiskWriteError = 101;   // the I/O result of a text file that could not be written


IsamCode LogFailure(IsamCode c) {
  if (c == IsamCode::kWriteError || IsamDosError() == 0) return DosCode(kDiskWriteError);
  return DosCode(IsamDosError());
}

// The data file must agree with its header before the index is thrown away.
IsamCode CheckDataFile(const std::string& dataFile, std::int32_t& recordLength) {
  recordLength = 0;
  DosFileRec f;
  if (IsamCode c = FileInit(f, dataFile); !Ok(c)) return c;
  if (IsamCode c = FileOpen(f, false, false); !Ok(c)) return c;
  std::int64_t size = 0;
  std::uint8_t h[kDataHeaderBytes];
  IsamCode c = FileSize(f, size);
  if (Ok(c)) c = ReadAt(f, 0, h, sizeof h);
  std::int32_t length = 0;
  if (Ok(c)) {
    const std::int32_t head = Get32(h), allocated = Get32(h + 8);
    length = Get32(h + 12);
    if (length <= 0 || size % length != 0 || size / length - 1 != allocated) {
      c = IsamCode::kReindexFailed;
    } else if (head != -1) {
      std::uint8_t link[4];
      if (head <= 0) {
        c = IsamCode::kReindexFailed;
      } else if (c = ReadAt(f, static_cast<std::int64_t>(head) * length, link, 4); Ok(c) && Get32(link) == 0) {
        c = IsamCode::kReindexFailed;
      }
    }
  }
  const IsamCode closed = FileClose(f);
  if (Ok(c)) c = closed;
  if (Ok(c)) recordLength = length;
  return c;
}

IsamCode SetKeyCount(const std::string& dataFile, std::int16_t keyCount) {
  DosFileRec f;
  if (IsamCode c = FileInit(f, dataFile); !Ok(c)) return c;
  if (IsamCode c = FileOpen(f, false, false); !Ok(c)) return c;
  std::uint8_t h[kDataHeaderBytes];
  IsamCode c = ReadAt(f, 0, h, sizeof h);
  if (Ok(c)) {
    const auto n = static_cast<std::uint32_t>(keyCount);
    h[16] = static_cast<std::uint8_t>(n);
    h[17] = static_cast<std::uint8_t>(n >> 8);
    h[18] = static_cast<std::uint8_t>(n >> 16);
    h[19] = static_cast<std::uint8_t>(n >> 24);
    h[20] = 1;   // still being rebuilt
    c = WriteAt(f, 0, h, sizeof h);
  }
  if (Ok(c)) c = FileFlush(f);
  const IsamCode closed = FileClose(f);
  return Ok(c) ? closed : c;
}

// The entries of every key, put in key order before they enter the index: items of
// [key number 1][key bytes, zeros up to the longest key][key length 1][ref 4, big-endian] are
// gathered in a buffer from the heap; a full buffer is sorted and written to the spill file as a
// run (whose part of each key is noted), and a key's parts of the runs are merged when its tree
// is made. Items compare as byte strings, which orders them by key number, then as the index
// orders its entries: key bytes (a key that is the start of another goes first, whatever zeros
// follow it, for its length is compared before the reference), then the reference.
class KeySorter {
 public:
  static constexpr std::size_t kMinOutBytes = 8u << 10;
  static constexpr std::size_t kMaxOutBytes = 64u << 10;
  static constexpr std::size_t kMinItems = 1024;

  // memoryBytes of the heap for the items, their order and the spill's output buffer (a
  // sixteenth of them, 8 to 64 KiB).
  KeySorter(std::size_t keyBytes, std::size_t memoryBytes, DosFileRec& spill)
      : itemBytes_(6 + keyBytes),
        outBytes_(std::clamp(memoryBytes / 16, kMinOutBytes, kMaxOutBytes)),
        spill_(spill) {
    if (memoryBytes <= outBytes_) return;
    capacity_ = (memoryBytes - outBytes_) / (itemBytes_ + sizeof(SortEntry));
    if (capacity_ < kMinItems) return;
    items_ = heap::Block(capacity_ * itemBytes_);
    order_ = heap::Block(capacity_ * sizeof(SortEntry));
    out_ = heap::Block(outBytes_);
    if (!items_.Ok() || !order_.Ok() || !out_.Ok()) capacity_ = 0;
  }

  // Whether sorting can hold `records` entries: the merge reads every run at once.
  bool CanHold(std::int64_t records) const {
    if (capacity_ < kMinItems) return false;
    const std::int64_t runs = records / static_cast<std::int64_t>(capacity_) + 1;
    return runs <= static_cast<std::int64_t>(capacity_);
  }

  IsamCode Add(int keyNumber, std::int32_t ref, std::string_view key) {
    if (count_ == capacity_) {
      if (IsamCode c = SpillRun(); !Ok(c)) return c;
    }
    std::uint8_t* item = Item(count_);
    const std::size_t longest = itemBytes_ - 6;
    item[0] = static_cast<std::uint8_t>(keyNumber);
    std::memcpy(item + 1, key.data(), key.size());
    std::memset(item + 1 + key.size(), 0, longest - key.size());
    item[1 + longest] = static_cast<std::uint8_t>(key.size());
    const auto r = static_cast<std::uint32_t>(ref);
    item[2 + longest] = static_cast<std::uint8_t>(r >> 24);
    item[3 + longest] = static_cast<std::uint8_t>(r >> 16);
    item[4 + longest] = static_cast<std::uint8_t>(r >> 8);
    item[5 + longest] = static_cast<std::uint8_t>(r);
    ++count_;
    return IsamCode::kOk;
  }

  // Calls each(ref, key) for every entry of key `keyNumber` in order; a call that fails ends the
  // walk with its code. The entries stay: a second walk gives them again, until Clear.
  template <class F>
  IsamCode Drain(int keyNumber, F&& each) {
    if (runs_.empty()) {
      if (!sorted_) SortBuffer();
      sorted_ = true;
      // The buffer is in order of key number: the key's items stand together.
      const SortEntry* order = Order();
      const SortEntry* from = std::partition_point(
          order, order + count_, [&](const SortEntry& e) { return Item(e.index)[0] < keyNumber; });
      for (const SortEntry* at = from; at != order + count_; ++at) {
        const std::uint8_t* item = Item(at->index);
        if (item[0] != keyNumber) break;
        if (IsamCode c = each(RefOf(item), KeyOf(item)); !Ok(c)) return c;
      }
      return IsamCode::kOk;
    }
    if (count_ > 0) {
      if (IsamCode c = SpillRun(); !Ok(c)) return c;
    }
    return Merge(keyNumber, each);
  }

  void Clear() {
    count_ = 0;
    sorted_ = false;
    runs_.clear();
    segments_.clear();
    spillEnd_ = 0;
    runStart_ = 0;
  }

  bool Spilled() const { return !runs_.empty(); }

 private:
  // A key's part of a run.
  struct Segment {
    int key;
    std::int64_t start;
    std::size_t items;
  };
  struct Run {
    std::int64_t start;    // the spill file's byte position of its first item, and its items
    std::size_t items;
    std::int64_t at = 0;   // the position of its next item, and the items still in the file
    std::size_t left = 0;
    std::size_t first;     // its share of the item buffer: first item, size, held, next
    std::size_t share;
    std::size_t held = 0;
    std::size_t next = 0;
  };

  // An item of the buffer in the sort: eight of its bytes (from the position being sorted on),
  // which the sort compares without reaching into the item.
  struct SortEntry {
    std::uint64_t bytes;
    std::uint32_t index;
  };

  std::uint8_t* Item(std::size_t i) const { return items_.Data() + i * itemBytes_; }
  SortEntry* Order() const { return reinterpret_cast<SortEntry*>(order_.Data()); }
  std::string_view KeyOf(const std::uint8_t* item) const {
    return {reinterpret_cast<const char*>(item + 1), item[itemBytes_ - 5]};
  }
  std::int32_t RefOf(const std::uint8_t* item) const {
    const std::uint8_t* r = item + itemBytes_ - 4;
    return static_cast<std::int32_t>(std::uint32_t{r[0]} << 24 | std::uint32_t{r[1]} << 16 | std::uint32_t{r[2]} << 8 |
                                     r[3]);
  }
  bool Less(const std::uint8_t* a, const std::uint8_t* b) const { return std::memcmp(a, b, itemBytes_) < 0; }

  // Item bytes [from, from + 8) as one number (zeros past the item's end).
  std::uint64_t Bytes(std::size_t index, std::size_t from) const {
    const std::uint8_t* item = Item(index);
    std::uint8_t b[8] = {};
    std::memcpy(b, item + from, std::min<std::size_t>(8, itemBytes_ - from));
    std::uint64_t v = 0;
    for (const std::uint8_t x : b) v = v << 8 | x;
    return v;
  }

  // Sorts on eight bytes at a time: the entries are ordered by the eight bytes they carry, and
  // each run of entries that agree there takes its next eight bytes and is sorted again. Items
  // differ (each holds its own reference), so every run ends before the item does.
  void SortOn(SortEntry* from, SortEntry* to, std::size_t offset) {
    std::sort(from, to, [](const SortEntry& a, const SortEntry& b) { return a.bytes < b.bytes; });
    if (offset + 8 >= itemBytes_) return;
    for (SortEntry* run = from; run != to;) {
      SortEntry* end = run + 1;
      while (end != to && end->bytes == run->bytes) ++end;
      if (end - run > 1) {
        for (SortEntry* e = run; e != end; ++e) e->bytes = Bytes(e->index, offset + 8);
        SortOn(run, end, offset + 8);
      }
      run = end;
    }
  }

  // The items are first put in groups by key number (in one pass through them, in their
  // order), then each group is sorted on its key bytes.
  void SortBuffer() {
    SortEntry* order = Order();
    std::size_t starts[257] = {};
    for (std::size_t i = 0; i < count_; ++i) ++starts[Item(i)[0] + 1];
    for (std::size_t k = 1; k <= 256; ++k) starts[k] += starts[k - 1];
    std::size_t next[256];
    std::copy(starts, starts + 256, next);
    for (std::size_t i = 0; i < count_; ++i) order[next[Item(i)[0]]++] = {Bytes(i, 1), static_cast<std::uint32_t>(i)};
    for (std::size_t k = 0; k < 256; ++k)
      if (starts[k + 1] - starts[k] > 1) SortOn(order + starts[k], order + starts[k + 1], 1);
  }

  IsamCode SpillRun() {
    if (!spill_.IsOpen()) {
      if (IsamCode c = FileCreate(spill_); !Ok(c)) return c;
      spillEnd_ = 0;
    }
    SortBuffer();
    for (std::size_t i = 0; i < count_; ++i) {
      const int key = Item(Order()[i].index)[0];
      if (segments_.empty() || segments_.back().key != key || segments_.back().start < runStart_) {
        segments_.push_back({key, spillEnd_ + static_cast<std::int64_t>(i * itemBytes_), 0});
      }
      ++segments_.back().items;
    }
    runStart_ = spillEnd_ + static_cast<std::int64_t>(count_ * itemBytes_);
    runs_.push_back({spillEnd_, count_, 0, 0, 0, 0});
    std::size_t filled = 0;
    for (std::size_t i = 0; i < count_; ++i) {
      std::memcpy(out_.Data() + filled, Item(Order()[i].index), itemBytes_);
      filled += itemBytes_;
      if (filled + itemBytes_ > outBytes_ || i + 1 == count_) {
        if (IsamCode c = WriteAt(spill_, spillEnd_, out_.Data(), filled); !Ok(c)) return c;
        spillEnd_ += static_cast<std::int64_t>(filled);
        filled = 0;
      }
    }
    count_ = 0;
    return IsamCode::kOk;
  }

  IsamCode Refill(Run& r) {
    const std::size_t n = std::min(r.share, r.left);
    r.held = n;
    r.next = 0;
    if (n == 0) return IsamCode::kOk;
    if (IsamCode c = ReadAt(spill_, r.at, Item(r.first), n * itemBytes_); !Ok(c)) return c;
    r.at += static_cast<std::int64_t>(n * itemBytes_);
    r.left -= n;
    return IsamCode::kOk;
  }

  template <class F>
  IsamCode Merge(int keyNumber, F&& each) {
    std::vector<Run> parts;
    for (const Segment& g : segments_)
      if (g.key == keyNumber) parts.push_back({g.start, g.items, 0, 0, 0, 0});
    if (parts.empty()) return IsamCode::kOk;
    const std::size_t share = capacity_ / parts.size();
    for (std::size_t i = 0; i < parts.size(); ++i) {
      parts[i].at = parts[i].start;
      parts[i].left = parts[i].items;
      parts[i].first = i * share;
      parts[i].share = share;
      if (IsamCode c = Refill(parts[i]); !Ok(c)) return c;
    }
    auto head = [&](std::size_t i) { return Item(parts[i].first + parts[i].next); };
    auto later = [&](std::size_t a, std::size_t b) { return Less(head(b), head(a)); };
    std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> queue(later);
    for (std::size_t i = 0; i < parts.size(); ++i)
      if (parts[i].held > 0) queue.push(i);
    while (!queue.empty()) {
      const std::size_t i = queue.top();
      queue.pop();
      const std::uint8_t* item = head(i);
      if (IsamCode c = each(RefOf(item), KeyOf(item)); !Ok(c)) return c;
      Run& r = parts[i];
      if (++r.next == r.held) {
        if (IsamCode c = Refill(r); !Ok(c)) return c;
      }
      if (r.next < r.held) queue.push(i);
    }
    return IsamCode::kOk;
  }

  std::size_t itemBytes_;
  std::size_t outBytes_;
  DosFileRec& spill_;
  std::size_t capacity_ = 0;
  std::size_t count_ = 0;
  bool sorted_ = false;
  heap::Block items_, order_, out_;
  std::vector<Run> runs_;
  std::vector<Segment> segments_;
  std::int64_t spillEnd_ = 0;
  std::int64_t runStart_ = 0;   // where the run being written starts
};

// Builds the tree of an empty key from its entries in key order, bottom-up. The shape comes
// from the number of entries: level 0 holds the leaves, and each level has as few pages as can
// take its items with one item going up between two pages (ceil((items + 1) / 63)); the items
// of a level are spread evenly over its pages, so that every page but the root holds 31..62
// of them. Each page is written once, straight to the index file.
class TreeLoader {
 public:
  TreeLoader() : pages_(sizeof(IsamPage) * kMaxHeight) {
    if (pages_.Ok())
      for (int i = 0; i < kMaxHeight; ++i) new (pages_.Data() + sizeof(IsamPage) * static_cast<std::size_t>(i)) IsamPage();
  }
  bool HasMemory() const { return pages_.Ok(); }

  // Opens the first page of every level for `entries` entries (none: an empty tree).
  IsamCode Start(Fileblock& fb, int key, std::int64_t entries) {
    fb_ = &fb;
    key_ = key;
    entries_ = entries;
    added_ = 0;
    levels_.clear();
    std::int64_t sequence = entries;
    while (sequence > 0) {
      Level l;
      l.pages = (sequence + kItemsPerPage + 1) / (kItemsPerPage + 1);
      l.items = sequence - (l.pages - 1);
      levels_.push_back(l);
      if (static_cast<int>(levels_.size()) > kMaxHeight) return IsamCode::kConsistency;
      if (l.pages == 1) break;
      sequence = l.pages - 1;
    }
    if (IsamCode c = MarkDirty(fb); !Ok(c)) return c;
    // The index records the new pages need are added at once (as zeros), not one by one.
    std::int64_t pages = 0;
    for (const Level& l : levels_) pages += l.pages;
    const std::int64_t need = fb.Key(key).allocated + pages;
    if (need > fb.indexRecordsPresent) {
      if (need > kMaxFilePos / fb.indexRecordSize - 1) return IsamCode::kWriteError;
      if (IsamCode c = WriteAt(fb.indexFile, (need + 1) * fb.indexRecordSize, nullptr, 0); !Ok(c)) return c;
      fb.indexRecordsPresent = static_cast<std::int32_t>(need);
    }
    for (std::size_t at = 0; at < levels_.size(); ++at) {
      if (IsamCode c = Open(at, at == 0 ? 0 : levels_[at - 1].pageNo); !Ok(c)) return c;
    }
    return IsamCode::kOk;
  }

  IsamCode Add(std::int32_t ref, std::string_view k) {
    IsamPageItem item;
    item.ref = ref;
    item.child = 0;
    item.key.Assign(k);
    ++added_;
    return Push(0, item);
  }

  // Writes the last page of every level and makes the tree the key's.
  IsamCode Finish() {
    if (added_ != entries_) return IsamCode::kConsistency;
    for (std::size_t at = 0; at < levels_.size(); ++at) {
      const Level& l = levels_[at];
      if (l.index != l.pages - 1 || Page(at).count != Quota(l)) return IsamCode::kConsistency;
      if (IsamCode c = Close(at); !Ok(c)) return c;
    }
    KeyDescriptor& d = fb_->Key(key_);
    d.root = levels_.empty() ? 0 : levels_.back().pageNo;
    d.keysStored = static_cast<std::int32_t>(entries_);
    d.positionMark = false;
    d.pathDepth = 0;
    d.headerDirty = true;
    return IsamCode::kOk;
  }

 private:
  struct Level {
    std::int64_t pages = 0;    // pages of the level, and the items they hold together
    std::int64_t items = 0;
    std::int64_t index = 0;    // the page being filled
    std::int32_t pageNo = 0;
  };

  IsamPage& Page(std::size_t level) { return reinterpret_cast<IsamPage*>(pages_.Data())[level]; }

  static std::int64_t Quota(const Level& l) {
    return l.items / l.pages + (l.index < l.items % l.pages ? 1 : 0);
  }

  IsamCode Open(std::size_t level, std::int32_t leftChild) {
    std::int32_t pageNo = 0;
    if (IsamCode c = AllocSlot(*fb_, pageNo, key_, true); !Ok(c)) return c;
    levels_[level].pageNo = pageNo;
    IsamPage& p = Page(level);
    p.KeepFirst(0);
    p.LeftChild() = leftChild;
    return IsamCode::kOk;
  }

  IsamCode Close(std::size_t level) {
    std::uint8_t raw[kPageBufferBytes];
    const std::size_t bytes = EncodePage(Page(level), fb_->Key(key_).keyLength, raw);
    return WriteAt(fb_->indexFile, SlotPos(*fb_, key_, levels_[level].pageNo), raw, bytes);
  }

  // Item of level `level` with the page to its right as its child.
  IsamCode Push(std::size_t level, IsamPageItem item) {
    for (;;) {
      if (level >= levels_.size()) return IsamCode::kConsistency;
      Level& l = levels_[level];
      IsamPage& p = Page(level);
      if (p.count < Quota(l)) {
        p.InsertAt(p.count, item);
        return IsamCode::kOk;
      }
      // The page is complete: the item goes up, the next page of the level starts with its child.
      if (IsamCode c = Close(level); !Ok(c)) return c;
      ++l.index;
      if (l.index >= l.pages) return IsamCode::kConsistency;
      if (IsamCode c = Open(level, item.child); !Ok(c)) return c;
      item.child = l.pageNo;
      ++level;
    }
  }

  heap::Block pages_;
  Fileblock* fb_ = nullptr;
  int key_ = 0;
  std::int64_t entries_ = 0, added_ = 0;
  std::vector<Level> levels_;
};

// What the sort of a key's entries leaves free of the heap, and the most it takes.
constexpr std::size_t kSortMargin = 96u << 10;
constexpr std::size_t kSortMaxBytes = 64u << 20;

// Buffers the page pool lent (LendPoolBuffers), taken back at the end of the scope.
struct PoolLoan {
  int lent = 0;
  PoolLoan() = default;
  PoolLoan(const PoolLoan&) = delete;
  PoolLoan& operator=(const PoolLoan&) = delete;
  ~PoolLoan() { RestorePoolBuffers(lent); }
};

class Reindexer {
 public:
  // keepDirtyMark: the data file stays marked after a reindex that succeeded (the caller puts
  // the new index in place and then takes the mark away).
  Reindexer(std::int16_t keyCount, std::span<const KeySpec> keys, bool varLength, const BuildKeyFunc& buildKey,
            bool deleteDuplicates, const RecordProc& recordProc, void* user, bool keepDirtyMark = false)
      : keyCount_(keyCount), keys_(keys), var_(varLength), buildKey_(buildKey), deleteDuplicates_(deleteDuplicates),
        recordProc_(recordProc), user_(user), keepDirtyMark_(keepDirtyMark) {}

  ~Reindexer() { heap::FreeMem(record_); }

  IsamCode Run(std::string_view name, bool& logWritten) {
    std::string dataName, indexName;
    SplitFileBlockName(name.substr(0, kMaxFileBlockNameLen), dataName, indexName);
    const std::string fileblock = dataName + ";" + indexName;
    const std::string dataFile = ForceExtension(dataName, "DAT");
    RebuildRecordsDropped = 0;
    if (keyCount_ < 0 || static_cast<std::size_t>(keyCount_) > keys_.size()) return IsamCode::kBadKeyCount;
    if (IsamCode c = CheckDataFile(dataFile, length_); !Ok(c)) return c;
    if (length_ > (var_ ? kLargestVarRecord : kMaxRecordLength)) return kSectionTooLong;
    if (var_ && !GrowSectionBuffer(static_cast<std::size_t>(length_))) return kNoWorkBuffers;
    if (IsamCode c = FileInit(log_, ForceExtension(dataName, "MSG")); !Ok(c)) return c;
    if (IsamCode c = FileInit(spill_, ForceExtension(dataName, "SRT")); !Ok(c)) return c;

    // From here until the final close the data file says it is being rebuilt.
    if (IsamCode c = WriteDirtyMark(dataFile, 1); !Ok(c)) return c;
    SetDataExtension("MSG");
    IsamCode c = CreateFileBlock(fileblock, length_, keys_.subspan(0, static_cast<std::size_t>(keyCount_)));
    SetDataExtension("DAT");
    if (!Ok(c)) return c;
    (void)FileDelete(log_);
    if (IsamCode e = SetKeyCount(dataFile, keyCount_); !Ok(e)) return e;
    OpenFlags flags;
    flags.acceptDirtyMark = true;
    if (IsamCode e = OpenFileBlock(fb_, fileblock, flags); !Ok(e)) return e;

    // The sort writes its trees straight to the file and needs no cached pages meanwhile: the
    // page pool lends it the memory of its buffers beyond the fewest, and takes it back once
    // the reindex has given back all it took.
    PoolLoan loan;
    if (keyCount_ > 0 && !Ok(LendPoolBuffers(loan.lent))) loan.lent = 0;
    ScanBufferOpen(length_, nullptr, /*wideRead=*/true);
    c = Passes();
    if (Ok(c)) c = Finish();
    if (!Ok(c)) Fail();
    logWritten = logCreated_;
    return c;
  }

 private:
  // Reads the next record in use into the record buffer; `more` false at the end of the file.
  IsamCode NextRecord(std::int32_t& ref, std::int32_t& length, bool& more) {
    more = true;
    for (;;) {
      length = length_;
      if (var_) {
        bool complete = false;
        IsamCode c = ReadNextVarRec(fb_->dataFile, length_, fb_->Data().allocated, ref, record_, recordSize_, complete,
                                    length);
        if (c == kChainDamaged || c == IsamCode::kReadError) continue;
        if (!Ok(c)) return c;
        if (!complete) {
          if (length == 0) {
            more = false;
            return IsamCode::kOk;
          }
          if (!NewRecordBuffer(length)) return Ok(LastScanFailure()) ? kNoWorkBuffers : LastScanFailure();
          continue;
        }
        return IsamCode::kOk;
      }
      ++ref;
      IsamCode c = ReadAtBuffered(fb_->dataFile, static_cast<std::int64_t>(ref) * length_,
                                  static_cast<std::size_t>(length_), record_);
      if (c == IsamCode::kReadError) {
        more = false;
        return IsamCode::kOk;
      }
      if (!Ok(c)) return c;
      if (Get32(record_) == 0) return IsamCode::kOk;
    }
  }

  // Tells the progress procedure; its refusal aborts the reindex.
  IsamCode Progress(int key, std::int32_t read, std::int32_t added, std::int32_t length) {
    if (!RebuildProgressProc) return IsamCode::kOk;
    IsamClearError();
    RebuildProgressProc(static_cast<std::uint16_t>(key), read, added, record_, static_cast<std::uint16_t>(length));
    return IsamOK ? IsamCode::kOk : kRebuildAborted;
  }

  IsamCode Passes() {
    if (!NewRecordBuffer(length_)) return kNoWorkBuffers;
    // The entries of every key are gathered in one read of the data file and sorted when the
    // heap holds the sort; each tree is then loaded bottom-up in key order. Else each key's
    // entries go in one by one, in a read of the data file per key.
    std::size_t longest = 0;
    for (int key = 1; key <= keyCount_; ++key) longest = std::max<std::size_t>(longest, fb_->Key(key).keyLength);
    const std::size_t avail = heap::MemAvail();
    const std::size_t memory = avail > kSortMargin ? std::min(avail - kSortMargin, kSortMaxBytes) : 0;
    KeySorter sorter(longest, memory, spill_);
    if (keyCount_ == 0 || !loader_.HasMemory() ||
        !sorter.CanHold(static_cast<std::int64_t>(fb_->Data().allocated) * keyCount_)) {
      return PassPerKey();
    }
    std::vector<std::int32_t> added(static_cast<std::size_t>(keyCount_) + 1, 0);
    IsamCode c = ForEachRecord([&](std::int32_t ref, std::int32_t length, std::int32_t read) {
      for (int key = 1; key <= keyCount_; ++key) {
        std::string k;
        bool take = false;
        if (IsamCode e = RecordKey(key, length, k, take); !Ok(e)) return e;
        if (take) {
          if (k.size() > fb_->Key(key).keyLength) return IsamCode::kKeyTooLong;   // as the index would refuse it
          if (IsamCode e = sorter.Add(key, ref, k); !Ok(e)) return e;
          ++added[static_cast<std::size_t>(key)];
        }
        if (IsamCode e = Progress(key, read, added[static_cast<std::size_t>(key)], length); !Ok(e)) return e;
      }
      return IsamCode::kOk;
    });
    if (!Ok(c)) return c;
    for (int key = 1; key <= keyCount_; ++key) {
      if (c = EnterSorted(key, sorter, added[static_cast<std::size_t>(key)]); !Ok(c)) return c;
    }
    sorter.Clear();
    RemoveSpill();
    return IsamCode::kOk;
  }

  IsamCode PassPerKey() {
    for (int key = 1; key <= keyCount_; ++key) {
      std::int32_t added = 0;
      IsamCode c = ForEachRecord([&](std::int32_t ref, std::int32_t length, std::int32_t read) {
        std::string k;
        bool take = false;
        if (IsamCode e = RecordKey(key, length, k, take); !Ok(e)) return e;
        if (take) {
          if (IsamCode e = Enter(key, ref, k, false); !Ok(e)) return e;
          ++added;
        }
        return Progress(key, read, added, length);
      });
      if (!Ok(c)) return c;
    }
    return IsamCode::kOk;
  }

  // Calls each(ref, length, records read so far) for every record in use, from the start of the
  // data file; a call that fails ends the walk with its code.
  template <class F>
  IsamCode ForEachRecord(F&& each) {
    RewindReadBuffer();
    std::int32_t ref = 0, read = 0;
    for (;;) {
      std::int32_t length = 0;
      bool more = true;
      if (IsamCode c = NextRecord(ref, length, more); !Ok(c)) return c;
      if (!more) return IsamCode::kOk;
      ++read;
      if (RebuildRecordCheck && !RebuildRecordCheck(record_, length)) {
        if (IsamCode c = Dropped(ref, length); !Ok(c)) return c;
        continue;
      }
      if (IsamCode c = each(ref, length, read); !Ok(c)) return c;
    }
  }

  // Key `key` of the record in the buffer, the record procedure told first; `take` false for an
  // empty key the index does not take.
  IsamCode RecordKey(int key, std::int32_t length, std::string& k, bool& take) {
    IsamClearError();
    if (recordProc_) recordProc_(user_, 1, length, record_);
    if (IsamCode c = BuildKey(key, k); !Ok(c)) return c;
    take = RebuildIndexEmptyKeys || !k.empty();
    return IsamCode::kOk;
  }

  // Closes and deletes the spill file of the sort, if there is one.
  void RemoveSpill() {
    if (spill_.IsOpen()) (void)FileClose(spill_);
    if (!spill_.name.empty() && FileExists(spill_.name)) (void)FileDelete(spill_);
  }

  // The sorted entries of a key (`gathered` of them): a first walk counts them and logs (and
  // with delete-duplicates deletes) the records whose key another record already has, a second
  // loads the tree. With no memory for the loader's pages they are entered one by one.
  IsamCode EnterSorted(int key, KeySorter& sorter, std::int64_t gathered) {
    if (!loader_.HasMemory()) {
      return sorter.Drain(key, [&](std::int32_t r, std::string_view k) { return Enter(key, r, k, true); });
    }
    const bool duplicates = fb_->Key(key).duplicates;
    std::string previous;
    bool any = false;
    std::int64_t entries = 0;
    // A key equal to the one before is another record's: refused, as the index would.
    auto refused = [&](std::string_view k) {
      if (duplicates) return false;
      const bool same = any && k == previous;
      if (!same) previous.assign(k);
      any = true;
      return same;
    };
    // Where the index takes every entry (duplicates allowed, no record deleted for an earlier
    // key), the count is the number gathered: the entries are walked once, not twice.
    IsamCode c = IsamCode::kOk;
    if (duplicates && deletedRecords_.empty()) {
      entries = gathered;
    } else {
      c = sorter.Drain(key, [&](std::int32_t r, std::string_view k) {
        if (deletedRecords_.contains(r)) return IsamCode::kOk;   // refused for an earlier key: gone
        if (!refused(k)) {
          ++entries;
          return IsamCode::kOk;
        }
        if (deleteDuplicates_) {
          if (IsamCode e = LoadRecord(r); !Ok(e)) return e;
        }
        return NotAdded(key, r, std::string(k));
      });
    }
    if (!Ok(c)) return c;
    if (c = loader_.Start(*fb_, key, entries); !Ok(c)) return c;
    any = false;
    c = sorter.Drain(key, [&](std::int32_t r, std::string_view k) {
      if (deletedRecords_.contains(r)) return IsamCode::kOk;
      return refused(k) ? IsamCode::kOk : loader_.Add(r, k);
    });
    if (!Ok(c)) return c;
    return loader_.Finish();
  }

  // Enters one key; a key the index refuses as a duplicate goes to the log (a sorted entry's
  // record is read again for the log and the delete).
  IsamCode Enter(int key, std::int32_t ref, std::string_view k, bool readRecord) {
    const IsamCode c = AddKey(*fb_, key, ref, k);
    if (Ok(c) || c != IsamCode::kDuplicateKey) return c;
    if (readRecord && deleteDuplicates_) {
      if (IsamCode e = LoadRecord(ref); !Ok(e)) return e;
    }
    return NotAdded(key, ref, std::string(k));
  }

  // Reads record `ref` into the record buffer (grown as needed).
  IsamCode LoadRecord(std::int32_t ref) {
    if (!var_) return GetRec(*fb_, ref, record_);
    std::int32_t length = 0;
    if (IsamCode c = VarRecLength(*fb_, ref, length); !Ok(c)) return c;
    if (length > recordSize_ && !NewRecordBuffer(length)) return kNoWorkBuffers;
    return GetVarRec(*fb_, ref, record_, length);
  }

  // Replaces the record buffer by one of `length` bytes (the contents are not kept); false
  // when the heap has no room for it.
  bool NewRecordBuffer(std::int32_t length) {
    heap::FreeMem(record_);
    recordSize_ = length;
    record_ = static_cast<std::uint8_t*>(GetWorkBuffer(static_cast<std::size_t>(length)));
    return record_ != nullptr;
  }

  IsamCode BuildKey(int key, std::string& out) {
    IsamClearError();
    out = buildKey_ ? buildKey_(record_, key) : std::string();
    if (!IsamOK) return kBuildKeyFailed;
    if (out.size() > kMaxKeyLen) out.resize(kMaxKeyLen);
    return IsamCode::kOk;
  }

  IsamCode WriteLog(const void* bytes, std::size_t count) {
    if (IsamCode c = WriteAt(log_, logPos_, bytes, count); !Ok(c)) return LogFailure(c);
    logPos_ += static_cast<std::int64_t>(count);
    return IsamCode::kOk;
  }
  IsamCode WriteLog(const std::string& s) { return WriteLog(s.data(), s.size()); }

  IsamCode OpenLog() {
    if (!logCreated_) {
      if (IsamCode c = FileCreate(log_); !Ok(c)) return LogFailure(c);
      logCreated_ = true;
      logPos_ = 0;
    }
    return IsamCode::kOk;
  }

  // A record the caller's check refused (it cannot be one of this file's records): its log
  // line and dump, then the record deleted before it got any key.
  IsamCode Dropped(std::int32_t ref, std::int32_t length) {
    if (IsamCode c = OpenLog(); !Ok(c)) return c;
    const std::string line = "Ref: " + std::to_string(ref) + " Length: " + std::to_string(length) +
                             " not a record of this file\r\nData record deleted - Dump follows\r\n";
    if (IsamCode c = WriteLog(line); !Ok(c)) return c;
    const std::size_t shown = static_cast<std::size_t>(std::clamp(length, 0, recordSize_));
    if (IsamCode c = WriteLog(std::string(reinterpret_cast<const char*>(record_), shown) + "\r\n\r\n"); !Ok(c)) return c;
    // Not committed one by one (the end of the reindex commits the log): a zeroed file has a
    // record like this in every section, and what they held was no message.
    if (IsamCode c = var_ ? DeleteVarRec(*fb_, ref) : DeleteRec(*fb_, ref); !Ok(c)) return c;
    MarkBufferedDeleted(ref);
    deletedRecords_.insert(ref);
    ++RebuildRecordsDropped;
    return IsamCode::kOk;
  }

  // A key the index refused: its log line, and with delete-duplicates the record's dump, its
  // other keys removed and the record deleted, in that order, the log committed first.
  IsamCode NotAdded(int key, std::int32_t ref, const std::string& k) {
    if (IsamCode c = OpenLog(); !Ok(c)) return c;
    std::string line = "Key:<" + k + "> KeyNr: " + std::to_string(key) + " Ref: " + std::to_string(ref) + " not added\r\n";
    if (IsamCode c = WriteLog(line); !Ok(c)) return c;
    if (!deleteDuplicates_) return IsamCode::kOk;
    if (IsamCode c = WriteLog(std::string("Data record deleted - Dump follows\r\n")); !Ok(c)) return c;
    std::string dump(static_cast<std::size_t>(length_), '\0');
    std::memcpy(dump.data(), record_, static_cast<std::size_t>(std::min(length_, recordSize_)));
    if (IsamCode c = WriteLog(dump + "\r\n\r\n"); !Ok(c)) return c;
    if (IsamCode c = FileFlush(log_); !Ok(c)) return LogFailure(c);
    for (int j = 1; j < key; ++j) {
      std::string earlier;
      if (IsamCode c = BuildKey(j, earlier); !Ok(c)) return c;
      if (!RebuildIndexEmptyKeys && earlier.empty()) continue;
      if (IsamCode c = DeleteKeyEntry(*fb_, j, ref, earlier); !Ok(c)) return c;
    }
    if (IsamCode c = var_ ? DeleteVarRec(*fb_, ref) : DeleteRec(*fb_, ref); !Ok(c)) return c;
    MarkBufferedDeleted(ref);
    deletedRecords_.insert(ref);
    return IsamCode::kOk;
  }

  IsamCode Finish() {
    heap::FreeMem(record_);
    record_ = nullptr;
    IsamCode c = ScanBufferClose();
    if (logCreated_) {
      IsamCode f = FileFlush(log_);
      const IsamCode closed = FileClose(log_);
      if (Ok(f)) f = closed;
      if (Ok(c) && !Ok(f)) c = LogFailure(f);
    }
    if (!Ok(c)) return c;
    if (keepDirtyMark_) fb_->damaged = true;   // the close writes the header marked
    return CloseFileBlock(fb_);
  }

  // The data file keeps its dirty mark: the next open asks for the rebuild again.
  void Fail() {
    heap::FreeMem(record_);
    record_ = nullptr;
    if (log_.IsOpen()) (void)FileClose(log_);
    RemoveSpill();
    (void)ScanBufferClose();
    if (fb_) {
      fb_->damaged = true;
      if (!Ok(CloseFileBlock(fb_))) (void)CloseFileBlock(fb_, true);
      fb_ = nullptr;
    }
  }

  std::int16_t keyCount_;
  std::span<const KeySpec> keys_;
  bool var_;
  const BuildKeyFunc& buildKey_;
  bool deleteDuplicates_;
  const RecordProc& recordProc_;
  void* user_;
  bool keepDirtyMark_;
  std::int32_t length_ = 0;
  Fileblock* fb_ = nullptr;
  std::uint8_t* record_ = nullptr;
  std::int32_t recordSize_ = 0;
  DosFileRec log_;
  DosFileRec spill_;   // the sorted runs of a key that did not fit the heap
  TreeLoader loader_;
  std::set<std::int32_t> deletedRecords_;   // records deleted for a refused key
  std::int64_t logPos_ = 0;
  bool logCreated_ = false;
};

const RecordProc kNoRecordProc;

// How much of the free heap a bulk load's sort leaves to the rest of the program (its windows,
// the read-ahead of the scan that feeds it).
constexpr std::size_t kBulkKeepFree = (512u << 10) + (512u << 10);

}  // namespace

struct BulkLoad::State {
  State(Fileblock& f, BuildKeyFunc build, bool emptyKeys, std::size_t longest, std::size_t memory)
      : fb(f), buildKey(std::move(build)), indexEmptyKeys(emptyKeys), sorter(longest, memory, spill),
        added(static_cast<std::size_t>(f.numKeys) + 1, 0) {}

  // Enters every key of the record at `ref`: gathered for the sort, or one by one into the
  // index when the sort has no memory.
  IsamCode Keys(const void* record, std::int32_t ref) {
    for (int key = 1; key <= fb.numKeys; ++key) {
      IsamClearError();
      std::string k = buildKey ? buildKey(record, key) : std::string();
      if (!IsamOK) return kBuildKeyFailed;
      if (k.size() > kMaxKeyLen) k.resize(kMaxKeyLen);
      if (k.empty() && !indexEmptyKeys) continue;
      if (k.size() > fb.Key(key).keyLength) return IsamCode::kKeyTooLong;   // as the index would refuse it
      if (IsamCode c = sorted ? sorter.Add(key, ref, k) : AddKey(fb, key, ref, k); !Ok(c)) return c;
      ++added[static_cast<std::size_t>(key)];
    }
    return IsamCode::kOk;
  }

  IsamCode Load() {
    if (IsamCode c = ScanBufferClose(); !Ok(c)) return c;
    if (!sorted || records == 0) return IsamCode::kOk;   // no entry: the trees stay as they are, empty
    for (int key = 1; key <= fb.numKeys; ++key) {
      IsamCode c = IsamCode::kOk;
      if (!fb.Key(key).duplicates) {
        c = sorter.Drain(key, [&](std::int32_t r, std::string_view k) { return AddKey(fb, key, r, k); });
      } else {
        c = loader.Start(fb, key, added[static_cast<std::size_t>(key)]);
        if (Ok(c)) c = sorter.Drain(key, [&](std::int32_t r, std::string_view k) { return loader.Add(r, k); });
        if (Ok(c)) c = loader.Finish();
      }
      if (!Ok(c)) return c;
    }
    return IsamCode::kOk;
  }

  void RemoveSpill() {
    if (spill.IsOpen()) (void)FileClose(spill);
    if (!spill.name.empty() && FileExists(spill.name)) (void)FileDelete(spill);
  }

  Fileblock& fb;
  BuildKeyFunc buildKey;
  bool indexEmptyKeys;
  DosFileRec spill;   // declared before the sorter, which keeps a reference to it
  KeySorter sorter;
  TreeLoader loader;
  bool sorted = false;             // the keys go through the sort (else straight into the index)
  std::vector<std::int64_t> added;  // entries of each key
  std::int32_t records = 0;
  std::int32_t nextRef = 1;        // the first section of the next record
  IsamCode failed = IsamCode::kOk;
  bool finished = false;
};

BulkLoad::BulkLoad(FileBlockHandle fb, BuildKeyFunc buildKey, bool indexEmptyKeys) {
  IsamClearError();
  if (fb == nullptr || fb == NoFileBlock || !IsOpenFileBlock(fb)) {
    IsamSetResult(IsamCode::kInvalidFileblock);
    return;
  }
  std::size_t longest = 0;
  for (int key = 1; key <= fb->numKeys; ++key) longest = std::max<std::size_t>(longest, fb->Key(key).keyLength);
  const std::size_t avail = heap::MemAvail();
  const std::size_t memory = avail > kBulkKeepFree ? std::min((avail - kBulkKeepFree) / 2, kSortMaxBytes) : 0;
  state_ = std::make_unique<State>(*fb, std::move(buildKey), indexEmptyKeys, longest, memory);
  State& st = *state_;
  IsamCode c = IsamCode::kOk;
  if (fb->readOnly) c = IsamCode::kReadOnly;
  else if (fb->Data().allocated != 0) c = IsamCode::kConsistency;   // the sections must follow one another
  else if (fb->Data().size < kMinRecordLength) c = IsamCode::kBadRecordLength;
  if (Ok(c)) c = FileInit(st.spill, ForceExtension(fb->dataFile.name, "SRT"));
  st.sorted = st.loader.HasMemory() && st.sorter.CanHold(1);
  if (Ok(c)) ScanBufferOpen(0, fb);
  st.failed = c;
  IsamSetResult(c);
}

BulkLoad::~BulkLoad() {
  if (!state_) return;
  if (!state_->finished) (void)ScanBufferClose();
  state_->RemoveSpill();
}

template <class Step>
bool BulkLoad::Run(Step&& step) {
  IsamClearError();
  if (!state_) {
    IsamSetResult(IsamCode::kInvalidFileblock);
    return false;
  }
  State& st = *state_;
  IsamCode c = st.failed;
  if (Ok(c) && st.finished) c = IsamCode::kConsistency;
  if (Ok(c)) c = step(st);
  st.failed = c;
  IsamSetResult(c);
  return Ok(c);
}

bool BulkLoad::Add(const void* record, std::int32_t length) {
  return Run([&](State& st) {
    if (length < 0 || length > kMaxVarRecLength) return IsamCode::kTooMuchRecords;
    const std::int32_t l = st.fb.Data().size;
    IsamCode c = AddVarRecBuffered(st.fb, record, length);
    if (Ok(c)) c = st.Keys(record, st.nextRef);
    if (Ok(c)) {
      ++st.records;
      const std::int32_t tail = std::max(0, length - (l - 6));
      st.nextRef += 1 + (tail + l - 8) / (l - 7);   // the first section and the later ones
    }
    return c;
  });
}

bool BulkLoad::Finish() {
  return Run([](State& st) {
    st.finished = true;
    const IsamCode c = st.Load();
    st.sorter.Clear();
    st.RemoveSpill();
    return c;
  });
}

std::int32_t BulkLoad::Added() const { return state_ ? state_->records : 0; }

IsamCode Reindex(std::string_view name, std::int16_t keyCount, std::span<const KeySpec> keys, bool varLength,
                 const BuildKeyFunc& buildKey, bool deleteDuplicates, bool& logWritten, const RecordProc& recordProc,
                 void* user) {
  logWritten = false;
  if (!IsamInitialised()) return IsamCode::kNotInitialised;
  Reindexer r(keyCount, keys, varLength, buildKey, deleteDuplicates, recordProc, user);
  return r.Run(name, logWritten);
}

void ReindexFileBlock(std::string_view name, std::int16_t keyCount, std::span<const KeySpec> keys, bool varLength,
                      const BuildKeyFunc& buildKey, bool deleteDuplicates, bool& logWritten,
                      const RecordProc& recordProc, void* user) {
  IsamClearError();
  const IsamCode c = Reindex(name, keyCount, keys, varLength, buildKey, deleteDuplicates, logWritten, recordProc, user);
  IsamClearError();
  IsamSetResult(c);
}

namespace {

// The name the rebuild's new index is built under, beside the old one: the index name's last
// character (of at most eight in its file name part) becomes '~', or '~' is appended.
std::string BesideName(const std::string& indexName) {
  std::string beside = indexName;
  const std::size_t start = beside.find_last_of("\\:") == std::string::npos ? 0 : beside.find_last_of("\\:") + 1;
  const std::size_t dot = beside.find('.', start);
  const std::size_t end = dot == std::string::npos ? beside.size() : dot;
  if (end - start >= 8) beside[end - 1] = beside[end - 1] == '~' ? '_' : '~';
  else beside.insert(end, "~");
  return beside;
}

// Puts the finished new index file in the old one's place in one step.
IsamCode PutInPlace(const std::string& newIndexFile, const std::string& indexFile) {
  dos::Handle h = 0;
  if (dos::DosError e = dos::Open(newIndexFile, dos::kOpenRead | dos::kShareDenyAll, h); e != 0) {
    RecordDosError(e, 0x3D00);
    return IsamCode::kAccessUndefined;
  }
  bool closeFailed = false;
  if (dos::DosError e = dos::CloseAndReplace(h, indexFile, closeFailed); e != 0) {
    RecordDosError(e, 0x5600);
    return IsamCode::kAccessUndefined;
  }
  return IsamCode::kOk;
}

// The two rebuilds: the reorganise and the reindex work on the data file and an index beside
// the old one, which is replaced only by a whole new index; until the new index is in place the
// data file keeps its dirty mark. A failure (a full disk) removes the new index and leaves the
// old one as it was.
IsamCode Rebuild(std::string_view name, std::int32_t newLength, std::int16_t keyCount, std::span<const KeySpec> keys,
                 std::int32_t oldLength, std::int32_t growth, const BuildKeyFunc& buildKey,
                 const ConvertRecordFunc& convert) {
  std::string dataName, indexName;
  SplitFileBlockName(name.substr(0, kMaxFileBlockNameLen), dataName, indexName);
  const std::string besideName = BesideName(indexName);
  const std::string beside = dataName + ";" + besideName;
  const std::string dataFile = ForceExtension(dataName, "DAT");
  const std::string indexFile = ForceExtension(indexName, "IX");
  const std::string newIndexFile = ForceExtension(besideName, "IX");
  const auto removeNew = [&] {
    if (FileExists(newIndexFile)) (void)dos::Delete(newIndexFile);
  };
  if (keyCount <= 0) {
    // No keys to build: the reorganised file is whole as it is.
    if (IsamCode c = Reorganize(name, newLength, oldLength, true, growth, convert, kNoRecordProc, nullptr); !Ok(c)) {
      return c;
    }
    return WriteDirtyMark(dataFile, 0);
  }
  if (beside.size() > kMaxFileBlockNameLen) return IsamCode::kInvalidPath;
  if (!IsamInitialised()) return IsamCode::kNotInitialised;
  removeNew();   // a left-over of a rebuild that was cut off
  IsamCode c = Reorganize(beside, newLength, oldLength, true, growth, convert, kNoRecordProc, nullptr);
  if (Ok(c)) {
    bool logWritten = false;
    Reindexer r(keyCount, keys, true, buildKey, true, kNoRecordProc, nullptr, /*keepDirtyMark=*/true);
    c = r.Run(beside, logWritten);
  }
  if (Ok(c)) c = PutInPlace(newIndexFile, indexFile);
  if (!Ok(c)) {
    removeNew();
    return c;
  }
  return WriteDirtyMark(dataFile, 0);
}

void SetFrom(IsamCode c) {
  IsamClearError();
  IsamSetResult(c);
}

}  // namespace

void RebuildFileBlock(std::string_view name, std::int32_t recordLength, std::int16_t keyCount,
                      std::span<const KeySpec> keys, const BuildKeyFunc& buildKey) {
  IsamClearError();
  SetFrom(Rebuild(name, recordLength, keyCount, keys, recordLength, 0, buildKey, CopyActiveRecord));
}

void RebuildFileBlockEx(std::string_view name, std::int32_t newLength, std::int16_t keyCount,
                        std::span<const KeySpec> keys, std::int32_t oldLength, std::uint16_t growth,
                        const BuildKeyFunc& buildKey, const ConvertRecordFunc& convert) {
  IsamClearError();
  SetFrom(Rebuild(name, newLength, keyCount, keys, oldLength, growth, buildKey, convert));
}

}  // namespace lettrium::engine
