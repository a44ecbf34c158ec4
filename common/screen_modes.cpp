// common/screen_modes.cpp: line modes, plain-screen routines and the DOS call.
#include "common/screen_modes.h"

#include <array>
#include <string>

#include "common/file_routines.h"
#include "platform/dos/dos.h"
#include "platform/rtl/run_error.h"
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

bool AppendLineToFile(const rtl::ShortString& fileName, const rtl::ShortString& line) {
  constexpr std::uint8_t kCtrlZ = 0x1A;
  dos::Handle h = 0;
  std::uint8_t attributes = 0;
  const bool exists = dos::GetAttributes(fileName, attributes) == dos::kErrNone &&
                      (attributes & dos::kAttrDirectory) == 0;
  if (exists) {
    if (dos::Open(fileName, dos::kOpenReadWrite | dos::kShareCompat, h) != dos::kErrNone)
      return false;
    std::uint32_t end = 0;
    if (dos::Seek(h, 0, dos::SeekFrom::kEnd, end) != dos::kErrNone) {
      dos::Close(h);
      return false;
    }
    if (end > 0) {
      std::uint32_t at = 0;
      std::array<std::uint8_t, 1> last{};
      std::size_t got = 0;
      if (dos::Seek(h, -1, dos::SeekFrom::kEnd, at) == dos::kErrNone &&
          dos::Read(h, last, got) == dos::kErrNone && got == 1 && last[0] == kCtrlZ) {
        dos::Seek(h, -1, dos::SeekFrom::kEnd, at);
      } else {
        dos::Seek(h, 0, dos::SeekFrom::kEnd, at);
      }
    }
  } else if (dos::Create(fileName, 0, h) != dos::kErrNone) {
    return false;
  }
  std::string text(line.View());
  text += "\r\n";
  std::size_t written = 0;
  const dos::DosError e = dos::Write(
      h, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), written);
  if (e != dos::kErrNone || written != text.size()) {
    dos::Close(h);
    rtl::RaiseRunError(rtl::kErrDiskWrite);
  }
  return CloseFileChecked(h);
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
