// tools/qwkmake/zip_records.h: the ZIP archive's records written field by field, for the packet
// maker's ZIP writer and the tests' ZIP builder.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace lettrium::qwkmake {

using ZipBytes = std::vector<std::uint8_t>;

// Little-endian 16 and 32 bits (the low bits of `v`).
void PutLe16(ZipBytes& out, std::uint32_t v);
void PutLe32(ZipBytes& out, std::uint32_t v);

// The fields a local header and a central header share.
struct ZipHeader {
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t time = 0;   // DOS time and date
  std::uint16_t date = 0;
  std::uint32_t crc = 0;
  std::uint32_t csize = 0;
  std::uint32_t usize = 0;
  std::string_view name;
  std::span<const std::uint8_t> extra;
};

// A local header (version needed 2.0), its name and extra field.
void PutLocalHeader(ZipBytes& out, const ZipHeader& h);
// A central header (version needed 2.0, no comment, disk 0, no internal attributes), its name
// and extra field.
void PutCentralHeader(ZipBytes& out, const ZipHeader& h, std::uint16_t madeBy, std::uint32_t external,
                      std::uint32_t localOffset);
// The end of central directory record: `entries` both as this disk's and as the total count, the
// directory on disk 0.
void PutEndRecord(ZipBytes& out, std::uint16_t disk, std::uint16_t entries, std::uint32_t cdSize,
                  std::uint32_t cdStart, std::string_view comment);

}  // namespace lettrium::qwkmake
