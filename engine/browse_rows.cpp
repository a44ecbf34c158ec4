// engine/browse_rows.cpp: filling, scrolling, refreshing and resizing the page of browse rows.
#include "engine/browse_rows.h"

#include <algorithm>

namespace lettrium::engine {

namespace {

// Keeps a window of rows in step with a key range of a file. Each fill finds a start record, steps
// a working row through the index and copies it into the page; BuildRows then reads the records
// and has the owner build the texts. Old texts stay in place during a fill, because comparing them
// with the new ones decides whether the page changed. Results are 0 for success, 1 for nothing
// found and higher codes for failures. The guarded forms record the outcome in pageValid_, and
// after a failure they reload the page before they scroll.
std::string Cut30(const std::string& s) { return s.substr(0, std::min<std::size_t>(s.size(), kMaxKeyLen)); }

// Filling with FFh up to the full key length makes a search key that sorts after the keys
// beginning with `s`.
std::string Padded255(const std::string& s) {
  std::string k = Cut30(s);
  k.resize(kMaxKeyLen, '\xFF');
  return k;
}

// A working row: the key and reference of `from`, status 0, texts empty.
BrowseRow WorkingCopy(const BrowseRow& from) {
  BrowseRow w;
  w.RowKey = from.RowKey;
  w.RowRef = from.RowRef;
  return w;
}

}  // namespace

BrowseRows::BrowseRows(BrowseRowsOwner* owner, FileBlockHandle fb, int stringCount, int rowsAllocated,
                       const std::string& lowKey, const std::string& highKey, bool buildHooks,
                       void* recordBuffer, bool varLength, BrowseEngine& engine)
    : RetryingAccess(fb, stringCount, rowsAllocated, recordBuffer, varLength, engine), owner_(owner) {
  // A base that failed to set up leaves the remaining members at their defaults; no row is
  // touched.
  if (Failed()) return;
  SetNetFileBlock(QueryNetwork());
  for (int i = 1; i <= RowsAllocated(); ++i) Row(i).Clear();
  rowsInUse_ = RowsAllocated();
  stringsCompared_ = StringCount();
  currentRow_ = 1;
  lowKey_ = Cut30(lowKey);
  highKey_ = Cut30(highKey);
  buildHooks_ = buildHooks;
}

BrowseRows::~BrowseRows() { owner_ = nullptr; }

int BrowseRows::RowFilter(BrowseRow& row, bool& accept) {
  if (owner_ == nullptr) {
    accept = true;
    return 0;
  }
  return owner_->RowFilter(row, accept);
}

// Only as many characters as the bound has are compared, so the bounds act as prefixes: with low
// "B" and high "C", "CZZ" is in range and "D" is not. An empty high key sets no upper limit, and
// key number 0, record order, has no range.
bool BrowseRows::InRange(const std::string& key) {
  if (KeyNumber() == 0) return true;
  if (key.compare(0, lowKey_.size(), lowKey_) < 0) return false;
  if (!highKey_.empty() && key.compare(0, highKey_.size(), highKey_) > 0) return false;
  return true;
}

std::string BrowseRows::HighEnd() const { return Padded255(highKey_); }

// Moves a start point outside the range to its nearer end. The reference moves along with the key,
// 0 at the low end and kLastRef at the high end, so that it also sorts before or after the records
// sharing that key.
void BrowseRows::ClampStartKey(std::string& key, std::int32_t& ref) {
  if (InRange(key)) return;
  if (key.compare(0, lowKey_.size(), lowKey_) < 0) {
    key = lowKey_;
    ref = 0;
  } else {
    key = HighEnd();
    ref = kLastRef;
  }
}

int BrowseRows::BuildRowText(BrowseRow& row) { return owner_ ? owner_->BuildRow(row) : 0; }
int BrowseRows::BeforePage() { return owner_ ? owner_->BeforePage() : 0; }
int BrowseRows::AfterPage() { return owner_ ? owner_->AfterPage() : 0; }
void BrowseRows::PageError(int code) {
  if (owner_) owner_->PageError(code);
}

// ---- Row helpers -----------------------------------------------------------------------------

int BrowseRows::LastUsedRow() const {
  // A row counts as used when its RowRef is not 0; leftover texts do not matter. The result is 0
  // for an empty page.
  for (int i = rowsInUse_; i >= 1; --i)
    if (Row(i).RowRef != 0) return i;
  return 0;
}

int BrowseRows::FirstUsedRow() const {
  // An empty page gives rowsInUse_ + 1, which ScrollBackward takes as "nothing to scroll" and
  // which makes PrependRow fill the bottom row first.
  for (int i = 1; i <= rowsInUse_; ++i)
    if (Row(i).RowRef != 0) return i;
  return rowsInUse_ + 1;
}

// Describes the first broken rule, or returns an empty string. Used rows must be contiguous from
// row 1 and strictly ascending by key and then reference (by reference alone for key number 0),
// the allocated rows after them empty, and the current row on the page.
std::string BrowseRows::InvariantBroken() const {
  const int last = LastUsedRow();
  for (int i = 1; i <= last; ++i) {
    const BrowseRow& row = Row(i);
    if (row.RowRef <= 0) return "row " + std::to_string(i) + " holds no record before the last used row";
    if (i == 1) continue;
    const BrowseRow& before = Row(i - 1);
    const bool ordered = KeyNumber() == 0 ? before.RowRef < row.RowRef
                                          : before.RowKey < row.RowKey ||
                                                (before.RowKey == row.RowKey && before.RowRef < row.RowRef);
    if (!ordered) return "rows " + std::to_string(i - 1) + " and " + std::to_string(i) + " are out of order";
  }
  for (int i = last + 1; i <= RowsAllocated(); ++i) {
    const BrowseRow& row = Row(i);
    bool emptyTexts = true;
    for (const std::string& text : row.RowText) emptyTexts = emptyTexts && text.empty();
    if (!row.RowKey.empty() || row.RowRef != 0 || row.RowStatus != 0 || !emptyTexts)
      return "row " + std::to_string(i) + " after the last used row is not empty";
  }
  if (currentRow_ < 1 || currentRow_ > rowsInUse_) return "current row " + std::to_string(currentRow_) + " is off the page";
  return {};
}

void BrowseRows::SetCurrentRow(int row) {
  const int last = LastUsedRow();
  currentRow_ = std::clamp(row, 1, std::max(last, 1));
}

void BrowseRows::SetRowsInUse(int n) { rowsInUse_ = (n <= 0 || n > RowsAllocated()) ? RowsAllocated() : n; }

std::string BrowseRows::CurrentRowKey() const {
  return currentRow_ >= 1 && currentRow_ <= LastUsedRow() ? Row(currentRow_).RowKey : std::string();
}

std::int32_t BrowseRows::CurrentRowRef() const {
  return currentRow_ >= 1 && currentRow_ <= LastUsedRow() ? Row(currentRow_).RowRef : 0;
}

bool BrowseRows::StringsDiffer(const BrowseRow& a, const BrowseRow& b) const {
  for (int i = 0; i < stringsCompared_; ++i)
    if (a.RowText[static_cast<std::size_t>(i)] != b.RowText[static_cast<std::size_t>(i)]) return true;
  return false;
}

// A source that already has its texts is copied whole, and its change mark is dropped when the
// target showed the same texts. Otherwise only key, reference and status are copied.
void BrowseRows::CopyRow(BrowseRow& source, BrowseRow& target) {
  if (source.RowBuilt) {
    if (!StringsDiffer(source, target)) source.RowChanged = false;
    target = source;
  } else {
    // The target keeps its texts for the change test of the next build.
    target.RowKey = source.RowKey;
    target.RowRef = source.RowRef;
    target.RowStatus = source.RowStatus;
  }
}

// On a page with room the row goes below the last used one. On a full page the rows rotate up by
// swaps, keeping their texts, and the old row 1 is overwritten at the bottom.
void BrowseRows::AppendRow(BrowseRow& w) {
  const int last = LastUsedRow();
  if (last < rowsInUse_) {
    CopyRow(w, Row(last + 1));
  } else {
    for (int i = 1; i < rowsInUse_; ++i) SwapRows(i, i + 1);   // row 1 ends at the bottom
    Row(rowsInUse_) = w;
  }
}

// The mirror of AppendRow: free rows above the used block are taken from the bottom up. When row 1
// is used, the block rotates down and whatever stood in the last row, a record or a free row, is
// overwritten on top.
void BrowseRows::PrependRow(BrowseRow& w) {
  const int first = FirstUsedRow();
  if (first >= 2) {
    CopyRow(w, Row(first - 1));
  } else {
    for (int i = rowsInUse_; i > 1; --i) SwapRows(i, i - 1);   // the last row ends on top
    Row(1) = w;
  }
}

void BrowseRows::ClearHeads() {
  for (int i = 1; i <= RowsAllocated(); ++i) Row(i).ClearHead();
}

void BrowseRows::ClearFrom(int first) {
  for (int i = std::max(first, 1); i <= RowsAllocated(); ++i) Row(i).Clear();
}

// Closes a gap above the used block: with rows 3 to 5 used, they become rows 1 to 3. The rows
// behind lose only their heads, so BuildRows can still notice texts left there and report a
// change.
void BrowseRows::MoveUp() {
  const int first = FirstUsedRow();
  const int last = LastUsedRow();
  if (first == 1 || last == 0) return;
  int n = 0;
  for (int i = first; i <= last; ++i) SwapRows(++n, i);
  for (int i = n + 1; i <= RowsAllocated(); ++i) Row(i).ClearHead();
}

// Runs `fill` under the page lock when a net file block is set, and directly otherwise. The lock
// is ended even when `fill` fails, and the error of `fill` takes precedence over that of the
// unlock.
template <class F>
int BrowseRows::Bracketed(F&& fill) {
  if (!NetFileBlock()) return fill();
  if (const int r = BeginPageLock(); r != 0) return r;
  const int r = fill();
  const int e = EndPageLock();
  return r != 0 ? r : e;
}

int BrowseRows::BuildRowStrings(BrowseRow& row) {
  // The old texts are saved first because the owner builds the new ones into the same row.
  std::array<std::string, kMaxRowStrings> before;
  for (int i = 0; i < stringsCompared_; ++i) before[static_cast<std::size_t>(i)] = row.RowText[static_cast<std::size_t>(i)];
  if (const int r = BuildRowText(row); r != 0) return r;
  bool differ = false;
  for (int i = 0; i < StringCount(); ++i) {
    std::string& s = row.RowText[static_cast<std::size_t>(i)];
    // Cut before comparing: the saved text was cut too, so an overlong text would otherwise count
    // as changed at each build.
    if (s.size() > kMaxRowText) s.resize(kMaxRowText);
    if (i < stringsCompared_ && s != before[static_cast<std::size_t>(i)]) differ = true;
  }
  row.RowChanged = differ;
  row.RowBuilt = true;
  return 0;
}

// ---- Page operations ----------------------------------------------------------------------

int BrowseRows::BuildRows(bool& changed, int from, int to) {
  // A refusal here ends the operation before the build, and AfterPage is then not called.
  if (const int r = BeforePage(); r != 0) return r;
  if (buildHooks_) (void)BeforeBuild();
  int result = Bracketed([&] {
    changed = false;
    for (int i = std::max(from, 1); i <= std::min(to, RowsAllocated()); ++i) {
      BrowseRow& row = Row(i);
      if (row.RowRef > 0) {
        // Texts already built while the row was being found need no second read. The flag is used
        // up below, so the next build reads the record again.
        if (!row.RowBuilt) {
          if (row.RowStatus > -10) {
            const int r = ReadRowRecord(row, false);
            // Codes 1 and 2 do not stop the page: the row gets status -1 and is still passed to
            // the owner to build. Higher codes abort.
            if (r > 2) return r;
            row.RowStatus = r == 0 ? 0 : -1;
          }
          if (const int r = BuildRowStrings(row); r != 0) return r;
        }
        row.RowBuilt = false;
        changed = changed || row.RowChanged;
      } else {
        // An unused row that still shows compared texts is wiped, and that counts as a change of
        // the page.
        bool any = false;
        for (int s = 0; s < stringsCompared_; ++s) any = any || !row.RowText[static_cast<std::size_t>(s)].empty();
        if (any) {
          row.Clear();
          changed = true;
        }
      }
    }
    return 0;
  });
  // The marks have been gathered into `changed` by now; left set, they would count again in a
  // later build.
  for (int i = 1; i <= RowsAllocated(); ++i) Row(i).RowChanged = false;
  if (buildHooks_) (void)AfterBuild();
  if (result != 0) {
    (void)AfterPage();
    return result;
  }
  return AfterPage();
}

int BrowseRows::FirstPage(bool& changed) {
  changed = false;
  int r = Bracketed([&] {
    ClearHeads();
    currentRow_ = 1;
    BrowseRow w;
    w.RowKey = lowKey_;
    int r = FindRow(w, 1);
    // The search may land on a record beyond the range, which means that the range is empty.
    if (r == 0 && !InRange(w.RowKey)) r = 1;
    if (r != 0) return r;
    int i = 1;
    // Result 1 from StepNext is the normal end of the records and leaves a short page; `i` ends
    // one past the last filled row.
    while (i <= rowsInUse_ && InRange(w.RowKey) && r == 0) {
      CopyRow(w, Row(i));
      w.ClearTexts();
      ++i;
      if (i <= rowsInUse_) {
        r = StepNext(w);
        if (r > 1) return r;
      }
    }
    ClearFrom(i);
    return 0;
  });
  if (r == 1) {
    // An empty range: no row of the earlier page stays on screen.
    ClearFrom(1);
    changed = true;
  }
  if (r != 0) return r;
  return BuildRows(changed, 1, rowsInUse_);
}

int BrowseRows::LastPage(bool& changed) {
  changed = false;
  if (rowsInUse_ < 1) return 1;   // a page of no rows shows nothing
  int r = Bracketed([&] {
    // The last record goes into the row that was last used before, so its texts are compared with
    // those shown there. If that row is above the bottom, PrependRow later rotates the free rows
    // below it to the top and fills them.
    const int last = std::max(LastUsedRow(), 1);
    ClearHeads();
    BrowseRow w;
    w.RowKey = HighEnd();
    w.RowRef = kLastRef;
    int r = FindRow(w, -1);
    if (r == 0 && !InRange(w.RowKey)) r = 1;
    if (r != 0) return r;
    CopyRow(w, Row(last));
    int i = rowsInUse_ - 1;
    while (i > 0) {
      w.ClearTexts();
      r = StepPrev(w);
      if (r > 1) return r;
      --i;
      if (InRange(w.RowKey) && r == 0) PrependRow(w);
      else break;
    }
    MoveUp();
    // Rows whose texts belong to no record any more (below the new last row).
    for (int k = LastUsedRow() + 1; k <= RowsAllocated(); ++k) Row(k).ClearHead();
    currentRow_ = std::max(LastUsedRow(), 1);
    return 0;
  });
  if (r == 1) {
    ClearFrom(1);
    currentRow_ = 1;
    changed = true;
  }
  if (r != 0) return r;
  return BuildRows(changed, 1, rowsInUse_);
}

int BrowseRows::ScrollForward(bool& changed, int mode, bool build, int& moved, int count) {
  changed = true;
  moved = 0;
  if (LastUsedRow() == 0) return 1;
  const int r0 = Bracketed([&] {
    // Works on a copy with status 0 and no texts, so the search cannot disturb the row on the
    // page.
    BrowseRow w = WorkingCopy(Row(LastUsedRow()));
    int r = FindRow(w, 0);
    if (r > 1) return r;
    r = StepNext(w);   // a last row whose record has gone still leads to the key after it
    if (r > 1) return r;
    int i = 1;
    while (i <= count && InRange(w.RowKey) && r == 0) {
      AppendRow(w);
      w.ClearTexts();
      ++i;
      if (i <= count) {
        r = StepNext(w);
        if (r > 1) return r;
      }
    }
    moved = i - 1;
    return 0;
  });
  if (r0 != 0) return r0;
  // Mode 0 leaves the current row number alone. Mode 1 moves it to the last used row when nothing
  // could be scrolled. Mode 2 also puts it on the first new row: 10 used rows with 3 moved give
  // row 8.
  if (mode > 0 && moved == 0) currentRow_ = std::max(LastUsedRow(), 1);
  if (mode >= 2 && moved > 0) currentRow_ = LastUsedRow() + 1 - moved;
  // Rows that only shifted kept their texts, so building starts at the first new row.
  if (build) return BuildRows(changed, LastUsedRow() - moved + 1, rowsInUse_);
  return 0;
}

int BrowseRows::ScrollBackward(bool& changed, int mode, bool build, int& moved, int count) {
  changed = true;
  moved = 0;
  if (FirstUsedRow() > rowsInUse_) return 1;
  const int r0 = Bracketed([&] {
    const BrowseRow& first = Row(FirstUsedRow());
    BrowseRow w = WorkingCopy(first);
    int r = FindRow(w, -1);
    // The search gives the record at or before the old first row. If it is that very row, one more
    // step back is needed; if the record has gone, the search already stands on its predecessor,
    // and a step would skip one.
    if (r == 0 && w.RowRef == first.RowRef && w.RowKey == first.RowKey) r = StepPrev(w);
    if (r > 1) return r;
    int i = 1;
    while (i <= count && InRange(w.RowKey) && r == 0) {
      PrependRow(w);
      w.ClearTexts();
      ++i;
      if (i <= count) {
        r = StepPrev(w);
        if (r > 1) return r;
      }
    }
    moved = i - 1;
    return 0;
  });
  if (r0 != 0) return r0;
  if (mode > 0 && moved == 0) currentRow_ = 1;
  // The last of the new rows, the one directly above the old first row.
  if (mode >= 2 && moved > 0) currentRow_ = moved;
  if (build) return BuildRows(changed, 1, moved);
  return 0;
}

int BrowseRows::RefreshPage(bool& changed) {
  changed = true;
  if (rowsInUse_ < 1) {
    currentRow_ = 1;
    return 1;
  }
  const int old = currentRow_;
  // The current row is the anchor around which the page is refilled.
  BrowseRow w = Row(currentRow_);   // texts kept: the change test compares with them
  w.RowStatus = 0;
  ClearHeads();
  int r = FindRow(w, 0);
  if (r > 1) return r;
  if (r == 1) {
    // StepNext may move `w`, so the old position is saved for the step back. A vanished record is
    // replaced by its successor, else by its predecessor; if neither is in range, the page is
    // empty.
    const BrowseRow gone = w;
    r = StepNext(w);
    if (r > 1) return r;
    if (!(r != 1 && InRange(w.RowKey))) {
      w = gone;
      r = StepPrev(w);
      if (r > 1) return r;
      if (!(r != 1 && InRange(w.RowKey))) {
        ClearFrom(1);
        currentRow_ = 1;
        return 1;
      }
    }
  }
  Row(currentRow_) = w;
  bool local = false;
  int fwd = 0;
  // The heads are cleared, so the anchor is the only used row and scrolling starts from it. Result
  // 1 is tolerated here.
  if (const int s = ScrollForward(local, 0, false, fwd, rowsInUse_ - currentRow_); s > 1) return s;
  const bool isShort = fwd < rowsInUse_ - currentRow_;
  // Fills the rows above the anchor plus those missing below. With 10 rows, the anchor on row 4
  // and only 2 records after it, 7 are asked for; if all come, the anchor ends on row 8.
  if (currentRow_ != 1 || isShort) {
    int back = 0;
    if (const int s = ScrollBackward(local, 0, false, back, rowsInUse_ - (fwd + 1)); s > 1) return s;
    currentRow_ = back + 1;
  }
  // Too few records came before the anchor. With 10 rows, the anchor on row 4 and 1 record before
  // it, rows 3 to 10 are used; scrolling 2 forward fills the page and brings the anchor to row 2,
  // as currentRow_ already says.
  if (!isShort && currentRow_ != old) {
    int x = 0;
    if (const int s = ScrollForward(local, 0, false, x, FirstUsedRow() - 1); s > 1) return s;
  }
  MoveUp();
  for (int k = LastUsedRow() + 1; k <= RowsAllocated(); ++k) Row(k).ClearHead();
  return BuildRows(changed, 1, rowsInUse_);
}

int BrowseRows::GrowRows(int n) {
  if (n > RowsAllocated()) return 0;
  rowsInUse_ = n;
  const int k = n - LastUsedRow();
  bool local = false;
  int moved = 0;
  if (const int r = ScrollForward(local, 0, true, moved, k); r != 0) return r;
  // Records after the page come first; what they cannot fill is taken from before it. Rows put on
  // top push the current record down, so currentRow_ moves with it.
  if (moved < k) {
    int back = 0;
    if (const int r = ScrollBackward(local, 0, true, back, k - moved); r != 0) return r;
    currentRow_ += back;
  }
  return 0;
}

int BrowseRows::ShrinkRows(int n) {
  if (n <= 0) return 0;
  // The page shifts up just enough to keep the current row visible: with current row 8 and n = 5,
  // rows 4 to 8 become rows 1 to 5 and the current row is 5.
  const int drop = n < currentRow_ ? currentRow_ - n : 0;
  rowsInUse_ = n;
  if (drop > 0) {
    currentRow_ -= drop;
    for (int i = 1; i <= n; ++i) SwapRows(i, i + drop);
  }
  ClearFrom(n + 1);
  return 0;
}

int BrowseRows::PositionRows(int keyNumber, const std::string& key, std::int32_t ref, int row, int rows,
                             bool& changed) {
  changed = false;
  if (rows > RowsAllocated()) return 0;
  rowsInUse_ = rows;
  currentRow_ = std::clamp(row, 1, std::max(rowsInUse_, 1));
  // Must come before ClampStartKey, because InRange depends on the key number.
  SetKeyNumber(keyNumber);
  std::string k = Cut30(key);
  std::int32_t r = ref;
  ClampStartKey(k, r);
  if (rowsInUse_ < 1) return RefreshPage(changed);
  // Only the head is planted; RefreshPage looks the record up, or a neighbour when it does not
  // exist, and fills the page around it.
  Row(currentRow_).RowKey = Cut30(k);
  Row(currentRow_).RowRef = r;
  return RefreshPage(changed);
}

// ---- Guarded forms ------------------------------------------------------------------------

void BrowseRows::NotePageResult(int code) {
  // Any code other than 0, even the 1 of an empty range, makes the page invalid and is reported to
  // the owner.
  reloaded_ = false;
  pageValid_ = code == 0;
  if (code != 0) PageError(code);
}

int BrowseRows::GuardedFirstPage(bool& changed) {
  const int r = FirstPage(changed);
  NotePageResult(r);
  return r;
}

int BrowseRows::GuardedLastPage(bool& changed) {
  const int r = LastPage(changed);
  NotePageResult(r);
  return r;
}

int BrowseRows::RefreshRows(bool& changed) {
  changed = true;
  // An invalid page whose current row holds no record offers no anchor for a refresh, so it is
  // loaded from the start.
  if (!pageValid_ && !(currentRow_ >= 1 && currentRow_ <= LastUsedRow())) return GuardedFirstPage(changed);
  const int r = RefreshPage(changed);
  NotePageResult(r);
  return r;
}

int BrowseRows::GuardedScrollForward(bool& changed, int mode, bool build, int& moved, int count) {
  moved = 0;
  const bool refresh = !pageValid_;
  int r = 0;
  if (refresh) r = RefreshRows(changed);
  // When the reload failed, nothing is scrolled and the code of the reload is returned.
  if (pageValid_) {
    r = ScrollForward(changed, mode, build, moved, count);
    NotePageResult(r);
  }
  // Set last, because NotePageResult clears it.
  reloaded_ = refresh;
  return r;
}

int BrowseRows::GuardedScrollBackward(bool& changed, int mode, bool build, int& moved, int count) {
  moved = 0;
  const bool refresh = !pageValid_;
  int r = 0;
  if (refresh) r = RefreshRows(changed);
  if (pageValid_) {
    r = ScrollBackward(changed, mode, build, moved, count);
    NotePageResult(r);
  }
  reloaded_ = refresh;
  return r;
}

int BrowseRows::GuardedGrow(int n) {
  bool changed = false;
  // An invalid page has no rows to extend; only the size is set, and the reload fills it.
  if (!pageValid_) {
    if (n > RowsAllocated()) return 0;
    rowsInUse_ = n;
    return RefreshRows(changed);
  }
  const int r = GrowRows(n);
  NotePageResult(r);
  return r;
}

int BrowseRows::GuardedShrink(int n) {
  bool changed = false;
  if (!pageValid_) {
    if (n == 0) return 0;
    rowsInUse_ = n;
    return RefreshRows(changed);
  }
  const int r = ShrinkRows(n);
  NotePageResult(r);
  return r;
}

int BrowseRows::GoToKey(int keyNumber, const std::string& key, std::int32_t ref, int row, int rows) {
  bool changed = false;
  const int r = PositionRows(keyNumber, key, ref, row, rows, changed);
  NotePageResult(r);
  return r;
}

// ---- Current row and scroll bar -----------------------------------------------------------

int BrowseRows::ReadCurrentRow(bool& same) {
  same = false;
  if (LastUsedRow() == 0) return 1;
  BrowseRow& row = Row(currentRow_);
  if (const int r = ReadRowRecord(row, true); r != 0) return r;
  // The texts are built in a copy and cut as in BuildRowStrings, so the page keeps what it shows
  // and `same` tells whether the record still gives those texts.
  BrowseRow copy = row;
  copy.RowStatus = 0;
  if (const int r = BuildRowText(copy); r != 0) return r;
  for (std::string& s : copy.RowText)
    if (s.size() > kMaxRowText) s.resize(kMaxRowText);
  same = !StringsDiffer(copy, row);
  return 0;
}

void BrowseRows::KeyToScrollPos(std::uint16_t& position, std::uint16_t scale, const std::string& key,
                                std::int32_t ref) {
  position = 0;
  NotePageResult(BeginPageLock());
  if (!pageValid_) return;
  std::int32_t count = 0;
  int failure = UsedCount(count);
  // With fewer than two records the position stays 0, which is not a failure.
  if (failure == 0 && count >= 2) {
    const std::int32_t q = scale / count;
    // The step widens the scale on which the position is taken, and half of it is subtracted again
    // so that both ends can be reached. Scale 100 with 10 records: q = 10, step 25, made even 24,
    // wide scale 124. Then p = 62 gives 50, p up to 12 gives 0, and p from 112 gives 100.
    std::int32_t step;
    if (q == 0) step = 2;
    else if (q == 1) step = scale / std::max(scale / 4, 1);
    else if (q == 2) step = scale / std::max(scale / 8, 1);
    else if (q <= 4) step = scale / std::max(scale / 10, 1);
    else if (q <= 10) step = scale / std::max(scale / 25, 1);
    else if (q <= 20) step = scale / std::max(scale / 50, 1);
    else if (q <= 25) step = scale;
    else if (q <= 33) step = scale * 2;
    else step = scale * 4;
    if (step < 2) step = 2;
    step &= ~1;
    const std::int32_t wide = std::min<std::int32_t>(scale + step, 0xFFFF);
    std::uint16_t p = 0;
    failure = RelPosOfKey(p, static_cast<std::uint16_t>(wide), key, ref);
    if (failure == 0) {
      const std::int32_t half = step / 2;
      position = static_cast<std::uint16_t>(p <= half ? 0 : std::min<std::int32_t>(p - half, scale));
    }
  }
  // A failure stays the result: the unlock that follows it must not make the page valid again.
  const int unlocked = EndPageLock();
  NotePageResult(failure != 0 ? failure : unlocked);
}

void BrowseRows::ScrollPosToKey(std::string& key, std::int32_t& ref, std::uint16_t position, std::uint16_t scale) {
  // The ends need no search: the first or last record is looked up directly. If that fails, `key`
  // and `ref` keep their values.
  if (position == 0 || position >= scale) {
    BrowseRow w;
    const int dir = position == 0 ? 1 : -1;
    if (dir < 0) {
      w.RowKey.assign(kMaxKeyLen, '\xFF');
      w.RowRef = kLastRef;
    }
    const int r = FindRowPlain(w, dir);
    NotePageResult(r);
    if (r == 0) {
      key = w.RowKey;
      ref = w.RowRef;
    }
    return;
  }
  key.clear();
  ref = 0;
  NotePageResult(BeginPageLock());
  if (!pageValid_) return;
  struct Probe {
    std::string key;
    std::int32_t ref;
    std::int32_t probe, pos;
  };
  Probe low{"", 0, 0, 0};
  Probe high{std::string(kMaxKeyLen, '\xFF'), kLastRef, scale, scale};
  Probe mid{"", 0, scale / 2, 0};
  int failure = 0;
  // Bisects the probe, since the position a key maps back to can differ from the one asked for.
  // For scale 100 and position 30, probe 50 mapping to 52 becomes the upper bound and 25 is tried
  // next.
  for (int guard = 0; guard < 64; ++guard) {
    if (const int r = KeyAtRelPos(static_cast<std::uint16_t>(mid.probe), scale, mid.key, mid.ref); r != 0) {
      failure = r;
      break;
    }
    std::uint16_t p = 0;
    KeyToScrollPos(p, scale, mid.key, mid.ref);
    if (!pageValid_) {
      failure = -1;   // already noted, with its own code, by the mapping
      break;
    }
    mid.pos = p;
    if (mid.pos == position) break;
    if (mid.pos > position) high = mid;
    else low = mid;
    // Both bounds on the same record or position: further halving cannot separate them.
    if ((low.key == high.key && low.ref == high.ref) || low.pos == high.pos) break;
    const std::int32_t next = (low.probe + high.probe) / 2;
    // No whole number is left between the bounds, so the nearest of the three probes is taken; a
    // tie keeps the middle one.
    if (next == low.probe || next == high.probe) {
      auto dist = [&](const Probe& x) { return std::abs(x.pos - static_cast<std::int32_t>(position)); };
      Probe best = mid;
      if (dist(low) < dist(best)) best = low;
      if (dist(high) < dist(best)) best = high;
      mid = best;
      break;
    }
    mid.probe = next;
  }
  if (failure != 0) {
    (void)EndPageLock();
    if (failure > 0) NotePageResult(failure);
    return;
  }
  key = mid.key;
  ref = mid.ref;
  NotePageResult(EndPageLock());
}

}  // namespace lettrium::engine
