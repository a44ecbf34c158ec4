// common/file_open_dialog.h: picking an existing file: a name field, the current directory, a
// list of matching files and a list of subdirectories and drives.
//
// Paths are DOS paths of at most 79 characters, upper case; masks may hold "*" and "?".
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/colour_set.h"
#include "common/dialog_box.h"
#include "platform/dos/dos.h"
#include "platform/kit/dir_list.h"

namespace lettrium::common {

// The lists' memory: 22 bytes an entry.
inline constexpr std::size_t kFilesListMemory = 24000, kDirsListMemory = 5000;

class FileOpenDialog final : public DlgBox {
 public:
  // The dialog (47 by 15 client cells from (left, top)) over the directory and mask of `mask`
  // ("*.*" when empty). Check PendingError before running it.
  FileOpenDialog(int left, int top, const ColorSetRec& colours, bool helpButton, std::string_view mask);

  const std::string& Name() const { return name_; }
  const std::string& Directory() const { return directory_; }
  kit::DirView& Files() { return *files_; }
  // DlgRefuseName on this dialog.
  void RefuseName(int dosError);

 protected:
  void CommandHook(kit::Command command) override;

 private:
  void SyncName();
  void ShowName();
  void MakeAbsolute();
  void SetListsToName();
  bool EnterDirectory();   // true when Name named a directory (the lists now show it)
  void FilesMoved();
  void DirsMoved();
  // After a re-read: a list that could not hold every entry says so through the error procedure.
  void ReportShortLists();

  std::string name_;
  std::string directory_;
  kit::DirView* files_ = nullptr;
  kit::DirView* dirs_ = nullptr;
  int nameField_ = -1, dirField_ = -1, filesList_ = -1, dirsList_ = -1;
  int lastFile_ = 0, lastDir_ = 0;
};

// Why a file dialog cannot make a file at the full DOS path `path`: 3 (path not found) when it is
// longer than a DOS path or its directory is missing or is no directory, 15 when its drive is
// not mapped; 0 when the file can be made there.
dos::DosError NewFileRefusal(std::string_view path);

// Tells the user that the dialog cannot take the name, through the dialog's error procedure,
// in the directory list's words for `dosError` ("File not found", "Path not found"); the
// dialog goes on.
void DlgRefuseName(kit::RawWindow& dlg, int dosError);

// Shows the "Reading directory" notice, then the dialog; returns the chosen file's full
// upper-case path, or "" when the user cancelled or the dialog could not be built. F1 on any
// of its controls asks for `helpTopic` (0: none of the caller's).
std::string DlgPickFile(std::string_view title, std::string_view mask, const ColorSetRec& colours, bool explode,
                        int delayMs, int helpTopic = 0);

}  // namespace lettrium::common
