// common/dialog_box.h: setting up the library's dialog box (common/library_dialog.h), its look,
// the standard buttons and the validated number, yes/no, date and time fields.
//
// A dialog set up here is centred, with the standard frame, a title in the top frame line,
// optional shadow, close mark, move bar and opening animation, optional brackets around text
// fields, and Up and Down that move between fields (DlgBindUpDownKeys with the per-command hook
// calling DlgProcessUpDown). It runs with DlgRun (common/dialog_run.h).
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
#include "common/library_dialog.h"
#include "platform/kit/dialog.h"
#include "platform/kit/raw_window.h"

namespace lettrium::common {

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

// A separator across the dialog at a row counted from the top frame line as row 0 (so row r
// lies on the dialog's row r).
void DlgDrawSeparator(kit::RawWindow& w, int row, const ColorSetRec& colours);
void DlgAddShadow(DlgBox& dlg);
void DlgStdCloseMark(DlgBox& dlg);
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
