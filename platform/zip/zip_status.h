// platform/zip/zip_status.h: the ZIP library's status codes and their texts.
//
// Every call of the library leaves one of these; 0 is success. The numbers are the library's own
// and are shown to the user only through ZipStatusText.
#pragma once

#include <cstdint>
#include <string_view>

namespace lettrium::zip {

enum class [[nodiscard]] ZipStatus : std::int16_t {
  kOk = 0,
  kNameTooLong = 1,         // archive file name longer than 79 characters
  kArchiveNotFound = 2,     // the archive file could not be opened
  kReadError = 3,           // reading the archive failed
  kNotZip = 4,              // no end-of-directory record: not a ZIP archive
  kBadDirectory = 5,        // central directory truncated or damaged
  kMultiDisk = 6,           // archive split over several disks
  kZip64 = 7,               // ZIP64 archive or member
  kOverlap = 8,             // members overlap each other or the directory
  kBadLocalHeader = 9,      // local header truncated, missing or damaged
  kHeaderMismatch = 10,     // local header disagrees with the central directory
  kUnsafeName = 11,         // name with a drive, a leading separator, ".." or a bad character
  kDuplicateName = 12,      // a second member writing the same DOS name
  kEncrypted = 13,          // encrypted member
  kUnknownMethod = 14,      // compression method or flag this library does not decode
  kBadCrc = 15,             // CRC-32 of the output differs from the directory's
  kSizeMismatch = 16,       // the data does not have the size the directory gives
  kDataEndsEarly = 17,      // compressed stream ends before the member is complete
  kBadData = 18,            // compressed stream damaged
  kCopyBeforeStart = 19,    // a copy from before the start of the output where the method forbids it
  kExpandsPastSize = 20,    // the stream would write more than the member's stated size
  kDiskFull = 21,           // the output disk is full
  kWriteError = 22,         // writing an output file failed
  kCreateError = 23,        // an output file could not be created
  kStopped = 24,            // the progress procedure asked to stop
  kNotOpen = 25,            // no archive is open
  kOutOfMemory = 26,        // not enough memory for the decoder
  kBadMask = 27,            // an empty or overlong file mask
  kOpenFailed = 28,         // the archive file exists but could not be opened
};

// The text for a status code, for a message box ("Error decompressing QWK files.  " + text).
std::string_view ZipStatusText(ZipStatus status);

}  // namespace lettrium::zip
