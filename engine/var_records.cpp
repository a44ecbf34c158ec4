// engine/var_records.cpp: section chains over the fixed-length record operations.
#include "engine/var_records.h"

#include <algorithm>
#include <cstring>

#include "engine/records.h"
#include "engine/update.h"
#include "platform/heap/heap.h"

namespace lettrium::engine {

namespace {

heap::Block sectionBuffer;

IsamCode Buffer(Fileblock& fb, std::uint8_t*& out) {
  if (!GrowSectionBuffer(static_cast<std::size_t>(fb.Data().size))) return IsamCode::kNoMemorySection;
  out = sectionBuffer.Data();
  return IsamCode::kOk;
}

std::int32_t FirstShare(std::int32_t l) { return l - 6; }
std::int32_t LaterShare(std::int32_t l) { return l - 7; }

// The most sections a sound record can have.
std::int32_t MaxSections(std::int32_t l) {
  const std::int32_t rest = kMaxVarRecLength - FirstShare(l);
  return 1 + (rest + LaterShare(l) - 1) / LaterShare(l);
}

void PutTrailer(std::uint8_t* s, std::int32_t l, std::int32_t count, std::int32_t link) {
  Put16(s + l - 6, static_cast<std::uint16_t>(count));
  Put32(s + l - 4, link);
}

// Lays out a later section in s (l bytes, zeros): its mark, `count` bytes of the tail, trailer.
void LayLaterSection(std::uint8_t* s, std::int32_t l, const std::uint8_t* from, std::int32_t count,
                     std::int32_t link) {
  s[0] = 1;
  std::memcpy(s + 1, from, static_cast<std::size_t>(count));
  PutTrailer(s, l, count, link);
}

// Lays out the first section of a record of n bytes in s (l bytes, zeros): the bytes it
// holds, the status of a record in use, trailer.
void LayFirstSection(std::uint8_t* s, std::int32_t l, const std::uint8_t* record, std::int32_t n,
                     std::int32_t link) {
  const std::int32_t count = std::min(n, FirstShare(l));
  if (count > 0) std::memcpy(s, record, static_cast<std::size_t>(count));
  std::memset(s, 0, 4);   // the status of a record in use
  PutTrailer(s, l, count, link);
}

// Adds the later sections of `tail` (n bytes), last piece first; `first` gets the reference of
// the first of them (0 when n is 0).
IsamCode StoreTail(Fileblock& fb, const std::uint8_t* tail, std::int32_t n, std::int32_t& first) {
  first = 0;
  if (n <= 0) return IsamCode::kOk;
  const std::int32_t l = fb.Data().size;
  const std::int32_t c = LaterShare(l);
  const std::int32_t pieces = (n + c - 1) / c;
  std::uint8_t* s = nullptr;
  if (IsamCode code = Buffer(fb, s); !Ok(code)) return code;
  std::int32_t link = 0;
  for (std::int32_t i = pieces - 1; i >= 0; --i) {
    const std::int32_t at = i * c;
    const std::int32_t count = std::min(c, n - at);
    std::memset(s, 0, static_cast<std::size_t>(l));
    LayLaterSection(s, l, tail + at, count, link);
    std::int32_t ref = 0;
    if (IsamCode code = AddRec(fb, ref, s); !Ok(code)) return code;
    link = ref;
  }
  first = link;
  return IsamCode::kOk;
}

// Reads section `ref` into the section buffer and checks it.
IsamCode ReadSection(Fileblock& fb, std::int32_t ref, bool later, std::uint8_t*& s, std::int32_t& count,
                     std::int32_t& link) {
  const KeyDescriptor& d = fb.Data();
  if (ref < 1 || ref > d.allocated) return IsamCode::kTooMuchRecords;
  if (IsamCode c = Buffer(fb, s); !Ok(c)) return c;
  if (IsamCode c = GetRec(fb, ref, s); !Ok(c)) return c;
  const std::int32_t l = d.size;
  count = Get16(s + l - 6);
  link = Get32(s + l - 4);
  if (later ? (s[0] != 1 || count > LaterShare(l)) : count > FirstShare(l)) return IsamCode::kTooMuchRecords;
  // A deleted record reads as its first section alone: its tail is no longer its own.
  if (!later && Get32(s) != 0) link = 0;
  if (link != 0 && (link < 1 || link > d.allocated || link == ref)) return IsamCode::kTooMuchRecords;
  return IsamCode::kOk;
}

// Deletes the chain of later sections starting at `ref`.
IsamCode DeleteTail(Fileblock& fb, std::int32_t ref) {
  const std::int32_t limit = MaxSections(fb.Data().size);
  for (std::int32_t n = 0; ref != 0; ++n) {
    if (n >= limit) return IsamCode::kTooMuchRecords;
    std::uint8_t* s = nullptr;
    std::int32_t count = 0, link = 0;
    if (IsamCode c = ReadSection(fb, ref, true, s, count, link); !Ok(c)) return c;
    if (IsamCode c = DeleteRecSection(fb, ref); !Ok(c)) return c;
    ref = link;
  }
  return IsamCode::kOk;
}

IsamCode WriteFirst(Fileblock& fb, const std::uint8_t* record, std::int32_t n, std::int32_t link,
                    std::uint8_t*& s) {
  const std::int32_t l = fb.Data().size;
  if (IsamCode c = Buffer(fb, s); !Ok(c)) return c;
  std::memset(s, 0, static_cast<std::size_t>(l));
  LayFirstSection(s, l, record, n, link);
  return IsamCode::kOk;
}

}  // namespace

bool GrowSectionBuffer(std::size_t size) {
  if (sectionBuffer.Ok() && sectionBuffer.Size() >= size) return true;
  heap::Block grown(size);
  if (!grown.Ok()) return false;
  sectionBuffer = std::move(grown);
  return true;
}

namespace {

// Without save mode and with no free record, every section of a new record is appended: they
// are laid out behind the last record and written with one write. A failed write takes the
// sections back and cuts what it left behind the last record. False when the fast way does not
// apply (the caller goes section by section).
bool AppendVarRec(Fileblock& fb, std::int32_t& ref, const std::uint8_t* bytes, std::int32_t n, IsamCode& code) {
  KeyDescriptor& d = fb.Data();
  if (fb.saveMode || d.firstFree != -1 || n <= FirstShare(d.size)) return false;
  const std::int32_t l = d.size;
  const std::int32_t c = LaterShare(l);
  const std::int32_t pieces = (n - FirstShare(l) + c - 1) / c;
  const std::int32_t sections = pieces + 1;
  heap::Block run(static_cast<std::size_t>(sections) * static_cast<std::size_t>(l));   // zeros
  if (!run.Ok()) return false;
  if (code = MarkDirty(fb); !Ok(code)) return true;
  const std::int32_t allocatedBefore = d.allocated;
  // Refs as the section-by-section way gives them: the last piece first, the first section last.
  for (std::int32_t i = 0; i < sections; ++i) {
    std::int32_t taken = 0;
    if (code = AllocSlot(fb, taken, 0, true); !Ok(code)) {
      d.allocated = allocatedBefore;
      return true;
    }
  }
  const std::uint8_t* tail = bytes + FirstShare(l);
  const std::int32_t tailBytes = n - FirstShare(l);
  for (std::int32_t i = 0; i < pieces; ++i) {   // piece i of the tail at ref allocatedBefore + pieces - i
    const std::int32_t at = i * c;
    const std::int32_t count = std::min(c, tailBytes - at);
    std::uint8_t* s = run.Data() + static_cast<std::size_t>(pieces - 1 - i) * static_cast<std::size_t>(l);
    LayLaterSection(s, l, tail + at, count, i + 1 < pieces ? allocatedBefore + pieces - i - 1 : 0);
  }
  std::uint8_t* first = run.Data() + static_cast<std::size_t>(pieces) * static_cast<std::size_t>(l);
  LayFirstSection(first, l, bytes, n, allocatedBefore + pieces);
  const std::int64_t pos = SlotPos(fb, 0, allocatedBefore + 1);
  code = WriteData(fb, pos, run.Data(), run.Size());
  if (!Ok(code)) {
    d.allocated = allocatedBefore;
    // Sections torn by a full disk do not stay behind the last record.
    std::int64_t size = 0;
    if (Ok(FileSize(fb.dataFile, size)) && size > pos) (void)WriteAt(fb.dataFile, pos, nullptr, 0);
    return true;
  }
  ref = allocatedBefore + sections;
  return true;
}

IsamCode AddVarRecSteps(Fileblock& fb, std::int32_t& ref, const void* record, std::int32_t n) {
  if (n < 0 || n > kMaxVarRecLength) return IsamCode::kTooMuchRecords;
  const auto* bytes = static_cast<const std::uint8_t*>(record);
  if (IsamCode c = IsamCode::kOk; AppendVarRec(fb, ref, bytes, n, c)) return c;
  const std::int32_t l = fb.Data().size;
  std::uint8_t* s = nullptr;
  if (IsamCode c = Buffer(fb, s); !Ok(c)) return c;
  std::int32_t link = 0;
  if (n > FirstShare(l)) {
    if (IsamCode c = StoreTail(fb, bytes + FirstShare(l), n - FirstShare(l), link); !Ok(c)) return c;
  }
  if (IsamCode c = WriteFirst(fb, bytes, n, link, s); !Ok(c)) return c;
  return AddRec(fb, ref, s);
}

IsamCode DeleteVarRecSteps(Fileblock& fb, std::int32_t ref) {
  std::uint8_t* s = nullptr;
  std::int32_t count = 0, link = 0;
  if (IsamCode c = ReadSection(fb, ref, false, s, count, link); !Ok(c)) return c;
  if (IsamCode c = DeleteRec(fb, ref); !Ok(c)) return c;
  return DeleteTail(fb, link);
}

IsamCode PutVarRecSteps(Fileblock& fb, std::int32_t ref, const void* record, std::int32_t n) {
  if (n < 0 || n > kMaxVarRecLength) return IsamCode::kTooMuchRecords;
  const auto* bytes = static_cast<const std::uint8_t*>(record);
  const std::int32_t l = fb.Data().size;
  std::uint8_t* s = nullptr;
  std::int32_t oldCount = 0, oldLink = 0;
  if (IsamCode c = ReadSection(fb, ref, false, s, oldCount, oldLink); !Ok(c)) return c;
  if (Get32(s) != 0) return IsamCode::kConsistency;   // a deleted record is not brought back
  std::int32_t link = 0;
  if (n > FirstShare(l)) {
    if (IsamCode c = StoreTail(fb, bytes + FirstShare(l), n - FirstShare(l), link); !Ok(c)) return c;
  }
  if (IsamCode c = WriteFirst(fb, bytes, n, link, s); !Ok(c)) return c;
  if (IsamCode c = PutRec(fb, ref, s); !Ok(c)) return c;   // the new record is in place
  return DeleteTail(fb, oldLink);
}

}  // namespace

// Each is one update: in save mode the sections and the first section commit together.
IsamCode AddVarRec(Fileblock& fb, std::int32_t& ref, const void* record, std::int32_t length) {
  if (IsamCode c = BeginUpdate(fb); !Ok(c)) return c;
  std::int32_t taken = 0;
  const IsamCode c = EndUpdate(fb, AddVarRecSteps(fb, taken, record, length), IsamCode::kSaveAddRec);
  if (Ok(c)) ref = taken;
  return c;
}

IsamCode DeleteVarRec(Fileblock& fb, std::int32_t ref) {
  if (IsamCode c = BeginUpdate(fb); !Ok(c)) return c;
  return EndUpdate(fb, DeleteVarRecSteps(fb, ref), IsamCode::kSaveDeleteRec);
}

IsamCode PutVarRec(Fileblock& fb, std::int32_t ref, const void* record, std::int32_t length) {
  if (IsamCode c = BeginUpdate(fb); !Ok(c)) return c;
  return EndUpdate(fb, PutVarRecSteps(fb, ref, record, length), IsamCode::kSaveAddRec);
}

IsamCode GetVarRec(Fileblock& fb, std::int32_t ref, void* buffer, std::int32_t& length) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::int32_t limit = std::clamp(length, 0, kMaxVarRecLength);
  std::int32_t copied = 0;
  const std::int32_t maxSections = MaxSections(fb.Data().size);
  bool later = false;
  // The first section is always read: a reference that holds no record fails, whatever the limit.
  for (std::int32_t n = 0; n == 0 || (ref != 0 && limit > 0); ++n, later = true) {
    if (n >= maxSections) return IsamCode::kTooMuchRecords;
    std::uint8_t* s = nullptr;
    std::int32_t count = 0, link = 0;
    if (IsamCode c = ReadSection(fb, ref, later, s, count, link); !Ok(c)) return c;
    const std::int32_t take = std::min(count, limit);
    if (take > 0) std::memcpy(out + copied, s + (later ? 1 : 0), static_cast<std::size_t>(take));
    copied += take;
    limit -= take;
    ref = link;
  }
  length = copied;
  return IsamCode::kOk;
}

IsamCode VarRecLength(Fileblock& fb, std::int32_t ref, std::int32_t& length) {
  std::int32_t total = 0;
  const std::int32_t maxSections = MaxSections(fb.Data().size);
  bool later = false;
  for (std::int32_t n = 0; n == 0 || ref != 0; ++n, later = true) {
    if (n >= maxSections) return IsamCode::kTooMuchRecords;
    std::uint8_t* s = nullptr;
    std::int32_t count = 0, link = 0;
    if (IsamCode c = ReadSection(fb, ref, later, s, count, link); !Ok(c)) return c;
    if (kMaxVarRecLength - count < total) return IsamCode::kTooMuchRecords;
    total += count;
    ref = link;
  }
  length = total;
  return IsamCode::kOk;
}

}  // namespace lettrium::engine
