// platform/zip/zip_reader.cpp: reading the central directory, checking local headers, decoding.
#include "platform/zip/zip_reader.h"

#include <algorithm>
#include <array>
#include <set>

#include "platform/dos/dos.h"
#include "platform/heap/heap.h"
#include "platform/rtl/little_endian.h"
#include "platform/zip/inflate.h"
#include "platform/zip/mask_list.h"
#include "platform/zip/member_decoder.h"

namespace lettrium::zip {
namespace {

// GetU32 reads little-endian, so each signature stands byte-reversed against the file: 0x06054b50
// matches the bytes 50 4B 05 06, "PK" followed by 5 and 6.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint64_t kEndBytes = 22;
// The comment length is a 16-bit field, so the end record starts at most 22 + 65535 = 65557 bytes
// before the end of an archive with nothing appended.
constexpr std::uint64_t kMaxComment = 65535;
constexpr std::uint64_t kCentralBytes = 46;
constexpr std::uint64_t kLocalBytes = 30;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint8_t kDosAttrVolume = 0x08;
constexpr std::uint8_t kDosAttrDirectory = 0x10;

using rtl::GetU16;
using rtl::GetU32;

// Reads exactly n bytes at offset; a short read is kReadError.
ZipStatus ReadExact(RandomAccessFile& f, std::uint64_t offset, std::uint8_t* buf, std::size_t n) {
  // ReadAt can report success with fewer bytes than asked for, as it does at the end of the file,
  // so the count has to be compared as well as the status.
  std::size_t got = 0;
  if (ZipStatus s = f.ReadAt(offset, buf, n, got); s != ZipStatus::kOk) return s;
  return got == n ? ZipStatus::kOk : ZipStatus::kReadError;
}

// True when the extra field holds a ZIP64 block; false also when its blocks do not fit, which
// leaves the rest unread.
bool HasZip64Extra(const std::uint8_t* extra, std::size_t len) {
  // at never passes len: a block is stepped over only after its 4-byte header and its payload
  // proved to fit. With len 12, a block of size 8 just fits (0 + 4 + 8 = 12), while size 9 ends
  // the walk with false.
  std::size_t at = 0;
  while (at + 4 <= len) {
    const std::uint16_t id = GetU16(extra + at);
    const std::uint16_t size = GetU16(extra + at + 2);
    if (at + 4 + size > len) return false;
    if (id == kZip64ExtraId) return true;
    at += 4 + size;
  }
  return false;
}

}  // namespace

// dosName is filled in whenever the last component has a base, even if the result is kUnsafeName.
// It stays empty only when there is nothing before the first dot, as in "", "dir/", ".." or
// ".profile".
ZipStatus CheckMemberName(std::string_view name, std::string& dosName) {
  dosName.clear();
  const std::size_t slash = name.find_last_of("/\\");
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  bool unsafe = name.empty() || name[0] == '/' || name[0] == '\\' ||
                name.find(':') != std::string_view::npos;
  // The unsigned type keeps bytes from 0x80 up from turning negative and being taken for control
  // characters.
  for (unsigned char c : name) unsafe = unsafe || c < 0x20 || c == 0x7F;
  // Components between separators; ".." climbs out of the current directory.
  for (std::size_t at = 0; at <= name.size();) {
    // Without a further separator find_first_of gives npos, which min turns into the name's
    // length. "a/../b" is cut at 0, 2 and 5 into "a", ".." and "b"; then at becomes 7, past the
    // length of 6, and the loop ends.
    const std::size_t end = std::min(name.find_first_of("/\\", at), name.size());
    if (name.substr(at, end - at) == "..") unsafe = true;
    at = end + 1;
  }

  // The last component in 8.3 form. DOS names hold one dot and none of these characters.
  const std::size_t dot = last.find('.');
  const std::string_view base = last.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : last.substr(dot + 1);
  // A second dot counts as unsafe: "a.tar.gz" splits at the first dot into "a" and "tar.gz", and
  // DOS could not store that extension.
  if (base.empty() || ext.find('.') != std::string_view::npos ||
      last.find_first_of(" \"*+,;<=>?[]|") != std::string_view::npos) {
    unsafe = true;
  }
  if (!base.empty()) {
    const DosPattern p = ToDosPattern(last);
    std::string b(p.data(), 8), e(p.data() + 8, 3);
    // The pattern is padded with blanks to 8 + 3 characters. For an all-blank part
    // find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole part is erased; that is
    // how an absent extension becomes empty.
    b.erase(b.find_last_not_of(' ') + 1);
    e.erase(e.find_last_not_of(' ') + 1);
    // The base is tested without its extension, so adding one does not hide a device name.
    if (dos::IsReservedDeviceName(b)) unsafe = true;
    dosName = e.empty() ? b : b + "." + e;
  }
  return unsafe ? ZipStatus::kUnsafeName : ZipStatus::kOk;
}

// Does not touch the file, which the reader does not own: ZipArchive::Close destroys it before
// calling this. With the members gone, Decode returns before it would use file_.
void ZipReader::Clear() {
  file_ = nullptr;
  members_.clear();
  delta_ = 0;
}

// The steps depend on their order: ReadEndRecord finds delta_ and moves cdStart by it,
// ReadCentralDirectory adds delta_ to the member offsets, CheckLocalHeaders reads at those
// offsets, and CheckNames runs last because only members still without a problem may claim a name.
// The file must outlive every later Decode.
ZipStatus ZipReader::Open(RandomAccessFile& file) {
  file_ = &file;
  members_.clear();
  delta_ = 0;
  std::uint64_t cdStart = 0, cdSize = 0, count = 0;
  ZipStatus s = ReadEndRecord(cdStart, cdSize, count);
  if (s == ZipStatus::kOk) s = ReadCentralDirectory(cdStart, cdSize, count);
  if (s == ZipStatus::kOk) s = CheckLocalHeaders(cdStart);
  if (s != ZipStatus::kOk) {
    members_.clear();
    return s;
  }
  CheckNames();
  return ZipStatus::kOk;
}

ZipStatus ZipReader::ReadEndRecord(std::uint64_t& cdStart, std::uint64_t& cdSize,
                                   std::uint64_t& count) {
  const std::uint64_t size = file_->Size();
  if (size < kEndBytes) return ZipStatus::kNotZip;
  const std::uint64_t tailLen = std::min(size, kEndBytes + kMaxComment);
  const std::uint64_t tailStart = size - tailLen;
  heap::Block tailBlock(static_cast<std::size_t>(tailLen));
  if (!tailBlock.Ok()) return ZipStatus::kOutOfMemory;
  const std::span<std::uint8_t> tail(tailBlock.Data(), tailBlock.Size());
  if (ZipStatus s = ReadExact(*file_, tailStart, tail.data(), tail.size()); s != ZipStatus::kOk) {
    return s;
  }
  // The candidate nearest the end whose comment reaches the end exactly; failing that, the
  // nearest whose comment fits (junk appended after the archive).
  std::int64_t exact = -1, lenient = -1;
  // p is signed because the scan runs down to 0 and stops at -1. In a tail of 122 bytes, a record
  // at 90 with a comment length of 10 ends at 90 + 22 + 10 = 122 and is exact.
  for (std::int64_t p = static_cast<std::int64_t>(tailLen - kEndBytes); p >= 0; --p) {
    const std::uint8_t* r = tail.data() + p;
    if (GetU32(r) != kEndSignature) continue;
    const std::uint64_t end = static_cast<std::uint64_t>(p) + kEndBytes + GetU16(r + 20);
    if (end == tailLen) {
      exact = p;
      break;
    }
    // The scan goes downwards, so the first hit kept here is the one nearest the end. A candidate
    // whose comment would run past the tail is ignored.
    if (end < tailLen && lenient < 0) lenient = p;
  }
  const std::int64_t at = exact >= 0 ? exact : lenient;
  if (at < 0) return ZipStatus::kNotZip;
  const std::uint8_t* r = tail.data() + at;
  const std::uint64_t endPos = tailStart + static_cast<std::uint64_t>(at);

  // The locator is 20 bytes long and stands directly before the end record; the test on at keeps
  // the read inside the buffer.
  if (at >= 20 && GetU32(r - 20) == kZip64LocatorSignature) return ZipStatus::kZip64;
  const std::uint16_t disk = GetU16(r + 4), cdDisk = GetU16(r + 6);
  const std::uint16_t here = GetU16(r + 8), total = GetU16(r + 10);
  cdSize = GetU32(r + 12);
  cdStart = GetU32(r + 16);
  // Without a ZIP64 locator (tested above) 0xFFFF entries is a count like any other: an
  // archive of exactly 65,535 members is legal. Offsets and sizes of 0xFFFFFFFF cannot be
  // real ones here.
  if (cdSize == 0xFFFFFFFF || cdStart == 0xFFFFFFFF) return ZipStatus::kZip64;
  if (disk != 0 || cdDisk != 0 || here != total) return ZipStatus::kMultiDisk;
  // Besides bounding the directory, this keeps the subtraction for delta below from wrapping.
  if (cdStart + cdSize > endPos) return ZipStatus::kBadDirectory;
  count = total;
  // An empty archive has no central signature to look for, so it must return before the search.
  if (count == 0) return cdSize == 0 ? ZipStatus::kOk : ZipStatus::kBadDirectory;

  // Offsets short by a prepended stub are found by the signature where the directory must be.
  // Both places lie before the end record, inside the file: a read that fails there is the
  // file's fault, not the archive's.
  std::uint8_t sig[4];
  if (ZipStatus s = ReadExact(*file_, cdStart, sig, 4); s != ZipStatus::kOk) return s;
  if (GetU32(sig) == kCentralSignature) return ZipStatus::kOk;
  // The directory must end where the end record begins. With 1000 bytes prepended, a recorded
  // start of 500, a size of 100 and the end record at 1600, delta is 1600 - 100 - 500 = 1000. A
  // delta of 0 would only read the same place again.
  const std::uint64_t delta = endPos - cdSize - cdStart;
  if (delta == 0) return ZipStatus::kBadDirectory;
  if (ZipStatus s = ReadExact(*file_, cdStart + delta, sig, 4); s != ZipStatus::kOk) return s;
  if (GetU32(sig) != kCentralSignature) return ZipStatus::kBadDirectory;
  // The local header offsets are short by the same amount, so delta_ is kept for
  // ReadCentralDirectory.
  delta_ = delta;
  cdStart += delta;
  return ZipStatus::kOk;
}

ZipStatus ZipReader::ReadCentralDirectory(std::uint64_t cdStart, std::uint64_t cdSize,
                                          std::uint64_t count) {
  // The directory lies inside the file (checked above), so its size is backed by real bytes.
  if (cdSize == 0) return count == 0 ? ZipStatus::kOk : ZipStatus::kBadDirectory;
  heap::Block cdBlock(static_cast<std::size_t>(cdSize));
  if (!cdBlock.Ok()) return ZipStatus::kOutOfMemory;
  const std::span<const std::uint8_t> cd(cdBlock.Data(), cdBlock.Size());
  if (ZipStatus s = ReadExact(*file_, cdStart, cdBlock.Data(), cd.size()); s != ZipStatus::kOk) return s;
  // The claimed count alone does not decide the reservation: 60000 entries claimed over a 460-byte
  // directory reserve room for 460 / 46 = 10.
  members_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, cdSize / kCentralBytes)));
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    // at never exceeds cd.size(), as each step was checked against the bytes left, so these
    // subtractions cannot wrap.
    if (cd.size() - at < kCentralBytes) return ZipStatus::kBadDirectory;
    const std::uint8_t* h = cd.data() + at;
    if (GetU32(h) != kCentralSignature) return ZipStatus::kBadDirectory;
    // Lengths of the name, extra field and comment, which follow the fixed part in that order.
    const std::size_t n = GetU16(h + 28), m = GetU16(h + 30), c = GetU16(h + 32);
    if (cd.size() - at - kCentralBytes < n + m + c) return ZipStatus::kBadDirectory;
    Member mem;
    const std::uint8_t host = static_cast<std::uint8_t>(GetU16(h + 4) >> 8);
    mem.flags = GetU16(h + 8);
    mem.method = GetU16(h + 10);
    mem.dosTime = GetU16(h + 12);
    mem.dosDate = GetU16(h + 14);
    mem.crc = GetU32(h + 16);
    mem.csize = GetU32(h + 20);
    mem.usize = GetU32(h + 24);
    const std::uint16_t disk = GetU16(h + 34);
    const std::uint32_t external = GetU32(h + 38);
    mem.localOffset = GetU32(h + 42);
    mem.name.assign(reinterpret_cast<const char*>(h + kCentralBytes), n);

    // The DOS attribute bits are consulted only for these hosts; for others only a trailing
    // separator marks a directory. A volume label counts as a directory too, so it is never
    // extracted.
    const bool dosAttributes = host == 0 || host == 6 || host == 10 || host == 14;
    mem.isDirectory = (!mem.name.empty() && (mem.name.back() == '/' || mem.name.back() == '\\')) ||
                      (dosAttributes && (external & (kDosAttrDirectory | kDosAttrVolume)) != 0);
    // The first matching case wins, so an encrypted member with an unsupported method reports
    // kEncrypted. The 0xFFFFFFFF tests need the offset as recorded, hence delta_ is added only
    // afterwards.
    if (mem.csize == 0xFFFFFFFF || mem.usize == 0xFFFFFFFF || mem.localOffset == 0xFFFFFFFF ||
        disk == 0xFFFF || HasZip64Extra(h + kCentralBytes + n, m)) {
      mem.problem = ZipStatus::kZip64;
    } else if (disk != 0) {
      mem.problem = ZipStatus::kMultiDisk;
    } else if ((mem.flags & kFlagEncrypted) != 0 || (mem.flags & kFlagStrongEncryption) != 0 ||
               (mem.flags & kFlagMaskedHeaders) != 0) {
      mem.problem = ZipStatus::kEncrypted;
    } else if (!IsSupportedMethod(mem.method) || (mem.flags & kFlagPatched) != 0) {
      mem.problem = ZipStatus::kUnknownMethod;
    }
    mem.localOffset += delta_;
    members_.push_back(std::move(mem));
    at += kCentralBytes + n + m + c;
  }
  // A count that is too small leaves bytes over and is refused as well.
  return at == cd.size() ? ZipStatus::kOk : ZipStatus::kBadDirectory;
}

// Damage to one member goes into its problem field and the walk continues. Only a failed read or
// an overlap is returned, and either makes Open drop all members.
ZipStatus ZipReader::CheckLocalHeaders(std::uint64_t cdStart) {
  struct Range {
    std::uint64_t begin, end;
  };
  std::vector<Range> ranges;
  ranges.reserve(members_.size());
  std::vector<std::uint8_t> localName;
  for (Member& mem : members_) {
    // The recorded offset of such a member need not be a place in this file, so it takes no part
    // in the overlap test either.
    if (mem.problem == ZipStatus::kZip64 || mem.problem == ZipStatus::kMultiDisk) continue;
    std::array<std::uint8_t, kLocalBytes> h{};
    if (mem.localOffset + kLocalBytes > cdStart) {
      mem.problem = ZipStatus::kBadLocalHeader;
      continue;
    }
    // Inside the file (before the directory): a failing read is an I/O error of the whole open.
    if (ZipStatus s = ReadExact(*file_, mem.localOffset, h.data(), h.size()); s != ZipStatus::kOk) return s;
    if (GetU32(h.data()) != kLocalSignature) {
      mem.problem = ZipStatus::kBadLocalHeader;
      continue;
    }
    const std::uint16_t flags = GetU16(&h[6]), method = GetU16(&h[8]);
    const std::uint64_t ln = GetU16(&h[26]), lm = GetU16(&h[28]);
    // The local header's own lengths count here, since its extra field may differ in size from the
    // central one.
    mem.dataOffset = mem.localOffset + kLocalBytes + ln + lm;
    if (mem.dataOffset > cdStart) {
      mem.problem = ZipStatus::kBadLocalHeader;
      continue;
    }
    // Every member with a readable header takes part in the overlap test, whatever else is wrong
    // with it: two directory entries over one local header are the overlapping-member bomb.
    const std::uint64_t dataEnd = mem.dataOffset + mem.csize;
    // The range begins at the header, not at the data, and its end is cut at the directory so that
    // oversized members still take part.
    ranges.push_back({mem.localOffset, std::min(dataEnd, cdStart)});
    if (dataEnd > cdStart) {
      if (mem.problem == ZipStatus::kOk) mem.problem = ZipStatus::kSizeMismatch;
      continue;
    }
    // Holds the local name followed directly by the local extra field; the buffer is reused for
    // each member.
    localName.resize(static_cast<std::size_t>(ln + lm));
    if (ZipStatus s = ReadExact(*file_, mem.localOffset + kLocalBytes, localName.data(), localName.size());
        s != ZipStatus::kOk) {
      return s;
    }
    constexpr std::uint16_t kCheckedFlags = 0x000F;
    // The length comparison must come before std::equal, which would otherwise read past localName
    // when the central name is longer.
    bool agrees = method == mem.method && (flags & kCheckedFlags) == (mem.flags & kCheckedFlags) &&
                  ln == mem.name.size() &&
                  std::equal(mem.name.begin(), mem.name.end(), localName.begin(),
                             [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    // With a data descriptor the real CRC and sizes follow the data and the local fields may be
    // zero, so the central values stand alone.
    if ((mem.flags & kFlagDataDescriptor) == 0) {
      agrees = agrees && GetU32(&h[14]) == mem.crc && GetU32(&h[18]) == mem.csize && GetU32(&h[22]) == mem.usize;
    }
    // A problem found in the central directory is kept rather than replaced by a later finding.
    if (mem.problem != ZipStatus::kOk) continue;
    if (HasZip64Extra(localName.data() + ln, static_cast<std::size_t>(lm))) {
      mem.problem = ZipStatus::kZip64;
    } else if (!agrees) {
      mem.problem = ZipStatus::kHeaderMismatch;
    } else if (mem.method == kMethodStored && mem.csize != mem.usize) {
      mem.problem = ZipStatus::kSizeMismatch;
    }
  }
  // Once sorted by start, comparing neighbours is enough: if no neighbours overlap, no two ranges
  // do. Ranges 0 to 100 and 100 to 200 may touch; a second start of 99 fails the whole archive.
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
  for (std::size_t i = 1; i < ranges.size(); ++i) {
    if (ranges[i].begin < ranges[i - 1].end) return ZipStatus::kOverlap;
  }
  return ZipStatus::kOk;
}

// Directories are no longer part of the names, so "a/X.TXT" and "b/X.TXT" both become X.TXT: the
// first in directory order keeps it, the second gets kDuplicateName. Directories and members with
// a problem claim no name.
void ZipReader::CheckNames() {
  std::set<std::string> taken;
  for (Member& mem : members_) {
    const ZipStatus s = CheckMemberName(mem.name, mem.dosName);
    if (mem.isDirectory) continue;
    if (mem.problem == ZipStatus::kOk && s != ZipStatus::kOk) mem.problem = s;
    if (mem.problem != ZipStatus::kOk || mem.dosName.empty()) continue;
    if (!taken.insert(mem.dosName).second) mem.problem = ZipStatus::kDuplicateName;
  }
}

namespace {

// Passes blocks on and keeps the CRC-32 of what passed.
class CrcSink final : public OutputSink {
 public:
  explicit CrcSink(OutputSink& next) : next_(next) {}
  ZipStatus Write(std::span<const std::uint8_t> block) override {
    // The running value is fed back in, so the result does not depend on how the decoder splits
    // its output into blocks.
    crc_ = Crc32(crc_, block);
    return next_.Write(block);
  }
  std::uint32_t Crc() const { return crc_; }

 private:
  OutputSink& next_;
  std::uint32_t crc_ = 0;
};

}  // namespace

// An index past the members is refused before file_ is used, which also covers a cleared reader. A
// directory succeeds without writing anything.
ZipStatus ZipReader::Decode(std::size_t index, OutputSink& out) {
  if (index >= members_.size()) return ZipStatus::kNotOpen;
  const Member& mem = members_[index];
  if (mem.problem != ZipStatus::kOk) return mem.problem;
  if (mem.isDirectory) return ZipStatus::kOk;
  RangeStream in(*file_, mem.dataOffset, mem.csize);
  CrcSink crc(out);
  if (ZipStatus s = DecodeMember(mem.method, mem.flags, in, mem.csize, mem.usize, crc); s != ZipStatus::kOk) {
    return s;
  }
  // The CRC is known only after the sink has received all the data, so a caller that keeps the
  // output must discard it on failure, as ExtractMember does by deleting the file.
  return crc.Crc() == mem.crc ? ZipStatus::kOk : ZipStatus::kBadCrc;
}

}  // namespace lettrium::zip
