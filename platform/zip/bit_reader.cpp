// platform/zip/bit_reader.cpp: refilling the bit buffer.
#include "platform/zip/bit_reader.h"

namespace lettrium::zip {

BitReader::BitReader(InputStream& in, std::uint64_t csize)
    : in_(in), chunk_(kChunkBytes), limitBits_(csize * 8) {}

void BitReader::Refill() {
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
