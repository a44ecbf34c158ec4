// engine/browse_window.cpp: layout, drawing, keys, mouse and the network refresh of a browse window.
#include "engine/browse_window.h"

#include <algorithm>

#include "engine/dos_file.h"
#include "platform/kit/video.h"
#include "platform/screen/screen.h"

namespace lettrium::engine {

namespace {

namespace sk = screen::keys;
using namespace browse_cmd;

// Without blanks and control characters at either end.
bool Blank(const std::string& s) {
  // True for an empty string as well, so a title that is empty or holds nothing but blanks takes
  // no line. The cast to unsigned char keeps characters above 127 from comparing as negative and
  // counting as blank.
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

void AddKeys(kit::CommandProcessor& cp) {
  // Several keys may share a command. A new key needs only an entry here, but a new command code
  // also needs a case in Process, or it falls to the exit test in the default branch.
  const struct {
    kit::KeyWord key;
    kit::Command command;
  } table[] = {
      {sk::kEnter, kSelect},         {sk::kEsc, kQuit},           {sk::kCtrlBreak, kQuit},
      {sk::F(1), kHelp},             {sk::kUp, kUp},              {sk::Ctrl('E'), kUp},
      {sk::Ctrl('W'), kUp},          {sk::kDown, kDown},          {sk::Ctrl('X'), kDown},
      {sk::Ctrl('Z'), kDown},        {sk::kPgUp, kPageUp},        {sk::Ctrl('R'), kPageUp},
      {sk::kPgDn, kPageDown},        {sk::Ctrl('C'), kPageDown},  {sk::kCtrlPgUp, kFirst},
      {sk::kCtrlPgDn, kLast},        {sk::kLeft, kLeft},          {sk::Ctrl('S'), kLeft},
      {sk::kRight, kRight},          {sk::Ctrl('D'), kRight},     {sk::kCtrlLeft, kLeft10},
      {sk::Ctrl('A'), kLeft10},      {sk::kCtrlRight, kRight10},  {sk::Ctrl('F'), kRight10},
      {sk::kHome, kHome},            {sk::kEnd, kEnd},            {sk::ForChar('+'), kRefresh},
      {0x4E2B, kRefresh},            {sk::Ctrl('Q'), kCtrlQ},
  };
  for (const auto& e : table) cp.AddKey(e.key, e.command);
}

}  // namespace

// On failure the constructor returns early with initStatus_ set. When the rows fail, window_ is
// still null, so InitStatus must be checked before a method that uses the window is called;
// IsShown and the destructor allow for the null.
BrowseWindow::BrowseWindow(kit::Rect client, const kit::WindowColours& colours, FileBlockHandle fb,
                           int stringCount, int rowsAllocated, int keyNumber, const std::string& lowKey,
                           const std::string& highKey, const std::string& header, const std::string& footer,
                           void* recordBuffer, bool varLength, std::uint32_t options, BrowseEngine& engine)
    : colours_(colours), options_(options) {
  rows_ = std::make_unique<BrowseRows>(this, fb, stringCount, rowsAllocated, lowKey, highKey, true, recordBuffer,
                                       varLength, engine);
  if (rows_->Failed()) {
    initStatus_ = kit::kErrOutOfMemory;
    return;
  }
  MakeWindow(client);
  if (const int e = window_->PendingError(); e != 0) {
    initStatus_ = e;
    return;
  }
  AddKeys(commands_);
  rows_->SetKeyNumber(keyNumber);
  header_ = header;
  footer_ = footer;
  textColours_ = colours[kit::WinColour::kText];
  currentColours_ = colours[kit::WinColour::kHighlight];
  headerColours_ = colours[kit::WinColour::kHeader];
  // LayoutRows needs the window and both titles, since it subtracts the title lines from the
  // client height. Its visibleRows_ then sets how many rows the page keeps in use.
  LayoutRows();
  rows_->SetRowsInUse(visibleRows_);
}

BrowseWindow::~BrowseWindow() {
  if (window_ && window_->IsShown()) window_->Erase();
  rows_.reset();
}

void BrowseWindow::MakeWindow(kit::Rect client) {
  window_ = std::make_unique<Frame>(*this, client, colours_);
  if (window_->PendingError() != 0) return;
  const kit::Rect f = window_->FrameRect();
  const int w = f.Width(), h = f.Height();
  window_->SetScrollBar(0, kVScrollScale);
  // The kit keeps the spots at their distance from the edges they stand near when it resizes.
  window_->AddHotSpot({w, 2, w, 2}, browse_hot::kUpArrow);
  window_->AddHotSpot({w, h - 1, w, h - 1}, browse_hot::kDownArrow);
  // Rows 3..h-2 exist only from height 5 up: at h = 5 the track is the single row 3, at h = 4 it
  // would be empty. The width test below follows the same arithmetic.
  if (h > 4) window_->AddHotSpot({w, 3, w, h - 2}, browse_hot::kTrack);
  // The horizontal bar's spots on the bottom frame line.
  if (w > 4) {
    window_->AddHotSpot({2, h, 2, h}, browse_hot::kLeftArrow);
    window_->AddHotSpot({w - 1, h, w - 1, h}, browse_hot::kRightArrow);
    window_->AddHotSpot({3, h, w - 2, h}, browse_hot::kTrack);
  }
}

bool BrowseWindow::Frame::MoveResize(kit::Rect client) {
  // The old size is taken before the base class moves the window, because Client() gives the new
  // corners afterwards. A move that keeps both height and width needs no new layout.
  const int height = Client().Height(), width = Client().Width();
  if (!kit::RawWindow::MoveResize(client)) return false;
  if (Client().Height() != height || Client().Width() != width) owner_.Resized(height);
  return true;
}

kit::FrameSize BrowseWindow::Frame::MinimumFrame() const {
  kit::FrameSize m = kit::RawWindow::MinimumFrame();
  // Three lines are the two frame lines and one row, and each title that is not blank adds one:
  // with header and footer the frame is at least 5 high.
  m.height = std::max(m.height, 3 + (Blank(owner_.header_) ? 0 : 1) + (Blank(owner_.footer_) ? 0 : 1));
  return m;
}

void BrowseWindow::Resized(int oldHeight) {
  LayoutRows();
  // A change of width alone alters only the sideways scroll limit, so the page of rows is left as
  // it is and no records have to be read.
  if (window_->Client().Height() != oldHeight) FitRows();
  if (IsShown()) {
    Redraw();
    if (rows_->PageValid()) UpdateVerticalBar();
  }
}

void BrowseWindow::LayoutRows() {
  const kit::Rect c = window_->Client();
  visibleRows_ = c.Height();
  firstRowLine_ = 1;
  if (!Blank(header_)) {
    --visibleRows_;
    firstRowLine_ = 2;
  }
  if (!Blank(footer_)) --visibleRows_;
  visibleRows_ = std::max(visibleRows_, 1);
  const int width = c.Width();
  // Row text is scrolled over 255 columns. A width of 80 gives a limit of 175, and widening the
  // window lowers the limit, so the present offset is pulled back within it.
  hScrollLimit_ = width > 255 ? 0 : 255 - width;
  hOffset_ = std::min(hOffset_, hScrollLimit_);
}

void BrowseWindow::FitRows() {
  // RowsInUse is the page's own count and visibleRows_ the one the layout wants. The results are
  // discarded here because the guarded forms record them; callers look at PageValid before they
  // use the page.
  const int now = rows_->RowsInUse();
  if (visibleRows_ > now) (void)rows_->GuardedGrow(visibleRows_);
  else if (visibleRows_ < now) (void)rows_->GuardedShrink(visibleRows_);
}

void BrowseWindow::GoToKey(const std::string& key, std::int32_t ref) {
  (void)rows_->GoToKey(rows_->KeyNumber(), key, ref, rows_->CurrentRow(), rows_->RowsInUse());
  // The redraw happens even when positioning failed, so the screen shows what the page now holds;
  // the scroll bars are moved only for a valid page.
  if (IsShown()) Redraw();
  if (rows_->PageValid()) {
    UpdateVerticalBar();
    UpdateHorizontalBar();
  }
}

void BrowseWindow::SetTitles(const std::string& header, const std::string& footer) {
  header_ = header;
  footer_ = footer;
  // A title that appears or goes changes the number of row lines. A header added to 10 client
  // lines without titles leaves 9, so the page is fitted before it is drawn.
  LayoutRows();
  FitRows();
  if (IsShown()) Redraw();
}

int BrowseWindow::ReadCurrent(bool& same) { return rows_->ReadCurrentRow(same); }

// ---- Drawing ------------------------------------------------------------------------------

void BrowseWindow::Draw() {
  window_->Draw();
  Redraw();
}

void BrowseWindow::Erase() {
  if (IsShown()) window_->Erase();
}

void BrowseWindow::Redraw() {
  DrawContents();
  DrawHorizontalBar();
}

// Paints one line of the page. Drawing row 1 paints the titles too, so a full redraw needs no
// separate step for them.
void BrowseWindow::DrawRow(int row, bool highlighted) {
  const int width = window_->Client().Width();
  auto line = [&](const std::string& text) {
    // Cuts off the hOffset_ characters scrolled out at the left, then pads or cuts to the client
    // width so that old text is overwritten. Offset 10, a text of 30 and width 40 give 20
    // characters and 20 blanks. The titles go through the same function and scroll along with the
    // rows.
    std::string s = hOffset_ < static_cast<int>(text.size()) ? text.substr(static_cast<std::size_t>(hOffset_)) : "";
    s.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
    return s;
  };
  if (row == 1) {
    const std::uint8_t ha = kit::Pick(headerColours_);
    if (!Blank(header_)) window_->WriteClient(firstRowLine_ - 1, 1, line(header_), ha);
    if (!Blank(footer_)) window_->WriteClient(visibleRows_ + firstRowLine_, 1, line(footer_), ha);
  }
  // The window may have more lines than rows were allocated, and Row must not be asked for those.
  // The conditional yields a temporary string, which the const reference keeps alive to the end of
  // the function.
  const std::string& text = row <= rows_->RowsAllocated() ? rows_->Row(row).RowText[0] : std::string();
  window_->WriteClient(row + firstRowLine_ - 1, 1, line(row <= rows_->RowsInUse() ? text : std::string()),
                       kit::Pick(highlighted ? currentColours_ : textColours_));
}

void BrowseWindow::DrawContents() {
  // Runs over the screen lines, not the rows in use, so that lines without a row are blanked.
  for (int row = 1; row <= visibleRows_; ++row) DrawRow(row, row == rows_->CurrentRow());
}

void BrowseWindow::DrawHorizontalBar() {
  // Leaving at a limit of 0 also protects the division by hScrollLimit_ below.
  if (hScrollLimit_ <= 0 || !IsShown()) return;
  const kit::Rect f = window_->FrameRect();
  const int w = f.Width(), h = f.Height();
  if (w <= 4) return;
  const std::uint8_t bar = kit::Pick(colours_[kit::WinColour::kScrollBar]);
  std::string track(static_cast<std::size_t>(w - 4), static_cast<char>(176));
  window_->WriteFrame(h, 2, std::string(1, static_cast<char>(17)), bar);
  window_->WriteFrame(h, 3, track, bar);
  window_->WriteFrame(h, w - 1, std::string(1, static_cast<char>(16)), bar);
  const int cells = w - 4;
  // Scales the offset to a cell, rounding to the nearest. With 78 cells and a limit of 175, offset
  // 10 gives (770 + 87) / 175 = 4, and offset 175 gives cell 77, the last one.
  const int at = cells <= 1 ? 0 : (hOffset_ * (cells - 1) + hScrollLimit_ / 2) / hScrollLimit_;
  window_->WriteFrame(h, 3 + at, std::string(1, static_cast<char>(178)), kit::Pick(colours_[kit::WinColour::kSlider]));
}

void BrowseWindow::UpdateVerticalBar() {
  std::uint16_t pos = 0;
  rows_->KeyToScrollPos(pos, kVScrollScale, rows_->CurrentRowKey(), rows_->CurrentRowRef());
  // KeyToScrollPos works on the fileblock and can itself leave the page invalid, so validity is
  // tested after the call.
  if (!rows_->PageValid()) pos = 0;
  window_->SetScrollPos(pos);
  // The horizontal bar lies on the bottom frame line, so it has to be drawn again after the frame.
  window_->DrawFrame();
  DrawHorizontalBar();
}

void BrowseWindow::UpdateHorizontalBar() {
  if (hScrollLimit_ > 0) DrawHorizontalBar();
}

void BrowseWindow::SetHOffset(int offset) {
  // Callers may pass offsets outside the range: ten to the left from offset 3 asks for -7 and gets
  // 0.
  offset = std::clamp(offset, 0, hScrollLimit_);
  if (offset == hOffset_) return;
  hOffset_ = offset;
  Redraw();
  UpdateHorizontalBar();
}

// ---- Commands -----------------------------------------------------------------------------

bool BrowseWindow::NeedRefresh() {
  // Without a network or a delay there is nothing to wait for; Process then goes straight to
  // reading a command.
  if (rows_->Engine().NetType() == 0 || refreshDelayMs_ == 0) return false;
  if (browseOptions_ & 2) return false;
  const std::uint32_t start = ClockMs();
  for (;;) {
    // The input is only peeked at, so the event that ends the wait is still there for ReadCommand.
    if (commands_.HasPending() || kit::PeekInput().kind != kit::InputKind::kNone) return false;
    const std::uint32_t now = ClockMs();
    // A wait begun before midnight goes on until the next key or mouse event.
    if (now >= start && now - start >= refreshDelayMs_) return true;
    kit::Sleep(kRefreshPollMs);
  }
}

// Inside the page only the two lines that change highlight are painted. On the last used row, or
// on an empty page, one more row is fetched by scrolling.
void BrowseWindow::RowDown() {
  const int last = rows_->LastUsedRow();
  const int cur = rows_->CurrentRow();
  if (cur != last && last != 0) {
    DrawRow(cur, false);
    rows_->SetCurrentRow(cur + 1);
    DrawRow(rows_->CurrentRow(), true);
    UpdateVerticalBar();
    return;
  }
  bool changed = false;
  int moved = 0;
  (void)rows_->GuardedScrollForward(changed, 0, true, moved, 1);
  // This calls the virtual PageValid, so a descendant's override decides here, while other places
  // ask rows_ directly.
  if (!PageValid()) return;
  if (rows_->Reloaded()) {
    Redraw();
    UpdateVerticalBar();
    return;
  }
  if (moved == 1) {
    // An unchanged LastUsedRow means the page was full and its rows shifted up: the current row
    // number now stands for the next record. Otherwise a row was added below: with 8 lines and 5
    // rows used, the new record becomes row 6, row 5 loses the highlight and row 6 takes it.
    if (visibleRows_ == 1 || rows_->LastUsedRow() == last) {
      Redraw();   // a full page moved up: the highlight stays on its line
    } else {
      rows_->SetCurrentRow(cur + 1);
      DrawRow(last, false);
      DrawRow(rows_->CurrentRow(), true);
    }
    UpdateVerticalBar();
  }
}

void BrowseWindow::RowUp() {
  if (rows_->CurrentRow() != 1) {
    DrawRow(rows_->CurrentRow(), false);
    rows_->SetCurrentRow(rows_->CurrentRow() - 1);
    DrawRow(rows_->CurrentRow(), true);
    UpdateVerticalBar();
    return;
  }
  bool changed = false;
  int moved = 0;
  (void)rows_->GuardedScrollBackward(changed, 0, true, moved, 1);
  if (!PageValid()) return;
  // After a scroll back by one the current row is still row 1, now with the preceding record, and
  // the rows below have shifted, so the whole page is painted.
  if (rows_->Reloaded() || moved == 1) {
    Redraw();
    UpdateVerticalBar();
  }
}

void BrowseWindow::PageMove(bool down) {
  // Mode 1 puts the current row on the last or first row at an end of the range. That can happen
  // with no row moved and no text changed, and comparing with this saved state is what then brings
  // the redraw.
  const PageState before = rows_->SavePageState();
  bool changed = false;
  int moved = 0;
  if (down) (void)rows_->GuardedScrollForward(changed, 1, true, moved, visibleRows_);
  else (void)rows_->GuardedScrollBackward(changed, 1, true, moved, visibleRows_);
  if (PageValid() && (rows_->Reloaded() || moved > 0 || changed || rows_->PageStateChanged(before))) {
    Redraw();
    UpdateVerticalBar();
  }
}

void BrowseWindow::EndPage(bool last) {
  const PageState before = rows_->SavePageState();
  bool changed = false;
  if (last) (void)rows_->GuardedLastPage(changed);
  else (void)rows_->GuardedFirstPage(changed);
  if (PageValid() && (changed || rows_->PageStateChanged(before))) {
    Redraw();
    UpdateVerticalBar();
  }
}

kit::Command BrowseWindow::ReadCommand(kit::CommandEvent& ev) {
  return ReadBrowseCommand(commands_, ev, kMouseMove, kNone);
}

kit::Command BrowseWindow::HandleMouse(const kit::CommandEvent& ev, bool& done) {
  const kit::Rect c = window_->Client();
  const kit::Rect f = window_->FrameRect();
  const bool press = ev.kind == kit::InputKind::kMousePress;
  // Moves count only while a button is held. They matter on the scroll tracks, where dragging
  // moves the slider; elsewhere a move leads to no command.
  if (ev.kind == kit::InputKind::kMouseMove && !kit::MouseButtonDown()) return kNone;
  if (c.Contains(ev.col, ev.row)) {
    if (!press) return kNone;
    const int line = ev.row - c.top + 1;
    if ((line == 1 && !Blank(header_)) || (line == c.Height() && !Blank(footer_))) return kNone;
    const int old = rows_->CurrentRow();
    pressedRow_ = old;
    rows_->SetCurrentRow(line + 1 - firstRowLine_);
    if (rows_->CurrentRow() != old) {
      DrawRow(old, false);
      DrawRow(rows_->CurrentRow(), true);
      UpdateVerticalBar();
      return kNone;
    }
    // Reached when the click fell on the row that was already current: the first click moves the
    // highlight, a second one selects. An empty page has nothing to select.
    if ((browseOptions_ & 1) && rows_->LastUsedRow() != 0) {
      done = true;
      return kSelect;
    }
    return kNone;
  }
  const int hotCode = window_->HotSpotAt(ev.col, ev.row);
  lastHot_ = hotCode;
  switch (hotCode) {
    case kit::hot::kNone:
      if (press && f.Contains(ev.col, ev.row) && (options_ & kFrameClickEnds)) done = true;
      return press ? kMousePress : kNone;
    case browse_hot::kUpArrow: return press ? kUp : kNone;
    case browse_hot::kDownArrow: return press ? kDown : kNone;
    case browse_hot::kLeftArrow: return press ? kLeft : kNone;
    case browse_hot::kRightArrow: return press ? kRight : kNone;
    case browse_hot::kTrack: {
      // Both tracks share one hot code; the right frame column tells the vertical one apart.
      if (ev.col == f.right) {
        // Vertical: the slider's rows 3..h-2 of the frame span 0..scale.
        const int track = f.Height() - 4;
        const int at = std::clamp(ev.row - f.top - 2, 0, std::max(track - 1, 0));
        // Scales the cell to 0..63 with rounding. In a frame 25 high the track has 21 cells, and
        // cell 10 gives (630 + 10) / 20 = 32. A track of one cell has no span to divide by and
        // stands for 0.
        const int value = track <= 1 ? 0 : (at * kVScrollScale + (track - 1) / 2) / (track - 1);
        std::string key;
        std::int32_t ref = 0;
        rows_->ScrollPosToKey(key, ref, static_cast<std::uint16_t>(value), kVScrollScale);
        if (rows_->PageValid()) GoToKey(key, ref);
      } else {
        const int cells = f.Width() - 4;
        const int at = std::clamp(ev.col - f.left - 2, 0, std::max(cells - 1, 0));
        // The inverse of the slider calculation in DrawHorizontalBar: the first cell gives offset
        // 0, the last one the full limit.
        SetHOffset(cells <= 1 ? 0 : (at * hScrollLimit_ + (cells - 1) / 2) / (cells - 1));
      }
      return kNone;
    }
    default:
      // The frame's move, resize, zoom and close spots: the caller decides.
      if (press) done = true;
      return press ? kMousePress : kNone;
  }
}

kit::Command BrowseWindow::Process() {
  // This is what the caller gets back when the window has an error pending and the loop is not
  // entered.
  lastCommand_ = kDone;
  if (window_->PendingError() != 0) return lastCommand_;
  (void)window_->TakeError();
  Draw();
  if (rows_->PageValid()) UpdateVerticalBar();
  if (window_->PendingError() != 0) return lastCommand_;
  for (bool done = false; !done;) {
    BeforeCommand();
    kit::CommandEvent ev;
    // After a refresh wait ev stays unfilled; that does no harm, as kRefresh is not among the
    // codes passed to HandleMouse.
    kit::Command c = NeedRefresh() ? kRefresh : ReadCommand(ev);
    // A mouse event is turned into an ordinary command and goes through the same switch as the
    // keys, so a click on an arrow acts like its key. HandleMouse may also set done, which ends
    // the loop after this command has been carried out.
    if (c == kClick || c == kMousePress || c == kMouseMove) c = HandleMouse(ev, done);
    switch (c) {
      case kNone: break;
      case kTyped: TypedLetter(); break;
      case kSelect:
      case kQuit:
      case kDone: done = true; break;
      case kHelp:
        if (const kit::HelpProc& help = kit::GetHelpProc()) help(helpTopic_);
        break;
      case kUp: RowUp(); break;
      case kDown: RowDown(); break;
      case kPageUp: PageMove(false); break;
      case kPageDown: PageMove(true); break;
      case kFirst: EndPage(false); break;
      case kLast: EndPage(true); break;
      case kLeft: SetHOffset(hOffset_ - 1); break;
      case kRight: SetHOffset(hOffset_ + 1); break;
      case kLeft10: SetHOffset(hOffset_ - 10); break;
      case kRight10: SetHOffset(hOffset_ + 10); break;
      case kHome: SetHOffset(0); break;
      case kEnd: SetHOffset(hScrollLimit_); break;
      case kRefresh: {
        bool changed = false;
        (void)rows_->RefreshRows(changed);
        // Painting only on a change keeps the periodic refresh from redrawing an unchanged window.
        if (changed) {
          if (IsShown()) Redraw();
          if (rows_->PageValid()) UpdateVerticalBar();
        }
        break;
      }
      case kMousePress: break;
      default:
        // Only codes without a case above get here, so adding a handled command such as kUp
        // through AddExitCommand does not end the loop.
        if (c >= 200 || exitCommands_.count(c) != 0) done = true;
        break;
    }
    // Stored before AfterCommand so that a descendant's hook can read the command just carried out
    // through LastCommand.
    lastCommand_ = c;
    AfterCommand();
  }
  return lastCommand_;
}

}  // namespace lettrium::engine
