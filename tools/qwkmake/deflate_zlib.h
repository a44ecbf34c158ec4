// tools/qwkmake/deflate_zlib.h: raw deflate and CRC-32 for the packet maker's ZIP writer and the
// tests' ZIP builder.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace lettrium::qwkmake {

// The raw deflate stream (no zlib header) of `data`, at the default level.
std::vector<std::uint8_t> RawDeflate(std::span<const std::uint8_t> data);
std::uint32_t Crc32(std::span<const std::uint8_t> data);

}  // namespace lettrium::qwkmake
