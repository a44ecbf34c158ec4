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

// Builds and dresses the library's dialogs and supplies four entry fields bound to a caller's
// variables. The factories construct a dialog on centred corners, give up with an error box if the
// kit has a pending error, and then apply the shared look; marks, buttons and fields go on
// afterwards. A field shows its variable through ToText and writes edited text back through
// FromText; the number, date and time fields also check it in Validate. Fields hold references, so
// a bound variable must outlive its dialog. Up and Down arrive as commands of their own and are
// translated into field or line moves.
std::string Repeat(char c, int n) { return n > 0 ? std::string(static_cast<std::size_t>(n), c) : std::string(); }

// A 16-bit unsigned number, right-aligned in its picture.
class WordField final : public kit::EntryField {
 public:
  // A one-character picture takes its length from width, a longer one from itself: "9" with width
  // 5 and "99999" with any width both give length 5. Equal limits select the full 16-bit range, so
  // a range of exactly one value cannot be asked for.
  WordField(int row, int col, int width, std::string_view picture, std::uint16_t min, std::uint16_t max,
            std::uint16_t& value)
      : EntryField(row, col, width, picture.size() == 1 ? width : static_cast<int>(picture.size()), picture),
        min_(min == max ? 0 : min), max_(min == max ? 65535 : max), value_(value) {}

  std::string ToText() const override {
    const std::string digits = std::to_string(value_);
    // Strip reduces the picture to its mask positions, so room is the number of digits that fit.
    // With room 5, the value 42 becomes three blanks and "42"; a value longer than room gets no
    // padding, because Repeat gives an empty string for a negative count.
    const int room = static_cast<int>(Strip(Picture()).size());
    std::string text = Repeat(' ', room - static_cast<int>(digits.size())) + digits;
    return Merge(text);
  }
  // Expects text that Validate has passed: the cast does not check, and Parse's -1 would be stored
  // as 65535.
  void FromText(const std::string& text) override { value_ = static_cast<std::uint16_t>(Parse(text)); }
  kit::FieldCheck Validate(const std::string& text) const override {
    const long v = Parse(text);
    // Must come before the range test, or Parse's -1 would be reported as out of range. A blank
    // field ends here too; it does not count as zero.
    if (v < 0) return {kit::kErrInvalidNumber, "Invalid number"};
    if (v < min_ || v > max_) return {kit::kErrOutOfRange, "Value not in valid range"};
    return {};
  }
  // Holds one value only: a second Snapshot replaces the first, and Restore without a Snapshot
  // writes 0.
  void Snapshot() override { saved_ = value_; }
  void Restore() override { value_ = saved_; }

 private:
  // The number the mask positions hold, -1 when they hold none or something else.
  long Parse(const std::string& text) const {
    const std::string s = Strip(text);
    long v = 0;
    bool any = false, ended = false;
    for (char c : s) {
      // Blanks may surround the number but not split it: "  42 " gives 42, while "4 2" gives -1
      // because the first blank after a digit sets ended.
      if (c == ' ') {
        if (any) ended = true;
        continue;
      }
      if (c < '0' || c > '9' || ended) return -1;
      v = v * 10 + (c - '0');
      // Stops long input before it can overflow. The capped value is still above 65535, so
      // Validate reports it as out of range.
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
  // Either case of the letter counts as yes. Everything else, empty text included, stores false,
  // which ToText then shows as N.
  void FromText(const std::string& text) override { value_ = !text.empty() && kit::UpcaseChar(text[0]) == 'Y'; }
  void Snapshot() override { saved_ = value_; }
  void Restore() override { value_ = saved_; }

 private:
  bool& value_;
  bool saved_ = false;
};

class DateField final : public kit::EntryField {
 public:
  // Equal limits, 0 and 0 included, widen to the kit's whole date range. max_ is therefore 0 only
  // when the caller gives 0 with a different min, a case Validate treats separately.
  DateField(int row, int col, int width, std::string_view picture, std::int32_t min, std::int32_t max,
            std::int32_t& value)
      : EntryField(row, col, width, static_cast<int>(picture.size()), picture),
        min_(min == max ? kit::kMinDate : min), max_(min == max ? kit::kMaxDate : max), value_(value) {}

  bool IsMaskChar(char p) const override { return kit::IsDatePictureChar(p); }
  bool Fits(char p, char& c) const override {
    // Letters are accepted only under n or N; the other mask positions take a digit or a blank.
    if (p == 'n' || p == 'N') return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return (c >= '0' && c <= '9') || c == ' ';
  }
  std::string ToText() const override { return kit::DateToDateString(Picture(), value_); }
  void FromText(const std::string& text) override {
    // The blank test comes first so that an emptied field is stored as "no date" without going
    // through the conversion.
    value_ = kit::DateStringIsBlank(Picture(), text) ? kit::kBadDate : kit::DateStringToDate(Picture(), text);
  }
  kit::FieldCheck Validate(const std::string& text) const override {
    // A max_ of 0 makes the date optional and also turns off the range test below: with min 5 and
    // max 0, a blank passes and so does any date the kit can convert.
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
  // any_ is taken from the arguments because min_ and max_ no longer show that the limits were
  // equal: they then hold 0 and kSecondsPerDay - 1. Validate skips its range test when any_ is
  // set.
  TimeField(int row, int col, int width, std::string_view picture, std::int32_t min, std::int32_t max,
            std::int32_t& value)
      : EntryField(row, col, width, static_cast<int>(picture.size()), picture),
        any_(min == max), min_(min == max ? 0 : min), max_(min == max ? kit::kSecondsPerDay - 1 : max),
        value_(value) {}

  bool IsMaskChar(char p) const override { return kit::IsTimePictureChar(p); }
  bool Fits(char p, char& c) const override {
    // A t position takes the letters a, p and m in either case, and unlike the digit positions it
    // refuses a blank.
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

// Clears just the kit's default field bits and keeps the other defaults as they are. Callers test
// PendingError first, so a dialog that failed to construct never gets here.
void ApplyLibraryLook(DlgBox& dlg) {
  dlg.SetErrorProc(DlgReportKitError);
  dlg.SetSelectMode(true);
  dlg.SetFieldDefaults(dlg.FieldDefaults() & ~kit::opt::kKitFieldDefaults);
}

}  // namespace

bool DlgBoxSetUp(DlgBox& dlg, std::string_view title) {
  // Tested before anything is drawn or added, so a failed dialog is left untouched and the caller
  // learns of it from the false result.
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
  // Returning null also destroys the failed dialog, since dlg still owns it; the error box has
  // already been shown by then.
  if (!DlgBoxSetUp(*dlg, title)) return nullptr;
  return dlg;
}

// Makes its own error test instead of calling DlgBoxSetUp, which would draw the standard frame.
// The false passed to DlgCenterOnScreen asks for corners without the frame margin.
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

void DlgDrawSeparator(kit::RawWindow& w, int row, const ColorSetRec& colours) {
  const int width = w.FrameRect().Width();
  // The installer draws its separators in the header colour; elsewhere they match the top and left
  // frame edges.
  const ColourPair line = LibraryFlavour() == Flavour::kInstaller ? colours.window[kit::WinColour::kHeader] : colours.frame;
  // The top frame line is row 0: row r is the dialog's row r.
  w.AddFrameText(row + 1, 1, "\xC3" + Repeat('\xC4', width - 2) + "\xB4", line);
  // Writes the right-hand tee again over the last column, this time in the shade colour, so that
  // the line's end matches the right frame edge. It must follow the full line, which would
  // otherwise cover it.
  w.AddFrameText(row + 1, width, "\xB4", colours.shade);
  if (w.IsShown()) w.DrawFrame();
}

void DlgAddShadow(DlgBox& dlg) { dlg.AddShadow(); }
void DlgStdCloseMark(DlgBox& dlg) { DlgAddCloseMark(dlg, dlg.Colours()); }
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
  // Marks are placed relative to the frame, counting from 1. On a frame 40 wide and 12 high, the
  // zoom mark goes to row 1, column 39 and the resize mark to row 12, column 40.
  const int width = dlg.FrameRect().Width(), height = dlg.FrameRect().Height();
  if (zoom) {
    dlg.AddFrameText(1, width - 1, "\x18", colours.window[kit::WinColour::kHeader]);
    // Rect takes the column before the row, the reverse of AddFrameText. Text and hot spot must
    // name the same cell, or a click on the mark would miss.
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
  // The pair spans 19 columns: 8 for each button and a gap of 3. At width 40, c is 11, giving
  // columns 11-18 and 22-29; at the minimum of 22, c is 2, giving 2-9 and 13-20.
  const int c = width / 2 - 9;
  const int row = dlg.ClientHeight() - 1;
  dlg.AddButton(row, c, 8, "O&k", okCommand, true, helpTopic);
  dlg.AddButton(row, c + 11, 8, "&Cancel", cancelCommand, false, helpTopic);
}

// Only reports the error. The dialog stays with the caller, who must stop using it when this
// returns true.
bool DlgFailedToCreate(kit::RawWindow& dlg) {
  const int e = dlg.PendingError();
  if (e == 0) return false;
  DlgMessageBox(" Error! ", DlgCreateErrorText(e));
  return true;
}

// The two commands move nothing by themselves; DlgHandleUpDown has to turn them into a line or
// field move.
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
  // With no current control, cur is negative and must not reach ControlAt; the arrow then counts
  // as a field move.
  if (cur >= 0 && dlg.ControlAt(cur).Has(kit::opt::kMultiLine)) {
    replacement = up ? dlgcmd::kLineUp : dlgcmd::kLineDown;
    key = up ? kit::key::kUp : kit::key::kDown;
  } else {
    replacement = up ? dlgcmd::kPrevField : dlgcmd::kNextField;
  }
  // A multi-line field gets the arrow key along with its line command, while a field move carries
  // key 0. The replacement is never one of the two arrow commands, so passing it through here
  // again queues nothing more.
  dlg.Commands().Push(replacement, key);
  return replacement;
}

void DlgProcessUpDown(DlgBox& dlg, kit::Command command) { (void)DlgHandleUpDown(dlg, command); }

// The dialog takes ownership of the field, but value stays the caller's and is written through the
// reference.
int DlgAddWordField(std::string_view prompt, int promptRow, int promptCol, std::string_view picture, int row, int col,
                    int width, int helpTopic, std::uint16_t min, std::uint16_t max, std::uint16_t& value, DlgBox& dlg) {
  return dlg.AddField(prompt, promptRow, promptCol,
                      std::make_unique<WordField>(row, col, width, picture, min, max, value), helpTopic);
}

// The picture and width parameters are unnamed because YesNoField fixes both itself.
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
