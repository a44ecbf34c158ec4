// platform/kit/video.h: the kit's door to the screen, the keyboard and the mouse.
//
// The only kit unit that calls platform/screen. Columns and rows count from 1, as the kit's
// callers count them; a cell outside the screen is ignored when written and blank when read.
// Input arrives as events: a BIOS key word, or a mouse press, release or move at a cell. A
// request to end the program (a signal, a finished test script) arrives as Escape, so that
// every modal loop ends by its normal path.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/screen/screen.h"

namespace lettrium::kit {

using Cell = screen::Cell;

int ScreenCols();
int ScreenRows();
bool MonoScreen();

Cell GetCell(int col, int row);
void PutCell(int col, int row, Cell cell);
// Writes text across from (col, row); characters past the right edge are dropped.
void PutText(int col, int row, std::string_view text, std::uint8_t attr);
// Writes text downwards from (col, row).
void PutTextDown(int col, int row, std::string_view text, std::uint8_t attr);
void FillRect(int left, int top, int right, int bottom, Cell cell);

void GotoXY(int col, int row);
void HideCursor();
void NormalCursor();

// Sends what changed to the terminal; the kit calls it before it waits for input.
void Present();
// Rings the screen's bell.
void Bell();

enum class InputKind { kNone, kKey, kMousePress, kMouseRelease, kMouseMove };
struct InputEvent {
  InputKind kind = InputKind::kNone;
  std::uint16_t key = 0;   // the BIOS key word of a key event
  int col = 0, row = 0;    // the cell of a mouse event
  bool pasted = false;     // a key of a pasted text (see screen::Event)
};

// The next event if one is waiting, else an event of kind kNone.
InputEvent PollInput();
// The next event without taking it.
InputEvent PeekInput();
// Presents the screen and waits for the next event.
InputEvent WaitInput();
// True while the mouse's left button is down (as far as the events have told).
bool MouseButtonDown();
// Waits ms milliseconds (the explode animation's step).
void Sleep(int ms);
// The break flag of Ctrl-Break / SIGINT, as the screen reports it.
bool BreakPressed();

}  // namespace lettrium::kit
