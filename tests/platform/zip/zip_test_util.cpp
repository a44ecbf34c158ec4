// tests/platform/zip/zip_test_util.cpp: the ZIP tests' byte helpers.
#include "tests/platform/zip/zip_test_util.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace lettrium::zip::test {

// Supplies the bytes the ZIP tests work on: fixture files, a sink and a stream held in memory, and
// small compressed streams built bit by bit. Both stream makers push their codes through
// BitWriter, which fills each byte from its lowest bit, and end with Finish, without which a last
// partial byte would be lost.
Bytes ReadHostFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string FixturePath(const std::string& relative) {
  return std::string(LETTRIUM_SHARED_DIR) + "/fixtures/zip/" + relative;
}

std::string MissingFixtures() {
  const std::string dir = FixturePath("");
  std::error_code ec;
  // The error_code overload does not throw; a lookup that fails counts as missing.
  if (std::filesystem::is_directory(dir, ec)) return {};
  return "the ZIP fixtures are missing: no directory " + dir +
         " (the shared folder is not beside this checkout; set LETTRIUM_SHARED_DIR to run these tests)";
}

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

ZipStatus VectorSink::Write(std::span<const std::uint8_t> block) {
  bytes.insert(bytes.end(), block.begin(), block.end());
  ++blocks;
  return ZipStatus::kOk;
}

ZipStatus MemoryStream::Read(std::uint8_t* buf, std::size_t want, std::size_t& got) {
  // at_ never passes the end, so the subtraction cannot wrap. Ten bytes with a piece of 4 come out
  // as 4, 4, 2 and then 0; the end shows as got == 0, not as an error.
  got = std::min({want, piece_, bytes_.size() - at_});
  if (got > 0) std::memcpy(buf, bytes_.data() + at_, got);
  at_ += got;
  return ZipStatus::kOk;
}

void BitWriter::Put(std::uint32_t value, int bits) {
  for (int i = 0; i < bits; ++i) {
    buf_ |= ((value >> i) & 1u) << have_;
    if (++have_ == 8) {
      out_.push_back(static_cast<std::uint8_t>(buf_));
      buf_ = 0;
      have_ = 0;
    }
  }
}

Bytes BitWriter::Finish() {
  if (have_ > 0) out_.push_back(static_cast<std::uint8_t>(buf_));
  have_ = 0;
  buf_ = 0;
  return out_;
}

namespace {

// Starts at 1, so a lone follower still takes an index bit: n = 2 gives 1, 5 gives 3, 32 gives 5.
int IndexBits(std::uint32_t n) {
  int bits = 1;
  while ((1u << bits) < n) ++bits;
  return bits;
}

}  // namespace

Bytes ReduceEncode(int factor, std::span<const std::uint8_t> data) {
  const std::uint32_t mask = 0xFFu >> factor;
  const int shift = 8 - factor;
  const std::uint32_t maxDist = 256u << factor;
  const std::uint32_t maxLen = mask + 255 + 3;

  // Follower set of x: x+1, x+2, ... (count x % 33), so sizes 0..32 all occur.
  auto count = [](std::uint32_t x) { return x % 33; };
  auto follower = [](std::uint32_t x, std::uint32_t i) { return (x + 1 + i) & 0xFF; };
  BitWriter w;
  for (int x = 255; x >= 0; --x) {
    w.Put(count(x), 6);
    for (std::uint32_t i = 0; i < count(x); ++i) w.Put(follower(x, i), 8);
  }
  std::uint32_t last = 0;
  auto emit = [&](std::uint32_t x) {
    const std::uint32_t n = count(last);
    // With last = 5 the set is 6..10: 8 goes out as a 0 bit and index 2 in three bits, 50 as a 1
    // bit and eight raw bits. An empty set takes no flag bit.
    if (n != 0) {
      std::uint32_t i = 0;
      while (i < n && follower(last, i) != x) ++i;
      if (i < n) {
        w.Put(0, 1);
        w.Put(i, IndexBits(n));
      } else {
        w.Put(1, 1);
        w.Put(x, 8);
      }
    } else {
      w.Put(x, 8);
    }
    last = x;
  };
  auto match = [&](std::uint32_t dist, std::uint32_t len) {
    const std::uint32_t l = len - 3, d = dist - 1;
    emit(144);
    // Factor 1 has mask 127 and shift 7: distance 300 and length 10 give d = 299 and l = 7, sent
    // as 144, 135, 43. From l = 127 on, the excess takes a byte of its own.
    if (l < mask) {
      emit((d >> 8) << shift | l);
    } else {
      emit((d >> 8) << shift | mask);
      emit(l - mask);
    }
    emit(d & 0xFF);
  };

  std::size_t pos = 0;
  while (pos < data.size()) {
    std::uint32_t bestLen = 0, bestDist = 0;
    // Candidates include distances before the start, which read as zero bytes.
    for (std::uint32_t dist = 1; dist <= maxDist; ++dist) {
      std::uint32_t len = 0;
      while (len < maxLen && pos + len < data.size()) {
        const std::int64_t src = static_cast<std::int64_t>(pos + len) - dist;
        const std::uint8_t b = src < 0 ? 0 : data[static_cast<std::size_t>(src)];
        if (b != data[pos + len]) break;
        ++len;
      }
      if (len > bestLen) {
        bestLen = len;
        bestDist = dist;
      }
    }
    if (bestLen >= 3) {
      match(bestDist, bestLen);
      pos += bestLen;
    } else {
      emit(data[pos]);
      if (data[pos] == 144) emit(0);
      ++pos;
    }
  }
  return w.Finish();
}

// The 22 bits pad out to three bytes, 03 02 00 in hex.
Bytes DeflateCopyBeforeStart() {
  // One fixed-Huffman block: a match (length 3, distance 1) as its first symbol.
  BitWriter w;
  w.Put(1, 1);           // last block
  w.Put(1, 2);           // fixed codes
  w.Put(0b1000000, 7);   // length code 257, 0000001 sent from its top bit
  w.Put(0, 5);           // distance code 0
  w.Put(0, 7);           // end of block (256)
  return w.Finish();
}

}  // namespace lettrium::zip::test
