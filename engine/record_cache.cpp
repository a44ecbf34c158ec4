// engine/record_cache.cpp: the blocks of the data-file cache, their index and their reuse.
#include "engine/record_cache.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/read_ahead.h"
#include "engine/use_ring.h"
#include "platform/heap/heap.h"

namespace lettrium::engine {

namespace {

struct BlockId {
  const DosFileRec* file;
  std::uint32_t opening;
  std::int64_t block;
  bool operator==(const BlockId&) const = default;
};

struct BlockIdHash {
  std::size_t operator()(const BlockId& id) const {
    std::size_t h = std::hash<const void*>()(id.file);
    h ^= static_cast<std::size_t>(id.block) * 0x9E3779B97F4A7C15ull + static_cast<std::size_t>(id.opening) +
         (h << 6) + (h >> 2);
    return h;
  }
};

struct Block {
  BlockId id{nullptr, 0, 0};
  std::uint8_t* bytes = nullptr;   // heap block of kCacheBlockBytes
  std::size_t valid = 0;           // bytes the file held
  int older = -1, newer = -1;      // the recency ring
  bool inUse = false;
};

std::size_t limit = 0;
std::vector<Block> blocks;
std::vector<int> spare;            // blocks with memory and no identity
int head = -1;                     // least recently used; head's older is the most recent
std::unordered_map<BlockId, int, BlockIdHash> where;

void Unlink(int i) { RingRemove(blocks, head, i); }
void LinkRecent(int i) { RingAdd(blocks, head, i); }

// Block i (taken, without identity) holds the file's block `id`, its first `valid` bytes.
void Hold(int i, const BlockId& id, std::size_t valid) {
  Block& b = blocks[static_cast<std::size_t>(i)];
  b.id = id;
  b.valid = valid;
  b.inUse = true;
  where[id] = i;
  LinkRecent(i);
}

void Forget(int i) {
  Block& b = blocks[static_cast<std::size_t>(i)];
  if (!b.inUse) return;
  where.erase(b.id);
  Unlink(i);
  b.inUse = false;
  spare.push_back(i);
}

// A block to fill: a spare one, else the least recently used one; -1 when there is none.
int TakeBlock() {
  if (!spare.empty()) {
    const int i = spare.back();
    spare.pop_back();
    return i;
  }
  if (head == -1) return -1;
  const int lru = head;
  Forget(lru);
  spare.pop_back();
  return lru;
}

// The block `n` of the file, read when it is not held; nullptr when it could not be had
// (`code` says why, kOk when only the cache had no room).
const Block* Fetch(DosFileRec& file, std::int64_t n, IsamCode& code) {
  code = IsamCode::kOk;
  const BlockId id{&file, file.opening, n};
  if (auto it = where.find(id); it != where.end()) {
    const int i = it->second;
    RingTouch(blocks, head, i);
    return &blocks[static_cast<std::size_t>(i)];
  }
  const int i = TakeBlock();
  if (i < 0) return nullptr;
  Block& b = blocks[static_cast<std::size_t>(i)];
  std::size_t got = 0;
  code = ReadUpTo(file, n * static_cast<std::int64_t>(kCacheBlockBytes), b.bytes, kCacheBlockBytes, got);
  if (!Ok(code)) {
    spare.push_back(i);
    return nullptr;
  }
  Hold(i, id, got);
  file.cached = true;
  return &b;
}

}  // namespace

void SetRecordCache(std::size_t limitBytes, std::size_t heapReserve) {
  FreeRecordCache();
  limit = 0;
  // Every block is taken now: the cache never competes with a later allocation.
  while (limit + kCacheBlockBytes <= limitBytes && heap::MemAvail() >= heapReserve + kCacheBlockBytes) {
    void* p = heap::GetMem(kCacheBlockBytes);
    if (p == nullptr) break;
    blocks.push_back(Block{});
    blocks.back().bytes = static_cast<std::uint8_t*>(p);
    spare.push_back(static_cast<int>(blocks.size()) - 1);
    limit += kCacheBlockBytes;
  }
}

std::size_t RecordCacheLimit() { return limit; }

void FreeRecordCache() {
  ReadAheadFor(nullptr);
  for (Block& b : blocks) heap::FreeMem(b.bytes);
  blocks.clear();
  spare.clear();
  where.clear();
  head = -1;
  limit = 0;
}

IsamCode CachedReadAt(DosFileRec& file, std::int64_t pos, void* buffer, std::size_t count) {
  if (IsamCode code = IsamCode::kOk; ReadAheadRead(file, pos, buffer, count, code)) return code;
  if (limit == 0 || pos < 0) return ReadAt(file, pos, buffer, count);
  auto* out = static_cast<std::uint8_t*>(buffer);
  const auto blockBytes = static_cast<std::int64_t>(kCacheBlockBytes);
  while (count > 0) {
    const std::int64_t n = pos / blockBytes;
    const std::size_t offset = static_cast<std::size_t>(pos - n * blockBytes);
    const std::size_t piece = std::min(count, kCacheBlockBytes - offset);
    IsamCode code = IsamCode::kOk;
    const Block* b = Fetch(file, n, code);
    if (b == nullptr) {
      if (!Ok(code)) return code;
      return ReadAt(file, pos, out, count);   // no room: the rest straight from the file
    }
    if (offset + piece > b->valid) return ReadAt(file, pos, out, count);   // past the end as read
    std::memcpy(out, b->bytes + offset, piece);
    out += piece;
    pos += static_cast<std::int64_t>(piece);
    count -= piece;
  }
  return IsamCode::kOk;
}

void DropCachedFile(DosFileRec& file) {
  if (!file.cached) return;
  file.cached = false;
  ReadAheadDrop(file);
  for (int i = 0; i < static_cast<int>(blocks.size()); ++i)
    if (blocks[static_cast<std::size_t>(i)].inUse && blocks[static_cast<std::size_t>(i)].id.file == &file) Forget(i);
}

void CacheWritten(DosFileRec& file, std::int64_t pos, const void* buffer, std::size_t count) {
  ReadAheadWritten(file, pos, buffer, count);
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  const auto blockBytes = static_cast<std::int64_t>(kCacheBlockBytes);
  while (count > 0) {
    const std::int64_t n = pos / blockBytes;
    const std::size_t offset = static_cast<std::size_t>(pos - n * blockBytes);
    const std::size_t piece = std::min(count, kCacheBlockBytes - offset);
    if (auto it = where.find({&file, file.opening, n}); it != where.end()) {
      Block& b = blocks[static_cast<std::size_t>(it->second)];
      if (offset > b.valid) {
        Forget(it->second);   // a gap the block does not hold
      } else {
        std::memcpy(b.bytes + offset, in, piece);
        b.valid = std::max(b.valid, offset + piece);
      }
    } else if (offset == 0) {
      // The write gives the block's bytes from its start: it is held as a read would have left
      // it (a read past them goes to the file), so that a record is read back from here.
      if (const int i = TakeBlock(); i >= 0) {
        std::memcpy(blocks[static_cast<std::size_t>(i)].bytes, in, piece);
        Hold(i, {&file, file.opening, n}, piece);
      }
    }
    in += piece;
    pos += static_cast<std::int64_t>(piece);
    count -= piece;
  }
}

void CacheCut(DosFileRec& file, std::int64_t pos) {
  ReadAheadCut(file, pos);
  const auto blockBytes = static_cast<std::int64_t>(kCacheBlockBytes);
  for (int i = 0; i < static_cast<int>(blocks.size()); ++i) {
    Block& b = blocks[static_cast<std::size_t>(i)];
    if (!b.inUse || b.id.file != &file) continue;
    const std::int64_t start = b.id.block * blockBytes;
    if (start >= pos) {
      Forget(i);
    } else if (start + static_cast<std::int64_t>(b.valid) > pos) {
      b.valid = static_cast<std::size_t>(pos - start);
    }
  }
}

}  // namespace lettrium::engine
