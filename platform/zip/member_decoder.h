// platform/zip/member_decoder.h: decoding one member's data by its method.
#pragma once

#include <cstdint>

#include "platform/zip/byte_streams.h"

namespace lettrium::zip {

// The compression methods this library decodes.
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodShrunk = 1;
constexpr std::uint16_t kMethodReduced1 = 2;   // ... kMethodReduced1 + 3: factor 4
constexpr std::uint16_t kMethodImploded = 6;
constexpr std::uint16_t kMethodDeflated = 8;

// General-purpose flag bits a reader looks at.
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagImplode8k = 0x0002;
constexpr std::uint16_t kFlagImplode3Trees = 0x0004;
constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
constexpr std::uint16_t kFlagPatched = 0x0020;
constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
constexpr std::uint16_t kFlagMaskedHeaders = 0x2000;

bool IsSupportedMethod(std::uint16_t method);

// Decodes `csize` bytes of `in` by `method` (and, for implode, `flags`) into exactly `usize`
// bytes to `out`. Statuses as in legacy_decoders.h and inflate.h; a stored member whose sizes
// differ gives kSizeMismatch; an unsupported method kUnknownMethod. No CRC check here.
ZipStatus DecodeMember(std::uint16_t method, std::uint16_t flags, InputStream& in,
                       std::uint64_t csize, std::uint64_t usize, OutputSink& out);

}  // namespace lettrium::zip
