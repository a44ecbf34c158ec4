// tests/support/zip_builder.cpp: the ZIP archive builder shared by the ZIP tests and benchmark.
#include "tests/support/zip_builder.h"

#include "tools/qwkmake/deflate_zlib.h"

namespace lettrium::zip::test {

Bytes RawDeflate(std::span<const std::uint8_t> data) { return qwkmake::RawDeflate(data); }

std::uint32_t Crc(std::span<const std::uint8_t> data) { return qwkmake::Crc32(data); }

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
