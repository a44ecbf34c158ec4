// platform/kit/dialog.cpp: building and running a dialog box.
#include "platform/kit/dialog.h"

#include <algorithm>
#include <utility>

namespace lettrium::kit {

// Builds a dialog out of controls and runs it until a command ends it. Process draws, reads one
// event through the current control's key table or the dialog's, and passes it to Dispatch, which
// answers kNone to go on or the ending command. Focus is the index current_; keys and clicks move
// it through MoveFocus, where OnLeave can refuse. Controls are known by their index in controls_,
// so the order of the Add calls sets the Tab order and what is drawn on top. Ending with quit or
// error puts back the values kept by Snapshot.
Dialog::Dialog(Rect client, const WindowColours& colours, const DialogColours& dialogColours, bool framed)
    : RawWindow(client, colours, framed), dialogColours_(dialogColours), commands_(CommandProcessor::DialogTable()) {}

int Dialog::Add(std::unique_ptr<Control> control) {
  controls_.push_back(std::move(control));
  return ControlCount() - 1;
}

int Dialog::AddText(int row, int col, std::string_view text, int target) {
  return Add(std::make_unique<Label>(row, col, text, target, false));
}

int Dialog::AddCentredText(int row, std::string_view text) {
  return Add(std::make_unique<Label>(row, 1, text, -1, true));
}

int Dialog::AddButton(int row, int col, int width, std::string_view caption, Command command, bool isDefault,
                      int helpTopic) {
  auto b = std::make_unique<PushButton>(row, col, width, caption, command, isDefault);
  b->SetHelpTopic(helpTopic);
  return Add(std::move(b));
}

int Dialog::AddRadioButtons(std::string_view prompt, int promptRow, int promptCol, int row, int col, int width,
                            const std::vector<std::string>& captions, IntBinding value, int helpTopic,
                            const std::vector<int>& values) {
  auto c = std::make_unique<Cluster>(Cluster::Kind::kRadio, width, std::move(value));
  for (std::size_t i = 0; i < captions.size(); ++i)
    c->AddItem(row + static_cast<int>(i), col, captions[i], i < values.size() ? values[i] : static_cast<int>(i));
  c->SetHelpTopic(helpTopic);
  // The prompt is added just before the cluster, so its target is one past its own index: with 4
  // controls present the label becomes 4 and the cluster 5. Without a prompt the cluster takes the
  // next index itself.
  const int target = ControlCount() + (prompt.empty() ? 0 : 1);
  if (!prompt.empty()) AddText(promptRow, promptCol, prompt, target);
  return Add(std::move(c));
}

int Dialog::AddCheckBox(int row, int col, int width, std::string_view caption, bool& value, int helpTopic) {
  auto c = std::make_unique<Cluster>(Cluster::Kind::kCheck, width, IntBinding::To(value));
  c->AddItem(row, col, caption, 1);
  c->SetHelpTopic(helpTopic);
  return Add(std::move(c));
}

int Dialog::AddStringField(std::string_view prompt, int promptRow, int promptCol, std::string_view picture, int row,
                           int col, int width, int length, std::string& value, int helpTopic) {
  return AddField(prompt, promptRow, promptCol, std::make_unique<StringField>(row, col, width, length, picture, value),
                  helpTopic);
}

int Dialog::AddField(std::string_view prompt, int promptRow, int promptCol, std::unique_ptr<EntryField> field,
                     int helpTopic) {
  field->SetOptions(field->Options() | fieldDefaults_);
  field->SetHelpTopic(helpTopic);
  if (!prompt.empty()) AddText(promptRow, promptCol, prompt, ControlCount() + 1);
  return Add(std::move(field));
}

// Moves the focus without asking the control being left, so its OnLeave check does not run;
// MoveFocus is the way that asks.
void Dialog::SetCurrentControl(int index) {
  if (index < 0 || index >= ControlCount() || !controls_[index]->CanFocus()) return;
  current_ = index;
  controls_[index]->OnEnter(*this);
  if (IsShown()) DrawControls();
}

void Dialog::SetProtected(int index, bool on) {
  if (index < 0 || index >= ControlCount()) return;
  controls_[index]->SetOption(opt::kProtected, on);
  // The bit is already set, so the search cannot come back to this control; with nothing else to
  // enter, current_ becomes -1. OnLeave is not called.
  if (on && index == current_) {
    const int next = NextFocusable(current_, 1);
    current_ = next;
    if (next >= 0) controls_[next]->OnEnter(*this);
  }
}

int Dialog::FirstFocusable() const {
  for (int i = 0; i < ControlCount(); ++i)
    if (controls_[i]->CanFocus()) return i;
  return -1;
}

int Dialog::NextFocusable(int from, int step) const {
  const int n = ControlCount();
  if (n == 0) return -1;
  // From no control at all, forwards starts at index 0 and backwards at the last one, as 0 - 1
  // wraps to n - 1.
  int i = from < 0 ? (step > 0 ? -1 : 0) : from;
  // The last of the n steps lands on the starting control itself, so a lone control that can be
  // entered is its own next.
  for (int k = 0; k < n; ++k) {
    i = ((i + step) % n + n) % n;
    if (controls_[i]->CanFocus()) return i;
  }
  return -1;
}

bool Dialog::MoveFocus(int to) {
  // Nothing to move to, or no move, counts as success and calls neither OnLeave nor OnEnter.
  if (to < 0 || to == current_) return true;
  if (current_ >= 0 && !controls_[current_]->OnLeave(*this)) return false;
  current_ = to;
  controls_[current_]->OnEnter(*this);
  return true;
}

void Dialog::Draw() {
  RawWindow::Draw();
  DrawControls();
}

void Dialog::DrawControls() {
  for (int i = 0; i < ControlCount(); ++i) DrawControl(i);
}

void Dialog::DrawControl(int index) {
  const Control& c = *controls_[index];
  if (c.Has(opt::kHidden)) return;
  controls_[index]->Draw(*this, index == current_);
}

void Dialog::PlaceCursor() {
  int row = 0, col = 0;
  // A control that reports a position still gets no cursor unless it is a text field. Row and
  // column are client cells from 1, hence the - 1 below.
  if (current_ >= 0 && controls_[current_]->CursorAt(row, col) && controls_[current_]->IsTextField()) {
    const Rect cl = Client();
    GotoXY(cl.left + col - 1, cl.top + row - 1);
    NormalCursor();
  } else {
    HideCursor();
  }
}

Command Dialog::ApplyOffer(const Offer& o) { return o.end; }

bool Dialog::MoveResize(Rect client) {
  const Rect before = Client();
  if (!RawWindow::MoveResize(client)) return false;
  // Centred texts move with the width: nothing of the old layout may stay behind.
  if (client.Width() != before.Width() || client.Height() != before.Height()) Clear();
  if (IsShown()) DrawControls();
  return true;
}

bool Dialog::EnterControl(int index) {
  if (index < 0 || index >= ControlCount() || !controls_[index]->CanFocus()) return false;
  return MoveFocus(index);
}

FrameSize Dialog::MinimumFrame() const {
  FrameSize m = RawWindow::MinimumFrame();
  // The lowest row and the rightmost column a control uses, inside the client as it is.
  int rows = 0, cols = 0;
  for (const auto& c : controls_) {
    if (c->Has(opt::kHidden)) continue;
    const Rect b = c->Bounds();
    // A control wholly outside the client is left out, and one partly outside counts up to the
    // edge: in 10 rows, a control reaching row 12 asks for 10. So the controls never ask for more
    // than the present size.
    if (b.top > ClientHeight() || b.left > ClientWidth() || b.bottom < 1 || b.right < 1) continue;
    rows = std::max(rows, std::min(b.bottom, ClientHeight()));
    cols = std::max(cols, std::min(b.right, ClientWidth()));
  }
  const int edge = IsFramed() ? 2 : 0;
  m.width = std::max(m.width, cols + edge);
  m.height = std::max(m.height, rows + edge);
  return m;
}

Command Dialog::DispatchMouse(const CommandEvent& ev) {
  lastHotSpot_ = hot::kNone;
  if (!ContainsScreen(ev.col, ev.row)) return cmd::kNone;
  const int code = HotSpotAt(ev.col, ev.row);
  const Rect cl = Client();
  const int row = ev.row - cl.top + 1, col = ev.col - cl.left + 1;
  if (code == hot::kMove) {
    DragMove(commands_, ev);
    return cmd::kNone;
  }
  if (code == hot::kClose) {
    lastHotSpot_ = code;
    WaitRelease(commands_);
    return cmd::kQuit;
  }
  if ((code == hot::kZoom || code == hot::kResize) && Resizable()) {
    if (code == hot::kResize) {
      DragResize(commands_, ev);
    } else {
      WaitRelease(commands_);
      Zoom();
    }
    return cmd::kNone;
  }
  // Spots not handled above, including zoom and resize when the dialog is not resizable, give
  // kMouseSel, which ends Process; the spot is left in lastHotSpot_.
  if (code != hot::kNone) {
    lastHotSpot_ = code;
    return cmd::kMouseSel;
  }
  // Backwards, because later controls are drawn over earlier ones: the click goes to the one on
  // top.
  for (int i = ControlCount() - 1; i >= 0; --i) {
    Control& c = *controls_[i];
    if (c.Has(opt::kHidden) || !c.HitTest(row, col)) continue;
    // A label or protected control swallows the click; neither a control beneath it nor
    // HandleMouse gets it.
    if (!c.CanFocus()) return cmd::kNone;
    if (!MoveFocus(i)) return cmd::kNone;
    return ApplyOffer(c.Click(*this, row, col));
  }
  return HandleMouse(ev);
}

Command Dialog::Dispatch(const CommandEvent& ev) {
  Control* cur = current_ >= 0 ? controls_[current_].get() : nullptr;
  if (ev.pasted) {
    // A paste is text: the current text control takes it; nothing else acts on it (no hot
    // letter, no button, no Enter or Tab that moves on or ends the dialog).
    if (cur && (cur->IsTextField() || cur->Has(opt::kMultiLine))) {
      const Offer o = cur->Handle(*this, ev);
      if (o.taken) return o.end;
    }
    Bell();
    return cmd::kNone;
  }
  switch (ev.command) {
    case cmd::kMouseSel:
      return DispatchMouse(ev);
    case cmd::kQuit:
    case cmd::kError:
    case cmd::kAccept:
      return ev.command;
    case cmd::kHelp:   // the command processor has called the help procedure
      return cmd::kNone;
    case cmd::kNextField:
    case cmd::kPrevField:
      MoveFocus(NextFocusable(current_, ev.command == cmd::kNextField ? 1 : -1));
      return cmd::kNone;
    default:
      // Exit commands come before hot keys and the current control, so neither sees one.
      if (std::find(exitCommands_.begin(), exitCommands_.end(), ev.command) != exitCommands_.end()) return ev.command;
      break;
  }
  // Hot keys: an Alt-letter anywhere, a plain letter outside a text field.
  char hotLetter = 0;
  if (ev.command == cmd::kHotKey) hotLetter = key::AltLetter(ev.key);
  // A text field or a list takes its letters itself.
  const bool takesLetters = cur && (cur->IsTextField() || cur->Has(opt::kMultiLine));
  if (ev.command == cmd::kChar && !takesLetters && key::CharOf(ev.key) != ' ')
    hotLetter = key::CharOf(ev.key);
  if (hotLetter != 0) {
    for (int i = 0; i < ControlCount(); ++i) {
      Control& c = *controls_[i];
      if (c.Has(opt::kHidden) || !c.OwnsHotKey(hotLetter)) continue;
      if (!c.CanFocus()) {
        // A control that is never entered (a label) may still act on its letter.
        const Offer o = c.HotKey(*this, hotLetter);
        if (o.taken) return ApplyOffer(o);
        continue;
      }
      if (!MoveFocus(i)) return cmd::kNone;
      return ApplyOffer(c.HotKey(*this, hotLetter));
    }
    // An Alt-letter that nothing took stops here, while a plain letter goes on to the current
    // control.
    if (ev.command == cmd::kHotKey) return cmd::kNone;
  }
  if (cur) {
    const Offer o = cur->Handle(*this, ev);
    if (o.taken) return o.end;
  }
  switch (ev.command) {
    case cmd::kEnter: {
      if (selectMode_) {
        MoveFocus(NextFocusable(current_, 1));
        return cmd::kNone;
      }
      // Enter that the current control did not take chooses the first default button that can be
      // entered; with none, the dialog accepts.
      for (const auto& c : controls_)
        if (c->IsDefault() && c->CanFocus()) return c->ButtonCommand();
      return cmd::kAccept;
    }
    case cmd::kUp:
    case cmd::kLeft:
      // Left inside a text field does not move the focus, even if the field did not take it; Up
      // does. A multi-line control keeps both.
      if (cur && !cur->Has(opt::kMultiLine) && (ev.command == cmd::kUp || !cur->IsTextField()))
        MoveFocus(NextFocusable(current_, -1));
      return cmd::kNone;
    case cmd::kDown:
    case cmd::kRight:
      if (cur && !cur->Has(opt::kMultiLine) && (ev.command == cmd::kDown || !cur->IsTextField()))
        MoveFocus(NextFocusable(current_, 1));
      return cmd::kNone;
    default:
      return cmd::kNone;
  }
}

Command Dialog::Process() {
  // While the flag stays set, a second Process keeps the first snapshot, so a later quit goes back
  // to the values from before the first run.
  if (!snapshotTaken_) {
    for (auto& c : controls_) c->Snapshot();
    snapshotTaken_ = true;
  }
  if (current_ < 0 || !controls_[current_]->CanFocus()) {
    current_ = FirstFocusable();
    if (current_ >= 0) controls_[current_]->OnEnter(*this);
  }
  if (!IsShown()) Draw();
  for (;;) {
    DrawControls();
    PlaceCursor();
    // The current control's own key table, unless events are waiting in the dialog's queue.
    CommandProcessor* own = current_ >= 0 ? controls_[current_]->OwnCommands() : nullptr;
    // Pushed events wait in commands_, and the Next of another processor would not look at them.
    CommandProcessor& cp = own != nullptr && !commands_.HasPending() ? *own : commands_;
    // Set on each turn, on the processor about to read, because the focus may have moved.
    cp.SetHelpTopic(current_ >= 0 ? controls_[current_]->HelpTopic() : 0);
    const CommandEvent ev = cp.Next();
    lastKey_ = ev.key;
    lastCommand_ = ev.command;
    lastHotSpot_ = hot::kNone;   // a key after a click on a spot is no click on it
    // Cleared before Dispatch, so a value set during Dispatch or CommandHook counts for this
    // event.
    endWith_ = cmd::kNone;
    Command end = Dispatch(ev);
    if (end != cmd::kNone) lastCommand_ = end;
    // The hook sees the ending command if there is one, else the event's own. Setting endWith_
    // overrides the result, and setting lastCommand_ to kNone keeps the dialog open; another value
    // in lastCommand_ does not change how it ends.
    CommandHook(lastCommand_);
    if (endWith_ != cmd::kNone) end = endWith_;
    else if (lastCommand_ == cmd::kNone) end = cmd::kNone;   // the hook turned the command into none
    if (end == cmd::kNone) continue;
    // kMouseSel skips the check like a cancel, but the values stay as they are, since Restore runs
    // just for quit and error.
    const bool cancelling = end == cmd::kQuit || end == cmd::kError || end == cmd::kMouseSel;
    // Values are checked before the dialog closes with anything but a cancel.
    if (!cancelling && current_ >= 0 && !controls_[current_]->OnLeave(*this)) continue;
    // The control stays current after its OnLeave, so it is entered again before the last drawing.
    if (!cancelling && current_ >= 0) controls_[current_]->OnEnter(*this);
    if (end == cmd::kQuit || end == cmd::kError) {
      for (auto& c : controls_) c->Restore();
    }
    lastCommand_ = end;
    DrawControls();
    HideCursor();
    return end;
  }
}

}  // namespace lettrium::kit
