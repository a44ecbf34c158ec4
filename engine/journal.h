// engine/journal.h: the save-mode journal of before-images and its replay.
//
// Journal file (.DIA) used as a journal:
//   offset 0   1 byte   written at create and at the start of each replay; not interpreted
//   offset 1   ...      records, one after another
// An empty journal is a file of exactly one byte. Records, typed by their first 16-bit word:
//   page image (type c = item count, 1..62; key length K):
//     0 16-bit c | 2 16-bit key number | 4 16-bit unused | 6 c*(K+9) packed items
//     | 6+c*(K+9) 32-bit page number | 10+c*(K+9) 32-bit leftmost child
//   header image (type 1000, 36 bytes):
//     0 16-bit 1000 | 2 16-bit key number (0: data file) | 4 28-byte header image
//     | 32 32-bit link to restore: -2 none, else written back into the slot the image names
//       as first free
//   data record image (type 3000, 10 + L bytes, L the record length):
//     0 16-bit 3000 | 2 32-bit record number (1..records allocated)
//     | 6 32-bit FNV-1a sum of the record bytes | 10 the L record bytes
//   end (type 2000); the journal also ends at the end of the file.
//
// Write-ahead: before a header or a page changes on disk its before-image is appended here,
// and the journal is flushed before the changed data reaches the data or index file. A
// successful update empties the journal; a failed one is undone by the replay.
//
// Records are appended at the fileblock's tracked journal end (starting at 1), never at the
// file position. They gather in memory and reach the file in one write when the journal is
// flushed (before the first page or record they protect is written); a replay in the middle of
// an update reads the ones not written yet from memory. A journal that could not be replayed or emptied sets the fileblock's
// repairPending latch: no update runs on top of it until a replay has succeeded.
//
// The replay trusts nothing: a record whose type, key number, page number, items (references
// from 1, keys ascending), header size, record number, sum or link does not fit the fileblock
// is never applied, and the journal ends
// there. Records are flushed in order and nothing they protect reaches the files before their
// flush, so such a record is most likely a tail that a power loss tore or left as a hole of
// zeros; since it could also be damage in the middle, a replay that ends at one checks what it
// restored (every key's tree against its stored count, every free chain) and, when that does
// not agree, keeps the fileblock marked dirty and reports 10010, so that the rebuild is offered.
// A failure to write the restored images gives 10180 and keeps the journal.
#pragma once

#include <cstdint>

#include "engine/fileblock.h"
#include "engine/isam_error.h"

namespace lettrium::engine {

inline constexpr std::uint16_t kJournalHeaderType = 1000;
inline constexpr std::uint16_t kJournalEndType = 2000;
inline constexpr std::uint16_t kJournalDataType = 3000;
inline constexpr std::size_t kJournalHeaderRecBytes = 36;

// Starts the list of pages journalled by one operation.
void BeginJournalledOperation(Fileblock& fb);
// Appends a header image unless the header is journalled in this operation already.
IsamCode JournalHeaderOnce(Fileblock& fb, int key, const std::uint8_t (&image)[kHeaderImageBytes],
                           std::int32_t link);
// Appends the before-image of a pool node's page unless journalled in this operation already.
IsamCode JournalPageOnce(Fileblock& fb, int key, int node);
// The same for a page held packed (6 + count*(K+9) bytes); the caller marks it journalled in
// the pool.
IsamCode JournalPackedPageOnce(Fileblock& fb, int key, std::int32_t pageNo, const std::uint8_t* packed);
// Appends the before-image of data record `ref` (as the file holds it) unless journalled in
// this operation already.
IsamCode JournalDataOnce(Fileblock& fb, std::int32_t ref);
// Commits the journal file when records were appended since its last flush.
IsamCode FlushJournalFile(Fileblock& fb);
IsamCode CreateJournalFile(DosFileRec& file);
// Cuts the journal back to one byte and commits it.
IsamCode TruncateJournal(Fileblock& fb);
// Cuts the journal back to one byte (not committed).
IsamCode CutJournal(Fileblock& fb);
// Takes back an update none of whose journal reached the file (nothing it protects was
// written): the descriptors from the held header images, the pool's pages of the fileblock
// dropped; no file is written but the journal's cut when part of a failed write stayed in it.
// REQUIRES: fb.journalWritten == 1.
void TakeBackHeldJournal(Fileblock& fb);
// Replays and empties the journal; read-only: 10430; failure: 10180; a restore that does not
// agree with itself: 10010 (the fileblock stays marked dirty).
IsamCode RecoverFileBlock(Fileblock& fb);
// Before a save-mode update: a pending repair is retried; while it fails the update is refused.
IsamCode CheckRepairPending(Fileblock& fb);

}  // namespace lettrium::engine
