// platform/zip/inflate.h: method 8 (deflate) through zlib's raw inflate, and the ZIP CRC-32.
//
// These are the only zlib users; zlib itself stays inside inflate_zlib.cpp.
#pragma once

#include <cstdint>
#include <span>

#include "platform/zip/byte_streams.h"

namespace lettrium::zip {

// Decodes a raw deflate stream of `csize` bytes to exactly `usize` bytes: kDataEndsEarly when
// the input runs out first, kSizeMismatch when the stream ends short of `usize`,
// kExpandsPastSize when it would pass it (nothing past `usize` reaches `out`),
// kCopyBeforeStart for a distance before the start of the output, kBadData for other damage.
ZipStatus Inflate(InputStream& in, std::uint64_t csize, std::uint64_t usize, OutputSink& out);

// The running CRC-32 (reflected 0xEDB88320, as ZIP uses it); start with crc = 0.
std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes);

}  // namespace lettrium::zip
