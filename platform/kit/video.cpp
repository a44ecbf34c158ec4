// platform/kit/video.cpp: the kit's 1-based cells and events over the active screen.
#include "platform/kit/video.h"

#include "platform/rtl/clock.h"

namespace lettrium::kit {
namespace {

// Translates one screen event for PollInput, PeekInput and WaitInput. A result of kind kNone means
// the kit has no use for the event, and all three then go on to the next one.
InputEvent FromScreen(const screen::Event& ev) {
  InputEvent in;
  switch (ev.kind) {
    case screen::EventKind::kKey:
      in.kind = InputKind::kKey;
      in.key = ev.key;
      in.pasted = ev.pasted;
      break;
    case screen::EventKind::kMouse:
      if (ev.mouse.button != screen::kLeftButton) return in;   // the kit answers the left button
      in.kind = ev.mouse.action == screen::MouseAction::kPress     ? InputKind::kMousePress
                : ev.mouse.action == screen::MouseAction::kRelease ? InputKind::kMouseRelease
                                                                   : InputKind::kMouseMove;
      // The screen counts cells from 0 and the kit from 1, so a click in the top-left corner
      // arrives as (1, 1).
      in.col = ev.mouse.col + 1;
      in.row = ev.mouse.row + 1;
      break;
    // Given the form of an ordinary Escape key, so callers need no case of their own for it.
    case screen::EventKind::kTerminate:
      in.kind = InputKind::kKey;
      in.key = screen::keys::kEsc;
      break;
    case screen::EventKind::kResize:
    case screen::EventKind::kNone:
      break;
  }
  return in;
}

}  // namespace

int ScreenCols() { return screen::Video().Columns(); }
int ScreenRows() { return screen::Video().Rows(); }
bool MonoScreen() { return !screen::Video().HasColours(); }

// The screen takes the row first, the kit the column; the order is swapped here and in the other
// wrappers along with the step from 1-based to 0-based.
Cell GetCell(int col, int row) { return screen::Video().At(row - 1, col - 1); }
void PutCell(int col, int row, Cell cell) { screen::Video().Put(row - 1, col - 1, cell); }

void PutText(int col, int row, std::string_view text, std::uint8_t attr) {
  screen::Video().PutText(row - 1, col - 1, text, attr);
}

void PutTextDown(int col, int row, std::string_view text, std::uint8_t attr) {
  // Each byte goes through uint8_t so that CP437 characters from 80h up keep their code.
  for (std::size_t i = 0; i < text.size(); ++i)
    PutCell(col, row + static_cast<int>(i), Cell{static_cast<std::uint8_t>(text[i]), attr});
}

void FillRect(int left, int top, int right, int bottom, Cell cell) {
  // Both corners belong to the rectangle, so columns 2 to 5 make a width of 4. Reversed corners
  // draw nothing, and no zero or negative size reaches Fill.
  if (right < left || bottom < top) return;
  screen::Video().Fill(top - 1, left - 1, bottom - top + 1, right - left + 1, cell);
}

void GotoXY(int col, int row) { screen::Video().SetCursor(row - 1, col - 1); }
void HideCursor() { screen::Video().SetCursorShape(screen::CursorShape::kHidden); }
void NormalCursor() { screen::Video().SetCursorShape(screen::CursorShape::kNormal); }
void Present() { screen::Video().Update(); }
void Bell() { screen::Video().Bell(); }

InputEvent PollInput() {
  // Goes on past events the kit ignores; stopping at the first would report no input while a key
  // waits behind it.
  for (;;) {
    const screen::Event ev = screen::Video().NextEvent(0);
    if (ev.kind == screen::EventKind::kNone) return InputEvent{};
    const InputEvent in = FromScreen(ev);
    if (in.kind != InputKind::kNone) return in;
  }
}

InputEvent PeekInput() {
  for (;;) {
    const screen::Event ev = screen::Video().NextEvent(0);
    if (ev.kind == screen::EventKind::kNone) return InputEvent{};
    const InputEvent in = FromScreen(ev);
    if (in.kind != InputKind::kNone) {
      // Puts back the untranslated screen event, so the next read converts it afresh with the same
      // result. Ignored events met before it are gone for good.
      screen::Video().PushFront(ev);
      return in;
    }
  }
}

// Never returns kind kNone: an ignored event, such as a resize, only starts another wait.
InputEvent WaitInput() {
  for (;;) {
    const InputEvent in = FromScreen(screen::Video().NextEvent(-1));
    if (in.kind != InputKind::kNone) return in;
  }
}

bool MouseButtonDown() { return (screen::Video().MouseButtons() & screen::kLeftButton) != 0; }
bool BreakPressed() { return screen::Video().TerminationRequested(); }
void Sleep(int ms) {
  // Sends the drawing out before the pause, so that it is on the terminal while the delay runs;
  // with ms of 0 or less this is all that happens.
  Present();
  // The test also keeps a negative ms from becoming a huge unsigned delay.
  if (ms > 0) rtl::Delay(static_cast<std::uint32_t>(ms));
}

}  // namespace lettrium::kit
