// platform/zip/unshrink.cpp: method 1, shrink (LZW with partial clearing).
//
// Codes are 9 bits wide at the start and grow to at most 13 on the control pair 256, 1. Codes
// 0..255 are literals, 257..8191 dictionary entries that are free or in use; the pair 256, 2
// frees every entry that is no other entry's prefix. A new entry {prev, first byte} goes to the
// lowest free slot; between two clears slots are only taken, so a cursor that only moves up
// finds it. A freed entry keeps its links until the slot is taken again: an entry made from a
// freed prev is built from the links as they stand.
#include "platform/zip/legacy_decoders.h"

#include <cstring>

#include "platform/zip/bit_reader.h"
#include "platform/zip/heap_state.h"
#include "platform/zip/out_window.h"

namespace lettrium::zip {
namespace {

constexpr std::uint32_t kCodes = 8192;
constexpr std::uint32_t kFirstEntry = 257;
constexpr int kMaxWidth = 13;

struct Dictionary {
  std::uint16_t prefix[kCodes];
  std::uint8_t suffix[kCodes];
  std::uint8_t inUse[kCodes];      // 1: in use
  std::uint8_t hasChild[kCodes];   // marks of a partial clear; 0 between clears
  // A string is built backwards from its last byte; one byte more for the KwKwK case.
  std::uint8_t stack[kCodes + 1];
};

// Branch-free, as a clear comes whenever the dictionary fills: literals get marks too, which
// nothing reads.
void PartialClear(Dictionary& d) {
  for (std::uint32_t e = kFirstEntry; e < kCodes; ++e) d.hasChild[d.prefix[e]] |= d.inUse[e];
  for (std::uint32_t e = kFirstEntry; e < kCodes; ++e) d.inUse[e] &= d.hasChild[e];
  std::memset(d.hasChild, 0, sizeof d.hasChild);
}

}  // namespace

ZipStatus Unshrink(InputStream& in, std::uint64_t csize, std::uint64_t usize, OutputSink& out) {
  BitReader br(in, csize);
  OutWindow win(out, usize);
  HeapState<Dictionary> dict;   // zero-filled: every entry free
  if (!br.Allocated() || !win.Allocated() || !dict.Ok()) return ZipStatus::kOutOfMemory;
  std::uint8_t* const stack = dict->stack;
  int width = 9;
  std::int32_t prev = -1;                       // no data code yet
  std::uint32_t cursor = kFirstEntry;

  while (win.Remaining() > 0) {
    const std::uint32_t c = br.Bits(width);
    if (br.Overrun()) return br.OverrunStatus();
    if (c == 256) {
      const std::uint32_t sub = br.Bits(width);
      if (br.Overrun()) return br.OverrunStatus();
      if (sub == 1) {
        if (++width > kMaxWidth) return ZipStatus::kBadData;
      } else if (sub == 2) {
        PartialClear(*dict);
        cursor = kFirstEntry;
      } else {
        return ZipStatus::kBadData;
      }
      continue;
    }
    if (prev < 0) {
      if (c >= 256) return ZipStatus::kBadData;
      win.Put(static_cast<std::uint8_t>(c));
      prev = static_cast<std::int32_t>(c);
      continue;
    }
    while (cursor < kCodes && dict->inUse[cursor]) ++cursor;
    const std::uint32_t free = cursor;          // kCodes: the dictionary is full

    std::uint32_t code = c;
    std::uint8_t* end = stack + kCodes;
    bool kwkwk = false;
    if (c >= kFirstEntry && !dict->inUse[c]) {
      if (c != free) return ZipStatus::kBadData;
      code = static_cast<std::uint32_t>(prev);  // string(prev) + its own first byte
      kwkwk = true;
    }
    std::uint8_t* p = end;
    while (code >= kFirstEntry) {
      if (p == stack) return ZipStatus::kBadData;   // a cycle or an impossible chain
      *--p = dict->suffix[code];
      code = dict->prefix[code];
    }
    if (code == 256 || p == stack) return ZipStatus::kBadData;
    *--p = static_cast<std::uint8_t>(code);
    const std::uint8_t first = *p;
    if (kwkwk) *end++ = first;
    const std::uint64_t len = static_cast<std::uint64_t>(end - p);
    if (len > win.Remaining()) return ZipStatus::kExpandsPastSize;

    if (free < kCodes) {
      dict->prefix[free] = static_cast<std::uint16_t>(prev);
      dict->suffix[free] = first;
      dict->inUse[free] = 1;
      cursor = free + 1;
    }
    win.PutBytes(p, static_cast<std::uint32_t>(len));
    if (!win.Ok()) return win.Status();
    prev = static_cast<std::int32_t>(c);
  }
  if (ZipStatus s = br.EndStatus(); s != ZipStatus::kOk) return s;
  return win.Finish();
}

}  // namespace lettrium::zip
