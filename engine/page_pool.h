// engine/page_pool.h: the page buffer pool shared by all open fileblocks.
//
// The pool is made once when the engine starts, from the heap. Its memory is counted in
// buffers of one unpacked page each, and it holds at least 8 (the largest tree height), so that
// a descent step (a page, its parent, a sibling) and the pages of one path stay resident.
//
// Two tiers: up to kPoolFrames buffers are frames, each holding one page unpacked, which the
// callers work on; the memory of the other buffers holds pages packed as on disk (6 bytes and
// count*(K+9)), several to a buffer's worth, since a page's items seldom fill it. A page whose
// frame is reused moves to the packed tier, changed or not, and is unpacked again when it is
// fetched; a packed page is written to the index file (when changed) only when the packed tier
// needs its room, or at a flush. The frames are kept in a ring ordered by use, the least
// recently used reused first; the packed pages in a ring by arrival that gives a page read
// since it last came by the head a second chance (so a hit changes one flag, not the ring). A
// page is identified by (fileblock, key, page number); a table finds it in either tier.
//
// Write-ahead rule: a page is "journalled" when its before-image (or, for a new page, the
// header image that can take it back) went to the journal since the journal's last flush; such
// a page is written only after the journal has been flushed (WritePage), from either tier.
//
// Node handles are frame indices. A handle stays valid while its page is among the 8 most
// recently used; callers fetch a page again (a hit) after fetching others.
//
// Failures: a failed write keeps the page in the pool, still changed; a failed read leaves the
// frame empty. When the least recently used frame can neither be packed nor written back, the
// next frame that needs no write is used, so one failing file does not block the pool for every
// other.
#pragma once

#include <cstdint>

#include "engine/btree_page.h"
#include "engine/fileblock.h"
#include "engine/isam_error.h"

namespace lettrium::engine {

inline constexpr int kMinPoolBuffers = kMaxHeight;
inline constexpr std::size_t kPoolFrames = 16;   // buffers that are frames; the rest hold packed pages
inline constexpr std::int32_t kPoolOnlyMinimum = 0x40000000;

// Makes buffers while the heap keeps `reserve` bytes free (bit 30 set: only up to 8 frames):
// frames first, then the packed tier's memory, counted against the heap as it is made.
// Fewer than 8: frees them all, 10000. `created` is the number made.
// `limit` caps the buffers made and `frames` the frames among them (tests size the pool with
// them; fewer than 8 frames count as 8).
IsamCode CreatePool(std::int32_t reserve, int& created, std::size_t limit = 65535,
                    std::size_t frames = kPoolFrames);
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
// The page for reading, where it is: in its frame, packed, or read from disk into the packed
// tier (into a frame when the pool has no packed tier or no room in it). The view is good until
// the next call of the pool; it is no handle and keeps nothing resident.
IsamCode ViewPage(Fileblock& fb, int key, std::int32_t pageNo, PageView& view);
// Puts `item` after item `after` (0..count) of the page where it lies packed, when it is not in
// a frame and has room (fewer than 62 items): in save mode its before-image is journalled
// first. done false: nothing was done, and the caller works on the page in a frame.
IsamCode InsertPackedItem(Fileblock& fb, int key, std::int32_t pageNo, int after, const IsamPageItem& item,
                          bool& done);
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
