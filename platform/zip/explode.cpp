// platform/zip/explode.cpp: method 6, implode (LZ77 with Shannon-Fano coded lengths and
// distances, and optionally literals).
//
// The trees come first as run-length lists of bit lengths. Codes are assigned from the longest
// to the shortest, the highest symbol first, with a 16-bit accumulator; they must fill the code
// space exactly. A code's first bit in the stream is its most significant bit, so a table
// indexed by the next bits (first bit lowest) holds each code bit-reversed; codes longer than
// the table fall back to a per-length search, where one length's codes are consecutive values.
#include "platform/zip/legacy_decoders.h"

#include <algorithm>

#include "platform/zip/bit_reader.h"
#include "platform/zip/heap_state.h"
#include "platform/zip/out_window.h"

namespace lettrium::zip {
namespace {

constexpr int kMaxLen = 16;
constexpr int kFastBits = 10;
constexpr std::uint32_t kFastSize = 1u << kFastBits;

class SfTree {
 public:
  // Reads the tree of `symbols` symbols; false when it is damaged.
  bool Read(BitReader& br, int symbols);
  // The next symbol, or -1 for a bit pattern that is no code.
  int Decode(BitReader& br) const {
    const std::uint32_t peek = br.Peek16();
    const std::uint16_t e = fast_[peek & (kFastSize - 1)];
    if (e != 0) {
      br.Skip(e & 31);
      return e >> 5;
    }
    return DecodeSlow(br, peek);
  }

 private:
  int DecodeSlow(BitReader& br, std::uint32_t peek) const;

  std::uint16_t fast_[kFastSize];   // symbol << 5 | length; 0: longer than kFastBits
  std::uint32_t first_[kMaxLen + 1];
  std::uint32_t count_[kMaxLen + 1];
  std::uint32_t offset_[kMaxLen + 1];
  std::uint16_t bySymbolValue_[256];  // per length, in code value order
};

bool SfTree::Read(BitReader& br, int symbols) {
  std::uint8_t len[256];
  const std::uint32_t runs = br.Bits(8) + 1;
  int filled = 0;
  for (std::uint32_t r = 0; r < runs; ++r) {
    const std::uint32_t b = br.Bits(8);
    const int bitLen = static_cast<int>(b & 0x0F) + 1;
    const int repeat = static_cast<int>(b >> 4) + 1;
    if (filled + repeat > symbols) return false;
    for (int i = 0; i < repeat; ++i) len[filled++] = static_cast<std::uint8_t>(bitLen);
  }
  if (filled != symbols || br.Overrun()) return false;

  // Symbols by length ascending, equal lengths in symbol order; walked from the end.
  std::uint16_t order[256];
  for (int s = 0; s < symbols; ++s) order[s] = static_cast<std::uint16_t>(s);
  std::stable_sort(order, order + symbols, [&](std::uint16_t a, std::uint16_t b) { return len[a] < len[b]; });
  std::uint32_t value[256];
  std::uint32_t code = 0, step = 0;
  int prevLen = 0;
  for (int i = symbols - 1; i >= 0; --i) {
    const int s = order[i];
    code += step;
    if (code > 0xFFFF) return false;   // oversubscribed
    if (len[s] != prevLen) {
      prevLen = len[s];
      step = 1u << (kMaxLen - len[s]);
    }
    value[s] = code >> (kMaxLen - len[s]);
  }
  if (code + step != 0x10000) return false;   // incomplete: some codes would be prefixes

  std::fill(std::begin(count_), std::end(count_), 0u);
  std::fill(std::begin(first_), std::end(first_), 0xFFFFFFFFu);
  for (int s = 0; s < symbols; ++s) {
    ++count_[len[s]];
    first_[len[s]] = std::min(first_[len[s]], value[s]);
  }
  std::uint32_t at = 0;
  for (int l = 1; l <= kMaxLen; ++l) {
    offset_[l] = at;
    at += count_[l];
  }
  std::fill(std::begin(fast_), std::end(fast_), std::uint16_t{0});
  for (int s = 0; s < symbols; ++s) {
    const int l = len[s];
    bySymbolValue_[offset_[l] + value[s] - first_[l]] = static_cast<std::uint16_t>(s);
    if (l > kFastBits) continue;
    std::uint32_t reversed = 0;
    for (int b = 0; b < l; ++b) reversed |= ((value[s] >> b) & 1u) << (l - 1 - b);
    for (std::uint32_t j = reversed; j < kFastSize; j += 1u << l) {
      fast_[j] = static_cast<std::uint16_t>(s << 5 | l);
    }
  }
  return true;
}

int SfTree::DecodeSlow(BitReader& br, std::uint32_t peek) const {
  std::uint32_t v = 0;
  for (int l = 1; l <= kMaxLen; ++l) {
    v = (v << 1) | ((peek >> (l - 1)) & 1u);
    if (count_[l] != 0 && v - first_[l] < count_[l]) {
      br.Skip(l);
      return bySymbolValue_[offset_[l] + v - first_[l]];
    }
  }
  return -1;
}

struct Trees {
  SfTree literal, length, distance;
};

}  // namespace

ZipStatus Explode(bool dict8k, bool literalTree, InputStream& in, std::uint64_t csize,
                  std::uint64_t usize, OutputSink& out) {
  BitReader br(in, csize);
  OutWindow win(out, usize);
  HeapState<Trees> trees;
  if (!br.Allocated() || !win.Allocated() || !trees.Ok()) return ZipStatus::kOutOfMemory;
  if (literalTree && !trees->literal.Read(br, 256)) return br.Overrun() ? br.OverrunStatus() : ZipStatus::kBadData;
  if (!trees->length.Read(br, 64)) return br.Overrun() ? br.OverrunStatus() : ZipStatus::kBadData;
  if (!trees->distance.Read(br, 64)) return br.Overrun() ? br.OverrunStatus() : ZipStatus::kBadData;

  const int lowBits = dict8k ? 7 : 6;
  const std::uint32_t minLength = literalTree ? 3 : 2;
  while (win.Remaining() > 0) {
    if (br.Bits(1) == 1) {
      const int b = literalTree ? trees->literal.Decode(br) : static_cast<int>(br.Bits(8));
      if (br.Overrun()) return br.OverrunStatus();
      if (b < 0) return ZipStatus::kBadData;
      win.Put(static_cast<std::uint8_t>(b));
    } else {
      const std::uint32_t low = br.Bits(lowBits);
      const int high = trees->distance.Decode(br);
      const int code = trees->length.Decode(br);
      if (high < 0 || code < 0) return br.Overrun() ? br.OverrunStatus() : ZipStatus::kBadData;
      std::uint32_t len = static_cast<std::uint32_t>(code);
      if (len == 63) len += br.Bits(8);
      if (br.Overrun()) return br.OverrunStatus();
      len += minLength;
      const std::uint32_t dist = ((static_cast<std::uint32_t>(high) << lowBits) | low) + 1;
      if (len > win.Remaining()) return ZipStatus::kExpandsPastSize;
      win.Copy(dist, len);
    }
    if (!win.Ok()) return win.Status();
  }
  if (ZipStatus s = br.EndStatus(); s != ZipStatus::kOk) return s;
  return win.Finish();
}

}  // namespace lettrium::zip
