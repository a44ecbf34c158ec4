// platform/dos/dos_state.h: state the DOS world's units share (not for use above platform/dos).
//
// The drive table: per letter the mapped host directory ("" when unmapped, no trailing "/"
// except for the host root) and the current directory in DOS form ("\" or "\DIR\SUB", upper
// case, never a trailing "\" below the root).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

namespace lettrium::dos::detail {

struct DriveTable {
  std::array<std::string, 26> roots;
  std::array<std::string, 26> currentDirs;
  std::uint8_t currentDrive = 2;   // from 0 (A:)
};

// Configured from LETTRIUM_DRIVES on first use.
DriveTable& Drives();
DosError& EnvironmentError();   // what reading LETTRIUM_DRIVES gave

// The device a last path component names, with the printer port (0..2) for kPrinter.
DeviceKind DeviceOf(std::string_view component, int& port);

char UpperAscii(char c);
std::string UpperAscii(std::string_view s);
bool EqualNoCase(std::string_view a, std::string_view b);

// A DOS path taken apart: drive (0 A:), components from the root with "." and ".." folded
// (names as given; those from the current directory upper case).
struct SplitPath {
  std::uint8_t drive = 0;
  std::vector<std::string> components;
};
SplitPath Split(std::string_view path);
std::string JoinDos(std::uint8_t drive, const std::vector<std::string>& components);
std::string JoinHost(const std::string& dir, const std::string& name);

// 32 when any open of the file, in this process or another, is in place (as SHARE refused
// to delete or rename an open file), else 0.
DosError CheckNotOpen(const std::string& hostPath);

// Our own changes to a host directory, so that the listings kept for case-blind look-ups
// (dos_path.cpp) stay true without listing the directory again. Call after the change.
void NoteEntryAdded(const std::string& hostPath);
void NoteEntryRemoved(const std::string& hostPath);
void NoteEntryRenamed(const std::string& from, const std::string& to);

// Puts the host file `from` (a file, checked by the caller) under the resolved DOS path `dst`
// that the caller wrote as `to`: over a file that stands there (refused as Delete refuses it:
// read-only 5, open 32), in one host rename; the name as written. A device or directory 5.
DosError MoveOver(const std::string& from, const ResolvedPath& dst, std::string_view to);

// Attributes of a host entry as DOS shows them.
std::uint8_t AttributesOf(const std::string& name, const HostStat& st);

}  // namespace lettrium::dos::detail
