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
// The browser is cut in two: the page (engine/record_page.h: the rows, the engine steps with
// their lock retry, the rebuild, scrolling, the cursor and jumps, with its invariants) and,
// here, the window over it: a kit raw window with a command processor of its own, drawing,
// the scroll bars, the mouse, resizing and the command loop. What a descendant may replace
// are the page's row operations (a row's line, filling a row, building a line, accepting a
// key, reading a record) and the virtual operations below (the hooks, the beep); by default
// they call the function objects the caller set. Records are read as variable-length ones (at
// most 65,520 bytes): the caller's record buffer, which must hold that many, receives the
// record of a row when it is built and the selected record when one is chosen.
//
// The engine's result (IsamOK / IsamError) is set by the public entries alone (Process, Show,
// a resize, and the page's entries): the operations inside return their codes. A caller's hook
// sees a clear engine state; an engine failure it leaves (above class 1) ends the loop with
// 6002.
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

#include "engine/browse_input.h"
#include "engine/record_page.h"
#include "platform/kit/command_processor.h"
#include "platform/kit/raw_window.h"

namespace lettrium::engine {

namespace browser_cmd {
inline constexpr kit::Command kNone = 0, kTyped = 1, kSelect = 3, kQuit = 4, kDone = 5, kMouse = 6;
inline constexpr kit::Command kHome = 8, kEnd = 9, kLeft = 10, kRight = 11, kUp = 12, kDown = 13;
inline constexpr kit::Command kPageUp = 18, kPageDown = 19, kFirst = 22, kLast = 23, kHelp = 31;
inline constexpr kit::Command kRefresh = 119, kMousePress = 134, kMouseUp = 135;
inline constexpr kit::Command kUserFirst = 180, kUserLast = 199;
inline constexpr kit::Command kCtrlQ = kBrowseCtrlQ;   // the first key of a Ctrl-Q pair
}  // namespace browser_cmd

// The window and the command loop over the page (engine/record_page.h).
class RecordBrowser : public RecordPage {
 public:
  using RowHook = std::function<void(std::int32_t ref, const RowEntry& row)>;

  static constexpr int kScale = 32768;

  RecordBrowser(kit::Rect client, const kit::WindowColours& colours, std::uint32_t windowOptions, FileBlockHandle fb,
                int keyNumber, void* recordBuffer, int displayLines, int linesPerRow, int lineWidth,
                BrowseEngine& engine = DefaultBrowseEngine());
  ~RecordBrowser() override;

  // 0 when usable; 6000, 6001, 8 (out of memory) or the kit's code.
  int InitStatus() const { return initStatus_; }

  void SetCurrentRowHook(RowHook hook) { currentRowHook_ = std::move(hook); }
  void SetUserCommandHook(RowHook hook) { userCommandHook_ = std::move(hook); }
  void SetAfterDrawHook(std::function<void()> hook) { afterDrawHook_ = std::move(hook); }
  void SetRefreshPoll(std::function<bool()> poll) { refreshPoll_ = std::move(poll); }
  // What Beep does (empty: the bell of the current screen).
  void SetBeepProc(std::function<void()> proc) { beep_ = std::move(proc); }
  // The topic F1 asks the installed help procedure for.
  void SetHelpTopic(int topic) { helpTopic_ = topic; }
  // Stores the range (nothing when high is below low or while the loop runs) and marks the
  // page for refilling from its start.
  void SetKeyRange(const std::string& low, const std::string& high) {
    if (StoreKeyRange(low, high)) scrollBase_ = -1;
  }
  void AddExitCommand(kit::Command c) { exitCommands_.insert(c); }
  int ColumnOffset() const { return columnOffset_; }

  // The command loop; returns the last command (3 select, 4 quit, -1 a kit error at the start,
  // 134 a mouse press outside the window: the click is the owner's, LastMouse() tells where).
  // The engine's result is that of the last page operation the loop ran.
  int Process();
  int LastCommand() const { return lastCommand_; }
  const kit::CommandEvent& LastMouse() const { return lastMouse_; }
  // Draws the window and its page (refilled when marked); the engine's result is the fill's.
  void Show();
  // New client corners through the kit window (false: refused, nothing changed).
  bool MoveResize(kit::Rect client) { return window_->MoveResize(client); }
  kit::RawWindow& Window() { return *window_; }
  kit::CommandProcessor& Commands() { return commands_; }
  // The error most recently reported by BrowserError (0: none since construction).
  int LastError() const { return lastError_; }
  const std::string& LastErrorMessage() const { return lastErrorMessage_; }

  // ---- What a descendant may replace (besides the page's row operations)
  // 2816 while no key filter is set, else 2817.
  virtual std::uint16_t BrowserClassCode() const { return HasKeyFilter() ? 2817 : 2816; }
  virtual void TypedChar() {}
  virtual void ScrollLeft() { ScrollColumns(-columnStep_); }
  virtual void ScrollRight() { ScrollColumns(columnStep_); }
  virtual void AfterDraw();
  virtual void RowChanged();
  void DrawRow(int row, bool highlighted) override;
  // A user command (180..199); without a hook the command is cleared.
  virtual void UserCommand(int& command);
  virtual bool NeedRefresh() { return refreshPoll_ && refreshPoll_(); }
  // Releases the read lock (the engine's error state kept) and posts the code and message.
  void BrowserError(int code, const char* message) override;
  virtual void Beep();

 protected:
  bool Interrupted() const override { return window_->PendingError() != 0; }
  void KeepRunning() override { (void)window_->TakeError(); }
  void ScrollFailed() override;
  IsamCode RefillShown() override;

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

  // Refills the page when marked, then draws it; returns the fill's result.
  IsamCode DrawPage();
  IsamCode ShowPage();
  IsamCode Resized();
  void DrawHorizontalBar();
  // Throws the waiting keys away (each with a beep under option 0080h).
  void FlushKeys();
  void ScrollColumns(int delta);
  void UpdateScrollBar();
  // Runs a caller's hook; an engine failure it leaves (above class 1) is reported as fatal.
  template <class Hook>
  void RunHook(Hook&& hook);
  // Returns the page operation's result, if the command ran one.
  void MouseAction(const kit::CommandEvent& ev, int& command, IsamCode& result);
  kit::Command ReadCommand(kit::CommandEvent& ev);

  std::unique_ptr<Frame> window_;
  kit::CommandProcessor commands_;
  int displayLines_ = 1;
  int displayLinesAsked_ = 0;   // 0: the window's height
  int columnOffset_ = 0;
  int helpTopic_ = 0;
  int columnStep_ = 1, scrollClickStep_ = 10;
  int lastPageRows_ = 0, lastWidth_ = 0;
  std::int32_t scrollBase_ = -1, scrollTop_ = 0;
  kit::ColourPair textColours_, selectedColours_;
  int lastCommand_ = 0;
  kit::CommandEvent lastMouse_;   // the press outside the window that ended the loop
  int lastError_ = 0;
  std::string lastErrorMessage_;
  std::set<kit::Command> exitCommands_;
  RowHook currentRowHook_, userCommandHook_;
  std::function<void()> afterDrawHook_;
  std::function<bool()> refreshPoll_;
  std::function<void()> beep_;
  int initStatus_ = 0;
};

}  // namespace lettrium::engine
