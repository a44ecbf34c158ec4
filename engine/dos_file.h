// engine/dos_file.h: the engine's file layer over the DOS services.
//
// Every file access of the engine goes through here; DOS error codes become engine codes once,
// in this unit: 3 -> 9900, 4 -> 9901, 2 -> 9903, 6 -> 9904, 12 -> 9908 (open), anything else
// 10140; a short read is 10070, a short write (disk full) 10075, a critical error 10110. The
// first failing DOS call after a clear is recorded (IsamDosError / IsamDosFunction).
//
// Positions are byte offsets; a transfer that would reach past 2^31 - 1 bytes is refused (10075
// for writes, 10070 for reads) rather than wrapped onto the start of the file.
// A failed operation leaves the file record as it was (a failed close keeps the handle).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/isam_error.h"

namespace lettrium::engine {

inline constexpr std::size_t kMaxFileNameLen = 64;
inline constexpr std::size_t kMaxFileBlockNameLen = 192;
inline constexpr std::int64_t kMaxFilePos = 0x7FFFFFFF;

struct DosFileRec {
  int handle = -1;     // -1: closed
  std::string name;    // at most 64 characters
  bool cached = false; // the record cache may hold blocks of it (engine/record_cache.h)
  std::uint32_t opening = 0;   // a number of its own for each create or open
  bool IsOpen() const { return handle != -1; }
};

// Stores the name; a name longer than 64 characters is refused with 9900 (cutting it would
// name another file).
IsamCode FileInit(DosFileRec& file, std::string_view name);

bool FileExists(std::string_view name);
IsamCode FileCreate(DosFileRec& file);
// Creates the file only when it does not exist; `existed` (and no handle) when it does, so
// that two stations making one file at once never cut each other's.
IsamCode FileCreateNew(DosFileRec& file, bool& existed);
// Not shared: deny read and write to others; shared: deny none.
IsamCode FileOpen(DosFileRec& file, bool shared, bool readOnly);
IsamCode FileClose(DosFileRec& file);
IsamCode FileDelete(const DosFileRec& file);
IsamCode FileSize(DosFileRec& file, std::int64_t& length);
// Reads exactly count bytes at pos; fewer is 10070.
IsamCode ReadAt(DosFileRec& file, std::int64_t pos, void* buffer, std::size_t count);
// Reads up to count bytes at pos; `got` says how many the file held there.
IsamCode ReadUpTo(DosFileRec& file, std::int64_t pos, void* buffer, std::size_t count, std::size_t& got);
// Writes count bytes at pos; fewer is 10075. A count of 0 cuts the file at pos.
IsamCode WriteAt(DosFileRec& file, std::int64_t pos, const void* buffer, std::size_t count);
IsamCode ZeroFill(DosFileRec& file, std::int64_t pos, std::int64_t count);
// Commits the file's buffers to the disk.
IsamCode FileFlush(DosFileRec& file);

// Removes blanks; "data;index" names the two files apart (the index name ends at a second
// ";"), else both are the whole name.
void SplitFileBlockName(std::string_view name, std::string& dataName, std::string& indexName);
// Replaces the extension after the last '.' not followed by '\', else appends '.' + ext.
std::string ForceExtension(std::string_view name, std::string_view ext);
// Whether a file name has a name before its extension ("A.DAT", not ".DAT", "C:\DB\" or "").
bool HasBaseName(std::string_view file);

// Milliseconds since midnight.
std::uint32_t ClockMs();
// Waits ms milliseconds (at most one hour).
void IsamDelay(std::int32_t ms);

}  // namespace lettrium::engine
