// tests/fuzz/fuzz_input.h: the input form of the decoder fuzz targets.
//
// Either a ZIP local header followed by data (so that the fixture archives serve as seeds):
// method, flags and uncompressed size come from the header, the data is the rest of the input;
// or three parameter bytes (flags, then the uncompressed size as u16, little-endian) and the
// stream. The size is capped, so that one input never runs long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/zip/byte_streams.h"

namespace lettrium::zip::fuzz {

struct DecoderInput {
  std::uint16_t method = 0;    // 0 when the input gave none
  std::uint16_t flags = 0;
  std::uint64_t usize = 0;
  std::span<const std::uint8_t> stream;
};

inline DecoderInput ParseDecoderInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint64_t kMaxOutput = 1u << 20;
  DecoderInput in;
  auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8); };
  if (size >= 30 && data[0] == 'P' && data[1] == 'K' && data[2] == 3 && data[3] == 4) {
    in.flags = u16(6);
    in.method = u16(8);
    const std::uint64_t usize = static_cast<std::uint64_t>(u16(22)) | static_cast<std::uint64_t>(u16(24)) << 16;
    in.usize = usize < kMaxOutput ? usize : kMaxOutput;
    const std::size_t start = 30 + static_cast<std::size_t>(u16(26)) + u16(28);
    if (start <= size) in.stream = {data + start, size - start};
    return in;
  }
  if (size < 3) return in;
  in.flags = data[0];
  in.usize = u16(1);
  in.stream = {data + 3, size - 3};
  return in;
}

// Swallows the output.
class NullSink final : public OutputSink {
 public:
  ZipStatus Write(std::span<const std::uint8_t>) override { return ZipStatus::kOk; }
};

}  // namespace lettrium::zip::fuzz
