// engine/scan_buffers.h: the buffers through which the reorganise and the reindex read a data
// file sequentially and append to a new one.
//
// At most one read-ahead buffer and one write-behind buffer exist at a time, both from
// ScanBufferOpen to ScanBufferClose, each up to 32,766 bytes of whole records taken from the
// heap (none when fewer than two records fit). The read-ahead buffer serves ReadAtBuffered for
// whatever data file the caller reads; the write-behind buffer belongs to the target fileblock,
// whose data file must be empty: it is extended by direct writes and its count of records
// allocated is raised once per write-out.
//
// Variable-length records are chains of sections of the data file's record length L: a first
// section holds up to L-6 data bytes from byte 0 (its status, the first four bytes, is 0), a
// later one byte 0 = 1 and up to L-7 bytes from byte 1; the 16-bit count at L-6 and the 32-bit
// link at L-4 end each section (link 0 in the last). A record of 0 bytes is one empty section.
//
// Memory: GetWorkBuffer takes memory back from the scan buffers, about 1 KB at a time, the
// read-ahead buffer first; when a write-out fails it gives up with that failure instead of
// trying again.
#pragma once

#include <cstdint>

#include "engine/dos_file.h"
#include "engine/fileblock.h"
#include "engine/isam_error.h"

namespace lettrium::engine {

// Codes of the rebuild (texts in engine/isam_error.cpp).
inline constexpr IsamCode kNoWorkBuffers = static_cast<IsamCode>(10411);
inline constexpr IsamCode kSectionTooLong = static_cast<IsamCode>(10412);
inline constexpr IsamCode kChainDamaged = IsamCode::kTooMuchRecords;
inline constexpr IsamCode kRebuildAborted = static_cast<IsamCode>(10460);
inline constexpr IsamCode kDataAndSaveExist = static_cast<IsamCode>(10465);
inline constexpr IsamCode kBuildKeyFailed = static_cast<IsamCode>(10470);
inline constexpr IsamCode kConvertFailed = static_cast<IsamCode>(10475);

inline constexpr std::int32_t kLargestVarRecord = 65520;

// Sets up the buffers: a read-ahead buffer for records of readLength (0: none), and a
// write-behind buffer for `target` (nullptr: none) when its record length is 1..16,383 and its
// data file holds no record yet. Buffers that do not fit in the heap are simply absent.
// wideRead: the read-ahead is the scan window of a whole-file pass (the reindex's), up to
// kReadAheadBytes and at most a quarter of the free heap beyond kReadAheadKeepFree
// (engine/read_ahead.h); where that is no more than the ordinary 32,766 bytes, it is the
// ordinary buffer. Either way it is given back at ScanBufferClose.
void ScanBufferOpen(std::int32_t readLength, Fileblock* target, bool wideRead = false);
// Frees the read-ahead buffer, writes out and frees the write-behind buffer; the result is that
// of the write-out.
IsamCode ScanBufferClose();

// Reads exactly count bytes at pos of `file` (10070 when the file ends first).
IsamCode ReadAtBuffered(DosFileRec& file, std::int64_t pos, std::size_t count, void* buffer);

// Finds the next record in use after `ref` (at most up to record `lastRef`) and gathers its
// chain into buffer. Results:
//   ok, complete: the record (its first section's number in ref, its length in length);
//   ok, not complete, length > 0: it needs `length` bytes; ref is left so that the same call
//     with a larger buffer finds it again;
//   ok, not complete, length 0: no record is left;
//   10415 or 10070: a damaged chain; ref is its first section, so the next call reads on after
//     it; any other code: a read failure.
IsamCode ReadNextVarRec(DosFileRec& file, std::int32_t sectionLength, std::int32_t lastRef,
                        std::int32_t& ref, void* buffer, std::int32_t bufferSize, bool& complete,
                        std::int32_t& length);

// Appends a record (of the fileblock's record length) or a variable-length record as a chain of
// consecutive sections.
IsamCode AddRecordBuffered(Fileblock& fb, const void* record);
IsamCode AddVarRecBuffered(Fileblock& fb, const void* record, std::int32_t length);

// The read-ahead buffer starts again at record 1 (empty).
void RewindReadBuffer();
// A record deleted behind the buffer's back reads as deleted from the buffer too.
void MarkBufferedDeleted(std::int32_t ref);

// Gives back about 1 KB of scan buffer memory, the read-ahead buffer first. False when there is
// nothing to give back, or when writing out the write-behind buffer failed (its code in
// LastScanFailure()).
bool ReleaseScanMemory();
IsamCode LastScanFailure();
// A heap block of `size` bytes (freed with heap::FreeMem), releasing scan memory while the heap
// is short; nullptr when that does not help.
void* GetWorkBuffer(std::size_t size);

}  // namespace lettrium::engine
