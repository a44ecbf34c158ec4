// platform/screen/text_output.cpp: the text output window.
#include "platform/screen/text_output.h"

#include <algorithm>

#include "platform/screen/screen.h"

namespace lettrium::screen {
namespace {

// Window edges are 1-based and inclusive, while the Screen calls take 0-based rows and columns,
// hence the "- 1" at each call.
struct TextState {
  int left = 1, top = 1, right = kColumns, bottom = 25;   // 1-based, inclusive
  std::uint8_t attr = kNormalAttr;
};
TextState g_text;

// The window, limited to the active screen (a line mode switch may have shrunk it).
void Clip(Screen& s) {
  // The narrowing stays in g_text: a screen that grows again does not widen the window until
  // TextWindow or ResetTextOutput runs. A window of rows 30..40 on 25 rows becomes 25..25.
  g_text.bottom = std::min(g_text.bottom, s.Rows());
  g_text.top = std::min(g_text.top, g_text.bottom);
}

void BlankRow(Screen& s, int row) {   // row 1-based on the screen
  s.Fill(row - 1, g_text.left - 1, 1, g_text.right - g_text.left + 1, Cell{' ', g_text.attr});
}

void CopyRow(Screen& s, int from, int to) {   // 1-based screen rows, inside the window
  for (int c = g_text.left; c <= g_text.right; ++c) s.Put(to - 1, c - 1, s.At(from - 1, c - 1));
}

void ScrollUp(Screen& s, int fromRow) {   // rows fromRow+1..bottom move up by one
  // Runs downwards so that each row is read before it is overwritten.
  for (int r = fromRow; r < g_text.bottom; ++r) CopyRow(s, r + 1, r);
  BlankRow(s, g_text.bottom);
}

}  // namespace

void ResetTextOutput() {
  g_text = TextState{};
  // Without a current screen the default of 25 rows stands.
  if (Screen* s = Current()) g_text.bottom = s->Rows();
}

void TextWindow(int left, int top, int right, int bottom) {
  Screen& s = Video();
  // A bad rectangle is refused whole: the old window and the cursor stay.
  if (left < 1 || top < 1 || right > kColumns || bottom > s.Rows() || left > right ||
      top > bottom)
    return;
  g_text.left = left;
  g_text.top = top;
  g_text.right = right;
  g_text.bottom = bottom;
  s.SetCursor(top - 1, left - 1);
}

int WindowLeft() { return g_text.left; }
int WindowTop() { return g_text.top; }
int WindowRight() { return g_text.right; }
int WindowBottom() { return g_text.bottom; }

std::uint8_t TextAttr() { return g_text.attr; }
void SetTextAttr(std::uint8_t attr) { g_text.attr = attr; }

void TextColor(int colour) {
  // Keeps the background and sets blink afresh: 30 on attribute 17h gives 1Eh plus kBlinkBit,
  // while a colour of 0..15 clears blink.
  g_text.attr = static_cast<std::uint8_t>((g_text.attr & 0x70) | (colour & 0x0F) |
                                          (colour > 15 ? kBlinkBit : 0));
}

void TextBackground(int colour) {
  g_text.attr = static_cast<std::uint8_t>((g_text.attr & 0x8F) | ((colour & 0x07) << 4));
}

void ClrScr() {
  Screen& s = Video();
  Clip(s);
  for (int r = g_text.top; r <= g_text.bottom; ++r) BlankRow(s, r);
  s.SetCursor(g_text.top - 1, g_text.left - 1);
}

void ClrEol() {
  Screen& s = Video();
  const int row = s.CursorRow();
  // The 0-based c stops below the 1-based right edge, so with right = 80 the last cell blanked is
  // 79. The cursor does not move.
  for (int c = s.CursorCol(); c < g_text.right; ++c) s.Put(row, c, Cell{' ', g_text.attr});
}

void GotoXY(int x, int y) {
  Screen& s = Video();
  Clip(s);
  // x and y count from the window's corner: with left = 10, x = 1 is screen column 10, passed on
  // as 9.
  const int col = g_text.left + x - 1, row = g_text.top + y - 1;
  if (x < 1 || y < 1 || col > g_text.right || row > g_text.bottom) return;
  s.SetCursor(row - 1, col - 1);
}

int WhereX() { return Video().CursorCol() + 1 - g_text.left + 1; }
int WhereY() { return Video().CursorRow() + 1 - g_text.top + 1; }

void WriteChar(std::uint8_t ch) {
  Screen& s = Video();
  Clip(s);
  int row = s.CursorRow() + 1, col = s.CursorCol() + 1;   // 1-based screen position
  // A cursor left outside the window (by a direct move) starts at the window's corner.
  if (row < g_text.top || row > g_text.bottom) row = g_text.top;
  if (col < g_text.left || col > g_text.right) col = g_text.left;
  switch (ch) {
    case 7:
      break;
    case 8:
      if (col > g_text.left) --col;
      break;
    case 10:
      // Moves down in the same column; a new line at the left edge also needs a 13.
      ++row;
      break;
    case 13:
      col = g_text.left;
      break;
    default:
      s.Put(row - 1, col - 1, Cell{ch, g_text.attr});
      // Wraps at once, so filling the window's bottom right cell already scrolls it.
      if (++col > g_text.right) {
        col = g_text.left;
        ++row;
      }
      break;
  }
  // row is at most one past the bottom here, so one scroll is enough.
  if (row > g_text.bottom) {
    ScrollUp(s, g_text.top);
    row = g_text.bottom;
  }
  s.SetCursor(row - 1, col - 1);
}

void WriteText(std::string_view cp437) {
  for (char c : cp437) WriteChar(static_cast<std::uint8_t>(c));
}

void InsLine() {
  Screen& s = Video();
  Clip(s);
  const int row = std::max(s.CursorRow() + 1, g_text.top);
  // Runs upwards from the bottom, the reverse of ScrollUp, or the cursor's row would be copied
  // into every row below.
  for (int r = g_text.bottom; r > row; --r) CopyRow(s, r - 1, r);
  BlankRow(s, row);
}

void DelLine() {
  Screen& s = Video();
  Clip(s);
  ScrollUp(s, std::max(s.CursorRow() + 1, g_text.top));
}

}  // namespace lettrium::screen
