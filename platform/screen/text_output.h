// platform/screen/text_output.h: the run time's text output window on the active screen.
//
// A rectangle of the screen (the text window, 1-based and inclusive like the corners of the
// program's windows) into which characters are written at the cursor in the current text
// attribute, wrapping at its right edge and scrolling it up at its bottom. Coordinates given to
// GotoXY and returned by WhereX/WhereY are relative to the window, from 1.
//
// REQUIRES for every call: screen::Current() is set. The state (window, attribute) is one per
// program, as the run time had it; `ResetTextOutput` gives the whole screen and attribute 07h.
#pragma once

#include <cstdint>
#include <string_view>

namespace lettrium::screen {

// Whole screen of the active screen, attribute 07h, cursor unchanged.
void ResetTextOutput();

// Sets the text window; ignored when the corners are not inside the screen or are crossed.
// The cursor goes to the window's top left.
void TextWindow(int left, int top, int right, int bottom);
int WindowLeft();
int WindowTop();
int WindowRight();
int WindowBottom();

std::uint8_t TextAttr();
void SetTextAttr(std::uint8_t attr);
// Foreground 0..15; a value above 15 also sets blink (the low four bits are the colour).
void TextColor(int colour);
// Background 0..7.
void TextBackground(int colour);

// Fills the window with blanks in the text attribute; cursor to its top left.
void ClrScr();
// Blanks from the cursor to the window's right edge.
void ClrEol();
// Moves the cursor inside the window (1-based); ignored outside it.
void GotoXY(int x, int y);
int WhereX();
int WhereY();

// Writes at the cursor: CR to column 1, LF one row down (scrolling at the bottom), BS one
// column back, BEL ignored; other characters as they are (CP437), wrapping at the right edge.
void WriteChar(std::uint8_t ch);
void WriteText(std::string_view cp437);

// Inserts a blank line at the cursor row (the rows below move down, the window's last row is
// lost); deletes the cursor row (the rows below move up, a blank row enters at the bottom).
void InsLine();
void DelLine();

}  // namespace lettrium::screen
