// engine/read_ahead.h: large windows of data files for scans that read them front to back.
//
// A scan that reads the records of a base in the order of its data file (the whole-message
// search), or reads back what it has just appended (the search's result base), would cost one
// read of the file per 4 KiB block of the record cache. While a caller has named a fileblock
// with ReadAheadFor (up to kReadAheadFiles at a time, each with a window of its own), and the
// reads of its data file keep landing just behind or ahead of the one before, the record cache
// (engine/record_cache.h) fills the file's window with one read instead, starting
// kReadAheadBehind bytes before the read that asked (the sections of a variable-length record
// lie before its first section), and serves every read the window holds from it. A read far
// from the last one does not touch it, nor do the reads of a file not named.
//
// The window follows the file as the cache's blocks do: a write inside what it holds is copied
// in (one that ends its held bytes extends them), any other write that overlaps it and a cut
// below its end drop it, as do a failed write, a close and the network refresh that drops the
// file's blocks (they all pass through the cache's hooks).
//
// Memory: a window is not a share of the record cache (which the engine's start keeps small
// beside the page pool) but is taken from the free heap when its file is named and given back
// when the file stops being named: kReadAheadBytes, or half of it while the heap is short,
// always leaving kReadAheadKeepFree free; no window (reads go through the cache as before) when
// the heap cannot give kReadAheadLeast.
//
// Sharing: no threads; not for signal handlers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/dos_file.h"
#include "engine/isam.h"
#include "engine/isam_error.h"

namespace lettrium::engine {

inline constexpr std::size_t kReadAheadBytes = 512u << 10;      // one file's window
inline constexpr std::size_t kReadAheadLeast = 64u << 10;       // the smallest window taken
inline constexpr std::size_t kReadAheadKeepFree = 128u << 10;   // heap a window never takes
inline constexpr std::size_t kReadAheadFiles = 2;
inline constexpr std::size_t kReadAheadBehind = 32u << 10;     // room for the longest chain of sections
inline constexpr std::size_t kReadAheadNear = 64u << 10;       // a read this close to the last one is "near"
inline constexpr int kReadAheadStreak = 4;                     // near reads in a row before the window fills

// Names a fileblock whose data file gets a window, taking its memory from the heap (the one
// named longest ago gives its window up when all are taken); nullptr: none at all, every
// window's memory given back. ReadAheadStop: no window for it any more, its memory given back.
void ReadAheadFor(FileBlockHandle fb);
void ReadAheadStop(FileBlockHandle fb);
// Bytes of heap the windows hold now.
std::size_t ReadAheadHeld();

// Serves a read of exactly count bytes at pos when the window holds it, or fills the window
// first when the reads of the chosen file have been near each other. False: the caller reads
// as it would without a window (code untouched). True: code is the read's result (kOk).
bool ReadAheadRead(DosFileRec& file, std::int64_t pos, void* buffer, std::size_t count, IsamCode& code);

// The cache's hooks.
void ReadAheadWritten(DosFileRec& file, std::int64_t pos, const void* buffer, std::size_t count);
void ReadAheadCut(DosFileRec& file, std::int64_t pos);
void ReadAheadDrop(DosFileRec& file);

// How many times the window was filled (for tests and benchmarks).
std::uint64_t ReadAheadFills();

// Names a fileblock (nullptr: none) for the read-ahead while it lives.
class ScopedReadAhead {
 public:
  explicit ScopedReadAhead(FileBlockHandle fb) : fb_(fb) {
    if (fb != nullptr) ReadAheadFor(fb);
  }
  ~ScopedReadAhead() { ReadAheadStop(fb_); }
  ScopedReadAhead(const ScopedReadAhead&) = delete;
  ScopedReadAhead& operator=(const ScopedReadAhead&) = delete;

 private:
  FileBlockHandle fb_;
};

}  // namespace lettrium::engine
