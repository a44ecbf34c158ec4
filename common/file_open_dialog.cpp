// common/file_open_dialog.cpp: the file-open dialog and its hooks over two directory lists.
#include "common/file_open_dialog.h"

#include <algorithm>
#include <cctype>

#include "common/message_boxes.h"
#include "common/raw_windows.h"
#include "platform/dos/dos.h"
#include "platform/kit/text_format.h"
#include "platform/kit/text_search.h"
#include "platform/kit/video.h"

namespace lettrium::common {
namespace {

using kit::Rect;

using kit::DirPart;
using kit::NamePart;

// Keeps a typed name, a file list and a directory list in step until they yield one existing file.
// The move hooks FilesMoved and DirsMoved write the current item into name_. CommandHook handles
// an accept: a mask or a directory re-reads or keeps the lists and the dialog stays open, while a
// plain name goes on as a full path. lastFile_ and lastDir_ remember the items already acted on,
// so that a hook call without a move changes nothing. DlgPickFile builds and runs the dialog and
// tests each accepted name with DOS before returning it.
bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsDirectory(const std::string& path) {
  std::uint8_t attributes = 0;
  return dos::GetAttributes(path, attributes) == dos::kErrNone && (attributes & dos::kAttrDirectory) != 0;
}

}  // namespace

FileOpenDialog::FileOpenDialog(int left, int top, const ColorSetRec& colours, bool helpButton, std::string_view mask)
    : DlgBox(Rect{left, top, left + 46, top + 14}, colours, true) {
  std::string m(mask.substr(0, dos::kMaxPathLen));
  if (m.empty()) m = "*.*";
  const std::string full = dos::FExpand(m);
  directory_ = DirPart(full);
  name_ = NamePart(full);

  auto files = std::make_unique<kit::DirView>(9, 15, kFilesListMemory);
  files->SetPath(full, dos::kAttrArchive);
  const int filesRead = files->Read();
  auto dirs = std::make_unique<kit::DirView>(9, 15, kDirsListMemory);
  dirs->SetPath(full, dos::kAttrDirectory);
  const int dirsRead = dirs->Read();
  // These pointers do not own the views. They are taken before std::move hands the views to the
  // list controls, and hold as long as those controls live.
  files_ = files.get();
  dirs_ = dirs.get();

  // The kit's own field options: the first key typed replaces the name, then inserts.
  SetFieldDefaults(kit::opt::kKitFieldDefaults | kit::opt::kTrimBlanks);
  nameField_ = AddStringField("File &name:", 2, 2, "X", 2, 13, 34, static_cast<int>(dos::kMaxPathLen), name_);
  dirField_ = AddStringField("Directory:", 4, 2, "X", 4, 13, 34, static_cast<int>(dos::kMaxPathLen), directory_);
  SetProtected(dirField_, true);
  AddText(6, 2, "&Files", ControlCount() + 1);
  auto filesControl = std::make_unique<kit::PickListControl>(7, 2, std::move(files));
  filesControl->SetMoveHook([this](kit::PickView&) { FilesMoved(); });
  filesControl->SetScrollBar(true);
  filesList_ = Add(std::move(filesControl));
  AddText(6, 20, "&Directories", ControlCount() + 1);
  auto dirsControl = std::make_unique<kit::PickListControl>(7, 20, std::move(dirs));
  dirsControl->SetEnterHook([this](kit::PickView&) { return dirs_->EnterCurrent(); });
  dirsControl->SetMoveHook([this](kit::PickView&) { DirsMoved(); });
  dirsControl->SetScrollBar(true);
  dirsList_ = Add(std::move(dirsControl));
  AddButton(7, 38, 8, "O&K", dlgcmd::kAccept, true);
  AddButton(10, 38, 8, "&Cancel", dlgcmd::kQuit, false);
  const int help = AddButton(13, 38, 8, "Help", dlgcmd::kHelpButton, false);
  SetProtected(help, !helpButton);
  // The starting items count as already seen. Otherwise a hook call before any real move could
  // replace the mask in the name field with a file name.
  lastFile_ = files_->Current();
  lastDir_ = dirs_->Current();
  // A list whose memory ran short: the dialog is not built (the caller says "Too many files!").
  if (filesRead == kit::DirView::kErrTooManyFiles || dirsRead == kit::DirView::kErrTooManyFiles)
    PostError(kit::DirView::kErrTooManyFiles);
}

void FileOpenDialog::RefuseName(int dosError) { DlgRefuseName(*this, dosError); }

void FileOpenDialog::ReportShortLists() {
  for (kit::DirView* list : {files_, dirs_})
    if (list->ReadError() == kit::DirView::kErrTooManyFiles) {
      PostError(kit::DirView::kErrTooManyFiles, list->Message());
      (void)TakeError();
      return;
    }
}

// While the name field is current, the user's typing is in its edit text and name_ may be behind,
// so CommandHook calls this before it looks at name_.
void FileOpenDialog::SyncName() {
  if (CurrentControl() == nameField_) {
    name_ = kit::Trim(static_cast<kit::EntryField&>(ControlAt(nameField_)).EditText());
  }
  // "/" separates as "\" does; in DOS form from here on, so that a leading one is the root.
  std::replace(name_.begin(), name_.end(), '/', '\\');
}

// Entering the field again loads name_ into its edit text; without that, SyncName would read the
// old text back over name_. Nothing is drawn before the dialog is on screen.
void FileOpenDialog::ShowName() {
  if (CurrentControl() == nameField_) ControlAt(nameField_).OnEnter(*this);
  if (IsShown()) DrawControls();
}

// Completes name_ from directory_. With C:\DOCS shown, "\A.TXT" becomes C:\A.TXT, "SUB\A.TXT"
// becomes C:\DOCS\SUB\A.TXT, and "D:A.TXT" or a full path stays as it is. It expects backslashes,
// which SyncName has put in.
void FileOpenDialog::MakeAbsolute() {
  const std::string dirPart = DirPart(name_);
  if (!dirPart.empty() && name_.find(':') != std::string::npos) return;
  if (!name_.empty() && name_[0] == '\\') {
    name_ = directory_.substr(0, 2) + name_;
  } else if (name_.size() >= 2 && name_[1] == ':') {
    return;   // a drive and a name: the drive's current directory is meant
  } else {
    std::string d = directory_;
    if (d.empty() || d.back() != '\\') d += '\\';
    name_ = d + name_;
  }
}

// Expects an absolute name_ that ends in a mask. The files list is read first because its
// Directory() is then compared with that of the directory list, which is read again only when the
// two differ.
void FileOpenDialog::SetListsToName() {
  files_->SetPath(name_, dos::kAttrArchive);
  files_->Read();
  directory_ = files_->Directory();
  if (dirs_->Directory() != directory_) {
    dirs_->SetPath(files_->Path(), dos::kAttrDirectory);
    dirs_->Read();
  }
  // Also done when the directory stayed the same, so that the directory list carries the new mask
  // without being read again: DirsMoved takes name_ from its path.
  dirs_->SetPath(files_->Path(), dos::kAttrDirectory);
  name_ = NamePart(name_);
  // Reading the lists may leave other items current; recording them keeps the move hooks from
  // overwriting the mask just shown.
  lastFile_ = files_->Current();
  lastDir_ = dirs_->Current();
  ShowName();
  ReportShortLists();
  SetLastCommand(kit::cmd::kNone);
}

bool FileOpenDialog::EnterDirectory() {
  MakeAbsolute();
  std::string path = name_;
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  if (!IsDirectory(path)) return false;
  name_ = path + "\\" + files_->Mask();
  SetListsToName();
  return true;
}

void FileOpenDialog::FilesMoved() {
  if (files_->ItemCount() == 0 || files_->Current() == lastFile_) return;
  lastFile_ = files_->Current();
  name_ = Lower(files_->EntryAt(lastFile_).name);
  ShowName();
}

void FileOpenDialog::DirsMoved() {
  // Different directories mean that the directory list has entered another one. The files list
  // follows it, and name_ goes back to the mask because the name shown belonged to the old
  // directory.
  if (dirs_->Directory() != files_->Directory()) {
    directory_ = dirs_->Directory();
    files_->SetPath(dirs_->Path(), dos::kAttrArchive);
    files_->Read();
    name_ = NamePart(dirs_->Path());
    lastFile_ = files_->Current();
    lastDir_ = dirs_->Current();
    ShowName();
    ReportShortLists();
    return;
  }
  if (dirs_->ItemCount() == 0 || dirs_->Current() == lastDir_) return;
  lastDir_ = dirs_->Current();
  const kit::DirView::Entry& e = dirs_->EntryAt(lastDir_);
  // Shows what accepting would list: SUB under *.TXT gives SUB\*.TXT. A drive entry's name is put
  // before the mask as it stands, without a backslash.
  name_ = (e.attributes == kit::kDriveEntry ? e.name : e.name + "\\") + NamePart(files_->Mask());
  ShowName();
}

// Setting the last command to kNone withdraws the accept and keeps the dialog open. What an accept
// means depends on the control that is current.
void FileOpenDialog::CommandHook(kit::Command command) {
  if (command != dlgcmd::kAccept) return;
  SyncName();
  const int cur = CurrentControl();
  if (cur == nameField_) {
    if (name_.empty()) {
      RefuseName(dos::kErrFileNotFound);
      SetLastCommand(kit::cmd::kNone);
      return;
    }
    if (HasWildcard(name_)) {
      MakeAbsolute();
      SetListsToName();
      return;
    }
    if (EnterDirectory()) return;
  } else if (cur == filesList_) {
    if (files_->ItemCount() == 0) {
      SetLastCommand(kit::cmd::kNone);
      return;
    }
    name_ = kit::StUpcase(files_->FullPath(files_->Current()));
  } else if (cur == dirsList_) {
    SetLastCommand(kit::cmd::kNone);
    return;
  } else {
    if (name_.empty()) RefuseName(dos::kErrFileNotFound);
    // EnterDirectory comes last because it changes name_ and the lists; an empty name or a mask
    // must not reach it. In all three cases the focus moves to the files list.
    if (name_.empty() || HasWildcard(name_) || EnterDirectory()) {
      SetLastCommand(kit::cmd::kNone);
      SetCurrentControl(filesList_);
      return;
    }
  }
  MakeAbsolute();
  // Longer than a DOS path: refused here, before the field (79 characters) could cut it into
  // the name of some other file.
  if (name_.size() > dos::kMaxPathLen) {
    RefuseName(dos::kErrPathNotFound);
    SetLastCommand(kit::cmd::kNone);
  }
  ShowName();
}

dos::DosError NewFileRefusal(std::string_view path) {
  if (path.size() > dos::kMaxPathLen) return dos::kErrPathNotFound;
  std::string dir = DirPart(std::string(path));
  if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();   // "C:\" stays the root
  std::uint8_t attributes = 0;
  // Only the directory is looked up: for C:\DOCS\A.TXT that is C:\DOCS. A file already at path
  // does not change the answer.
  const dos::DosError e = dos::GetAttributes(dir, attributes);
  if (e == dos::kErrInvalidDrive) return e;
  if (e != dos::kErrNone || (attributes & dos::kAttrDirectory) == 0) return dos::kErrPathNotFound;
  return dos::kErrNone;
}

void DlgRefuseName(kit::RawWindow& dlg, int dosError) {
  dlg.PostError(dosError, kit::DirView::MessageFor(dosError));
  (void)dlg.TakeError();
}

std::string DlgPickFile(std::string_view title, std::string_view mask, const ColorSetRec& colours, bool explode,
                        int delayMs, int helpTopic) {
  auto notice = DlgCreateRawWindow(Rect{20, 10, 61, 10}, 0x70, true, MessageBoxColours());
  notice->Draw();
  kit::HideCursor();
  const std::string text = "Reading directory...  Please wait.";
  notice->WriteClient(1, (notice->ClientWidth() - static_cast<int>(text.size())) / 2 + 1, text, 0x70);
  // The notice must be on screen before the dialog is built, because the constructor reads both
  // directories and can take a while.
  kit::Present();

  const Rect at = DlgCenterOnScreen(14, 46, true);
  auto dlg = std::make_unique<FileOpenDialog>(at.left, at.top, colours, false, mask);
  if (const int e = dlg->PendingError(); e != 0) {
    notice->Erase();
    DlgMessageBox(" Error! ", e == kit::DirView::kErrTooManyFiles ? std::string("Error initializing dialog box: Too many files!")
                                     : "Error initializing dialog box: " + std::to_string(e));
    return {};
  }
  dlg->SetErrorProc(DlgReportKitError);
  for (int i = 0; i < dlg->ControlCount(); ++i) dlg->ControlAt(i).SetHelpTopic(helpTopic);
  if (explode) dlg->SetExplode(true, delayMs);
  dlg->AddShadow();
  DlgDrawStdFrame(*dlg, MessageBoxColours());
  if (!title.empty()) dlg->AddHeader(title, kit::HeaderPos::kTopCentre, colours.window[kit::WinColour::kHeader]);
  DlgAddCloseMark(*dlg, colours);
  DlgAddMoveBar(*dlg);
  notice->Erase();
  notice.reset();

  const std::string maskFull = dos::FExpand(mask.empty() ? std::string_view("*.*") : mask);
  const std::string maskName = NamePart(maskFull);
  const std::size_t maskDot = maskName.find('.');
  // Keeps the dot: *.TXT gives .TXT, which is added below to a name without a dot, so LETTER is
  // looked up as LETTER.TXT.
  const std::string maskExt = maskDot == std::string::npos ? std::string() : maskName.substr(maskDot);

  std::string path;
  (void)DlgRun(*dlg, [&](kit::Command c) {
    if (c != dlgcmd::kAccept) return DlgStep::kAsUsual;
    std::string name = kit::StUpcase(dlg->Name());
    if (NamePart(name).find('.') == std::string::npos && !NamePart(name).empty()) name += maskExt;
    const std::string full = dos::FExpand(name);
    // No name, too long for a DOS path, wildcards, or no such file: the dialog says so and
    // goes on. A device, a directory, an unmapped drive are no file it can give either.
    dos::DosError refused = dos::kErrNone;
    std::uint8_t attributes = 0;
    // The tests are ordered so that DOS is asked only about a complete name without wildcards and
    // of legal length.
    if (NamePart(name).empty() || HasWildcard(full)) {
      refused = dos::kErrFileNotFound;
    } else if (full.size() > dos::kMaxPathLen || name.size() > dos::kMaxPathLen) {
      refused = dos::kErrPathNotFound;
    } else if (const dos::DosError e = dos::GetAttributes(full, attributes); e != dos::kErrNone) {
      refused = e == dos::kErrInvalidDrive ? dos::kErrInvalidDrive
                : e == dos::kErrPathNotFound ? dos::kErrPathNotFound
                                             : dos::kErrFileNotFound;
    } else if ((attributes & dos::kAttrDirectory) != 0) {
      refused = dos::kErrFileNotFound;
    }
    if (refused != dos::kErrNone) {
      dlg->RefuseName(refused);
      return DlgStep::kGoOn;
    }
    path = full;
    return DlgStep::kAccept;
  });
  return path;
}

}  // namespace lettrium::common
