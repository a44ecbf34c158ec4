// tools/qwkmake/deflate_zlib.cpp: the one file of the packet maker that includes zlib.
#include "tools/qwkmake/deflate_zlib.h"

#include <zlib.h>

namespace lettrium::qwkmake {

// Compresses bytes to raw deflate data and computes CRC-32 through zlib, either in one call or
// piece by piece. RawDeflater keeps one zlib stream from construction to destruction; Feed and
// Finish both go through Run, which appends whatever output is ready.
std::vector<std::uint8_t> RawDeflate(std::span<const std::uint8_t> data) {
  z_stream z{};
  // The negative window size is what makes zlib leave out its header and trailer.
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // Room for the worst case lets a single Z_FINISH call complete the stream.
  std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::uint32_t Crc32(std::span<const std::uint8_t> data) {
  return static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> data) {
  return static_cast<std::uint32_t>(crc32(crc, data.data(), static_cast<uInt>(data.size())));
}

// Defined here so that the header needs no zlib type.
struct RawDeflater::Stream {
  z_stream z{};
};

RawDeflater::RawDeflater() : z_(new Stream) {
  deflateInit2(&z_->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
}

RawDeflater::~RawDeflater() {
  deflateEnd(&z_->z);
  delete z_;
}

void RawDeflater::Feed(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) { Run(data, false, out); }
// Ends the stream, so no Feed may follow it.
void RawDeflater::Finish(std::vector<std::uint8_t>& out) { Run({}, true, out); }

void RawDeflater::Run(std::span<const std::uint8_t> data, bool finish, std::vector<std::uint8_t>& out) {
  z_stream& z = z_->z;
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  std::uint8_t buffer[16384];
  int r = Z_OK;
  do {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    r = deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
    // A full buffer may mean more output is waiting, so the loop goes round again; when finishing,
    // it runs until zlib reports the stream's end.
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  } while (z.avail_out == 0 || (finish && r != Z_STREAM_END));
}

}  // namespace lettrium::qwkmake
