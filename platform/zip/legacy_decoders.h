// platform/zip/legacy_decoders.h: decoders of the shrunk, reduced and imploded ZIP methods.
//
// Each reads at most `csize` bytes from `in` and writes exactly `usize` bytes to `out`, or stops
// with a status: kDataEndsEarly when the stream runs out (also when its last code needed bits
// that are not there), kBadData for codes the method cannot produce, kExpandsPastSize for a
// string or copy that would pass `usize`, and the sink's or the stream's own failure. Copies
// from before the start of the output read zero bytes, as these methods' windows start zeroed.
// Memory is fixed per decoder (dictionaries, trees, a 64 KiB output ring), whatever the sizes.
#pragma once

#include <cstdint>

#include "platform/zip/byte_streams.h"

namespace lettrium::zip {

// Method 1: LZW with partial clearing, codes of 9 to 13 bits.
ZipStatus Unshrink(InputStream& in, std::uint64_t csize, std::uint64_t usize, OutputSink& out);

// Methods 2 to 5: reduce with compression factor 1 to 4 (method - 1).
ZipStatus Unreduce(int factor, InputStream& in, std::uint64_t csize, std::uint64_t usize,
                   OutputSink& out);

// Method 6: implode with a 4K or 8K dictionary and two or three Shannon-Fano trees (general
// purpose flag bits 1 and 2).
ZipStatus Explode(bool dict8k, bool literalTree, InputStream& in, std::uint64_t csize,
                  std::uint64_t usize, OutputSink& out);

}  // namespace lettrium::zip
