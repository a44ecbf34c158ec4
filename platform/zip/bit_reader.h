// platform/zip/bit_reader.h: the least-significant-bit-first reader of shrink, reduce and implode.
//
// Bits come from byte 0 bit 0 upwards; a field of n bits takes the next n bits, the first being
// its lowest. Past the member's compressed size the reader supplies zero bits, so a decoder may
// peek ahead at the end of a stream, but it counts what was consumed: Overrun() turns true as
// soon as a decoder has taken a bit that is not there, which means the stream ended early.
// The hot calls are inline.
#pragma once

#include <cstdint>
#include "platform/heap/heap.h"
#include "platform/zip/byte_streams.h"

namespace lettrium::zip {

class BitReader {
 public:
  static constexpr std::size_t kChunkBytes = 16384;

  // Reads at most `csize` bytes from `in`. Its buffer comes from the accounting heap: check
  // Allocated() before use.
  BitReader(InputStream& in, std::uint64_t csize);
  BitReader(const BitReader&) = delete;
  BitReader& operator=(const BitReader&) = delete;

  // The next n bits, n from 1 to 24.
  std::uint32_t Bits(int n) {
    if (have_ < n) Refill();
    const std::uint32_t v = static_cast<std::uint32_t>(buf_) & ((1u << n) - 1);
    buf_ >>= n;
    have_ -= n;
    return v;
  }
  // The next 16 bits without consuming them (the first in bit 0).
  std::uint32_t Peek16() {
    if (have_ < 16) Refill();
    return static_cast<std::uint32_t>(buf_) & 0xFFFF;
  }
  // Consumes n bits. REQUIRES: a Peek16 before it and n <= 16.
  void Skip(int n) {
    buf_ >>= n;
    have_ -= n;
  }
  // A whole byte from the byte stream (the implode trees come before any bit is read).
  // REQUIRES: no bits taken yet, or only whole bytes.
  std::uint32_t Byte() { return Bits(8); }

  bool Allocated() const { return chunk_.Ok(); }

  // True once more bits were consumed than the stream holds, or reading it failed.
  bool Overrun() const { return padBytes_ != 0 && ConsumedBits() > limitBits_; }
  ZipStatus ReadStatus() const { return status_; }
  // Why decoding stopped once Overrun(): the read error, else kDataEndsEarly.
  ZipStatus OverrunStatus() const { return status_ != ZipStatus::kOk ? status_ : ZipStatus::kDataEndsEarly; }
  // After the last output byte: the read error, kDataEndsEarly when the stream was short of
  // the bits it needed, else kOk (bits left over are padding).
  ZipStatus EndStatus() const {
    if (status_ != ZipStatus::kOk) return status_;
    return ConsumedBits() > limitBits_ ? ZipStatus::kDataEndsEarly : ZipStatus::kOk;
  }
  std::uint64_t ConsumedBits() const { return loadedBytes_ * 8 - static_cast<std::uint64_t>(have_); }

 private:
  void Refill();    // tops buf_ up to at least 57 bits, with zero bytes past the end

  InputStream& in_;
  std::uint64_t buf_ = 0;
  int have_ = 0;                       // valid bits in buf_
  heap::Block chunk_;
  std::size_t pos_ = 0, len_ = 0;      // chunk_[pos_, len_) not yet in buf_
  bool end_ = false;                   // the stream gave all it has
  std::uint64_t loadedBytes_ = 0;      // bytes moved into buf_, padding included
  std::uint64_t padBytes_ = 0;         // zero bytes supplied past the end
  std::uint64_t limitBits_;            // 8 * csize
  ZipStatus status_ = ZipStatus::kOk;  // first read error
};

}  // namespace lettrium::zip
