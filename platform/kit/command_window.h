// platform/kit/command_window.h: a framed window that scrolls through lines and reads its keys
// through a key table of its own.
//
// A descendant gives the lines (LineCount, LineText, lines counted from 1) and may act on
// commands first (HandleCommand). The window keeps the first line shown and the horizontal
// offset: Up and Down scroll a line, PgUp and PgDn a page, Home and End go to the first and
// last page, Left and Right move the text sideways (up to LongestLine). Process ends with
// quit (4, Escape, the close spot), select (3, Enter) or one of its exit commands, and leaves
// the window shown. The vertical scroll bar on the right frame follows the first line shown.
// The frame's spots work as in every kit window: the move bar drags the window, the zoom spot
// zooms it and the resize spot drags its lower-right corner (see raw_window.h); the window
// then shows as many lines as it has rows, keeping its first line where it can. A descendant
// that lays out more than the lines replaces MoveResize, calling this one first.
#pragma once

#include <string>
#include <vector>

#include "platform/kit/command_processor.h"
#include "platform/kit/raw_window.h"

namespace lettrium::kit {

class CommandWindow : public RawWindow {
 public:
  CommandWindow(Rect client, const WindowColours& colours);

  virtual int LineCount() const = 0;
  virtual std::string LineText(int line) const = 0;
  // The width the text may scroll to; the client width by default.
  virtual int LongestLine() const { return ClientWidth(); }

  Command Process();
  Command LastCommand() const { return lastCommand_; }
  void AddExitCommand(Command command) { exitCommands_.push_back(command); }
  CommandProcessor& Commands() { return commands_; }
  int TopLine() const { return top_; }
  int HOffset() const { return hOffset_; }
  // Makes `line` the first line shown (kept within the lines there are).
  void ScrollTo(int line);
  void Draw() override;
  void DrawLines();
  // Moves or resizes, then keeps the first line and the offset within what the new size shows.
  bool MoveResize(Rect client) override;

 protected:
  // A command before the window's own handling; true: taken.
  virtual bool HandleCommand(const CommandEvent&) { return false; }

 private:
  int LastTop() const;

  CommandProcessor commands_;
  std::vector<Command> exitCommands_;
  Command lastCommand_ = cmd::kNone;
  int top_ = 1;
  int hOffset_ = 0;
};

}  // namespace lettrium::kit
