// app/shell/help.h: context help on F1: the help window over LETTRIUM.HLP in the program directory.
//
// InstallHelp makes ShowHelp the help procedure of every command processor of the window kit
// that has none of its own (dialogs, the help window itself, the memo, menus, pick lists and
// browse windows), so F1 anywhere asks for the topic of whatever has the cursor.
//
// Topic numbers of the frame's screens: 11 the new message base's name, 12 Choose Browser,
// 15 Network Options, 16 Defaults; 10 the main menu and 13 the file dialogs (Open, Delete).
// The help window is created for each request and destroyed when it closes.
#pragma once

#include <string_view>

namespace lettrium::app {

inline constexpr int kHelpMainMenu = 10;
inline constexpr int kHelpNewBaseName = 11;
inline constexpr int kHelpFileDialog = 13;
inline constexpr int kHelpNetworkOptions = 15;
inline constexpr int kHelpDefaults = 16;

// Shows the topic in the help window on helpPath and lets the user move between topics until
// the window is closed (Escape, the close spot). True when the window was shown. A missing
// file: " Error! " "Unable to locate file " + path + "."; a window that cannot be made:
// " Error! " "Could not initialize help window.  Error=" + the kit's number; false for both.
bool ShowHelpFrom(std::string_view helpPath, int topic);
// ShowHelpFrom on the program's help file (ProgramState::helpPath).
bool ShowHelp(int topic);
void InstallHelp();

}  // namespace lettrium::app
