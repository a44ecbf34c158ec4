// platform/kit/help_file.cpp: reading, checking and writing the help file's bytes.
#include "platform/kit/help_file.h"

#include <algorithm>

#include "platform/dos/dos.h"
#include "platform/kit/raw_window.h"
#include "platform/rtl/little_endian.h"

namespace lettrium::kit {
namespace {

// Turns a help file's bytes into checked topics and back. Reading goes from a bounded DOS read
// through the header check to Parse, which walks the index, then the bodies, then the
// cross-reference targets. The reader's failure flag stays set, so a run of reads can be tested
// once at its end. ReadHelpFlag takes only the first two of these steps, on the header alone.
// EncodeHelpFile writes bodies first and the index after them, and fills in the header's offset
// and size once they are known.
constexpr std::uint8_t kSignature[4] = {'L', 'H', 'L', 'P'};

// Bounds-checked little-endian reading; the first failure sticks.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // A position equal to the size is accepted: nothing is left there, and the next read of a byte
  // fails. Seeking after a failure does not clear it.
  bool Seek(std::size_t at) {
    if (at > bytes_.size()) ok_ = false;
    else pos_ = at;
    return ok_;
  }
  // Take has already moved pos_, so the value lies just behind it. A failed read gives 0, the same
  // as a stored zero; only Ok() tells them apart.
  std::uint32_t U8() { return Take(1) ? bytes_[pos_ - 1] : 0; }
  std::uint32_t U16() { return Take(2) ? rtl::GetU16(&bytes_[pos_ - 2]) : 0; }
  std::uint32_t U32() { return Take(4) ? rtl::GetU32(&bytes_[pos_ - 4]) : 0; }
  std::string Text(std::size_t n) {
    if (!Take(n)) return {};
    return std::string(reinterpret_cast<const char*>(&bytes_[pos_ - n]), n);
  }
  bool Ok() const { return ok_; }

 private:
  bool Take(std::size_t n) {
    // pos_ never exceeds the size, so the subtraction cannot wrap, while pos_ + n might. With 10
    // bytes and pos_ at 8, a read of 4 fails because 2 < 4, and pos_ stays at 8.
    if (!ok_ || bytes_.size() - pos_ < n) {
      ok_ = false;
      return false;
    }
    pos_ += n;
    return true;
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// Keeps the low 16 bits only: 0x12345 is stored as the bytes 45 23.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
// Overwrites four bytes that must already be in `out`; nothing is appended.
void Patch32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The header's own checks; `declaredSize` is the size it states.
int CheckHeader(std::span<const std::uint8_t> bytes, bool& scrolling, std::uint32_t& declaredSize) {
  if (bytes.size() < kHelpHeaderBytes) {
    // A file too short for a header still shows a wrong signature as such.
    for (std::size_t i = 0; i < bytes.size() && i < 4; ++i)
      if (bytes[i] != kSignature[i]) return kErrHelpBadHeader;
    return kErrHelpTruncated;
  }
  if (!std::equal(kSignature, kSignature + 4, bytes.begin())) return kErrHelpBadHeader;
  if (bytes[4] != kHelpFormatVersion) return kErrHelpBadHeader;
  // A flag byte of 03h leaves 02h after the mask and is refused, so an unknown flag is never
  // silently ignored.
  if ((bytes[5] & ~kHelpFlagScrolling) != 0) return kErrHelpBadHeader;
  scrolling = (bytes[5] & kHelpFlagScrolling) != 0;
  Reader r(bytes);
  r.Seek(12);
  declaredSize = r.U32();
  return 0;
}

// Reads the first `limit` bytes of a DOS file (all of it when shorter).
int ReadDosFile(std::string_view dosPath, std::size_t limit, std::vector<std::uint8_t>& out) {
  dos::Handle h = 0;
  // Other writers are denied while the handle is open, so the size measured below still holds when
  // the bytes are read.
  if (const dos::DosError e = dos::Open(dosPath, dos::kOpenRead | dos::kShareDenyWrite, h); e != dos::kErrNone)
    return e;
  std::uint32_t size = 0;
  // Seeking to the end yields the size. The seek back must follow, or the read would begin at the
  // end of the file.
  dos::DosError e = dos::Seek(h, 0, dos::SeekFrom::kEnd, size);
  std::uint32_t start = 0;
  if (e == dos::kErrNone) e = dos::Seek(h, 0, dos::SeekFrom::kStart, start);
  std::vector<std::uint8_t> bytes;
  if (e == dos::kErrNone) {
    bytes.resize(std::min<std::size_t>(size, limit));
    std::size_t got = 0;
    e = dos::Read(h, bytes, got);
    // The read may deliver less than was asked; without this cut the zero filler of resize would
    // pass for file content.
    bytes.resize(got);
  }
  // The handle is closed after a failed seek or read too, and the earlier error wins over one from
  // closing.
  const dos::DosError closed = dos::Close(h);
  if (e == dos::kErrNone) e = closed;
  if (e != dos::kErrNone) return e;
  out = std::move(bytes);
  return 0;
}

}  // namespace

int HelpFile::Parse(std::span<const std::uint8_t> bytes) {
  bool scrolling = false;
  std::uint32_t declared = 0;
  if (const int e = CheckHeader(bytes, scrolling, declared); e != 0) return e;
  if (bytes.size() < declared) return kErrHelpTruncated;
  // Past this line the real and the stated size are equal and within the limit.
  if (bytes.size() > declared || declared > kMaxHelpFileBytes) return kErrHelpDamaged;
  heap::Block charge(bytes.size());
  if (!charge.Ok()) return kErrOutOfMemory;

  Reader r(bytes);
  r.Seek(6);
  const std::uint32_t count = r.U16();
  const std::uint32_t indexAt = r.U32();
  // An index offset at the very end of the file passes Seek, but the first entry read there fails,
  // as count is at least 1.
  if (count < 1 || count > kMaxHelpTopics || indexAt < kHelpHeaderBytes || !r.Seek(indexAt)) return kErrHelpDamaged;

  std::vector<HelpTopic> topics(count);
  // Index entries vary in length and must be read in one run, so the body offsets are kept for a
  // second loop.
  std::vector<std::uint32_t> bodyAt(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    HelpTopic& t = topics[i];
    t.number = static_cast<int>(r.U16());
    bodyAt[i] = r.U32();
    const std::uint32_t nameLen = r.U8();
    t.name = r.Text(nameLen);
    if (!r.Ok() || t.number < 1 || nameLen < 1 || nameLen > kMaxTopicName) return kErrHelpDamaged;
    // Strictly ascending, so duplicates fail as well: 1, 3, 3 stops at the third entry. IndexOf's
    // binary search depends on this order.
    if (i > 0 && t.number <= topics[i - 1].number) return kErrHelpDamaged;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    HelpTopic& t = topics[i];
    if (bodyAt[i] < kHelpHeaderBytes || !r.Seek(bodyAt[i])) return kErrHelpDamaged;
    const std::uint32_t lines = r.U16();
    if (lines > kMaxTopicLines) return kErrHelpDamaged;
    // Testing Ok() here ends the loop at the first failed read instead of adding empty lines up to
    // the count.
    for (std::uint32_t l = 0; l < lines && r.Ok(); ++l) {
      std::string text = r.Text(r.U8());
      // Without the cast, characters from 80h up would be negative where char is signed and would
      // be refused as control characters.
      if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<std::uint8_t>(c) < 0x20; }))
        return kErrHelpDamaged;
      t.lines.push_back(std::move(text));
    }
    const std::uint32_t xrefs = r.U16();
    if (!r.Ok() || xrefs > kMaxTopicXrefs) return kErrHelpDamaged;
    for (std::uint32_t x = 0; x < xrefs; ++x) {
      HelpXref ref;
      ref.line = static_cast<int>(r.U16());
      ref.col = static_cast<int>(r.U8());
      ref.length = static_cast<int>(r.U8());
      ref.target = static_cast<int>(r.U16());
      if (!r.Ok()) return kErrHelpDamaged;
      // The line is proved to exist before it is used as an index. In a line of 10 characters,
      // column 8 with length 3 ends at 10 and passes; length 4 ends at 11 and fails.
      if (ref.line < 1 || ref.line > static_cast<int>(t.lines.size()) || ref.col < 1 || ref.length < 1 ||
          ref.col + ref.length - 1 > static_cast<int>(t.lines[ref.line - 1].size()))
        return kErrHelpDamaged;
      // Comparing with the last reference is enough, since those before it passed the same test.
      // After column 5 with length 3, the next on that line may start at 8.
      if (!t.xrefs.empty()) {
        const HelpXref& prev = t.xrefs.back();
        if (ref.line < prev.line || (ref.line == prev.line && ref.col < prev.col + prev.length))
          return kErrHelpDamaged;
      }
      t.xrefs.push_back(ref);
    }
  }
  // Every cross-reference must lead somewhere.
  std::vector<int> numbers;
  // A separate pass, because a reference may lead to a topic later in the file. The numbers come
  // out ascending, as binary_search requires.
  for (const HelpTopic& t : topics) numbers.push_back(t.number);
  for (const HelpTopic& t : topics)
    for (const HelpXref& ref : t.xrefs)
      if (!std::binary_search(numbers.begin(), numbers.end(), ref.target)) return kErrHelpDamaged;

  // The object changes only here, after the last check, so a failed parse leaves the earlier
  // topics usable.
  scrolling_ = scrolling;
  topics_ = std::move(topics);
  charge_ = std::move(charge);
  return 0;
}

int HelpFile::Open(std::string_view dosPath) {
  std::vector<std::uint8_t> bytes;
  // One byte past the limit tells an oversized file from one at the limit.
  if (const int e = ReadDosFile(dosPath, kMaxHelpFileBytes + 1, bytes); e != 0) return e;
  return Parse(bytes);
}

// Finds the first topic not below the number, then checks that it is equal. With topics 10, 20 and
// 30, asking for 20 gives 1; asking for 25 lands on 30 and gives -1.
int HelpFile::IndexOf(int number) const {
  const auto it = std::lower_bound(topics_.begin(), topics_.end(), number,
                                   [](const HelpTopic& t, int n) { return t.number < n; });
  if (it == topics_.end() || it->number != number) return -1;
  return static_cast<int>(it - topics_.begin());
}

int ReadHelpFlag(std::string_view dosPath, bool& scrolling) {
  std::vector<std::uint8_t> bytes;
  if (const int e = ReadDosFile(dosPath, kHelpHeaderBytes, bytes); e != 0) return e;
  bool flag = false;
  std::uint32_t declared = 0;
  if (const int e = CheckHeader(bytes, flag, declared); e != 0) return e;
  // Set on success only, so the caller's value survives an error.
  scrolling = flag;
  return 0;
}

std::vector<std::uint8_t> EncodeHelpFile(const std::vector<HelpTopic>& topics, bool scrolling) {
  std::vector<std::uint8_t> out(kSignature, kSignature + 4);
  out.push_back(kHelpFormatVersion);
  out.push_back(scrolling ? kHelpFlagScrolling : 0);
  Put16(out, static_cast<std::uint32_t>(topics.size()));
  Put32(out, 0);   // index offset, patched below
  Put32(out, 0);   // file size, patched below
  std::vector<std::uint32_t> bodyAt;
  for (const HelpTopic& t : topics) {
    bodyAt.push_back(static_cast<std::uint32_t>(out.size()));
    Put16(out, static_cast<std::uint32_t>(t.lines.size()));
    for (const std::string& line : t.lines) {
      // The length has one byte, so a line may hold at most 255 characters; a longer one would put
      // a reader out of step.
      out.push_back(static_cast<std::uint8_t>(line.size()));
      out.insert(out.end(), line.begin(), line.end());
    }
    Put16(out, static_cast<std::uint32_t>(t.xrefs.size()));
    for (const HelpXref& x : t.xrefs) {
      Put16(out, static_cast<std::uint32_t>(x.line));
      out.push_back(static_cast<std::uint8_t>(x.col));
      out.push_back(static_cast<std::uint8_t>(x.length));
      Put16(out, static_cast<std::uint32_t>(x.target));
    }
  }
  // The bodies are complete, so the current end of the buffer is where the index begins.
  Patch32(out, 8, static_cast<std::uint32_t>(out.size()));
  for (std::size_t i = 0; i < topics.size(); ++i) {
    Put16(out, static_cast<std::uint32_t>(topics[i].number));
    Put32(out, bodyAt[i]);
    out.push_back(static_cast<std::uint8_t>(topics[i].name.size()));
    out.insert(out.end(), topics[i].name.begin(), topics[i].name.end());
  }
  Patch32(out, 12, static_cast<std::uint32_t>(out.size()));
  return out;
}

}  // namespace lettrium::kit
