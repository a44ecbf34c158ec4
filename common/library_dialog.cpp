// common/library_dialog.cpp: the library's dialog class, its drop-down fields and the frame look.
#include "common/library_dialog.h"

#include <string>

#include "platform/kit/text_format.h"
#include "platform/kit/text_search.h"

namespace lettrium::common {
namespace {

using kit::Rect;

// Adds fields with a drop-down list to the kit's dialog, and gives windows their frame look. The
// command kDropDown ends Dialog::Process; DlgBox::Process catches it, lets DlgRunDropDown open the
// list and goes on with the same dialog, so its caller sees only the other commands. HandleMouse
// passes the clicked field to Process through dropDownField_. The frame routines at the end take a
// raw window and do not need a DlgBox.
std::string Repeat(char c, int n) { return n > 0 ? std::string(static_cast<std::size_t>(n), c) : std::string(); }

}  // namespace

// The offsets, column before row, count from the top left of the client area. DlgRunDropDown
// applies them at each opening, so the list follows a dialog that has moved.
DlgEntryField::DlgEntryField(int row, int col, int width, int length, std::string_view picture, std::string& value,
                             std::unique_ptr<kit::PickList> list, int colOffset, int rowOffset)
    : EntryField(row, col, width, length, picture), value_(value), list_(std::move(list)), colOffset_(colOffset),
      rowOffset_(rowOffset) {}

void DlgEntryField::Draw(kit::Dialog& dlg, bool current) const {
  EntryField::Draw(dlg, current);
  if (Has(kit::opt::kProtected)) return;
  const kit::WindowColours& c = dlg.Colours();
  const std::uint8_t first = kit::Pick(c[kit::WinColour::kField]), second = kit::Pick(c[kit::WinColour::kSelField]);
  dlg.Put(Row(), Col() + Width(), "\xDE", first);
  dlg.Put(Row(), Col() + Width() + 1, "\x1F", second);
  dlg.Put(Row(), Col() + Width() + 2, "\xDD", first);
}

// Cut or filled with blanks to the picture's length: with five picture characters, AB becomes AB
// and three blanks, and FromText takes the blanks off again.
std::string DlgEntryField::ToText() const {
  std::string t = value_.substr(0, Picture().size());
  t.resize(Picture().size(), ' ');
  return t;
}

void DlgEntryField::FromText(const std::string& text) {
  std::string v = text;
  while (!v.empty() && v.back() == ' ') v.pop_back();
  value_ = v;
}

bool DlgEntryField::ButtonHit(const kit::Dialog& dlg, int col, int row) const {
  const Rect c = dlg.Client();
  const int fieldRow = c.top + Row() - 1;
  // Must match the columns that Draw uses. With the client area at column 10 and a field of width
  // 8 at column 5, the field covers 14 to 21 and the button 22 to 24.
  const int first = c.left + Col() - 1 + Width();   // the three columns right after the field
  return row == fieldRow && col >= first && col <= first + 2;
}

DlgBox::DlgBox(Rect client, const ColorSetRec& colours, bool framed)
    : Dialog(client, colours.window, colours.dialog, framed), colours_(colours) {
  AddExitCommand(dlgcmd::kDropDown);
}

kit::Command DlgBox::Process() {
  dropDownField_ = nullptr;
  kit::Command c;
  for (;;) {
    c = Dialog::Process();
    if (c != dlgcmd::kDropDown) break;
    DlgEntryField* field = nullptr;
    // After a click the field that HandleMouse found counts. After a key it is the current
    // control, which need not be a drop-down field: the cast then gives nullptr and the command is
    // dropped.
    if (LastKey() == kit::key::kMouseClick) {
      field = dropDownField_;
    } else if (CurrentControl() >= 0) {
      field = dynamic_cast<DlgEntryField*>(&ControlAt(CurrentControl()));
    }
    if (field == nullptr) {
      SetLastCommand(kit::cmd::kNone);
      continue;
    }
    DlgRunDropDown(*this, *field);
  }
  return c;
}

kit::Command DlgBox::HandleMouse(const kit::CommandEvent& ev) {
  for (int i = 0; i < ControlCount(); ++i) {
    auto* field = dynamic_cast<DlgEntryField*>(&ControlAt(i));
    if (field == nullptr || !field->CanFocus() || !field->ButtonHit(*this, ev.col, ev.row)) continue;
    dropDownField_ = field;
    SetCurrentControl(i);
    return dlgcmd::kDropDown;
  }
  return kit::cmd::kNone;
}

void DlgRunDropDown(DlgBox& dlg, DlgEntryField& field) {
  kit::PickList& list = *field.list_;
  kit::PickView& view = list.View();
  list.MoveTo(dlg.Client().left + field.colOffset_, dlg.Client().top + field.rowOffset_);
  const std::string text = kit::StUpcase(kit::Trim(field.value_));
  // Without text the list starts at its first item; with text that matches no item it keeps the
  // item it had.
  if (text.empty() || view.ItemCount() == 0) {
    view.SetCurrent(1);
  } else {
    for (int i = 1; i <= view.ItemCount(); ++i)
      if (kit::StUpcase(kit::Trim(view.ItemText(i))) == text) {
        view.SetCurrent(i);
        break;
      }
  }
  list.SetHelpTopic(field.HelpTopic());   // F1 in the open list asks about its field
  if (field.before_) field.before_(field, dlg);
  const kit::Command c = list.Process();
  if (c == kit::cmd::kAccept) field.value_ = kit::Trim(view.ItemText(view.Current()));
  list.Erase();
  field.OnEnter(dlg);
  dlg.DrawControls();
  // Runs after a cancelled list as well, once the controls are drawn again.
  if (field.after_) field.after_(field, dlg);
}

void DlgBox::DrawControls() {
  Dialog::DrawControls();
  if (leftBracket_ == 0 || rightBracket_ == 0) return;
  const std::uint8_t attr = kit::Pick(DlgColours()[kit::DlgColour::kFieldBracket]);
  for (int i = 0; i < ControlCount(); ++i) {
    const kit::Control& c = ControlAt(i);
    if (!c.IsTextField() || c.Has(kit::opt::kHidden) || c.Has(kit::opt::kMultiLine)) continue;
    if (c.Col() - 1 >= 1) Put(c.Row(), c.Col() - 1, std::string(1, leftBracket_), attr);
    // The brackets lie outside the field and need a free column: at column 13 with width 34 the
    // right one goes to 47, which still fits a client width of 47.
    if (c.Col() + c.Width() <= ClientWidth()) Put(c.Row(), c.Col() + c.Width(), std::string(1, rightBracket_), attr);
  }
}

void DlgDrawStdFrame(kit::RawWindow& w, const ColorSetRec& colours) {
  w.SetFrameColour(colours.frame);
  w.SetFrameChars(kit::kSingleFrame);
  if (!w.IsFramed()) return;
  const Rect f = w.FrameRect();
  const int width = f.Width(), height = f.Height();
  w.AddFrameText(height, 1, "\xC0" + Repeat('\xC4', width - 2) + "\xD9", colours.shade);
  w.AddFrameText(1, width, "\xBF" + Repeat('\xB3', height - 2) + "\xD9", colours.shade, true);
  // Added last, so that the lower left corner goes back to the frame colour over the shaded bottom
  // edge.
  w.AddFrameText(height, 1, "\xC0", colours.frame);
  if (w.IsShown()) w.DrawFrame();
}

void DlgAddCloseMark(kit::RawWindow& w, const ColorSetRec& colours) {
  w.AddFrameText(1, 3, "[ ]", colours.frame);
  w.AddFrameText(1, 4, "\xFE", colours.closeMark);
  // Only the mark at column 4 is hot; the brackets beside it are not.
  w.AddHotSpot(Rect{4, 1, 4, 1}, kit::hot::kClose);
  if (w.IsShown()) w.DrawFrame();
}

void DlgAddMoveBar(kit::RawWindow& w) { w.AddHotSpot(Rect{1, 1, w.FrameRect().Width(), 1}, kit::hot::kMove); }

std::string DlgCreateErrorText(int error) {
  return "The dialog box could not be created!  Error = " + std::to_string(error);
}

}  // namespace lettrium::common
