// platform/zip/byte_streams.cpp: memory files and file ranges.
#include "platform/zip/byte_streams.h"

#include <algorithm>
#include <cstring>

namespace lettrium::zip {

ZipStatus MemoryFile::ReadAt(std::uint64_t offset, std::uint8_t* buf, std::size_t want,
                             std::size_t& got) {
  got = 0;
  if (want == 0 || offset >= bytes_.size()) return ZipStatus::kOk;
  got = static_cast<std::size_t>(std::min<std::uint64_t>(want, bytes_.size() - offset));
  std::memcpy(buf, bytes_.data() + offset, got);
  return ZipStatus::kOk;
}

ZipStatus RangeStream::Read(std::uint8_t* buf, std::size_t want, std::size_t& got) {
  got = 0;
  const std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(want, left_));
  if (ask == 0) return ZipStatus::kOk;
  if (ZipStatus s = file_.ReadAt(next_, buf, ask, got); s != ZipStatus::kOk) return s;
  // The directory check put the range inside the file; a shorter read means the file changed.
  if (got != ask) return ZipStatus::kReadError;
  next_ += got;
  left_ -= got;
  return ZipStatus::kOk;
}

}  // namespace lettrium::zip
