// engine/record_cache.h: a bounded cache of data-file blocks for reads.
//
// The reads of data records (the browsers' rows, record reads, the sections of variable-length
// records) are served from blocks of kCacheBlockBytes bytes of the data file, each block at a
// multiple of its size. The blocks are taken from the heap at the engine's start, out of the
// share the page pool leaves for them (isam.cpp) and never out of the caller's reserve; once
// all are in use the least recently used one is reused.
// Reads that move forward through a file named for the read-ahead go through its window
// (engine/read_ahead.h), whose memory is not the cache's.
//
// Every write to a file the cache holds blocks of goes through WriteAt (dos_file.h), which
// copies the written bytes into the blocks it overlaps (a block's bytes grow with a write that
// goes on from them; one that leaves a gap drops the block) and takes a block for each block
// the write fills from its start, so that what was just written is read back from here; a cut
// drops what lies past it, a failed write and a close drop every block of the file. Another station's changes are not seen here: the refresh of a network fileblock that
// finds any change by another station drops every block of the data file (the change notice
// does not say which records changed).
//
// A file is known by its DosFileRec (its address and the number of its opening); a block remembers how many of its
// bytes the file held when it was read, and a read past them fails as ReadAt would (10070).
//
// Sharing: no threads; not for signal handlers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/dos_file.h"
#include "engine/isam_error.h"

namespace lettrium::engine {

inline constexpr std::size_t kCacheBlockBytes = 4096;
inline constexpr std::size_t kRecordCacheMaxBytes = 2u << 20;     // the limit with a large heap
inline constexpr std::size_t kRecordCacheSmallBytes = 64u << 10;  // beside a pool of the minimum

// Drops the cache and takes up to limitBytes of blocks while the heap keeps heapReserve free.
void SetRecordCache(std::size_t limitBytes, std::size_t heapReserve);
// Bytes of heap the cache's blocks hold.
std::size_t RecordCacheLimit();
// Gives every block back to the heap (no cache until the next SetRecordCache).
void FreeRecordCache();

// Reads exactly count bytes at pos as ReadAt does, through the cache.
IsamCode CachedReadAt(DosFileRec& file, std::int64_t pos, void* buffer, std::size_t count);
// Forgets every block of the file.
void DropCachedFile(DosFileRec& file);

// Hooks of WriteAt (dos_file.cpp) for a file with file.cached set.
void CacheWritten(DosFileRec& file, std::int64_t pos, const void* buffer, std::size_t count);
void CacheCut(DosFileRec& file, std::int64_t pos);

}  // namespace lettrium::engine
