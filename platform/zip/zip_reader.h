// platform/zip/zip_reader.h: the central directory of a ZIP archive and decoding its members.
//
// Works on any RandomAccessFile, so the same code serves the DOS-file archive, the tests and the
// fuzz targets. Layout read (little-endian throughout):
//
//   end of central directory: 22 bytes + comment, within the last 22 + 65,535 bytes
//     0 u32 50 4B 05 06 | 4 u16 this disk | 6 u16 directory's disk | 8 u16 entries here
//     10 u16 entries in all | 12 u32 directory size | 16 u32 directory offset | 20 u16 comment
//   central header: 46 bytes + name + extra + comment
//     0 u32 50 4B 01 02 | 4 u16 made by | 6 u16 needed | 8 u16 flags | 10 u16 method
//     12 u16 time | 14 u16 date | 16 u32 CRC-32 | 20 u32 csize | 24 u32 usize | 28 u16 name len
//     30 u16 extra len | 32 u16 comment len | 34 u16 disk | 36 u16 internal | 38 u32 external
//     42 u32 local header offset
//   local header: 30 bytes + name + extra, then the data
//     0 u32 50 4B 03 04 | 4 u16 needed | 6 u16 flags | 8 u16 method | 10 u16 time | 12 u16 date
//     14 u32 CRC-32 | 18 u32 csize | 22 u32 usize | 26 u16 name len | 28 u16 extra len
//
// What Open refuses as a whole (a status, no members): no end record (kNotZip), a directory that
// does not lie inside the file or does not parse to its stated size (kBadDirectory), several
// disks (kMultiDisk), ZIP64 markers in the end record (kZip64), members whose byte ranges
// overlap each other (kOverlap: the overlapping-member bomb). What it refuses per member (kept
// in Member::problem; the other members stay usable): a damaged local header, a local header
// that disagrees with the directory, data reaching into the directory, an unsafe or duplicate
// name, encryption, ZIP64, an unknown method. The directory's CRC and sizes are the truth;
// a decoder never writes past usize nor reads past csize.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/zip/byte_streams.h"

namespace lettrium::zip {

struct Member {
  std::string name;            // as stored, '/' or '\' separated, CP437 or UTF-8
  std::string dosName;         // the upper-case 8.3 name it is written under; empty: none
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t dosTime = 0;
  std::uint16_t dosDate = 0;
  std::uint32_t crc = 0;
  std::uint64_t csize = 0;
  std::uint64_t usize = 0;
  std::uint64_t localOffset = 0;
  std::uint64_t dataOffset = 0;   // valid when problem is kOk
  bool isDirectory = false;       // a directory entry or volume label: nothing to extract
  ZipStatus problem = ZipStatus::kOk;   // why this member cannot be extracted
};

// Checks a stored member name and gives the DOS name it is written under: the last component
// in 8.3 form, upper case. kUnsafeName for an empty name, a control byte, a leading '/' or '\',
// a drive, a ".." component, a character DOS names cannot hold, or a DOS device name; `dosName`
// is still set when a last component can be formed, so that masks can be compared.
ZipStatus CheckMemberName(std::string_view name, std::string& dosName);

class ZipReader {
 public:
  ZipReader() = default;
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // Reads the directory of `file`, which must outlive the reader's use. On failure no members.
  ZipStatus Open(RandomAccessFile& file);
  const std::vector<Member>& Members() const { return members_; }
  // Forgets the file and the members.
  void Clear();

  // Decodes member `index` into `out`, then checks its CRC-32: member problems as above,
  // decoder statuses (member_decoder.h), kBadCrc; kNotOpen when no open archive has that
  // member.
  ZipStatus Decode(std::size_t index, OutputSink& out);

 private:
  ZipStatus ReadEndRecord(std::uint64_t& cdStart, std::uint64_t& cdSize, std::uint64_t& count);
  ZipStatus ReadCentralDirectory(std::uint64_t cdStart, std::uint64_t cdSize, std::uint64_t count);
  ZipStatus CheckLocalHeaders(std::uint64_t cdStart);
  void CheckNames();

  RandomAccessFile* file_ = nullptr;
  std::vector<Member> members_;
  std::uint64_t delta_ = 0;   // bytes prepended before the archive (a self-extracting stub)
};

}  // namespace lettrium::zip
