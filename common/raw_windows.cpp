// common/raw_windows.cpp: centring, dialog set-up, raw windows, the backdrop, shaded boxes.
#include "common/raw_windows.h"

#include <string>

#include "common/file_routines.h"
#include "common/flavour.h"
#include "common/message_boxes.h"
#include "platform/kit/command_processor.h"
#include "platform/kit/video.h"

namespace lettrium::common {
namespace {

using kit::Rect;

std::string Repeat(char c, int n) { return n > 0 ? std::string(static_cast<std::size_t>(n), c) : std::string(); }

}  // namespace

Rect DlgFullScreenBounds(bool framed) {
  const int cols = kit::ScreenCols(), rows = kit::ScreenRows();
  return framed ? Rect{2, 2, cols - 1, rows - 1} : Rect{1, 1, cols, rows};
}

Rect DlgCenterOnScreen(int height, int width, bool framed) {
  const int cols = kit::ScreenCols(), rows = kit::ScreenRows();
  Rect r;
  r.left = (cols - width) / 2 + 1;
  r.right = r.left + width - 1;
  r.top = (rows - height) / 2 + 1;
  r.bottom = r.top + height - 1;
  const Rect allowed = DlgFullScreenBounds(framed);
  auto inCols = [&](int c) { return c >= allowed.left && c <= allowed.right; };
  auto inRows = [&](int v) { return v >= allowed.top && v <= allowed.bottom; };
  const bool fits = inCols(r.left) && inCols(r.right) && inRows(r.top) && inRows(r.bottom);
  return fits ? r : allowed;
}

std::unique_ptr<DlgBox> DlgInitAt(Rect client, const ColorSetRec& colours, std::string_view title, bool explode,
                                  int delayMs, bool movable, bool closeMark, int* initError) {
  FlushKey();
  auto dlg = std::make_unique<DlgBox>(client, colours, true);
  if (initError != nullptr) *initError = dlg->PendingError();
  if (const int e = dlg->PendingError(); e != 0) {
    DlgMessageBox(" Error! ", "Init error: " + std::to_string(e));
    return nullptr;
  }
  DlgApplyLook(*dlg, colours, title, explode, delayMs, movable, closeMark);
  return dlg;
}

void DlgApplyLook(DlgBox& dlg, const ColorSetRec& colours, std::string_view title, bool explode, int delayMs,
                  bool movable, bool closeMark) {
  DlgDrawStdFrame(dlg, colours);
  dlg.SetErrorProc(DlgReportKitError);
  dlg.AddShadow();
  if (!title.empty()) dlg.AddHeader(title, kit::HeaderPos::kTopCentre, colours.window[kit::WinColour::kHeader]);
  if (closeMark) DlgAddCloseMark(dlg, colours);
  if (movable) DlgAddMoveBar(dlg);
  if (explode) dlg.SetExplode(true, delayMs);
  dlg.SetSelectMode(true);
  dlg.SetFieldDefaults(dlg.FieldDefaults() & ~kit::opt::kKitFieldDefaults);
}

std::unique_ptr<DlgBox> DlgInitCentered(int height, int width, const ColorSetRec& colours, std::string_view title,
                                        bool explode, int delayMs, bool movable, bool closeMark) {
  return DlgInitAt(DlgCenterOnScreen(height, width, true), colours, title, explode, delayMs, movable, closeMark);
}

std::unique_ptr<kit::RawWindow> DlgCreateRawWindow(Rect client, std::uint8_t textAttr, bool shadow,
                                                   const ColorSetRec& colours) {
  kit::WindowColours copy = colours.window;
  copy[kit::WinColour::kText].colour = textAttr;   // the monochrome attribute stays
  auto w = std::make_unique<kit::RawWindow>(client, copy, true);
  if (w->PendingError() == kit::kErrOutOfMemory) {
    DlgMessageBox(" Error! ", "Failed to initialize Raw Window.");
    HaltProgram(1);
  }
  if (shadow) w->AddShadow();
  w->SetFramed(true);
  w->SetFrameChars(kit::kSingleFrame);
  DlgDrawStdFrame(*w, colours);
  if (w->PendingError() != 0) {
    DlgMessageBox(" Error! ", "Error setting Raw Window controls.");
    if (LibraryFlavour() == Flavour::kInstaller) HaltProgram(1);
  }
  return w;
}

void DlgReportKitError(int code, std::string_view message) {
  const std::string text = message.empty() ? "Error = " + std::to_string(code)
                                           : std::string(message) + "  Error = " + std::to_string(code);
  DlgMessageBox(" Error! ", text);
}

std::unique_ptr<kit::RawWindow> DrawTiledBackdrop(std::string_view pattern, bool reverse) {
  const int rows = kit::ScreenRows();
  auto w = std::make_unique<kit::RawWindow>(Rect{2, 2, 79, rows - 1}, kit::DefaultWindowColours(), true);
  if (w->PendingError() != 0) {
    DlgMessageBox(" Error! ", "Failed to initialize Raw Window.");
    HaltProgram(1);
  }
  w->SetFrameChars(kit::kSingleFrame);
  DlgDrawStdFrame(*w, BackdropColours());
  w->SetFrameColour(kit::ColourPair{0x07, ScreenColours().window[kit::WinColour::kText].mono});
  w->Draw();
  const int len = static_cast<int>(pattern.size());
  if (len == 0) return w;
  for (int r = 1; r <= rows - 2; ++r) {
    const int start = reverse ? ((((1 - r) % len) + len) % len) : (r - 1) % len;   // from 0
    std::string line;
    for (int k = 0; k < 76; ++k) line += pattern[static_cast<std::size_t>((start + k) % len)];
    w->WriteFrame(r + 1, 3, line, 0x08);   // row r, column 2 counting the frame line as 0
  }
  return w;
}

void DrawShadedBox(kit::RawWindow& w, int left, int top, int right, int bottom, std::uint8_t attrA,
                   std::uint8_t attrB) {
  // Corners count from the frame line as 0, so (1, 1) is the client's first cell.
  auto put = [&](int row, int col, const std::string& text, std::uint8_t attr, bool down = false) {
    w.WriteFrame(row + 1, col + 1, text, attr, down);
  };
  for (int row = top; row <= bottom; ++row) put(row, left, Repeat(' ', right - left + 1), attrA);
  // Top and left edges in the light attribute, bottom and right in the dark one.
  if (right > left) {
    put(top, left + 1, Repeat('\xC4', right - left - 1), attrA);
    put(bottom, left + 1, Repeat('\xC4', right - left - 1), attrB);
  }
  if (bottom > top) {
    put(top + 1, left, Repeat('\xB3', bottom - top - 1), attrA, true);
    put(top + 1, right, Repeat('\xB3', bottom - top - 1), attrB, true);
  }
  put(top, left, "\xDA", attrA);
  put(bottom, left, "\xC0", attrA);
  put(top, right, "\xBF", attrB);
  put(bottom, right, "\xD9", attrB);
}

int DlgDrawCaptionDividers(kit::RawWindow& w, std::string_view caption, int panelWidth, const ColorSetRec& colours) {
  const Rect f = w.FrameRect();
  const int width = f.Width(), height = f.Height();
  const int at = ((width - 1 - panelWidth) / 2) - static_cast<int>(caption.size() / 2) - 3;
  const int index = w.AddFrameText(1, 1 + at, caption, colours.window[kit::WinColour::kHeader]);
  const int inner = width - (panelWidth + 4), outer = width - (panelWidth + 6);
  const std::string line = "\xC2" + Repeat('\xB3', height - 2) + "\xC1";
  w.AddFrameText(1, inner, line, colours.window[kit::WinColour::kHeader], true);
  w.AddFrameText(1, outer, line, colours.shade, true);
  w.AddFrameText(1, outer, "\xBF ", colours.shade);
  w.AddFrameText(height, outer, "\xD9 ", colours.shade);
  w.AddFrameText(1, inner, "\xDA", colours.frame);
  w.AddFrameText(height, inner, "\xC0", colours.frame);
  if (w.IsShown()) w.DrawFrame();
  return index;
}

}  // namespace lettrium::common
