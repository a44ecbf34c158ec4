// engine/btree.h: the B-tree of one index key: search path, insert and delete.
//
// Every page but the root holds 31..62 items; the root 1..62, or the tree is empty (root 0).
// A full page first tries to rotate items into its one sibling (the right one, or the left one
// for a parent's last child) and splits only when that sibling is full; an underflowed page
// borrows from its sibling or merges with it. Insert and delete run inside an update
// (engine/update.h): in save mode every page is journalled once per update before its first
// change, the key header once (with the link of a page taken from the free chain), and the
// journal is flushed before any journalled page reaches the file; the update's commit writes the
// pages and the header.
//
// Descents are bounded: a tree deeper than 8 levels, or a page leading to itself, is damage
// (10170), never a loop.
//
// Not found / duplicate are results (found / inserted / deleted false), not errors. A failure
// stops at once; in save mode the caller replays the journal (records.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/fileblock.h"
#include "engine/isam_error.h"

namespace lettrium::engine {

// Exact search for (key, ref); builds the key's search path and sets its position mark. On a
// hit ref := the item's reference. Not found: the path ends at the greatest item below.
IsamCode FindPath(Fileblock& fb, int key, std::int32_t& ref, std::string_view keyString, bool& found);
IsamCode InsertKey(Fileblock& fb, int key, std::int32_t ref, std::string_view keyString, bool& inserted);
IsamCode DeleteKey(Fileblock& fb, int key, std::int32_t ref, std::string_view keyString, bool& deleted);
// Whether (key, ref) is stored (ref 0 or no duplicates: the key alone).
IsamCode KeyTest(Fileblock& fb, int key, std::int32_t ref, std::string_view keyString, bool& exists);

// The integrity checker: key order, fill, leaf depth, child ranges and the stored count.
// `height` and `pages` report the tree's height and the pages reached.
IsamCode CheckTree(Fileblock& fb, int key, int& height, std::int32_t& pages);

}  // namespace lettrium::engine
