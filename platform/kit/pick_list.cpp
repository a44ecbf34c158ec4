// platform/kit/pick_list.cpp: the pick list's state, keys, drawing and its two homes.
#include "platform/kit/pick_list.h"

#include <algorithm>

#include "platform/kit/dialog.h"
#include "platform/kit/text_search.h"

namespace lettrium::kit {

// Keeps a numbered list with a current item, optional marks and a scrolled window of rows, and
// shows it in two homes. PickView holds the state and turns commands into moves; PickList is a
// window that runs its own event loop around a view, while PickListControl passes a dialog's
// events to one. Items count from 1, and so do the rows and columns given to the view's Writer,
// which each home maps to its own cells. Whatever changes current_, top_ or the count must end in
// Keep, since drawing and clicks rely on the current item being in the window.
std::string PickView::ItemText(int item) const {
  return item >= 1 && item <= static_cast<int>(items_.size()) ? items_[item - 1] : std::string();
}

void PickView::SetItems(std::vector<std::string> items) {
  items_ = std::move(items);
  SetItemCount(static_cast<int>(items_.size()));
}

// All marks are lost, even when the count stays the same. An empty list keeps current_ at 1, so
// code that uses it checks count_ too.
void PickView::SetItemCount(int count) {
  count_ = std::max(count, 0);
  // One entry more than there are items, so that marks are indexed by item number; entry 0 is not
  // used.
  marks_.assign(static_cast<std::size_t>(count_) + 1, false);
  current_ = std::clamp(current_, 1, std::max(count_, 1));
  Keep();
}

// Clamps, so callers may pass a target past either end, such as current_ - rows_.
void PickView::SetCurrent(int item) {
  if (count_ == 0) return;
  current_ = std::clamp(item, 1, count_);
  Keep();
}

bool PickView::IsMarked(int item) const {
  return item >= 1 && item <= count_ && marks_[static_cast<std::size_t>(item)];
}

// Does nothing in a single-choice list, and so neither does MarkAll.
void PickView::SetMarked(int item, bool on) {
  if (multiple_ && item >= 1 && item <= count_) marks_[static_cast<std::size_t>(item)] = on;
}

void PickView::MarkAll(bool on) {
  for (int i = 1; i <= count_; ++i) SetMarked(i, on);
}

int PickView::MarkedCount() const {
  int n = 0;
  for (int i = 1; i <= count_; ++i) n += IsMarked(i) ? 1 : 0;
  return n;
}

// Scrolls as little as needed: with 5 rows, 12 items and top_ 1, going to item 9 makes top_ 5. The
// last line then limits top_ to 8, so that no blank rows show below the last item, and to 1 for a
// list shorter than the window.
void PickView::Keep() {
  if (current_ < top_) top_ = current_;
  if (current_ >= top_ + rows_) top_ = current_ - rows_ + 1;
  top_ = std::max(1, std::min(top_, std::max(1, count_ - rows_ + 1)));
}

void PickView::Draw(const Writer& put, const WindowColours& colours, bool focused) const {
  // An empty list's word, broken at blanks to the list's width.
  std::vector<std::string> empty;
  if (count_ == 0) {
    std::string rest = EmptyText();
    // One cell less than the width, for the blank put before each piece.
    const auto w = static_cast<std::size_t>(std::max(1, width_ - 1));
    while (!rest.empty()) {
      // A blank at index w itself counts, as the w characters before it just fit. With w 10, "No
      // files found" breaks at 8 into "No files" and "found".
      std::size_t cut = rest.size() <= w ? rest.size() : rest.rfind(' ', w);
      // A word longer than the line is cut at w; this also keeps the cut above 0, without which
      // the loop would not end.
      if (cut == std::string::npos || cut == 0) cut = std::min(rest.size(), w);
      empty.push_back(" " + rest.substr(0, cut));
      rest = rest.substr(std::min(rest.size(), cut + (cut < rest.size() && rest[cut] == ' ' ? 1 : 0)));
    }
  }
  for (int r = 1; r <= rows_; ++r) {
    const int item = top_ + r - 1;
    std::string text;
    if (item <= count_) {
      text = multiple_ ? std::string(1, IsMarked(item) ? marker_ : ' ') + ItemText(item) : ItemText(item);
    } else if (static_cast<std::size_t>(r) <= empty.size()) {
      text = empty[static_cast<std::size_t>(r) - 1];
    }
    // Cuts long text as well as padding short text, so each row overwrites what stood there
    // before.
    text.resize(static_cast<std::size_t>(width_), ' ');
    const bool cur = item == current_ && item <= count_;
    // The current item's colour goes before the marked one; in a multiple list the marker
    // character still shows its mark.
    const WinColour look = cur ? (focused ? WinColour::kSelItem : WinColour::kAltSelItem)
                           : (item <= count_ && IsMarked(item)) ? WinColour::kAltItem
                                                                : WinColour::kText;
    put(r, 1, text, Pick(colours[look]));
  }
}

// A command the view does not know comes back unchanged with `taken` false, for the owner to act
// on.
Command PickView::Handle(const CommandEvent& ev, bool& taken) {
  taken = true;
  switch (ev.command) {
    case cmd::kUp: SetCurrent(current_ - 1); return cmd::kNone;
    case cmd::kDown: SetCurrent(current_ + 1); return cmd::kNone;
    // Moving top_ back a whole page and letting Keep correct it leaves the current item on the
    // bottom row, as PgDn does: with 5 rows, going from item 12 to 7 shows items 3 to 7.
    case cmd::kPageUp: SetCurrent(current_ - rows_); top_ = std::max(1, top_ - rows_); Keep(); return cmd::kNone;
    case cmd::kPageDown: SetCurrent(current_ + rows_); return cmd::kNone;
    case cmd::kHome: SetCurrent(1); return cmd::kNone;
    case cmd::kEnd: SetCurrent(count_); return cmd::kNone;
    case cmd::kEnter: return count_ > 0 ? cmd::kAccept : cmd::kNone;
    case cmd::kChar: {
      const char c = key::CharOf(ev.key);
      if (c == ' ' && multiple_) {
        SetMarked(current_, !IsMarked(current_));
        return cmd::kNone;
      }
      const char want = UpcaseChar(c);
      for (int k = 1; k <= count_; ++k) {
        // Starts behind the current item and wraps, so pressing a letter again goes to the next
        // match: with 5 items and item 4 current, the order is 5, 1, 2, 3, 4.
        const int item = (current_ - 1 + k) % count_ + 1;
        const std::string t = ItemText(item);
        const std::size_t first = t.find_first_not_of(' ');
        if (first != std::string::npos && UpcaseChar(t[first]) == want) {
          SetCurrent(item);
          return cmd::kNone;
        }
      }
      // A letter that matches nothing still counts as taken.
      return cmd::kNone;
    }
    default:
      taken = false;
      return ev.command;
  }
}

// True only for a click on the item that was already current, so the first click selects and the
// second accepts.
bool PickView::ClickRow(int row) {
  const int item = top_ + row - 1;
  if (row < 1 || row > rows_ || item > count_) return false;
  if (item == current_) return true;
  SetCurrent(item);
  return false;
}

PickList::PickList(Rect client, const WindowColours& colours, bool multiple)
    : RawWindow(client, colours, true),
      view_(std::make_unique<PickView>(client.Height(), client.Width(), multiple)),
      commands_(CommandProcessor::DialogTable()) {}

void PickList::Draw() {
  RawWindow::Draw();
  SetScrollPos(view_->Current());
  view_->Draw([this](int r, int c, std::string_view t, std::uint8_t a) { WriteClient(r, c, t, a); }, colours_, true);
}

// The position is that of the client's corner, not of the frame's.
void PickList::MoveTo(int left, int top) {
  const Rect c = Client();
  MoveBy(left - c.left, top - c.top);
}

Command PickList::Process() {
  // Set at each call because the count may have changed since the last; an empty list gets the
  // range 1 to 1.
  if (HasScrollBar()) SetScrollBar(1, std::max(1, view_->ItemCount()));
  for (;;) {
    Draw();
    HideCursor();
    commands_.SetHelpTopic(helpTopic_);
    const CommandEvent ev = commands_.Next();
    if (ev.command == cmd::kQuit || ev.command == cmd::kError || ev.command == cmd::kAccept) return ev.command;
    if (ev.command == cmd::kMouseSel) {
      const Rect c = Client();
      if (c.Contains(ev.col, ev.row) && view_->ClickRow(ev.row - c.top + 1)) return cmd::kAccept;
      if (!ContainsScreen(ev.col, ev.row)) return cmd::kQuit;   // a click outside closes the list
      continue;
    }
    if (ev.command == cmd::kHelp) continue;   // the command processor has called the help procedure
    bool taken = false;
    const Command c = view_->Handle(ev, taken);
    if (c == cmd::kAccept || c == cmd::kQuit) return c;
  }
}

PickListControl::PickListControl(int row, int col, std::unique_ptr<PickView> view)
    : Control(row, col, view->Width()), view_(std::move(view)) {
  SetOption(opt::kMultiLine, true);
}

// The frame lies one cell outside the list's own rows and columns; row_ and col_ remain the first
// text cell.
void PickListControl::SetFrame(const FrameChars& chars, const ColourPair& lit, const ColourPair& shade) {
  framed_ = true;
  frameChars_ = chars;
  lit_ = lit;
  shade_ = shade;
}

void PickListControl::Draw(Dialog& dlg, bool current) const {
  const int rows = view_->Rows(), width = view_->Width();
  if (framed_) {
    const std::uint8_t lit = Pick(lit_), shade = Pick(shade_);
    const auto ch = [](std::uint8_t c) { return std::string(1, static_cast<char>(c)); };
    const int top = row_ - 1, bottom = row_ + rows, left = col_ - 1, right = col_ + width;
    dlg.Put(top, left, ch(frameChars_.tl) + std::string(static_cast<std::size_t>(width), static_cast<char>(frameChars_.top)), lit);
    dlg.Put(top, right, ch(frameChars_.tr), shade);
    for (int r = row_; r < bottom; ++r) {
      dlg.Put(r, left, ch(frameChars_.left), lit);
      dlg.Put(r, right, ch(frameChars_.right), shade);
    }
    dlg.Put(bottom, left, ch(frameChars_.bl), lit);
    dlg.Put(bottom, col_, std::string(static_cast<std::size_t>(width), static_cast<char>(frameChars_.bottom)) + ch(frameChars_.br),
            shade);
  }
  view_->Draw([&](int r, int c, std::string_view t, std::uint8_t a) { dlg.Put(row_ + r - 1, col_ + c - 1, t, a); },
              dlg.Colours(), current);
  // The bar lies in the column right of the text, which is the frame's right edge when there is
  // one, so it must be drawn after the frame. Below 3 rows there is no room for two arrows and a
  // track.
  if (!scrollBar_ || rows < 3) return;
  const std::uint8_t bar = Pick(dlg.Colours()[WinColour::kScrollBar]);
  const int col = col_ + view_->Width();
  dlg.Put(row_, col, "\x1E", bar);
  for (int r = 1; r < rows - 1; ++r) dlg.Put(row_ + r, col, "\xB0", bar);
  dlg.Put(row_ + rows - 1, col, "\x1F", bar);
  const int track = rows - 2, count = view_->ItemCount();
  // Maps the first item to 0 and the last to track - 1: with 12 rows the track is 10, and item 25
  // of 50 gives 24 * 9 / 49 = 4. A count of 1 would divide by zero.
  const int at = count <= 1 ? 0 : (view_->Current() - 1) * (track - 1) / (count - 1);
  dlg.Put(row_ + 1 + at, col, "\xB2", Pick(dlg.Colours()[WinColour::kSlider]));
}

Offer PickListControl::Handle(Dialog&, const CommandEvent& ev) {
  // Enter and Escape belong to the dialog (unless the Enter hook takes Enter); the list takes
  // its moves, marks and letters.
  if (ev.command == cmd::kEnter) {
    // The hook's answer decides whether Enter stops here or goes on to the dialog.
    const bool taken = enterHook_ && enterHook_(*view_);
    if (taken && moveHook_) moveHook_(*view_);
    return Offer{taken, cmd::kNone};
  }
  if (ev.command == cmd::kQuit) return Offer{};
  bool taken = false;
  view_->Handle(ev, taken);
  // Called for every command taken, also when a mark changed or the current item was already at
  // the end.
  if (taken && moveHook_) moveHook_(*view_);
  return Offer{taken, cmd::kNone};
}

Offer PickListControl::Click(Dialog&, int row, int col) {
  // Tested before the text area, because the bar's column lies outside it.
  if (scrollBar_ && col == col_ + view_->Width()) {
    if (row == row_) view_->SetCurrent(view_->Current() - 1);
    if (row == row_ + view_->Rows() - 1) view_->SetCurrent(view_->Current() + 1);
    if (moveHook_) moveHook_(*view_);
    return Offer{true, cmd::kNone};
  }
  if (row < row_ || row >= row_ + view_->Rows() || col < col_ || col >= col_ + view_->Width()) {
    return Offer{true, cmd::kNone};   // the frame: the list takes the focus, nothing more
  }
  // The result is dropped: in a dialog a second click on the current item accepts nothing.
  view_->ClickRow(row - row_ + 1);
  if (moveHook_) moveHook_(*view_);
  return Offer{true, cmd::kNone};
}

// The bar adds a column only without a frame, since otherwise it shares the frame's right edge: at
// column 5 with width 20, both forms end at column 25.
Rect PickListControl::Bounds() const {
  if (framed_) return Rect{col_ - 1, row_ - 1, col_ + view_->Width(), row_ + view_->Rows()};
  const int width = view_->Width() + (scrollBar_ ? 1 : 0);
  return Rect{col_, row_, col_ + width - 1, row_ + view_->Rows() - 1};
}

bool PickListControl::CursorAt(int& row, int& col) const {
  // Keep holds this inside the list's rows; an empty list gives its first row.
  row = row_ + view_->Current() - view_->Top();
  col = col_;
  return true;
}

}  // namespace lettrium::kit
