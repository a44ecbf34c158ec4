// engine/record_page.cpp: the record browser's page: engine steps, fills, scrolls, cursor and jumps.
#include "engine/record_page.h"

#include <algorithm>
#include <cstring>

namespace lettrium::engine {

namespace {

using namespace browser_opt;

constexpr char kFatal[] = "Fatal error accessing data or index file";
constexpr char kNoRecords[] = "No records found in requested range";
constexpr char kGone[] = "Selected record no longer exists";
constexpr char kLockedRead[] = "Lock error while reading selected record";
constexpr char kFileLocked[] = "File is locked";

std::string Cut30(const std::string& s) { return s.substr(0, std::min<std::size_t>(s.size(), kMaxKeyLen)); }

int ClassOf(IsamCode c) { return ErrorClassOf(Num(c)); }

}  // namespace

RecordPage::RecordPage(FileBlockHandle fb, void* recordBuffer, BrowseEngine& engine)
    : engine_(engine), fb_(fb), recordBuffer_(recordBuffer) {}

RecordPage::~RecordPage() { ReleaseReadLock(); }

// Heap charge for one row entry: a fixed 41 bytes, 4 per line, and the text of each line with one
// extra byte. Two lines of 80 characters give 41 + 8 + 2 * 81 = 211.
std::size_t RecordPage::RowBytes() const {
  return 41 + 4 * static_cast<std::size_t>(linesPerRow_) +
         static_cast<std::size_t>(linesPerRow_) * (static_cast<std::size_t>(lineWidth_) + 1);
}

// Takes one heap block per page row beside the row's strings, so that a page too big for the heap
// is refused here. On failure the rows and the blocks already taken are all dropped, leaving no
// half-built page.
bool RecordPage::AllocateRows() {
  rows_.resize(static_cast<std::size_t>(pageRows_));
  for (RowEntry& r : rows_) {
    heap::Block b(RowBytes());
    if (!b.Ok()) {
      rows_.clear();
      rowMemory_.clear();
      return false;
    }
    rowMemory_.push_back(std::move(b));
    r.lines.assign(static_cast<std::size_t>(linesPerRow_), std::string());
  }
  return true;
}

// Returns how many of the wanted rows the heap can back. Blocks are kept when fewer rows are asked
// for: with 20 held, a request for 15 returns 15 and frees nothing; a request for 25 that runs out
// after 22 returns 22.
int RecordPage::ReserveRows(int rows) {
  // A heap that cannot hold more rows leaves the page at the rows it has.
  while (static_cast<int>(rowMemory_.size()) < rows) {
    heap::Block b(RowBytes());
    if (!b.Ok()) break;
    rowMemory_.push_back(std::move(b));
  }
  return std::min(rows, static_cast<int>(rowMemory_.size()));
}

// A number outside 1..key count is ignored. The engine's error state is put back afterwards, so
// that asking for the count leaves no trace in the caller's result. The rows are not marked for
// refilling here.
void RecordPage::SetBrowseKeyNr(int key) {
  const IsamErrorState saved = SaveErrorState();
  const int keys = IsamKeyCount(fb_);
  RestoreErrorState(saved);
  if (key >= 1 && key <= keys) browseKeyNr_ = key;
}

bool RecordPage::StoreKeyRange(const std::string& low, const std::string& high) {
  std::string hi = Cut30(high);
  // The padding makes the upper bound take in every key that begins with it: high "AB" still
  // admits "ABC". The check below compares the padded value, so low "ABC" with high "AB" is a
  // valid range.
  hi.resize(kMaxKeyLen, '\xFF');
  const std::string lo = Cut30(low);
  if (hi < lo || (options_ & kRunning)) return false;
  lowKey_ = lo;
  highKey_ = hi;
  // Reference 0 with the low key puts the cursor before the first record of the range; the next
  // rebuild searches upwards from there.
  currentKey_ = lowKey_;
  currentRef_ = 0;
  options_ |= kRefill;
  return true;
}

// ---- Engine steps ---------------------------------------------------------------------------

template <class Call>
IsamCode RecordPage::Retried(Call&& call) {
  RepeatOnLockConflict(retryCount_, kRetryWaitMs, false, call);
  return IsamResult();
}

bool RecordPage::AcceptKey(std::int32_t ref, const std::string& key) const {
  // A key outside the range is passed without asking the filter. StepKey has tested the range
  // already, but FindKey may land outside it, and Rebuild must then see that key to decide where
  // to search next, instead of stepping on past it.
  if (key < lowKey_ || key > highKey_) return true;
  return !keyFilter_ || keyFilter_(ref, key);
}

// Moves key and ref to the next accepted key in the given direction. Keys the filter refuses are
// stepped over, with key and ref moving along, so after a failure they may stand on a refused key
// and not on the one passed in. A failed step itself does not change them.
IsamCode RecordPage::StepKey(std::string& key, std::int32_t& ref, int direction) {
  const bool forward = direction > 0;
  const IsamCode lostPlace = forward ? IsamCode::kSequentialNext : IsamCode::kSequentialPrev;
  auto step = [&](std::int32_t& r, std::string& k) {
    if (forward) engine_.NextKey(fb_, browseKeyNr_, r, k);
    else engine_.PrevKey(fb_, browseKeyNr_, r, k);
  };
  for (;;) {
    std::string k = key;
    std::int32_t r = ref;
    const IsamCode c = Retried([&] {
      step(r, k);
      if (IsamResult() == lostPlace) {
        // The key lost its place: find the row's key again, then step from it.
        std::int32_t fr = ref;
        std::string fk = key;
        engine_.FindKeyStep(fb_, browseKeyNr_, fr, fk, forward ? 1 : -1);
        // When the old key is still there, one more step gives its neighbour. When it has been
        // deleted, the search has already landed on a neighbour in the wanted direction, which is
        // taken as it is; stepping again would skip a record.
        if (IsamOK && fk == key && fr == ref) step(r, k);
        else if (IsamOK) {
          r = fr;
          k = fk;
        }
      }
    });
    if (!Ok(c)) return c;
    // Leaving the range gives the same code as running off the index, so callers handle both ends
    // alike.
    if (forward ? k > highKey_ : k < lowKey_) return forward ? IsamCode::kNoLargerKey : IsamCode::kNoSmallerKey;
    key = k;
    ref = r;
    if (AcceptKey(ref, key)) return IsamCode::kOk;
  }
}

// Direction 0 asks for exactly this key and reference, so a key refused by the filter counts as
// not found. With 1 or -1 the search goes on to the nearest accepted key that way. The result may
// lie outside the range; key and ref stay unchanged when the search itself fails.
IsamCode RecordPage::FindKey(std::string& key, std::int32_t& ref, int direction) {
  std::string k = Cut30(key);
  std::int32_t r = ref;
  const IsamCode c = Retried([&] { engine_.FindKeyStep(fb_, browseKeyNr_, r, k, direction); });
  if (!Ok(c)) return c;
  key = k;
  ref = r;
  if (AcceptKey(ref, key)) return IsamCode::kOk;
  if (direction == 0) return IsamCode::kNoMatchingKeyRef;
  return StepKey(key, ref, direction);
}

IsamCode RecordPage::FetchRecord(std::int32_t ref, void* buffer, std::int32_t& length) {
  std::int32_t read = 0;
  // A record of fewer than four bytes leaves the status unread: it reads as in use.
  std::memset(buffer, 0, 4);
  const IsamCode c = Retried([&] { engine_.GetVarRec(fb_, ref, buffer, readLimit_, read); });
  if (!Ok(c)) return c;
  const auto* status = static_cast<const std::uint8_t*>(buffer);
  // A nonzero value in any of the first four bytes marks the record as deleted, and it is reported
  // like a reference that does not exist. The length is set only for a record in use.
  if (status[0] | status[1] | status[2] | status[3]) return IsamCode::kNoMatchingRef;   // a deleted record
  length = read;
  return IsamCode::kOk;
}

void RecordPage::ReadRecord(std::int32_t ref, void* buffer, std::int32_t& length) {
  IsamSetResult(FetchRecord(ref, buffer, length));
}

// May be called when the lock is already held: the flag makes the second call do nothing, so one
// release is enough.
void RecordPage::TakeReadLock() {
  if ((options_ & kNetwork) && (options_ & kReadLock) && !readLockHeld_) {
    engine_.ReadLock(fb_);
    readLockHeld_ = IsamOK;   // without it the fill goes on unlocked
  }
}

void RecordPage::ReleaseReadLock() {
  if (!readLockHeld_) return;
  // Unlocking sets the engine's result too; saving it keeps the code of the operation that led
  // here, which the caller has still to report.
  const IsamErrorState saved = SaveErrorState();
  engine_.Unlock(fb_);
  readLockHeld_ = false;
  RestoreErrorState(saved);
}

// ---- Rows ---------------------------------------------------------------------------------

void RecordPage::ClearRows() {
  for (RowEntry& r : rows_) {
    r.key.clear();
    r.ref = 0;
    r.length = 0;
    for (std::string& l : r.lines) l.clear();
  }
}

// Reference 0 marks an empty row, and the filled rows stand together from row 1, so the first one
// met from the bottom gives their number. Returns 0 for a page without records.
int RecordPage::LastFilledRow() const {
  for (int i = pageRows_; i >= 1; --i)
    if (rows_[static_cast<std::size_t>(i - 1)].ref != 0) return i;
  return 0;
}

void RecordPage::EmptyPage() {
  options_ |= kEmpty;
  currentRef_ = 0;
  currentRow_ = 1;
  currentKey_ = lowKey_;
  if (!(options_ & kEmptyOk)) BrowserError(6003, kNoRecords);
}

// Builds the lines of a row whose key and reference are already set. The builder gets the
// reference as status, or -1 when the record cannot be read. Only an error above class 2 returns
// false, after reporting it; a lesser one still gives a row, with length -1.
bool RecordPage::FillRow(int row, bool locked) {
  RowEntry& e = rows_[static_cast<std::size_t>(row - 1)];
  for (std::string& l : e.lines) l.clear();
  std::int32_t status = locked ? -1 : e.ref;
  if (!locked && !(options_ & kNoRead)) {
    std::int32_t length = 0;
    const IsamCode c = FetchRecord(e.ref, recordBuffer_, length);
    if (!Ok(c)) {
      if (ClassOf(c) > 2) {
        BrowserError(6002, kFatal);
        return false;
      }
      // Locked, or gone since its key was read: shown as not readable.
      status = -1;
      e.length = -1;
    } else {
      e.length = length;
    }
  } else if (locked) {
    e.length = -1;
  }
  for (int line = 1; line <= linesPerRow_; ++line) {
    std::string text;
    BuildLine(line, recordBuffer_, e.length, status, e, text);
    if (text.size() > static_cast<std::size_t>(lineWidth_)) text.resize(static_cast<std::size_t>(lineWidth_));
    e.lines[static_cast<std::size_t>(line - 1)] = text;
    // The caller's builder may call the engine: a failure of it ends the row's lines.
    if (Interrupted() || ClassOf(IsamResult()) > 2) break;
  }
  return true;
}

IsamCode RecordPage::FillFailure() {
  // FillRow reports a fatal read, whose engine call left its code.
  const IsamCode c = IsamResult();
  // Guarantees a failing code even if the result has been cleared since, so that the caller cannot
  // take the broken fill for a success.
  return Ok(c) ? IsamCode::kReadError : c;
}

void RecordPage::BuildLine(int line, const void* record, std::int32_t length, std::int32_t status,
                           const RowEntry& row, std::string& text) {
  if (buildRow_) buildRow_(line, record, length, status, Cut30(row.key), text);
}

std::string RecordPage::GetRowLine(int row, int line) const {
  if (row < 1 || row > pageRows_ || line < 1 || line > linesPerRow_) return {};
  return Row(row).lines[static_cast<std::size_t>(line - 1)];
}

void RecordPage::LockedPage() {
  RowEntry& e = rows_[0];
  e.key = currentKey_;
  // Row 1 needs a nonzero reference or LastFilledRow would count it as empty. The 1 is only a
  // placeholder in the row; currentRef_ keeps its 0.
  e.ref = currentRef_ == 0 ? 1 : currentRef_;
  options_ |= kLocked;
  options_ &= ~kRefill;
  FillRow(1, true);
  currentRow_ = 1;
  BrowserError(26006, kFileLocked);
  // Clears the error just posted, so that the command loop goes on with the locked page on the
  // screen.
  KeepRunning();
}

// Returns a description of the first broken rule, or an empty string when all hold. It checks the
// rows first, then what the empty or locked state demands, and the cursor last.
std::string RecordPage::InvariantBroken() const {
  if (static_cast<int>(rows_.size()) != pageRows_) return "the page holds another number of rows than PageRows";
  const int last = LastFilledRow();
  const bool locked = (options_ & kLocked) != 0;
  for (int i = 1; i <= pageRows_; ++i) {
    const RowEntry& r = Row(i);
    const std::string at = " at row " + std::to_string(i);
    if (i <= last) {
      if (r.ref == 0) return "an empty row among the filled ones" + at;
      if (!locked && (r.key < lowKey_ || r.key > highKey_)) return "a key outside the range" + at;
      if (i > 1 && r.key < Row(i - 1).key) return "the keys out of order" + at;
    } else if (!r.key.empty() || r.length != 0 ||
               std::any_of(r.lines.begin(), r.lines.end(), [](const std::string& l) { return !l.empty(); })) {
      return "a row after the last filled one is not empty" + at;
    }
  }
  if (options_ & kEmpty) {
    if (last != 0 || currentRow_ != 1 || currentRef_ != 0 || currentKey_ != lowKey_)
      return "the empty state holds a row or a cursor";
    return {};
  }
  if (locked) {
    if (last != 1 || currentRow_ != 1 || Row(1).length != -1 || Row(1).key != currentKey_)
      return "the locked state is not row 1 alone, not readable, with the current key";
    return {};
  }
  // Jump and StoreKeyRange set the current key ahead of the rows, so the cursor need not match
  // them until the refill is done.
  if (options_ & kRefill) return {};
  if (currentRow_ < 1 || currentRow_ > std::max(last, 1)) return "the cursor row lies off the filled rows";
  if (last > 0 && (Row(currentRow_).key != currentKey_ || Row(currentRow_).ref != currentRef_))
    return "the current key and reference are not the cursor row's";
  return {};
}

// ---- The page rebuild -----------------------------------------------------------------------

void RecordPage::RebuildPage(int row) { IsamSetResult(Rebuild(row)); }

// Fills the page around the current key and reference, aiming to place the found record in the
// given row. It collects the keys upwards, then downwards, and reads the records last. A range
// without records gives the empty page and kOk; a lock gives the locked page and its code.
IsamCode RecordPage::Rebuild(int row) {
  ClearRows();
  options_ |= kRedraw;
  options_ &= ~(kEmpty | kLocked);
  TakeReadLock();
  std::string key = currentKey_;
  std::int32_t ref = currentRef_;
  IsamCode c = FindKey(key, ref, 1);
  bool found = Ok(c);
  // Nothing usable lies at or after the current key, so the last accepted key of the range is
  // taken instead. If that search lands below the low key, the range holds no record.
  auto fromEnd = [&] {
    key = highKey_;
    ref = kLastRef;
    c = FindKey(key, ref, -1);
    return Ok(c) && key >= lowKey_ && key <= highKey_;
  };
  if (found) {
    if (key < lowKey_ || key > highKey_) found = fromEnd();
  } else if (c == IsamCode::kNoLargerKey) {
    found = fromEnd();
  } else if (ClassOf(c) == 1) {
    c = StepKey(key, ref, 1);
    found = Ok(c);
  } else if (LockConflict(c)) {
    LockedPage();
    return c;
  } else {
    options_ &= ~kRefill;
    BrowserError(6002, kFatal);
    return c;
  }
  options_ &= ~kRefill;
  if (!found) {
    if (LockConflict(c)) {
      LockedPage();
      return c;
    }
    if (ClassOf(c) > 1) {
      BrowserError(6002, kFatal);
      return c;
    }
    ReleaseReadLock();
    EmptyPage();
    return IsamCode::kOk;
  }
  // The found key goes into the requested row, rows above by previous steps; when fewer lie
  // above, the page starts at row 1 and the cursor stays on the found record.
  int at = std::clamp(row, 1, pageRows_);
  const bool stepsAbove = at > 1;
  rows_[static_cast<std::size_t>(at - 1)].key = key;
  rows_[static_cast<std::size_t>(at - 1)].ref = ref;
  int first = at;
  IsamCode failure = IsamCode::kOk;   // a step that failed worse than at the range's end
  {
    std::string k = key;
    std::int32_t r = ref;
    while (first > 1) {
      const IsamCode s = StepKey(k, r, -1);
      if (!Ok(s)) {
        if (ClassOf(s) > 1) failure = s;
        break;
      }
      --first;
      rows_[static_cast<std::size_t>(first - 1)].key = k;
      rows_[static_cast<std::size_t>(first - 1)].ref = r;
    }
  }
  // Closes the gap at the top. With row 5 asked for and only two keys above, first ends at 3: the
  // rotation by 2 brings row 3 to row 1, sends the two empty rows to the bottom, and the found
  // record moves to row 3.
  if (Ok(failure) && first > 1) {
    std::rotate(rows_.begin(), rows_.begin() + (first - 1), rows_.end());
    at -= first - 1;
  }
  int last = at;
  if (Ok(failure)) {
    std::string k = key;
    std::int32_t r = ref;
    // The previous steps moved the key's place away from the found key (to before the first key
    // when they ran out): stand on it again, or the next steps would repeat the rows above.
    bool placed = true;
    if (stepsAbove) {
      // Direction 0 looks for the exact pair. The search may alter k and r, so both are set back
      // to the found record before the steps below start from them.
      const IsamCode p = Retried([&] { engine_.FindKeyStep(fb_, browseKeyNr_, r, k, 0); });
      placed = Ok(p);
      if (ClassOf(p) > 1) failure = p;
      k = key;
      r = ref;
    }
    while (placed && last < pageRows_ && !Interrupted()) {
      const IsamCode s = StepKey(k, r, 1);
      if (!Ok(s)) {
        if (ClassOf(s) > 1) failure = s;
        break;
      }
      ++last;
      rows_[static_cast<std::size_t>(last - 1)].key = k;
      rows_[static_cast<std::size_t>(last - 1)].ref = r;
    }
  }
  if (!Ok(failure)) {
    BrowserError(6002, kFatal);
    return failure;
  }
  // The cursor takes its key and reference before any record is read, so it already matches its
  // row when the caller's builder runs.
  SetCursorRow(std::min(at, LastFilledRow()));
  for (int i = 1; i <= LastFilledRow(); ++i)
    if (!FillRow(i, false)) return FillFailure();
  ReleaseReadLock();
  return IsamCode::kOk;
}

// ---- Scrolling and the cursor ---------------------------------------------------------------

void RecordPage::SetCursorRow(int row) {
  currentRow_ = row;
  currentKey_ = Row(row).key;
  currentRef_ = Row(row).ref;
}

void RecordPage::MoveCursor(int row) {
  // The old row is drawn without the highlight first, while currentRow_ still names it.
  DrawRow(currentRow_, false);
  SetCursorRow(row);
  DrawRow(currentRow_, true);
}

// Brings in up to n further records, below for a positive n and above for a negative one, and
// stops early at the end of the range. The cursor keeps its screen row while the records move
// under it: on a full page of 10 rows with the cursor on row 10, n = 1 puts it on the new record.
IsamCode RecordPage::ScrollRows(int n) {
  if ((options_ & kEmpty) || n == 0) return IsamCode::kOk;
  const int lastRow = LastFilledRow();
  if (lastRow == 0) return IsamCode::kOk;
  TakeReadLock();
  const bool forward = n > 0;
  const RowEntry& edge = rows_[static_cast<std::size_t>(forward ? lastRow - 1 : 0)];
  std::string key = edge.key;
  std::int32_t ref = edge.ref;
  // The steps continue from the engine's place in the index, which may be anywhere by now, so it
  // is first set on the edge row's key.
  if (const IsamCode placed = Retried([&] { engine_.FindKeyStep(fb_, browseKeyNr_, ref, key, 0); });
      !Ok(placed)) {
    // The edge row's key has gone: the page is rebuilt around the cursor.
    IsamCode result = placed;
    if (ClassOf(placed) == 1) {
      ReleaseReadLock();
      result = Rebuild(currentRow_);
    } else if (LockConflict(placed)) {
      BrowserError(26006, kFileLocked);
    } else {
      BrowserError(6002, kFatal);
    }
    ScrollFailed();
    return result;
  }
  int moved = 0;
  IsamCode c = IsamCode::kOk;
  for (int i = 0; i < std::abs(n); ++i) {
    c = StepKey(key, ref, forward ? 1 : -1);
    if (!Ok(c)) break;
    ++moved;
    if (forward) {
      const int filled = LastFilledRow();
      if (filled < pageRows_) {
        // A page with room left grows downwards without losing its top row. The row's own lines
        // are handed on because FillRow indexes them and needs linesPerRow_ strings there.
        rows_[static_cast<std::size_t>(filled)] = RowEntry{key, ref, 0, rows_[static_cast<std::size_t>(filled)].lines};
        if (!FillRow(filled + 1, false)) return FillFailure();
        continue;
      }
      std::rotate(rows_.begin(), rows_.begin() + 1, rows_.end());
      rows_.back().key = key;
      rows_.back().ref = ref;
      if (!FillRow(pageRows_, false)) return FillFailure();
    } else {
      // The last row wraps round to the front, where the new record overwrites it; on a page not
      // yet full that is an empty row.
      std::rotate(rows_.rbegin(), rows_.rbegin() + 1, rows_.rend());
      rows_.front().key = key;
      rows_.front().ref = ref;
      if (!FillRow(1, false)) return FillFailure();
    }
  }
  // Class 1 is just the end of the range: the rows moved so far stand and the scroll counts as
  // done.
  if (ClassOf(c) > 1) {
    const bool locked = LockConflict(c);
    BrowserError(locked ? 26006 : 6002, locked ? kFileLocked : kFatal);
    ScrollFailed();
    return c;
  }
  SetCursorRow(std::clamp(currentRow_, 1, std::max(LastFilledRow(), 1)));
  if (moved > 0) options_ |= kRedraw;
  ReleaseReadLock();
  return IsamCode::kOk;
}

IsamCode RecordPage::CursorUp() {
  if (options_ & kEmpty) return IsamCode::kOk;
  if (currentRow_ >= 2) {
    MoveCursor(currentRow_ - 1);
    return IsamCode::kOk;
  }
  // The cursor is on row 1, so the rows scroll instead, and it ends on the record that arrives
  // there.
  return ScrollRows(-((options_ & kPageScroll) ? pageRows_ : rowStep_));
}

IsamCode RecordPage::CursorDown() {
  if (options_ & kEmpty) return IsamCode::kOk;
  if (currentRow_ < LastFilledRow()) {
    MoveCursor(currentRow_ + 1);
    return IsamCode::kOk;
  }
  return ScrollRows((options_ & kPageScroll) ? pageRows_ : rowStep_);
}

void RecordPage::RowDown() { IsamSetResult(CursorDown()); }

IsamCode RecordPage::PageMove(int direction) {
  if (options_ & kEmpty) return IsamCode::kOk;
  // One row less than the page, so that a row stays in view: 10 rows move by 9. A page of a single
  // row still moves by 1.
  return ScrollRows(direction * std::max(pageRows_ - 1, 1));
}

// Changes the number of rows to n. When shrinking, rows are cut from the bottom unless that would
// lose the cursor: from 20 rows to 12 with the cursor on row 15, the top 3 go and the cursor row
// becomes 12, still with its record.
IsamCode RecordPage::AdjustPage(int n) {
  const int old = pageRows_;
  if (n == old) return IsamCode::kOk;
  if (n < old) {
    const int drop = currentRow_ > n ? currentRow_ - n : 0;
    if (drop > 0) {
      std::rotate(rows_.begin(), rows_.begin() + drop, rows_.end());
      currentRow_ -= drop;
    }
    rows_.resize(static_cast<std::size_t>(n));
    pageRows_ = n;
    return IsamCode::kOk;
  }
  RowEntry blank;
  blank.lines.assign(static_cast<std::size_t>(linesPerRow_), std::string());
  rows_.resize(static_cast<std::size_t>(n), blank);
  pageRows_ = n;
  // A page still to be filled is filled whole at the next draw.
  if (options_ & (kRefill | kLocked | kEmpty)) return IsamCode::kOk;
  const int filled = LastFilledRow();
  // The new rows are empty, so this scroll only fills them and pushes nothing off the top: 10
  // filled rows on a page of 14 ask for 4 more keys. Where the range ends sooner, the rest stay
  // empty.
  if (filled > 0) return ScrollRows(n - filled);
  return IsamCode::kOk;
}

// ---- Jumps and the selection ----------------------------------------------------------------

IsamCode RecordPage::EndJump(bool last) {
  if (options_ & kEmpty) return IsamCode::kOk;
  const std::uint32_t saved = options_ & kJumpMiddle;
  // With the middle option on, the first or last record would be aimed at the centre; it is
  // switched off for this jump, so that they go to the top or bottom row, and then restored.
  options_ &= ~kJumpMiddle;
  const IsamCode c = last ? Jump(highKey_, kLastRef) : Jump(lowKey_, 1);
  options_ |= saved;
  return c;
}

void RecordPage::JumpTo(const std::string& key, std::int32_t ref) { IsamSetResult(Jump(key, ref)); }

// Goes to the given key, or to the nearest end of the range when it lies outside. If the pair is
// already on the page, only the cursor moves and nothing is read; otherwise the page is rebuilt
// from the first accepted key at or after it.
IsamCode RecordPage::Jump(const std::string& key, std::int32_t ref) {
  std::string k = Cut30(key);
  if (k < lowKey_) {
    k = lowKey_;
    ref = 1;
  } else if (k > highKey_) {
    k = highKey_;
    ref = kLastRef;
  }
  if (ref == 0) ref = 1;
  for (int i = 1; i <= LastFilledRow(); ++i) {
    if (Row(i).key == k && Row(i).ref == ref) {
      if (i != currentRow_) MoveCursor(i);
      return IsamCode::kOk;
    }
  }
  if (ref != currentRef_) {
    // Chooses the row Rebuild aims at: the middle one (row 5 of 9, row 6 of 10), or else the top
    // row for a jump backwards and the bottom row for one forwards.
    if (options_ & kJumpMiddle) currentRow_ = pageRows_ / 2 + 1;
    else currentRow_ = k <= currentKey_ ? 1 : pageRows_;
  }
  currentKey_ = k;
  currentRef_ = ref;
  options_ |= kRefill;
  return RefillShown();
}

bool RecordPage::CheckSelectedRecord() {
  const IsamCode c = CheckSelected();
  IsamSetResult(c);
  return Ok(c);
}

// Reads the cursor's record into the caller's buffer as the final check of a selection. An empty
// page passes without a read, leaving the buffer untouched.
IsamCode RecordPage::CheckSelected() {
  if (options_ & kEmpty) return IsamCode::kOk;
  std::int32_t length = 0;
  const IsamCode c = FetchRecord(currentRef_, recordBuffer_, length);
  if (Ok(c)) return c;
  if (LockConflict(c)) BrowserError(26005, kLockedRead);
  else BrowserError(26004, kGone);
  // The error has been shown, so it is cleared to keep the loop running, and the page is marked
  // for refilling because its rows may no longer match the file.
  KeepRunning();
  options_ |= kRefill;
  return c;
}

}  // namespace lettrium::engine
