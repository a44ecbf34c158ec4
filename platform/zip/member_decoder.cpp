// platform/zip/member_decoder.cpp: the method dispatch, and stored members.
#include "platform/zip/member_decoder.h"

#include <algorithm>

#include "platform/heap/heap.h"

#include "platform/zip/inflate.h"
#include "platform/zip/legacy_decoders.h"

namespace lettrium::zip {
namespace {

// Routes a member's bytes to the decoder for its method and hands that decoder's status back
// unchanged. Stored members are copied here block by block through one heap buffer, so memory
// stays fixed whatever their size.
constexpr std::size_t kCopyBytes = 65536;

ZipStatus CopyStored(InputStream& in, std::uint64_t size, OutputSink& out) {
  heap::Block buf(kCopyBytes);
  if (!buf.Ok()) return ZipStatus::kOutOfMemory;
  while (size > 0) {
    std::size_t got = 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyBytes, size));
    if (ZipStatus s = in.Read(buf.Data(), want, got); s != ZipStatus::kOk) return s;
    // No bytes while some are still due means the source ran out; without this exit `size` would
    // stop shrinking and the loop would never end.
    if (got == 0) return ZipStatus::kDataEndsEarly;
    if (ZipStatus s = out.Write({buf.Data(), got}); s != ZipStatus::kOk) return s;
    size -= got;
  }
  return ZipStatus::kOk;
}

}  // namespace

bool IsSupportedMethod(std::uint16_t method) {
  // Covers 0 to 6 and 8, so 7 is refused; keep it in step with the cases in DecodeMember.
  return method <= kMethodImploded || method == kMethodDeflated;
}

ZipStatus DecodeMember(std::uint16_t method, std::uint16_t flags, InputStream& in,
                       std::uint64_t csize, std::uint64_t usize, OutputSink& out) {
  switch (method) {
    case kMethodStored:
      // Checked before any read, so a mismatch writes nothing, and one size then serves for both
      // input and output.
      if (csize != usize) return ZipStatus::kSizeMismatch;
      return CopyStored(in, usize, out);
    case kMethodShrunk:
      return Unshrink(in, csize, usize, out);
    case kMethodReduced1:
    case kMethodReduced1 + 1:
    case kMethodReduced1 + 2:
    case kMethodReduced1 + 3:
      return Unreduce(method - kMethodReduced1 + 1, in, csize, usize, out);
    case kMethodImploded:
      return Explode((flags & kFlagImplode8k) != 0, (flags & kFlagImplode3Trees) != 0, in, csize,
                     usize, out);
    case kMethodDeflated:
      return Inflate(in, csize, usize, out);
    default:
      return ZipStatus::kUnknownMethod;
  }
}

}  // namespace lettrium::zip
