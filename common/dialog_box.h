// common/dialog_box.h: the library's dialog box, its look, the standard buttons and the
// validated number, yes/no, date and time fields.
//
// DlgBox is the kit's dialog given the library's look: centred, the standard frame (top and
// left edges in the frame colour, bottom and right in the shade colour), a title in the top
// frame line, optional shadow, close mark, move bar and opening animation, optional brackets
// around text fields, and Up and Down that move between fields (DlgBindUpDownKeys with the
// per-command hook calling DlgProcessUpDown).
//
// Lifetime: a dialog belongs to the routine that makes it and is destroyed (erased first)
// before that routine returns. The constructors that can fail show their error box and give
// a null pointer; the caller then shows nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "common/colour_set.h"
#include "common/flavour.h"
#include "platform/kit/dialog.h"
#include "platform/kit/pick_list.h"
#include "platform/kit/raw_window.h"

namespace lettrium::common {

// The dialogs' command codes (the kit's command words).
namespace dlgcmd {
inline constexpr kit::Command kAccept = 3, kQuit = 4, kError = 5, kMouseDown = 6;
inline constexpr kit::Command kLineUp = 12, kLineDown = 13, kHelpButton = 31;
inline constexpr kit::Command kNextField = 32, kPrevField = 33, kMouseClick = 134;
inline constexpr kit::Command kYes = 201, kNo = 202, kCancel = 203;
inline constexpr kit::Command kUpArrow = 245, kDownArrow = 246, kDropDown = 254;
}  // namespace dlgcmd

// The hot-spot code of a message box's close mark.
inline constexpr int kMessageCloseSpot = 255;

class DlgBox;

// A text field with a pick list that drops down under it: command 254 (bound to a key by the
// caller) or a click on the button of three characters right of the field (222, 31, 221)
// opens the list; the chosen item's text goes into the field. The hooks run before the list
// opens and after it closes.
class DlgEntryField final : public kit::EntryField {
 public:
  using Hook = std::function<void(DlgEntryField& field, DlgBox& dlg)>;
  // The list is placed at the dialog's left column + colOffset, top row + rowOffset.
  DlgEntryField(int row, int col, int width, int length, std::string_view picture, std::string& value,
                std::unique_ptr<kit::PickList> list, int colOffset, int rowOffset);
  void Draw(kit::Dialog& dlg, bool current) const override;
  std::string ToText() const override;
  void FromText(const std::string& text) override;
  void Snapshot() override { saved_ = value_; }
  void Restore() override { value_ = saved_; }
  kit::PickList& List() { return *list_; }
  void SetHooks(Hook before, Hook after) { before_ = std::move(before); after_ = std::move(after); }
  // Whether a screen cell is on the field's button.
  bool ButtonHit(const kit::Dialog& dlg, int col, int row) const;

 private:
  friend void DlgRunDropDown(DlgBox& dlg, DlgEntryField& field);
  std::string& value_;
  std::string saved_;
  std::unique_ptr<kit::PickList> list_;
  int colOffset_, rowOffset_;
  Hook before_, after_;
};

class DlgBox : public kit::Dialog {
 public:
  DlgBox(kit::Rect client, const ColorSetRec& colours, bool framed = true);

  const ColorSetRec& Colours() const { return colours_; }
  void SetBrackets(char left, char right) { leftBracket_ = left; rightBracket_ = right; }
  void DrawControls() override;
  // The kit's loop, opening a drop-down list whenever it ends with 254.
  kit::Command Process() override;
  DlgEntryField* DropDownField() const { return dropDownField_; }

 protected:
  kit::Command HandleMouse(const kit::CommandEvent& ev) override;

 private:
  ColorSetRec colours_;
  DlgEntryField* dropDownField_ = nullptr;
  char leftBracket_ = 0;
  char rightBracket_ = 0;
};

// Runs the field's list under it (see DlgEntryField).
void DlgRunDropDown(DlgBox& dlg, DlgEntryField& field);

// A centred dialog (framed margin) with the standard frame, the title and the library's error
// procedure, select mode on and the kit's default field options 1E0h off. Null after " Error! "
// "Could not create dialog box.  Error: " and the kit's number.
std::unique_ptr<DlgBox> DlgBoxInit(int height, int width, const ColorSetRec& colours, std::string_view title);
// The same centred on the whole screen, without frame and title, opening stepwise when
// explode; its error box reads "Could not initialize dialog box.  Error: ".
std::unique_ptr<DlgBox> DlgBoxInitPlain(int height, int width, const ColorSetRec& colours, bool explode, int delayMs);

// Sets up a dialog a caller constructed (a derived class): as DlgBoxInit does after the
// construction. False after the error box when the kit reports an error.
bool DlgBoxSetUp(DlgBox& dlg, std::string_view title);

// Centred corners of a box (see raw_windows.h).
kit::Rect DlgCenterOnScreen(int height, int width, bool framed);

// DlgBoxInit for a class derived from DlgBox, constructed as T(client, colours, args...).
template <class T, class... Args>
std::unique_ptr<T> DlgBoxInitAs(int height, int width, const ColorSetRec& colours, std::string_view title,
                                Args&&... args) {
  kit::ReadKeyIfWaiting();
  auto dlg = std::make_unique<T>(DlgCenterOnScreen(height, width, true), colours, std::forward<Args>(args)...);
  if (!DlgBoxSetUp(*dlg, title)) return nullptr;
  return dlg;
}

void DlgDrawStdFrame(kit::RawWindow& w, const ColorSetRec& colours);
void DlgAddCloseMark(kit::RawWindow& w, const ColorSetRec& colours);
// A separator across the dialog at a row counted from the top frame line as row 0 (so row r
// lies on the dialog's row r).
void DlgDrawSeparator(kit::RawWindow& w, int row, const ColorSetRec& colours);
void DlgAddShadow(DlgBox& dlg);
void DlgStdCloseMark(DlgBox& dlg);
void DlgAddMoveBar(kit::RawWindow& w);
void DlgSetExplodeDelay(kit::RawWindow& w, int delayMs);
void DlgApplyStdStyle(DlgBox& dlg, int delayMs);
void DlgApplyOptions(DlgBox& dlg, std::string_view title, const ColorSetRec& colours, bool explode, int delayMs,
                     bool shadow, bool scrollBar, bool moveBar, bool closeMark, bool resize, bool zoom);
void DlgSetFieldBrackets(DlgBox& dlg, char left, char right);

// "O&k" (command 3, default) and "&Cancel" (4) on the last row but one; on a dialog narrower
// than 22 columns " Error! " "Dialog box is not wide enough to display both standard push
// buttons." and nothing is added.
void DlgAddStdButtons(DlgBox& dlg, int helpTopic);
void DlgAddButtonPair(DlgBox& dlg, int helpTopic, kit::Command okCommand, kit::Command cancelCommand);

// True after " Error! " "The dialog box could not be created!  Error = " and the number when
// the kit reports a pending error on the dialog.
bool DlgFailedToCreate(kit::RawWindow& dlg);
// That box's text for the kit's error number (for a caller that frees the dialog first).
std::string DlgCreateErrorText(int error);

// Up (4800h) gives command 245, Down (5000h) 246.
void DlgBindUpDownKeys(kit::CommandProcessor& commands);
// For the per-command hook: on 245 or 246 a current field that moves within itself (option
// 8000h) is given its own line up (12) or down (13); otherwise the focus moves to the previous
// (33) or next (32) field. The replacement command is queued for the dialog and returned;
// other commands come back unchanged and nothing is queued.
kit::Command DlgHandleUpDown(DlgBox& dlg, kit::Command command);
void DlgProcessUpDown(DlgBox& dlg, kit::Command command);

// The field adders; each returns the field's control number (its prompt is added before it).
// A word field: range min..max, 0..65535 when min = max; "Invalid number" (7001), "Value not
// in valid range" (7002).
int DlgAddWordField(std::string_view prompt, int promptRow, int promptCol, std::string_view picture, int row,
                    int col, int width, int helpTopic, std::uint16_t min, std::uint16_t max, std::uint16_t& value,
                    DlgBox& dlg);
// One yes/no letter (width 1 whatever is asked); True when the letter is the yes letter 'Y'.
int DlgAddYesNoField(std::string_view prompt, int promptRow, int promptCol, std::string_view picture, int row,
                     int col, int width, int helpTopic, bool& value, DlgBox& dlg);
// A day number under a date picture; -1 is "no date". Range min..max, any date when min = max.
int DlgAddDateField(std::string_view prompt, int promptRow, int promptCol, std::string_view picture, int row,
                    int col, int width, int helpTopic, std::int32_t min, std::int32_t max, std::int32_t& value,
                    DlgBox& dlg);
// Seconds since midnight under a time picture; range min..max, any time when min = max.
int DlgAddTimeField(std::string_view prompt, int promptRow, int promptCol, std::string_view picture, int row,
                    int col, int width, int helpTopic, std::int32_t min, std::int32_t max, std::int32_t& value,
                    DlgBox& dlg);

}  // namespace lettrium::common
