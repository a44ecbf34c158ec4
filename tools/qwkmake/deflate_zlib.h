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
// The CRC-32 of the bytes before (`crc`) and `data` after them.
std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> data);

// The same raw deflate stream made piece by piece, for data too large to hold at once: each
// Feed appends the output it gives to `out`; Finish appends the rest. No copies.
class RawDeflater {
 public:
  RawDeflater();
  ~RawDeflater();
  RawDeflater(const RawDeflater&) = delete;
  RawDeflater& operator=(const RawDeflater&) = delete;
  void Feed(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);
  void Finish(std::vector<std::uint8_t>& out);

 private:
  void Run(std::span<const std::uint8_t> data, bool finish, std::vector<std::uint8_t>& out);
  struct Stream;
  Stream* z_;
};

}  // namespace lettrium::qwkmake
