// engine/page_pool.h: the page buffer pool shared by all open fileblocks.
//
// The pool is made once when the engine starts, from the heap, and holds at least 8 buffers
// (the largest tree height), so that a descent step (a page, its parent, a sibling) and the
// pages of one path stay resident. Its nodes form one ring ordered by use: the head is the
// least recently used node, each node's newer link leads towards the most recent one, whose
// newer link returns to the head. A page is identified by (fileblock, key, page number); a hash
// finds it at once, as a search of the ring from the newest node would.
//
// Write-ahead rule: a node is "journalled" when its page's before-image (or, for a new page, the
// header image that can take it back) went to the journal since the journal's last flush; such
// a page is written only after the journal has been flushed (WritePage).
//
// Node handles are indices. A handle stays valid while its page is among the 8 most recently
// used; callers fetch a page again (a hit) after fetching others.
//
// Failures: a failed write keeps the page in its buffer, unpacked and still changed; a failed
// read leaves the buffer empty. When the least recently used buffer cannot be written back, the
// next unchanged buffer is used, so one failing file does not block the pool for every other.
#pragma once

#include <cstdint>

#include "engine/btree_page.h"
#include "engine/fileblock.h"
#include "engine/isam_error.h"

namespace lettrium::engine {

inline constexpr int kMinPoolBuffers = kMaxHeight;
inline constexpr std::int32_t kPoolOnlyMinimum = 0x40000000;

// Makes buffers while the heap keeps `reserve` bytes free (bit 30 set: only up to 8 buffers).
// Fewer than 8: frees them all, 10000. `created` is the number made.
// `limit` caps the buffers made (tests size the pool with it).
IsamCode CreatePool(std::int32_t reserve, int& created, std::size_t limit = 65535);
void FreePool();
int PoolBuffers();
// Gives the memory of every buffer beyond the fewest the pool needs (8) back to the heap, for
// work that needs it more than cached pages do while it runs (the reindex's sort). Every changed
// page is written first (a failed write: its code, and nothing is given back); the pool then
// caches nothing. `lent` is the number of buffers given back.
IsamCode LendPoolBuffers(int& lent);
// Takes up to `lent` buffers again while the heap keeps as much free as before the loan.
void RestorePoolBuffers(int lent);

IsamCode GetPage(Fileblock& fb, int key, std::int32_t pageNo, int& node);
// A buffer for a page newly taken with AllocSlot; the caller fills the whole page.
IsamCode NewPage(Fileblock& fb, int key, std::int32_t& pageNo, int& node);
IsamPage& PageOf(int node);
std::int32_t NodePage(int node);
void MarkPageDirty(int node);
bool IsJournalled(int node);
void SetJournalled(int node);
// Puts the page on its key's free chain and empties the buffer.
IsamCode FreePage(int node);
IsamCode WritePage(int node);
// Writes the fileblock's changed pages; with release the buffers become empty.
IsamCode FlushPages(Fileblock& fb, bool release);
// FlushPages, then the changed key headers (not the data header).
IsamCode FlushAll(Fileblock& fb, bool release);
void DropPages(Fileblock& fb);
void DropKeyPages(Fileblock& fb, int key);
void ClearJournalledFlags();
// Whether any changed page of the fileblock is in the pool.
bool HasChangedPages(const Fileblock& fb);

}  // namespace lettrium::engine
