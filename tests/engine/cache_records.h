// tests/engine/cache_records.h: the fixed-length records of the record-cache tests (300 bytes,
// so that they straddle the cache's blocks) and their place in the data file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lettrium::engine {

inline constexpr std::int32_t kCacheRecLen = 300;

// A record whose bytes after the status word follow from `tag`.
inline std::vector<std::uint8_t> CacheRecord(std::uint32_t tag) {
  std::vector<std::uint8_t> r(kCacheRecLen);
  for (std::size_t i = 4; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(tag * 31 + i);
  return r;
}

// Record `ref` of the data file's bytes `all`; empty when the file is shorter.
inline std::vector<std::uint8_t> CacheRecordIn(const std::vector<std::uint8_t>& all, std::int32_t ref) {
  const std::size_t at = static_cast<std::size_t>(ref) * kCacheRecLen;
  if (at + kCacheRecLen > all.size()) return {};
  return {all.begin() + static_cast<std::ptrdiff_t>(at), all.begin() + static_cast<std::ptrdiff_t>(at + kCacheRecLen)};
}

}  // namespace lettrium::engine
