// common/progress_window.cpp: the progress window's boxes, bar, counts and Escape.
#include "common/progress_window.h"

#include <algorithm>
#include <string>

#include "common/colour_set.h"
#include "common/raw_windows.h"
#include "platform/kit/command_processor.h"
#include "platform/kit/keys.h"
#include "platform/kit/text_format.h"
#include "platform/kit/video.h"

namespace lettrium::common {
namespace {

using kit::ColourPair;
using kit::Rect;

// Each pair holds the colour attribute first and the one for a monochrome screen second.
constexpr ColourPair kPercentPair{0x4F, 0x0F};
constexpr ColourPair kCaptionPair{0x1B, 0x70};
constexpr ColourPair kCancelPair{0x1F, 0x70};
constexpr ColourPair kEscapePair{0x1E, 0x70};
// The six blanks are the room for "Escape", which is written over them in a colour of its own.
constexpr std::string_view kCancelText = "[      ] to Cancel";
// 50 cells for 100 percent, so one cell stands for two percent.
constexpr int kBarCol = 6, kBarRow = 3, kBarLen = 50;

// Frame texts stand at (row, col) counted from the frame lines as 0.
void AddText(kit::RawWindow& w, int row, int col, std::string_view text, ColourPair pair) {
  w.AddFrameText(row + 1, col + 1, text, pair);
}

// Column of a text centred in 22 columns from column 39.
int CentredIn22(std::string_view text) { return 39 + std::max(0, (22 - static_cast<int>(text.size())) / 2); }

// Writes a text centred on a row of a box's client, clearing the row first.
void WriteCentred(kit::RawWindow& w, int row, std::string_view text, std::uint8_t attr) {
  const int width = w.ClientWidth();
  // Without the clearing, a shorter text would leave the ends of a longer one beside it.
  w.WriteClient(row, 1, std::string(static_cast<std::size_t>(width), ' '), attr);
  const int col = std::max(1, (width - static_cast<int>(text.size())) / 2 + 1);
  w.WriteClient(row, col, text, attr);
}

}  // namespace

ProgressWindow::ProgressWindow(std::string_view title, std::string_view caption1, std::string_view caption2,
                               std::string_view countLabel, std::string_view countOf, std::string_view countSuffix)
    : caption2_(caption2), caption1_(caption1), countLabel_(countLabel), countOf_(countOf), countSuffix_(countSuffix) {
  // Both boxes are placed from the corner of one centred area of 19 by 70, so they keep their
  // distance: the upper takes rows t+2 to t+7, the lower t+11 to t+16, both 62 columns wide.
  const Rect area = DlgCenterOnScreen(19, 70, true);
  const int l = area.left, t = area.top;
  kit::HideCursor();

  upperBox_ = DlgCreateRawWindow(Rect{l + 3, t + 2, l + 64, t + 7}, 0x40, true, ProgressColours());
  AddText(*upperBox_, kBarRow, 3, "0%", kPercentPair);
  AddText(*upperBox_, kBarRow, 57, "100%", kPercentPair);
  // The empty bar covers columns 6 to 55, between "0%" at 3 and "100%" at 57; Update later writes
  // the filled cells over it.
  AddText(*upperBox_, kBarRow, kBarCol, std::string(kBarLen, '\xB1'), ColourPair{0x08, 0x0F});
  upperBox_->AddHeader(title, kit::HeaderPos::kTopCentre,
                       ColourPair{0x4E, ProgressColours().window[kit::WinColour::kText].mono});
  upperBox_->Draw();

  lowerBox_ = DlgCreateRawWindow(Rect{l + 3, t + 11, l + 64, t + 16}, 0x10, true, BrowserColours());
  AddText(*lowerBox_, 2, CentredIn22(caption1_.View()), caption1_.View(), kCaptionPair);
  AddText(*lowerBox_, 3, CentredIn22(caption2_.View()), caption2_.View(), kCaptionPair);
  // The text has 18 characters, so it starts at 39 + (22 - 18) / 2 = 41, and "Escape" goes to 42,
  // just inside the bracket.
  const int cancelCol = CentredIn22(kCancelText);
  AddText(*lowerBox_, 5, cancelCol, kCancelText, kCancelPair);
  AddText(*lowerBox_, 5, cancelCol + 1, "Escape", kEscapePair);
  lowerBox_->Draw();
  // The shaded box covers the columns where the captions and the cancel text stand. These are
  // frame texts, so the frame is drawn again afterwards to bring them back on top.
  DrawShadedBox(*lowerBox_, 38, 1, 61, 6, 0x19, 0x10);
  lowerBox_->DrawFrame();
  kit::Present();
}

ProgressWindow::~ProgressWindow() {
  // The lower box was drawn last: it goes first, so each puts back what it covered.
  if (lowerBox_ && lowerBox_->IsShown()) lowerBox_->Erase();
  if (upperBox_ && upperBox_->IsShown()) upperBox_->Erase();
}

bool ProgressWindow::Update(std::uint32_t done, std::uint32_t total) {
  // Each call takes at most one waiting key and drops it unless it is Escape. False tells the
  // caller that the user wants to stop; nothing is drawn then.
  if (const kit::KeyWord k = kit::ReadKeyIfWaiting(); k == kit::key::kEsc) return false;
  if (kit::BreakPressed()) return false;
  kit::HideCursor();
  // 64-bit: done * 100 does not fit 32 bits for large counts (bytes of a big file).
  std::uint64_t percent = total > 0 ? static_cast<std::uint64_t>(done) * 100 / total : 0;
  // A total of 0 shows 0 percent, and a done beyond total is held at 100, so the bar cannot run
  // past its 50 cells.
  percent = std::min<std::uint64_t>(percent, 100);
  // Rounded down: 37 percent fills 18 cells.
  const int filled = static_cast<int>(percent / 2);
  const bool mono = kit::MonoScreen();
  // Only the filled cells are written. A smaller done than before does not shorten the bar, so the
  // caller should count upwards.
  upperBox_->WriteFrame(kBarRow + 1, kBarCol + 1, std::string(static_cast<std::size_t>(filled), '\xFE'), 0x0E);
  const std::uint8_t textAttr = mono ? kPercentPair.mono : kPercentPair.colour;
  WriteCentred(*upperBox_, 5, "Percent Complete = " + std::to_string(percent) + "%", textAttr);
  std::string count = countLabel_.Str() + std::to_string(done);
  // The total appears only when there is a text to go with it: "File ", " of " and no suffix give
  // "File 3 of 10", while a label alone gives "File 3".
  if (!countOf_.Empty() || !countSuffix_.Empty())
    count += countOf_.Str() + std::to_string(total) + countSuffix_.Str();
  WriteCentred(*upperBox_, 2, kit::Trim(count), textAttr);
  kit::Present();
  return true;
}

void ProgressWindow::SetLine(std::string_view label, std::string_view text, int row) {
  const bool mono = kit::MonoScreen();
  if (!label.empty()) lowerBox_->WriteFrame(row + 1, 3, label, mono ? 0x0F : 0x1F);
  // One blank is left after the label: six characters stand in columns 3 to 8 and the text starts
  // at 10. Nothing is cleared first, so a shorter text must be padded by the caller to cover a
  // longer one.
  if (!text.empty()) lowerBox_->WriteFrame(row + 1, static_cast<int>(label.size()) + 4, text, mono ? 0x0F : 0x1E);
  lowerBox_->DrawFrame();
}

void ProgressWindow::WriteAt(std::string_view text, int row, int col) {
  // Row and column count from the frame lines as 0, as in AddText; unlike SetLine, the frame is
  // not drawn again here.
  lowerBox_->WriteFrame(row + 1, col + 1, text, kit::MonoScreen() ? 0x0F : 0x1E);
}

}  // namespace lettrium::common
