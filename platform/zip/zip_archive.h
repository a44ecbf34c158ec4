// platform/zip/zip_archive.h: the ZIP library as the import uses it: open an archive by its
// DOS file name, extract the members that match a mask list into the current directory with a
// progress procedure, close; a status after every call.
//
// Output files. A member is written under its DOS name (zip_reader.h: the last component of
// its name in 8.3 form, upper case) in the current DOS directory, and nowhere else: the name
// has no directory part left. When no file has that name yet (the import extracts into a
// directory of its own making) the member is decoded straight into a new file of its name,
// given its date and time, and deleted again when its size or CRC-32 proves wrong or a write
// fails, so that only a sound member stays. When a file of that name stands, it is decoded into
// a temporary file of the current directory ("ZIP" + five hexadecimal digits + ".$$$", the
// first free) and renamed over it only when it proved right (dos::CloseAndReplace), so that the
// old file is never lost to a partial or damaged one; on any failure the temporary file is
// deleted.
//
// Failures. A member that cannot be extracted (its Member::problem, or damage found while
// decoding) is skipped and the others are still extracted; Extract then returns the first such
// status; so does a member that has no name to be written under (an empty name: kUnsafeName),
// whatever the masks. A full disk, a write error, a file that cannot be created and a stop from the
// progress procedure end the extraction at once with their status.
//
// Memory: the directory (and the 64 KiB searched for its end record) plus a fixed amount per
// decoder, from the accounting heap (kOutOfMemory when it cannot hold them), whatever the
// members' sizes. No threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/zip/mask_list.h"
#include "platform/zip/zip_reader.h"

namespace lettrium::zip {

// Called after each output block with the bytes written so far and the total bytes to write
// (over all members the call extracts); false stops the extraction (kStopped).
using ProgressProc = std::function<bool(std::uint64_t written, std::uint64_t total)>;

class ZipArchive {
 public:
  static constexpr std::size_t kMaxNameLen = 79;

  ZipArchive();
  ~ZipArchive();   // closes
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Opens the archive `dosFileName` (at most kMaxNameLen characters, else kNameTooLong) and
  // reads its directory (zip_reader.h). An archive already open is closed first.
  ZipStatus Open(std::string_view dosFileName);
  // Extracts every member whose DOS name matches a mask of `masks` (directory entries never)
  // into the current directory. REQUIRES nothing: without an open archive, kNotOpen.
  ZipStatus Extract(const MaskList& masks, const ProgressProc& progress);
  // Decodes member `index` and checks it as Extract would, writing nothing. An index past the
  // members gives kNotOpen.
  ZipStatus Test(std::size_t index);
  // Closes the archive file. kNotOpen when none is open.
  ZipStatus Close();

  // The status of the last call.
  ZipStatus Status() const { return status_; }
  bool IsOpen() const;
  // The members of the open archive (empty when none is).
  const std::vector<Member>& Members() const { return reader_.Members(); }

 private:
  class DosArchiveFile;
  ZipStatus ExtractMember(const Member& member, std::size_t index, std::uint64_t& written,
                          std::uint64_t total, const ProgressProc& progress);
  ZipStatus Set(ZipStatus s) { return status_ = s; }

  std::unique_ptr<DosArchiveFile> file_;
  ZipReader reader_;
  ZipStatus status_ = ZipStatus::kOk;
};

}  // namespace lettrium::zip
