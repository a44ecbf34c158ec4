// engine/btree_page.cpp: key order, page search and the page codec.
#include "engine/btree_page.h"

#include <algorithm>
#include <cstring>

namespace lettrium::engine {

void IsamPage::InsertAt(int after, const IsamPageItem& x) {
  assert(after >= 0 && after <= count && count < kItemsPerPage);
  // Runs from the last item down, so each item is copied before its place is overwritten. With
  // count 3 and after 1, item 3 goes to 4, item 2 to 3, and x lands in place 2. x must not refer
  // to an item of this page behind `after`, because the shift would change it before it is stored.
  for (int i = count; i > after; --i) Item(i + 1) = Item(i);
  Item(after + 1) = x;
  count = static_cast<std::uint16_t>(count + 1);
}

void IsamPage::RemoveAt(int i) {
  assert(i >= 1 && i <= count);
  for (int j = i; j < count; ++j) Item(j) = Item(j + 1);
  count = static_cast<std::uint16_t>(count - 1);
}

void IsamPage::PutRun(int at, const IsamPage& from, int first, int n) {
  // Overwrites places that already lie within count and leaves count alone, so a caller adding
  // items raises count first. Copying runs upwards; within one page, overlapping runs come out
  // right only when `at` is not above `first`.
  assert(n >= 0 && first >= 1 && first + n - 1 <= from.count && at >= 1 && at + n - 1 <= count);
  for (int i = 0; i < n; ++i) Item(at + i) = from.Item(first + i);
}

void IsamPage::AppendRun(const IsamPage& from, int first, int n) {
  assert(count + n <= kItemsPerPage);
  // `at` is taken before count grows, and count grows before PutRun, whose assert wants the target
  // places within count. `from` keeps its items; taking them out there is left to the caller.
  const int at = count + 1;
  count = static_cast<std::uint16_t>(count + n);
  PutRun(at, from, first, n);
}

void IsamPage::OpenFront(int n) {
  assert(n >= 0 && count + n <= kItemsPerPage);
  // Stops at item 1, so the leftmost child in item 0 stays put. Until the caller fills them, items
  // 1..n hold leftovers that already count as part of the page.
  for (int i = count; i >= 1; --i) Item(i + n) = Item(i);
  count = static_cast<std::uint16_t>(count + n);
}

void IsamPage::DropFront(int n) {
  assert(n >= 0 && n <= count);
  // Item 0 is not touched: the leftmost child remains the old one unless the caller sets it.
  for (int i = 1; i + n <= count; ++i) Item(i) = Item(i + n);
  count = static_cast<std::uint16_t>(count - n);
}

void IsamPage::KeepFirst(int n) {
  assert(n >= 0 && n <= count);
  count = static_cast<std::uint16_t>(n);
}

int CompareKeys(std::string_view a, std::string_view b, std::int32_t refA, std::int32_t refB,
                bool duplicates) {
  const std::size_t common = std::min(a.size(), b.size());
  // An empty view may carry a null pointer, which memcmp must not be given even for zero bytes.
  if (common > 0) {
    const int c = std::memcmp(a.data(), b.data(), common);   // memcmp compares unsigned bytes
    if (c != 0) return c;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // Without duplicates the references are ignored, so an equal key matches whatever its reference.
  if (!duplicates || refA == refB) return 0;
  return refA < refB ? -1 : 1;
}

namespace {

// Binary search of `count` items in key order, item i's key and reference given by `keyAt`
// and `refAt`. Signed bounds: a page of count 0 (never valid on disk) simply yields index 0.
template <class KeyAt, class RefAt>
PageSearch SearchItems(int count, KeyAt keyAt, RefAt refAt, std::string_view key, std::int32_t ref,
                       bool duplicates) {
  int left = 1;
  int right = count;
  // Items before `left` are less than the search and items after `right` are greater. When the two
  // cross, `right` is therefore the number of smaller items. Searching E in B, D, F: mid 2 moves
  // left to 3, mid 3 moves right to 2, and the result is index 2, whose child covers the keys
  // between D and F.
  while (left <= right) {
    const int mid = (left + right) / 2;
    const int c = CompareKeys(key, keyAt(mid), ref, refAt(mid), duplicates);
    if (c == 0) return {true, mid};
    if (c < 0) {
      right = mid - 1;
    } else {
      left = mid + 1;
    }
  }
  return {false, right};
}

}  // namespace

PageSearch SearchPage(const IsamPage& page, std::string_view key, std::int32_t ref, bool duplicates) {
  return SearchItems(
      page.count, [&](int i) { return page.items[static_cast<std::size_t>(i)].key.View(); },
      [&](int i) { return page.items[static_cast<std::size_t>(i)].ref; }, key, ref, duplicates);
}

PageSearch SearchPage(const PageView& page, std::string_view key, std::int32_t ref, bool duplicates) {
  // Packed pages are searched in place below, with key views pointing straight into the packed
  // bytes.
  if (page.Unpacked() != nullptr) return SearchPage(*page.Unpacked(), key, ref, duplicates);
  return SearchItems(
      page.Count(), [&](int i) { return page.Key(i); }, [&](int i) { return page.Ref(i); }, key, ref, duplicates);
}

std::size_t EncodePage(const IsamPage& page, int keyLen, std::span<std::uint8_t> out) {
  const std::size_t itemSize = PackedItemSize(keyLen);
  const std::size_t used = 6 + page.count * itemSize;
  std::uint8_t* p = out.data();
  Put16(p, page.count);
  Put32(p + 2, page.LeftChild());
  p += 6;
  for (int i = 1; i <= page.count; ++i, p += itemSize) {
    const IsamPageItem& item = page.items[i];
    Put32(p, item.ref);
    Put32(p + 4, item.child);
    p[8] = item.key.len;
    // Copies K characters whatever the key's length, which keeps the items at a fixed stride. The
    // length itself must not exceed K, or the page is refused when read back.
    std::memcpy(p + 9, item.key.chars.data(), static_cast<std::size_t>(keyLen));
  }
  return used;
}

bool DecodeItems(std::span<const std::uint8_t> in, int keyLen, int count, IsamPage& page) {
  const std::size_t itemSize = PackedItemSize(keyLen);
  // The count is checked before any item is written, which keeps the loop inside both `in` and the
  // items array. `in` starts at the first item, without the 6 bytes of count and leftmost child.
  if (count < 1 || count > kItemsPerPage || in.size() < count * itemSize) return false;
  const std::uint8_t* p = in.data();
  for (int i = 1; i <= count; ++i, p += itemSize) {
    IsamPageItem& item = page.items[i];
    item.ref = Get32(p);
    item.child = Get32(p + 4);
    if (p[8] > keyLen) return false;   // keeps (2)
    item.key.len = p[8];
    std::memcpy(item.key.chars.data(), p + 9, static_cast<std::size_t>(keyLen));
  }
  // Set only after every item has passed; on failure the old count stands beside partly
  // overwritten items.
  page.count = static_cast<std::uint16_t>(count);
  return true;
}

IsamCode CheckPackedPage(std::span<const std::uint8_t> in, int keyLen, std::int32_t pageNo,
                         std::int32_t pagesAllocated) {
  if (in.size() < 6) return IsamCode::kConsistency;
  const int count = Get16(in.data());
  const std::size_t itemSize = PackedItemSize(keyLen);
  if (count < 1 || count > kItemsPerPage || in.size() < 6 + count * itemSize) return IsamCode::kConsistency;   // (1)
  // The leftmost child decides whether the page is a leaf, and every other child must agree with
  // it.
  const bool leaf = Get32(in.data() + 2) == 0;
  for (int i = 0; i <= count; ++i) {
    std::int32_t child = Get32(in.data() + 2);
    if (i > 0) {
      // Items count from 1 behind the 6-byte head: with K = 10 the stride is 19, so item 2 starts
      // at byte 25.
      const std::uint8_t* item = in.data() + 6 + static_cast<std::size_t>(i - 1) * itemSize;
      if (item[8] > keyLen) return IsamCode::kConsistency;                           // (2)
      child = Get32(item + 4);
    }
    if ((child == 0) != leaf) return IsamCode::kConsistency;                          // (4)
    if (child != 0 && (child < 1 || child > pagesAllocated || child == pageNo))       // (3)
      return IsamCode::kConsistency;
  }
  return IsamCode::kOk;
}

IsamCode DecodePage(std::span<const std::uint8_t> in, int keyLen, std::int32_t pageNo,
                    std::int32_t pagesAllocated, IsamPage& page) {
  if (in.size() < 6) return IsamCode::kConsistency;
  const int count = Get16(in.data());
  page.LeftChild() = Get32(in.data() + 2);
  // DecodeItems also bounds the count, so the child checks below stay within the items array.
  if (!DecodeItems(in.subspan(6), keyLen, count, page)) return IsamCode::kConsistency;
  const bool leaf = page.LeftChild() == 0;
  for (int i = 0; i <= count; ++i) {
    const std::int32_t child = page.items[i].child;
    if ((child == 0) != leaf) return IsamCode::kConsistency;                        // (4)
    if (child != 0 && (child < 1 || child > pagesAllocated || child == pageNo))   // (3)
      return IsamCode::kConsistency;
  }
  return IsamCode::kOk;
}

}  // namespace lettrium::engine
