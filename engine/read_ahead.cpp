// engine/read_ahead.cpp: the read-ahead windows of the record cache.
#include "engine/read_ahead.h"

#include <algorithm>
#include <cstring>

#include "engine/fileblock.h"
#include "platform/heap/heap.h"

namespace lettrium::engine {

namespace {

// One named data file and its window.
struct Window {
  std::uint8_t* bytes = nullptr;      // from the heap while the file is named
  std::size_t capacity = 0;
  const DosFileRec* file = nullptr;   // the data file named (nullptr: the window is free)
  std::uint32_t opening = 0;
  bool filled = false;                // holds bytes of the file
  std::int64_t start = 0;
  std::size_t valid = 0;              // bytes of the file held from start
  std::int64_t last = 0;              // end of the file's last read
  int streak = 0;                     // its near reads in a row
  std::uint64_t named = 0;            // when it was named (the oldest is replaced)
};

Window windows[kReadAheadFiles];
std::uint64_t namings = 0;
std::uint64_t fills = 0;

Window* Of(const DosFileRec& file) {
  for (Window& w : windows)
    if (w.file == &file && w.opening == file.opening && w.bytes != nullptr) return &w;
  return nullptr;
}

void Empty(Window& w) {
  w.filled = false;
  w.valid = 0;
}

// The window's file is no longer named: its memory goes back to the heap.
void Unname(Window& w) {
  heap::FreeMem(w.bytes);
  w = Window{};
}

// Memory for a window: kReadAheadBytes, else half of it, as long as kReadAheadKeepFree stays free.
bool TakeMemory(Window& w) {
  for (std::size_t bytes = kReadAheadBytes; bytes >= kReadAheadLeast; bytes /= 2) {
    if (heap::MaxAvail() < bytes || heap::MemAvail() < bytes + kReadAheadKeepFree) continue;
    if (void* p = heap::GetMem(bytes)) {
      w.bytes = static_cast<std::uint8_t*>(p);
      w.capacity = bytes;
      return true;
    }
  }
  return false;
}

}  // namespace

void ReadAheadFor(FileBlockHandle fb) {
  if (fb == nullptr || fb == NoFileBlock) {
    for (Window& w : windows) Unname(w);
    return;
  }
  if (Of(fb->dataFile) != nullptr) return;
  Window* take = &windows[0];
  for (Window& w : windows) {
    if (w.file == nullptr) {
      take = &w;
      break;
    }
    if (w.named < take->named) take = &w;
  }
  Unname(*take);
  if (!TakeMemory(*take)) return;   // the heap is short: the file's reads go through the cache
  take->file = &fb->dataFile;
  take->opening = fb->dataFile.opening;
  take->named = ++namings;
}

void ReadAheadStop(FileBlockHandle fb) {
  if (fb == nullptr || fb == NoFileBlock) return;
  if (Window* w = Of(fb->dataFile)) Unname(*w);
}

std::size_t ReadAheadHeld() {
  std::size_t held = 0;
  for (const Window& w : windows) held += w.bytes != nullptr ? w.capacity : 0;
  return held;
}

bool ReadAheadRead(DosFileRec& file, std::int64_t pos, void* buffer, std::size_t count, IsamCode& code) {
  if (pos < 0) return false;
  Window* w = Of(file);
  if (w == nullptr) return false;
  const std::int64_t end = pos + static_cast<std::int64_t>(count);
  const bool near = end > w->last - static_cast<std::int64_t>(kReadAheadBehind) &&
                    pos < w->last + static_cast<std::int64_t>(kReadAheadNear);
  w->last = end;
  if (w->filled && pos >= w->start && end <= w->start + static_cast<std::int64_t>(w->valid)) {
    std::memcpy(buffer, w->bytes + (pos - w->start), count);
    code = IsamCode::kOk;
    return true;
  }
  w->streak = near ? w->streak + 1 : 0;
  if (w->streak < kReadAheadStreak || count > w->capacity - kReadAheadBehind) return false;
  std::int64_t from = std::max<std::int64_t>(0, pos - static_cast<std::int64_t>(kReadAheadBehind));
  from -= from % 4096;
  Empty(*w);
  std::size_t got = 0;
  if (!Ok(ReadUpTo(file, from, w->bytes, w->capacity, got))) return false;   // the caller's read reports it
  w->filled = true;
  w->start = from;
  w->valid = got;
  file.cached = true;   // the cache's hooks reach the window
  ++fills;
  if (end > from + static_cast<std::int64_t>(got)) return false;   // past the file's end: as a plain read
  std::memcpy(buffer, w->bytes + (pos - from), count);
  code = IsamCode::kOk;
  return true;
}

void ReadAheadWritten(DosFileRec& file, std::int64_t pos, const void* buffer, std::size_t count) {
  Window* w = Of(file);
  if (w == nullptr || !w->filled) return;
  const std::int64_t end = pos + static_cast<std::int64_t>(count);
  const std::int64_t heldEnd = w->start + static_cast<std::int64_t>(w->valid);
  if (end <= w->start || pos > heldEnd) return;   // apart from what it holds (or beyond a gap)
  if (pos < w->start || end > w->start + static_cast<std::int64_t>(w->capacity)) {
    Empty(*w);
    return;
  }
  std::memcpy(w->bytes + (pos - w->start), buffer, count);
  w->valid = std::max(w->valid, static_cast<std::size_t>(end - w->start));
}

void ReadAheadCut(DosFileRec& file, std::int64_t pos) {
  Window* w = Of(file);
  if (w == nullptr || !w->filled) return;
  if (pos <= w->start) {
    Empty(*w);
  } else if (pos < w->start + static_cast<std::int64_t>(w->valid)) {
    w->valid = static_cast<std::size_t>(pos - w->start);
  }
}

void ReadAheadDrop(DosFileRec& file) {
  if (Window* w = Of(file)) {
    Empty(*w);
    w->streak = 0;
  }
}

std::uint64_t ReadAheadFills() { return fills; }

}  // namespace lettrium::engine
