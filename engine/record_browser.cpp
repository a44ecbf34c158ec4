// engine/record_browser.cpp: the record browser's window, scroll bars, mouse, resizing and command loop.
#include "engine/record_browser.h"

#include <algorithm>

#include "platform/kit/video.h"
#include "platform/screen/screen.h"

namespace lettrium::engine {

namespace {

namespace sk = screen::keys;
using namespace browser_cmd;
using namespace browser_opt;

constexpr int kHorizontalTrack = 6;   // hot code of the bottom frame's track

constexpr char kFatal[] = "Fatal error accessing data or index file";

// Compares size alone, so a drag that moves the window without changing its height or width does
// not count as a resize.
bool NewSize(const kit::Rect& now, const kit::Rect& before) {
  return now.Height() != before.Height() || now.Width() != before.Width();
}

}  // namespace

// Sets up in stages: a stage that fails leaves its code in initStatus_ and returns, so the stages
// after it do not run. After 6001 there is no window yet, which is why the destructor tests
// window_ before using it.
RecordBrowser::RecordBrowser(kit::Rect client, const kit::WindowColours& colours, std::uint32_t windowOptions,
                             FileBlockHandle fb, int keyNumber, void* recordBuffer, int displayLines,
                             int linesPerRow, int lineWidth, BrowseEngine& engine)
    : RecordPage(fb, recordBuffer, engine) {
  (void)windowOptions;
  // The key count is a probe. Its outcome is read through IsamOK before the saved engine state is
  // put back, because restoring first would lose it.
  const IsamErrorState saved = SaveErrorState();
  const int keys = IsamKeyCount(fb);
  const bool ok = IsamOK;
  RestoreErrorState(saved);
  if (!ok || keys < 1) {
    initStatus_ = 6001;
    return;
  }
  window_ = std::make_unique<Frame>(*this, client, colours);
  if (const int e = window_->PendingError(); e != 0) {
    initStatus_ = e;
    return;
  }
  linesPerRow_ = linesPerRow <= 0 ? 1 : linesPerRow;
  displayLinesAsked_ = std::max(displayLines, 0);
  displayLines_ = displayLines <= 0 ? client.Height() : std::min(displayLines, client.Height());
  pageRows_ = displayLines_ / linesPerRow_;
  if (client.Height() < linesPerRow_ || pageRows_ == 0) {
    initStatus_ = 6000;
    return;
  }
  lineWidth_ = std::min(lineWidth <= 0 ? client.Width() : lineWidth, 255);
  if (engine_.IsNetFileBlock(fb)) options_ |= kNetwork;
  IsamClearError();
  textColours_ = colours[kit::WinColour::kText];
  selectedColours_ = colours[kit::WinColour::kHighlight];
  if (!AllocateRows()) {
    initStatus_ = kit::kErrOutOfMemory;
    return;
  }
  const struct {
    kit::KeyWord key;
    kit::Command command;
  } table[] = {
      {sk::kUp, kUp},          {sk::Ctrl('E'), kUp},       {sk::Ctrl('W'), kUp},     {sk::kDown, kDown},
      {sk::Ctrl('X'), kDown},  {sk::Ctrl('Z'), kDown},     {sk::kPgUp, kPageUp},     {sk::Ctrl('R'), kPageUp},
      {sk::kPgDn, kPageDown},  {sk::Ctrl('C'), kPageDown}, {sk::kCtrlPgUp, kFirst},  {sk::kCtrlPgDn, kLast},
      {sk::kLeft, kLeft},      {sk::Ctrl('S'), kLeft},     {sk::kRight, kRight},     {sk::Ctrl('D'), kRight},
      {sk::kHome, kHome},      {sk::kEnd, kEnd},           {sk::kEnter, kSelect},    {sk::kEsc, kQuit},
      {sk::kCtrlBreak, kQuit}, {sk::ForChar('+'), kRefresh}, {0x4E2B, kRefresh},    {sk::F(1), kHelp},
      {sk::Ctrl('Q'), kCtrlQ},
  };
  for (const auto& e : table) commands_.AddKey(e.key, e.command);
  // Hot spot rectangles count from 1 within the frame, and their codes are the ones MouseAction
  // switches on. A track needs a frame side longer than 4, because the two corners and the two
  // arrows take four cells.
  const kit::Rect f = window_->FrameRect();
  window_->SetScrollBar(0, 1);
  window_->AddHotSpot({f.Width(), 2, f.Width(), 2}, 1);
  window_->AddHotSpot({f.Width(), f.Height() - 1, f.Width(), f.Height() - 1}, 2);
  if (f.Height() > 4) window_->AddHotSpot({f.Width(), 3, f.Width(), f.Height() - 2}, 5);
  window_->AddHotSpot({2, f.Height(), 2, f.Height()}, 3);
  window_->AddHotSpot({f.Width() - 1, f.Height(), f.Width() - 1, f.Height()}, 4);
  if (f.Width() > 4) window_->AddHotSpot({3, f.Height(), f.Width() - 2, f.Height()}, kHorizontalTrack);
  SetBrowseKeyNr(keyNumber);
  SetKeyRange("", "");
}

RecordBrowser::~RecordBrowser() {
  if (window_ && window_->IsShown()) window_->Erase();
}

void RecordBrowser::BrowserError(int code, const char* message) {
  ReleaseReadLock();
  lastError_ = code;
  lastErrorMessage_ = message;
  window_->PostError(code, message);
}

// Moves the view sideways by delta, held between 0 and the part of the line that does not fit: a
// 120-column line in an 80-column client stops at 40. Callers rely on the clamp, as kEnd simply
// passes lineWidth_. Nothing is drawn here; kRedraw makes the loop repaint on its next pass.
void RecordBrowser::ScrollColumns(int delta) {
  const int limit = std::max(lineWidth_ - window_->Client().Width(), 0);
  const int offset = std::clamp(columnOffset_ + delta, 0, limit);
  if (offset == columnOffset_) return;
  columnOffset_ = offset;
  options_ |= kRedraw;
}

// ---- Drawing ------------------------------------------------------------------------------

void RecordBrowser::DrawRow(int row, bool highlighted) {
  if (!window_->IsShown() || row < 1) return;
  const int width = window_->Client().Width();
  const std::uint8_t attr = kit::Pick(highlighted ? selectedColours_ : textColours_);
  for (int line = 1; line <= linesPerRow_; ++line) {
    const int screenLine = (row - 1) * linesPerRow_ + line;
    if (screenLine > displayLines_) return;
    std::string text;
    if (row <= pageRows_) {
      const std::string l = GetRowLine(row, line);
      // A line shorter than the offset stays empty; substr would throw for a start beyond the end
      // of the string.
      if (columnOffset_ < static_cast<int>(l.size())) text = l.substr(static_cast<std::size_t>(columnOffset_));
    }
    // Padding to the full client width overwrites what the row showed before and carries the
    // highlight to the right edge.
    text.resize(static_cast<std::size_t>(width), ' ');
    window_->WriteClient(screenLine, 1, text, attr);
  }
}

// Repaints the whole client area, rebuilding the page first when a refill is due or the browser is
// locked. The result is that of the rebuild, or kOk when none was needed; drawing does not affect
// it.
IsamCode RecordBrowser::DrawPage() {
  IsamCode result = IsamCode::kOk;
  if ((options_ & kRefill) || (options_ & kLocked)) result = Rebuild(currentRow_);
  const int width = window_->Client().Width();
  columnOffset_ = std::clamp(columnOffset_, 0, std::max(lineWidth_ - width, 0));
  // A negative scrollBase_ marks the vertical scale as unknown, so UpdateScrollBar asks the engine
  // for both ends of the key range again.
  if (width != lastWidth_) scrollBase_ = -1;
  lastWidth_ = width;
  lastPageRows_ = pageRows_;
  // The current row is lit while Process runs, or with kKeepHighlight at other times too; an empty
  // page has no lit row.
  const bool lit = (options_ & kKeepHighlight) || (options_ & kRunning);
  for (int row = 1; row <= pageRows_; ++row) DrawRow(row, lit && row == currentRow_ && !(options_ & kEmpty));
  const std::string blank(static_cast<std::size_t>(width), ' ');
  for (int line = pageRows_ * linesPerRow_ + 1; line <= window_->Client().Height(); ++line)
    window_->WriteClient(line, 1, blank, kit::Pick(textColours_));
  options_ &= ~kRedraw;
  UpdateScrollBar();
  // Drawn here as well because UpdateScrollBar can return early, without reaching its own call.
  DrawHorizontalBar();
  AfterDraw();
  return result;
}

IsamCode RecordBrowser::RefillShown() { return window_->IsShown() ? DrawPage() : IsamCode::kOk; }

void RecordBrowser::ScrollFailed() {
  if (options_ & kFlushKeys) FlushKeys();
}

// The caller's code sees a clear engine state, and only what it leaves counts; the page's
// state is back afterwards.
template <class Hook>
void RecordBrowser::RunHook(Hook&& hook) {
  // The hook's result has to be read before the saved state is restored, since the restore
  // replaces it. An error class above 1 is reported as 6002, whatever code the hook left.
  const IsamErrorState saved = SaveErrorState();
  IsamClearError();
  hook();
  const IsamCode left = IsamResult();
  RestoreErrorState(saved);
  if (ErrorClassOf(Num(left)) > 1) BrowserError(6002, kFatal);
}

void RecordBrowser::AfterDraw() {
  if (afterDrawHook_) RunHook(afterDrawHook_);
}

void RecordBrowser::RowChanged() {
  if (currentRowHook_) RunHook([&] { currentRowHook_(currentRef_, Row(currentRow_)); });
}

// With a hook installed the command keeps its code, which tells Process to skip the next repaint.
// Without one it becomes kNone and the loop carries on as if nothing had been entered.
void RecordBrowser::UserCommand(int& command) {
  if (userCommandHook_) {
    RunHook([&] { userCommandHook_(currentRef_, Row(currentRow_)); });
  } else {
    command = kNone;
  }
}

void RecordBrowser::Beep() {
  if (beep_) beep_();
  else if (screen::Current() != nullptr) screen::Current()->Bell();
}

// Empties two queues: the events commands_ already holds, then the kit's own input. Mouse events
// are discarded too, but only keys beep, and only with kBeepKeys.
void RecordBrowser::FlushKeys() {
  const bool beep = (options_ & kBeepKeys) != 0;
  for (;;) {
    if (commands_.HasPending()) {
      if (commands_.Next().kind == kit::InputKind::kKey && beep) Beep();
      continue;
    }
    if (kit::PeekInput().kind == kit::InputKind::kNone) return;
    if (kit::PollInput().kind == kit::InputKind::kKey && beep) Beep();
  }
}

void RecordBrowser::DrawHorizontalBar() {
  if (!window_->IsShown()) return;
  const int limit = lineWidth_ - window_->Client().Width();
  const kit::Rect f = window_->FrameRect();
  const int w = f.Width(), h = f.Height();
  if (limit <= 0 || w <= 4) return;
  const kit::WindowColours& c = window_->Colours();
  const std::uint8_t bar = kit::Pick(c[kit::WinColour::kScrollBar]);
  window_->WriteFrame(h, 2, std::string(1, static_cast<char>(17)), bar);
  window_->WriteFrame(h, 3, std::string(static_cast<std::size_t>(w - 4), static_cast<char>(176)), bar);
  window_->WriteFrame(h, w - 1, std::string(1, static_cast<char>(16)), bar);
  const int cells = w - 4;
  // Scales the offset to a track cell, rounding to the nearest. With limit 40 and 78 cells, offset
  // 20 gives (20*77+20)/40 = 39 and offset 40 gives 77, the last cell.
  const int at = cells <= 1 ? 0 : (std::min(columnOffset_, limit) * (cells - 1) + limit / 2) / limit;
  window_->WriteFrame(h, 3 + at, std::string(1, static_cast<char>(178)), kit::Pick(c[kit::WinColour::kSlider]));
}

// ---- Size changes -------------------------------------------------------------------------

bool RecordBrowser::Frame::MoveResize(kit::Rect client) {
  const int height = Client().Height(), width = Client().Width();
  if (!kit::RawWindow::MoveResize(client)) return false;
  // The entry through which the kit (and the caller) resizes: it sets the engine's result.
  if (Client().Height() != height || Client().Width() != width) IsamSetResult(owner_.Resized());
  return true;
}

kit::FrameSize RecordBrowser::Frame::MinimumFrame() const {
  kit::FrameSize m = kit::RawWindow::MinimumFrame();
  m.height = std::max(m.height, owner_.linesPerRow_ + 2);   // one row entry inside the frame
  return m;
}

IsamCode RecordBrowser::Resized() {
  const int height = window_->Client().Height();
  // The height asked for is kept apart from the one in use, so a shrunken window can recover: with
  // 20 asked, a client of 10 lines shows 10, and one enlarged to 25 shows 20 again.
  displayLines_ = displayLinesAsked_ == 0 ? height : std::min(displayLinesAsked_, height);
  // Row storage grows with the page and is kept for the window's life.
  const int rows = ReserveRows(std::max(displayLines_ / linesPerRow_, 1));
  IsamCode result = AdjustPage(rows);
  options_ |= kRedraw;
  if (window_->IsShown()) result = DrawPage();
  return result;
}

// Places the slider by the current key's position between the low and high key of the range. The
// two ends are looked up once and kept until scrollBase_ is made negative; the current position is
// looked up on each call. The engine's state is restored, so a failed lookup merely leaves the bar
// as it was.
void RecordBrowser::UpdateScrollBar() {
  if (!(options_ & kScrollBar) || (options_ & kEmpty) || LastFilledRow() == 0) return;
  const IsamErrorState saved = SaveErrorState();
  if (scrollBase_ < 0) {
    std::uint16_t lo = 0, hi = 0;
    engine_.KeyRelPos(fb_, browseKeyNr_, lo, kScale, lowKey_, 0);
    engine_.KeyRelPos(fb_, browseKeyNr_, hi, kScale, highKey_, kLastRef);
    if (IsamOK) {
      scrollBase_ = lo;
      // Keeps the range at least 1 wide even when both ends fall on the same position.
      scrollTop_ = std::max<std::int32_t>(hi, lo + 1);
    }
  }
  std::uint16_t cur = 0;
  engine_.KeyRelPos(fb_, browseKeyNr_, cur, kScale, currentKey_, currentRef_);
  if (IsamOK && scrollBase_ >= 0) {
    window_->SetScrollBar(0, scrollTop_ - scrollBase_);
    window_->SetScrollPos(cur - scrollBase_);
    window_->DrawFrame();
    DrawHorizontalBar();   // the frame drawn again has lost it
  }
  RestoreErrorState(saved);
}

void RecordBrowser::Show() {
  if (!window_->IsShown()) IsamSetResult(ShowPage());
}

IsamCode RecordBrowser::ShowPage() {
  if (window_->IsShown()) return IsamCode::kOk;
  if (options_ & kRefill) scrollBase_ = -1;
  window_->Draw();
  return DrawPage();
}

// ---- The loop -----------------------------------------------------------------------------

kit::Command RecordBrowser::ReadCommand(kit::CommandEvent& ev) {
  return ReadBrowseCommand(commands_, ev, kNone, kMouseUp);
}

// Turns a mouse event into a command for the switch in Process, or handles it here and leaves
// kNone. result is changed only when a drag or zoom altered the window's size.
void RecordBrowser::MouseAction(const kit::CommandEvent& ev, int& command, IsamCode& result) {
  command = kNone;
  if (ev.kind != kit::InputKind::kMousePress) return;
  if (!window_->ContainsScreen(ev.col, ev.row)) {
    // Not on the browser: the loop ends and hands the click to the window the browser is in
    // (a dialog's buttons and close mark).
    lastMouse_ = ev;
    command = kMousePress;
    return;
  }
  const kit::Rect c = window_->Client();
  if (c.Contains(ev.col, ev.row)) {
    if (options_ & kEmpty) return;
    // Any line of an entry selects that entry: with the client's top at 5 and 2 lines per row, a
    // click on screen row 8 gives (8-5)/2+1 = 2.
    const int row = (ev.row - c.top) / linesPerRow_ + 1;
    if (row > LastFilledRow()) return;
    const bool onCursor = row == currentRow_;
    if (!onCursor) MoveCursor(row);
    // A first click moves the cursor and a click on the current row selects it; kClickSelects
    // makes the first click do both.
    if (onCursor || (options_ & kClickSelects)) command = kSelect;
    return;
  }
  const kit::Rect f = window_->FrameRect();
  switch (window_->HotSpotAt(ev.col, ev.row)) {
    case 1: command = (options_ & kBarPages) ? kPageUp : kUp; return;
    case 2: command = (options_ & kBarPages) ? kPageDown : kDown; return;
    case 3: ScrollColumns(-scrollClickStep_); return;
    case 4: ScrollColumns(scrollClickStep_); return;
    case kHorizontalTrack: {
      const int cells = f.Width() - 4;
      const int limit = std::max(lineWidth_ - c.Width(), 0);
      const int at = std::clamp(ev.col - f.left - 2, 0, std::max(cells - 1, 0));
      // The inverse of the scaling in DrawHorizontalBar: cell 39 of 78 with limit 40 gives
      // (39*40+38)/77 = 20. The present offset is subtracted because ScrollColumns takes a
      // difference.
      ScrollColumns((cells <= 1 ? 0 : (at * limit + (cells - 1) / 2) / (cells - 1)) - columnOffset_);
      return;
    }
    case kit::hot::kMove: window_->DragMove(commands_, ev); return;
    case kit::hot::kResize:
      window_->DragResize(commands_, ev);
      if (NewSize(window_->Client(), c)) result = IsamResult();   // the resize entry left the refill's
      return;
    case kit::hot::kZoom:
      kit::RawWindow::WaitRelease(commands_);
      (void)window_->Zoom();
      if (NewSize(window_->Client(), c)) result = IsamResult();
      return;
    case kit::hot::kClose: command = kQuit; return;
    case 5: {
      const int track = f.Height() - 4;
      const int at = ev.row - f.top - 2;
      if (at <= 0) {
        command = kFirst;
      } else if (at >= track - 1) {
        command = kLast;
      } else if (scrollBase_ >= 0) {
        // The ends of the track were handled above, so this interpolates between them: base 100,
        // top 1100, track 21 and at 10 give 100+1000*10/20 = 600. While the scale is unknown, a
        // click here does nothing.
        const std::int32_t pos = scrollBase_ + (scrollTop_ - scrollBase_) * at / std::max(track - 1, 1);
        std::string key;
        std::int32_t ref = 0;
        const IsamErrorState saved = SaveErrorState();
        engine_.KeyAtRelPos(fb_, browseKeyNr_, static_cast<std::uint16_t>(pos), kScale, ref, key);
        const bool ok = IsamOK;
        RestoreErrorState(saved);
        if (ok) result = Jump(key, ref);
      }
      return;
    }
    default: return;
  }
}

// Shows the page and runs commands until one ends the loop, then returns that command, or -1 when
// an error was pending before the loop began. The first pass lights the current row, which a page
// drawn before kRunning was set may show unlit.
int RecordBrowser::Process() {
  // The result of the last page operation the loop ran: the engine's result at the end.
  IsamCode result = ShowPage();
  options_ |= kRunning;
  if (window_->PendingError() != 0) {
    (void)window_->TakeError();
    options_ &= ~kRunning;
    lastCommand_ = -1;
    IsamSetResult(result);
    return lastCommand_;
  }
  std::uint8_t resume = 0;
  {
    const IsamErrorState saved = SaveErrorState();
    IsamGetResume(fb_, browseKeyNr_, resume);
    // Switched on for the loop only if it was off; the end of the method switches it off again on
    // the same condition, leaving a setting of the caller's alone.
    if (resume == 0) IsamSetResume(fb_, browseKeyNr_, 1);
    RestoreErrorState(saved);
  }
  // Neither start value can match a real view, as the column offset is never below 0, so the first
  // pass updates the scroll bar. Later passes do so only when the record or offset changed, which
  // spares engine lookups.
  std::int32_t shownRef = -1;
  int shownOffset = -1;
  bool skipRefresh = false;
  for (bool done = false; !done;) {
    if (!skipRefresh) {
      if (options_ & (kRefill | kRedraw)) result = DrawPage();
      else DrawRow(currentRow_, !(options_ & kEmpty));
      if (currentRef_ != shownRef || columnOffset_ != shownOffset) {
        UpdateScrollBar();
        shownRef = currentRef_;
        shownOffset = columnOffset_;
      }
      kit::GotoXY(window_->Client().left, window_->Client().top + (currentRow_ - 1) * linesPerRow_);
      RowChanged();
    }
    skipRefresh = false;
    kit::CommandEvent ev;
    int c = NeedRefresh() ? kRefresh : ReadCommand(ev);
    if (options_ & kLocked) {
      const bool keeps = c == kQuit || c == kMouse || (c >= kHome && c <= kRight) || c == kHelp ||
                         c == kMousePress || c == kMouseUp || c >= kUserFirst || c == kRefresh;
      // Under the lock a command not listed is turned into kNone before the switch sees it.
      if (!keeps) c = kNone;
    }
    if (c == kMouse || c == kMousePress || c == kMouseUp) MouseAction(ev, c, result);
    switch (c) {
      case kNone: break;
      case kTyped: TypedChar(); break;
      case kHome: ScrollColumns(-columnOffset_); break;
      case kEnd: ScrollColumns(lineWidth_); break;
      case kLeft: ScrollLeft(); break;
      case kRight: ScrollRight(); break;
      case kUp: result = CursorUp(); break;
      case kDown: result = CursorDown(); break;
      case kPageUp: result = PageMove(-1); break;
      case kPageDown: result = PageMove(1); break;
      case kFirst: result = EndJump(false); break;
      case kLast: result = EndJump(true); break;
      // Only sets the flag; the rebuild happens in DrawPage at the top of the next pass.
      case kRefresh: options_ |= kRefill; break;
      case kSelect:
        result = CheckSelected();
        // A failed check keeps the browser open, with the selection not accepted.
        done = Ok(result);
        break;
      case kHelp:
        if (const kit::HelpProc& help = kit::GetHelpProc()) help(helpTopic_);
        break;
      case kQuit: done = true; break;
      default:
        if (c >= kUserFirst && c <= kUserLast) {
          UserCommand(c);
          skipRefresh = c != kNone;
        } else {
          // Codes outside the user range, such as a click beyond the window, end the loop and go
          // back to the caller.
          done = true;
        }
        break;
    }
    // An error the kit still holds (one that was not cleared after its message) ends the loop.
    if (window_->PendingError() != 0) {
      c = kDone;
      done = true;
    }
    lastCommand_ = c;
  }
  // Cleared before the last drawing, so that the highlight disappears unless kKeepHighlight is
  // set.
  options_ &= ~kRunning;
  if (options_ & (kRefill | kRedraw)) result = DrawPage();
  else if (!(options_ & kKeepHighlight)) DrawRow(currentRow_, false);
  if (resume == 0) IsamSetResume(fb_, browseKeyNr_, 0);
  // Set last, after the drawing and the resume call, so that the caller sees the page operation's
  // result.
  IsamSetResult(result);
  return lastCommand_;
}

}  // namespace lettrium::engine
