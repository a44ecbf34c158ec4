// engine/tree_checks.h: in builds with asserts (debug and sanitizer builds), every completed
// save-mode update is followed by a check of each key's B-tree and of every free chain, so
// that every test that changes a base checks them.
//
// The check holds an update to account only for what it did itself: the trees are checked
// once before the first update after the open, and an update that leaves broken trees that
// were sound fails the assert; a base damaged on disk is the open's and the rebuild's business.
// The walks come after the update's commit, when its pages are written and a walk only reads.
// A read that fails (an injected fault, say) counts as sound. Outside save mode pages stay
// dirty in the pool, and a walk that evicted them would add writes the update never made:
// those updates are not checked.
#pragma once

#include "engine/fileblock.h"

namespace lettrium::engine {

// At the start of an outermost save-mode update: the trees' state before it, once per open.
void CheckTreesBeforeUpdate(Fileblock& fb);
// After its commit: trees that were sound still are. Large bases are checked on every 64th
// update only, to keep the cost of the walks bounded. Both are no-ops without asserts.
void CheckTreesAfterUpdate(Fileblock& fb);

}  // namespace lettrium::engine
