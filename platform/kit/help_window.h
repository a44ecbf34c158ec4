// platform/kit/help_window.h: the help windows, plain and scrolling, with their topic index.
//
// A help window reads a help file (see help_file.h) and shows one topic at a time: an
// optional topic header (the topic's name, centred in a header of a given width on the first
// client row), then the topic's lines. Cross-references are shown in the cross-reference
// colour, the highlighted one in the selected cross-reference colour. The help file's header
// flag says which of the two classes the program should use:
//   - HelpWindow, the plain one, shows the text a page at a time: PgDn and PgUp turn pages,
//     Home and End go to the first and last page; lines longer than the window are cut;
//   - ScrollingHelpWindow scrolls the text by lines (Up, Down, PgUp, PgDn, Home, End) and by
//     columns (Left, Right), with a scroll bar on the bottom frame edge as well.
// In both, Tab and Shift-Tab (and, in the plain window, Up, Down, Left and Right) move the
// highlight to the next and previous cross-reference, bringing it into view.
//
// The topic index is a window of its own at the same corners, listing the names of every
// topic in alphabetical order (letters without regard to case); it is shown on Shift-F1, and
// in place of a topic the file does not hold. In it the cursor keys move the highlight and a
// typed letter moves it to the next name beginning with that letter; Escape (or its close
// spot) takes it away again, back to the topic (before any topic was shown they end Process
// as over a topic).
//
// Process runs the window until one of:
//   - select (kHelpSelect): Enter on a highlighted cross-reference or an index entry, or a
//     click on one; SelectedTopic() tells which topic, which the caller shows with ShowTopic
//     before it calls Process again (the window stays on the screen);
//   - Escape (kQuit), over a topic; or a click on the close spot (hot::kClose) of either
//     frame, which also empties the queue of pushed events (kQuit, LastHotSpot() kClose);
//   - done (kHelpDone), which the program may push.
// Alt-F1 goes back to the topic shown before, without leaving Process. On either frame a drag
// on the move bar (hot::kMove) moves the window within its move limits, a click on the zoom
// spot (hot::kZoom) zooms it and a drag on the resize spot (hot::kResize) resizes it (see
// raw_window.h); the index always stands at the window's corners, and the text shows as much
// of the topic as the new size holds, from the page (or line) it was on. A size the kit
// refuses for lack of memory is reported through the error procedure and the window goes on
// at its old size. A click on a scroll bar's arrow scrolls by a step, on its track by a page.
// F1 calls the help procedure with the window's own help topic (see command_processor.h).
//
// Frames are left plain: the program decorates the window's frame (Frame is the window
// itself) and the index's (IndexWindow) with its headers, marks and hot spots. Both get a
// scroll bar on their right edge.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/command_processor.h"
#include "platform/kit/help_file.h"
#include "platform/kit/raw_window.h"

namespace lettrium::kit {

namespace cmd {
inline constexpr Command kHelpSelect = 40;     // Enter, a click on a cross-reference or index entry
inline constexpr Command kHelpIndex = 41;      // Shift-F1
inline constexpr Command kHelpPrevious = 42;   // Alt-F1
inline constexpr Command kHelpDone = 43;       // pushed by the program
}  // namespace cmd

// Help colours: text kHelpA, topic header kHelpB, the index highlight kHelpC, cross-references
// kXref and kSelXref, frames kFrame, scroll bars kScrollBar and kSlider.
WindowColours DefaultHelpColours();

class HelpWindow : public RawWindow {
 public:
  // Reads the help file at a DOS path and places the window and its index at the client
  // corners (framed). A file that cannot be read or checked leaves its code (a DOS error or
  // kErrHelp*, see help_file.h) in PendingError(), as do corners that do not fit
  // (kErrBadCoordinates); the window then shows nothing and Process returns kError.
  // topicHeaderWidth 0: no topic header.
  HelpWindow(Rect client, const WindowColours& colours, std::string_view helpPath, int topicHeaderWidth = 0);

  // The index's window, for decorating its frame.
  RawWindow& IndexWindow() { return index_; }
  const HelpFile& File() const { return file_; }
  CommandProcessor& Commands() { return commands_; }
  void SetHelpTopic(int topic) { ownTopic_ = topic; }

  // Shows a topic from its start, its first cross-reference highlighted, and remembers the
  // one shown before (for Alt-F1). A number the file does not hold shows the index and
  // returns false, as does an unusable window.
  bool ShowTopic(int number);
  // The topic shown, 0 before any.
  int CurrentTopic() const { return current_; }
  // The topic the last kHelpSelect chose.
  int SelectedTopic() const { return selected_; }
  bool IndexShown() const { return indexShown_; }
  // The name of the highlighted index entry ("" when the index is empty).
  std::string IndexHighlight() const;
  int LastHotSpot() const { return lastHotSpot_; }

  Command Process();
  void Draw() override;
  // Takes the index away first (it stands over the window), then the window: the screen
  // beneath is as it was before the window was drawn.
  void Erase() override;
  // Moves or resizes the window and its index together; true when both have the corners.
  bool MoveResize(Rect client) override;
  // Large enough for the index's frame as well.
  FrameSize MinimumFrame() const override;

 protected:
  int TextRows() const;     // client rows for the text
  int FirstTextRow() const { return topicHeaderWidth_ > 0 ? 2 : 1; }
  const HelpTopic* Topic() const;
  // Moves through the text for a command; false when the command is not a movement.
  virtual bool Navigate(Command c);
  // Makes the highlighted cross-reference visible.
  virtual void Reveal();
  virtual void DrawScrollBars();
  // A click on a scroll bar: towards the start (back) or the end, by a step (on an arrow) or
  // a page (on the track).
  virtual void BarClick(bool vertical, bool back, bool arrow);
  // After a size change: the text stays on its page (or line), within what the topic holds.
  virtual void KeepInView();
  // Highlights the first visible cross-reference unless the highlighted one is visible.
  void HighlightVisible();
  bool XrefVisible(int xref) const;
  void StepXref(int step);

  int top_ = 0;        // first line shown, from 0
  int left_ = 0;       // first column shown, from 0 (the plain window keeps it 0)
  int selXref_ = -1;   // highlighted cross-reference of the topic, -1: none

 private:
  void RenderText();
  void RenderIndex();
  void ShowIndex();
  void HideIndex();
  void ShowPrevious();
  bool IndexNavigate(const CommandEvent& ev);
  Command Mouse(const CommandEvent& ev);

  HelpFile file_;
  RawWindow index_;
  CommandProcessor commands_;
  int topicHeaderWidth_;
  int current_ = 0;
  int selected_ = 0;
  int ownTopic_ = 0;
  std::vector<int> history_;         // topics shown before, the latest last
  std::vector<int> indexOrder_;      // file indexes of the topics in the index's order
  int indexSel_ = 0, indexTop_ = 0;  // highlighted and first shown entry of the index
  bool indexShown_ = false;
  int lastHotSpot_ = hot::kNone;
};

class ScrollingHelpWindow final : public HelpWindow {
 public:
  using HelpWindow::HelpWindow;

 protected:
  bool Navigate(Command c) override;
  void Reveal() override;
  void DrawScrollBars() override;
  void BarClick(bool vertical, bool back, bool arrow) override;
  void KeepInView() override;

 private:
  int MaxLineLength() const;
};

}  // namespace lettrium::kit
