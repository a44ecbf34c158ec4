// common/dialog_box.cpp: the library's dialog look, standard buttons and validated fields.
#include "common/dialog_box.h"

#include <string>

#include "common/message_boxes.h"
#include "common/raw_windows.h"
#include "platform/kit/date_time.h"
#include "platform/kit/text_search.h"

namespace lettrium::common {
namespace {

using kit::ColourPair;
using kit::Rect;

std::string Trim(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && s[a] == ' ') ++a;
  while (b > a && s[b - 1] == ' ') --b;
  return std::string(s.substr(a, b - a));
}

std::string Repeat(char c, int n) { return n > 0 ? std::string(static_cast<std::size_t>(n), c) : std::string(); }

// A 16-bit unsigned number, right-aligned in its picture.
class WordField final : public kit::EntryField {
 public:
  WordField(int row, int col, int width, std::string_view picture, std::uint16_t min, std::uint16_t max,
            std::uint16_t& value)
      : EntryField(row, col, width, picture.size() == 1 ? width : static_cast<int>(picture.size()), picture),
        min_(min == max ? 0 : min), max_(min == max ? 65535 : max), value_(value) {}

  std::string ToText() const override {
    const std::string digits = std::to_string(value_);
    const int room = static_cast<int>(Strip(Picture()).size());
    std::string text = Repeat(' ', room - static_cast<int>(digits.size())) + digits;
    return Merge(text);
  }
  void FromText(const std::string& text) override { value_ = static_cast<std::uint16_t>(Parse(text)); }
  kit::FieldCheck Validate(const std::string& text) const override {
    const long v = Parse(text);
    if (v < 0) return {kit::kErrInvalidNumber, "Invalid number"};
    if (v < min_ || v > max_) return {kit::kErrOutOfRange, "Value not in valid range"};
    return {};
  }
  void Snapshot() override { saved_ = value_; }
  void Restore() override { value_ = saved_; }

 private:
  // The number the mask positions hold, -1 when they hold none or something else.
  long Parse(const std::string& text) const {
    const std::string s = Strip(text);
    long v = 0;
    bool any = false, ended = false;
    for (char c : s) {
      if (c == ' ') {
        if (any) ended = true;
        continue;
      }
      if (c < '0' || c > '9' || ended) return -1;
      v = v * 10 + (c - '0');
      if (v > 999999) return 999999;
      any = true;
    }
    return any ? v : -1;
  }

  long min_, max_;
  std::uint16_t& value_;
  std::uint16_t saved_ = 0;
};

class YesNoField final : public kit::EntryField {
 public:
  YesNoField(int row, int col, bool& value) : EntryField(row, col, 1, 1, "L"), value_(value) {}
  std::string ToText() const override { return value_ ? "Y" : "N"; }
  void FromText(const std::string& text) override { value_ = !text.empty() && kit::UpcaseChar(text[0]) == 'Y'; }
  void Snapshot() override { saved_ = value_; }
  void Restore() override { value_ = saved_; }

 private:
  bool& value_;
  bool saved_ = false;
};

class DateField final : public kit::EntryField {
 public:
  DateField(int row, int col, int width, std::string_view picture, std::int32_t min, std::int32_t max,
            std::int32_t& value)
      : EntryField(row, col, width, static_cast<int>(picture.size()), picture),
        min_(min == max ? kit::kMinDate : min), max_(min == max ? kit::kMaxDate : max), value_(value) {}

  bool IsMaskChar(char p) const override { return kit::IsDatePictureChar(p); }
  bool Fits(char p, char& c) const override {
    if (p == 'n' || p == 'N') return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return (c >= '0' && c <= '9') || c == ' ';
  }
  std::string ToText() const override { return kit::DateToDateString(Picture(), value_); }
  void FromText(const std::string& text) override {
    value_ = kit::DateStringIsBlank(Picture(), text) ? kit::kBadDate : kit::DateStringToDate(Picture(), text);
  }
  kit::FieldCheck Validate(const std::string& text) const override {
    if (max_ == 0 && kit::DateStringIsBlank(Picture(), text)) return {};
    const std::int32_t d = kit::DateStringToDate(Picture(), text);
    if (d == kit::kBadDate) return {kit::kErrInvalidNumber, "Invalid date"};
    if (max_ != 0 && (d < min_ || d > max_)) return {kit::kErrOutOfRange, "Value not in valid range"};
    return {};
  }
  void Snapshot() override { saved_ = value_; }
  void Restore() override { value_ = saved_; }

 private:
  std::int32_t min_, max_;
  std::int32_t& value_;
  std::int32_t saved_ = 0;
};

class TimeField final : public kit::EntryField {
 public:
  TimeField(int row, int col, int width, std::string_view picture, std::int32_t min, std::int32_t max,
            std::int32_t& value)
      : EntryField(row, col, width, static_cast<int>(picture.size()), picture),
        any_(min == max), min_(min == max ? 0 : min), max_(min == max ? kit::kSecondsPerDay - 1 : max),
        value_(value) {}

  bool IsMaskChar(char p) const override { return kit::IsTimePictureChar(p); }
  bool Fits(char p, char& c) const override {
    if (p == 't') return c == 'a' || c == 'p' || c == 'A' || c == 'P' || c == 'm' || c == 'M';
    return (c >= '0' && c <= '9') || c == ' ';
  }
  std::string ToText() const override { return kit::TimeToTimeString(Picture(), value_); }
  void FromText(const std::string& text) override {
    value_ = kit::TimeStringIsBlank(Picture(), text) ? kit::kBadTime : kit::TimeStringToTime(Picture(), text);
  }
  kit::FieldCheck Validate(const std::string& text) const override {
    if (max_ == 0 && kit::TimeStringIsBlank(Picture(), text)) return {};
    const std::int32_t t = kit::TimeStringToTime(Picture(), text);
    if (t == kit::kBadTime) return {kit::kErrInvalidNumber, "Invalid time"};
    if (!any_ && (t < min_ || t > max_)) return {kit::kErrOutOfRange, "Value not in valid range"};
    return {};
  }
  void Snapshot() override { saved_ = value_; }
  void Restore() override { value_ = saved_; }

 private:
  bool any_;
  std::int32_t min_, max_;
  std::int32_t& value_;
  std::int32_t saved_ = 0;
};

void ApplyLibraryLook(DlgBox& dlg) {
  dlg.SetErrorProc(DlgReportKitError);
  dlg.SetSelectMode(true);
  dlg.SetFieldDefaults(dlg.FieldDefaults() & ~kit::opt::kKitFieldDefaults);
}

}  // namespace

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
  const std::string text = kit::StUpcase(Trim(field.value_));
  if (text.empty() || view.ItemCount() == 0) {
    view.SetCurrent(1);
  } else {
    for (int i = 1; i <= view.ItemCount(); ++i)
      if (kit::StUpcase(Trim(view.ItemText(i))) == text) {
        view.SetCurrent(i);
        break;
      }
  }
  list.SetHelpTopic(field.HelpTopic());   // F1 in the open list asks about its field
  if (field.before_) field.before_(field, dlg);
  const kit::Command c = list.Process();
  if (c == kit::cmd::kAccept) field.value_ = Trim(view.ItemText(view.Current()));
  list.Erase();
  field.OnEnter(dlg);
  dlg.DrawControls();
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
    if (c.Col() + c.Width() <= ClientWidth()) Put(c.Row(), c.Col() + c.Width(), std::string(1, rightBracket_), attr);
  }
}

bool DlgBoxSetUp(DlgBox& dlg, std::string_view title) {
  if (const int e = dlg.PendingError(); e != 0) {
    DlgMessageBox(" Error! ", "Could not create dialog box.  Error: " + std::to_string(e));
    return false;
  }
  DlgDrawStdFrame(dlg, dlg.Colours());
  ApplyLibraryLook(dlg);
  if (!title.empty()) dlg.AddHeader(title, kit::HeaderPos::kTopCentre, dlg.Colours().window[kit::WinColour::kHeader]);
  return true;
}

std::unique_ptr<DlgBox> DlgBoxInit(int height, int width, const ColorSetRec& colours, std::string_view title) {
  kit::ReadKeyIfWaiting();
  auto dlg = std::make_unique<DlgBox>(DlgCenterOnScreen(height, width, true), colours, true);
  if (!DlgBoxSetUp(*dlg, title)) return nullptr;
  return dlg;
}

std::unique_ptr<DlgBox> DlgBoxInitPlain(int height, int width, const ColorSetRec& colours, bool explode, int delayMs) {
  kit::ReadKeyIfWaiting();
  auto dlg = std::make_unique<DlgBox>(DlgCenterOnScreen(height, width, false), colours, false);
  if (const int e = dlg->PendingError(); e != 0) {
    DlgMessageBox(" Error! ", "Could not initialize dialog box.  Error: " + std::to_string(e));
    return nullptr;
  }
  ApplyLibraryLook(*dlg);
  if (explode) dlg->SetExplode(true, delayMs);
  return dlg;
}

void DlgDrawStdFrame(kit::RawWindow& w, const ColorSetRec& colours) {
  w.SetFrameColour(colours.frame);
  w.SetFrameChars(kit::kSingleFrame);
  if (!w.IsFramed()) return;
  const Rect f = w.FrameRect();
  const int width = f.Width(), height = f.Height();
  w.AddFrameText(height, 1, "\xC0" + Repeat('\xC4', width - 2) + "\xD9", colours.shade);
  w.AddFrameText(1, width, "\xBF" + Repeat('\xB3', height - 2) + "\xD9", colours.shade, true);
  w.AddFrameText(height, 1, "\xC0", colours.frame);
  if (w.IsShown()) w.DrawFrame();
}

void DlgAddCloseMark(kit::RawWindow& w, const ColorSetRec& colours) {
  w.AddFrameText(1, 3, "[ ]", colours.frame);
  w.AddFrameText(1, 4, "\xFE", colours.closeMark);
  w.AddHotSpot(Rect{4, 1, 4, 1}, kit::hot::kClose);
  if (w.IsShown()) w.DrawFrame();
}

void DlgDrawSeparator(kit::RawWindow& w, int row, const ColorSetRec& colours) {
  const int width = w.FrameRect().Width();
  const ColourPair line = LibraryFlavour() == Flavour::kInstaller ? colours.window[kit::WinColour::kHeader] : colours.frame;
  // The top frame line is row 0: row r is the dialog's row r.
  w.AddFrameText(row + 1, 1, "\xC3" + Repeat('\xC4', width - 2) + "\xB4", line);
  w.AddFrameText(row + 1, width, "\xB4", colours.shade);
  if (w.IsShown()) w.DrawFrame();
}

void DlgAddShadow(DlgBox& dlg) { dlg.AddShadow(); }
void DlgStdCloseMark(DlgBox& dlg) { DlgAddCloseMark(dlg, dlg.Colours()); }
void DlgAddMoveBar(kit::RawWindow& w) { w.AddHotSpot(Rect{1, 1, w.FrameRect().Width(), 1}, kit::hot::kMove); }
void DlgSetExplodeDelay(kit::RawWindow& w, int delayMs) { w.SetExplode(true, delayMs); }

void DlgApplyStdStyle(DlgBox& dlg, int delayMs) {
  DlgAddShadow(dlg);
  DlgStdCloseMark(dlg);
  DlgAddMoveBar(dlg);
  DlgSetExplodeDelay(dlg, delayMs);
}

void DlgApplyOptions(DlgBox& dlg, std::string_view title, const ColorSetRec& colours, bool explode, int delayMs,
                     bool shadow, bool scrollBar, bool moveBar, bool closeMark, bool resize, bool zoom) {
  if (!title.empty()) dlg.AddHeader(title, kit::HeaderPos::kTopCentre, colours.window[kit::WinColour::kHeader]);
  if (shadow) dlg.AddShadow();
  if (scrollBar) dlg.SetScrollBar(0, 0x7FFFFFFF);
  if (closeMark) DlgAddCloseMark(dlg, colours);
  const int width = dlg.FrameRect().Width(), height = dlg.FrameRect().Height();
  if (zoom) {
    dlg.AddFrameText(1, width - 1, "\x18", colours.window[kit::WinColour::kHeader]);
    dlg.AddHotSpot(Rect{width - 1, 1, width - 1, 1}, kit::hot::kZoom);
  }
  if (moveBar) DlgAddMoveBar(dlg);
  if (explode) dlg.SetExplode(true, delayMs);
  if (resize) {
    dlg.AddFrameText(height, width, "\xF0", colours.frame);
    dlg.AddHotSpot(Rect{width, height, width, height}, kit::hot::kResize);
  }
}

void DlgSetFieldBrackets(DlgBox& dlg, char left, char right) { dlg.SetBrackets(left, right); }

void DlgAddStdButtons(DlgBox& dlg, int helpTopic) { DlgAddButtonPair(dlg, helpTopic, dlgcmd::kAccept, dlgcmd::kQuit); }

void DlgAddButtonPair(DlgBox& dlg, int helpTopic, kit::Command okCommand, kit::Command cancelCommand) {
  const int width = dlg.ClientWidth();
  if (width < 22) {
    DlgMessageBox(" Error! ", "Dialog box is not wide enough to display both standard push buttons.");
    return;
  }
  const int c = width / 2 - 9;
  const int row = dlg.ClientHeight() - 1;
  dlg.AddButton(row, c, 8, "O&k", okCommand, true, helpTopic);
  dlg.AddButton(row, c + 11, 8, "&Cancel", cancelCommand, false, helpTopic);
}

std::string DlgCreateErrorText(int error) {
  return "The dialog box could not be created!  Error = " + std::to_string(error);
}

bool DlgFailedToCreate(kit::RawWindow& dlg) {
  const int e = dlg.PendingError();
  if (e == 0) return false;
  DlgMessageBox(" Error! ", DlgCreateErrorText(e));
  return true;
}

void DlgBindUpDownKeys(kit::CommandProcessor& commands) {
  commands.AddKey(kit::key::kUp, dlgcmd::kUpArrow);
  commands.AddKey(kit::key::kDown, dlgcmd::kDownArrow);
}

kit::Command DlgHandleUpDown(DlgBox& dlg, kit::Command command) {
  if (command != dlgcmd::kUpArrow && command != dlgcmd::kDownArrow) return command;
  const bool up = command == dlgcmd::kUpArrow;
  const int cur = dlg.CurrentControl();
  kit::Command replacement;
  kit::KeyWord key = 0;
  if (cur >= 0 && dlg.ControlAt(cur).Has(kit::opt::kMultiLine)) {
    replacement = up ? dlgcmd::kLineUp : dlgcmd::kLineDown;
    key = up ? kit::key::kUp : kit::key::kDown;
  } else {
    replacement = up ? dlgcmd::kPrevField : dlgcmd::kNextField;
  }
  dlg.Commands().Push(replacement, key);
  return replacement;
}

void DlgProcessUpDown(DlgBox& dlg, kit::Command command) { (void)DlgHandleUpDown(dlg, command); }

int DlgAddWordField(std::string_view prompt, int promptRow, int promptCol, std::string_view picture, int row, int col,
                    int width, int helpTopic, std::uint16_t min, std::uint16_t max, std::uint16_t& value, DlgBox& dlg) {
  return dlg.AddField(prompt, promptRow, promptCol,
                      std::make_unique<WordField>(row, col, width, picture, min, max, value), helpTopic);
}

int DlgAddYesNoField(std::string_view prompt, int promptRow, int promptCol, std::string_view, int row, int col, int,
                     int helpTopic, bool& value, DlgBox& dlg) {
  return dlg.AddField(prompt, promptRow, promptCol, std::make_unique<YesNoField>(row, col, value), helpTopic);
}

int DlgAddDateField(std::string_view prompt, int promptRow, int promptCol, std::string_view picture, int row, int col,
                    int width, int helpTopic, std::int32_t min, std::int32_t max, std::int32_t& value, DlgBox& dlg) {
  return dlg.AddField(prompt, promptRow, promptCol,
                      std::make_unique<DateField>(row, col, width, picture, min, max, value), helpTopic);
}

int DlgAddTimeField(std::string_view prompt, int promptRow, int promptCol, std::string_view picture, int row, int col,
                    int width, int helpTopic, std::int32_t min, std::int32_t max, std::int32_t& value, DlgBox& dlg) {
  return dlg.AddField(prompt, promptRow, promptCol,
                      std::make_unique<TimeField>(row, col, width, picture, min, max, value), helpTopic);
}

}  // namespace lettrium::common
