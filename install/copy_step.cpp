// install/copy_step.cpp: the file copy, its error texts, the progress bar and the copy step.
#include "install/copy_step.h"

#include <array>
#include <cstdio>

#include "common/file_routines.h"
#include "common/message_boxes.h"
#include "common/raw_windows.h"
#include "install/autoexec_edit.h"
#include "platform/kit/text_format.h"
#include "platform/kit/video.h"
#include "platform/rtl/country.h"
#include "platform/rtl/run_error.h"

namespace lettrium::install {
namespace {

// Copies the files of an installation, either the list of a product row or everything found in the
// source directory, and shows progress, prompts and errors in text windows. InstCopyStep picks one
// of the two loops; both go through CopyOne to InstCopyFile, which writes a temporary file beside
// the destination and gives it the final name once it is whole. The loops share the InstallState:
// its copy window must exist before they start, InstProgressSetup must draw the bar before
// InstShowPercent fills it, and a failed copy leaves copyFailed set while the loop goes on. Both
// loops end by making the destination the current directory.
constexpr std::uint8_t kCopyText = 0x70;
constexpr std::uint8_t kCopyFileText = 0x71;   // blue on light grey
constexpr std::uint8_t kBarDone = 0x7E;        // yellow on light grey
constexpr std::uint8_t kBarEdgeLight = 0x7F;
// InstShowPercent paints one cell for every 2 percent, so this width and its division by 2 must
// change together.
constexpr int kBarCells = 50;
// The bits that may be passed to SetAttributes; the directory bit read by GetAttributes is masked
// off with it.
constexpr std::uint8_t kSettableAttributes = dos::kAttrReadOnly | dos::kAttrHidden | dos::kAttrSystem | dos::kAttrArchive;

// A separator is added only where one is lacking: "C:\" and "A.EXE" give "C:\A.EXE", and "C:\APP"
// gives "C:\APP\A.EXE". An empty dir gives a path from the root, not a bare name.
std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string p(dir);
  if (p.empty() || p.back() != '\\') p += '\\';
  p += name;
  return p;
}

// Keeps the separator so that a file name can be appended directly: "C:\APP\A.EXE" gives "C:\APP\"
// and "C:A.EXE" gives "C:". A bare name gives an empty string, which stands for the current
// directory.
std::string DirOf(const std::string& path) {
  const std::size_t at = path.find_last_of("\\/:");
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

bool SameName(std::string_view a, std::string_view b) { return rtl::UpCaseString(a) == rtl::UpCaseString(b); }

// The same-file test on the destination's read-only bit (the one attribute the host keeps):
// the source is only read. 0 and `same` set, or a same-file code.
std::uint16_t SameFileTest(const std::string& srcPath, const std::string& dstPath, bool& same) {
  same = false;
  std::uint8_t srcAttr = 0, dstAttr = 0;
  if (dos::GetAttributes(srcPath, srcAttr) != dos::kErrNone) return 1;
  if (dos::DosError e = dos::GetAttributes(dstPath, dstAttr); e != dos::kErrNone) {
    // A destination that does not exist yet cannot be the source, so this is the normal result of
    // a first installation.
    return e == dos::kErrFileNotFound || e == dos::kErrPathNotFound ? 0 : 2;
  }
  if ((srcAttr & dos::kAttrDirectory) != 0 || (dstAttr & dos::kAttrDirectory) != 0) return 0;
  // One file seen through two paths shows the same attributes, so a difference settles the matter
  // without touching the destination.
  if (srcAttr != dstAttr) return 0;
  // With both attributes at 0x20, the destination is set to 0x21; if the source then reads 0x21
  // too, both paths lead to one file, while a separate source still reads 0x20.
  const std::uint8_t flipped = static_cast<std::uint8_t>((dstAttr ^ dos::kAttrReadOnly) & kSettableAttributes);
  if (dos::SetAttributes(dstPath, flipped) != dos::kErrNone) return 3;
  std::uint8_t seen = 0;
  const dos::DosError readBack = dos::GetAttributes(srcPath, seen);
  // The old attributes are put back before either result is looked at, so a failed read of the
  // source does not leave the destination with its bit flipped.
  const dos::DosError restore = dos::SetAttributes(dstPath, dstAttr & kSettableAttributes);
  if (readBack != dos::kErrNone || restore != dos::kErrNone) return 3;
  same = seen == flipped;
  return 0;
}

// A new file beside `dstPath`, its name the first free INSTnnnn.$$$.
dos::DosError CreateTemporary(const std::string& dstPath, std::string& tempPath, dos::Handle& h) {
  // The temporary file must be in the destination's own directory, so that it can take the
  // destination's name without its data being moved to another drive.
  const std::string dir = DirOf(dstPath);
  for (int n = 1; n <= 9999; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "INST%04d.$$$", n);
    const std::string candidate = dir + name;
    const dos::DosError e = dos::CreateNew(candidate, 0, h);
    // Only a taken name leads to the next number; any other error, such as a missing directory,
    // would come back each time and is returned at once. tempPath is set only on success.
    if (e == dos::kErrFileExists) continue;
    if (e == dos::kErrNone) tempPath = candidate;
    return e;
  }
  return dos::kErrFileExists;
}

// Returns exactly `width` characters, cutting longer text, so that a new line fully covers the one
// before it. An odd space goes to the right: 5 characters in a width of 10 get 2 spaces before and
// 3 after.
std::string Centred(std::string_view text, int width) {
  std::string t(text.substr(0, static_cast<std::size_t>(width)));
  const int pad = (width - static_cast<int>(t.size())) / 2;
  return std::string(static_cast<std::size_t>(pad), ' ') + t +
         std::string(static_cast<std::size_t>(width - pad - static_cast<int>(t.size())), ' ');
}

void ShowFile(InstallState& state, const std::string& srcPath, const std::string& dstPath) {
  kit::RawWindow& w = *state.copyWindow;
  const int width = w.ClientWidth();
  w.WriteClient(1, 1, Centred("Copying file " + srcPath, width), kCopyFileText);
  w.WriteClient(2, 1, Centred("To " + dstPath, width), kCopyFileText);
}

bool InSet(const std::vector<std::string>& set, std::string_view name) {
  for (const std::string& s : set) {
    if (SameName(s, name)) return true;
  }
  return false;
}

// The file name the host gives a source file (its own letters), else the row's name.
std::string HostNameOf(const std::string& srcPath, const std::string& fallback) {
  dos::FindData found;
  // The found name is taken only when it matches the listed one apart from letter case. It then
  // serves for the destination too, so the copy keeps the source's spelling.
  if (dos::FindFirst(srcPath, 0x20, found) == dos::kErrNone && SameName(found.name, fallback)) return found.name;
  return fallback;
}

std::string WithoutTrailingBackslash(std::string s) {
  // A lone "\" is kept, since it is the root; "C:\" becomes "C:", which ChangeToDestination turns
  // back into a root path.
  if (s.size() > 1 && s.back() == '\\') s.pop_back();
  return s;
}

void ChangeToDestination(const InstallState& state) {
  const std::string dir = WithoutTrailingBackslash(state.destination);
  if (dir.size() >= 2 && dir[1] == ':') {
    const char letter = rtl::UpCase(dir[0]);
    if (!dos::IsDriveMapped(letter)) rtl::RaiseRunError(dos::kErrInvalidDrive);
    // Changing the directory on a drive does not make that drive current in DOS, so the drive is
    // selected first. Drives count from 0 for A, so C gives 2.
    dos::SetCurrentDrive(static_cast<std::uint8_t>(letter - 'A'));
  }
  // "C:" alone means the current directory of that drive, not its root, so the backslash is put
  // back.
  const std::string target = dir.size() == 2 && dir[1] == ':' ? dir + "\\" : dir;
  if (dos::DosError e = dos::ChangeDir(target); e != dos::kErrNone) rtl::RaiseRunError(e);
}

// Copies one file with the error box; true when it was copied.
bool CopyOne(InstallState& state, const std::string& srcPath, const std::string& dstPath, bool replaceReadOnly) {
  ShowFile(state, srcPath, dstPath);
  std::uint16_t sameFile = 0;
  const std::uint16_t result = InstCopyFile(srcPath, dstPath, sameFile, replaceReadOnly);
  if (result == 0 && sameFile == 0) return true;
  // Set on any failure and not cleared here, so one bad file marks the whole run even when later
  // ones succeed.
  state.copyFailed = true;
  InstReportCopyError(srcPath, dstPath, result, sameFile);
  return false;
}

void CopyProductRow(InstallState& state) {
  kit::HideCursor();
  ShowInfoText(state, "INSTALL is copying the " + state.row.displayName + " program files " +
                          "to the drive and path that you specified.");
  InstProgressSetup(state);
  const std::vector<std::string>& files = state.row.files;
  const auto total = static_cast<std::uint32_t>(files.size());
  // Counts from 1 so that i is also the number of files done. A skipped file does not move the bar
  // itself, but the next one shown counts it: with 4 files and the second skipped, 25 is followed
  // by 75.
  for (std::uint32_t i = 1; i <= total; ++i) {
    const std::string& listed = files[i - 1];
    const std::string name = HostNameOf(JoinPath(state.source, listed), listed);
    const std::string srcPath = JoinPath(state.source, name);
    std::string dstPath = JoinPath(state.destination, name);
    bool replaceReadOnly = false;
    if (!state.row.settingsFile.empty() && SameName(name, state.row.settingsFile) && kit::ExistFile(dstPath)) {
      // The same file (Source = Destination) is never erased, and not asked about.
      bool same = false;
      if (SameFileTest(srcPath, dstPath, same) == 0 && same) {
        // InstCopyFile makes the same test again and refuses, so this shows the error box and sets
        // copyFailed without writing to the file.
        CopyOne(state, srcPath, dstPath, false);
        InstShowPercent(state, i, total);
        continue;
      }
      const std::uint8_t answer =
          common::DlgTextBox(" Warning! ", "Overwrite existing " + state.row.settingsFile + " file?  (We recommend No.)",
                             common::MessageBoxColours(), 'C', 2, true, 5, false, true);
      if (answer != 1) continue;
      // Only a Yes to the question permits a read-only file to be replaced; for the other files a
      // read-only destination makes the copy fail.
      replaceReadOnly = true;
    } else if (InSet(state.windowsFiles, name) || InSet(state.windowsSystemFiles, name)) {
      std::string dir;
      // True means the user cancelled: this one file is left out and the loop goes on. The
      // question comes up again for each further Windows file.
      if (InstAskWindowsDir(state, dir, InSet(state.windowsSystemFiles, name))) continue;
      dstPath = JoinPath(dir, name);
    }
    CopyOne(state, srcPath, dstPath, replaceReadOnly);
    InstShowPercent(state, i, total);
  }
  if (state.row.setWanted && state.destIsNotDefault) InstAutoexecStep(state);
  ChangeToDestination(state);
  ClearInfoText(state);
  common::DlgMessageBox(" Done! ", "The installation process is complete.  Select OK to exit.");
}

void CopyGenericRow(InstallState& state) {
  ShowInfoText(state, "INSTALL is copying the program files to the drive and path that you specified.");
  kit::HideCursor();
  const std::string mask = JoinPath(state.source, "*.*");
  // The names are gathered before the first copy: the total is needed for the percentage, and
  // files created during copying cannot enter the list.
  std::vector<std::string> names;
  dos::FindData found;
  for (dos::DosError e = dos::FindFirst(mask, 0x20, found); e == dos::kErrNone; e = dos::FindNext(found)) {
    names.push_back(found.name);
  }
  const auto total = static_cast<std::uint32_t>(names.size());
  InstProgressSetup(state);
  bool copiedInstaller = false;
  for (std::uint32_t n = 1; n <= total; ++n) {
    const std::string& name = names[n - 1];
    const bool copied = CopyOne(state, JoinPath(state.source, name), JoinPath(state.destination, name), false);
    // Remembered only after a successful copy. When source and destination are the same directory,
    // the copy is refused and the flag stays false, so the original installer is not erased below.
    if (copied && !state.installerName.empty() && SameName(name, state.installerName)) copiedInstaller = true;
    InstShowPercent(state, n, total);
  }
  state.copyWindow->Erase();
  // The installer itself is taken back out, but only the copy this run made.
  if (copiedInstaller) common::EraseFileChecked(rtl::ShortString(JoinPath(state.destination, state.installerName)));
  ChangeToDestination(state);
  ShowInfoText(state, "The installation of the program is complete.");
  common::DlgTextBox(" Information ",
                     "The program files have been copied to " + state.destination +
                         ".  Installation is complete.  Select OK to exit.",
                     common::MessageBoxColours(), 'C', 1, true, 5, false, true);
}

}  // namespace

// Returns 0 for a whole copy, else a code that CopyErrorText turns into words. When both paths are
// the same file, sameFileCode is 0 and only the result tells of the refusal, so callers must check
// both values.
std::uint16_t InstCopyFile(const std::string& srcPath, const std::string& dstPath, std::uint16_t& sameFileCode,
                           bool replaceReadOnly) {
  bool same = false;
  sameFileCode = SameFileTest(srcPath, dstPath, same);
  if (same || sameFileCode != 0) return kCopySameFile;

  std::uint8_t srcAttr = 0;
  if (dos::GetAttributes(srcPath, srcAttr) != dos::kErrNone) return 1;
  std::uint8_t dstAttr = 0;
  const bool dstExists = dos::GetAttributes(dstPath, dstAttr) == dos::kErrNone;
  // A directory is refused whatever the caller allows; replaceReadOnly lifts only the read-only
  // bar.
  if (dstExists && ((dstAttr & dos::kAttrDirectory) != 0 || ((dstAttr & dos::kAttrReadOnly) != 0 && !replaceReadOnly))) {
    return 2;
  }
  dos::Handle src = 0;
  // Opened before the temporary file is created, so an unreadable source leaves nothing to remove.
  if (dos::Open(srcPath, dos::kOpenRead, src) != dos::kErrNone) return 1;
  std::string tempPath;
  dos::Handle dst = 0;
  if (CreateTemporary(dstPath, tempPath, dst) != dos::kErrNone) {
    (void)dos::Close(src);
    return 2;
  }
  std::uint16_t result = 0;
  std::array<std::uint8_t, kCopyBufferBytes> buffer{};
  for (;;) {
    std::size_t got = 0;
    if (dos::Read(src, buffer, got) != dos::kErrNone) {
      result = 3;
      break;
    }
    // A read of no bytes is the end of the file; an empty source therefore gives an empty copy and
    // no error.
    if (got == 0) break;
    std::size_t put = 0;
    // DOS reports a full disk as a successful write of fewer bytes than asked, so the count is
    // checked as well as the error.
    if (dos::Write(dst, std::span<const std::uint8_t>(buffer.data(), got), put) != dos::kErrNone || put != got) {
      result = 4;
      break;
    }
  }
  std::uint16_t time = 0, date = 0;
  // From here each step runs only while result is 0, so the first failure is the one reported. The
  // stamp is set after the last write, because a write would renew it.
  if (result == 0 && dos::GetFileTime(src, time, date) != dos::kErrNone) result = 5;
  if (result == 0 && dos::SetFileTime(dst, time, date) != dos::kErrNone) result = 6;
  // On the disk before it takes the destination's name: a copy that is not whole never has it.
  if (result == 0 && dos::Commit(dst) != dos::kErrNone) result = 7;
  (void)dos::Close(src);
  // A read-only destination the caller lets go (the settings file after Yes) loses the bit
  // first; it gets it back when the copy does not take its place.
  const bool clearedReadOnly = result == 0 && dstExists && (dstAttr & dos::kAttrReadOnly) != 0;
  if (clearedReadOnly && dos::SetAttributes(dstPath, dstAttr & kSettableAttributes & ~dos::kAttrReadOnly) != dos::kErrNone) {
    result = 2;
  }
  if (result == 0) {
    // Closed and put over the destination in one step: the old file stays whole until the new
    // one has its name, and stays as it was when that fails.
    bool closeFailed = false;
    if (dos::CloseAndReplace(dst, dstPath, closeFailed) != dos::kErrNone) result = 7;
  } else {
    (void)dos::Close(dst);
  }
  // Every failure after the temporary file was created ends here, so that no INSTnnnn.$$$ is left
  // on purpose and a cleared read-only bit is set again.
  if (result != 0) {
    if (clearedReadOnly) (void)dos::SetAttributes(dstPath, dstAttr & kSettableAttributes);
    (void)dos::Delete(tempPath);
    return result;
  }
  // The host's permissions first (a program stays executable), then the DOS attributes.
  (void)dos::CopyHostPermissions(srcPath, dstPath);
  (void)dos::SetAttributes(dstPath, srcAttr & kSettableAttributes);
  // Failures of the permission and attribute calls are ignored, since the contents already stand
  // whole under the destination's name.
  return 0;
}

// The same-file code goes first, as the copy did not begin when it is set; copyResult chooses the
// text only when sameFileCode has no text of its own.
std::string CopyErrorText(const std::string& srcPath, const std::string& dstPath, std::uint16_t copyResult,
                          std::uint16_t sameFileCode) {
  switch (sameFileCode) {
    case 1: return "The file " + srcPath + " does not exist!";
    case 2: return "The file " + dstPath + " does not exist!";
    case 3: return "The attributes for the file " + dstPath + " could not be set or retrieved.";
    default: break;
  }
  switch (copyResult) {
    case 1: return "Unable to open the file " + srcPath + ".";
    case 2: return "Unable to open the file " + dstPath + ".";
    case 3: return "Error reading from the file " + srcPath + ".";
    case 5: return "Error getting the date/time stamp from the file " + srcPath + ".";
    case 6: return "Error setting the date/time stamp for the file " + dstPath + ".";
    case 7: return "Error closing the file " + dstPath + ".";
    default: return "An unknown error has occurred while copying the file " + srcPath + " to " + dstPath + ".";
  }
}

void InstReportCopyError(const std::string& srcPath, const std::string& dstPath, std::uint16_t copyResult,
                         std::uint16_t sameFileCode) {
  common::DlgMessageBox(" Error! ", CopyErrorText(srcPath, dstPath, copyResult, sameFileCode));
}

std::uint32_t CopyPercent(std::uint32_t done, std::uint32_t total) {
  if (total == 0) return 0;
  // Multiplied in 64 bits, since done * 100 would overflow 32 bits from 42,949,673 on. The
  // division rounds down: 1 of 3 gives 33, and 100 is reached only when done equals total or
  // passes it.
  const std::uint64_t percent = std::uint64_t{done} * 100 / total;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(percent, 100));
}

// Clears the whole window, file names included, so it belongs before the first ShowFile of a run.
void InstProgressSetup(InstallState& state) {
  kit::HideCursor();
  kit::RawWindow& w = *state.copyWindow;
  if (!w.IsShown()) w.Draw();
  w.Clear();
  // A sunken box: dark top and left edges, light bottom and right ones.
  common::DrawShadedBox(w, 9, 3, 62, 5, kCopyText, kBarEdgeLight);
  w.WriteClient(4, 11, std::string(kBarCells, '\xB1'), kCopyText);
  w.WriteClient(4, 6, "0%", kCopyText);
  w.WriteClient(4, 64, "100%", kCopyText);
}

void InstShowPercent(InstallState& state, std::uint32_t done, std::uint32_t total) {
  kit::RawWindow& w = *state.copyWindow;
  const std::uint32_t percent = CopyPercent(done, total);
  // Paints from the left edge without clearing, so done must not fall during a run. 33 percent
  // paints 16 cells and 100 percent all 50; below 2 percent nothing is painted.
  if (percent / 2 > 0) w.WriteClient(4, 11, std::string(percent / 2, '\xDB'), kBarDone);
  w.WriteClient(6, 1, Centred("Percent Complete = " + std::to_string(percent) + "%", w.ClientWidth()), kCopyText);
}

// Returns true when the user cancels, not when a path was given. dir is overwritten with the
// default at once, so its contents count only after a false return.
bool InstAskWindowsDir(InstallState& state, std::string& dir, bool systemDir) {
  if (state.onOs2) {
    dir = systemDir ? "C:\\OS2\\MDOS\\WINOS2\\SYSTEM" : "C:\\OS2\\MDOS\\WINOS2";
  } else {
    dir = systemDir ? "C:\\WINDOWS\\SYSTEM" : "C:\\WINDOWS";
  }
  std::unique_ptr<common::DlgBox> dlg =
      common::DlgInitAt(kit::Rect{20, 9, 61, 17}, common::MessageBoxColours(), " Enter Windows Path ", true, 5,
                        false, false);
  // Without a dialog there is no answer, which is treated as a cancel: the caller skips the file
  // rather than using an unconfirmed path.
  if (!dlg) return true;
  dlg->AddCentredText(2, systemDir ? "Enter the path to your WINDOWS\\SYSTEM" : "Enter the path to your Windows");
  dlg->AddCentredText(3, "sub-directory, or press ENTER");
  dlg->AddCentredText(4, "to accept the default directory.");
  dlg->AddStringField("Enter &Path:", 6, 3, "!", 6, 15, 26, static_cast<int>(kMaxPathField), dir);
  dlg->AddButton(8, 12, 8, "O&k", common::dlgcmd::kAccept, true);
  dlg->AddButton(8, 23, 8, "&Cancel", common::dlgcmd::kQuit, false);
  bool cancelled = true;
  for (;;) {
    const kit::Command c = dlg->Process();
    if (c == common::dlgcmd::kAccept) {
      // Accept ends the loop only with an existing directory; otherwise the dialog stays up for
      // another try, and no directory is created here.
      if (!dir.empty() && common::DirectoryExists(rtl::ShortString(dir))) {
        cancelled = false;
        break;
      }
      common::DlgMessageBox(" Error! ", "Path does not exist!");
      continue;
    }
    if (c == common::dlgcmd::kQuit || c == common::dlgcmd::kError) break;
  }
  if (dlg->IsShown()) dlg->Erase();
  return cancelled;
}

// The generic row copies whatever the source directory holds; any other row copies its own file
// list and may go on to the AUTOEXEC.BAT edit. Both paths use state.copyWindow without a null
// check, so the caller must have set it.
void InstCopyStep(InstallState& state) {
  if (state.product == kGenericRow) {
    CopyGenericRow(state);
  } else {
    CopyProductRow(state);
  }
}

}  // namespace lettrium::install
