// common/dialog_run.h: the dialogs' command words, the one test for a click on a close mark,
// and the one way to run a dialog until it is accepted or cancelled.
//
// The kit's loop (Dialog::Process) ends with a command; a dialog of the library or of the
// program ends when a command accepts or cancels it. The words below say which: accept (3)
// accepts; quit (4: Escape, a Cancel button, the kit's close spot), error (5) and a click on a
// close mark cancel; every other command lets the dialog go on. A caller that gives a command
// another meaning (a button of its own, a value checked before the dialog may close, an error
// that does not end a question) says so in the step it hands to DlgRun.
//
// DlgRun erases the dialog when it is still shown at the end; the caller keeps and destroys it.
#pragma once

#include <functional>

#include "platform/kit/dialog.h"

namespace lettrium::common {

// The dialogs' command codes (the kit's command words).
namespace dlgcmd {
inline constexpr kit::Command kAccept = 3, kQuit = 4, kError = 5, kMouseDown = 6;
inline constexpr kit::Command kLineUp = 12, kLineDown = 13, kHelpButton = 31;
inline constexpr kit::Command kNextField = 32, kPrevField = 33, kMouseClick = 134;
inline constexpr kit::Command kYes = 201, kNo = 202, kCancel = 203;
inline constexpr kit::Command kUpArrow = 245, kDownArrow = 246, kDropDown = 254;
}  // namespace dlgcmd

// The hot-spot code of a message box's close mark; the dialogs' close mark is the kit's close
// spot (kit::hot::kClose, 10).
inline constexpr int kMessageCloseSpot = 255;

// True when the command that ended the kit's loop is a click on a close mark: the kit's close
// spot, which the kit ends with quit (4), or a message box's mark, which reaches the caller as a
// mouse click (6 or 134).
bool DlgClosedByMark(const kit::Dialog& dlg, kit::Command command);

// What a command does to a run.
enum class DlgStep : unsigned char {
  kAsUsual,   // as the command words above say
  kGoOn,      // the dialog goes on (a refused value, an action done inside the dialog)
  kAccept,    // the run ends, accepted
  kCancel,    // the run ends, cancelled
};

struct DlgRunEnd {
  kit::Command command;   // the command that ended the run
  bool accepted;
};

// Runs the dialog's loop until a command accepts or cancels it, then erases the dialog when it
// is still shown. `step`, when given, is asked first about every command the loop ends with.
// A click on a message box's close mark empties the queue of pending keys and clicks, so that
// what was typed behind it does not reach the window below.
DlgRunEnd DlgRun(kit::Dialog& dlg, const std::function<DlgStep(kit::Command)>& step = {});

}  // namespace lettrium::common
