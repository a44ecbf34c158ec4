// common/dialog_run.cpp: running a dialog to its end.
#include "common/dialog_run.h"

namespace lettrium::common {

// Turns the commands that end the kit's loop into one accepted or cancelled result, letting a
// caller's step overrule the usual meaning of each command.
bool DlgClosedByMark(const kit::Dialog& dlg, kit::Command command) {
  const int spot = dlg.LastHotSpot();
  if (spot == kit::hot::kClose) return command == dlgcmd::kQuit || command == dlgcmd::kMouseDown || command == dlgcmd::kMouseClick;
  if (spot == kMessageCloseSpot) return command == dlgcmd::kMouseDown || command == dlgcmd::kMouseClick;
  return false;
}

DlgRunEnd DlgRun(kit::Dialog& dlg, const std::function<DlgStep(kit::Command)>& step) {
  DlgRunEnd end{kit::cmd::kNone, false};
  for (;;) {
    const kit::Command c = dlg.Process();
    // Calling an empty std::function would throw, so it is tested first.
    DlgStep s = step ? step(c) : DlgStep::kAsUsual;
    if (s == DlgStep::kAsUsual) {
      if (c == dlgcmd::kAccept) s = DlgStep::kAccept;
      else if (c == dlgcmd::kQuit || c == dlgcmd::kError || DlgClosedByMark(dlg, c)) s = DlgStep::kCancel;
      else s = DlgStep::kGoOn;
    }
    if (s == DlgStep::kGoOn) continue;
    // Tested again because a step may have ended the run for another reason; the kit's own close
    // spot leaves the queue alone.
    if (dlg.LastHotSpot() == kMessageCloseSpot && DlgClosedByMark(dlg, c)) dlg.Commands().FlushPending();
    end = {c, s == DlgStep::kAccept};
    break;
  }
  if (dlg.IsShown()) dlg.Erase();
  return end;
}

}  // namespace lettrium::common
