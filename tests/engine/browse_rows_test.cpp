// tests/engine/browse_rows_test.cpp: the page of browse rows over a real fileblock, against a model.
#include "engine/browse_rows.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/engine/browse_fixture.h"

namespace lettrium::engine::test {
namespace {

// Supplies the callbacks that BrowseRows needs and records what it was asked: row text comes from
// the record lying in the shared buffer, refused keys are filtered out, and error classes pile up
// for the tests to compare.
class TextOwner : public BrowseRowsOwner {
 public:
  // The buffer is borrowed, and it has to be the one given to BrowseRows as well, because BuildRow
  // takes the text from whatever record was last read into it.
  explicit TextOwner(const void* buffer) : buffer_(buffer) {}
  int BuildRow(BrowseRow& row) override {
    ++builds;
    // A row with status -1 gets a fixed text and the buffer is not read for it.
    row.RowText[0] = row.RowStatus == -1 ? " Record is locked. " : RecordText(buffer_);
    return 0;
  }
  int RowFilter(BrowseRow& row, bool& accept) override {
    // Only the key is compared, so every duplicate of the refused key is refused, whatever its
    // reference.
    accept = !refuse || row.RowKey != *refuse;
    return 0;
  }
  void PageError(int code) override { errors.push_back(code); }
  // Null accepts every row. The string is borrowed, so the test must keep it alive while the page
  // is in use.
  const std::string* refuse = nullptr;
  int builds = 0;
  std::vector<int> errors;

 private:
  const void* buffer_;
};

// Ties a base, its owner and a page together. The members are built in the order declared: owner
// reads base.buffer, and rows gets the address of owner, so base comes first and rows last. On
// destruction rows goes before the owner it points to.
struct Page {
  BrowseBase& base;
  TextOwner owner{base.buffer};
  BrowseRows rows;
  Page(BrowseBase& b, int allocated, const std::string& low = "", const std::string& high = "")
      : base(b), rows(&owner, b.fb, 1, allocated, low, high, true, b.buffer, b.VarLength()) {
    rows.SetKeyNumber(1);
  }
  // Copies the used rows out, so a test can hold one page and compare it after later calls have
  // changed the rows. Rows count from 1.
  std::vector<Entry> Shown() const {
    std::vector<Entry> out;
    for (int i = 1; i <= rows.LastUsedRow(); ++i) out.push_back({rows.Row(i).RowKey, rows.Row(i).RowRef});
    return out;
  }
};

// Rows 1..LastUsedRow are a run of consecutive entries of `all`, rows after them empty, every
// text built from its own record, and the current row on a used row.
::testing::AssertionResult PageIsSlice(const Page& p, const std::vector<Entry>& all) {
  const std::vector<Entry> shown = p.Shown();
  if (const std::string broken = p.rows.InvariantBroken(); !broken.empty())
    return ::testing::AssertionFailure() << broken;
  // An empty page still has current row 1, hence the max: with LastUsedRow 0 the only value
  // accepted is 1.
  if (p.rows.CurrentRow() < 1 || p.rows.CurrentRow() > std::max(p.rows.LastUsedRow(), 1))
    return ::testing::AssertionFailure() << "current row " << p.rows.CurrentRow();
  // An empty page passes even when the range has keys; tests that expect a full page check
  // LastUsedRow themselves.
  if (shown.empty()) return ::testing::AssertionSuccess();
  // Key and reference must both match, so among duplicate keys the slice starts at the right
  // entry.
  auto at = std::find(all.begin(), all.end(), shown.front());
  if (at == all.end()) return ::testing::AssertionFailure() << "row 1 " << shown.front().key << " not in the model";
  for (std::size_t i = 0; i < shown.size(); ++i, ++at) {
    if (at == all.end() || !(*at == shown[i]))
      return ::testing::AssertionFailure() << "row " << i + 1 << " is " << shown[i].key << "/" << shown[i].ref;
    // Keys from KeyOf are six characters long here, so "K00520 changed" is cut to "K00520". Text
    // left over from another record would show a different key even if RowKey were right.
    if (p.rows.Row(static_cast<int>(i) + 1).RowText[0].substr(0, 6) != shown[i].key)
      return ::testing::AssertionFailure() << "row " << i + 1 << " shows " << p.rows.Row(static_cast<int>(i) + 1).RowText[0];
  }
  return ::testing::AssertionSuccess();
}

TEST(BrowseRows, PagesDownOverTheWholeRangeAndBackUp) {
  BrowseBase base(300);
  Page p(base, 23);
  bool changed = false;
  ASSERT_EQ(p.rows.GuardedFirstPage(changed), 0);
  EXPECT_TRUE(changed);
  ASSERT_TRUE(PageIsSlice(p, base.model));
  const std::vector<Entry> first = p.Shown();

  std::vector<Entry> seen = first;
  int moved = 0, pages = 0;
  for (;;) {
    ASSERT_EQ(p.rows.GuardedScrollForward(changed, 1, true, moved, 23), 0);
    ASSERT_TRUE(PageIsSlice(p, base.model));
    // Reaching the end of the range is no error: the call still returns 0 and only moved tells
    // that nothing was left.
    if (moved == 0) break;
    const std::vector<Entry> shown = p.Shown();
    // Only the last `moved` rows are new. The first page shows 23 of the 300 keys, so the moves
    // must add up to 277 for `seen` to equal the model; a key skipped or shown twice breaks the
    // comparison.
    seen.insert(seen.end(), shown.end() - moved, shown.end());
    // Stops the loop if scrolling never reports zero rows moved.
    ASSERT_LT(++pages, 100);
  }
  EXPECT_EQ(seen, base.model) << "paging down shows every key once, in order";
  EXPECT_EQ(p.rows.CurrentRow(), 23) << "the end of the range puts the cursor on the last row";
  EXPECT_EQ(p.Shown().back(), base.model.back());

  // The bound replaces a page count here: if 100 scrolls did not reach the start, the comparison
  // with the first page fails.
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(p.rows.GuardedScrollBackward(changed, 1, true, moved, 23), 0);
    ASSERT_TRUE(PageIsSlice(p, base.model));
    if (moved == 0) break;
  }
  EXPECT_EQ(p.Shown(), first);
  EXPECT_EQ(p.rows.CurrentRow(), 1);
}

struct RangeCase {
  const char* low;
  const char* high;
  const char* firstKey;   // nullptr: the range is empty
  const char* lastKey;
};
// The cases sit around the page size of 10. "K001" to "K001" holds exactly ten keys, K00100 to
// K00190; "K0015" to "K0025" holds eleven, so its first and last pages differ by one row; "K02995"
// upwards holds a single key.
constexpr RangeCase kRanges[] = {
    {"", "", "K00010", "K03000"},
    {"K001", "K001", "K00100", "K00190"},    // a prefix bound admits every longer key
    {"K0015", "K0025", "K00150", "K00250"},
    {"K02995", "", "K03000", "K03000"},
    {"K5", "", nullptr, nullptr},             // above every key
    {"K00011", "K00019", nullptr, nullptr},  // between two keys
};

TEST(BrowseRows, RangeBoundsLimitFirstAndLastPage) {
  BrowseBase base(300);
  for (const RangeCase& c : kRanges) {
    SCOPED_TRACE(std::string(c.low) + ".." + c.high);
    Page p(base, 10, c.low, c.high);
    const std::vector<Entry> all = base.InRange(c.low, c.high);
    bool changed = false;
    const int first = p.rows.GuardedFirstPage(changed);
    // Return value 1 means that no row was found, which is not a failure. The case ends here
    // because there is no row 1 to look at.
    if (c.firstKey == nullptr) {
      EXPECT_EQ(first, 1);
      EXPECT_FALSE(p.rows.PageValid());
      EXPECT_EQ(p.rows.LastUsedRow(), 0);
      EXPECT_EQ(p.rows.CurrentRowRef(), 0);
      EXPECT_EQ(p.rows.GuardedLastPage(changed), 1);
      continue;
    }
    ASSERT_EQ(first, 0);
    EXPECT_EQ(p.rows.Row(1).RowKey, c.firstKey);
    ASSERT_TRUE(PageIsSlice(p, all));
    ASSERT_EQ(p.rows.GuardedLastPage(changed), 0);
    ASSERT_TRUE(PageIsSlice(p, all));
    EXPECT_EQ(p.rows.Row(p.rows.LastUsedRow()).RowKey, c.lastKey);
    EXPECT_EQ(p.rows.CurrentRow(), p.rows.LastUsedRow());
    EXPECT_EQ(p.rows.LastUsedRow(), std::min<int>(10, static_cast<int>(all.size()))) << "fewer keys than rows fill rows 1..n";
  }
}

TEST(BrowseRows, GoingToAKeyBetweenTwoRowsKeepsTheRequestedRow) {
  BrowseBase base(300);
  Page p(base, 10);
  // K01560 belongs to record 156, so with that record on row 5 the page starts at record 152.
  ASSERT_EQ(p.rows.GoToKey(1, "K01555", 0, 5, 10), 0);
  EXPECT_EQ(p.rows.CurrentRow(), 5);
  EXPECT_EQ(p.rows.CurrentRowKey(), "K01560") << "the next greater key";
  EXPECT_TRUE(PageIsSlice(p, base.model));
  EXPECT_EQ(p.rows.LastUsedRow(), 10);

  // Near the start of the range the page starts at the first key and the row moves with it.
  ASSERT_EQ(p.rows.GoToKey(1, "K00020", 0, 5, 10), 0);
  EXPECT_EQ(p.rows.CurrentRow(), 2);
  EXPECT_EQ(p.Shown().front(), base.model.front());
  // Near the end the page ends with the last key.
  ASSERT_EQ(p.rows.GoToKey(1, "K02990", 0, 3, 10), 0);
  EXPECT_EQ(p.rows.CurrentRow(), 9);
  EXPECT_EQ(p.Shown().back(), base.model.back());
  // A key outside the range is clamped onto its end.
  Page r(base, 10, "K001", "K001");
  ASSERT_EQ(r.rows.GoToKey(1, "K09999", 0, 1, 10), 0);
  EXPECT_EQ(r.rows.CurrentRowKey(), "K00190");
  EXPECT_TRUE(PageIsSlice(r, base.InRange("K001", "K001")));
}

TEST(BrowseRows, ShrinkingKeepsTheCurrentRowAndGrowingFillsFollowingThenPrecedingKeys) {
  BrowseBase base(300);
  Page p(base, 20);
  // Record 100 on row 8 makes the page records 93 to 102. Shrinking to five rows cuts from both
  // sides to keep it visible, leaving 96 to 100; growing to eight then adds 101 to 103.
  ASSERT_EQ(p.rows.GoToKey(1, "K01000", 0, 8, 10), 0);
  const std::vector<Entry> before = p.Shown();
  ASSERT_EQ(p.rows.GuardedShrink(5), 0);
  EXPECT_EQ(p.rows.CurrentRow(), 5);
  EXPECT_EQ(p.rows.CurrentRowKey(), "K01000");
  EXPECT_EQ(p.Shown(), std::vector<Entry>(before.begin() + 3, before.begin() + 8)) << "old rows 4 to 8";

  ASSERT_EQ(p.rows.GuardedGrow(8), 0);
  EXPECT_EQ(p.rows.CurrentRowKey(), "K01000");
  const auto at = std::find(base.model.begin(), base.model.end(), before[3]);
  EXPECT_EQ(p.Shown(), std::vector<Entry>(at, at + 8)) << "three following keys";
  EXPECT_TRUE(PageIsSlice(p, base.model));

  bool changed = false;
  ASSERT_EQ(p.rows.GuardedLastPage(changed), 0);
  // The last page of eight rows is records 293 to 300 and nothing follows it, so the three new
  // rows are filled from above, with records 290 to 292.
  ASSERT_EQ(p.rows.GuardedGrow(11), 0);
  EXPECT_EQ(p.rows.LastUsedRow(), 11);
  EXPECT_EQ(p.rows.CurrentRowKey(), base.model.back().key) << "the current record stays current";
  EXPECT_EQ(p.Shown().front(), base.model[base.model.size() - 11]) << "preceding keys at the end of the range";
  EXPECT_TRUE(PageIsSlice(p, base.model));
}

TEST(BrowseRows, RefreshShowsChangedAndDeletedRecordsAroundTheCurrentRow) {
  BrowseBase base(100);
  Page p(base, 10);
  ASSERT_EQ(p.rows.GoToKey(1, "K00500", 0, 4, 10), 0);
  // Starts as true so that the check below proves the refresh cleared it.
  bool changed = true;
  ASSERT_EQ(p.rows.RefreshRows(changed), 0);
  EXPECT_FALSE(changed) << "nothing changed, nothing to redraw";

  // Record n is at index n - 1 of the model. With record 50 on row 4 the page starts at record 47,
  // so index 51 is record 52 on row 6.
  const Entry other = base.model[51];   // row 6
  base.Rewrite(other, "changed");
  ASSERT_EQ(p.rows.RefreshRows(changed), 0);
  EXPECT_TRUE(changed);
  EXPECT_EQ(p.rows.Row(6).RowText[0], "K00520 changed");

  const Entry current = base.model[49];   // K00500
  base.Remove(current);
  ASSERT_EQ(p.rows.RefreshRows(changed), 0);
  EXPECT_TRUE(changed);
  EXPECT_EQ(p.rows.CurrentRow(), 4);
  EXPECT_EQ(p.rows.CurrentRowKey(), "K00510") << "the next key takes the gone record's place";
  EXPECT_TRUE(PageIsSlice(p, base.model));

  // A row whose record went while a scroll starts from it still leads to the key after it.
  const BrowseRow& lastRow = p.rows.Row(p.rows.LastUsedRow());
  // After the refresh the last row is K00570. It is removed without another refresh, so the scroll
  // has to start from a key that no longer exists and still find K00580.
  base.Remove(Entry{lastRow.RowKey, lastRow.RowRef});
  int moved = 0;
  ASSERT_EQ(p.rows.GuardedScrollForward(changed, 0, true, moved, 1), 0);
  EXPECT_EQ(moved, 1);
  EXPECT_EQ(p.rows.Row(p.rows.LastUsedRow()).RowKey, "K00580");
}

TEST(BrowseRows, AnEmptiedRangeLeavesNoStaleRow) {
  BrowseBase base(5);
  Page p(base, 10);
  bool changed = false;
  ASSERT_EQ(p.rows.GuardedFirstPage(changed), 0);
  while (!base.model.empty()) base.Remove(base.model.front());
  EXPECT_EQ(p.rows.RefreshRows(changed), 1);
  EXPECT_EQ(p.rows.LastUsedRow(), 0);
  EXPECT_EQ(p.rows.CurrentRow(), 1);
  EXPECT_EQ(p.rows.CurrentRowRef(), 0);
  // Goes over the allocated rows, not just the used ones, since LastUsedRow is 0 and old text
  // could remain in any row beyond it.
  for (int i = 1; i <= p.rows.RowsAllocated(); ++i) EXPECT_TRUE(p.rows.Row(i).RowText[0].empty()) << i;
  EXPECT_EQ(p.rows.GuardedFirstPage(changed), 1);
}

TEST(BrowseRows, FilteredRowsAreSkipped) {
  BrowseBase base(30);
  Page p(base, 10);
  const std::string refused = "K00030";
  p.owner.refuse = &refused;
  bool changed = false;
  ASSERT_EQ(p.rows.GuardedFirstPage(changed), 0);
  EXPECT_EQ(p.rows.Row(2).RowKey, "K00020");
  EXPECT_EQ(p.rows.Row(3).RowKey, "K00040");
  // FindRow works on the row passed in. With 0 it wants this very entry and returns 1 because the
  // filter refuses it; with 1 it moves on to the next accepted entry and writes that into w.
  // Record 3 is the one that holds K00030.
  BrowseRow w;
  w.RowKey = refused;
  w.RowRef = 3;
  EXPECT_EQ(p.rows.FindRow(w, 0), 1) << "an exact find of a refused row";
  EXPECT_EQ(p.rows.FindRow(w, 1), 0);
  EXPECT_EQ(w.RowKey, "K00040");
}

TEST(BrowseRows, RecordOrderFollowsTheDataFile) {
  BrowseBase base(30);
  base.Remove(base.model[4]);
  Page p(base, 10);
  // Key number 0 walks the data file by record number instead of an index. It replaces the key 1
  // chosen by Page, before any row is filled.
  p.rows.SetKeyNumber(0);
  bool changed = false;
  ASSERT_EQ(p.rows.GuardedFirstPage(changed), 0);
  std::vector<std::int32_t> refs;
  for (int i = 1; i <= p.rows.LastUsedRow(); ++i) refs.push_back(p.rows.Row(i).RowRef);
  EXPECT_EQ(refs, (std::vector<std::int32_t>{1, 2, 3, 4, 6, 7, 8, 9, 10, 11})) << "the deleted record 5 is skipped";
  ASSERT_EQ(p.rows.GuardedLastPage(changed), 0);
  EXPECT_EQ(p.rows.Row(p.rows.LastUsedRow()).RowRef, 30);
}

TEST(BrowseRows, ScrollBarMapsBothWays) {
  BrowseBase base(300);
  Page p(base, 10);
  const std::uint16_t scale = 63;
  // Lies outside the scale of 0 to 63, so a position that was never written would be noticed.
  std::uint16_t pos = 99;
  p.rows.KeyToScrollPos(pos, scale, base.model.front().key, base.model.front().ref);
  EXPECT_EQ(pos, 0);
  p.rows.KeyToScrollPos(pos, scale, base.model.back().key, base.model.back().ref);
  EXPECT_EQ(pos, scale);
  std::uint16_t last = 0;
  for (std::size_t i = 0; i < base.model.size(); i += 7) {
    p.rows.KeyToScrollPos(pos, scale, base.model[i].key, base.model[i].ref);
    // Equal positions are allowed: 300 keys share 64 positions, so neighbouring samples may fall
    // on the same one, but a later key must never map to a lower one.
    EXPECT_GE(pos, last) << base.model[i].key;
    last = pos;
  }

  std::string key;
  std::int32_t ref = 0;
  p.rows.ScrollPosToKey(key, ref, 0, scale);
  EXPECT_EQ(key, base.model.front().key);
  p.rows.ScrollPosToKey(key, ref, scale, scale);
  EXPECT_EQ(key, base.model.back().key);
  // The way there and back is rounded twice, so the position may be off by up to 2.
  for (std::uint16_t want : {10, 31, 50}) {
    p.rows.ScrollPosToKey(key, ref, want, scale);
    ASSERT_TRUE(p.rows.PageValid());
    p.rows.KeyToScrollPos(pos, scale, key, ref);
    EXPECT_NEAR(pos, want, 2) << key;
  }

  // Both mappings cover the whole key, not only the range.
  Page r(base, 10, "K01", "K01");
  r.rows.ScrollPosToKey(key, ref, 0, scale);
  EXPECT_EQ(key, base.model.front().key);

  BrowseBase one(1);
  Page q(one, 10);
  q.rows.KeyToScrollPos(pos, scale, one.model[0].key, one.model[0].ref);
  EXPECT_EQ(pos, 0) << "fewer than two keys";
}

// An engine whose relative-position calls fail with a read error.
class FailingPositionEngine : public BrowseEngine {
 public:
  // When set, the key count fails too, which tests the other engine call the mapping depends on.
  bool failUsedCount = false;
  IsamCode positionFailure = IsamCode::kReadError;
  void KeyRelPos(FileBlockHandle, int, std::uint16_t&, std::uint16_t, const std::string&, std::int32_t) override {
    // The position argument is left untouched; only the result code tells the caller that the call
    // failed.
    IsamSetResult(positionFailure);
  }
  std::int32_t UsedKeys(FileBlockHandle fb, int key) override {
    // The real count is fetched first and the error set afterwards, because the base call would
    // otherwise be free to replace it. The caller gets a plausible number together with a failed
    // result.
    const std::int32_t n = BrowseEngine::UsedKeys(fb, key);
    if (failUsedCount) IsamSetResult(IsamCode::kReadError);
    return n;
  }
};

TEST(BrowseRows, AFailedScrollBarMappingLeavesThePageInvalid) {
  BrowseBase base(100);
  for (const bool usedCount : {false, true}) {
    SCOPED_TRACE(usedCount ? "the key count fails" : "the relative position fails");
    FailingPositionEngine engine;
    engine.failUsedCount = usedCount;
    TextOwner owner(base.buffer);
    BrowseRows rows(&owner, base.fb, 1, 10, "", "", true, base.buffer, base.VarLength(), engine);
    rows.SetKeyNumber(1);
    bool changed = false;
    ASSERT_EQ(rows.GuardedFirstPage(changed), 0);
    std::uint16_t pos = 99;
    rows.KeyToScrollPos(pos, 63, base.model[50].key, base.model[50].ref);
    EXPECT_EQ(pos, 0);
    EXPECT_FALSE(rows.PageValid()) << "the unlock after the failure must not hide it";
    // A read error reaches the owner as class 4; the lock failure further down arrives as class 2.
    EXPECT_EQ(owner.errors, std::vector<int>{4});

    // The bisection meets the same failure and gives no key.
    ASSERT_EQ(rows.GuardedFirstPage(changed), 0);
    // Both outputs start with values that are not empty, so the checks show that a failed mapping
    // clears them.
    std::string key = "x";
    std::int32_t ref = 7;
    rows.ScrollPosToKey(key, ref, 31, 63);
    EXPECT_FALSE(rows.PageValid());
    EXPECT_EQ(key, "");
    EXPECT_EQ(ref, 0);
  }

  // The failure reaches the owner once, with its own class.
  FailingPositionEngine engine;
  engine.positionFailure = IsamCode::kLockPrevents;
  TextOwner owner(base.buffer);
  BrowseRows rows(&owner, base.fb, 1, 10, "", "", true, base.buffer, base.VarLength(), engine);
  rows.SetKeyNumber(1);
  bool changed = false;
  ASSERT_EQ(rows.GuardedFirstPage(changed), 0);
  std::string key;
  std::int32_t ref = 0;
  rows.ScrollPosToKey(key, ref, 31, 63);
  EXPECT_FALSE(rows.PageValid());
  // Comparing the whole list also checks the number of reports: a bisection that went on probing
  // after the first failure could add a second entry.
  EXPECT_EQ(owner.errors, std::vector<int>{2});
}

TEST(BrowseRows, APageOfNoRowsHasNothingToShowAndNeverTouchesARow) {
  BrowseBase base(20);
  Page p(base, 0);
  ASSERT_FALSE(p.rows.Failed());
  bool changed = false;
  int moved = 0;
  // The key exists, yet with no row to put it on the result is 1, as for an empty range.
  // GuardedFirstPage is the exception and returns 0.
  EXPECT_EQ(p.rows.GoToKey(1, base.model[5].key, base.model[5].ref, 1, 0), 1);
  EXPECT_EQ(p.rows.GuardedLastPage(changed), 1);
  EXPECT_EQ(p.rows.GuardedFirstPage(changed), 0) << "nothing to fill, nothing failed";
  EXPECT_EQ(p.rows.RefreshRows(changed), 1);
  EXPECT_EQ(p.rows.GuardedScrollForward(changed, 1, true, moved, 5), 1);
  EXPECT_EQ(p.rows.GuardedScrollBackward(changed, 1, true, moved, 5), 1);
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(p.rows.LastUsedRow(), 0);
  EXPECT_FALSE(p.rows.PageValid());
}

TEST(BrowseRows, TableOfZeroRowsAndAShortHeapFailCleanly) {
  BrowseBase base(3);
  {
    Page p(base, 0);
    EXPECT_FALSE(p.rows.Failed());
    EXPECT_EQ(p.rows.RowsAllocated(), 0);
  }
  const std::size_t used = heap::Used();
  {
    // The budget covers three rows where ten are requested, so construction runs out part-way. The
    // table must then report no rows at all rather than the few that fitted.
    heap::ScopedBudget budget(RowBytes(8) * 3);
    TextOwner owner(base.buffer);
    BrowseRows rows(&owner, base.fb, 8, 10, "", "", false, base.buffer, false);
    EXPECT_TRUE(rows.Failed());
    EXPECT_EQ(rows.RowsAllocated(), 0);
  }
  // Compared after the inner block, once the failed table has been destroyed.
  EXPECT_EQ(heap::Used(), used) << "what was allocated is freed";
}

// Random page operations and changes to the base, checked against the model after each one.
TEST(BrowseRows, MatchesTheModelUnderRandomOperations) {
  struct Shape {
    std::string low, high;
    bool varLength;
  };
  // One run covers the whole key with fixed records. The other has variable-length records and
  // bounds that admit K00500 to K01290 at the start, 80 of the 200 keys, so changes also fall
  // outside the range.
  for (const Shape& shape : {Shape{"", "", false}, Shape{"K005", "K012", true}}) {
    const std::string& low = shape.low;
    const std::string& high = shape.high;
    // Fixed seeds let a failing run be repeated; the length of the lower bound, 0 or 4, gives each
    // shape its own sequence.
    const std::uint32_t seed = 20261231u + static_cast<std::uint32_t>(low.size());
    SCOPED_TRACE("seed " + std::to_string(seed) + " range " + low + ".." + high + (shape.varLength ? " variable" : ""));
    BrowseBase base(200, 1, shape.varLength);
    Page p(base, 16, low, high);
    std::mt19937 rng(seed);
    bool changed = false;
    int moved = 0;
    ASSERT_EQ(p.rows.GoToKey(1, "", 0, 1, 12), 0);
    int next = 5000;
    for (int step = 0; step < 400; ++step) {
      const int op = static_cast<int>(rng() % 10);
      int r = 0;
      switch (op) {
        case 0: r = p.rows.GuardedScrollForward(changed, 1, true, moved, p.rows.RowsInUse()); break;
        case 1: r = p.rows.GuardedScrollBackward(changed, 1, true, moved, p.rows.RowsInUse()); break;
        case 2: r = p.rows.GuardedScrollForward(changed, 0, true, moved, 1); break;
        case 3: r = p.rows.GuardedScrollBackward(changed, 0, true, moved, 1); break;
        // Keys go up to K02099, past the initial last key K02000, and most fall between two
        // entries. The row can be as high as 12 even after a shrink left fewer rows in use;
        // PageIsSlice still demands a current row on a used one.
        case 4: r = p.rows.GoToKey(1, KeyOf(static_cast<int>(rng() % 2100)), 0, 1 + static_cast<int>(rng() % 12), p.rows.RowsInUse()); break;
        // Never shrinks below one row, which also keeps the modulus here from becoming zero.
        case 5: r = p.rows.GuardedShrink(1 + static_cast<int>(rng() % p.rows.RowsInUse())); break;
        // Capped at the 16 rows allocated; at that size the call asks for the size it already has.
        case 6: r = p.rows.GuardedGrow(std::min(16, p.rows.RowsInUse() + 1 + static_cast<int>(rng() % 4))); break;
        case 7:
          if (!base.model.empty()) base.Remove(base.model[rng() % base.model.size()]);
          r = p.rows.RefreshRows(changed);
          break;
        case 8:
          // The key may already be in the base, so duplicates build up and order among them
          // depends on the reference.
          base.Add(KeyOf(static_cast<int>(rng() % 2100)), "added " + std::to_string(next++));
          r = p.rows.RefreshRows(changed);
          break;
        default: r = rng() % 2 ? p.rows.GuardedFirstPage(changed) : p.rows.GuardedLastPage(changed); break;
      }
      // Taken after the operation, because cases 7 and 8 change the model.
      const std::vector<Entry> all = base.InRange(low, high);
      // 0 and 1 are both normal results, 1 meaning that nothing was found; a higher value is a
      // failure.
      ASSERT_LE(r, 1) << "step " << step << " op " << op;
      ASSERT_TRUE(PageIsSlice(p, all)) << "step " << step << " op " << op;
      // Only full-page scrolls, going to a key and the first and last page are held to a full
      // page. After single-row scrolls, resizing and refreshes a shorter page is accepted,
      // provided it is still a slice of the model.
      if (r == 0 && !all.empty() && (op == 0 || op == 1 || op == 4 || op == 9)) {
        const int expected = std::min<int>(p.rows.RowsInUse(), static_cast<int>(all.size()));
        ASSERT_EQ(p.rows.LastUsedRow(), expected) << "a page is full while the range has keys; step " << step;
      }
    }
  }
}

}  // namespace
}  // namespace lettrium::engine::test
