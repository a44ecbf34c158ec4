// engine/btree.cpp: search path, insert with rotation and split, delete with borrow and merge.
#include "engine/btree.h"

#include <algorithm>
#include <vector>

#include "engine/journal.h"
#include "engine/page_pool.h"

namespace lettrium::engine {

namespace {

constexpr int N = kItemsPerPage;
constexpr int h = kHalfPage;

// One insert or delete on one key.
struct Op {
  Fileblock& fb;
  int key;
  KeyDescriptor& d;
  std::int32_t ref;
  std::string_view keyString;
  bool save;
  std::uint8_t header[kHeaderImageBytes];

  Op(Fileblock& f, int k, std::int32_t r, std::string_view s)
      : fb(f), key(k), d(f.Key(k)), ref(r), keyString(s), save(f.saveMode) {
    BuildHeader(fb, key, header);
  }

  IsamCode Fetch(std::int32_t pageNo, int& node) { return GetPage(fb, key, pageNo, node); }
  IsamCode Journal(int node) { return save ? JournalPageOnce(fb, key, node) : IsamCode::kOk; }
  IsamCode JournalHeader(std::int32_t link) {
    return save ? JournalHeaderOnce(fb, key, header, link) : IsamCode::kOk;
  }

  // A new page; in save mode the header image that takes the allocation back is journalled
  // before the page is filled, and the page itself is never journalled (it had no contents).
  IsamCode Allocate(std::int32_t& pageNo, int& node) {
    if (IsamCode c = NewPage(fb, key, pageNo, node); !Ok(c)) return c;
    if (!save) return IsamCode::kOk;
    const bool fromChain = d.slotReused;
    if (IsamCode c = JournalHeader(fromChain ? d.firstFree : kNoLink); !Ok(c)) return c;
    fb.journalled.Add(key, pageNo);
    return IsamCode::kOk;
  }
};

// Inserts x after item r of a page holding fewer than N items.
void InsertAt(IsamPage& page, int r, const IsamPageItem& x) {
  for (int i = page.count; i > r; --i) page.items[static_cast<std::size_t>(i + 1)] = page.items[static_cast<std::size_t>(i)];
  page.items[static_cast<std::size_t>(r + 1)] = x;
  page.count = static_cast<std::uint16_t>(page.count + 1);
}

void RemoveAt(IsamPage& page, int m) {
  for (int i = m; i < page.count; ++i) page.items[static_cast<std::size_t>(i)] = page.items[static_cast<std::size_t>(i + 1)];
  page.count = static_cast<std::uint16_t>(page.count - 1);
}

// Tries to move items of the full page `pageNo` (its items plus x after item r) into its one
// sibling. rotated false: the sibling is full, split instead.
IsamCode Rotate(Op& op, std::int32_t pageNo, int r, const IsamPageItem& x, std::int32_t parentNo, int pi,
                bool& rotated) {
  rotated = false;
  int parentNode, pageNode, siblingNode;
  if (IsamCode c = op.Fetch(parentNo, parentNode); !Ok(c)) return c;
  IsamPage& parent = PageOf(parentNode);
  const bool right = pi < parent.count;
  const int sepIndex = right ? pi + 1 : pi;
  const std::int32_t siblingNo = right ? parent.items[static_cast<std::size_t>(pi + 1)].child
                                       : parent.items[static_cast<std::size_t>(pi - 1)].child;
  if (siblingNo == pageNo) return IsamCode::kConsistency;
  if (IsamCode c = op.Fetch(siblingNo, siblingNode); !Ok(c)) return c;
  if (PageOf(siblingNode).count >= N) return IsamCode::kOk;
  if (IsamCode c = op.Journal(parentNode); !Ok(c)) return c;
  if (IsamCode c = op.Journal(siblingNode); !Ok(c)) return c;
  if (IsamCode c = op.Fetch(parentNo, parentNode); !Ok(c)) return c;
  if (IsamCode c = op.Fetch(pageNo, pageNode); !Ok(c)) return c;
  if (IsamCode c = op.Fetch(siblingNo, siblingNode); !Ok(c)) return c;
  IsamPage& par = PageOf(parentNode);
  IsamPage& page = PageOf(pageNode);
  IsamPage& sib = PageOf(siblingNode);

  // The items of both pages and the separator in key order.
  std::vector<IsamPageItem> seq;
  seq.reserve(static_cast<std::size_t>(N + sib.count + 2));
  auto pushPage = [&] {
    for (int i = 1; i <= page.count; ++i) {
      seq.push_back(page.items[static_cast<std::size_t>(i)]);
      if (i == r) seq.push_back(x);
    }
    if (r == 0) seq.insert(seq.end() - page.count, x);
  };
  IsamPageItem sep = par.items[static_cast<std::size_t>(sepIndex)];
  IsamPage& leftPage = right ? page : sib;
  IsamPage& rightPage = right ? sib : page;
  const std::int32_t rightNo = right ? siblingNo : pageNo;
  if (right) {
    pushPage();
    sep.child = sib.LeftChild();
    seq.push_back(sep);
    for (int i = 1; i <= sib.count; ++i) seq.push_back(sib.items[static_cast<std::size_t>(i)]);
  } else {
    for (int i = 1; i <= sib.count; ++i) seq.push_back(sib.items[static_cast<std::size_t>(i)]);
    sep.child = page.LeftChild();
    seq.push_back(sep);
    pushPage();
  }
  const int total = static_cast<int>(seq.size());
  const int upAt = right ? total / 2 + 1 : (total + 1) / 2;   // 1-based place of the new separator
  IsamPageItem up = seq[static_cast<std::size_t>(upAt - 1)];
  const std::int32_t leftKeepsChild = leftPage.LeftChild();
  leftPage.count = 0;
  for (int i = 0; i < upAt - 1; ++i) leftPage.items[static_cast<std::size_t>(++leftPage.count)] = seq[static_cast<std::size_t>(i)];
  leftPage.LeftChild() = leftKeepsChild;
  rightPage.count = 0;
  for (int i = upAt; i < total; ++i) rightPage.items[static_cast<std::size_t>(++rightPage.count)] = seq[static_cast<std::size_t>(i)];
  rightPage.LeftChild() = up.child;
  up.child = rightNo;
  par.items[static_cast<std::size_t>(sepIndex)] = up;
  MarkPageDirty(siblingNode);
  MarkPageDirty(parentNode);
  rotated = true;
  return IsamCode::kOk;
}

// Puts x after item r of page pageNo; grown: x' must go up into the parent.
IsamCode InsertInto(Op& op, std::int32_t pageNo, int r, std::int32_t parentNo, int pi, IsamPageItem& x,
                    bool& grown) {
  int node;
  if (IsamCode c = op.Fetch(pageNo, node); !Ok(c)) return c;
  if (IsamCode c = op.Journal(node); !Ok(c)) return c;
  if (PageOf(node).count < N) {
    InsertAt(PageOf(node), r, x);
    MarkPageDirty(node);
    grown = false;
    return IsamCode::kOk;
  }
  if (parentNo != 0) {
    bool rotated = false;
    if (IsamCode c = Rotate(op, pageNo, r, x, parentNo, pi, rotated); !Ok(c)) return c;
    if (rotated) {
      if (IsamCode c = op.Fetch(pageNo, node); !Ok(c)) return c;
      MarkPageDirty(node);
      grown = false;
      return IsamCode::kOk;
    }
  }
  std::int32_t rightNo = 0;
  int rightNode;
  if (IsamCode c = op.Allocate(rightNo, rightNode); !Ok(c)) return c;
  if (IsamCode c = op.Fetch(pageNo, node); !Ok(c)) return c;
  IsamPage& page = PageOf(node);
  IsamPage& right = PageOf(rightNode);
  // The N + 1 items in order: the left page keeps h, item h + 1 goes up, the right page gets h.
  std::array<IsamPageItem, N + 1> seq;
  int n = 0;
  for (int i = 1; i <= N; ++i) {
    if (i == r + 1) seq[static_cast<std::size_t>(n++)] = x;
    seq[static_cast<std::size_t>(n++)] = page.items[static_cast<std::size_t>(i)];
  }
  if (r == N) seq[static_cast<std::size_t>(n++)] = x;
  for (int i = 0; i < h; ++i) page.items[static_cast<std::size_t>(i + 1)] = seq[static_cast<std::size_t>(i)];
  page.count = h;
  IsamPageItem up = seq[h];
  right.count = h;
  for (int i = 0; i < h; ++i) right.items[static_cast<std::size_t>(i + 1)] = seq[static_cast<std::size_t>(h + 1 + i)];
  right.LeftChild() = up.child;
  up.child = rightNo;
  x = up;
  MarkPageDirty(node);
  MarkPageDirty(rightNode);
  grown = true;
  return IsamCode::kOk;
}

IsamCode InsertBelow(Op& op, std::int32_t pageNo, int depth, std::int32_t parentNo, int pi, IsamPageItem& x,
                     bool& grown, bool& inserted) {
  if (pageNo == 0) {
    grown = true;
    x.ref = op.ref;
    x.child = 0;
    x.key.Assign(op.keyString);
    return IsamCode::kOk;
  }
  if (depth > kMaxHeight) return IsamCode::kConsistency;
  int node;
  if (IsamCode c = op.Fetch(pageNo, node); !Ok(c)) return c;
  const PageSearch s = SearchPage(PageOf(node), op.keyString, op.ref, op.d.duplicates);
  if (s.found) {
    inserted = false;
    grown = false;
    return IsamCode::kOk;
  }
  const std::int32_t child = PageOf(node).items[static_cast<std::size_t>(s.index)].child;
  if (IsamCode c = InsertBelow(op, child, depth + 1, pageNo, s.index, x, grown, inserted); !Ok(c)) return c;
  if (!grown) return IsamCode::kOk;
  return InsertInto(op, pageNo, s.index, parentNo, pi, x, grown);
}

// Repairs the underflowed child of parent item r.
IsamCode Repair(Op& op, std::int32_t parentNo, int r, bool& underflow) {
  int parentNode, childNode, siblingNode;
  if (IsamCode c = op.Fetch(parentNo, parentNode); !Ok(c)) return c;
  IsamPage& p0 = PageOf(parentNode);
  const bool right = r < p0.count;
  const std::int32_t childNo = p0.items[static_cast<std::size_t>(r)].child;
  const int sepIndex = right ? r + 1 : r;
  const std::int32_t siblingNo = right ? p0.items[static_cast<std::size_t>(r + 1)].child
                                       : p0.items[static_cast<std::size_t>(r - 1)].child;
  if (childNo == siblingNo || childNo == parentNo || siblingNo == parentNo) return IsamCode::kConsistency;
  if (IsamCode c = op.Fetch(childNo, childNode); !Ok(c)) return c;
  if (IsamCode c = op.Fetch(siblingNo, siblingNode); !Ok(c)) return c;
  if (IsamCode c = op.Journal(parentNode); !Ok(c)) return c;
  if (IsamCode c = op.Journal(childNode); !Ok(c)) return c;
  if (IsamCode c = op.Journal(siblingNode); !Ok(c)) return c;
  if (IsamCode c = op.Fetch(parentNo, parentNode); !Ok(c)) return c;
  if (IsamCode c = op.Fetch(childNo, childNode); !Ok(c)) return c;
  if (IsamCode c = op.Fetch(siblingNo, siblingNode); !Ok(c)) return c;
  IsamPage& par = PageOf(parentNode);
  IsamPage& ch = PageOf(childNode);
  IsamPage& sib = PageOf(siblingNode);
  const int m = sib.count;
  if (m < h || ch.count + 1 + m > 2 * N) return IsamCode::kConsistency;
  const int k = (m - h + 1) / 2;
  IsamPageItem sep = par.items[static_cast<std::size_t>(sepIndex)];
  if (right) {
    sep.child = sib.LeftChild();
    ch.items[static_cast<std::size_t>(ch.count + 1)] = sep;
    ch.count = static_cast<std::uint16_t>(ch.count + 1);
    if (k > 0) {
      for (int i = 1; i <= k - 1; ++i) ch.items[static_cast<std::size_t>(ch.count + i)] = sib.items[static_cast<std::size_t>(i)];
      ch.count = static_cast<std::uint16_t>(ch.count + k - 1);
      IsamPageItem up = sib.items[static_cast<std::size_t>(k)];
      sib.LeftChild() = up.child;
      up.child = siblingNo;
      par.items[static_cast<std::size_t>(sepIndex)] = up;
      for (int i = 1; i <= m - k; ++i) sib.items[static_cast<std::size_t>(i)] = sib.items[static_cast<std::size_t>(i + k)];
      sib.count = static_cast<std::uint16_t>(m - k);
      underflow = false;
      MarkPageDirty(parentNode);
      MarkPageDirty(childNode);
      MarkPageDirty(siblingNode);
      return IsamCode::kOk;
    }
    for (int i = 1; i <= m; ++i) ch.items[static_cast<std::size_t>(ch.count + i)] = sib.items[static_cast<std::size_t>(i)];
    ch.count = static_cast<std::uint16_t>(ch.count + m);
    RemoveAt(par, sepIndex);
    underflow = par.count < h;
    MarkPageDirty(parentNode);
    MarkPageDirty(childNode);
    return FreePage(siblingNode);
  }
  if (k > 0) {
    const int c0 = ch.count;
    for (int i = c0; i >= 1; --i) ch.items[static_cast<std::size_t>(i + k)] = ch.items[static_cast<std::size_t>(i)];
    sep.child = ch.LeftChild();
    ch.items[static_cast<std::size_t>(k)] = sep;
    for (int i = 1; i <= k - 1; ++i) ch.items[static_cast<std::size_t>(i)] = sib.items[static_cast<std::size_t>(m - k + 1 + i)];
    IsamPageItem up = sib.items[static_cast<std::size_t>(m + 1 - k)];
    ch.LeftChild() = up.child;
    up.child = childNo;
    par.items[static_cast<std::size_t>(sepIndex)] = up;
    sib.count = static_cast<std::uint16_t>(m - k);
    ch.count = static_cast<std::uint16_t>(c0 + k);
    underflow = false;
    MarkPageDirty(parentNode);
    MarkPageDirty(childNode);
    MarkPageDirty(siblingNode);
    return IsamCode::kOk;
  }
  sep.child = ch.LeftChild();
  sib.items[static_cast<std::size_t>(m + 1)] = sep;
  for (int i = 1; i <= ch.count; ++i) sib.items[static_cast<std::size_t>(m + 1 + i)] = ch.items[static_cast<std::size_t>(i)];
  sib.count = static_cast<std::uint16_t>(m + 1 + ch.count);
  par.count = static_cast<std::uint16_t>(par.count - 1);
  underflow = par.count < h;
  MarkPageDirty(parentNode);
  MarkPageDirty(siblingNode);
  return FreePage(childNode);
}

// Replaces item m of holderNo by the greatest item of the subtree at pageNo.
IsamCode TakePredecessor(Op& op, std::int32_t pageNo, int depth, std::int32_t holderNo, int m, bool& underflow) {
  if (depth > kMaxHeight) return IsamCode::kConsistency;
  int node;
  if (IsamCode c = op.Fetch(pageNo, node); !Ok(c)) return c;
  const int count = PageOf(node).count;
  const std::int32_t child = PageOf(node).items[static_cast<std::size_t>(count)].child;
  if (child != 0) {
    if (IsamCode c = TakePredecessor(op, child, depth + 1, holderNo, m, underflow); !Ok(c)) return c;
    if (!underflow) return IsamCode::kOk;
    if (IsamCode c = op.Fetch(pageNo, node); !Ok(c)) return c;
    return Repair(op, pageNo, PageOf(node).count, underflow);
  }
  int holderNode;
  if (IsamCode c = op.Fetch(holderNo, holderNode); !Ok(c)) return c;
  if (IsamCode c = op.Journal(holderNode); !Ok(c)) return c;
  if (IsamCode c = op.Journal(node); !Ok(c)) return c;
  if (IsamCode c = op.Fetch(holderNo, holderNode); !Ok(c)) return c;
  if (IsamCode c = op.Fetch(pageNo, node); !Ok(c)) return c;
  IsamPage& leaf = PageOf(node);
  IsamPage& holder = PageOf(holderNode);
  IsamPageItem item = leaf.items[static_cast<std::size_t>(leaf.count)];
  item.child = holder.items[static_cast<std::size_t>(m)].child;
  holder.items[static_cast<std::size_t>(m)] = item;
  leaf.count = static_cast<std::uint16_t>(leaf.count - 1);
  underflow = leaf.count < h;
  MarkPageDirty(node);
  MarkPageDirty(holderNode);
  return IsamCode::kOk;
}

IsamCode DeleteBelow(Op& op, std::int32_t pageNo, int depth, bool& underflow, bool& deleted) {
  if (pageNo == 0) {
    deleted = false;
    underflow = false;
    return IsamCode::kOk;
  }
  if (depth > kMaxHeight) return IsamCode::kConsistency;
  int node;
  if (IsamCode c = op.Fetch(pageNo, node); !Ok(c)) return c;
  const PageSearch s = SearchPage(PageOf(node), op.keyString, op.ref, op.d.duplicates);
  if (s.found) {
    const int m = s.index;
    const std::int32_t leftChild = PageOf(node).items[static_cast<std::size_t>(m - 1)].child;
    if (leftChild == 0) {
      if (IsamCode c = op.Journal(node); !Ok(c)) return c;
      if (IsamCode c = op.Fetch(pageNo, node); !Ok(c)) return c;
      RemoveAt(PageOf(node), m);
      underflow = PageOf(node).count < h;
      MarkPageDirty(node);
      return IsamCode::kOk;
    }
    if (IsamCode c = TakePredecessor(op, leftChild, depth + 1, pageNo, m, underflow); !Ok(c)) return c;
    if (!underflow) return IsamCode::kOk;
    return Repair(op, pageNo, m - 1, underflow);
  }
  const std::int32_t child = PageOf(node).items[static_cast<std::size_t>(s.index)].child;
  if (IsamCode c = DeleteBelow(op, child, depth + 1, underflow, deleted); !Ok(c)) return c;
  if (!underflow) return IsamCode::kOk;
  return Repair(op, pageNo, s.index, underflow);
}

// The end of an insert or delete: journal the header and count the key. Writing the pages and
// the header, and flushing, is the update's commit (engine/update.h).
IsamCode Finish(Op& op, bool changed, int delta) {
  if (IsamCode c = op.JournalHeader(kNoLink); !Ok(c)) return c;
  if (changed) {
    op.d.keysStored += delta;
    op.d.headerDirty = true;
  }
  return IsamCode::kOk;
}

}  // namespace

IsamCode FindPath(Fileblock& fb, int key, std::int32_t& ref, std::string_view keyString, bool& found) {
  KeyDescriptor& d = fb.Key(key);
  d.positionMark = false;
  d.pathDepth = 0;
  found = false;
  std::int32_t pageNo = d.root;
  while (pageNo != 0 && !found) {
    if (d.pathDepth >= kMaxHeight) return IsamCode::kConsistency;
    d.pathDepth = static_cast<std::uint8_t>(d.pathDepth + 1);
    PathEntry& e = d.path[d.pathDepth];
    e.page = pageNo;
    int node;
    if (IsamCode c = GetPage(fb, key, pageNo, node); !Ok(c)) {
      d.pathDepth = 0;
      return c;
    }
    const IsamPage& page = PageOf(node);
    const PageSearch s = SearchPage(page, keyString, ref, d.duplicates);
    if (s.found) {
      found = true;
      ref = page.items[static_cast<std::size_t>(s.index)].ref;
    } else {
      pageNo = page.items[static_cast<std::size_t>(s.index)].child;
    }
    e.item = static_cast<std::uint8_t>(s.index);
  }
  if (!found) {
    while (d.pathDepth > 0 && d.path[d.pathDepth].item == 0) d.pathDepth = static_cast<std::uint8_t>(d.pathDepth - 1);
  }
  d.positionMark = true;
  return IsamCode::kOk;
}

IsamCode InsertKey(Fileblock& fb, int key, std::int32_t ref, std::string_view keyString, bool& inserted) {
  fb.updateTouchedIndex = true;
  if (IsamCode c = MarkDirty(fb); !Ok(c)) return c;
  Op op(fb, key, ref, keyString);
  op.d.positionMark = false;
  inserted = true;
  bool grown = false;
  IsamPageItem x;
  if (IsamCode c = InsertBelow(op, op.d.root, 1, 0, -1, x, grown, inserted); !Ok(c)) return c;
  if (grown) {
    std::int32_t rootNo = 0;
    int node;
    if (IsamCode c = op.Allocate(rootNo, node); !Ok(c)) return c;
    IsamPage& root = PageOf(node);
    root.count = 1;
    root.LeftChild() = op.d.root;
    root.items[1] = x;
    op.d.root = rootNo;
    op.d.headerDirty = true;
    MarkPageDirty(node);
  }
  return Finish(op, inserted, +1);
}

IsamCode DeleteKey(Fileblock& fb, int key, std::int32_t ref, std::string_view keyString, bool& deleted) {
  fb.updateTouchedIndex = true;
  if (IsamCode c = MarkDirty(fb); !Ok(c)) return c;
  Op op(fb, key, ref, keyString);
  if (IsamCode c = op.JournalHeader(kNoLink); !Ok(c)) return c;
  op.d.positionMark = false;
  deleted = true;
  bool underflow = false;
  if (IsamCode c = DeleteBelow(op, op.d.root, 1, underflow, deleted); !Ok(c)) return c;
  if (underflow && op.d.root != 0) {
    int node;
    if (IsamCode c = op.Fetch(op.d.root, node); !Ok(c)) return c;
    if (PageOf(node).count == 0) {
      if (IsamCode c = op.Journal(node); !Ok(c)) return c;
      op.d.root = PageOf(node).LeftChild();
      op.d.headerDirty = true;
      if (IsamCode c = FreePage(node); !Ok(c)) return c;
    }
  }
  return Finish(op, deleted, -1);
}

IsamCode KeyTest(Fileblock& fb, int key, std::int32_t ref, std::string_view keyString, bool& exists) {
  KeyDescriptor& d = fb.Key(key);
  const bool useRef = ref != 0 && d.duplicates;
  exists = false;
  std::int32_t pageNo = d.root;
  for (int depth = 1; pageNo != 0; ++depth) {
    if (depth > kMaxHeight) return IsamCode::kConsistency;
    int node;
    if (IsamCode c = GetPage(fb, key, pageNo, node); !Ok(c)) return c;
    const IsamPage& page = PageOf(node);
    if (!useRef && d.duplicates) {
      // Any item with this key: search below every reference, then look at the next item.
      int left = 1, right = page.count;
      while (left <= right) {
        const int mid = (left + right) / 2;
        const int c = CompareKeys(keyString, page.items[static_cast<std::size_t>(mid)].key.View(), 0, 0, false);
        if (c == 0) {
          exists = true;
          return IsamCode::kOk;
        }
        if (c < 0) right = mid - 1; else left = mid + 1;
      }
      pageNo = page.items[static_cast<std::size_t>(right)].child;
      continue;
    }
    const PageSearch s = SearchPage(page, keyString, ref, useRef);
    if (s.found) {
      exists = true;
      return IsamCode::kOk;
    }
    pageNo = page.items[static_cast<std::size_t>(s.index)].child;
  }
  return IsamCode::kOk;
}

namespace {

struct CheckState {
  CheckState(Fileblock& f, int k) : fb(f), key(k), d(f.Key(k)) {}
  Fileblock& fb;
  int key;
  KeyDescriptor& d;
  std::int32_t pages = 0;
  int leafDepth = -1;
  std::int32_t keys = 0;
  bool havePrev = false;
  KeyString prevKey;
  std::int32_t prevRef = 0;
  std::vector<bool> seen;
};

IsamCode CheckPage(CheckState& st, std::int32_t pageNo, int depth, bool isRoot) {
  if (depth > kMaxHeight) return IsamCode::kConsistency;
  if (pageNo < 1 || pageNo > st.d.allocated || st.seen[static_cast<std::size_t>(pageNo)]) return IsamCode::kConsistency;
  st.seen[static_cast<std::size_t>(pageNo)] = true;
  ++st.pages;
  int node;
  if (IsamCode c = GetPage(st.fb, st.key, pageNo, node); !Ok(c)) return c;
  const IsamPage page = PageOf(node);   // a copy: the descent below reuses buffers
  if (page.count > N || page.count < (isRoot ? 1 : h)) return IsamCode::kConsistency;
  for (int i = 0; i <= page.count; ++i) {
    if (i > 0) {
      const IsamPageItem& it = page.items[static_cast<std::size_t>(i)];
      if (st.havePrev && CompareKeys(st.prevKey.View(), it.key.View(), st.prevRef, it.ref, st.d.duplicates) >= 0)
        return IsamCode::kConsistency;
      st.havePrev = true;
      st.prevKey = it.key;
      st.prevRef = it.ref;
      ++st.keys;
    }
    const std::int32_t child = page.items[static_cast<std::size_t>(i)].child;
    if (child == 0) {
      if (st.leafDepth == -1) st.leafDepth = depth;
      if (st.leafDepth != depth) return IsamCode::kConsistency;
    } else if (IsamCode c = CheckPage(st, child, depth + 1, false); !Ok(c)) {
      return c;
    }
  }
  return IsamCode::kOk;
}

}  // namespace

IsamCode CheckTree(Fileblock& fb, int key, int& height, std::int32_t& pages) {
  KeyDescriptor& d = fb.Key(key);
  CheckState st(fb, key);
  st.seen.assign(static_cast<std::size_t>(std::max(d.allocated, 0)) + 1, false);
  height = 0;
  pages = 0;
  if (d.root != 0) {
    if (IsamCode c = CheckPage(st, d.root, 1, true); !Ok(c)) return c;
    height = st.leafDepth;
  }
  pages = st.pages;
  if (st.keys != d.keysStored) return IsamCode::kConsistency;
  if (pages + d.numberFree != d.allocated) return IsamCode::kConsistency;
  return IsamCode::kOk;
}

}  // namespace lettrium::engine
