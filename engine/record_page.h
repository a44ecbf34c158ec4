// engine/record_page.h: the page of the record browser: rows of one key over a range of keys.
//
// A page of PageRows row entries over one key of a fileblock, limited to LowKey..HighKey
// (HighKey padded to 30 characters with character 255), with a cursor row and the key and
// reference under it. The page is rebuilt around the current key, scrolled by rows (stepping
// to the keys beyond its first or last row), moved by the cursor a row or a page at a time,
// grown and shrunk, and jumped to a key. Each row entry holds LinesPerRow text lines that
// BuildLine makes from the row's record, which the page reads into the caller's record buffer.
//
// Engine access: every key step, find and record read that meets a lock conflict
// (IsamLockConflict) is repeated by one helper, RepeatOnLockConflict of
// engine/retrying_access.h: at most RetryCount (50) calls, 30 ms apart. A key step that lost
// its place finds the row's key again and steps from there. On a shared fileblock with option
// 0008h the rebuild and the scrolls run under the engine's read lock.
//
// Results: the page's operations return the engine's code of what they met (kOk, or the
// failure that ended them); they never set the engine's result (IsamOK / IsamError). Only the
// public entries do, once, at their end: RebuildPage, RowDown, JumpTo, CheckSelectedRecord
// and ReadRecord here, Process, Show and the resize in the browser. FillRow and the owner
// hooks leave it alone. Failures are reported to the user through BrowserError: 6002 "Fatal
// error accessing data or index file", 6003 "No records found in requested range" (unless
// option 0400h), 26004 / 26005 for a selected record that has gone or is locked, 26006 "File is
// locked".
//
// Invariants after every page operation that succeeded (one that failed was reported through
// BrowserError and leaves the page as far as it got, with the read lock released; the next
// refill, "+" in the loop, rebuilds it):
//   (1) rows_ holds PageRows entries; the rows that hold a record (ref != 0) are rows
//       1..LastFilledRow, in key order inside the range, and the rows after them are empty
//       (ref 0, no lines);
//   (2) unless the page is marked for refilling (kRefill), CurrentRow lies in
//       1..max(LastFilledRow, 1), and outside the empty and locked states CurrentKey and
//       CurrentRef are that row's key and reference;
//   (3) the empty state (kEmpty: no record in the range) has every row empty, CurrentRow 1,
//       CurrentRef 0 and CurrentKey LowKey; the locked state (kLocked: the file was locked
//       at the fill) has row 1 alone, built as not readable, holding the current key;
//   (4) the read lock the page takes is released before the operation returns (a failed one
//       included).
//
// The page is the base of the record browser, which supplies what needs the window: drawing
// a row, reporting an error, whether the window holds an error that ends the loop, what a
// failed scroll does to the waiting keys, and drawing a page that is to be refilled.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/retrying_access.h"
#include "platform/heap/heap.h"

namespace lettrium::engine {

namespace browser_opt {
inline constexpr std::uint32_t kPageScroll = 0x0001;    // past the page edge: a page, not RowStep rows
inline constexpr std::uint32_t kBarPages = 0x0002;      // scroll-bar arrows move by pages
inline constexpr std::uint32_t kKeepHighlight = 0x0004; // cursor row lit outside the loop too
inline constexpr std::uint32_t kReadLock = 0x0008;      // fills take the read lock (network only)
inline constexpr std::uint32_t kScrollBar = 0x0010;     // the vertical bar position is computed
inline constexpr std::uint32_t kRefill = 0x0020;        // state: refill before drawing
inline constexpr std::uint32_t kFlushKeys = 0x0040;     // after a failed scroll pending keys go
inline constexpr std::uint32_t kBeepKeys = 0x0080;     // with kFlushKeys: a beep for each key thrown away
inline constexpr std::uint32_t kNoRead = 0x0100;        // rows are built without their records
inline constexpr std::uint32_t kJumpMiddle = 0x0200;    // a jump puts the cursor on the middle row
inline constexpr std::uint32_t kEmptyOk = 0x0400;       // an empty range shows an empty page
inline constexpr std::uint32_t kClickSelects = 0x0800;  // a click on any row selects it
inline constexpr std::uint32_t kDrag = 0x04000000;
inline constexpr std::uint32_t kEmpty = 0x08000000;     // state: the range holds no record
inline constexpr std::uint32_t kLocked = 0x10000000;    // state: the file was locked at the fill
inline constexpr std::uint32_t kRedraw = 0x20000000;
inline constexpr std::uint32_t kNetwork = 0x40000000;
inline constexpr std::uint32_t kRunning = 0x80000000;
inline constexpr std::uint32_t kDefaults = 0x0000081E;
}  // namespace browser_opt

class RecordPage {
 public:
  struct RowEntry {
    std::string key;             // at most 30 characters
    std::int32_t ref = 0;        // 0: empty row
    std::int32_t length = 0;     // the length read; -1: the record was locked
    std::vector<std::string> lines;
  };
  // (line number from 1, record, record length, status (the reference, -1 locked), key, text)
  using BuildRowProc = std::function<void(int line, const void* record, std::int32_t length, std::int32_t status,
                                          const std::string& key, std::string& text)>;
  using KeyFilter = std::function<bool(std::int32_t ref, const std::string& key)>;

  static constexpr int kRetryCount = 50;
  static constexpr int kRetryWaitMs = 30;

  // REQUIRES: fb is open with at least one key; recordBuffer holds the record buffer size
  // (65,520 bytes unless SetRecordBufferSize says less) for as long as the page lives.
  RecordPage(FileBlockHandle fb, void* recordBuffer, BrowseEngine& engine);
  virtual ~RecordPage();
  RecordPage(const RecordPage&) = delete;
  RecordPage& operator=(const RecordPage&) = delete;

  void SetBuildRow(BuildRowProc proc) { buildRow_ = std::move(proc); }
  void SetKeyFilter(KeyFilter filter) { keyFilter_ = std::move(filter); }
  // Key numbers outside 1..the fileblock's keys are ignored.
  void SetBrowseKeyNr(int key);
  void SetOptions(std::uint32_t set, std::uint32_t clear) { options_ = (options_ | set) & ~clear; }
  std::uint32_t Options() const { return options_; }
  // The size of the caller's record buffer: a read copies no more than that (65,520 unless told).
  void SetRecordBufferSize(std::int32_t bytes) { readLimit_ = std::clamp<std::int32_t>(bytes, 4, kMaxVarRead); }

  int CurrentRow() const { return currentRow_; }
  void CurrentKeyRef(std::string& key, std::int32_t& ref) const {
    key = currentKey_;
    ref = currentRef_;
  }
  // Row i of the page, from 1. REQUIRES: 1 <= row <= PageRows().
  const RowEntry& Row(int row) const { return rows_[static_cast<std::size_t>(row - 1)]; }
  int PageRows() const { return pageRows_; }
  // What breaks the invariants (1) to (3) above; empty when they hold.
  std::string InvariantBroken() const;

  // ---- Public entries: each sets the engine's result from what it met
  // Fills the page around the current key, the found key on the given row where keys above it
  // allow.
  void RebuildPage(int row);
  // The cursor a row down (scrolling at the last row).
  void RowDown();
  // Jumps to a key and reference (clamped into the range): on the page the cursor moves to it,
  // else the page is marked for refilling around it (and drawn again when shown).
  void JumpTo(const std::string& key, std::int32_t ref);
  // Reads the cursor's record into the record buffer: true when it is still there (or the
  // page is empty); else the user is told (26004 gone, 26005 locked) and the page refills.
  bool CheckSelectedRecord();
  // FetchRecord, its result set as the engine's.
  void ReadRecord(std::int32_t ref, void* buffer, std::int32_t& length);

  // ---- What a descendant may replace
  // The stored text of a row's line (row and line from 1).
  virtual std::string GetRowLine(int row, int line) const;
  // Builds the row's lines from its record (read unless locked or option 0100h); false: a
  // fatal read error was reported. A record that is locked or gone is built as not readable.
  virtual bool FillRow(int row, bool locked);
  // One line of a row; status is the row's reference, -1 for a record that could not be read.
  virtual void BuildLine(int line, const void* record, std::int32_t length, std::int32_t status, const RowEntry& row,
                         std::string& text);
  // A key outside the range counts as accepted; inside, the key filter decides.
  virtual bool AcceptKey(std::int32_t ref, const std::string& key) const;
  // Reads the variable-length record (lock retries); a deleted slot fails as no record (10275).
  virtual IsamCode FetchRecord(std::int32_t ref, void* buffer, std::int32_t& length);

  // ---- What the window supplies
  virtual void DrawRow(int row, bool highlighted) = 0;
  // Tells the user (and releases the read lock, the engine's error state kept).
  virtual void BrowserError(int code, const char* message) = 0;

 protected:
  // The window holds an error that ends the loop: a fill stops adding rows.
  virtual bool Interrupted() const = 0;
  // Takes back the error just reported: its message was shown and the loop goes on.
  virtual void KeepRunning() = 0;
  // A scroll failed on an engine error (after it was reported).
  virtual void ScrollFailed() = 0;
  // The page was marked for refilling: drawn again (and so refilled) when it is shown.
  virtual IsamCode RefillShown() = 0;

  // Stores the range (nothing when high is below low or while the loop runs) and marks the
  // page for refilling from its start; false: nothing stored.
  bool StoreKeyRange(const std::string& low, const std::string& high);
  // PageRows empty entries of LinesPerRow lines, each counted against the heap; false: out of
  // memory, no rows held.
  bool AllocateRows();
  // Row storage for `rows` rows counted against the heap (kept for the page's life); returns
  // how many rows it holds, at most `rows`.
  int ReserveRows(int rows);
  bool HasKeyFilter() const { return static_cast<bool>(keyFilter_); }
  int LastFilledRow() const;
  // The cursor on row `row` (from 1), its key and reference the row's.
  void SetCursorRow(int row);
  // SetCursorRow, the old cursor row drawn plain and the new one highlighted.
  void MoveCursor(int row);

  // ---- Page operations (each returns what it met; see the header)
  IsamCode Rebuild(int row);
  IsamCode ScrollRows(int n);
  IsamCode CursorUp();
  IsamCode CursorDown();
  IsamCode PageMove(int direction);
  IsamCode EndJump(bool last);
  IsamCode Jump(const std::string& key, std::int32_t ref);
  IsamCode CheckSelected();
  // The page brought to n rows (storage reserved), the cursor row kept on it.
  IsamCode AdjustPage(int n);
  void ReleaseReadLock();

  BrowseEngine& engine_;
  FileBlockHandle fb_;
  int browseKeyNr_ = 1;
  std::string lowKey_, highKey_, currentKey_;
  std::int32_t currentRef_ = 0;
  int pageRows_ = 1, linesPerRow_ = 1, lineWidth_ = 1;
  int currentRow_ = 1;
  int rowStep_ = 1;
  std::uint32_t options_ = browser_opt::kDefaults;

 private:
  // One engine call with the lock retry; returns the result it left.
  template <class Call>
  IsamCode Retried(Call&& call);
  // The next (direction > 0) or previous key in the range that the filter accepts.
  IsamCode StepKey(std::string& key, std::int32_t& ref, int direction);
  IsamCode FindKey(std::string& key, std::int32_t& ref, int direction);
  void TakeReadLock();
  void ClearRows();
  void EmptyPage();
  // The file was locked at the fill: the current key in row 1, marked, and "File is locked".
  void LockedPage();
  // What a fill that FillRow reported as fatal failed with.
  static IsamCode FillFailure();
  std::size_t RowBytes() const;

  void* recordBuffer_;
  std::int32_t readLimit_ = kMaxVarRead;
  int retryCount_ = kRetryCount;
  std::vector<RowEntry> rows_;
  std::vector<heap::Block> rowMemory_;
  bool readLockHeld_ = false;
  BuildRowProc buildRow_;
  KeyFilter keyFilter_;
};

}  // namespace lettrium::engine
