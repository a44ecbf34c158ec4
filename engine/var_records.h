// engine/var_records.h: records of up to 65,520 bytes stored as chains of sections.
//
// Each section is one data record of length L:
//   first section:  bytes 0..L-7 data (its first four bytes, the status, are 0)
//   later section:  byte 0 is 1 (not in use for scans), bytes 1..L-7 data
//   both:           L-6 16-bit count of data bytes (first at most L-6, later at most L-7),
//                   L-4 32-bit reference of the next section, 0 at the end
// A record of n <= L-6 bytes is one section (n = 0 included); longer ones add
// ceil((n - (L-6)) / (L-7)) later sections, all full but the last.
//
// Chains are checked as they are walked: a count past its bound, a later section that does
// not begin with 1, a link outside 1..records allocated, or more sections than a record of
// 65,520 bytes needs, is damage (10415), never a loop or a read past a buffer.
//
// A deleted record (status not 0) reads as its first section alone, so that a caller can see
// that it is deleted; deleting or rewriting it is refused.
//
// A rewrite stores the new tail first, then the first section (pointing to it), and only then
// deletes the old tail: a failure or a crash leaves either the old record or the new one,
// never a first section linked into freed sections (only unreferenced sections, which a
// reorganise reclaims).
#pragma once

#include <cstdint>

#include "engine/fileblock.h"
#include "engine/isam_error.h"

namespace lettrium::engine {

inline constexpr std::int32_t kMaxVarRecLength = 65520;

IsamCode AddVarRec(Fileblock& fb, std::int32_t& ref, const void* record, std::int32_t length);
IsamCode DeleteVarRec(Fileblock& fb, std::int32_t ref);
IsamCode PutVarRec(Fileblock& fb, std::int32_t ref, const void* record, std::int32_t length);
// On entry `length` is the most bytes to copy; on return the bytes copied.
IsamCode GetVarRec(Fileblock& fb, std::int32_t ref, void* buffer, std::int32_t& length);
IsamCode VarRecLength(Fileblock& fb, std::int32_t ref, std::int32_t& length);
// Makes the engine's section buffer hold `size` bytes (grown, never shrunk).
bool GrowSectionBuffer(std::size_t size);

}  // namespace lettrium::engine
