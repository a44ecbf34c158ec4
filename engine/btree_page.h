// engine/btree_page.h: the B-tree page, its items, the key order and the page codec.
//
// A page on disk (key length K, 1..30), little-endian:
//
//   offset          width        field
//   0               16-bit       item count c
//   2               32-bit       leftmost child page
//   6 + i*(K+9)     32-bit       item i+1: data reference
//   10 + i*(K+9)    32-bit       item i+1: child page (0 in a leaf)
//   14 + i*(K+9)    1 + K bytes  item i+1: key length byte, then K characters
//
// Only 6 + c*(K+9) bytes are written; the rest of the page's slot keeps what it held.
// In memory the items sit at fixed places, 1..count; item 0's child is the leftmost child, so
// "the child of item R" holds for R = 0 too. Item i's child leads to the keys greater than item
// i and less than item i+1.
//
// Invariants of a page read from disk (DecodePage checks them and refuses the page, 10170):
//   (1) 1 <= count <= 62;
//   (2) every key length byte is at most K;
//   (3) every child is 0 or a page in 1..pages allocated, and not the page itself;
//   (4) either every child is 0 (a leaf) or none is.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/isam_error.h"
#include "platform/rtl/little_endian.h"

namespace lettrium::engine {

inline constexpr int kItemsPerPage = 62;
inline constexpr int kHalfPage = kItemsPerPage / 2;   // the fewest items a page other than the root holds
inline constexpr int kMaxKeyLen = 30;
inline constexpr int kMaxHeight = 8;                    // the search path's depth
inline constexpr std::size_t kPageBufferBytes = 2436;   // a page buffer of the old layout
inline constexpr std::size_t kPoolNodeBytes = 25;

constexpr std::int32_t PageSize(int keyLen) { return 6 + kItemsPerPage * (keyLen + 9); }
constexpr std::size_t PackedItemSize(int keyLen) { return static_cast<std::size_t>(keyLen) + 9; }

// The engine's words: 16-bit unsigned and 32-bit signed, little-endian.
inline void Put16(std::uint8_t* p, std::uint16_t v) { rtl::PutU16(p, v); }
inline void Put32(std::uint8_t* p, std::int32_t v) { rtl::PutU32(p, static_cast<std::uint32_t>(v)); }
inline std::uint16_t Get16(const std::uint8_t* p) { return rtl::GetU16(p); }
inline std::int32_t Get32(const std::uint8_t* p) { return rtl::GetI32(p); }

struct KeyString {
  std::uint8_t len = 0;
  std::array<char, kMaxKeyLen> chars{};

  KeyString() = default;
  // Cuts to 30 characters.
  explicit KeyString(std::string_view s) { Assign(s); }
  void Assign(std::string_view s) {
    len = static_cast<std::uint8_t>(s.size() > kMaxKeyLen ? kMaxKeyLen : s.size());
    for (std::size_t i = 0; i < len; ++i) chars[i] = s[i];
  }
  std::string_view View() const { return {chars.data(), len}; }
};

struct IsamPageItem {
  std::int32_t ref = 0;
  std::int32_t child = 0;
  KeyString key;
};

// The page in memory. The item moves below keep the page's items in their order and hold
// rule (1)'s upper bound: a page never holds more than 62 items. (A page may fall below one
// item, or below half, only in the middle of a delete, which repairs or frees it.)
struct IsamPage {
  std::uint16_t count = 0;
  std::array<IsamPageItem, kItemsPerPage + 2> items{};   // 1..count; items[0].child = leftmost

  std::int32_t& LeftChild() { return items[0].child; }
  std::int32_t LeftChild() const { return items[0].child; }
  bool IsLeaf() const { return items[0].child == 0; }

  // Item i; item 0 holds only the leftmost child.
  // REQUIRES: 0 <= i <= kItemsPerPage.
  IsamPageItem& Item(int i) {
    assert(i >= 0 && i <= kItemsPerPage);
    return items[static_cast<std::size_t>(i)];
  }
  const IsamPageItem& Item(int i) const {
    assert(i >= 0 && i <= kItemsPerPage);
    return items[static_cast<std::size_t>(i)];
  }

  // Puts x after item `after`; the items behind it move one place on.
  // REQUIRES: 0 <= after <= count < kItemsPerPage (keeps (1)).
  void InsertAt(int after, const IsamPageItem& x);
  // Takes item i out; the items behind it move one place back.
  // REQUIRES: 1 <= i <= count.
  void RemoveAt(int i);
  // Copies items first..first+n-1 of `from` to items at..at+n-1 of this page.
  // REQUIRES: n >= 0; 1 <= first, first + n - 1 <= from.count; 1 <= at, at + n - 1 <= count.
  void PutRun(int at, const IsamPage& from, int first, int n);
  // Moves items first..first+n-1 of `from` (a sibling) behind this page's last item.
  // REQUIRES: as PutRun, and count + n <= kItemsPerPage (keeps (1)).
  void AppendRun(const IsamPage& from, int first, int n);
  // Moves items 1..count n places on; items 1..n are then to be filled by the caller.
  // REQUIRES: n >= 0, count + n <= kItemsPerPage (keeps (1)).
  void OpenFront(int n);
  // Drops items 1..n; the items behind them move n places back.
  // REQUIRES: 0 <= n <= count.
  void DropFront(int n);
  // Keeps items 1..n only.
  // REQUIRES: 0 <= n <= count.
  void KeepFirst(int n);
};

// The key order: unsigned bytes of the common length, then the shorter first; with duplicates
// equal keys are ordered by reference. Returns <0, 0 or >0.
int CompareKeys(std::string_view a, std::string_view b, std::int32_t refA, std::int32_t refB,
                bool duplicates);

// Binary search of a page. found: items[index] equals the search; else `index` is the number of
// items less than the search (0..count) and the search goes on in the child of item `index`.
struct PageSearch {
  bool found;
  int index;
};
PageSearch SearchPage(const IsamPage& page, std::string_view key, std::int32_t ref, bool duplicates);

// A page for reading, unpacked or packed as on disk (which the page pool may hold it as).
// Items are 1..Count(); Child(0) is the leftmost child.
class PageView {
 public:
  PageView() = default;
  explicit PageView(const IsamPage& page) : page_(&page) {}
  // REQUIRES: `packed` holds a page of key length `keyLen` that passed CheckPackedPage.
  PageView(const std::uint8_t* packed, int keyLen) : packed_(packed), stride_(PackedItemSize(keyLen)) {}

  int Count() const { return page_ != nullptr ? page_->count : Get16(packed_); }
  bool IsLeaf() const { return Child(0) == 0; }
  std::int32_t Child(int i) const {
    if (page_ != nullptr) return page_->items[static_cast<std::size_t>(i)].child;
    return i == 0 ? Get32(packed_ + 2) : Get32(Packed(i) + 4);
  }
  std::int32_t Ref(int i) const {
    return page_ != nullptr ? page_->items[static_cast<std::size_t>(i)].ref : Get32(Packed(i));
  }
  std::string_view Key(int i) const {
    if (page_ != nullptr) return page_->items[static_cast<std::size_t>(i)].key.View();
    const std::uint8_t* p = Packed(i);
    return {reinterpret_cast<const char*>(p + 9), p[8]};
  }
  const IsamPage* Unpacked() const { return page_; }

 private:
  const std::uint8_t* Packed(int i) const { return packed_ + 6 + static_cast<std::size_t>(i - 1) * stride_; }

  const IsamPage* page_ = nullptr;
  const std::uint8_t* packed_ = nullptr;
  std::size_t stride_ = 0;
};
PageSearch SearchPage(const PageView& page, std::string_view key, std::int32_t ref, bool duplicates);

// Packs the page into out (at least 6 + count*(K+9) bytes); returns the bytes used.
std::size_t EncodePage(const IsamPage& page, int keyLen, std::span<std::uint8_t> out);
// Unpacks a page read from disk, checking invariants (1)-(4) against `pagesAllocated` and
// `pageNo`. On failure `page` is unspecified and 10170 is returned.
IsamCode DecodePage(std::span<const std::uint8_t> in, int keyLen, std::int32_t pageNo,
                    std::int32_t pagesAllocated, IsamPage& page);
// Checks invariants (1)-(4) of a page read from disk without unpacking it: 10170 when one fails.
IsamCode CheckPackedPage(std::span<const std::uint8_t> in, int keyLen, std::int32_t pageNo,
                         std::int32_t pagesAllocated);
// Unpacks `count` packed items (used by the journal replay, whose images carry them).
bool DecodeItems(std::span<const std::uint8_t> in, int keyLen, int count, IsamPage& page);

}  // namespace lettrium::engine
