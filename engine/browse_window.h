// engine/browse_window.h: a framed window showing a page of browse rows, one screen line a row.
//
// The current row is highlighted; a header line may stand above the rows and a footer line
// below them; a vertical scroll bar on the right frame follows the current row's place in the
// whole index (scale 63), a horizontal one on the bottom frame the text offset (0..255 minus the
// width). Keys and the mouse move the highlight, page, jump to the first or last page, scroll
// the text sideways, refresh the page ("+") and select a row. On an engine that runs with a
// network the page is re-read by itself after RefreshDelayMs without input, so that records
// added, changed or deleted by other stations appear; it is redrawn only when a row changed.
// Process returns when the user selects (3), quits (4), or gives another exit command.
//
// The class is abstract: BuildRow (a row's text from the record in the record buffer and the
// row's status) and TypedLetter come from a descendant. The window is made of a kit raw window
// and a command processor of its own. Moving, zooming and resizing go through the raw window's
// MoveResize (Window().Zoom(), Window().DragResize(...), or MoveResize here): when the height
// changed the rows are laid out again and grown or shrunk to the lines there are, then the
// window is redrawn. The frame never gets lower than the title lines and one row need.
//
// Construction fails (InitStatus() not 0) when the rows cannot be allocated (8, out of memory)
// or the kit refuses the corners (its code). A failed page operation leaves the page invalid,
// goes to PageError and shows what the page holds; the scroll bar then shows position 0.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "engine/browse_rows.h"
#include "engine/browse_input.h"
#include "platform/kit/command_processor.h"
#include "platform/kit/raw_window.h"

namespace lettrium::engine {

// Commands of the browse windows.
namespace browse_cmd {
inline constexpr kit::Command kNone = 0, kTyped = 1, kSelect = 3, kQuit = 4, kDone = 5, kClick = 6;
inline constexpr kit::Command kHome = 8, kEnd = 9, kLeft = 10, kRight = 11, kUp = 12, kDown = 13;
inline constexpr kit::Command kLeft10 = 16, kRight10 = 17, kPageUp = 18, kPageDown = 19;
inline constexpr kit::Command kFirst = 22, kLast = 23, kHelp = 31;
inline constexpr kit::Command kMousePress = 134, kMouseMove = 135, kRefresh = 199;
inline constexpr kit::Command kCtrlQ = kBrowseCtrlQ;   // the first key of a Ctrl-Q pair
}  // namespace browse_cmd

// Hot codes of the scroll bars (frame coordinates).
namespace browse_hot {
inline constexpr int kUpArrow = 1, kDownArrow = 2, kLeftArrow = 3, kRightArrow = 4, kTrack = 5;
}

// Window options.
inline constexpr std::uint32_t kFrameClickEnds = 0x200;   // a click on the frame ends Process

class BrowseWindow : public BrowseRowsOwner {
 public:
  static constexpr int kVScrollScale = 63;
  static constexpr int kRefreshPollMs = 10;

  BrowseWindow(kit::Rect client, const kit::WindowColours& colours, FileBlockHandle fb, int stringCount,
               int rowsAllocated, int keyNumber, const std::string& lowKey, const std::string& highKey,
               const std::string& header, const std::string& footer, void* recordBuffer, bool varLength,
               std::uint32_t options, BrowseEngine& engine = DefaultBrowseEngine());
  ~BrowseWindow() override;
  BrowseWindow(const BrowseWindow&) = delete;
  BrowseWindow& operator=(const BrowseWindow&) = delete;

  // 0 when the window is usable; 8 out of memory for the rows; else the kit's code.
  int InitStatus() const { return initStatus_; }

  // Positions the page at a key and reference, the current row staying on its line. The first
  // operation after construction.
  void GoToKey(const std::string& key, std::int32_t ref);
  void SetTitles(const std::string& header, const std::string& footer);
  void SetRefreshDelay(std::uint32_t ms) { refreshDelayMs_ = ms; }
  // Reads the current row's record into the record buffer (lock retries); same: its text is
  // still the one shown.
  int ReadCurrent(bool& same);
  int KeyNumber() const { return rows_->KeyNumber(); }
  void SetKeyNumber(int key) { rows_->SetKeyNumber(key); }
  std::int32_t CurrentRef() const { return rows_->CurrentRowRef(); }
  // The command loop; returns the last command (3 select, 4 quit, ...).
  kit::Command Process();
  kit::Command LastCommand() const { return lastCommand_; }
  int LastHotCode() const { return lastHot_; }
  void AddExitCommand(kit::Command c) { exitCommands_.insert(c); }
  void SetHelpTopic(int topic) { helpTopic_ = topic; }
  // Moves and resizes the window to new client corners; the rows follow its height. False:
  // the kit refused the corners, nothing changed.
  bool MoveResize(kit::Rect client) { return window_->MoveResize(client); }
  void Draw();
  void Erase();
  bool IsShown() const { return window_ && window_->IsShown(); }

  BrowseRows& Rows() { return *rows_; }
  kit::RawWindow& Window() { return *window_; }
  kit::CommandProcessor& Commands() { return commands_; }
  int VisibleRows() const { return visibleRows_; }
  int FirstRowLine() const { return firstRowLine_; }
  int HScrollLimit() const { return hScrollLimit_; }
  int HOffset() const { return hOffset_; }

  // ---- What a descendant may change
  int BuildRow(BrowseRow& row) override = 0;
  virtual void TypedLetter() {}
  virtual void BeforeCommand() {}
  virtual void AfterCommand() {}
  virtual bool PageValid() { return rows_->PageValid(); }
  virtual bool NeedRefresh();

 protected:
  void DrawRow(int row, bool highlighted);
  void DrawContents();
  void UpdateVerticalBar();
  void UpdateHorizontalBar();

 private:
  // The kit window, laying the rows out again when its size changes.
  class Frame final : public kit::RawWindow {
   public:
    Frame(BrowseWindow& owner, kit::Rect client, const kit::WindowColours& colours)
        : kit::RawWindow(client, colours, true), owner_(owner) {}
    bool MoveResize(kit::Rect client) override;
    kit::FrameSize MinimumFrame() const override;

   private:
    BrowseWindow& owner_;
  };

  void MakeWindow(kit::Rect client);
  void Resized(int oldHeight);
  void LayoutRows();
  void FitRows();
  void DrawHorizontalBar();
  void Redraw();
  void SetHOffset(int offset);
  void RowDown();
  void RowUp();
  void PageMove(bool down);
  void EndPage(bool last);
  // Turns a mouse event into a command (0: nothing more to do); may end the loop.
  kit::Command HandleMouse(const kit::CommandEvent& ev, bool& done);
  kit::Command ReadCommand(kit::CommandEvent& ev);

  std::unique_ptr<Frame> window_;
  kit::WindowColours colours_;
  std::uint32_t options_;
  kit::CommandProcessor commands_;
  std::unique_ptr<BrowseRows> rows_;
  std::uint16_t browseOptions_ = 1;   // 1: a click on the current row selects; 2: no refresh wait
  int visibleRows_ = 1;
  int hScrollLimit_ = 0;
  int firstRowLine_ = 1;
  int hOffset_ = 0;
  kit::ColourPair textColours_, currentColours_, headerColours_;
  std::string header_, footer_;
  std::uint32_t refreshDelayMs_ = 0;   // 0: no refresh
  kit::Command lastCommand_ = browse_cmd::kDone;
  int lastHot_ = 0;
  int helpTopic_ = 0;
  int pressedRow_ = 0;                 // the current row when the mouse went down
  std::set<kit::Command> exitCommands_;
  int initStatus_ = 0;
};

}  // namespace lettrium::engine
