// platform/zip/zip_status.cpp: texts of the ZIP library's status codes.
#include "platform/zip/zip_status.h"

namespace lettrium::zip {

// The switch covers every enumerator and has no default label, so a compiler that warns about
// unhandled enumerators points at a status added without a text. The cases return string literals,
// so the view stays valid for the whole run and the caller needs no copy.
std::string_view ZipStatusText(ZipStatus status) {
  switch (status) {
    // Success has a text too, so a caller may pass on a status without testing it first.
    case ZipStatus::kOk: return "No error.";
    case ZipStatus::kNameTooLong: return "Archive name too long.";
    case ZipStatus::kArchiveNotFound: return "Archive not found.";
    case ZipStatus::kReadError: return "Error reading the archive.";
    case ZipStatus::kNotZip: return "Not a ZIP archive.";
    case ZipStatus::kBadDirectory: return "Archive directory damaged.";
    case ZipStatus::kMultiDisk: return "Multi-disk archives are not supported.";
    // Worded for both uses of the code: Open refusing a whole archive and a single member being
    // refused.
    case ZipStatus::kZip64: return "ZIP64 not supported.";
    case ZipStatus::kOverlap: return "Archive members overlap.";
    case ZipStatus::kBadLocalHeader: return "Member header damaged.";
    case ZipStatus::kHeaderMismatch: return "Member header does not match the directory.";
    case ZipStatus::kUnsafeName: return "Unsafe member name refused.";
    case ZipStatus::kDuplicateName: return "Duplicate member name refused.";
    case ZipStatus::kEncrypted: return "Encrypted member not supported.";
    case ZipStatus::kUnknownMethod: return "Unknown compression method.";
    case ZipStatus::kBadCrc: return "CRC error.";
    case ZipStatus::kSizeMismatch: return "Member size does not match its data.";
    case ZipStatus::kDataEndsEarly: return "Compressed data ends early.";
    case ZipStatus::kBadData: return "Compressed data damaged.";
    case ZipStatus::kCopyBeforeStart: return "Compressed data refers before the start of the member.";
    case ZipStatus::kExpandsPastSize: return "Member expands past its stated size.";
    case ZipStatus::kDiskFull: return "Disk full.";
    case ZipStatus::kWriteError: return "Error writing the output file.";
    case ZipStatus::kCreateError: return "Could not create the output file.";
    case ZipStatus::kStopped: return "Extraction stopped.";
    case ZipStatus::kNotOpen: return "No archive open.";
    case ZipStatus::kOutOfMemory: return "Not enough memory.";
    case ZipStatus::kBadMask: return "Invalid file mask.";
    case ZipStatus::kOpenFailed: return "Could not open the archive.";
  }
  // Reached only by a number that is no enumerator, such as static_cast<ZipStatus>(99), which the
  // fixed 16-bit underlying type can hold.
  return "Unknown ZIP status.";
}

}  // namespace lettrium::zip
