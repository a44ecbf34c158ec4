// tests/support/zip_builder.h: ZIP archives built byte by byte for the ZIP reader's tests and
// benchmark: members stored or deflated, with any header field set on purpose to a wrong value.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lettrium::zip::test {

using Bytes = std::vector<std::uint8_t>;

Bytes RawDeflate(std::span<const std::uint8_t> data);   // raw deflate (no zlib header), level 6
std::uint32_t Crc(std::span<const std::uint8_t> data);

// One member of a built archive; the fields left unset follow from the data.
struct BuildMember {
  std::string name;
  Bytes data;                  // the stored bytes (already compressed for other methods)
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::optional<std::uint32_t> crc;     // default: CRC of data (right for stored)
  std::optional<std::uint32_t> usize;   // default: data size
  std::optional<std::uint32_t> csize;   // default: data size
  std::optional<std::string> localName; // default: name
  std::optional<std::uint16_t> localMethod;
  std::optional<std::uint32_t> localOffset;   // in the central header
  std::uint16_t madeBy = 20;             // DOS host, version 2.0
  std::uint32_t external = 0;
  Bytes centralExtra, localExtra;
};

struct BuildOptions {
  Bytes prefix;                 // bytes before the archive (a stub)
  std::string comment;
  bool offsetsIncludePrefix = true;
  std::optional<std::uint16_t> entries;   // both entry counts
  std::optional<std::uint16_t> diskNumber;
  bool zip64Locator = false;
};

Bytes BuildZip(const std::vector<BuildMember>& members, const BuildOptions& options = {});

// A deflated member with the right CRC and sizes.
BuildMember Deflated(const std::string& name, std::span<const std::uint8_t> data);

}  // namespace lettrium::zip::test
