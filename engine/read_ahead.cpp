// engine/read_ahead.cpp: the read-ahead window of the record cache.
#include "engine/read_ahead.h"

#include <algorithm>
#include <cstring>

#include "engine/fileblock.h"
#include "platform/heap/heap.h"

namespace lettrium::engine {

namespace {

struct Window {
  std::uint8_t* bytes = nullptr;   // heap block of `capacity`
  std::size_t capacity = 0;
  bool filled = false;             // holds bytes of the chosen file
  std::int64_t start = 0;
  std::size_t valid = 0;           // bytes of the file held from start
};

Window window;
const DosFileRec* chosen = nullptr;   // the data file named by ReadAheadFor
std::uint32_t chosenOpening = 0;
std::int64_t last = 0;                // end of the chosen file's last read
int streak = 0;                       // its near reads in a row
std::uint64_t fills = 0;

bool Chosen(const DosFileRec& file) { return chosen == &file && chosenOpening == file.opening; }

void Empty() {
  window.filled = false;
  window.valid = 0;
}

}  // namespace

void ReadAheadFor(FileBlockHandle fb) {
  Empty();
  streak = 0;
  last = 0;
  chosen = fb != nullptr && fb != NoFileBlock ? &fb->dataFile : nullptr;
  chosenOpening = chosen != nullptr ? chosen->opening : 0;
}

bool TakeReadAheadWindow(std::size_t bytes) {
  FreeReadAheadWindow();
  if (bytes == 0) return false;
  void* p = heap::GetMem(bytes);
  if (p == nullptr) return false;
  window.bytes = static_cast<std::uint8_t*>(p);
  window.capacity = bytes;
  return true;
}

void FreeReadAheadWindow() {
  if (window.bytes != nullptr) heap::FreeMem(window.bytes);
  window = Window{};
}

bool ReadAheadRead(DosFileRec& file, std::int64_t pos, void* buffer, std::size_t count, IsamCode& code) {
  if (window.bytes == nullptr || pos < 0 || !Chosen(file)) return false;
  const std::int64_t end = pos + static_cast<std::int64_t>(count);
  const bool near = end > last - static_cast<std::int64_t>(kReadAheadBehind) &&
                    pos < last + static_cast<std::int64_t>(kReadAheadNear);
  last = end;
  if (window.filled && pos >= window.start && end <= window.start + static_cast<std::int64_t>(window.valid)) {
    std::memcpy(buffer, window.bytes + (pos - window.start), count);
    code = IsamCode::kOk;
    return true;
  }
  streak = near ? streak + 1 : 0;
  if (streak < kReadAheadStreak || count > window.capacity - kReadAheadBehind) return false;
  std::int64_t from = std::max<std::int64_t>(0, pos - static_cast<std::int64_t>(kReadAheadBehind));
  from -= from % 4096;
  Empty();
  std::size_t got = 0;
  if (!Ok(ReadUpTo(file, from, window.bytes, window.capacity, got))) return false;   // the caller's read reports it
  window.filled = true;
  window.start = from;
  window.valid = got;
  file.cached = true;   // the cache's hooks reach the window
  ++fills;
  if (end > from + static_cast<std::int64_t>(got)) return false;   // past the file's end: as a plain read
  std::memcpy(buffer, window.bytes + (pos - from), count);
  code = IsamCode::kOk;
  return true;
}

void ReadAheadWritten(DosFileRec& file, std::int64_t pos, const void* buffer, std::size_t count) {
  if (!window.filled || !Chosen(file)) return;
  const std::int64_t end = pos + static_cast<std::int64_t>(count);
  const std::int64_t heldEnd = window.start + static_cast<std::int64_t>(window.valid);
  if (end <= window.start || pos > heldEnd) return;   // apart from what it holds (or beyond a gap)
  if (pos < window.start || end > window.start + static_cast<std::int64_t>(window.capacity)) {
    Empty();
    return;
  }
  std::memcpy(window.bytes + (pos - window.start), buffer, count);
  window.valid = std::max(window.valid, static_cast<std::size_t>(end - window.start));
}

void ReadAheadCut(DosFileRec& file, std::int64_t pos) {
  if (!window.filled || !Chosen(file)) return;
  if (pos <= window.start) {
    Empty();
  } else if (pos < window.start + static_cast<std::int64_t>(window.valid)) {
    window.valid = static_cast<std::size_t>(pos - window.start);
  }
}

void ReadAheadDrop(DosFileRec& file) {
  if (Chosen(file)) {
    Empty();
    streak = 0;
  }
}

std::uint64_t ReadAheadFills() { return fills; }

}  // namespace lettrium::engine
