// common/file_routines.cpp
#include "common/file_routines.h"

#include <string>

#include "common/path_helpers.h"
#include "platform/dos/dos.h"

namespace lettrium::common {

namespace {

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
    const char letter = static_cast<char>(p.Char(1) & ~0x20);
    if (letter < 'A' || letter > 'Z' || !dos::IsDriveMapped(letter)) return false;
    otherDrive = static_cast<std::uint8_t>(letter - 'A');
    if (otherDrive != firstDrive) {
      dos::SetCurrentDrive(otherDrive);
      if (dos::GetCurrentDrive() != otherDrive) {
        (void)dos::ChangeDir(firstDir);
        return false;
      }
      otherDir = CurrentDirOf(otherDrive);
    }
  }

  // A bare "C:" names the drive's current directory, which exists.
  const bool exists = p.Length() == 2 && p.Char(2) == ':' ? true
                                                          : dos::ChangeDir(p.View()) == dos::kErrNone;
  if (otherDrive != firstDrive) (void)dos::ChangeDir(otherDir);
  dos::SetCurrentDrive(firstDrive);
  (void)dos::ChangeDir(firstDir);
  return exists;
}

}  // namespace lettrium::common
