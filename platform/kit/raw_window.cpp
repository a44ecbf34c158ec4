// platform/kit/raw_window.cpp: frames, saved cells, shadows, hot spots and the explode animation.
#include "platform/kit/raw_window.h"

#include <algorithm>

#include "platform/kit/keys.h"

namespace lettrium::kit {
namespace {

// A shadow darkens what lies under it but keeps its characters.
constexpr ColourPair kShadowPair{0x08, 0x07};

}  // namespace

RawWindow::RawWindow(Rect client, const WindowColours& colours, bool framed)
    : colours_(colours), client_(client), framed_(framed), frameColour_(colours[WinColour::kFrame]) {
  moveLimits_ = Rect{1, 1, ScreenCols(), ScreenRows()};
  const Rect f = FrameRect();
  if (client.right < client.left || client.bottom < client.top || f.left < 1 || f.top < 1 ||
      f.right > ScreenCols() || f.bottom > ScreenRows()) {
    error_ = kErrBadCoordinates;
    client_ = Rect{2, 2, 2, 2};
  }
  // Two bytes a cell, for the window's picture and for what it covers (shadow included).
  const Rect r = FrameRect();
  const auto cellCount = static_cast<std::size_t>(r.Width() * r.Height() + (r.Width() + 2) * (r.Height() + 1));
  charge_ = heap::Block(cellCount * 2);
  if (!charge_.Ok() && error_ == 0) error_ = kErrOutOfMemory;
  cells_.assign(static_cast<std::size_t>(FrameRect().Width() * FrameRect().Height()),
                Cell{' ', TextAttr()});
}

RawWindow::~RawWindow() {
  if (shown_) {
    explode_ = false;
    Erase();
  }
}

Rect RawWindow::FrameRect() const {
  if (!framed_) return client_;
  return Rect{client_.left - 1, client_.top - 1, client_.right + 1, client_.bottom + 1};
}

void RawWindow::SetFramed(bool framed) {
  if (framed == framed_) return;
  const std::vector<Cell> old = cells_;
  const Rect oldRect = FrameRect();
  framed_ = framed;
  const Rect r = FrameRect();
  cells_.assign(static_cast<std::size_t>(r.Width() * r.Height()), Cell{' ', TextAttr()});
  // Keep the client cells where they are on the screen.
  for (int row = client_.top; row <= client_.bottom; ++row)
    for (int col = client_.left; col <= client_.right; ++col)
      cells_[(row - r.top) * r.Width() + (col - r.left)] =
          old[(row - oldRect.top) * oldRect.Width() + (col - oldRect.left)];
}

int RawWindow::AddHeader(std::string_view text, HeaderPos pos, const ColourPair& pair, int offset) {
  FrameText t{0, 0, std::string(text), pair, false, pos, true, offset};
  PlaceHeader(t);
  frameTexts_.push_back(std::move(t));
  return static_cast<int>(frameTexts_.size()) - 1;
}

void RawWindow::PlaceHeader(FrameText& t) const {
  const Rect f = FrameRect();
  const int len = static_cast<int>(t.text.size());
  const bool top = t.pos == HeaderPos::kTopCentre || t.pos == HeaderPos::kTopLeft || t.pos == HeaderPos::kTopRight;
  t.row = top ? 1 : f.Height();
  switch (t.pos) {
    case HeaderPos::kTopCentre:
    case HeaderPos::kBottomCentre:
      t.col = (f.Width() - len) / 2 + 1 + t.offset;
      break;
    case HeaderPos::kTopLeft:
    case HeaderPos::kBottomLeft:
      t.col = 1 + t.offset;
      break;
    case HeaderPos::kTopRight:
    case HeaderPos::kBottomRight:
      t.col = f.Width() - len + 1 - t.offset;
      break;
  }
  t.col = std::max(t.col, 1);
}

void RawWindow::ChangeHeader(int index, std::string_view text) {
  if (index < 0 || index >= static_cast<int>(frameTexts_.size())) return;
  FrameText& t = frameTexts_[index];
  t.text = text;
  if (t.header) PlaceHeader(t);
  if (shown_) DrawFrame();
}

int RawWindow::AddFrameText(int row, int col, std::string_view text, const ColourPair& pair, bool down) {
  frameTexts_.push_back(FrameText{row, col, std::string(text), pair, down, HeaderPos::kTopLeft, false, 0});
  return static_cast<int>(frameTexts_.size()) - 1;
}

void RawWindow::ChangeFrameText(int index, std::string_view text) { ChangeHeader(index, text); }

void RawWindow::SetScrollBar(std::int32_t min, std::int32_t max) {
  scrollBar_ = true;
  scrollMin_ = min;
  scrollMax_ = std::max(min, max);
  scrollPos_ = min;
}

void RawWindow::SetScrollPos(std::int32_t pos) {
  scrollPos_ = std::clamp(pos, scrollMin_, scrollMax_);
  if (shown_) DrawFrame();
}

void RawWindow::PutOwn(int row, int col, Cell cell) {
  const Rect f = FrameRect();
  if (row < 1 || col < 1 || row > f.Height() || col > f.Width()) return;
  cells_[(row - 1) * f.Width() + (col - 1)] = cell;
}

Cell RawWindow::CellAt(int row, int col) const {
  const Rect f = FrameRect();
  if (row < 1 || col < 1 || row > f.Height() || col > f.Width()) return Cell{};
  return cells_[(row - 1) * f.Width() + (col - 1)];
}

void RawWindow::ComposeFrame() {
  if (!framed_) {
    for (const FrameText& t : frameTexts_)
      for (std::size_t i = 0; i < t.text.size(); ++i)
        PutOwn(t.down ? t.row + static_cast<int>(i) : t.row, t.down ? t.col : t.col + static_cast<int>(i),
               Cell{static_cast<std::uint8_t>(t.text[i]), Pick(t.pair)});
    return;
  }
  const Rect f = FrameRect();
  const std::uint8_t a = Pick(frameColour_);
  const int w = f.Width(), h = f.Height();
  for (int col = 2; col < w; ++col) {
    PutOwn(1, col, Cell{frameChars_.top, a});
    PutOwn(h, col, Cell{frameChars_.bottom, a});
  }
  for (int row = 2; row < h; ++row) {
    PutOwn(row, 1, Cell{frameChars_.left, a});
    PutOwn(row, w, Cell{frameChars_.right, a});
  }
  PutOwn(1, 1, Cell{frameChars_.tl, a});
  PutOwn(h, 1, Cell{frameChars_.bl, a});
  PutOwn(1, w, Cell{frameChars_.tr, a});
  PutOwn(h, w, Cell{frameChars_.br, a});
  if (scrollBar_ && h >= 4) {
    const std::uint8_t sa = Pick(colours_[WinColour::kScrollBar]);
    PutOwn(2, w, Cell{30, sa});
    PutOwn(h - 1, w, Cell{31, sa});
    for (int row = 3; row < h - 1; ++row) PutOwn(row, w, Cell{176, sa});
    const int track = h - 4;
    if (track > 0) {
      const double span = static_cast<double>(scrollMax_) - scrollMin_;
      const int at = span <= 0 ? 0 : static_cast<int>((scrollPos_ - scrollMin_) / span * (track - 1) + 0.5);
      PutOwn(3 + at, w, Cell{178, Pick(colours_[WinColour::kSlider])});
    }
  }
  for (const FrameText& t : frameTexts_)
    for (std::size_t i = 0; i < t.text.size(); ++i)
      PutOwn(t.down ? t.row + static_cast<int>(i) : t.row, t.down ? t.col : t.col + static_cast<int>(i),
             Cell{static_cast<std::uint8_t>(t.text[i]), Pick(t.pair)});
}

Rect RawWindow::SavedRect() const {
  Rect r = FrameRect();
  if (shadow_) {
    r.right += 2;
    r.bottom += 1;
  }
  return r;
}

void RawWindow::SaveUnder() {
  underRect_ = SavedRect();
  under_.clear();
  under_.reserve(static_cast<std::size_t>(underRect_.Width() * underRect_.Height()));
  for (int row = underRect_.top; row <= underRect_.bottom; ++row)
    for (int col = underRect_.left; col <= underRect_.right; ++col) under_.push_back(GetCell(col, row));
}

void RawWindow::RestoreUnder() {
  std::size_t i = 0;
  for (int row = underRect_.top; row <= underRect_.bottom; ++row)
    for (int col = underRect_.left; col <= underRect_.right; ++col) PutCell(col, row, under_[i++]);
}

void RawWindow::Blit() const {
  const Rect f = FrameRect();
  std::size_t i = 0;
  for (int row = f.top; row <= f.bottom; ++row)
    for (int col = f.left; col <= f.right; ++col) PutCell(col, row, cells_[i++]);
}

void RawWindow::DrawShadow() const {
  if (!shadow_) return;
  const Rect f = FrameRect();
  const std::uint8_t a = Pick(kShadowPair);
  auto darken = [&](int col, int row) {
    if (f.Contains(col, row)) return;
    // The shadow darkens what the window covered, which is what the saved cells hold.
    const int idx = (row - underRect_.top) * underRect_.Width() + (col - underRect_.left);
    Cell c = (idx >= 0 && idx < static_cast<int>(under_.size())) ? under_[idx] : GetCell(col, row);
    c.attr = a;
    PutCell(col, row, c);
  };
  for (int row = f.top + 1; row <= f.bottom + 1; ++row) {
    darken(f.right + 1, row);
    darken(f.right + 2, row);
  }
  for (int col = f.left + 2; col <= f.right + 2; ++col) darken(col, f.bottom + 1);
}

void RawWindow::DrawStep(Rect r) const {
  const std::uint8_t a = Pick(frameColour_);
  const std::uint8_t t = TextAttr();
  for (int row = r.top; row <= r.bottom; ++row)
    for (int col = r.left; col <= r.right; ++col) {
      const bool edge = row == r.top || row == r.bottom || col == r.left || col == r.right;
      std::uint8_t ch = ' ';
      if (edge && framed_) {
        if (row == r.top) ch = col == r.left ? frameChars_.tl : col == r.right ? frameChars_.tr : frameChars_.top;
        else if (row == r.bottom) ch = col == r.left ? frameChars_.bl : col == r.right ? frameChars_.br : frameChars_.bottom;
        else ch = col == r.left ? frameChars_.left : frameChars_.right;
      }
      PutCell(col, row, Cell{ch, edge && framed_ ? a : t});
    }
}

void RawWindow::Draw() {
  ComposeFrame();
  if (!shown_) {
    SaveUnder();
    if (explode_ && explodeDelayMs_ >= 0) {
      const Rect f = FrameRect();
      const int steps = std::max(f.Width(), f.Height()) / 2;
      for (int s = 1; s < steps; ++s) {
        const int hw = std::max(1, f.Width() * s / steps / 2), hh = std::max(1, f.Height() * s / steps / 2);
        const int cx = f.left + f.Width() / 2, cy = f.top + f.Height() / 2;
        DrawStep(Rect{std::max(f.left, cx - hw), std::max(f.top, cy - hh), std::min(f.right, cx + hw),
                      std::min(f.bottom, cy + hh)});
        Present();
        Sleep(explodeDelayMs_);
      }
    }
    shown_ = true;
  }
  Blit();
  DrawShadow();
}

void RawWindow::Erase() {
  if (!shown_) return;
  if (explode_ && explodeDelayMs_ >= 0) {
    const Rect f = FrameRect();
    const int steps = std::max(f.Width(), f.Height()) / 2;
    for (int s = steps - 1; s >= 1; --s) {
      RestoreUnder();
      const int hw = std::max(1, f.Width() * s / steps / 2), hh = std::max(1, f.Height() * s / steps / 2);
      const int cx = f.left + f.Width() / 2, cy = f.top + f.Height() / 2;
      DrawStep(Rect{std::max(f.left, cx - hw), std::max(f.top, cy - hh), std::min(f.right, cx + hw),
                    std::min(f.bottom, cy + hh)});
      Present();
      Sleep(explodeDelayMs_);
    }
  }
  RestoreUnder();
  shown_ = false;
}

void RawWindow::DrawFrame() {
  ComposeFrame();
  if (shown_) Blit();
}

void RawWindow::Clear() {
  const int off = framed_ ? 1 : 0;
  for (int row = 1; row <= client_.Height(); ++row)
    for (int col = 1; col <= client_.Width(); ++col) PutOwn(row + off, col + off, Cell{' ', TextAttr()});
  if (shown_) Blit();
}

void RawWindow::WriteFrame(int row, int col, std::string_view text, std::uint8_t attr, bool down) {
  const Rect f = FrameRect();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int r = down ? row + static_cast<int>(i) : row;
    const int c = down ? col : col + static_cast<int>(i);
    if (r < 1 || c < 1 || r > f.Height() || c > f.Width()) continue;
    const Cell cell{static_cast<std::uint8_t>(text[i]), attr};
    PutOwn(r, c, cell);
    if (shown_) PutCell(f.left + c - 1, f.top + r - 1, cell);
  }
}

void RawWindow::WriteClient(int row, int col, std::string_view text, std::uint8_t attr) {
  if (row < 1 || row > client_.Height()) return;
  const int off = framed_ ? 1 : 0;
  const int room = client_.Width() - col + 1;
  if (room <= 0) return;
  if (col < 1) {
    if (static_cast<int>(text.size()) <= 1 - col) return;
    text.remove_prefix(static_cast<std::size_t>(1 - col));
    col = 1;
  }
  WriteFrame(row + off, col + off, text.substr(0, static_cast<std::size_t>(client_.Width() - col + 1)), attr);
}

bool RawWindow::MoveBy(int dx, int dy) {
  Rect f = FrameRect();
  f.left += dx; f.right += dx; f.top += dy; f.bottom += dy;
  if (f.left < moveLimits_.left || f.right > moveLimits_.right || f.top < moveLimits_.top ||
      f.bottom > moveLimits_.bottom || f.left < 1 || f.top < 1 || f.right > ScreenCols() || f.bottom > ScreenRows())
    return false;
  const bool was = shown_;
  if (was) {
    RestoreUnder();
    shown_ = false;
  }
  client_.left += dx; client_.right += dx; client_.top += dy; client_.bottom += dy;
  if (was) {
    SaveUnder();
    shown_ = true;
    Blit();
    DrawShadow();
  }
  return true;
}

int RawWindow::HotSpotAt(int col, int row) const {
  const Rect f = FrameRect();
  if (!f.Contains(col, row)) return hot::kNone;
  const int fc = col - f.left + 1, fr = row - f.top + 1;
  // The smallest spot wins (a close mark lies on the move bar), then the one added last.
  int code = hot::kNone;
  long best = 0;
  for (auto it = hotSpots_.rbegin(); it != hotSpots_.rend(); ++it) {
    if (!it->inFrame.Contains(fc, fr)) continue;
    const long area = static_cast<long>(it->inFrame.Width()) * it->inFrame.Height();
    if (code == hot::kNone || area < best) {
      code = it->code;
      best = area;
    }
  }
  return code;
}

int RawWindow::TakeError() {
  const int e = error_;
  error_ = 0;
  return e;
}

void RawWindow::PostError(int code, std::string_view message) {
  error_ = code;
  if (errorProc_) errorProc_(code, message);
}

}  // namespace lettrium::kit
