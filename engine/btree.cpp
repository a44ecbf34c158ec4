// engine/btree.cpp: search path, insert with rotation and split, delete with borrow and merge.
//
// Pages are changed through pool node handles, and a handle is good only while its page is
// among the pool's most recently used (engine/page_pool.h). An insert or delete fetches a page,
// its parent and a sibling, and in save mode journals their before-images first; every fetch
// and journal write in between may have moved the pool on. So the pages about to change are
// fetched again (hits, as a rule) right after journalling and before the change, in one step:
// Op::JournalAndFetchAgain.
#include "engine/btree.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "engine/journal.h"
#include "engine/page_pool.h"

namespace lettrium::engine {

namespace {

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

  // Journals the before-images of the nodes' pages, then fetches the pages about to change
  // again, so that their handles are good when they are changed (see the top of this file).
  struct Fetched {
    std::int32_t pageNo;
    int& node;
  };
  IsamCode JournalAndFetchAgain(std::initializer_list<int> journal, std::initializer_list<Fetched> again) {
    for (const int node : journal)
      if (IsamCode c = Journal(node); !Ok(c)) return c;
    for (const Fetched& f : again)
      if (IsamCode c = Fetch(f.pageNo, f.node); !Ok(c)) return c;
    return IsamCode::kOk;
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

// Tries to move items of the full page `pageNo` (its items plus `carried` after item `after`)
// into its one sibling. rotated false: the sibling is full, split instead.
IsamCode Rotate(Op& op, std::int32_t pageNo, int after, const IsamPageItem& carried, std::int32_t parentNo,
                int parentItem, bool& rotated) {
  rotated = false;
  int parentNode, pageNode, siblingNode;
  if (IsamCode c = op.Fetch(parentNo, parentNode); !Ok(c)) return c;
  const IsamPage& parentSeen = PageOf(parentNode);
  const bool right = parentItem < parentSeen.count;
  const int sepIndex = right ? parentItem + 1 : parentItem;
  const std::int32_t siblingNo = parentSeen.Item(right ? parentItem + 1 : parentItem - 1).child;
  if (siblingNo == pageNo) return IsamCode::kConsistency;
  if (IsamCode c = op.Fetch(siblingNo, siblingNode); !Ok(c)) return c;
  if (PageOf(siblingNode).count >= kItemsPerPage) return IsamCode::kOk;
  // The page itself was journalled by the insert that found it full.
  if (IsamCode c = op.JournalAndFetchAgain({parentNode, siblingNode},
                                           {{parentNo, parentNode}, {pageNo, pageNode}, {siblingNo, siblingNode}});
      !Ok(c))
    return c;
  IsamPage& parent = PageOf(parentNode);
  IsamPage& page = PageOf(pageNode);
  IsamPage& sibling = PageOf(siblingNode);

  // The items of both pages and the separator in key order.
  std::vector<IsamPageItem> seq;
  seq.reserve(static_cast<std::size_t>(kItemsPerPage + sibling.count + 2));
  auto pushPage = [&] {
    for (int i = 1; i <= page.count; ++i) {
      seq.push_back(page.Item(i));
      if (i == after) seq.push_back(carried);
    }
    if (after == 0) seq.insert(seq.end() - page.count, carried);
  };
  auto pushSibling = [&] {
    for (int i = 1; i <= sibling.count; ++i) seq.push_back(sibling.Item(i));
  };
  IsamPageItem sep = parent.Item(sepIndex);
  IsamPage& leftPage = right ? page : sibling;
  IsamPage& rightPage = right ? sibling : page;
  const std::int32_t rightNo = right ? siblingNo : pageNo;
  if (right) {
    pushPage();
    sep.child = sibling.LeftChild();
    seq.push_back(sep);
    pushSibling();
  } else {
    pushSibling();
    sep.child = page.LeftChild();
    seq.push_back(sep);
    pushPage();
  }
  const int total = static_cast<int>(seq.size());
  const int upAt = right ? total / 2 + 1 : (total + 1) / 2;   // 1-based place of the new separator
  IsamPageItem up = seq[static_cast<std::size_t>(upAt - 1)];
  leftPage.KeepFirst(0);
  for (int i = 0; i < upAt - 1; ++i) leftPage.InsertAt(leftPage.count, seq[static_cast<std::size_t>(i)]);
  rightPage.KeepFirst(0);
  for (int i = upAt; i < total; ++i) rightPage.InsertAt(rightPage.count, seq[static_cast<std::size_t>(i)]);
  rightPage.LeftChild() = up.child;
  up.child = rightNo;
  parent.Item(sepIndex) = up;
  MarkPageDirty(siblingNode);
  MarkPageDirty(parentNode);
  rotated = true;
  return IsamCode::kOk;
}

// Puts `carried` after item `after` of page pageNo; grown: the item now in `carried` must go
// up into the parent.
IsamCode InsertInto(Op& op, std::int32_t pageNo, int after, std::int32_t parentNo, int parentItem,
                    IsamPageItem& carried, bool& grown) {
  // A page with room that lies packed takes the item there.
  bool done = false;
  if (IsamCode c = InsertPackedItem(op.fb, op.key, pageNo, after, carried, done); !Ok(c)) return c;
  if (done) {
    grown = false;
    return IsamCode::kOk;
  }
  int node;
  if (IsamCode c = op.Fetch(pageNo, node); !Ok(c)) return c;
  if (IsamCode c = op.Journal(node); !Ok(c)) return c;
  if (PageOf(node).count < kItemsPerPage) {
    PageOf(node).InsertAt(after, carried);
    MarkPageDirty(node);
    grown = false;
    return IsamCode::kOk;
  }
  if (parentNo != 0) {
    bool rotated = false;
    if (IsamCode c = Rotate(op, pageNo, after, carried, parentNo, parentItem, rotated); !Ok(c)) return c;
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
  // The 63 items in order: the left page keeps half, the next one goes up, the right page gets
  // the other half.
  std::array<IsamPageItem, kItemsPerPage + 1> seq;
  int n = 0;
  for (int i = 1; i <= kItemsPerPage; ++i) {
    if (i == after + 1) seq[static_cast<std::size_t>(n++)] = carried;
    seq[static_cast<std::size_t>(n++)] = page.Item(i);
  }
  if (after == kItemsPerPage) seq[static_cast<std::size_t>(n++)] = carried;
  for (int i = 0; i < kHalfPage; ++i) page.Item(i + 1) = seq[static_cast<std::size_t>(i)];
  page.KeepFirst(kHalfPage);
  IsamPageItem up = seq[kHalfPage];
  right.KeepFirst(0);
  for (int i = 0; i < kHalfPage; ++i) right.InsertAt(i, seq[static_cast<std::size_t>(kHalfPage + 1 + i)]);
  right.LeftChild() = up.child;
  up.child = rightNo;
  carried = up;
  MarkPageDirty(node);
  MarkPageDirty(rightNode);
  grown = true;
  return IsamCode::kOk;
}

IsamCode InsertBelow(Op& op, std::int32_t pageNo, int depth, std::int32_t parentNo, int parentItem,
                     IsamPageItem& carried, bool& grown, bool& inserted) {
  if (pageNo == 0) {
    grown = true;
    carried.ref = op.ref;
    carried.child = 0;
    carried.key.Assign(op.keyString);
    return IsamCode::kOk;
  }
  if (depth > kMaxHeight) return IsamCode::kConsistency;
  // The descent only reads; the page that changes is fetched into a frame by InsertInto.
  PageView page;
  if (IsamCode c = ViewPage(op.fb, op.key, pageNo, page); !Ok(c)) return c;
  const PageSearch s = SearchPage(page, op.keyString, op.ref, op.d.duplicates);
  if (s.found) {
    inserted = false;
    grown = false;
    return IsamCode::kOk;
  }
  const std::int32_t child = page.Child(s.index);
  if (IsamCode c = InsertBelow(op, child, depth + 1, pageNo, s.index, carried, grown, inserted); !Ok(c)) return c;
  if (!grown) return IsamCode::kOk;
  return InsertInto(op, pageNo, s.index, parentNo, parentItem, carried, grown);
}

// Repairs the underflowed child of parent item `childItem`: its sibling lends items, or the
// two merge and the parent loses their separator.
IsamCode Repair(Op& op, std::int32_t parentNo, int childItem, bool& underflow) {
  int parentNode, childNode, siblingNode;
  if (IsamCode c = op.Fetch(parentNo, parentNode); !Ok(c)) return c;
  const IsamPage& parentSeen = PageOf(parentNode);
  const bool right = childItem < parentSeen.count;
  const std::int32_t childNo = parentSeen.Item(childItem).child;
  const int sepIndex = right ? childItem + 1 : childItem;
  const std::int32_t siblingNo = parentSeen.Item(right ? childItem + 1 : childItem - 1).child;
  if (childNo == siblingNo || childNo == parentNo || siblingNo == parentNo) return IsamCode::kConsistency;
  if (IsamCode c = op.Fetch(childNo, childNode); !Ok(c)) return c;
  if (IsamCode c = op.Fetch(siblingNo, siblingNode); !Ok(c)) return c;
  if (IsamCode c = op.JournalAndFetchAgain({parentNode, childNode, siblingNode},
                                           {{parentNo, parentNode}, {childNo, childNode}, {siblingNo, siblingNode}});
      !Ok(c))
    return c;
  IsamPage& parent = PageOf(parentNode);
  IsamPage& child = PageOf(childNode);
  IsamPage& sibling = PageOf(siblingNode);
  const int siblingCount = sibling.count;
  if (siblingCount < kHalfPage || child.count + 1 + siblingCount > 2 * kItemsPerPage) return IsamCode::kConsistency;
  // Items the sibling lends: half of what it holds above the least; none means a merge.
  const int lent = (siblingCount - kHalfPage + 1) / 2;
  IsamPageItem sep = parent.Item(sepIndex);
  if (right) {
    sep.child = sibling.LeftChild();
    child.InsertAt(child.count, sep);
    if (lent > 0) {
      child.AppendRun(sibling, 1, lent - 1);
      IsamPageItem up = sibling.Item(lent);
      sibling.LeftChild() = up.child;
      up.child = siblingNo;
      parent.Item(sepIndex) = up;
      sibling.DropFront(lent);
      underflow = false;
      MarkPageDirty(parentNode);
      MarkPageDirty(childNode);
      MarkPageDirty(siblingNode);
      return IsamCode::kOk;
    }
    child.AppendRun(sibling, 1, siblingCount);
    parent.RemoveAt(sepIndex);
    underflow = parent.count < kHalfPage;
    MarkPageDirty(parentNode);
    MarkPageDirty(childNode);
    return FreePage(siblingNode);
  }
  if (lent > 0) {
    child.OpenFront(lent);
    sep.child = child.LeftChild();
    child.Item(lent) = sep;
    child.PutRun(1, sibling, siblingCount - lent + 2, lent - 1);
    IsamPageItem up = sibling.Item(siblingCount + 1 - lent);
    child.LeftChild() = up.child;
    up.child = childNo;
    parent.Item(sepIndex) = up;
    sibling.KeepFirst(siblingCount - lent);
    underflow = false;
    MarkPageDirty(parentNode);
    MarkPageDirty(childNode);
    MarkPageDirty(siblingNode);
    return IsamCode::kOk;
  }
  sep.child = child.LeftChild();
  sibling.InsertAt(siblingCount, sep);
  sibling.AppendRun(child, 1, child.count);
  parent.RemoveAt(sepIndex);
  underflow = parent.count < kHalfPage;
  MarkPageDirty(parentNode);
  MarkPageDirty(siblingNode);
  return FreePage(childNode);
}

// Replaces item `holderItem` of holderNo by the greatest item of the subtree at pageNo.
IsamCode TakePredecessor(Op& op, std::int32_t pageNo, int depth, std::int32_t holderNo, int holderItem,
                         bool& underflow) {
  if (depth > kMaxHeight) return IsamCode::kConsistency;
  int node;
  if (IsamCode c = op.Fetch(pageNo, node); !Ok(c)) return c;
  const int count = PageOf(node).count;
  const std::int32_t child = PageOf(node).Item(count).child;
  if (child != 0) {
    if (IsamCode c = TakePredecessor(op, child, depth + 1, holderNo, holderItem, underflow); !Ok(c)) return c;
    if (!underflow) return IsamCode::kOk;
    if (IsamCode c = op.Fetch(pageNo, node); !Ok(c)) return c;
    return Repair(op, pageNo, PageOf(node).count, underflow);
  }
  int holderNode;
  if (IsamCode c = op.Fetch(holderNo, holderNode); !Ok(c)) return c;
  if (IsamCode c = op.JournalAndFetchAgain({holderNode, node}, {{holderNo, holderNode}, {pageNo, node}}); !Ok(c))
    return c;
  IsamPage& leaf = PageOf(node);
  IsamPage& holder = PageOf(holderNode);
  IsamPageItem item = leaf.Item(leaf.count);
  item.child = holder.Item(holderItem).child;
  holder.Item(holderItem) = item;
  leaf.RemoveAt(leaf.count);
  underflow = leaf.count < kHalfPage;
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
  // The descent only reads; a page that changes is fetched into a frame first.
  PageView page;
  if (IsamCode c = ViewPage(op.fb, op.key, pageNo, page); !Ok(c)) return c;
  const PageSearch s = SearchPage(page, op.keyString, op.ref, op.d.duplicates);
  if (s.found) {
    const int found = s.index;
    const std::int32_t leftChild = page.Child(found - 1);
    if (leftChild == 0) {
      int node;
      if (IsamCode c = op.Fetch(pageNo, node); !Ok(c)) return c;
      if (IsamCode c = op.JournalAndFetchAgain({node}, {{pageNo, node}}); !Ok(c)) return c;
      PageOf(node).RemoveAt(found);
      underflow = PageOf(node).count < kHalfPage;
      MarkPageDirty(node);
      return IsamCode::kOk;
    }
    if (IsamCode c = TakePredecessor(op, leftChild, depth + 1, pageNo, found, underflow); !Ok(c)) return c;
    if (!underflow) return IsamCode::kOk;
    return Repair(op, pageNo, found - 1, underflow);
  }
  const std::int32_t child = page.Child(s.index);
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
    PageView page;
    if (IsamCode c = ViewPage(fb, key, pageNo, page); !Ok(c)) {
      d.pathDepth = 0;
      return c;
    }
    const PageSearch s = SearchPage(page, keyString, ref, d.duplicates);
    if (s.found) {
      found = true;
      ref = page.Ref(s.index);
    } else {
      pageNo = page.Child(s.index);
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
  IsamPageItem carried;
  if (IsamCode c = InsertBelow(op, op.d.root, 1, 0, -1, carried, grown, inserted); !Ok(c)) return c;
  if (grown) {
    std::int32_t rootNo = 0;
    int node;
    if (IsamCode c = op.Allocate(rootNo, node); !Ok(c)) return c;
    IsamPage& root = PageOf(node);
    root.KeepFirst(0);
    root.InsertAt(0, carried);
    root.LeftChild() = op.d.root;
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
    PageView page;
    if (IsamCode c = ViewPage(fb, key, pageNo, page); !Ok(c)) return c;
    if (!useRef && d.duplicates) {
      // Any item with this key: search below every reference, then look at the next item.
      int left = 1, right = page.Count();
      while (left <= right) {
        const int mid = (left + right) / 2;
        const int c = CompareKeys(keyString, page.Key(mid), 0, 0, false);
        if (c == 0) {
          exists = true;
          return IsamCode::kOk;
        }
        if (c < 0) right = mid - 1; else left = mid + 1;
      }
      pageNo = page.Child(right);
      continue;
    }
    const PageSearch s = SearchPage(page, keyString, ref, useRef);
    if (s.found) {
      exists = true;
      return IsamCode::kOk;
    }
    pageNo = page.Child(s.index);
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
  if (page.count > kItemsPerPage || page.count < (isRoot ? 1 : kHalfPage)) return IsamCode::kConsistency;
  for (int i = 0; i <= page.count; ++i) {
    if (i > 0) {
      const IsamPageItem& it = page.Item(i);
      if (st.havePrev && CompareKeys(st.prevKey.View(), it.key.View(), st.prevRef, it.ref, st.d.duplicates) >= 0)
        return IsamCode::kConsistency;
      st.havePrev = true;
      st.prevKey = it.key;
      st.prevRef = it.ref;
      ++st.keys;
    }
    const std::int32_t child = page.Item(i).child;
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
