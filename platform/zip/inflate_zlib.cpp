// platform/zip/inflate_zlib.cpp: deflate and CRC-32 through zlib.
#include "platform/zip/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/heap/heap.h"

namespace lettrium::zip {
namespace {

constexpr std::size_t kInBytes = 16384;
constexpr std::size_t kOutBytes = 65536;

// Owns the z_stream so that every exit path ends it.
struct RawInflater {
  z_stream z{};
  bool live = false;
  ~RawInflater() {
    if (live) inflateEnd(&z);
  }
};

}  // namespace

ZipStatus Inflate(InputStream& in, std::uint64_t csize, std::uint64_t usize, OutputSink& out) {
  RawInflater inf;
  const int init = inflateInit2(&inf.z, -MAX_WBITS);   // raw: no zlib header or trailer
  if (init == Z_MEM_ERROR) return ZipStatus::kOutOfMemory;
  if (init != Z_OK) return ZipStatus::kBadData;
  inf.live = true;

  heap::Block inBuf(kInBytes), outBuf(kOutBytes);
  if (!inBuf.Ok() || !outBuf.Ok()) return ZipStatus::kOutOfMemory;
  std::uint64_t inLeft = csize;
  std::uint64_t written = 0;
  bool inputEnded = false;
  for (;;) {
    if (inf.z.avail_in == 0 && !inputEnded) {
      std::size_t got = 0;
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kInBytes, inLeft));
      if (ZipStatus s = in.Read(inBuf.Data(), want, got); s != ZipStatus::kOk) return s;
      inLeft -= got;
      if (got == 0) inputEnded = true;
      inf.z.next_in = inBuf.Data();
      inf.z.avail_in = static_cast<uInt>(got);
    }
    // Room for one byte past the stated size, so that a stream that goes on is caught.
    const std::uint64_t room = std::min<std::uint64_t>(kOutBytes, usize - written + 1);
    inf.z.next_out = outBuf.Data();
    inf.z.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&inf.z, Z_NO_FLUSH);
    const std::uint64_t produced = room - inf.z.avail_out;
    if (produced > 0) {
      const std::uint64_t keep = std::min<std::uint64_t>(produced, usize - written);
      if (keep > 0) {
        if (ZipStatus s = out.Write({outBuf.Data(), static_cast<std::size_t>(keep)}); s != ZipStatus::kOk) return s;
        written += keep;
      }
      if (keep < produced) return ZipStatus::kExpandsPastSize;
    }
    if (rc == Z_STREAM_END) {
      return written == usize ? ZipStatus::kOk : ZipStatus::kSizeMismatch;
    }
    if (rc == Z_DATA_ERROR) {
      const bool tooFar = inf.z.msg != nullptr && std::strcmp(inf.z.msg, "invalid distance too far back") == 0;
      return tooFar ? ZipStatus::kCopyBeforeStart : ZipStatus::kBadData;
    }
    if (rc == Z_MEM_ERROR) return ZipStatus::kOutOfMemory;
    if (rc == Z_NEED_DICT || rc == Z_STREAM_ERROR) return ZipStatus::kBadData;
    // Z_OK or Z_BUF_ERROR. With no output made and no input left nothing more can come;
    // no progress with input still there cannot happen on a sound stream.
    if (produced == 0) {
      if (inf.z.avail_in == 0 && inputEnded) return ZipStatus::kDataEndsEarly;
      if (rc == Z_BUF_ERROR && inf.z.avail_in != 0) return ZipStatus::kBadData;
    }
  }
}

std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  // zlib takes the length as uInt; feed large spans in pieces.
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  while (n > 0) {
    const uInt piece = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
    crc = static_cast<std::uint32_t>(crc32(crc, p, piece));
    p += piece;
    n -= piece;
  }
  return crc;
}

}  // namespace lettrium::zip
