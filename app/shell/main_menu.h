// app/shell/main_menu.h: the program's top level: the Lettrium menu and what its items do.
//
// Items: "Create Message Base", "Open Message Base", "Delete Message Base", "Settings" (a
// submenu of "Network Options" and "Defaults"), "About Lettrium", "Exit Lettrium". Opening or
// creating a base runs the message viewer on it; when the viewer ends the menu comes back.
// Leaving (the Exit item, or Escape) asks " Warning " "Are you sure you want to exit
// Lettrium?"; "&No" goes back to the menu with the same item current. When the program is asked
// to end (a terminate signal, which the screens see as Escape), the menu ends without asking.
//
// A base is a name X.DAT with X.IX, X.DIA (and, during a rebuild, X.SAV) beside it. Delete
// erases them only when no other station holds one of them open; otherwise it erases nothing
// and says "Could not erase the file " + name + ".". Names the engine would change (blanks,
// more than one dot in the name) are refused with " Error! " "The name " + name + " cannot be
// used for a message base.".
#pragma once

#include <functional>
#include <string>

#include "platform/kit/menu.h"

namespace lettrium::app {

// Item keys of the menu.
enum MainMenuItem : int {
  kItemCreate = 1, kItemOpen, kItemDelete, kItemSettings, kItemNetwork, kItemDefaults, kItemAbout, kItemExit,
};

// The menu, at columns 16 to 41 of an 80-column screen, centred on the rows; null (after the
// kit's error box) when it cannot be made.
std::unique_ptr<kit::Menu> BuildMainMenu();

// Runs the main menu loop until the user confirms the exit. `redrawDesktop` draws the desktop
// again after a change of screen lines.
void RunMainMenu(const std::function<void()>& redrawDesktop);

// The Create dialog: asks for the new base's name, preset to the program directory +
// "UNTITLED.DAT". True with the expanded name (".DAT" forced) when confirmed, after the
// overwrite question for an existing file.
bool AskNewBaseName(std::string& name);

// Whether the engine would open this very name (no blanks, at most one dot in the name part);
// false after the box.
bool UsableBaseName(const std::string& name);

// The Delete item after its question: erases the file, and for a ".DAT" name its .IX, .DIA and
// .SAV, unless another station holds one of them open.
void DeleteBaseFiles(const std::string& name);

// The main menu's Open: opens the base and runs the viewer with " " + name + " " as title.
void OpenAndView(const std::string& name);

}  // namespace lettrium::app
