// platform/kit/raw_window.cpp: frames, saved cells, shadows, hot spots and the explode animation.
#include "platform/kit/raw_window.h"

#include <algorithm>

#include "platform/kit/keys.h"

namespace lettrium::kit {
namespace {

// A shadow darkens what lies under it but keeps its characters.
constexpr ColourPair kShadowPair{0x08, 0x07};

// Two bytes a cell, for the window's picture and for what it covers (shadow included).
std::size_t CellBytes(Rect frame) {
  // The second term matches SavedRect with a shadow, two columns wider and one row taller. A 10 by
  // 4 frame counts 40 + 12 * 5 = 100 cells, so 200 bytes.
  const int w = frame.Width(), h = frame.Height();
  return static_cast<std::size_t>(w * h + (w + 2) * (h + 1)) * 2;
}

// A frame line drawn along an edge of n cells: its ends kept, its second character between.
std::string SideLine(const std::string& line, int n) {
  // Below two cells the fill count n - 2 would turn negative and, cast to size_t, become huge, so
  // such a line goes back unchanged.
  if (line.size() < 3 || n < 2) return line;
  return line.front() + std::string(static_cast<std::size_t>(n - 2), line[1]) + line.back();
}

}  // namespace

// A constructor cannot return a failure, so it leaves a code in error_ for TakeError. Bad corners
// are replaced by a one-cell client at (2, 2), whose frame still starts at 1, so the sizes
// computed below stay positive. The first error is the one kept.
RawWindow::RawWindow(Rect client, const WindowColours& colours, bool framed)
    : colours_(colours), client_(client), framed_(framed), frameColour_(colours[WinColour::kFrame]) {
  moveLimits_ = Rect{1, 1, ScreenCols(), ScreenRows()};
  const Rect f = FrameRect();
  if (client.right < client.left || client.bottom < client.top || f.left < 1 || f.top < 1 ||
      f.right > ScreenCols() || f.bottom > ScreenRows()) {
    error_ = kErrBadCoordinates;
    client_ = Rect{2, 2, 2, 2};
  }
  charge_ = heap::Block(CellBytes(FrameRect()));
  if (!charge_.Ok() && error_ == 0) error_ = kErrOutOfMemory;
  cells_.assign(static_cast<std::size_t>(FrameRect().Width() * FrameRect().Height()),
                Cell{' ', TextAttr()});
}

RawWindow::~RawWindow() {
  if (shown_) {
    // With the animation off, Erase goes straight to putting back the covered cells, without
    // delays in a destructor.
    explode_ = false;
    Erase();
  }
}

Rect RawWindow::FrameRect() const {
  if (!framed_) return client_;
  return Rect{client_.left - 1, client_.top - 1, client_.right + 1, client_.bottom + 1};
}

// The client stays put on the screen while the frame rectangle grows or shrinks by a cell on each
// side, so the same client cell gets another index in cells_. The copy therefore goes by screen
// position, with each rectangle's own origin and width.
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

// The returned index is what ChangeHeader takes. The header flag marks a text whose place is
// worked out from its length and the frame size, and worked out again when either changes.
int RawWindow::AddHeader(std::string_view text, HeaderPos pos, const ColourPair& pair, int offset) {
  FrameText t{0, 0, std::string(text), pair, false, pos, true, offset, {}, false};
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
      // In a frame 20 wide, a 6-letter text gets (20 - 6) / 2 + 1 = 8 and fills columns 8 to 13.
      t.col = (f.Width() - len) / 2 + 1 + t.offset;
      break;
    case HeaderPos::kTopLeft:
    case HeaderPos::kBottomLeft:
      t.col = 1 + t.offset;
      break;
    case HeaderPos::kTopRight:
    case HeaderPos::kBottomRight:
      // The same text at the right starts at 20 - 6 + 1 = 15; here a positive offset moves it
      // left, away from the corner.
      t.col = f.Width() - len + 1 - t.offset;
      break;
  }
  // A text longer than the frame would start left of it; it begins at column 1 instead, and PutOwn
  // drops what runs past the right edge.
  t.col = std::max(t.col, 1);
}

// Also serves ChangeFrameText, since both kinds share one index space. A header is placed anew for
// its new length, while a plain frame text keeps its row and column. An unknown index is ignored.
void RawWindow::ChangeHeader(int index, std::string_view text) {
  if (index < 0 || index >= static_cast<int>(frameTexts_.size())) return;
  FrameText& t = frameTexts_[index];
  t.text = text;
  if (t.header) PlaceHeader(t);
  if (shown_) DrawFrame();
}

int RawWindow::AddFrameText(int row, int col, std::string_view text, const ColourPair& pair, bool down) {
  FrameText t{row, col, std::string(text), pair, down, HeaderPos::kTopLeft, false, 0, {}, false};
  const Rect f = FrameRect();
  const int len = static_cast<int>(text.size());
  // Placed by its last character; a line along a whole edge is drawn along it at any size.
  t.anchor = down ? AnchorOf(col, row + len - 1) : AnchorOf(col + len - 1, row);
  t.sideLine = len >= 3 && (down ? row == 1 && len == f.Height() : col == 1 && len == f.Width());
  // A side line grows from its first character, so its far end must not count as an anchor too:
  // Reanchor would then both lengthen the line and shift its start.
  if (t.sideLine) (down ? t.anchor.bottom : t.anchor.right) = false;
  frameTexts_.push_back(std::move(t));
  return static_cast<int>(frameTexts_.size()) - 1;
}

void RawWindow::AddHotSpot(Rect inFrame, int code) {
  hotSpots_.push_back({inFrame, code, AnchorOf(inFrame.left, inFrame.top), AnchorOf(inFrame.right, inFrame.bottom)});
}

RawWindow::Anchor RawWindow::AnchorOf(int col, int row) const {
  const Rect f = FrameRect();
  // Within two cells of the far edge, and nearer to it than to the near one.
  const auto far = [](int at, int n) { return n - at < at - 1 && n - at <= 2; };
  // With n = 20, positions 18 to 20 are far. With n = 4, position 3 is far (1 < 2) but position 2
  // is not (2 < 1 fails), so small frames do not tie everything to the far edge.
  return Anchor{far(col, f.Width()), far(row, f.Height())};
}

void RawWindow::ChangeFrameText(int index, std::string_view text) { ChangeHeader(index, text); }

void RawWindow::SetScrollBar(std::int32_t min, std::int32_t max) {
  scrollBar_ = true;
  scrollMin_ = min;
  // Keeps min <= max, which std::clamp in SetScrollPos requires.
  scrollMax_ = std::max(min, max);
  scrollPos_ = min;
}

void RawWindow::SetScrollPos(std::int32_t pos) {
  scrollPos_ = std::clamp(pos, scrollMin_, scrollMax_);
  if (shown_) DrawFrame();
}

// Rows and columns count from 1 at the frame's corner. Cells outside are dropped, which is how
// long frame texts get clipped. This changes the window's own picture; Blit or WriteFrame brings
// it to the screen.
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

// Rebuilds the edges in cells_ without touching the screen. Later writes win: lines, corners,
// frame texts, then the scroll bar. Anything written on the edge by WriteFrame is therefore lost
// at the next call unless it is also held as a frame text.
void RawWindow::ComposeFrame() {
  // Without a frame the texts lie directly on client cells, and no lines are drawn that could
  // overwrite the client.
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
  for (const FrameText& t : frameTexts_)
    for (std::size_t i = 0; i < t.text.size(); ++i)
      PutOwn(t.down ? t.row + static_cast<int>(i) : t.row, t.down ? t.col : t.col + static_cast<int>(i),
             Cell{static_cast<std::uint8_t>(t.text[i]), Pick(t.pair)});
  // The scroll bar stands over the side line a frame may carry along its right edge.
  if (scrollBar_ && h >= 4) {
    const std::uint8_t sa = Pick(colours_[WinColour::kScrollBar]);
    PutOwn(2, w, Cell{30, sa});
    PutOwn(h - 1, w, Cell{31, sa});
    for (int row = 3; row < h - 1; ++row) PutOwn(row, w, Cell{176, sa});
    // The track is what remains between the corners and the two arrows. At h = 4 there are arrows
    // but no slider.
    const int track = h - 4;
    if (track > 0) {
      const double span = static_cast<double>(scrollMax_) - scrollMin_;
      // With h = 14 the track is 10; position 50 of 0 to 100 gives 0.5 * 9 + 0.5 = 5, so the
      // slider stands in row 8. The maximum gives 9, the last track row. An empty range puts it at
      // the top instead of dividing by zero.
      const int at = span <= 0 ? 0 : static_cast<int>((scrollPos_ - scrollMin_) / span * (track - 1) + 0.5);
      PutOwn(3 + at, w, Cell{178, Pick(colours_[WinColour::kSlider])});
    }
  }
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
  // The rectangle is remembered with the cells, so RestoreUnder does not depend on the window's
  // present size or place. Must run while nothing of this window is on the screen, or its own
  // picture would be saved as background.
  underRect_ = SavedRect();
  under_.clear();
  under_.reserve(static_cast<std::size_t>(underRect_.Width() * underRect_.Height()));
  for (int row = underRect_.top; row <= underRect_.bottom; ++row)
    for (int col = underRect_.left; col <= underRect_.right; ++col) under_.push_back(GetCell(col, row));
}

void RawWindow::RestoreUnder() {
  // Walks row by row exactly as SaveUnder did; the running index relies on that same order.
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

// Needs SaveUnder first, as it looks up characters in under_ through underRect_. The shadow is an
// L: two columns to the right starting one row down, and one row below starting two columns in.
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

// Paints an empty box straight to the screen, leaving cells_ alone, so the animation does not
// disturb the finished picture.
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

int RawWindow::ExplodeSteps() const {
  const Rect f = FrameRect();
  // A frame whose longer side is under four cells gives at most one step, and the loops, which run
  // from 1 to steps - 1, then draw nothing. That also keeps ExplodeRect from dividing by zero
  // steps.
  return std::max(f.Width(), f.Height()) / 2;
}

Rect RawWindow::ExplodeRect(int step, int steps) const {
  const Rect f = FrameRect();
  // Half-sizes grow in proportion to the step. A 40 by 10 frame has 20 steps; at step 10, hw = 40
  // * 10 / 20 / 2 = 10 and hh = 10 * 10 / 20 / 2 = 2.
  const int hw = std::max(1, f.Width() * step / steps / 2), hh = std::max(1, f.Height() * step / steps / 2);
  const int cx = f.left + f.Width() / 2, cy = f.top + f.Height() / 2;
  // Clipping to the frame keeps each step inside the area SaveUnder has stored.
  return Rect{std::max(f.left, cx - hw), std::max(f.top, cy - hh), std::min(f.right, cx + hw),
              std::min(f.bottom, cy + hh)};
}

void RawWindow::Draw() {
  ComposeFrame();
  // The background is saved on the first showing alone; a repeated Draw would otherwise save the
  // window itself and Erase could not bring back what was below.
  if (!shown_) {
    SaveUnder();
    if (explode_ && explodeDelayMs_ >= 0) {
      const int steps = ExplodeSteps();
      // Each box covers the one before, so nothing needs restoring between steps. The last, full
      // size is left to Blit, which shows the real contents.
      for (int s = 1; s < steps; ++s) {
        DrawStep(ExplodeRect(s, steps));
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
    const int steps = ExplodeSteps();
    for (int s = steps - 1; s >= 1; --s) {
      // The boxes shrink here, so the background has to come back before each smaller one, or the
      // rim of the larger box would remain.
      RestoreUnder();
      DrawStep(ExplodeRect(s, steps));
      Present();
      Sleep(explodeDelayMs_);
    }
  }
  RestoreUnder();
  shown_ = false;
}

void RawWindow::DrawFrame() {
  ComposeFrame();
  // The shadow lies outside the frame and is not touched by Blit, so it needs no redrawing.
  if (shown_) Blit();
}

void RawWindow::Clear() {
  // Clears client cells only, so the frame lines stay. In an unframed window this also wipes frame
  // texts until ComposeFrame next runs.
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
    // A hidden window takes the text into cells_ only, and it appears with the next Draw. A shown
    // one gets both, so a later Blit does not undo the write.
    if (shown_) PutCell(f.left + c - 1, f.top + r - 1, cell);
  }
}

void RawWindow::WriteClient(int row, int col, std::string_view text, std::uint8_t attr) {
  if (row < 1 || row > client_.Height()) return;
  const int off = framed_ ? 1 : 0;
  const int room = client_.Width() - col + 1;
  if (room <= 0) return;
  if (col < 1) {
    // Text starting left of the client loses its hidden part: at col -1, "abcdef" drops 1 - (-1) =
    // 2 letters and 'c' lands in column 1. The room to the right is then counted again from the
    // new col.
    if (static_cast<int>(text.size()) <= 1 - col) return;
    text.remove_prefix(static_cast<std::size_t>(1 - col));
    col = 1;
  }
  WriteFrame(row + off, col + off, text.substr(0, static_cast<std::size_t>(client_.Width() - col + 1)), attr);
}

bool RawWindow::MoveBy(int dx, int dy) {
  return MoveResize(Rect{client_.left + dx, client_.top + dy, client_.right + dx, client_.bottom + dy});
}

// Gives the frame for a client rectangle that is not yet in force, so a move can be checked before
// client_ changes. ClientOf is its inverse.
Rect RawWindow::FrameOf(Rect client) const {
  const int off = framed_ ? 1 : 0;
  return Rect{client.left - off, client.top - off, client.right + off, client.bottom + off};
}

Rect RawWindow::ClientOf(Rect frame) const {
  const int off = framed_ ? 1 : 0;
  return Rect{frame.left + off, frame.top + off, frame.right - off, frame.bottom - off};
}

FrameSize RawWindow::MinimumFrame() const {
  const int edge = framed_ ? 2 : 0;
  FrameSize m{kMinClientCols + edge, kMinClientRows + edge};
  // The top and bottom frame lines keep room for their headers between the corners.
  for (const FrameText& t : frameTexts_)
    if (t.header) m.width = std::max(m.width, static_cast<int>(t.text.size()) + 2 * edge);
  m.width = std::max(m.width, minLimit_.width);
  m.height = std::max(m.height, minLimit_.height);
  return m;
}

FrameSize RawWindow::MaximumFrame() const {
  FrameSize m{ScreenCols(), ScreenRows()};
  // A limit of 0 means none beyond the screen size; SetSizeLimits turns negative values into 0.
  if (maxLimit_.width > 0) m.width = std::min(m.width, maxLimit_.width);
  if (maxLimit_.height > 0) m.height = std::min(m.height, maxLimit_.height);
  return m;
}

void RawWindow::SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) {
  minLimit_ = FrameSize{std::max(0, minWidth), std::max(0, minHeight)};
  maxLimit_ = FrameSize{std::max(0, maxWidth), std::max(0, maxHeight)};
}

// Runs after client_ has its new value, because PlaceHeader and the side lines measure the new
// FrameRect. dw and dh are negative when the window shrinks.
void RawWindow::Reanchor(int dw, int dh) {
  const Rect f = FrameRect();
  for (FrameText& t : frameTexts_) {
    if (t.header) {
      PlaceHeader(t);
      continue;
    }
    if (t.sideLine) t.text = SideLine(t.text, t.down ? f.Height() : f.Width());
    if (t.anchor.right) t.col += dw;
    if (t.anchor.bottom) t.row += dh;
  }
  for (HotSpot& h : hotSpots_) {
    Rect& r = h.inFrame;
    // The two corners follow their own anchors. A bar over columns 1 to 20 of a 20-wide frame
    // becomes 1 to 25 when that grows by 5, while a spot with both corners at the right edge moves
    // without changing size.
    if (h.leftTop.right) r.left += dw;
    if (h.leftTop.bottom) r.top += dh;
    if (h.rightBottom.right) r.right += dw;
    if (h.rightBottom.bottom) r.bottom += dh;
    // Shrinking can push the far corner past the near one; a spot keeps at least one cell.
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
  }
}

// All refusals come before the window is changed, so false leaves its place, size and picture as
// they were. An unchanged rectangle counts as success.
bool RawWindow::MoveResize(Rect client) {
  if (client == client_) return true;
  if (client.right < client.left || client.bottom < client.top) return false;
  const Rect f = FrameOf(client), old = FrameRect();
  if (f.left < std::max(1, moveLimits_.left) || f.top < std::max(1, moveLimits_.top) ||
      f.right > std::min(ScreenCols(), moveLimits_.right) || f.bottom > std::min(ScreenRows(), moveLimits_.bottom))
    return false;
  const int dw = f.Width() - old.Width(), dh = f.Height() - old.Height();
  if (dw != 0 || dh != 0) {
    // A size already outside the bounds may change towards them.
    const FrameSize lo = MinimumFrame(), hi = MaximumFrame();
    const auto allowed = [](int want, int now, int min, int max) {
      // With a minimum of 10 and a present width of 6, the lower bound becomes 6: widening to 8 is
      // allowed, narrowing to 5 is not.
      return want >= std::min(now, min) && want <= std::max(now, max);
    };
    if (!allowed(f.Width(), old.Width(), lo.width, hi.width) || !allowed(f.Height(), old.Height(), lo.height, hi.height))
      return false;
    const std::size_t bytes = CellBytes(f);
    if (bytes > charge_.Size()) {
      // The old picture is still needed while the new one is made: both are held.
      heap::Block more(bytes);
      if (!more.Ok()) {
        PostError(kErrOutOfMemory);
        return false;
      }
      charge_ = std::move(more);
    } else {
      charge_ = heap::Block();   // given back first, the smaller block always fits
      charge_ = heap::Block(bytes);
    }
  }
  const bool was = shown_;
  if (was) {
    // The old place must show its background again before SaveUnder reads the new one, since the
    // two may overlap.
    RestoreUnder();
    shown_ = false;
  }
  const Rect oldClient = client_;
  client_ = client;
  if (dw != 0 || dh != 0) {
    Reanchor(dw, dh);
    const std::vector<Cell> oldCells = std::move(cells_);
    cells_.assign(static_cast<std::size_t>(f.Width() * f.Height()), Cell{' ', TextAttr()});
    // The client keeps its cells from its top-left corner.
    const int off = framed_ ? 1 : 0;
    // Only the part common to both sizes is copied. Cells cut off by shrinking are gone, and
    // growing again shows blanks there until the owner redraws.
    const int rows = std::min(oldClient.Height(), client.Height()), cols = std::min(oldClient.Width(), client.Width());
    for (int row = 0; row < rows; ++row)
      for (int col = 0; col < cols; ++col)
        cells_[static_cast<std::size_t>((row + off) * f.Width() + col + off)] =
            oldCells[static_cast<std::size_t>((row + off) * old.Width() + col + off)];
    // Needed after the copy because the new picture starts blank, edges included. A plain move
    // skips this whole block and reuses cells_ as it is.
    ComposeFrame();
  }
  if (was) {
    SaveUnder();
    shown_ = true;
    Blit();
    DrawShadow();
  }
  return true;
}

Rect RawWindow::ZoomedClient() const {
  Rect f{std::max(1, moveLimits_.left), std::max(1, moveLimits_.top), std::min(ScreenCols(), moveLimits_.right),
         std::min(ScreenRows(), moveLimits_.bottom)};
  const FrameSize hi = MaximumFrame();
  // Corners are inclusive, hence the - 1: from column 1 with a width of 80, the right edge is
  // column 80.
  f.right = std::min(f.right, f.left + hi.width - 1);
  f.bottom = std::min(f.bottom, f.top + hi.height - 1);
  return ClientOf(f);
}

bool RawWindow::Zoom() {
  const Rect full = ZoomedClient();
  // A window moved or resized since zooming no longer equals the full rectangle, so the call zooms
  // it again and remembers that newer place instead of going back.
  if (zoomed_ && client_ == full) {
    if (!MoveResize(unzoomed_)) return false;
    zoomed_ = false;
    return true;
  }
  if (client_ == full) return false;
  // Taken before MoveResize overwrites client_, but stored only on success, so a refused zoom
  // leaves the remembered state alone.
  const Rect before = client_;
  if (!MoveResize(full)) return false;
  zoomed_ = true;
  unzoomed_ = before;
  return true;
}

Rect RawWindow::ResizedClient(Rect start, int dx, int dy) const {
  const Rect f = FrameOf(start);
  const FrameSize lo = MinimumFrame(), hi = MaximumFrame();
  // Widening the range to include the starting size keeps std::clamp's bounds in order and matches
  // the rule in MoveResize, so a window already outside the limits does not jump when the drag
  // begins.
  int w = std::clamp(f.Width() + dx, std::min(f.Width(), lo.width), std::max(f.Width(), hi.width));
  int h = std::clamp(f.Height() + dy, std::min(f.Height(), lo.height), std::max(f.Height(), hi.height));
  // The corner stays on the screen and inside the move limits.
  w = std::min(w, std::max(1, std::min(ScreenCols(), moveLimits_.right) - f.left + 1));
  h = std::min(h, std::max(1, std::min(ScreenRows(), moveLimits_.bottom) - f.top + 1));
  return ClientOf(Rect{f.left, f.top, f.left + w - 1, f.top + h - 1});
}

void RawWindow::WaitRelease(CommandProcessor& commands) {
  for (;;) {
    const CommandEvent ev = commands.Next();
    if (ev.command == cmd::kMouseUp) return;
    if (ev.kind == InputKind::kMouseMove || ev.kind == InputKind::kMousePress) continue;
    commands.Push(ev);   // a key while the button is down: keep it for the loop
    return;
  }
}

void RawWindow::DragMove(CommandProcessor& commands, const CommandEvent& press) {
  int lastCol = press.col, lastRow = press.row;
  for (;;) {
    const CommandEvent ev = commands.Next();
    const bool up = ev.command == cmd::kMouseUp;
    if (up || ev.kind == InputKind::kMouseMove) {
      // The last position advances only when the move succeeds. While moves are refused the
      // distance adds up, so the window follows again with the same cell under the pointer once it
      // fits. The release is handled as a final move.
      if ((ev.col != lastCol || ev.row != lastRow) && MoveBy(ev.col - lastCol, ev.row - lastRow)) {
        lastCol = ev.col;
        lastRow = ev.row;
      }
      if (up) return;
      continue;
    }
    if (ev.kind == InputKind::kMousePress) continue;
    // Any other event ends the drag and is put back for the caller's loop to handle.
    commands.Push(ev);
    return;
  }
}

void RawWindow::DragResize(CommandProcessor& commands, const CommandEvent& press) {
  const Rect start = client_;
  for (;;) {
    const CommandEvent ev = commands.Next();
    const bool up = ev.command == cmd::kMouseUp;
    if (up || ev.kind == InputKind::kMouseMove) {
      // Measured from the press and the starting client, not from the previous step, so a size
      // held back by a limit causes no drift. A press at column 30 and a pointer at 34 ask for 4
      // columns more than at the start.
      const Rect want = ResizedClient(start, ev.col - press.col, ev.row - press.row);
      if (want != client_ && !MoveResize(want)) {
        // A refused resize ends the drag; the remaining mouse moves are swallowed up to the
        // release so that they do not reach the caller as fresh input.
        if (!up) WaitRelease(commands);
        return;
      }
      if (up) return;
      continue;
    }
    if (ev.kind == InputKind::kMousePress) continue;
    commands.Push(ev);
    return;
  }
}

int RawWindow::HotSpotAt(int col, int row) const {
  const Rect f = FrameRect();
  if (!f.Contains(col, row)) return hot::kNone;
  const int fc = col - f.left + 1, fr = row - f.top + 1;
  // The smallest spot wins (a close mark lies on the move bar), then the one added last.
  int code = hot::kNone;
  long best = 0;
  // Going backwards with a strict comparison settles ties: of two spots of equal area, the one
  // added later is met first and kept. A 3-cell mark beats a 20-cell bar in either order.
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

// Reading clears the code, so an error is reported once and a second call gives 0.
int RawWindow::TakeError() {
  const int e = error_;
  error_ = 0;
  return e;
}

void RawWindow::PostError(int code, std::string_view message) {
  // Replaces any code not yet taken. The code is stored before the procedure runs, so TakeError
  // still finds it even when no procedure is set.
  error_ = code;
  if (errorProc_) errorProc_(code, message);
}

}  // namespace lettrium::kit
