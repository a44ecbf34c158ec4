// tests/engine/btree_page_test.cpp: key order and the page codec.
#include "engine/btree_page.h"

#include <gtest/gtest.h>

#include <vector>

namespace lettrium::engine {
namespace {

// Reduces a comparison result to -1, 0 or +1, so the table fixes only the direction: a result of
// -7 gives 0 - 1 = -1.
int Sign(int v) { return (v > 0) - (v < 0); }

struct CompareCase {
  std::string_view a, b;
  std::int32_t refA, refB;
  bool dups;
  int sign;
};
// The references are chosen to pull against the keys where they must not count: in the last row 5
// > 1 would give +1, but the shorter key has already decided on -1.
constexpr CompareCase kCompare[] = {
    {"ABC", "ABD", 1, 1, false, -1},   // the first difference decides
    {"AB", "ABC", 9, 1, false, -1},    // equal common part: the shorter is smaller
    {"\x80", "z", 1, 1, false, +1},    // bytes compare unsigned
    {"ABC", "ABC", 2, 7, false, 0},    // no duplicates: references are ignored
    {"ABC", "ABC", 2, 7, true, -1},    // duplicates: the reference decides
    {"ABC", "ABC", 9, 3, true, +1},
    {"", "A", 5, 1, true, -1},
};

TEST(CompareKeys, OrdersKeysAsTheIndexStoresThem) {
  for (const CompareCase& c : kCompare)
    EXPECT_EQ(Sign(CompareKeys(c.a, c.b, c.refA, c.refB, c.dups)), c.sign) << c.a << " vs " << c.b;
}

// Builds a page with references 1, 2, 3 in argument order. Nothing is sorted, so callers must pass
// the keys ascending for a search to work.
IsamPage Leaf(std::initializer_list<const char*> keys) {
  IsamPage p;
  std::int32_t ref = 1;
  for (const char* k : keys) {
    // Items are numbered from 1, so the raised count is also the new item's index and items[0]
    // stays unused.
    ++p.count;
    p.items[p.count].ref = ref++;
    p.items[p.count].key.Assign(k);
  }
  return p;
}

TEST(PageCodec, PacksItemsAsKeyLengthPlusNineBytes) {
  IsamPage p = Leaf({"AB", "C"});
  // Four different bytes make the stored order visible: low byte first, 4, 3, 2, 1.
  p.items[2].ref = 0x01020304;
  std::vector<std::uint8_t> out(PageSize(3));
  ASSERT_EQ(EncodePage(p, 3, out), 6u + 2 * 12);
  const std::vector<std::uint8_t> expected = {
      2, 0, 0, 0, 0, 0,                                 // count, leftmost child
      1, 0, 0, 0, 0, 0, 0, 0, 2, 'A', 'B', 0,           // ref 1, child 0, "AB"
      4, 3, 2, 1, 0, 0, 0, 0, 1, 'C', 0, 0,             // ref 0x01020304, "C"
  };
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 30), expected);
  IsamPage back;
  // 5 is the page's own number and 10 the pages allocated; the refusal cases below turn on both.
  ASSERT_TRUE(Ok(DecodePage(out, 3, 5, 10, back)));
  EXPECT_EQ(back.count, 2);
  EXPECT_EQ(back.items[1].key.View(), "AB");
  EXPECT_EQ(back.items[2].ref, 0x01020304);
}

TEST(PageCodec, RefusesPagesThatCannotBeSound) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // In the one-item cases the count is at byte 0, the leftmost child at 2, the reference at 6, the
  // item's child at 10 and the key length at 14.
  const std::vector<Case> cases = {
      {"count 0", {0, 0, 0, 0, 0, 0}},
      {"count 0xFFFF (a free page's link)", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
      {"count 63", {63, 0, 0, 0, 0, 0}},
      {"key length byte above K", {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 'A', 'B'}},
      {"page points to itself", {1, 0, 5, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 1, 'A', 'B'}},
      {"child past pages allocated", {1, 0, 2, 0, 0, 0, 1, 0, 0, 0, 11, 0, 0, 0, 1, 'A', 'B'}},
      {"leaf and inner children mixed", {1, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 'A', 'B'}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> raw = c.bytes;
    // Padding to a full page for K = 2 means a case is refused for its contents, not for being
    // short.
    raw.resize(PageSize(2), 0);
    IsamPage page;
    EXPECT_EQ(DecodePage(raw, 2, 5, 10, page), IsamCode::kConsistency) << c.what;
  }
}

TEST(SearchPage, FindsOrCountsTheItemsBelow) {
  const IsamPage p = Leaf({"B", "D", "F"});
  struct Case {
    const char* key;
    bool found;
    int index;
  };
  // On a miss the index is the number of items below the key: "C" follows only "B", giving 1.
  for (const Case c : {Case{"A", false, 0}, Case{"B", true, 1}, Case{"C", false, 1}, Case{"F", true, 3},
                       Case{"G", false, 3}}) {
    // Without duplicates the reference 0 is ignored, so "B" is found although it is stored with
    // reference 1.
    const PageSearch s = SearchPage(p, c.key, 0, false);
    EXPECT_EQ(s.found, c.found) << c.key;
    EXPECT_EQ(s.index, c.index) << c.key;
  }
  EXPECT_EQ(SearchPage(IsamPage{}, "A", 0, false).index, 0);   // an empty page never loops
}

}  // namespace
}  // namespace lettrium::engine
