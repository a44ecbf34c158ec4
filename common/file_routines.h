// common/file_routines.h: thin routines over the DOS file and directory services.
//
// File operations run with I/O checking off: each result code is tested, and a failure is
// either returned (a Boolean, a size of 0) or shown in a " Error! " box, after which the
// caller goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/rtl/pstring.h"

namespace lettrium::common {

// True when path names an existing directory. The current drive and the current directories
// of every drive are left as they were.
bool DirectoryExists(const rtl::ShortString& path);

// Changes the current directory; a leading "X:" first selects that drive. True when it worked.
bool ChangeDir(const rtl::ShortString& path);
// Removes an empty directory; true when it worked.
bool RemoveDir(const rtl::ShortString& path);

// Closes the file; on failure " Error! " "Attempt to close file failed!" and false.
bool CloseFileChecked(dos::Handle handle);
// Erases an existing file after clearing its attributes; on failure " Error! " "Could not
// erase the file " + name + ".". An empty name or a missing file does nothing.
void EraseFileChecked(const rtl::ShortString& name);
// Erases every file matching the mask (with its directory) and the attributes; a file that
// cannot be erased gives " Error! " "Could not delete the file " + directory + name + "."; the
// full name of each erased file is handed to the receiver (when there is one).
using FileNameReceiver = std::function<void(const rtl::ShortString& fullName)>;
void DeleteFilesByMask(const rtl::ShortString& mask, std::uint8_t attributes, const FileNameReceiver& receiver);
// Reads the file at `path`, opened for reading in `shareMode`, into `out`: at most `maxBytes`
// of it (the rest is not read), up to the first read that fails. Returns the DOS error of the
// open (`out` untouched) or of that read (`out` holds what came before it), else 0; `opened`,
// when given, tells whether the file could be opened. A failed close loses nothing read and is
// not reported.
dos::DosError ReadWholeFile(std::string_view path, std::uint8_t shareMode, std::size_t maxBytes, std::string& out,
                            bool* opened = nullptr);
// The file's size in bytes, 0 when it is not found; the search's DOS result is kept as
// LastDosError.
std::uint32_t FileSizeByName(const rtl::ShortString& name);
dos::DosError LastDosError();
// The canonical form: full upper-case path, name part cut to 8 characters, extension to 3
// ("DIR\NAME." for a name without extension); a path without name part ends in "\".
void ShortenFileName(rtl::ShortString& name);
// When a key is waiting, reads and drops it.
void FlushKey();
// Plain screen (blanks, light grey on black, normal cursor), then the end of the program with
// the exit code; the exit procedures still run.
[[noreturn]] void HaltProgram(int exitCode);

}  // namespace lettrium::common
