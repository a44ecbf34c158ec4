// tests/engine/btree_test.cpp: the B-tree against an ordered model, and its split and rotation.
#include "engine/btree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>

#include "engine/isam.h"
#include "engine/records.h"
#include "platform/heap/heap.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/faulty_host_files.h"

namespace lettrium::engine {
namespace {

using test::TempDir;
using Item = std::pair<std::string, std::int32_t>;

struct Shape {
  std::size_t buffers;
  std::size_t frames;   // of the buffers; the rest hold pages packed
  std::uint8_t keyLen;
  bool dups;
  int alphabet;   // distinct characters in keys
  int steps;
};

std::string Describe(const Shape& s, std::uint32_t seed) {
  return "buffers " + std::to_string(s.buffers) + " (frames " + std::to_string(s.frames) + "), K " + std::to_string(s.keyLen) +
         (s.dups ? ", duplicates" : ", unique") + ", seed " + std::to_string(seed);
}

// An open one-key fileblock in a fresh directory.
class TreeUnderTest {
 public:
  TreeUnderTest(std::uint8_t keyLen, bool dups, bool saveMode = false) {
    test::EnsureEngine();
    const KeySpec spec[] = {{keyLen, dups}};
    IsamCreate(dir_.Dos("TREE"), 21, 1, spec);
    EXPECT_TRUE(IsamOK) << IsamError;
    IsamOpen(fb_, dir_.Dos("TREE"), false, false, saveMode, false);
    EXPECT_TRUE(IsamOK) << IsamError;
  }
  ~TreeUnderTest() {
    if (fb_) IsamClose(fb_);
  }
  FileBlockHandle fb() { return fb_; }
  // Closes and opens again: what comes back is what the files hold.
  void Reopen(bool saveMode = false) {
    IsamClose(fb_);
    ASSERT_TRUE(IsamOK) << IsamError;
    IsamOpen(fb_, dir_.Dos("TREE"), false, false, saveMode, false);
    ASSERT_TRUE(IsamOK) << IsamError;
  }

  // The whole index in order, through the public steps.
  std::vector<Item> Scan() {
    std::vector<Item> out;
    std::int32_t ref = 0;
    std::string key;
    IsamSearchKey(fb_, 1, ref, key);
    while (IsamOK) {
      out.emplace_back(key, ref);
      IsamNextKey(fb_, 1, ref, key);
    }
    return out;
  }

 private:
  TempDir dir_;
  FileBlockHandle fb_ = nullptr;
};

std::int16_t Err() { return IsamError; }

// Minimum keys of a tree of height H: a root of one item over two subtrees of minimal pages.
double MinKeysForHeight(int height) { return 2 * std::pow(32.0, height - 1) - 1; }

void CheckShape(Fileblock& fb, std::size_t keys) {
  int height = 0;
  std::int32_t pages = 0;
  ASSERT_TRUE(Ok(CheckTree(fb, 1, height, pages)));
  if (keys == 0) {
    EXPECT_EQ(height, 0);
    return;
  }
  EXPECT_GE(static_cast<double>(keys), MinKeysForHeight(height));
  EXPECT_LE(static_cast<double>(keys), std::pow(63.0, height) - 1);
  EXPECT_GE(pages * 62, static_cast<std::int32_t>(keys));            // no page above 62 items
  EXPECT_LE(pages, 1 + static_cast<std::int32_t>(keys) / 31);        // none but the root below 31
}

TEST(Btree, MatchesOrderedModelUnderRandomOperations) {
  const Shape shapes[] = {
      {8, 8, 1, true, 3, 30000},    // short keys, many duplicates: a deep tree on the smallest pool
      {8, 8, 30, true, 4, 8000},
      {8, 8, 30, false, 26, 8000},
      {64, kPoolFrames, 12, false, 5, 12000},
      {64, kPoolFrames, 12, true, 2, 12000},
      // Eight frames and a packed tier of two buffers' worth: changed pages go from the frames
      // to the packed tier and from there to the file again and again.
      {10, 8, 30, false, 26, 8000},
      {10, 8, 4, true, 4, 20000},
  };
  for (const Shape& shape : shapes) {
    const std::uint32_t seed = 1234567u + shape.keyLen * 31u + shape.dups;
    SCOPED_TRACE(Describe(shape, seed));
    test::ResizePool(shape.buffers, shape.frames);
    TreeUnderTest tree(shape.keyLen, shape.dups);
    ASSERT_NE(tree.fb(), nullptr) << "the tree could not be made";
    Fileblock& fb = *tree.fb();
    std::set<Item> model;   // with duplicates: (key, ref); unique: ref ignored in the order
    std::mt19937 rng(seed);
    auto randomKey = [&] {
      const int len = 1 + static_cast<int>(rng() % shape.keyLen);
      std::string k;
      for (int i = 0; i < len; ++i) k += static_cast<char>('A' + rng() % shape.alphabet);
      return k;
    };
    auto findUnique = [&](const std::string& k) {
      auto it = model.lower_bound({k, INT32_MIN});
      return (it != model.end() && it->first == k) ? it : model.end();
    };
    for (int step = 0; step < shape.steps; ++step) {
      const int op = static_cast<int>(rng() % 100);
      const bool growing = step < shape.steps / 2;
      if (op < (growing ? 60 : 35)) {
        const std::string k = randomKey();
        const std::int32_t ref = 1 + static_cast<std::int32_t>(rng() % 100000);
        const bool exists = shape.dups ? model.count({k, ref}) > 0 : findUnique(k) != model.end();
        IsamAddKey(&fb, 1, ref, k);
        if (exists) {
          ASSERT_EQ(Err(), 10230) << "step " << step;
        } else {
          ASSERT_TRUE(IsamOK) << "step " << step << " code " << Err();
          model.insert({k, ref});
        }
      } else if (op < 70) {
        Item victim;
        if (!model.empty() && rng() % 4 != 0) {
          auto it = model.begin();
          std::advance(it, rng() % model.size());
          victim = *it;
        } else {
          victim = {randomKey(), 1 + static_cast<std::int32_t>(rng() % 100000)};
        }
        auto it = shape.dups ? model.find(victim) : findUnique(victim.first);
        IsamDeleteKey(&fb, 1, victim.second, victim.first);
        if (it == model.end()) {
          ASSERT_EQ(Err(), 10220) << "step " << step;
        } else {
          ASSERT_TRUE(IsamOK) << "step " << step << " code " << Err();
          model.erase(it);
        }
      } else if (op < 85) {
        // Find, then step forward and back from the position found.
        const std::string k = randomKey();
        std::int32_t ref = 0;
        IsamFindKey(&fb, 1, ref, k);
        auto it = model.lower_bound({k, INT32_MIN});
        if (it == model.end() || it->first != k) {
          ASSERT_EQ(Err(), 10200) << "step " << step;
          continue;
        }
        ASSERT_TRUE(IsamOK) << "step " << step;
        ASSERT_EQ(ref, it->second) << "step " << step;
        std::string key = k;
        IsamNextKey(&fb, 1, ref, key);
        auto next = std::next(it);
        if (next == model.end()) {
          ASSERT_EQ(Err(), 10250);
        } else {
          ASSERT_TRUE(IsamOK);
          ASSERT_EQ(Item(key, ref), *next) << "step " << step;
          IsamPrevKey(&fb, 1, ref, key);
          ASSERT_TRUE(IsamOK);
          ASSERT_EQ(Item(key, ref), *it) << "step " << step;
        }
      } else {
        // Search: the first key not below the given one; then a step back.
        std::string key = randomKey();
        const std::string asked = key;
        std::int32_t ref = 0;
        IsamSearchKey(&fb, 1, ref, key);
        auto it = model.lower_bound({asked, INT32_MIN});
        if (it == model.end()) {
          ASSERT_EQ(Err(), 10210) << "step " << step;
          continue;
        }
        ASSERT_TRUE(IsamOK) << "step " << step;
        ASSERT_EQ(Item(key, ref), *it) << "step " << step;
        IsamPrevKey(&fb, 1, ref, key);
        if (it == model.begin()) {
          ASSERT_EQ(Err(), 10260);
        } else {
          ASSERT_TRUE(IsamOK);
          ASSERT_EQ(Item(key, ref), *std::prev(it)) << "step " << step;
        }
      }
      // The whole tree after every step while it is small (splits, first merges), then often.
      if (model.size() < 300 || step % 50 == 0 || step == shape.steps - 1) {
        ASSERT_EQ(IsamUsedKeys(&fb, 1), static_cast<std::int32_t>(model.size()));
        CheckShape(fb, model.size());
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_EQ(tree.Scan(), std::vector<Item>(model.begin(), model.end())) << "step " << step;
      }
    }
    {
      int height = 0;
      std::int32_t pages = 0;
      ASSERT_TRUE(Ok(CheckTree(fb, 1, height, pages)));
      RecordProperty("height", height);
      if (shape.keyLen == 1) {
        EXPECT_GE(height, 3) << "the deep shape must grow past two levels";
      }
    }
    // The same tree read back from disk after a close.
    tree.Reopen();
    ASSERT_EQ(tree.Scan(), std::vector<Item>(model.begin(), model.end()));
    CheckShape(*tree.fb(), model.size());
  }
  test::ResizePool(kMinPoolBuffers);
}

TEST(Btree, SplitsTheFullRootAtItsMiddle) {
  test::EnsureEngine();
  TreeUnderTest tree(2, false);
  ASSERT_NE(tree.fb(), nullptr) << "the tree could not be made";
  Fileblock& fb = *tree.fb();
  for (int i = 0; i < 62; ++i) IsamAddKey(&fb, 1, i + 1, std::string{char('A' + i / 26), char('A' + i % 26)});
  int height = 0;
  std::int32_t pages = 0;
  ASSERT_TRUE(Ok(CheckTree(fb, 1, height, pages)));
  EXPECT_EQ(height, 1);
  IsamAddKey(&fb, 1, 63, "ZZ");
  ASSERT_TRUE(IsamOK);
  ASSERT_TRUE(Ok(CheckTree(fb, 1, height, pages)));
  EXPECT_EQ(height, 2);
  EXPECT_EQ(pages, 3);
  int node;
  ASSERT_TRUE(Ok(GetPage(fb, 1, fb.Key(1).root, node)));
  const IsamPage root = PageOf(node);
  ASSERT_EQ(root.count, 1);
  EXPECT_EQ(root.items[1].ref, 32);   // the key at place 32 of the 63
  ASSERT_TRUE(Ok(GetPage(fb, 1, root.LeftChild(), node)));
  EXPECT_EQ(PageOf(node).count, 31);
  ASSERT_TRUE(Ok(GetPage(fb, 1, root.items[1].child, node)));
  EXPECT_EQ(PageOf(node).count, 31);
}

// Keys "K000".."K999" in numeric order.
std::string Numbered(int i) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "K%03d", i);
  return buf;
}

TEST(Btree, RotatesIntoASiblingWithRoomBeforeSplitting) {
  test::EnsureEngine();
  TreeUnderTest tree(4, false);
  ASSERT_NE(tree.fb(), nullptr) << "the tree could not be made";
  Fileblock& fb = *tree.fb();
  // 63 keys split the root into 31 + 31; 9 more on the right leaf make it 40.
  for (int i = 0; i < 63; ++i) IsamAddKey(&fb, 1, i + 1, Numbered(i * 2 + 200));
  for (int i = 0; i < 9; ++i) IsamAddKey(&fb, 1, 100 + i, Numbered(400 + i));
  // Fill the left leaf to 62 with keys below everything, then one more.
  for (int i = 0; i < 31; ++i) IsamAddKey(&fb, 1, 200 + i, Numbered(i));
  int node;
  ASSERT_TRUE(Ok(GetPage(fb, 1, fb.Key(1).root, node)));
  IsamPage root = PageOf(node);
  ASSERT_TRUE(Ok(GetPage(fb, 1, root.LeftChild(), node)));
  ASSERT_EQ(PageOf(node).count, 62);
  ASSERT_TRUE(Ok(GetPage(fb, 1, root.items[1].child, node)));
  ASSERT_EQ(PageOf(node).count, 40);
  IsamAddKey(&fb, 1, 300, Numbered(100));
  ASSERT_TRUE(IsamOK);
  int height = 0;
  std::int32_t pages = 0;
  ASSERT_TRUE(Ok(CheckTree(fb, 1, height, pages)));
  EXPECT_EQ(pages, 3);   // no split: T = 104, the full page keeps 52, the sibling 51
  ASSERT_TRUE(Ok(GetPage(fb, 1, fb.Key(1).root, node)));
  root = PageOf(node);
  ASSERT_TRUE(Ok(GetPage(fb, 1, root.LeftChild(), node)));
  EXPECT_EQ(PageOf(node).count, 52);
  ASSERT_TRUE(Ok(GetPage(fb, 1, root.items[1].child, node)));
  EXPECT_EQ(PageOf(node).count, 51);
}

TEST(Btree, MergesAndLendsAsSiblingsAllow) {
  test::EnsureEngine();
  TreeUnderTest tree(4, false);
  ASSERT_NE(tree.fb(), nullptr) << "the tree could not be made";
  Fileblock& fb = *tree.fb();
  for (int i = 0; i < 64; ++i) IsamAddKey(&fb, 1, i + 1, Numbered(i));   // leaves 31 and 32
  int height = 0;
  std::int32_t pages = 0;
  // The left leaf underflows; its sibling of 32 lends one item.
  IsamDeleteKey(&fb, 1, 1, Numbered(0));
  ASSERT_TRUE(IsamOK);
  ASSERT_TRUE(Ok(CheckTree(fb, 1, height, pages)));
  EXPECT_EQ(pages, 3);
  // Again: now the sibling holds 31, the two merge into one page of 62 and the root goes.
  IsamDeleteKey(&fb, 1, 2, Numbered(1));
  ASSERT_TRUE(IsamOK);
  ASSERT_TRUE(Ok(CheckTree(fb, 1, height, pages)));
  EXPECT_EQ(height, 1);
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(fb.Key(1).numberFree, 2);
  // Deleting the only key of a tree leaves it empty.
  TreeUnderTest single(4, false);
  ASSERT_NE(single.fb(), nullptr) << "the tree could not be made";
  IsamAddKey(single.fb(), 1, 7, "ONLY");
  IsamDeleteKey(single.fb(), 1, 7, "ONLY");
  ASSERT_TRUE(IsamOK);
  EXPECT_EQ(single.fb()->Key(1).root, 0);
}

TEST(Btree, KeepsDuplicatesInReferenceOrder) {
  test::EnsureEngine();
  TreeUnderTest dups(5, true);
  ASSERT_NE(dups.fb(), nullptr) << "the tree could not be made";
  for (std::int32_t ref : {7, 3, 9}) IsamAddKey(dups.fb(), 1, ref, "SAME");
  EXPECT_EQ(dups.Scan(), (std::vector<Item>{{"SAME", 3}, {"SAME", 7}, {"SAME", 9}}));
  std::int32_t ref = 0;
  IsamFindKey(dups.fb(), 1, ref, "SAME");
  EXPECT_EQ(ref, 3);
  EXPECT_TRUE(IsamKeyExists(dups.fb(), 1, 9, "SAME"));
  EXPECT_FALSE(IsamKeyExists(dups.fb(), 1, 8, "SAME"));
  EXPECT_TRUE(IsamKeyExists(dups.fb(), 1, 0, "SAME"));
  TreeUnderTest unique(5, false);
  ASSERT_NE(unique.fb(), nullptr) << "the tree could not be made";
  IsamAddKey(unique.fb(), 1, 7, "SAME");
  IsamAddKey(unique.fb(), 1, 3, "SAME");
  EXPECT_EQ(Err(), 10230);
}

// The pool counts what a buffer really takes of the heap: a budget that holds the reserve and
// exactly n buffers gives n, and the reserve stays free.
TEST(PagePool, CountsABufferAtItsRealSizeAgainstTheReserve) {
  test::EnsureEngine();
  FreePool();
  const std::size_t bufferBytes = std::max(sizeof(IsamPage), kPageBufferBytes);
  constexpr std::int32_t kReserve = 5000;
  constexpr std::size_t kBuffers = kMinPoolBuffers + 2;
  int created = 0;
  {
    heap::ScopedBudget budget(kReserve + kBuffers * bufferBytes);
    ASSERT_TRUE(Ok(CreatePool(kReserve, created, 100)));
    EXPECT_EQ(static_cast<std::size_t>(created), kBuffers);
    EXPECT_GE(heap::MemAvail(), static_cast<std::size_t>(kReserve));
    FreePool();
  }
  {
    heap::ScopedBudget budget(kReserve + kBuffers * bufferBytes - 1);
    ASSERT_TRUE(Ok(CreatePool(kReserve, created, 100)));
    EXPECT_EQ(static_cast<std::size_t>(created), kBuffers - 1);
    EXPECT_GE(heap::MemAvail(), static_cast<std::size_t>(kReserve));
    FreePool();
  }
  test::ResizePool(kMinPoolBuffers);
}

// The packed tier is counted against the heap as the pool is made, lent with the other
// buffers during a sort, taken back after it, and given back with the pool.
TEST(PagePool, CountsThePackedTierAgainstTheHeapAndGivesItBack) {
  test::EnsureEngine();
  FreePool();
  const std::size_t bufferBytes = std::max(sizeof(IsamPage), kPageBufferBytes);
  constexpr std::int32_t kReserve = 5000;
  constexpr std::size_t kBuffers = kPoolFrames + 24;
  const std::size_t usedBefore = heap::Used();
  {
    heap::ScopedBudget budget(kReserve + kBuffers * bufferBytes);
    int created = 0;
    ASSERT_TRUE(Ok(CreatePool(kReserve, created, 1000)));
    EXPECT_EQ(static_cast<std::size_t>(created), kBuffers);
    EXPECT_EQ(heap::Used() - usedBefore, kBuffers * bufferBytes);
    EXPECT_GE(heap::MemAvail(), static_cast<std::size_t>(kReserve));
    int lent = 0;
    ASSERT_TRUE(Ok(LendPoolBuffers(lent)));
    EXPECT_EQ(static_cast<std::size_t>(lent), kBuffers - kMinPoolBuffers);
    EXPECT_EQ(heap::Used() - usedBefore, kMinPoolBuffers * bufferBytes);
    RestorePoolBuffers(lent);
    EXPECT_EQ(static_cast<std::size_t>(PoolBuffers()), kBuffers);
    FreePool();
    EXPECT_EQ(heap::Used(), usedBefore);
  }
  test::ResizePool(kMinPoolBuffers);
}

// A tree several times larger than the frames, on a pool whose packed tier holds it: once
// read, finds and steps through it read nothing more from the file, and the changes made
// while its pages move between the frames and the packed tier are all in the file after the
// close.
TEST(PagePool, ThePackedTierKeepsATreeLargerThanTheFrames) {
  test::ResizePool(200, kMinPoolBuffers);
  std::set<Item> model;
  {
    TreeUnderTest tree(12, true);
    ASSERT_NE(tree.fb(), nullptr) << "the tree could not be made";
    std::mt19937 rng(99);
    for (int i = 0; i < 6000; ++i) {
      const std::string k = "K" + std::to_string(rng() % 100000);
      const std::int32_t ref = i + 1;
      IsamAddKey(tree.fb(), 1, ref, k);
      ASSERT_TRUE(IsamOK) << IsamError;
      model.insert({k, ref});
    }
    int height = 0;
    std::int32_t pages = 0;
    ASSERT_TRUE(Ok(CheckTree(*tree.fb(), 1, height, pages)));
    ASSERT_GT(pages, 8 * static_cast<std::int32_t>(kMinPoolBuffers)) << "the tree must outgrow the frames";
    const std::vector<Item> first = tree.Scan();
    dos::FaultyHostFiles counting(dos::RealHost());
    {
      dos::ScopedHost scope(counting);
      EXPECT_EQ(tree.Scan(), first);
      for (const Item& it : model) {
        std::int32_t ref = it.second;
        IsamFindKey(tree.fb(), 1, ref, it.first);
        ASSERT_TRUE(IsamOK) << it.first;
      }
    }
    EXPECT_EQ(counting.Count(dos::FaultOp::kRead), 0);
    tree.Reopen();
    EXPECT_EQ(tree.Scan(), std::vector<Item>(model.begin(), model.end()));
  }
  test::ResizePool(kMinPoolBuffers);
}

#ifndef NDEBUG
// Builds with asserts check every tree after each save-mode update: a tree whose count of keys
// no longer matches its pages stops the program at the next update.
TEST(BtreeDeathTest, ABrokenTreeIsCaughtAtTheEndOfTheNextUpdate) {
  test::EnsureEngine();
  TreeUnderTest tree(5, false, true);
  ASSERT_NE(tree.fb(), nullptr) << "the tree could not be made";
  for (int i = 0; i < 40; ++i) IsamAddKey(tree.fb(), 1, i + 1, "K" + std::to_string(100 + i));
  ASSERT_TRUE(IsamOK) << IsamError;
  tree.fb()->Key(1).keysStored += 1;
  EXPECT_DEATH(IsamAddKey(tree.fb(), 1, 99, "K999"), "B-tree or a free chain broken");
}
#endif

}  // namespace
}  // namespace lettrium::engine
