// app/shell/settings_dialogs.h: the Defaults and Network Options dialogs of the main menu.
//
// Each edits a copy of the run's settings (ProgramState::settings). OK copies it back and
// writes LETTRIUM.INI at once; Escape or the close spot asks " Warning " "Save changes?" when
// something was changed (Yes copies and writes); the done command closes without saving. A
// settings file that cannot be written leaves the change in memory (see settings.h).
//
// Defaults, after it closes with a changed video mode: " Confirm " "Do you want to change the
// video mode now?"; Yes switches the lines under the main menu (redrawing the desktop through
// `redraw`), No leaves the new mode for the next start.
#pragma once

#include <functional>

#include "platform/kit/menu.h"

namespace lettrium::app {

void DefaultsDialog(kit::Menu* menu, const std::function<void()>& redraw);
void NetworkOptionsDialog();

}  // namespace lettrium::app
