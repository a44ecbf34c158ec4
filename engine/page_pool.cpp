// engine/page_pool.cpp: the ring of page buffers, fetch, write-back and flush.
#include "engine/page_pool.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "engine/journal.h"
#include "platform/heap/heap.h"

namespace lettrium::engine {

namespace {

struct Node {
  int older = -1;
  int newer = -1;
  Fileblock* fb = nullptr;   // nullptr: empty
  std::int32_t pageNo = 0;
  std::uint16_t key = 0;
  bool changed = false;
  bool journalled = false;
  IsamPage* page = nullptr;  // heap block
};

struct Identity {
  const Fileblock* fb;
  std::int32_t key;
  std::int32_t pageNo;
  bool operator==(const Identity&) const = default;
};

struct IdentityHash {
  std::size_t operator()(const Identity& id) const {
    std::size_t h = std::hash<const void*>()(id.fb);
    h ^= (static_cast<std::size_t>(id.key) << 32) + static_cast<std::uint32_t>(id.pageNo) + 0x9E3779B97F4A7C15ull +
         (h << 6) + (h >> 2);
    return h;
  }
};

std::vector<Node> nodes;
int head = -1;
// The nodes marked changed and the nodes marked journalled since those lists were last cleared
// (a node may stand in a list after it was written, emptied or listed again): a flush and the
// clearing of the journalled marks visit them, not the whole pool.
std::vector<int> changedNodes;
std::vector<int> journalledNodes;
std::int32_t loanReserve = 0;   // the heap that was free before the buffers were lent
std::unordered_map<Identity, int, IdentityHash> where;
int lastHit = -1;   // the node GetPage found last (still checked against its identity)

Identity IdOf(const Node& n) { return {n.fb, n.key, n.pageNo}; }

int MostRecent() { return nodes[static_cast<std::size_t>(head)].older; }

void Unlink(int i) {
  Node& n = nodes[static_cast<std::size_t>(i)];
  nodes[static_cast<std::size_t>(n.older)].newer = n.newer;
  nodes[static_cast<std::size_t>(n.newer)].older = n.older;
}

void MarkRecent(int i) {
  if (i == MostRecent()) return;
  if (i == head) {
    head = nodes[static_cast<std::size_t>(head)].newer;
    return;
  }
  Unlink(i);
  const int mru = MostRecent();
  Node& n = nodes[static_cast<std::size_t>(i)];
  n.older = mru;
  n.newer = head;
  nodes[static_cast<std::size_t>(mru)].newer = i;
  nodes[static_cast<std::size_t>(head)].older = i;
}

void MakeEmpty(int i) {
  Node& n = nodes[static_cast<std::size_t>(i)];
  if (n.fb != nullptr) where.erase(IdOf(n));
  n.fb = nullptr;
  n.changed = false;
  n.journalled = false;
}

// Empty buffers go to the old end, where they are reused first.
void CompactPool() {
  const std::size_t count = nodes.size();
  int at = head;
  for (std::size_t i = 0; i < count; ++i) {
    const int next = nodes[static_cast<std::size_t>(at)].newer;   // saved before the move
    if (nodes[static_cast<std::size_t>(at)].fb != nullptr) MarkRecent(at);
    at = next;
  }
}

void SetIdentity(int i, Fileblock& fb, int key, std::int32_t pageNo) {
  Node& n = nodes[static_cast<std::size_t>(i)];
  n.fb = &fb;
  n.key = static_cast<std::uint16_t>(key);
  n.pageNo = pageNo;
  n.changed = false;
  n.journalled = false;
  where[IdOf(n)] = i;
}

// The buffer to reuse: the least recently used one, written back first when changed. When that
// write fails, the next unchanged buffer serves instead; with none, the write's error.
IsamCode TakeBuffer(int& taken) {
  const int first = head;
  if (!nodes[static_cast<std::size_t>(first)].changed) {
    taken = first;
    MakeEmpty(first);
    return IsamCode::kOk;
  }
  const IsamCode written = WritePage(first);
  if (Ok(written)) {
    taken = first;
    MakeEmpty(first);
    return IsamCode::kOk;
  }
  for (int at = nodes[static_cast<std::size_t>(first)].newer; at != first; at = nodes[static_cast<std::size_t>(at)].newer) {
    if (!nodes[static_cast<std::size_t>(at)].changed) {
      taken = at;
      MakeEmpty(at);
      return IsamCode::kOk;
    }
  }
  return written;
}

}  // namespace

IsamCode CreatePool(std::int32_t reserve, int& created, std::size_t limit) {
  if (reserve < 0) reserve = 0;
  std::size_t wanted = limit;
  if (reserve & kPoolOnlyMinimum) {
    reserve &= ~kPoolOnlyMinimum;
    wanted = nodes.size() >= kMinPoolBuffers ? 0 : kMinPoolBuffers - nodes.size();
  }
  // What one buffer really takes of the heap: the reserve is counted against that.
  const std::size_t bufferBytes = sizeof(IsamPage) > kPageBufferBytes ? sizeof(IsamPage) : kPageBufferBytes;
  std::size_t made = 0;
  while (made < wanted && heap::MemAvail() >= static_cast<std::size_t>(reserve) + bufferBytes &&
         heap::MaxAvail() >= bufferBytes) {
    void* block = heap::GetMem(bufferBytes);
    if (block == nullptr) break;
    Node n;
    n.page = new (block) IsamPage();
    const int i = static_cast<int>(nodes.size());
    nodes.push_back(n);
    if (head == -1) {
      head = i;
      nodes[static_cast<std::size_t>(i)].older = i;
      nodes[static_cast<std::size_t>(i)].newer = i;
    } else {
      const int mru = MostRecent();
      nodes[static_cast<std::size_t>(i)].older = mru;
      nodes[static_cast<std::size_t>(i)].newer = head;
      nodes[static_cast<std::size_t>(mru)].newer = i;
      nodes[static_cast<std::size_t>(head)].older = i;
    }
    ++made;
  }
  if (nodes.size() < kMinPoolBuffers) {
    FreePool();
    created = 0;
    return IsamCode::kPoolTooSmall;
  }
  created = static_cast<int>(made);
  return IsamCode::kOk;
}

void FreePool() {
  lastHit = -1;
  for (Node& n : nodes) {
    n.page->~IsamPage();
    heap::FreeMem(n.page);
  }
  nodes.clear();
  where.clear();
  changedNodes.clear();
  journalledNodes.clear();
  head = -1;
}

int PoolBuffers() { return static_cast<int>(nodes.size()); }

IsamCode LendPoolBuffers(int& lent) {
  lent = 0;
  if (nodes.size() <= kMinPoolBuffers) return IsamCode::kOk;
  for (const int i : changedNodes) {
    if (!nodes[static_cast<std::size_t>(i)].changed) continue;
    if (IsamCode c = WritePage(i); !Ok(c)) return c;
  }
  loanReserve = static_cast<std::int32_t>(std::min<std::size_t>(heap::MemAvail(), 0x3FFFFFFF));
  for (std::size_t i = 0; i < nodes.size(); ++i) MakeEmpty(static_cast<int>(i));
  changedNodes.clear();
  journalledNodes.clear();
  lastHit = -1;
  for (std::size_t i = kMinPoolBuffers; i < nodes.size(); ++i) {
    nodes[i].page->~IsamPage();
    heap::FreeMem(nodes[i].page);
  }
  lent = static_cast<int>(nodes.size() - kMinPoolBuffers);
  nodes.resize(kMinPoolBuffers);
  // The ring of the buffers kept, in their order.
  const int count = static_cast<int>(kMinPoolBuffers);
  for (int i = 0; i < count; ++i) {
    nodes[static_cast<std::size_t>(i)].older = (i + count - 1) % count;
    nodes[static_cast<std::size_t>(i)].newer = (i + 1) % count;
  }
  head = 0;
  return IsamCode::kOk;
}

void RestorePoolBuffers(int lent) {
  if (lent <= 0 || nodes.empty()) return;
  int created = 0;
  (void)CreatePool(loanReserve, created, static_cast<std::size_t>(lent));
}

IsamPage& PageOf(int node) { return *nodes[static_cast<std::size_t>(node)].page; }
std::int32_t NodePage(int node) { return nodes[static_cast<std::size_t>(node)].pageNo; }
namespace {

// Lists a node; a list grown past twice the pool is made again from the marks (what was
// written or emptied meanwhile leaves it, each node stands once).
void List(std::vector<int>& list, int node, bool Node::*mark) {
  if (list.size() >= 2 * nodes.size() + 64) {
    list.clear();
    for (std::size_t i = 0; i < nodes.size(); ++i)
      if (nodes[i].*mark) list.push_back(static_cast<int>(i));
  }
  list.push_back(node);
}

}  // namespace

void MarkPageDirty(int node) {
  Node& n = nodes[static_cast<std::size_t>(node)];
  if (!n.changed) List(changedNodes, node, &Node::changed);
  n.changed = true;
}
bool IsJournalled(int node) { return nodes[static_cast<std::size_t>(node)].journalled; }
void SetJournalled(int node) {
  Node& n = nodes[static_cast<std::size_t>(node)];
  if (!n.journalled) List(journalledNodes, node, &Node::journalled);
  n.journalled = true;
}

IsamCode GetPage(Fileblock& fb, int key, std::int32_t pageNo, int& node) {
  // Steps and descents fetch the page they fetched last again and again.
  if (lastHit >= 0) {
    const Node& n = nodes[static_cast<std::size_t>(lastHit)];
    if (n.fb == &fb && n.pageNo == pageNo && n.key == key) {
      node = lastHit;
      MarkRecent(node);
      return IsamCode::kOk;
    }
  }
  if (auto it = where.find({&fb, key, pageNo}); it != where.end()) {
    lastHit = it->second;
    node = it->second;
    MarkRecent(node);
    return IsamCode::kOk;
  }
  const KeyDescriptor& d = fb.Key(key);
  if (pageNo < 1 || pageNo > d.allocated) return IsamCode::kConsistency;
  int taken = -1;
  if (IsamCode c = TakeBuffer(taken); !Ok(c)) return c;
  std::uint8_t raw[kPageBufferBytes];
  const std::size_t bytes = static_cast<std::size_t>(PageSize(d.keyLength));
  if (IsamCode c = ReadAt(fb.indexFile, SlotPos(fb, key, pageNo), raw, bytes); !Ok(c)) return c;
  IsamPage& page = *nodes[static_cast<std::size_t>(taken)].page;
  if (IsamCode c = DecodePage({raw, bytes}, d.keyLength, pageNo, d.allocated, page); !Ok(c)) return c;
  SetIdentity(taken, fb, key, pageNo);
  MarkRecent(taken);
  node = taken;
  lastHit = taken;
  return IsamCode::kOk;
}

IsamCode NewPage(Fileblock& fb, int key, std::int32_t& pageNo, int& node) {
  int taken = -1;
  if (IsamCode c = TakeBuffer(taken); !Ok(c)) return c;
  // In save mode only the first page of an operation may come from the free chain: the one
  // header image journalled can restore only that page's link. Later pages are appended.
  const bool appendOnly = fb.saveMode && fb.journalled.Contains(key, kHeaderEntry);
  if (IsamCode c = AllocSlot(fb, pageNo, key, appendOnly); !Ok(c)) return c;
  SetIdentity(taken, fb, key, pageNo);
  // A new page may overwrite a free page's link: it is written only after the journal that
  // can take the allocation back is on disk.
  if (fb.saveMode) SetJournalled(taken);
  MarkRecent(taken);
  node = taken;
  return IsamCode::kOk;
}

IsamCode WritePage(int node) {
  Node& n = nodes[static_cast<std::size_t>(node)];
  Fileblock& fb = *n.fb;
  if (fb.saveMode && n.journalled) {
    if (IsamCode c = FlushJournalFile(fb); !Ok(c)) return c;
    ClearJournalledFlags();
  }
  const KeyDescriptor& d = fb.Key(n.key);
  std::uint8_t raw[kPageBufferBytes];
  const std::size_t bytes = EncodePage(*n.page, d.keyLength, raw);
  if (IsamCode c = WriteAt(fb.indexFile, SlotPos(fb, n.key, n.pageNo), raw, bytes); !Ok(c)) return c;
  n.changed = false;
  return IsamCode::kOk;
}

IsamCode FreePage(int node) {
  Node& n = nodes[static_cast<std::size_t>(node)];
  Fileblock& fb = *n.fb;
  // The link goes straight to the index file: the before-images that take the free back must
  // be on disk first.
  IsamCode c = IsamCode::kOk;
  if (fb.saveMode && fb.journalUnflushed) {
    c = FlushJournalFile(fb);
    if (Ok(c)) ClearJournalledFlags();
  }
  if (Ok(c)) c = FreeSlot(fb, n.pageNo, n.key);
  MakeEmpty(node);
  CompactPool();
  return c;
}

IsamCode FlushPages(Fileblock& fb, bool release) {
  IsamCode result = IsamCode::kOk;
  if (!release) {
    // The changed pages of the fileblock, in file order; the list keeps the others' entries.
    std::vector<int> mine;
    std::size_t kept = 0;
    for (const int i : changedNodes) {
      const Node& n = nodes[static_cast<std::size_t>(i)];
      if (!n.changed) continue;
      if (n.fb == &fb) {
        mine.push_back(i);
      } else {
        changedNodes[kept++] = i;
      }
    }
    changedNodes.resize(kept);
    std::sort(mine.begin(), mine.end(), [](int a, int b) {
      const Node& x = nodes[static_cast<std::size_t>(a)];
      const Node& y = nodes[static_cast<std::size_t>(b)];
      return x.pageNo != y.pageNo ? x.pageNo < y.pageNo : x.key < y.key;
    });
    mine.erase(std::unique(mine.begin(), mine.end()), mine.end());
    for (std::size_t j = 0; j < mine.size(); ++j) {
      if (!nodes[static_cast<std::size_t>(mine[j])].changed) continue;
      result = WritePage(mine[j]);
      if (!Ok(result)) {
        // What is not written yet stays changed and listed.
        for (std::size_t r = j; r < mine.size(); ++r)
          if (nodes[static_cast<std::size_t>(mine[r])].changed) changedNodes.push_back(mine[r]);
        break;
      }
    }
    return result;
  }
  const std::size_t count = nodes.size();
  int at = head;
  for (std::size_t i = 0; i < count; ++i) {
    const int next = nodes[static_cast<std::size_t>(at)].newer;
    Node& n = nodes[static_cast<std::size_t>(at)];
    if (n.fb == &fb) {
      if (n.changed) {
        result = WritePage(at);
        if (!Ok(result)) break;
      }
      MakeEmpty(at);
    }
    at = next;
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
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].fb == &fb) MakeEmpty(static_cast<int>(i));
}

void DropKeyPages(Fileblock& fb, int key) {
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].fb == &fb && nodes[i].key == key) MakeEmpty(static_cast<int>(i));
}

void ClearJournalledFlags() {
  for (const int i : journalledNodes) nodes[static_cast<std::size_t>(i)].journalled = false;
  journalledNodes.clear();
}

bool HasChangedPages(const Fileblock& fb) {
  for (const int i : changedNodes) {
    const Node& n = nodes[static_cast<std::size_t>(i)];
    if (n.fb == &fb && n.changed) return true;
  }
  return false;
}

}  // namespace lettrium::engine
