// platform/zip/unreduce.cpp: methods 2 to 5, reduce (follower sets and LZ77 behind an escape).
//
// The outer layer turns bits into bytes through per-byte follower sets (read for 255 down to 0
// at the start of the stream); the inner layer turns those bytes into output: 144 (DLE) escapes
// a match, 144 0 is a literal 144. The compression factor only changes how the escaped byte
// splits into length and high distance bits.
#include "platform/zip/legacy_decoders.h"

#include "platform/zip/bit_reader.h"
#include "platform/zip/heap_state.h"
#include "platform/zip/out_window.h"

namespace lettrium::zip {
namespace {

constexpr std::uint32_t kDle = 144;
constexpr std::uint32_t kMaxFollowers = 32;

struct FollowerSets {
  std::uint8_t count[256];
  std::uint8_t indexBits[256];
  std::uint8_t byte[256][kMaxFollowers];
};

// Bits needed to write n - 1, at least 1.
int IndexBits(std::uint32_t n) {
  int bits = 1;
  while ((1u << bits) < n) ++bits;
  return bits;
}

enum class State { kLiteral, kEscaped, kMoreLength, kDistance };

}  // namespace

ZipStatus Unreduce(int factor, InputStream& in, std::uint64_t csize, std::uint64_t usize,
                   OutputSink& out) {
  if (factor < 1 || factor > 4) return ZipStatus::kUnknownMethod;
  const std::uint32_t lengthMask = 0xFFu >> factor;
  const int distanceShift = 8 - factor;

  BitReader br(in, csize);
  OutWindow win(out, usize);
  HeapState<FollowerSets> sets;
  if (!br.Allocated() || !win.Allocated() || !sets.Ok()) return ZipStatus::kOutOfMemory;
  for (int x = 255; x >= 0; --x) {
    const std::uint32_t n = br.Bits(6);
    if (n > kMaxFollowers) return ZipStatus::kBadData;
    sets->count[x] = static_cast<std::uint8_t>(n);
    sets->indexBits[x] = static_cast<std::uint8_t>(IndexBits(n));
    for (std::uint32_t i = 0; i < n; ++i) sets->byte[x][i] = static_cast<std::uint8_t>(br.Bits(8));
  }
  if (br.Overrun()) return br.OverrunStatus();

  std::uint32_t last = 0;
  State state = State::kLiteral;
  std::uint32_t escaped = 0, length = 0;
  while (win.Remaining() > 0) {
    std::uint32_t x;
    const std::uint32_t n = sets->count[last];
    if (n == 0 || br.Bits(1) == 1) {
      x = br.Bits(8);
    } else {
      const std::uint32_t i = br.Bits(sets->indexBits[last]);
      if (i >= n) return ZipStatus::kBadData;
      x = sets->byte[last][i];
    }
    if (br.Overrun()) return br.OverrunStatus();
    last = x;

    switch (state) {
      case State::kLiteral:
        if (x == kDle) {
          state = State::kEscaped;
        } else {
          win.Put(static_cast<std::uint8_t>(x));
        }
        break;
      case State::kEscaped:
        if (x == 0) {
          win.Put(kDle);
          state = State::kLiteral;
        } else {
          escaped = x;
          length = x & lengthMask;
          state = length == lengthMask ? State::kMoreLength : State::kDistance;
        }
        break;
      case State::kMoreLength:
        length += x;
        state = State::kDistance;
        break;
      case State::kDistance: {
        const std::uint32_t dist = ((escaped >> distanceShift) << 8) + x + 1;
        const std::uint32_t len = length + 3;
        if (len > win.Remaining()) return ZipStatus::kExpandsPastSize;
        win.Copy(dist, len);
        state = State::kLiteral;
        break;
      }
    }
    if (!win.Ok()) return win.Status();
  }
  if (ZipStatus s = br.EndStatus(); s != ZipStatus::kOk) return s;
  return win.Finish();
}

}  // namespace lettrium::zip
