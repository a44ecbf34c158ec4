// engine/record_browser.h: a scrolling window listing the records of a fileblock in key order.
//
// The records of one key, limited to a range of key values (LowKey..HighKey, HighKey padded to
// 30 characters with character 255), each in one row entry of LinesPerRow text lines that the
// caller's BuildRowProc builds from the record. The user moves the cursor row by row or page
// by page, jumps to the first or last record, scrolls the lines sideways, selects a record with
// Enter or the mouse, or leaves with Escape. On a shared fileblock the page is filled under the
// engine's read lock; key steps and record reads that meet a lock are repeated up to
// RetryCount (50) times, 30 ms apart; the user is told when the file is locked or the selected
// record has gone.
//
// Codes (posted through the window's error state, with the message, by BrowserError):
//   6000  construction: the window is too small for one row entry
//   6001  construction: the fileblock has no keys
//   6002  "Fatal error accessing data or index file"
//   6003  "No records found in requested range" (option 0400h shows an empty page instead)
//   26004 "Selected record no longer exists"
//   26005 "Lock error while reading selected record"
//   26006 "File is locked"
// While the locked state is set only sideways scrolling, help, quit, the mouse and the user
// commands keep working, until "+" or another refill succeeds. The empty state (no record in
// the range) makes the movement commands do nothing and Enter select at once.
//
// The window is a kit raw window with a command processor of its own. What a descendant may
// replace are the virtual operations below (a row's line, building a line, accepting a key,
// reading a record, the hooks, the beep); by default they call the function objects the caller
// set. Records are read as variable-length ones (at most 65,520 bytes): the caller's record
// buffer, which must hold that many, receives the record of a row when it is built and the
// selected record when one is chosen.
//
// Moving, zooming and resizing go through the kit window's MoveResize (Window().Zoom(), the
// drags of the frame's spots in Process, or MoveResize here): a new height gives a new number
// of page rows. Rows gained at the bottom are filled by the keys after the last row; when the
// page loses rows the entries move up so that the cursor row stays on the page with its record.
// The horizontal scroll bar on the bottom frame follows the column offset when the lines are
// wider than the window. With options 0040h and 0080h, each key thrown away after a failed
// scroll sounds the beep.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/retrying_access.h"
#include "platform/heap/heap.h"
#include "engine/browse_input.h"
#include "platform/kit/command_processor.h"
#include "platform/kit/raw_window.h"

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

namespace browser_cmd {
inline constexpr kit::Command kNone = 0, kTyped = 1, kSelect = 3, kQuit = 4, kDone = 5, kMouse = 6;
inline constexpr kit::Command kHome = 8, kEnd = 9, kLeft = 10, kRight = 11, kUp = 12, kDown = 13;
inline constexpr kit::Command kPageUp = 18, kPageDown = 19, kFirst = 22, kLast = 23, kHelp = 31;
inline constexpr kit::Command kRefresh = 119, kMousePress = 134, kMouseUp = 135;
inline constexpr kit::Command kUserFirst = 180, kUserLast = 199;
inline constexpr kit::Command kCtrlQ = kBrowseCtrlQ;   // the first key of a Ctrl-Q pair
}  // namespace browser_cmd

class RecordBrowser {
 public:
  struct RowEntry {
    std::string key;             // at most 30 characters
    std::int32_t ref = 0;        // 0: empty row
    std::int32_t length = 0;     // the length read; -1: the record was locked
    std::vector<std::string> lines;
  };
  using RowHook = std::function<void(std::int32_t ref, const RowEntry& row)>;
  // (line number from 1, record, record length, status (the reference, -1 locked), key, text)
  using BuildRowProc = std::function<void(int line, const void* record, std::int32_t length, std::int32_t status,
                                          const std::string& key, std::string& text)>;
  using KeyFilter = std::function<bool(std::int32_t ref, const std::string& key)>;

  static constexpr int kRetryCount = 50;
  static constexpr int kRetryWaitMs = 30;
  static constexpr int kScale = 32768;

  RecordBrowser(kit::Rect client, const kit::WindowColours& colours, std::uint32_t windowOptions, FileBlockHandle fb,
                int keyNumber, void* recordBuffer, int displayLines, int linesPerRow, int lineWidth,
                BrowseEngine& engine = DefaultBrowseEngine());
  virtual ~RecordBrowser();
  RecordBrowser(const RecordBrowser&) = delete;
  RecordBrowser& operator=(const RecordBrowser&) = delete;

  // 0 when usable; 6000, 6001, 8 (out of memory) or the kit's code.
  int InitStatus() const { return initStatus_; }

  void SetBuildRow(BuildRowProc proc) { buildRow_ = std::move(proc); }
  void SetCurrentRowHook(RowHook hook) { currentRowHook_ = std::move(hook); }
  void SetUserCommandHook(RowHook hook) { userCommandHook_ = std::move(hook); }
  void SetAfterDrawHook(std::function<void()> hook) { afterDrawHook_ = std::move(hook); }
  void SetKeyFilter(KeyFilter filter) { keyFilter_ = std::move(filter); }
  void SetRefreshPoll(std::function<bool()> poll) { refreshPoll_ = std::move(poll); }
  // What Beep does (empty: the bell of the current screen).
  void SetBeepProc(std::function<void()> proc) { beep_ = std::move(proc); }
  // The topic F1 asks the installed help procedure for.
  void SetHelpTopic(int topic) { helpTopic_ = topic; }
  void SetBrowseKeyNr(int key);
  // Stores the range (nothing when high is below low or while the loop runs) and marks the
  // page for refilling from its start.
  void SetKeyRange(const std::string& low, const std::string& high);
  void SetOptions(std::uint32_t set, std::uint32_t clear) { options_ = (options_ | set) & ~clear; }
  // The size of the caller's record buffer: a read copies no more than that (65,520 unless told).
  void SetRecordBufferSize(std::int32_t bytes) { readLimit_ = std::clamp<std::int32_t>(bytes, 4, kMaxVarRead); }
  std::uint32_t Options() const { return options_; }
  void AddExitCommand(kit::Command c) { exitCommands_.insert(c); }

  int CurrentRow() const { return currentRow_; }
  void CurrentKeyRef(std::string& key, std::int32_t& ref) const {
    key = currentKey_;
    ref = currentRef_;
  }
  void RebuildPage(int row);
  void RowDown();
  // Jumps to a key and reference (clamped into the range).
  void JumpTo(const std::string& key, std::int32_t ref);
  bool CheckSelectedRecord();
  const RowEntry& Row(int row) const { return rows_[static_cast<std::size_t>(row - 1)]; }
  int PageRows() const { return pageRows_; }
  int ColumnOffset() const { return columnOffset_; }

  // The command loop; returns the last command (3 select, 4 quit, -1 a kit error at the start).
  int Process();
  int LastCommand() const { return lastCommand_; }
  void Show();
  // New client corners through the kit window (false: refused, nothing changed).
  bool MoveResize(kit::Rect client) { return window_->MoveResize(client); }
  kit::RawWindow& Window() { return *window_; }
  kit::CommandProcessor& Commands() { return commands_; }
  // The error most recently reported by BrowserError (0: none since construction).
  int LastError() const { return lastError_; }
  const std::string& LastErrorMessage() const { return lastErrorMessage_; }

  // ---- What a descendant may replace
  // The stored text of a row's line (row and line from 1).
  virtual std::string GetRowLine(int row, int line) const;
  // 2816 while no key filter is set, else 2817.
  virtual std::uint16_t BrowserClassCode() const { return keyFilter_ ? 2817 : 2816; }
  virtual void TypedChar() {}
  virtual void ScrollLeft() { ScrollColumns(-columnStep_); }
  virtual void ScrollRight() { ScrollColumns(columnStep_); }
  virtual void AfterDraw();
  virtual void RowChanged();
  virtual void DrawRow(int row, bool highlighted);
  // Builds the row's lines from its record (read unless locked or option 0100h); false: a
  // fatal error was reported.
  virtual bool FillRow(int row, bool locked);
  // One line of a row; status is the row's reference, -1 for a record that could not be read.
  virtual void BuildLine(int line, const void* record, std::int32_t length, std::int32_t status, const RowEntry& row,
                         std::string& text);
  // A key outside the range counts as accepted; inside, the key filter decides.
  virtual bool AcceptKey(std::int32_t ref, const std::string& key) const;
  // A user command (180..199); without a hook the command is cleared.
  virtual void UserCommand(int& command);
  virtual bool NeedRefresh() { return refreshPoll_ && refreshPoll_(); }
  // Reads the variable-length record (lock retries); a deleted slot fails as no record.
  virtual void ReadRecord(std::int32_t ref, void* buffer, std::int32_t& length);
  // Releases the read lock (the engine's error state kept) and posts the code and message.
  virtual void BrowserError(int code, const char* message);
  virtual void Beep();

 private:
  // The kit window, re-laying the page when its size changes.
  class Frame final : public kit::RawWindow {
   public:
    Frame(RecordBrowser& owner, kit::Rect client, const kit::WindowColours& colours)
        : kit::RawWindow(client, colours, true), owner_(owner) {}
    bool MoveResize(kit::Rect client) override;
    kit::FrameSize MinimumFrame() const override;

   private:
    RecordBrowser& owner_;
  };

  // Engine steps with the lock retry; each leaves IsamOK / IsamError.
  template <class Call>
  void Retried(Call&& call);
  // The next (direction > 0) or previous key in the range that the filter accepts.
  void StepKey(std::string& key, std::int32_t& ref, int direction);
  void NextKey(std::string& key, std::int32_t& ref) { StepKey(key, ref, 1); }
  void PrevKey(std::string& key, std::int32_t& ref) { StepKey(key, ref, -1); }
  void FindKey(std::string& key, std::int32_t& ref, int direction);
  void TakeReadLock();
  void ReleaseReadLock();
  void EmptyPage();
  // The file was locked at the fill: the current key in row 1, marked, and "File is locked".
  void LockedPage();
  void ClearRows();
  void DrawPage();
  // The page brought to n rows, the cursor row kept on it.
  void AdjustPage(int n);
  void Resized();
  std::size_t RowBytes() const;
  void DrawHorizontalBar();
  // Throws the waiting keys away (each with a beep under option 0080h).
  void FlushKeys();
  void ScrollRows(int n);
  void CursorUp();
  void CursorDown();
  void PageMove(int direction);
  void EndJump(bool last);
  void ScrollColumns(int delta);
  void UpdateScrollBar();
  void AfterHook();
  void MouseAction(const kit::CommandEvent& ev, int& command);
  kit::Command ReadCommand(kit::CommandEvent& ev);
  int LastFilledRow() const;

  std::unique_ptr<Frame> window_;
  kit::CommandProcessor commands_;
  BrowseEngine& engine_;
  FileBlockHandle fb_;
  void* recordBuffer_;
  std::int32_t readLimit_ = kMaxVarRead;
  int browseKeyNr_ = 1;
  std::string lowKey_, highKey_, currentKey_;
  std::int32_t currentRef_ = 0;
  int retryCount_ = kRetryCount;
  std::vector<RowEntry> rows_;
  std::vector<heap::Block> rowMemory_;
  int pageRows_ = 1, displayLines_ = 1, linesPerRow_ = 1, lineWidth_ = 1;
  int displayLinesAsked_ = 0;   // 0: the window's height
  int currentRow_ = 1;
  int columnOffset_ = 0;
  std::uint32_t options_ = browser_opt::kDefaults;
  int helpTopic_ = 0;
  int columnStep_ = 1, rowStep_ = 1, scrollClickStep_ = 10;
  int lastPageRows_ = 0, lastWidth_ = 0;
  std::int32_t scrollBase_ = -1, scrollTop_ = 0;
  kit::ColourPair textColours_, selectedColours_;
  bool readLockHeld_ = false;
  int lastCommand_ = 0;
  int lastError_ = 0;
  std::string lastErrorMessage_;
  std::set<kit::Command> exitCommands_;
  BuildRowProc buildRow_;
  RowHook currentRowHook_, userCommandHook_;
  std::function<void()> afterDrawHook_;
  KeyFilter keyFilter_;
  std::function<bool()> refreshPoll_;
  std::function<void()> beep_;
  int initStatus_ = 0;
};

}  // namespace lettrium::engine
