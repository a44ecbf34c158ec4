// common/screen_modes.cpp: line modes, plain-screen routines and the DOS call.
#include "common/screen_modes.h"

#include "platform/dos/dos.h"
#include "platform/screen/screen.h"
#include "platform/screen/text_output.h"

namespace lettrium::common {
namespace {

bool g_vgaFound = false;
DosCallProc g_dosCall = nullptr;
DosVersionProc g_dosVersion = nullptr;

void RunTimeDosCall(DosCallBlock& block) {
  if ((block.ax >> 8) == 0x30) {
    block.ax = dos::DosVersion();   // AL major, AH minor
    block.flags &= static_cast<std::uint16_t>(~kCarryFlag);
    return;
  }
  block.ax = dos::kErrInvalidFunction;
  block.flags |= kCarryFlag;
}

}  // namespace

bool VgaFound() { return g_vgaFound; }

bool VgaPresent(std::uint8_t lines) {
  screen::Screen* s = screen::Current();
  if (s == nullptr || !s->CanShowRows(lines)) return false;
  g_vgaFound = true;
  return true;
}

bool SetVideoLines(std::uint8_t lines) {
  if (!screen::IsValidRows(lines) || !VgaPresent(lines)) return false;
  screen::Screen& s = screen::Video();
  if (!s.SetRows(lines)) return false;
  // The geometry the text output and the kit read follows the new mode.
  screen::TextWindow(1, 1, screen::kColumns, lines);
  return true;
}

void RestoreScreen() {
  screen::Screen& s = screen::Video();
  screen::TextWindow(1, 1, screen::kColumns, s.Rows());
  screen::TextColor(7);
  screen::TextBackground(0);
  s.SetCursorShape(screen::CursorShape::kNormal);
  screen::ClrScr();
}

void ScreenFillChar(std::uint8_t ch, std::uint8_t foreground, std::uint8_t background) {
  screen::TextColor(foreground);
  screen::TextBackground(background);
  screen::TextWindow(1, 1, screen::kColumns, 25);
  screen::GotoXY(1, 1);
  for (int i = 0; i < screen::kColumns * 24; ++i) screen::WriteChar(ch);
  // Writing the last cell of row 25 would scroll the window: insert a line at row 24 (its
  // cells move to row 25) and fill row 24 again.
  screen::GotoXY(1, 24);
  screen::InsLine();
  for (int i = 0; i < screen::kColumns; ++i) screen::WriteChar(ch);
}

void ClearDosCallBlock(DosCallBlock& block) {
  block = DosCallBlock{};
  block.ds = kDataSegment;
  block.es = kDataSegment;
}

DosCallProc& DosCall() { return g_dosCall; }
DosVersionProc& DosVersion() { return g_dosVersion; }

void LowDevUnitInit() {
  g_dosCall = RunTimeDosCall;
  g_dosVersion = dos::DosVersion;
}

}  // namespace lettrium::common
