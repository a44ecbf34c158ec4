// engine/fileblock.h: the fileblock record, its key descriptors, the file headers and the
// free chains of records and pages.
//
// A fileblock is one database: the data file (.DAT), the index file (.IX) holding the B-tree
// pages of all keys, and the journal file (.DIA). All integers are little-endian.
//
// Data file, record length L (21..65535): record n at n*L; record 0 is the header record:
//   offset 0  32-bit  first free record, -1 for none
//   offset 4  32-bit  number of free records
//   offset 8  32-bit  records allocated (highest record number)
//   offset 12 32-bit  record length L
//   offset 16 32-bit  number of keys (low byte used)
//   offset 20 8-bit   dirty byte: 1 while the file is being changed, 0 when cleanly written;
//                     2 (kMarkLeft) left by a station's release on a network: its changes
//                     are written, the mark not taken away yet (see MarkDirty)
// the rest of record 0 is zero. Bytes 0..3 of a data record are 0 while it is in use; a free
// record holds there the next free record, -1 at the end of the chain.
//
// Index file: index records of S = P1 + ... + Pn bytes (Pi = 62*Ki + 564, the page size of key
// i); key i owns the slice at its key offset (sum of the page sizes before it). Page p >= 1 of
// key i lies at p*S + offset; index record 0 holds each key's 28-byte header in its slice:
//   offset 0  32-bit  first free page, -1 for none
//   offset 4  32-bit  number of free pages
//   offset 8  32-bit  pages allocated (highest page number)
//   offset 12 32-bit  page size P
//   offset 16 32-bit  root page, 0 when empty
//   offset 20 8-bit   duplicates allowed (1) or not (0)
//   offset 21 8-bit   reserved
//   offset 22 32-bit  number of keys stored
//   offset 26 16-bit  items per page N (0 reads as 62)
// A free page holds the next free page in its first 4 bytes, -1 at the end. The file always
// holds whole index records: a page beyond them appends one record of S zero bytes.
//
// Free-chain invariants (AllocSlot checks them; a violation is damage: 10010, and the fileblock
// stays marked dirty, so that the next open asks for the rebuild):
//   (1) a non-empty chain has its head in 1..allocated and number free >= 1;
//   (2) a link is -1 or in 1..allocated, and never the slot itself;
//   (3) number free is 1 exactly when the head's link is -1.
//
// Ownership: a Fileblock lives from a successful open to its close (engine/fileblock_open.h);
// the engine keeps a list of the open ones, in opening order.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/btree_page.h"
#include "engine/dos_file.h"
#include "engine/isam_error.h"
#include "platform/heap/heap.h"

namespace lettrium::engine {

inline constexpr std::uint32_t kFileBlockMark = 0x11195851;
inline constexpr int kMaxKeys = 100;
inline constexpr int kMinRecordLength = 21;
inline constexpr std::int32_t kMaxRecordLength = 65535;
inline constexpr std::size_t kDataHeaderBytes = 21;
inline constexpr std::size_t kKeyHeaderBytes = 28;
inline constexpr std::size_t kHeaderImageBytes = 28;   // the journal's header image
inline constexpr std::size_t kKeyDescriptorBytes = 78; // what one descriptor costs the heap
inline constexpr std::size_t kOpenNodeBytes = 8;

struct PathEntry {
  std::int32_t page = 0;
  std::uint8_t item = 0;
};

struct KeyDescriptor {
  std::int32_t keysStored = 0;
  std::int32_t firstFree = -1;
  std::int32_t numberFree = 0;
  std::int32_t allocated = 0;
  std::int32_t size = 0;           // record length L (entry 0) or page size P
  std::int32_t root = 0;
  std::uint16_t itemsPerPage = kItemsPerPage;
  bool duplicates = false;
  bool headerDirty = false;
  bool headerWritten = false;
  bool slotReused = false;
  bool resume = true;              // a step whose position was lost finds the caller's key again
  bool positionMark = false;       // the path describes the key last returned
  std::uint8_t keyLength = 0;
  std::int32_t keyOffset = 0;
  std::array<PathEntry, kMaxHeight + 1> path{};   // 1..pathDepth, entry 1 the root
  std::uint8_t pathDepth = 0;
};

// What one save-mode update journalled (each before-image once): (key, page) for a page,
// (key, kHeaderEntry) for a header, (0, record) for a data record.
struct JournalledList {
  struct Entry {
    std::int16_t key;
    std::int32_t page;
  };
  std::vector<Entry> entries;
  bool Contains(int key, std::int32_t page) const {
    for (const Entry& e : entries)
      if (e.page == page && e.key == key) return true;
    return false;
  }
  void Add(int key, std::int32_t page) { entries.push_back({static_cast<std::int16_t>(key), page}); }
  void Clear() { entries.clear(); }
};

// A data-file write held back until the save-mode update commits (engine/update.h).
struct PendingWrite {
  std::int64_t pos = 0;
  std::vector<std::uint8_t> bytes;
};

struct NetBlock;   // engine/net_lock.h

inline constexpr std::int32_t kHeaderEntry = -2;
inline constexpr std::int32_t kNoLink = -2;

struct Fileblock {
  std::uint32_t magic = 0;
  DosFileRec dataFile;
  DosFileRec indexFile;
  DosFileRec journalFile;
  std::uint8_t numKeys = 0;
  std::int32_t indexRecordSize = 0;
  std::int32_t indexRecordsPresent = 0;
  std::vector<KeyDescriptor, heap::Allocator<KeyDescriptor>> keys;   // 0: the data file
  bool dirty = false;
  // Under a write lock on a network: the release before left the dirty byte 2 on the disk, so
  // a change needs no new commit of the mark.
  bool markLeftSeen = false;
  bool readOnly = false;
  bool saveMode = false;
  NetBlock* netBlock = nullptr;    // opened with NetMode: the station and its locks

  // Failure latches (see fileblock_open.h and journal.h):
  bool damaged = false;            // a failed update left the files unsound: never mark clean
  bool repairPending = false;      // a journal awaits a replay that has not succeeded yet
  // The journal: records are appended at journalEnd, not at the file position. Appended
  // records gather in journalHeld and go to the file in one write at the next flush: the file
  // holds the journal up to journalWritten, journalHeld the rest (engine/journal.h).
  std::int64_t journalEnd = 1;
  std::int64_t journalWritten = 1;
  std::vector<std::uint8_t> journalHeld;
  bool journalUnflushed = false;   // records appended since the last flush of the journal
  JournalledList journalled;
  // The update in progress (engine/update.h): its nesting, whether a step failed, the code the
  // failing step reports once rolled back, what it changed, and the data writes it holds back.
  int updateDepth = 0;
  bool updateFailed = false;
  IsamCode updateFailure = IsamCode::kOk;
  IsamCode updateRolledBack = IsamCode::kOk;
  bool updateTouchedIndex = false;
  std::int32_t updateRecordsAtStart = 0;
  std::int32_t updateIndexRecordsAtStart = 0;
  std::int64_t updateDataBytesAtStart = 0;
  std::int64_t updateIndexBytesAtStart = 0;
  std::vector<PendingWrite> pendingWrites;
  // Builds with asserts (engine/tree_checks.h): whether the trees were checked since the open,
  // and whether they were sound then.
  bool treesChecked = false;
  bool treesSound = false;
  // The open file's name parts, to refuse erasing the files of an open fileblock.
  std::string dataName, indexName;

  KeyDescriptor& Data() { return keys[0]; }
  KeyDescriptor& Key(int k) { return keys[static_cast<std::size_t>(k)]; }
};

// Key descriptor table for entries 0..n; 10030 when the heap cannot hold it.
IsamCode AllocKeyDescriptors(Fileblock& fb, int numKeys);

// Header images: 21 data bytes + 7 zero bytes, or a 28-byte key header.
void BuildHeader(Fileblock& fb, int key, std::uint8_t (&image)[kHeaderImageBytes]);
// Reads a header into the descriptor; for the data file also NumKeys and the dirty byte.
IsamCode ReadHeader(Fileblock& fb, int key, std::uint8_t& dirtyByte);
IsamCode WriteHeader(Fileblock& fb, int key, std::uint8_t dirtyByte);

// Before the first change after a clean header: outside save mode writes the dirty byte 1 and
// commits it, so no change reaches the disk before the mark that asks for a rebuild.
//
// On a network a run of changes by one station commits the mark once: the release of a write
// lock that changed the files writes them, commits the data file and leaves the byte 2
// (kMarkLeft) instead of 0, so that the next change (markLeftSeen) writes 1 over a mark the
// disk holds already and needs no flush. Whenever the byte reads non-zero the disk holds a
// non-zero byte too: a non-zero byte goes out uncommitted only over a non-zero one. Other
// stations read 2 as sound (the changes are complete) and 1 as a writer that ended in the
// middle of a change; an open takes 2 for sound only while another station holds the base
// open (no station: the power may have gone in the middle of a run, so it asks for the
// rebuild, which makes the keys again from the committed records: under the mark the index
// file is not committed at each release). The mark is taken away (0, uncommitted, after a
// commit of the index file) under the write lock at close, or by the first read lock a second
// or more after the station's last release.
inline constexpr std::uint8_t kMarkLeft = 2;
IsamCode MarkDirty(Fileblock& fb);
// Writes the data header clean (dirty byte 0, or 1 while the damaged latch is set) and commits.
IsamCode FlushDataHeader(Fileblock& fb);
IsamCode FlushDataFile(Fileblock& fb);
IsamCode FlushIndexFile(Fileblock& fb);

// The data file as an update sees it: inside a save-mode update writes are held back until the
// commit and reads see them (engine/update.h); elsewhere both go straight to the file.
IsamCode ReadData(Fileblock& fb, std::int64_t pos, void* buffer, std::size_t count);
IsamCode WriteData(Fileblock& fb, std::int64_t pos, const void* buffer, std::size_t count);

// Byte position of record / page `ref` of `key` (0: the data file).
std::int64_t SlotPos(const Fileblock& fb, int key, std::int32_t ref);

// Takes a slot from the free chain, or appends one (appendOnly forces the append). For a key,
// an appended page beyond the index records present appends a whole index record of zeros.
IsamCode AllocSlot(Fileblock& fb, std::int32_t& ref, int key, bool appendOnly = false);
// Puts a slot at the head of the free chain (writes the link into the slot's first 4 bytes).
IsamCode FreeSlot(Fileblock& fb, std::int32_t ref, int key);
// The integrity checker of a free chain: walks it, bounded by `number free`.
IsamCode CheckFreeChain(Fileblock& fb, int key);

// The list of open fileblocks.
IsamCode AddOpenFileBlock(Fileblock* fb);
void RemoveOpenFileBlock(Fileblock* fb);
bool IsOpenFileBlock(const Fileblock* fb);
const std::vector<Fileblock*>& OpenFileBlocks();

}  // namespace lettrium::engine
