// install/path_dialog.cpp: the path dialog, the path checks and the making of directories.
#include "install/path_dialog.h"

#include "common/file_routines.h"
#include "common/message_boxes.h"
#include "common/raw_windows.h"
#include "platform/kit/text_format.h"
#include "platform/kit/video.h"
#include "platform/rtl/run_error.h"

namespace lettrium::install {
namespace {

constexpr char kSourcePrompt[] = "Enter the source drive and path........: ";
constexpr char kDestinationPrompt[] = "Enter the destination drive and path...: ";

constexpr const char* kFieldHelp[] = {
    "Type the drive and path where the program files are to be copied FROM.",
    "Type the drive and path where the program files should be installed TO.",
    "Press OK to begin the installation process.",
    "Press Cancel to exit from the installation process.",
};

std::string WithoutTrailingBackslash(std::string s) {
  if (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

bool DirectoryExists(const std::string& path) {
  return !path.empty() && common::DirectoryExists(rtl::ShortString(path));
}

}  // namespace

PathDialog::PathDialog(kit::Rect client, const common::ColorSetRec& colours, InstallState& state)
    : DlgBox(client, colours, true), state_(state) {}

bool PathDialog::Build(int& error) {
  // Destination starts empty and not editable: it opens once Source names a directory.
  AddStringField(kSourcePrompt, 1, 2, "!", 1, 44, 28, static_cast<int>(kMaxPathField), state_.source);
  sourceControl_ = ControlCount() - 1;
  AddStringField(kDestinationPrompt, 3, 2, "!", 3, 44, 28, static_cast<int>(kMaxPathField),
                 state_.destination);
  destControl_ = ControlCount() - 1;
  okControl_ = AddButton(5, 26, 8, "O&k", common::dlgcmd::kAccept, true);
  cancelControl_ = AddButton(5, 37, 8, "&Cancel", common::dlgcmd::kQuit, false);
  SetProtected(destControl_, true);
  error = PendingError();
  if (error != 0) return false;
  SetCurrentControl(sourceControl_);
  lastControl_ = sourceControl_;
  return true;
}

int PathDialog::ItemOf(int control) const {
  if (control == sourceControl_) return kSourceItem;
  if (control == destControl_) return kDestinationItem;
  if (control == okControl_) return kOkItem;
  if (control == cancelControl_) return kCancelItem;
  return -1;
}

bool PathDialog::DestinationEditable() const { return ControlAt(destControl_).CanFocus(); }

void PathDialog::SetDestinationEditable(bool on) { SetProtected(destControl_, !on); }

void PathDialog::ShowFieldHelp() {
  const int item = ItemOf(CurrentControl());
  if (item >= 0) ShowInfoText(state_, kFieldHelp[item]);
}

void PathDialog::SourceLeft() {
  ChooseAndShowProduct(state_);
  if (DirectoryExists(kit::Trim(state_.source))) {
    SetDestinationEditable(true);
    state_.destination = state_.row.defaultDir;
    // Destination may already have the cursor (Tab from Source once it is open): its text
    // being edited was taken when it got the cursor and would put the old directory back
    // when it is left.
    if (CurrentControl() == destControl_) ControlAt(destControl_).OnEnter(*this);
  }
  DrawControls();
}

void PathDialog::CommandHook(kit::Command) {
  const int now = CurrentControl();
  if (now == lastControl_) return;
  const int left = lastControl_;
  lastControl_ = now;
  if (left == sourceControl_) {
    const bool wasEditable = DestinationEditable();
    SourceLeft();
    // Tab or Enter from Source skipped the closed Destination: now that it is open, it is next.
    if (!wasEditable && DestinationEditable() && now == okControl_) {
      SetCurrentControl(destControl_);
      lastControl_ = destControl_;
    }
  }
  ShowFieldHelp();
}

bool IsFullDosPath(std::string_view path) {
  if (path.size() < 3) return false;
  const char drive = path[0];
  const bool letter = (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
  return letter && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

dos::DosError MakeDirPath(const std::string& path) {
  if (!IsFullDosPath(path)) return dos::kErrPathNotFound;
  const char letter = static_cast<char>(path[0] & ~0x20);
  if (!dos::IsDriveMapped(letter)) return dos::kErrInvalidDrive;
  // Level by level from the root; the current drive and directories are never changed, so
  // nothing needs putting back.
  std::string full = path;
  if (full.back() != '\\' && full.back() != '/') full += '\\';
  for (std::size_t i = 3; i < full.size(); ++i) {
    if (full[i] != '\\' && full[i] != '/') continue;
    const std::string level = full.substr(0, i);
    if (DirectoryExists(level)) continue;
    if (dos::DosError e = dos::MakeDir(level); e != dos::kErrNone) return e;
  }
  return dos::kErrNone;
}

void InstCheckPaths(InstallState& state) {
  kit::NormalCursor();
  PathDialog& dlg = *state.pathDialog;
  for (;;) {
    const kit::Command c = dlg.Process();
    if (c == common::dlgcmd::kAccept) {
      // O&k by its hot key leaves Source without the Source-left step: the product is chosen
      // again from the final Source, and a Destination never proposed is shown first.
      ChooseAndShowProduct(state);
      const std::string source = kit::Trim(state.source);
      if (!DirectoryExists(source)) {
        common::DlgMessageBox(" Error! ", "The source directory does not exist!");
        continue;
      }
      if (!dlg.DestinationEditable()) {
        dlg.SourceLeft();
        continue;
      }
      const std::string destination = kit::Trim(state.destination);
      if (!IsFullDosPath(destination)) {
        common::DlgMessageBox(" Error! ", "The destination path must contain DRIVE:\\PATH.");
        continue;
      }
      if (!DirectoryExists(destination)) {
        if (common::DlgTwoButtonBox(" Warning! ", "The directory you specified does not exist.  Create it?",
                                    "&Yes", "&No") != 1) {
          continue;
        }
        // A level that cannot be made (a drive that does not exist: 15) ends the run with its
        // DOS error, as any failed directory operation of the installer does.
        if (dos::DosError e = MakeDirPath(destination); e != dos::kErrNone) rtl::RaiseRunError(e);
      }
      break;
    }
    if (c == common::dlgcmd::kQuit || c == common::dlgcmd::kError) {
      common::DlgMessageBox(" Error! ", "Install process terminated!");
      common::HaltProgram(1);
    }
  }
  kit::HideCursor();
  state.source = WithoutTrailingBackslash(kit::Trim(state.source));
  state.destination = WithoutTrailingBackslash(kit::Trim(state.destination));
  state.destIsNotDefault = state.product != kGenericRow && state.destination != state.row.defaultDir;
}

}  // namespace lettrium::install
