// tests/support/zip_builder.cpp: the ZIP archive builder shared by the ZIP tests and benchmark.
#include "tests/support/zip_builder.h"

#include "tools/qwkmake/deflate_zlib.h"
#include "tools/qwkmake/zip_records.h"

namespace lettrium::zip::test {

// Lays out a ZIP archive in memory from a list of members, and makes the deflated data and
// checksums that go into it through the packet maker's own routines. BuildZip writes each member's
// local header and data first, noting offsets as it goes, then the central directory and the end
// record from those notes. Deflated prepares a member for it.
Bytes RawDeflate(std::span<const std::uint8_t> data) { return qwkmake::RawDeflate(data); }

std::uint32_t Crc(std::span<const std::uint8_t> data) { return qwkmake::Crc32(data); }

using qwkmake::PutLe32;

Bytes BuildZip(const std::vector<BuildMember>& members, const BuildOptions& options) {
  Bytes out = options.prefix;
  // Taken off every offset: with a 100-byte prefix the first member is recorded at 100, or at 0
  // when offsets leave the prefix out.
  const std::uint32_t base = options.offsetsIncludePrefix ? 0 : static_cast<std::uint32_t>(options.prefix.size());
  std::vector<qwkmake::ZipHeader> headers;   // as the central directory gives them
  headers.reserve(members.size());
  std::vector<std::uint32_t> offsets;
  for (const BuildMember& m : members) {
    qwkmake::ZipHeader& h = headers.emplace_back();
    h.flags = m.flags;
    h.method = m.method;
    h.date = 0x21;
    h.crc = m.crc.value_or(Crc(m.data));
    h.csize = m.csize.value_or(static_cast<std::uint32_t>(m.data.size()));
    h.usize = m.usize.value_or(static_cast<std::uint32_t>(m.data.size()));
    h.name = m.name;
    h.extra = m.centralExtra;
    offsets.push_back(static_cast<std::uint32_t>(out.size()) - base);
    // The copy lets the local header differ from the central one, which keeps the values in `h`.
    qwkmake::ZipHeader local = h;
    const bool descriptor = (m.flags & 0x0008) != 0;
    if (descriptor) local.crc = local.csize = local.usize = 0;
    local.method = m.localMethod.value_or(m.method);
    if (m.localName) local.name = *m.localName;
    local.extra = m.localExtra;
    qwkmake::PutLocalHeader(out, local);
    out.insert(out.end(), m.data.begin(), m.data.end());
    // The values zeroed in the local header follow the data here.
    if (descriptor) {
      PutLe32(out, 0x08074b50);
      PutLe32(out, h.crc);
      PutLe32(out, h.csize);
      PutLe32(out, h.usize);
    }
  }
  const std::uint32_t cdStart = static_cast<std::uint32_t>(out.size()) - base;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const BuildMember& m = members[i];
    qwkmake::PutCentralHeader(out, headers[i], m.madeBy, m.external, m.localOffset.value_or(offsets[i]));
  }
  // Measured before the locator is added, so the size covers the central headers alone.
  const std::uint32_t cdSize = static_cast<std::uint32_t>(out.size()) - base - cdStart;
  if (options.zip64Locator) {
    PutLe32(out, 0x07064b50);
    PutLe32(out, 0);
    PutLe32(out, 0);
    PutLe32(out, 0);
    PutLe32(out, 1);
  }
  qwkmake::PutEndRecord(out, options.diskNumber.value_or(0),
                        options.entries.value_or(static_cast<std::uint16_t>(members.size())), cdSize, cdStart,
                        options.comment);
  return out;
}

BuildMember Deflated(const std::string& name, std::span<const std::uint8_t> data) {
  BuildMember m;
  m.name = name;
  m.method = 8;
  m.data = RawDeflate(data);
  // CRC and plain size must be set here, since BuildZip's defaults would describe the compressed
  // bytes; its default for `csize` is right.
  m.crc = Crc(data);
  m.usize = static_cast<std::uint32_t>(data.size());
  return m;
}

}  // namespace lettrium::zip::test
