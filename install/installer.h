// install/installer.h: the installer's run: its state, its windows and the main sequence.
//
// The installer (program lettrium-install) shows its title screen, asks for the source and
// destination drive and path, learns from the source's INSTALL.REF which product it installs,
// copies the product's files with a progress bar, may add the product's SET line to
// C:\AUTOEXEC.BAT, and ends in the destination directory. It reads no command-line arguments;
// the directory of its own program file is the proposed source.
//
// Exit codes: 0 after an installation in which every file was copied; 2 after an installation
// in which a copy failed (each failure was shown in its error box); 1 when the user cancels the
// path dialog or a library window or box could not be made; the DOS error number when a text
// file cannot be read or a directory cannot be made current (the run time then prints
// "Runtime error N at ...").
//
// The run owns its windows from InstSetup to its end; no other unit keeps them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/dialog_box.h"
#include "install/product_table.h"
#include "platform/kit/raw_window.h"

namespace lettrium::install {

inline constexpr char kInstallTitle[] = "VORM Install v2.17 (02-14-95)";
inline constexpr std::size_t kMaxPathField = 127;
inline constexpr int kExitCopyFailed = 2;

class PathDialog;

struct InstallState {
  explicit InstallState(ProductTable products);
  ~InstallState();

  ProductTable table;
  std::string title = kInstallTitle;
  std::string defaultSource;        // the installer's directory with a trailing backslash
  std::string source, destination;  // as edited in the path dialog
  std::uint8_t product = kGenericRow;
  ProductRow row;                   // the selected row's values (InstProductFiles)
  bool destIsNotDefault = false;
  bool onOs2 = false;
  bool copyFailed = false;          // a file of the copy step was not copied
  std::string programPath;          // the installer's own file as a DOS path; "" takes ParamStr(0)
  std::string installerName;        // the installer's own file name, for the generic row
  // Files that belong in the Windows directory or its SYSTEM subdirectory (other products' files;
  // this system's rows hold none).
  std::vector<std::string> windowsFiles, windowsSystemFiles;

  std::unique_ptr<kit::RawWindow> titlePane;
  std::unique_ptr<kit::RawWindow> infoPane;
  std::unique_ptr<PathDialog> pathDialog;
  std::unique_ptr<kit::RawWindow> copyWindow;
};

// The whole run (InstMain without the units' start): set-up, title screen, path dialog, copy
// step. Returns the exit code of a finished installation (0 or kExitCopyFailed); the other
// ends leave through the run time's Halt or a run-time error. REQUIRES: a screen is current.
int RunInstaller(InstallState& state);

// InstSetup: DefaultSource from the program file, the windows made (the copy window built).
void InstSetup(InstallState& state);
// InstTitleScreen: the backdrop, the title and information panes, the path dialog drawn.
void InstTitleScreen(InstallState& state);

// The information pane's text, wrapped at 19 characters into at most 6 lines (a longer word is
// cut into pieces of 19), each trimmed.
std::vector<std::string> WrapInfoText(std::string_view text);
// Writes the text into the information pane.
void ShowInfoText(InstallState& state, std::string_view text);
void ClearInfoText(InstallState& state);

// InstChooseProduct, InstProductFiles and InstShowProductStatus on the current Source. An
// INSTALL.REF that cannot be read ends the run with its DOS error number.
void ChooseAndShowProduct(InstallState& state);
// The title pane's status rows for the selected row.
void ShowProductStatus(InstallState& state);

}  // namespace lettrium::install
