// tests/platform/zip/zip_test_util.cpp: the ZIP tests' byte helpers.
#include "tests/platform/zip/zip_test_util.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace lettrium::zip::test {

Bytes ReadHostFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string FixturePath(const std::string& relative) {
  return std::string(LETTRIUM_SHARED_DIR) + "/fixtures/zip/" + relative;
}

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

ZipStatus VectorSink::Write(std::span<const std::uint8_t> block) {
  bytes.insert(bytes.end(), block.begin(), block.end());
  ++blocks;
  return ZipStatus::kOk;
}

ZipStatus MemoryStream::Read(std::uint8_t* buf, std::size_t want, std::size_t& got) {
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

Bytes RawDeflate(std::span<const std::uint8_t> data) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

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

std::uint32_t Crc(std::span<const std::uint8_t> data) {
  return static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

namespace {

void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutText(Bytes& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }

}  // namespace

Bytes BuildZip(const std::vector<BuildMember>& members, const BuildOptions& options) {
  Bytes out = options.prefix;
  const std::uint32_t base = options.offsetsIncludePrefix ? 0 : static_cast<std::uint32_t>(options.prefix.size());
  std::vector<std::uint32_t> offsets;
  for (const BuildMember& m : members) {
    const std::uint32_t crc = m.crc.value_or(Crc(m.data));
    const std::uint32_t csize = m.csize.value_or(static_cast<std::uint32_t>(m.data.size()));
    const std::uint32_t usize = m.usize.value_or(static_cast<std::uint32_t>(m.data.size()));
    const std::string& lname = m.localName ? *m.localName : m.name;
    offsets.push_back(static_cast<std::uint32_t>(out.size()) - base);
    Put32(out, 0x04034b50);
    Put16(out, 20);
    Put16(out, m.flags);
    Put16(out, m.localMethod.value_or(m.method));
    Put16(out, 0);
    Put16(out, 0x21);
    const bool descriptor = (m.flags & 0x0008) != 0;
    Put32(out, descriptor ? 0 : crc);
    Put32(out, descriptor ? 0 : csize);
    Put32(out, descriptor ? 0 : usize);
    Put16(out, static_cast<std::uint32_t>(lname.size()));
    Put16(out, static_cast<std::uint32_t>(m.localExtra.size()));
    PutText(out, lname);
    out.insert(out.end(), m.localExtra.begin(), m.localExtra.end());
    out.insert(out.end(), m.data.begin(), m.data.end());
    if (descriptor) {
      Put32(out, 0x08074b50);
      Put32(out, crc);
      Put32(out, csize);
      Put32(out, usize);
    }
  }
  const std::uint32_t cdStart = static_cast<std::uint32_t>(out.size()) - base;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const BuildMember& m = members[i];
    Put32(out, 0x02014b50);
    Put16(out, m.madeBy);
    Put16(out, 20);
    Put16(out, m.flags);
    Put16(out, m.method);
    Put16(out, 0);
    Put16(out, 0x21);
    Put32(out, m.crc.value_or(Crc(m.data)));
    Put32(out, m.csize.value_or(static_cast<std::uint32_t>(m.data.size())));
    Put32(out, m.usize.value_or(static_cast<std::uint32_t>(m.data.size())));
    Put16(out, static_cast<std::uint32_t>(m.name.size()));
    Put16(out, static_cast<std::uint32_t>(m.centralExtra.size()));
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, m.external);
    Put32(out, m.localOffset.value_or(offsets[i]));
    PutText(out, m.name);
    out.insert(out.end(), m.centralExtra.begin(), m.centralExtra.end());
  }
  const std::uint32_t cdSize = static_cast<std::uint32_t>(out.size()) - base - cdStart;
  if (options.zip64Locator) {
    Put32(out, 0x07064b50);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 1);
  }
  Put32(out, 0x06054b50);
  Put16(out, options.diskNumber.value_or(0));
  Put16(out, 0);
  const std::uint16_t entries = options.entries.value_or(static_cast<std::uint16_t>(members.size()));
  Put16(out, entries);
  Put16(out, entries);
  Put32(out, cdSize);
  Put32(out, cdStart);
  Put16(out, static_cast<std::uint32_t>(options.comment.size()));
  PutText(out, options.comment);
  return out;
}

BuildMember Deflated(const std::string& name, std::span<const std::uint8_t> data) {
  BuildMember m;
  m.name = name;
  m.method = 8;
  m.data = RawDeflate(data);
  m.crc = Crc(data);
  m.usize = static_cast<std::uint32_t>(data.size());
  return m;
}

}  // namespace lettrium::zip::test
