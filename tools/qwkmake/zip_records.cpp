// tools/qwkmake/zip_records.cpp: the ZIP archive's records written field by field.
#include "tools/qwkmake/zip_records.h"

namespace lettrium::qwkmake {

// Appends ZIP records to the end of a byte vector, low byte first, with every value taken as the
// caller gives it. Both headers run the same ZipHeader through PutCommon and PutNameAndExtra, so
// the lengths written describe the bytes that follow.
void PutLe16(ZipBytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The low half goes first: 0x04034b50 comes out as 50 4b 03 04.
void PutLe32(ZipBytes& out, std::uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}

namespace {

// The fields from the compression method to the extra field's length, alike in both headers.
void PutCommon(ZipBytes& out, const ZipHeader& h) {
  PutLe16(out, h.flags);
  PutLe16(out, h.method);
  PutLe16(out, h.time);
  PutLe16(out, h.date);
  PutLe32(out, h.crc);
  PutLe32(out, h.csize);
  PutLe32(out, h.usize);
  // Name and extra must each stay within 65535 bytes, since PutLe16 keeps 16 bits of the length.
  PutLe16(out, static_cast<std::uint32_t>(h.name.size()));
  PutLe16(out, static_cast<std::uint32_t>(h.extra.size()));
}

void PutNameAndExtra(ZipBytes& out, const ZipHeader& h) {
  out.insert(out.end(), h.name.begin(), h.name.end());
  out.insert(out.end(), h.extra.begin(), h.extra.end());
}

}  // namespace

void PutLocalHeader(ZipBytes& out, const ZipHeader& h) {
  PutLe32(out, 0x04034b50);
  // Version 2.0 is stored as major times ten plus minor.
  PutLe16(out, 20);
  PutCommon(out, h);
  PutNameAndExtra(out, h);
}

void PutCentralHeader(ZipBytes& out, const ZipHeader& h, std::uint16_t madeBy, std::uint32_t external,
                      std::uint32_t localOffset) {
  PutLe32(out, 0x02014b50);
  PutLe16(out, madeBy);
  PutLe16(out, 20);
  PutCommon(out, h);
  // These central-only fields sit between the shared fields and the name, which is why two helpers
  // split the work.
  PutLe16(out, 0);   // comment length
  PutLe16(out, 0);   // disk
  PutLe16(out, 0);   // internal attributes
  PutLe32(out, external);
  PutLe32(out, localOffset);
  PutNameAndExtra(out, h);
}

void PutEndRecord(ZipBytes& out, std::uint16_t disk, std::uint16_t entries, std::uint32_t cdSize,
                  std::uint32_t cdStart, std::string_view comment) {
  PutLe32(out, 0x06054b50);
  PutLe16(out, disk);
  PutLe16(out, 0);   // the disk the directory starts on
  PutLe16(out, entries);
  PutLe16(out, entries);
  PutLe32(out, cdSize);
  PutLe32(out, cdStart);
  // An empty comment writes length 0, making the record 22 bytes.
  PutLe16(out, static_cast<std::uint32_t>(comment.size()));
  out.insert(out.end(), comment.begin(), comment.end());
}

}  // namespace lettrium::qwkmake
