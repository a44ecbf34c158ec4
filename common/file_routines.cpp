// common/file_routines.cpp: directories, checked closes and erases, sizes, names, the halt.
#include "common/file_routines.h"

#include <algorithm>
#include <string>

#include "common/menu_frame.h"
#include "common/message_boxes.h"
#include "common/path_helpers.h"
#include "common/screen_modes.h"
#include "platform/dos/dos.h"
#include "platform/kit/command_processor.h"
#include "platform/kit/video.h"
#include "platform/rtl/run_error.h"
#include "platform/screen/text_output.h"

namespace lettrium::common {

namespace {

// Turns DOS calls into plain answers: a flag, a code or a size where the caller has to decide, an
// error box where the user has to be told. lastDosError is the state kept between calls;
// FileSizeByName alone sets it, so LastDosError says nothing about the other routines.
// DirectoryExists tests a path by changing to it and then puts drives and directories back, while
// ChangeDir leaves the change in place.
dos::DosError lastDosError = dos::kErrNone;

// drive counts from 0 (A:), but the DOS call counts from 1 and takes 0 as the current drive, hence
// the + 1. Drive 2 with current directory DOCS gives C:\DOCS; a failed call gives an empty string.
std::string CurrentDirOf(std::uint8_t drive) {
  std::string dir;
  if (dos::GetCurrentDir(static_cast<std::uint8_t>(drive + 1), dir) != dos::kErrNone) return {};
  return std::string(1, static_cast<char>('A' + drive)) + ":\\" + dir;
}

}  // namespace

bool DirectoryExists(const rtl::ShortString& path) {
  const rtl::ShortString p = StripTrailingBackslash(path);
  const std::uint8_t firstDrive = dos::GetCurrentDrive();
  const std::string firstDir = CurrentDirOf(firstDrive);

  std::uint8_t otherDrive = firstDrive;
  std::string otherDir;
  if (p.Length() >= 2 && p.Char(2) == ':') {
    // Clearing bit 0x20 turns a lower-case letter into upper case: c (0x63) becomes C (0x43). A
    // character that is no letter falls outside A to Z, as 1 (0x31) does by becoming 0x11.
    const char letter = static_cast<char>(p.Char(1) & ~0x20);
    if (letter < 'A' || letter > 'Z' || !dos::IsDriveMapped(letter)) return false;
    otherDrive = static_cast<std::uint8_t>(letter - 'A');
    if (otherDrive != firstDrive) {
      dos::SetCurrentDrive(otherDrive);
      if (dos::GetCurrentDrive() != otherDrive) {
        (void)dos::ChangeDir(firstDir);
        return false;
      }
      // Read before the test below moves it, since each DOS drive has a current directory of its
      // own.
      otherDir = CurrentDirOf(otherDrive);
    }
  }

  // A bare "C:" names the drive's current directory, which exists.
  const bool exists = p.Length() == 2 && p.Char(2) == ':' ? true
                                                          : dos::ChangeDir(p.View()) == dos::kErrNone;
  // The order matters. From C:\A with D: at D:\X, testing D:\B goes to D:\B, back to D:\X, then to
  // drive C: and C:\A; without the first step back, D: would stay at D:\B.
  if (otherDrive != firstDrive) (void)dos::ChangeDir(otherDir);
  dos::SetCurrentDrive(firstDrive);
  (void)dos::ChangeDir(firstDir);
  return exists;
}

bool ChangeDir(const rtl::ShortString& path) {
  if (path.Length() >= 2 && path.Char(2) == ':') {
    const char letter = static_cast<char>(path.Char(1) & ~0x20);
    if (letter < 'A' || letter > 'Z' || !dos::IsDriveMapped(letter)) return false;
    dos::SetCurrentDrive(static_cast<std::uint8_t>(letter - 'A'));
    if (dos::GetCurrentDrive() != letter - 'A') return false;
    if (path.Length() == 2) return true;
  }
  return dos::ChangeDir(path.View()) == dos::kErrNone;
}

bool RemoveDir(const rtl::ShortString& path) { return dos::RemoveDir(path.View()) == dos::kErrNone; }

bool CloseFileChecked(dos::Handle handle) {
  if (dos::Close(handle) == dos::kErrNone) return true;
  DlgMessageBox(" Error! ", "Attempt to close file failed!");
  return false;
}

void EraseFileChecked(const rtl::ShortString& name) {
  if (name.Empty()) return;
  std::uint8_t attributes = 0;
  if (dos::GetAttributes(name.View(), attributes) != dos::kErrNone) return;   // missing: nothing to do
  // A read-only file is erased too: its attributes are cleared first.
  dos::DosError e = dos::SetAttributes(name.View(), 0);
  if (e == dos::kErrNone) e = dos::Delete(name.View());
  if (e != dos::kErrNone) DlgMessageBox(" Error! ", "Could not erase the file " + name.Str() + ".");
}

void DeleteFilesByMask(const rtl::ShortString& mask, std::uint8_t attributes, const FileNameReceiver& receiver) {
  const std::string m = mask.Str();
  // The directory part: up to the last backslash, or the drive of a mask such as "D:*.TMP"
  // (else the names found there would be erased on the current drive).
  std::size_t slash = m.find_last_of('\\');
  if (slash == std::string::npos && m.size() >= 2 && m[1] == ':') slash = 1;
  // Found names are joined to this directory: C:\TMP\*.BAK has its last backslash at index 6 and
  // gives C:\TMP\.
  const std::string dir = slash == std::string::npos ? std::string() : m.substr(0, slash + 1);
  dos::FindData found;
  for (dos::DosError e = dos::FindFirst(m, attributes, found); e == dos::kErrNone; e = dos::FindNext(found)) {
    // Directories match a search that asks for them, but only files are erased.
    if ((found.attributes & dos::kAttrDirectory) != 0) continue;
    const std::string full = dir + found.name;
    dos::DosError d = dos::SetAttributes(full, 0);
    if (d == dos::kErrNone) d = dos::Delete(full);
    if (d != dos::kErrNone) {
      DlgMessageBox(" Error! ", "Could not delete the file " + full + ".");
    } else if (receiver) {
      receiver(rtl::ShortString(full));
    }
  }
}

dos::DosError ReadWholeFile(std::string_view path, std::uint8_t shareMode, std::size_t maxBytes, std::string& out,
                            bool* opened) {
  if (opened != nullptr) *opened = false;
  dos::Handle h = 0;
  if (const dos::DosError e = dos::Open(path, dos::kOpenRead | shareMode, h); e != dos::kErrNone) return e;
  if (opened != nullptr) *opened = true;
  out.clear();
  std::uint8_t buf[4096];
  dos::DosError result = dos::kErrNone;
  while (out.size() < maxBytes) {
    std::size_t n = 0;
    if (const dos::DosError e = dos::Read(h, buf, n); e != dos::kErrNone) {
      // Leaves the loop rather than the function, so that the handle is still closed.
      result = e;
      break;
    }
    if (n == 0) break;
    // Keeps to the limit when the last block goes past it: with maxBytes 5000 and full blocks,
    // 4096 bytes come first and 904 of the next block are added.
    out.append(reinterpret_cast<const char*>(buf), std::min(n, maxBytes - out.size()));
  }
  (void)dos::Close(h);
  return result;
}

std::uint32_t FileSizeByName(const rtl::ShortString& name) {
  dos::FindData found;
  lastDosError = dos::FindFirst(name.View(), dos::kAttrArchive, found);
  // An empty file gives 0 too; LastDosError tells it from a missing one.
  return lastDosError == dos::kErrNone ? found.size : 0;
}

dos::DosError LastDosError() { return lastDosError; }

void ShortenFileName(rtl::ShortString& name) {
  // given looks into name, so name may be assigned only after the last use of given.
  const std::string_view given = name.View();
  std::string full = dos::FExpand(given);
  // A name that ends in a separator (or is a bare drive) has no name part.
  const bool dirOnly = given.empty() || given.back() == '\\' || given.back() == '/' ||
                       (given.size() == 2 && given[1] == ':');
  // Without the backslash the last directory would pass for a file name: D: may expand to D:\DOCS,
  // and DOCS would be taken as the name part.
  if (dirOnly && (full.empty() || full.back() != '\\')) full += '\\';
  const std::size_t slash = full.find_last_of('\\');
  const std::string dir = slash == std::string::npos ? full + "\\" : full.substr(0, slash + 1);
  const std::string part = slash == std::string::npos ? std::string() : full.substr(slash + 1);
  if (part.empty()) {
    name = std::string_view(dir);
    return;
  }
  const std::size_t dot = part.find('.');
  // C:\DOCS\LONGFILENAME.TEXT comes out as C:\DOCS\LONGFILE.TEX. Without a dot, the first substr
  // takes the whole part.
  const std::string base = part.substr(0, dot).substr(0, 8);
  const std::string ext = dot == std::string::npos ? std::string() : part.substr(dot + 1).substr(0, 3);
  name = std::string_view(dir + base + "." + ext);
}

void FlushKey() { (void)kit::ReadKeyIfWaiting(); }

void HaltProgram(int exitCode) {
  ScreenFillChar(' ', 7, 0);
  SetTextColors(7, 0);
  // ClrScr clears the current window in the current colours, so both are set first.
  screen::TextWindow(1, 1, kit::ScreenCols(), kit::ScreenRows());
  screen::ClrScr();
  kit::NormalCursor();
  rtl::Halt(exitCode);
}

}  // namespace lettrium::common
