// platform/kit/command_window.cpp: scrolling lines under a key table.
#include "platform/kit/command_window.h"

#include <algorithm>

namespace lettrium::kit {

// Runs a read-and-scroll loop over text that a descendant supplies a line at a time. Process
// draws, waits for a command, offers it to HandleCommand, then to the exit commands, and only then
// acts on it by changing top_ or hOffset_. DrawLines turns those two numbers into the visible
// cells and sets the scroll bar from top_. Line numbers and rows count from 1, while hOffset_
// counts from 0.
CommandWindow::CommandWindow(Rect client, const WindowColours& colours)
    : RawWindow(client, colours, true), commands_(CommandProcessor::DialogTable()) {
  // LineCount is pure virtual here, so the real range has to wait for DrawLines.
  SetScrollBar(1, 1);
}

// The top line that puts the last line on the bottom row: 30 lines in 10 rows give 21. Text
// shorter than the window gives 1.
int CommandWindow::LastTop() const { return std::max(1, LineCount() - ClientHeight() + 1); }

void CommandWindow::ScrollTo(int line) {
  top_ = std::clamp(line, 1, LastTop());
  if (IsShown()) DrawLines();
}

void CommandWindow::Draw() {
  RawWindow::Draw();
  DrawLines();
}

void CommandWindow::DrawLines() {
  const std::uint8_t attr = TextAttr();
  for (int row = 1; row <= ClientHeight(); ++row) {
    const int line = top_ + row - 1;
    std::string text = line <= LineCount() ? LineText(line) : std::string();
    text = hOffset_ < static_cast<int>(text.size()) ? text.substr(static_cast<std::size_t>(hOffset_)) : std::string();
    // The resize both cuts and pads, so each row is written at full width and covers what stood
    // there before.
    text.resize(static_cast<std::size_t>(ClientWidth()), ' ');
    WriteClient(row, 1, text, attr);
  }
  SetScrollBar(1, LastTop());
  SetScrollPos(top_);
}

bool CommandWindow::MoveResize(Rect client) {
  if (!RawWindow::MoveResize(client)) return false;
  hOffset_ = std::clamp(hOffset_, 0, std::max(0, LongestLine() - ClientWidth()));
  top_ = std::clamp(top_, 1, LastTop());
  if (IsShown()) DrawLines();
  return true;
}

Command CommandWindow::Process() {
  if (!IsShown()) Draw();
  for (;;) {
    DrawLines();
    HideCursor();
    const CommandEvent ev = commands_.Next();
    lastCommand_ = ev.command;
    // A command taken here never reaches the exit list, so a descendant can hold back even quit.
    if (HandleCommand(ev)) continue;
    if (std::find(exitCommands_.begin(), exitCommands_.end(), ev.command) != exitCommands_.end()) return ev.command;
    const int page = ClientHeight();
    const int maxOffset = std::max(0, LongestLine() - ClientWidth());
    switch (ev.command) {
      case cmd::kQuit:
      case cmd::kError:
        return ev.command;
      case cmd::kEnter:
        lastCommand_ = cmd::kAccept;
        return cmd::kAccept;
      case cmd::kUp: ScrollTo(top_ - 1); break;
      case cmd::kDown: ScrollTo(top_ + 1); break;
      case cmd::kPageUp: ScrollTo(top_ - page); break;
      case cmd::kPageDown: ScrollTo(top_ + page); break;
      case cmd::kHome: ScrollTo(1); break;
      case cmd::kEnd: ScrollTo(LastTop()); break;
      // Just the number changes here; the DrawLines at the top of the loop shows the shift.
      case cmd::kLeft: hOffset_ = std::max(0, hOffset_ - 1); break;
      case cmd::kRight: hOffset_ = std::min(maxOffset, hOffset_ + 1); break;
      case cmd::kMouseSel:
        switch (HotSpotAt(ev.col, ev.row)) {
          case hot::kClose:
            lastCommand_ = cmd::kQuit;
            return cmd::kQuit;
          case hot::kMove: DragMove(commands_, ev); break;
          case hot::kResize: DragResize(commands_, ev); break;
          case hot::kZoom:
            WaitRelease(commands_);
            Zoom();
            break;
          default: break;
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace lettrium::kit
