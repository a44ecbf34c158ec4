// install/path_dialog.h: the dialog that asks for the source and destination paths.
//
// Two fields of 28 columns (up to 127 characters, upper-cased as typed) and the buttons O&k
// and &Cancel. The field help shows in the information pane whenever a control gets the
// cursor. Leaving the Source field chooses the product from its INSTALL.REF and, when Source
// names an existing directory, makes Destination editable and proposes the row's directory.
//
// InstCheckPaths runs the dialog until the paths are good: Source an existing directory,
// Destination a full path "X:\...", an existing directory or one the user lets the installer
// make. Cancel or Escape end the installer (exit code 1); a directory that cannot be made ends
// it with the DOS error (15 for a drive that does not exist).
#pragma once

#include <string>

#include "common/dialog_box.h"
#include "install/installer.h"

namespace lettrium::install {

class PathDialog final : public common::DlgBox {
 public:
  // The logical controls, as the help texts count them.
  enum Item { kSourceItem = 0, kDestinationItem = 1, kOkItem = 2, kCancelItem = 3 };

  PathDialog(kit::Rect client, const common::ColorSetRec& colours, InstallState& state);
  // Adds the fields and buttons; false when the kit reports an error (its number in `error`).
  bool Build(int& error);
  // The Source-left step (also run at O&k on the final Source).
  void SourceLeft();
  bool DestinationEditable() const;
  void SetDestinationEditable(bool on);
  // The help text of the control that has the cursor.
  void ShowFieldHelp();

 protected:
  void CommandHook(kit::Command command) override;
  bool Resizable() const override { return false; }

 private:
  int ItemOf(int control) const;

  InstallState& state_;
  int sourceControl_ = -1, destControl_ = -1, okControl_ = -1, cancelControl_ = -1;
  int lastControl_ = -1;
};

// InstCheckPaths (see the file comment). After it: Source trimmed and without a trailing
// backslash, Destination without one, the product chosen from the final Source, and
// DestIsNotDefault set.
void InstCheckPaths(InstallState& state);

// InstMakeDirPath for a full path "X:\A\B": every missing level is made; the current drive
// and directories are as before. 0, or the DOS error of the first level that could not be
// made (15 for a drive that does not exist).
dos::DosError MakeDirPath(const std::string& path);

// Whether Destination has the form the installer accepts: a letter, ":", "\" and at least
// one more character.
bool IsFullDosPath(std::string_view path);

}  // namespace lettrium::install
