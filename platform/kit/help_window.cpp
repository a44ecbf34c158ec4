// platform/kit/help_window.cpp: showing help topics, moving through them, the topic index.
#include "platform/kit/help_window.h"

#include <algorithm>

#include "platform/kit/entry_field.h"

namespace lettrium::kit {
namespace {

// Shows help topics in a window, lets the user move among their cross-references, and offers an
// index of topics by name. Process is the loop: it draws, waits for a command, and either changes
// the view or returns, with selected_ holding the chosen topic's number when the command is
// kHelpSelect. ShowTopic makes a topic current and records the one it replaces for ShowPrevious.
// The index is a second window over the same rectangle, so it has to be drawn after the topic
// window and erased before it. ScrollingHelpWindow shares the loop and the text drawing but moves
// by lines and columns instead of whole pages.
constexpr KeyWord kShiftF1 = 0x5400, kAltF1 = 0x6800;

// One table serves both the topic view and the index; Navigate and IndexNavigate each give the
// same commands their own meaning.
CommandProcessor HelpTable() {
  CommandProcessor cp;
  cp.AddKey(key::kEsc, cmd::kQuit);
  cp.AddKey(key::kEnter, cmd::kHelpSelect);
  cp.AddKey(key::kTab, cmd::kNextField);
  cp.AddKey(key::kShiftTab, cmd::kPrevField);
  cp.AddCursorKeys();
  cp.AddKey(key::kF1, cmd::kHelp);
  cp.AddKey(kShiftF1, cmd::kHelpIndex);
  cp.AddKey(kAltF1, cmd::kHelpPrevious);
  return cp;
}

// The result is exactly `width` characters; longer text is cut, and an odd blank goes to the
// right. Three letters in a width of 8 start at offset 2 and leave 3 blanks after them.
std::string Centred(std::string_view text, int width) {
  std::string s(static_cast<std::size_t>(width), ' ');
  const int len = std::min(static_cast<int>(text.size()), width);
  const int at = (width - len) / 2;
  s.replace(static_cast<std::size_t>(at), static_cast<std::size_t>(len), text.substr(0, static_cast<std::size_t>(len)));
  return s;
}

// Case is ignored, and a name that begins another comes first: "Game" before "Games". The unsigned
// comparison puts characters from 80h up after the ASCII letters.
bool NameLess(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char x = UpcaseChar(a[i]), y = UpcaseChar(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  return a.size() < b.size();
}

}  // namespace

WindowColours DefaultHelpColours() {
  WindowColours c = DefaultWindowColours();
  c[WinColour::kHelpA] = {0x30, 0x07};      // black on cyan
  c[WinColour::kHelpB] = {0x3F, 0x0F};      // white on cyan
  c[WinColour::kHelpC] = {0x0F, 0x70};      // white on black
  c[WinColour::kXref] = {0x3E, 0x0F};       // yellow on cyan
  c[WinColour::kSelXref] = {0x1E, 0x70};    // yellow on blue
  c[WinColour::kFrame] = {0x3F, 0x07};
  c[WinColour::kScrollBar] = {0x30, 0x07};
  c[WinColour::kSlider] = {0x3F, 0x0F};
  // A copy, so kHelpA has to be set before this line.
  c[WinColour::kText] = c[WinColour::kHelpA];
  return c;
}

HelpWindow::HelpWindow(Rect client, const WindowColours& colours, std::string_view helpPath, int topicHeaderWidth)
    : RawWindow(client, colours, true),
      index_(client, colours, true),
      commands_(HelpTable()),
      topicHeaderWidth_(std::max(0, topicHeaderWidth)) {
  colours_[WinColour::kText] = colours[WinColour::kHelpA];
  index_.SetTextColour(colours[WinColour::kHelpA]);
  if (PendingError() != 0) return;
  if (index_.PendingError() != 0) {
    // The index window keeps errors of its own, while Process and Draw test only this window's, so
    // the error is passed on.
    PostError(index_.PendingError());
    return;
  }
  if (const int e = file_.Open(helpPath); e != 0) {
    PostError(e);
    return;
  }
  // indexOrder_ holds positions in file_, not topic numbers. The stable sort leaves names that
  // compare equal in order of number.
  for (int i = 0; i < file_.TopicCount(); ++i) indexOrder_.push_back(i);
  std::stable_sort(indexOrder_.begin(), indexOrder_.end(),
                   [&](int a, int b) { return NameLess(file_.TopicAt(a).name, file_.TopicAt(b).name); });
  SetScrollBar(0, 0);
  // The index bar follows the highlighted entry, not the first row shown, so its range runs to the
  // last entry.
  index_.SetScrollBar(0, std::max(0, file_.TopicCount() - 1));
}

// Null when current_ is 0, which stands for no topic: Parse refuses topic numbers below 1.
const HelpTopic* HelpWindow::Topic() const {
  const int i = file_.IndexOf(current_);
  return i < 0 ? nullptr : &file_.TopicAt(i);
}

// Never less than 1, because the paging code divides by it. A client height of 10 with text from
// row 3 gives 8.
int HelpWindow::TextRows() const { return std::max(1, ClientHeight() - FirstTextRow() + 1); }

// An unknown number opens the index and gives false, with the current topic and the history
// unchanged.
bool HelpWindow::ShowTopic(int number) {
  if (PendingError() != 0) return false;
  if (file_.IndexOf(number) < 0) {
    ShowIndex();
    return false;
  }
  // Neither 0 nor a repeat of the same topic enters the history. ShowPrevious relies on this, as
  // it uses Topic() without a null test.
  if (current_ != 0 && current_ != number) history_.push_back(current_);
  current_ = number;
  top_ = left_ = 0;
  selXref_ = Topic()->xrefs.empty() ? -1 : 0;
  // The index goes before the text is drawn, since erasing it puts back the cells it covered.
  if (indexShown_) HideIndex();
  if (IsShown()) RenderText();
  return true;
}

// Does not go through ShowTopic, which would record the topic being left and make repeated calls
// swing between two topics. With 3 and 7 in the history and 9 on show, calls give 7, then 3, then
// nothing.
void HelpWindow::ShowPrevious() {
  if (history_.empty()) return;
  const int back = history_.back();
  history_.pop_back();
  current_ = back;
  top_ = left_ = 0;
  selXref_ = Topic()->xrefs.empty() ? -1 : 0;
  RenderText();
}

std::string HelpWindow::IndexHighlight() const {
  if (indexOrder_.empty()) return {};
  return file_.TopicAt(indexOrder_[static_cast<std::size_t>(indexSel_)]).name;
}

// Only the first character has to be in view, so a reference cut off at the right edge still
// counts. References count from 1, top_ and left_ from 0.
bool HelpWindow::XrefVisible(int xref) const {
  const HelpTopic* t = Topic();
  if (t == nullptr || xref < 0) return false;
  const HelpXref& x = t->xrefs[static_cast<std::size_t>(xref)];
  const int line = x.line - 1;
  return line >= top_ && line < top_ + TextRows() && x.col - 1 >= left_ && x.col - 1 < left_ + ClientWidth();
}

void HelpWindow::StepXref(int step) {
  const HelpTopic* t = Topic();
  if (t == nullptr || t->xrefs.empty()) return;
  const int n = static_cast<int>(t->xrefs.size());
  // Wraps in both directions. Adding n keeps a step back from going negative: with 4 references,
  // from 0 by -1, (-1 + 4) % 4 gives 3. Without a highlight, a step forward takes the first and a
  // step back the last.
  selXref_ = selXref_ < 0 ? (step > 0 ? 0 : n - 1) : ((selXref_ + step) % n + n) % n;
  Reveal();
}

void HelpWindow::Reveal() {
  // The plain window turns to the page that holds the highlighted reference.
  const HelpTopic* t = Topic();
  if (t == nullptr || selXref_ < 0) return;
  const int line = t->xrefs[static_cast<std::size_t>(selXref_)].line - 1;
  top_ = line / TextRows() * TextRows();
}

bool HelpWindow::Navigate(Command c) {
  const HelpTopic* t = Topic();
  if (t == nullptr) return false;
  const int rows = TextRows();
  const int lines = static_cast<int>(t->lines.size());
  // The start of the page that holds the last line. With 10 rows, 25 lines give 20 and 20 lines
  // give 10; without the -1, a full last page would be followed by an empty one.
  const int lastPage = lines == 0 ? 0 : (lines - 1) / rows * rows;
  const int before = top_;
  switch (c) {
    case cmd::kPageDown: top_ = std::min(top_ + rows, lastPage); break;
    case cmd::kPageUp: top_ = std::max(top_ - rows, 0); break;
    case cmd::kHome: top_ = 0; break;
    case cmd::kEnd: top_ = lastPage; break;
    // Arrows move between references here, not lines. These cases return at once because StepXref
    // has already set the highlight and turned the page.
    case cmd::kNextField: case cmd::kDown: case cmd::kRight: StepXref(1); return true;
    case cmd::kPrevField: case cmd::kUp: case cmd::kLeft: StepXref(-1); return true;
    default: return false;
  }
  if (top_ != before || !XrefVisible(selXref_)) {
    // A new page: highlight its first reference, if it has one.
    selXref_ = -1;
    for (int i = 0; i < static_cast<int>(t->xrefs.size()); ++i)
      if (XrefVisible(i)) {
        selXref_ = i;
        break;
      }
  }
  return true;
}

void HelpWindow::BarClick(bool vertical, bool back, bool) {
  // The plain window has pages only.
  if (vertical) Navigate(back ? cmd::kPageUp : cmd::kPageDown);
}

void HelpWindow::DrawScrollBars() {
  const HelpTopic* t = Topic();
  const int lines = t == nullptr ? 0 : static_cast<int>(t->lines.size());
  SetScrollBar(0, std::max(0, lines - TextRows()));
  SetScrollPos(top_);
}

void HelpWindow::RenderText() {
  DrawScrollBars();
  // The order makes layers: the cleared area, the header, the plain lines, and last the references
  // over the same text in their own colours.
  Clear();
  const HelpTopic* t = Topic();
  if (t == nullptr) return;
  const int width = ClientWidth();
  if (topicHeaderWidth_ > 0)
    WriteClient(1, 1, Centred(t->name, std::min(topicHeaderWidth_, width)), Pick(colours_[WinColour::kHelpB]));
  const std::uint8_t text = Pick(colours_[WinColour::kHelpA]);
  for (int r = 0; r < TextRows(); ++r) {
    const int line = top_ + r;
    if (line >= static_cast<int>(t->lines.size())) break;
    const std::string& s = t->lines[static_cast<std::size_t>(line)];
    // Lines that end left of the view are skipped; substr throws when its start lies beyond the
    // end.
    if (left_ < static_cast<int>(s.size())) WriteClient(FirstTextRow() + r, 1, std::string_view(s).substr(left_), text);
  }
  for (int i = 0; i < static_cast<int>(t->xrefs.size()); ++i) {
    const HelpXref& x = t->xrefs[static_cast<std::size_t>(i)];
    const int line = x.line - 1;
    if (line < top_ || line >= top_ + TextRows()) continue;
    const std::string& s = t->lines[static_cast<std::size_t>(line)];
    const std::uint8_t attr = Pick(colours_[i == selXref_ ? WinColour::kSelXref : WinColour::kXref]);
    // Column 12 with left_ at 10 lands on client column 2. A reference that begins left of the
    // view gets a column below 1, which is left to WriteClient.
    WriteClient(FirstTextRow() + line - top_, x.col - left_,
                std::string_view(s).substr(static_cast<std::size_t>(x.col - 1), static_cast<std::size_t>(x.length)),
                attr);
  }
}

void HelpWindow::ShowIndex() {
  if (indexShown_) return;
  // The index stands over the window, at its corners.
  index_.MoveResize(Client());
  // The highlight starts on the current topic. Its position in the file is looked up in the name
  // order, which holds every topic; with no current topic the highlight stays where it was.
  const int i = file_.IndexOf(current_);
  if (i >= 0)
    indexSel_ = static_cast<int>(std::find(indexOrder_.begin(), indexOrder_.end(), i) - indexOrder_.begin());
  // Set even while the window is not on screen; Draw then brings up the index with it.
  indexShown_ = true;
  if (IsShown()) {
    index_.Draw();
    RenderIndex();
  }
}

void HelpWindow::HideIndex() {
  if (!indexShown_) return;
  index_.Erase();
  indexShown_ = false;
}

void HelpWindow::RenderIndex() {
  const int rows = index_.ClientHeight(), n = static_cast<int>(indexOrder_.size());
  indexSel_ = std::clamp(indexSel_, 0, std::max(0, n - 1));
  // Scrolls by the least that brings the highlight into view: with 10 rows from entry 0, highlight
  // 12 moves the top to 3.
  if (indexSel_ < indexTop_) indexTop_ = indexSel_;
  if (indexSel_ >= indexTop_ + rows) indexTop_ = indexSel_ - rows + 1;
  index_.SetScrollPos(indexSel_);
  index_.Clear();
  const int width = index_.ClientWidth();
  for (int r = 0; r < rows && indexTop_ + r < n; ++r) {
    const int entry = indexTop_ + r;
    std::string name = " " + file_.TopicAt(indexOrder_[static_cast<std::size_t>(entry)]).name;
    // Names are padded or cut to the full width, so the highlight covers the whole row.
    name.resize(static_cast<std::size_t>(width), ' ');
    const WinColour c = entry == indexSel_ ? WinColour::kHelpC : WinColour::kHelpA;
    index_.WriteClient(r + 1, 1, name, Pick(colours_[c]));
  }
}

// Changes only the highlight; RenderIndex does the scrolling and drawing. A command it does not
// know gives false.
bool HelpWindow::IndexNavigate(const CommandEvent& ev) {
  const int n = static_cast<int>(indexOrder_.size()), rows = index_.ClientHeight();
  switch (ev.command) {
    case cmd::kUp: case cmd::kLeft: case cmd::kPrevField: --indexSel_; break;
    case cmd::kDown: case cmd::kRight: case cmd::kNextField: ++indexSel_; break;
    case cmd::kPageUp: indexSel_ -= rows; break;
    case cmd::kPageDown: indexSel_ += rows; break;
    case cmd::kHome: indexSel_ = 0; break;
    case cmd::kEnd: indexSel_ = n - 1; break;
    case cmd::kChar: {
      // The next name after the highlight that begins with the letter, wrapping.
      const char want = UpcaseChar(key::CharOf(ev.key));
      // Running to n tries the highlighted entry itself last: with 5 entries and the highlight on
      // 3, the order is 4, 0, 1, 2, 3. An empty index never reaches the division.
      for (int k = 1; k <= n; ++k) {
        const int e = (indexSel_ + k) % n;
        const std::string& name = file_.TopicAt(indexOrder_[static_cast<std::size_t>(e)]).name;
        if (!name.empty() && UpcaseChar(name[0]) == want) {
          indexSel_ = e;
          break;
        }
      }
      break;
    }
    default: return false;
  }
  // The steps above may overshoot: a page of 10 up from entry 2 gives -8, which becomes 0. The
  // inner max keeps the upper bound from falling below the lower one when there are no entries.
  indexSel_ = std::clamp(indexSel_, 0, std::max(0, n - 1));
  return true;
}

void HelpWindow::Draw() {
  if (PendingError() != 0) return;
  RawWindow::Draw();
  RenderText();
  if (indexShown_) {
    index_.Draw();
    RenderIndex();
  }
}

// Hiding the index also clears indexShown_, so a later Draw shows the topic alone.
void HelpWindow::Erase() {
  // Erased after the window, the index would put back the window's own cells.
  HideIndex();
  RawWindow::Erase();
}

bool HelpWindow::MoveResize(Rect client) {
  const Rect before = Client();
  // The index stands over the window: it goes first and comes back last.
  const bool indexUp = index_.IsShown();
  if (indexUp) index_.Erase();
  bool ok = RawWindow::MoveResize(client);
  // Both windows must keep the same rectangle. The index is tried only after the window took the
  // new one; if it refuses, its error moves to this window and the window goes back.
  if (ok && !index_.MoveResize(client)) {
    if (const int e = index_.TakeError(); e != 0) PostError(e);
    RawWindow::MoveResize(before);   // back to the size both had
    ok = false;
  }
  // A new height changes the rows per page, so top_ may no longer be valid and the highlight may
  // be out of view.
  if (ok) KeepInView();
  if (IsShown()) RenderText();
  if (indexUp) {
    index_.Draw();
    RenderIndex();
  }
  return ok;
}

// The larger of the two minimums in each direction, so that neither window is asked to be smaller
// than it can be.
FrameSize HelpWindow::MinimumFrame() const {
  const FrameSize own = RawWindow::MinimumFrame(), index = index_.MinimumFrame();
  return FrameSize{std::max(own.width, index.width), std::max(own.height, index.height)};
}

// A highlight still in view is kept. Otherwise the first visible reference takes it, or none (-1),
// so that Enter after scrolling does not follow a reference out of sight.
void HelpWindow::HighlightVisible() {
  const HelpTopic* t = Topic();
  if (t == nullptr || XrefVisible(selXref_)) return;
  selXref_ = -1;
  for (int i = 0; i < static_cast<int>(t->xrefs.size()); ++i)
    if (XrefVisible(i)) {
      selXref_ = i;
      return;
    }
}

void HelpWindow::KeepInView() {
  const HelpTopic* t = Topic();
  if (t == nullptr) return;
  const int rows = TextRows(), lines = static_cast<int>(t->lines.size());
  const int lastPage = lines == 0 ? 0 : (lines - 1) / rows * rows;
  top_ = std::min(top_ / rows * rows, lastPage);   // the page that holds the first line shown
  HighlightVisible();
}

Command HelpWindow::Mouse(const CommandEvent& ev) {
  // Clicks go to the index while it is up, as it covers the topic. A result of kNone keeps Process
  // running; any other command ends it.
  RawWindow& front = indexShown_ ? index_ : static_cast<RawWindow&>(*this);
  if (!front.ContainsScreen(ev.col, ev.row)) return cmd::kNone;
  const int code = front.HotSpotAt(ev.col, ev.row);
  if (code == hot::kClose) {
    WaitRelease(commands_);
    commands_.FlushPending();
    // Closing takes away only the index when a topic lies beneath it. Otherwise the window ends,
    // and lastHotSpot_ records that the close spot was used.
    if (indexShown_ && current_ != 0) {
      HideIndex();
      return cmd::kNone;
    }
    lastHotSpot_ = code;
    return cmd::kQuit;
  }
  // The index follows the window, so the spots of either frame act on the window.
  if (code == hot::kMove || code == hot::kResize || code == hot::kZoom) {
    if (code == hot::kMove) {
      DragMove(commands_, ev);
    } else if (code == hot::kResize) {
      DragResize(commands_, ev);
    } else {
      WaitRelease(commands_);
      Zoom();
    }
    // A refused size has been reported; the window stays usable at the size it has.
    if (PendingError() == kErrOutOfMemory) TakeError();
    return cmd::kNone;
  }
  if (code != hot::kNone) return cmd::kNone;
  const Rect cl = front.Client();
  if (!cl.Contains(ev.col, ev.row)) {
    // The scroll bars: an arrow moves by one step, the track by a page towards the click.
    const Rect f = front.FrameRect();
    if (ev.col == f.right && ev.row > f.top && ev.row < f.bottom) {
      // With the frame from row 1 to 21, row 2 is the up arrow and row 20 the down arrow; rows 3
      // to 10 page up, rows 11 to 19 page down.
      const bool up = ev.row == f.top + 1 || (ev.row != f.bottom - 1 && ev.row < (f.top + f.bottom) / 2);
      const bool arrow = ev.row == f.top + 1 || ev.row == f.bottom - 1;
      WaitRelease(commands_);
      if (indexShown_) {
        IndexNavigate(CommandEvent{arrow ? (up ? cmd::kUp : cmd::kDown) : (up ? cmd::kPageUp : cmd::kPageDown)});
      } else {
        BarClick(true, up, arrow);
      }
    } else if (ev.row == f.bottom && ev.col > f.left && ev.col < f.right && !indexShown_) {
      // The bottom edge works the same way from left to right. The index does not scroll sideways
      // and is left out.
      const bool left = ev.col == f.left + 1 || (ev.col != f.right - 1 && ev.col < (f.left + f.right) / 2);
      WaitRelease(commands_);
      BarClick(false, left, ev.col == f.left + 1 || ev.col == f.right - 1);
    }
    return cmd::kNone;
  }
  const int row = ev.row - cl.top + 1, col = ev.col - cl.left + 1;
  if (indexShown_) {
    // Row 1 is the first entry shown: indexTop_ 5 and row 3 give entry 7. Rows below the last name
    // do nothing.
    const int entry = indexTop_ + row - 1;
    if (entry >= static_cast<int>(indexOrder_.size())) return cmd::kNone;
    indexSel_ = entry;
    WaitRelease(commands_);
    selected_ = file_.TopicAt(indexOrder_[static_cast<std::size_t>(entry)]).number;
    return cmd::kHelpSelect;
  }
  const HelpTopic* t = Topic();
  if (t == nullptr || row < FirstTextRow()) return cmd::kNone;
  const int line = top_ + row - FirstTextRow() + 1, at = left_ + col;
  for (int i = 0; i < static_cast<int>(t->xrefs.size()); ++i) {
    const HelpXref& x = t->xrefs[static_cast<std::size_t>(i)];
    // The end is exclusive: column 5 with length 3 takes clicks on 5, 6 and 7.
    if (x.line == line && at >= x.col && at < x.col + x.length) {
      selXref_ = i;
      WaitRelease(commands_);
      selected_ = x.target;
      return cmd::kHelpSelect;
    }
  }
  return cmd::kNone;
}

Command HelpWindow::Process() {
  lastHotSpot_ = hot::kNone;
  if (PendingError() != 0) return cmd::kError;
  // With no topic there would be nothing to show, so the index opens.
  if (current_ == 0 && !indexShown_) ShowIndex();
  if (!IsShown()) Draw();
  for (;;) {
    // Redrawn on every pass, so the navigation methods only have to change state.
    RenderText();
    if (indexShown_) RenderIndex();
    HideCursor();
    commands_.SetHelpTopic(ownTopic_);
    const CommandEvent ev = commands_.Next();
    switch (ev.command) {
      case cmd::kQuit:
        // The first quit closes an index that lies over a topic; with no topic beneath it,
        // quitting leaves at once.
        if (indexShown_ && current_ != 0) {
          HideIndex();
          continue;
        }
        return cmd::kQuit;
      case cmd::kHelpDone:
        return cmd::kHelpDone;
      case cmd::kHelpSelect:
        if (indexShown_) {
          if (indexOrder_.empty()) continue;
          selected_ = file_.TopicAt(indexOrder_[static_cast<std::size_t>(indexSel_)]).number;
          return cmd::kHelpSelect;
        }
        if (const HelpTopic* t = Topic(); t != nullptr && selXref_ >= 0) {
          // Only the number is handed out; current_ and the history stay as they are until
          // ShowTopic is called.
          selected_ = t->xrefs[static_cast<std::size_t>(selXref_)].target;
          return cmd::kHelpSelect;
        }
        continue;
      case cmd::kHelpIndex:
        ShowIndex();
        continue;
      case cmd::kHelpPrevious:
        // Ignored while the index is up, because ShowPrevious draws the topic's text without
        // hiding the index.
        if (!indexShown_) ShowPrevious();
        continue;
      case cmd::kMouseSel:
        if (const Command c = Mouse(ev); c != cmd::kNone) return c;
        continue;
      default:
        if (indexShown_) IndexNavigate(ev);
        else Navigate(ev.command);
        continue;
    }
  }
}

// --- the scrolling window ---

int ScrollingHelpWindow::MaxLineLength() const {
  const HelpTopic* t = Topic();
  std::size_t n = 0;
  if (t != nullptr)
    for (const std::string& s : t->lines) n = std::max(n, s.size());
  return static_cast<int>(n);
}

bool ScrollingHelpWindow::Navigate(Command c) {
  const HelpTopic* t = Topic();
  if (t == nullptr) return false;
  const int rows = TextRows();
  // The last line may rise no higher than the bottom row: 25 lines with 10 rows give 15, where the
  // paged window goes to 20.
  const int maxTop = std::max(0, static_cast<int>(t->lines.size()) - rows);
  const int maxLeft = std::max(0, MaxLineLength() - ClientWidth());
  switch (c) {
    case cmd::kUp: top_ = std::max(top_ - 1, 0); break;
    case cmd::kDown: top_ = std::min(top_ + 1, maxTop); break;
    case cmd::kPageUp: top_ = std::max(top_ - rows, 0); break;
    case cmd::kPageDown: top_ = std::min(top_ + rows, maxTop); break;
    // Home returns to the first column as well, while End keeps the sideways position.
    case cmd::kHome: top_ = 0; left_ = 0; break;
    case cmd::kEnd: top_ = maxTop; break;
    case cmd::kLeft: left_ = std::max(left_ - 1, 0); break;
    case cmd::kRight: left_ = std::min(left_ + 1, maxLeft); break;
    case cmd::kNextField: StepXref(1); return true;
    case cmd::kPrevField: StepXref(-1); return true;
    default: return false;
  }
  HighlightVisible();
  return true;
}

void ScrollingHelpWindow::KeepInView() {
  const HelpTopic* t = Topic();
  if (t == nullptr) return;
  // A larger window lowers the limits: with 25 lines, top_ 15 at 10 rows becomes 5 at 20 rows.
  top_ = std::clamp(top_, 0, std::max(0, static_cast<int>(t->lines.size()) - TextRows()));
  left_ = std::clamp(left_, 0, std::max(0, MaxLineLength() - ClientWidth()));
  HighlightVisible();
}

void ScrollingHelpWindow::BarClick(bool vertical, bool back, bool arrow) {
  if (vertical) {
    Navigate(arrow ? (back ? cmd::kUp : cmd::kDown) : (back ? cmd::kPageUp : cmd::kPageDown));
    return;
  }
  // A page sideways is one step for each column of the width. Navigate limits each step, so the
  // view stops at the edge.
  const int steps = arrow ? 1 : ClientWidth();
  for (int i = 0; i < steps; ++i) Navigate(back ? cmd::kLeft : cmd::kRight);
}

void ScrollingHelpWindow::Reveal() {
  const HelpTopic* t = Topic();
  if (t == nullptr || selXref_ < 0) return;
  const HelpXref& x = t->xrefs[static_cast<std::size_t>(selXref_)];
  const int line = x.line - 1, rows = TextRows(), width = ClientWidth();
  if (line < top_) top_ = line;
  if (line >= top_ + rows) top_ = line - rows + 1;
  if (x.col - 1 < left_) left_ = x.col - 1;
  // Moves right just enough to show the last character: column 38, length 6 and width 40 give 37 +
  // 6 - 40 = 3.
  if (x.col - 1 + x.length > left_ + width) left_ = std::max(0, x.col - 1 + x.length - width);
}

void ScrollingHelpWindow::DrawScrollBars() {
  HelpWindow::DrawScrollBars();
  // The horizontal bar: arrows at the ends of the bottom edge, the slider between.
  const Rect f = FrameRect();
  const int w = f.Width();
  // Keeps the track length w - 4 from going negative; a width of 6 still leaves a track of 2
  // cells.
  if (w < 6) return;
  const std::uint8_t bar = Pick(colours_[WinColour::kScrollBar]);
  std::string track(static_cast<std::size_t>(w - 4), static_cast<char>(176));
  const int span = std::max(0, MaxLineLength() - ClientWidth());
  // Adding half of span rounds to the nearest cell. With a track of 11 and a span of 30, left_ 14
  // gives 155 / 30 = 5 and left_ 30 gives 10, the last cell. A span of 0 would divide by zero, so
  // it is taken first.
  const int at = span == 0 ? 0 : (left_ * (static_cast<int>(track.size()) - 1) + span / 2) / span;
  WriteFrame(f.Height(), 2, std::string(1, static_cast<char>(17)) + track + std::string(1, static_cast<char>(16)), bar);
  // The track begins at column 3, after the arrow; the slider is written last to stand on top of
  // it.
  WriteFrame(f.Height(), 3 + at, std::string(1, static_cast<char>(178)), Pick(colours_[WinColour::kSlider]));
}

}  // namespace lettrium::kit
