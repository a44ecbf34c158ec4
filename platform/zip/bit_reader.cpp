// platform/zip/bit_reader.cpp: refilling the bit buffer.
#include "platform/zip/bit_reader.h"

namespace lettrium::zip {

BitReader::BitReader(InputStream& in, std::uint64_t csize)
    : in_(in), chunk_(kChunkBytes), limitBits_(csize * 8) {}

void BitReader::Refill() {
  // Whole bytes at once while eight are at hand (little-endian, as the stream is).
  if (len_ - pos_ >= 8) {
    std::uint64_t word = 0;
    for (int i = 7; i >= 0; --i) word = word << 8 | chunk_.Data()[pos_ + static_cast<std::size_t>(i)];
    const int take = (63 - have_) >> 3;
    buf_ |= (take == 8 ? word : word & ((std::uint64_t{1} << (take * 8)) - 1)) << have_;
    pos_ += static_cast<std::size_t>(take);
    loadedBytes_ += static_cast<std::uint64_t>(take);
    have_ += take * 8;
    return;
  }
  while (have_ <= 56) {
    if (pos_ == len_ && !end_) {
      std::size_t got = 0;
      const ZipStatus s = chunk_.Ok() ? in_.Read(chunk_.Data(), kChunkBytes, got) : ZipStatus::kOutOfMemory;
      if (s != ZipStatus::kOk) {
        if (status_ == ZipStatus::kOk) status_ = s;
        // A read error ends the data here: the decoder overruns and stops at once.
        limitBits_ = 0;
        got = 0;
      }
      pos_ = 0;
      len_ = got;
      if (got == 0) end_ = true;
    }
    if (pos_ < len_) {
      buf_ |= static_cast<std::uint64_t>(chunk_.Data()[pos_++]) << have_;
    } else {
      ++padBytes_;   // a zero byte past the end
    }
    have_ += 8;
    ++loadedBytes_;
  }
}

}  // namespace lettrium::zip
