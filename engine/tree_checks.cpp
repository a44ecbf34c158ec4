// engine/tree_checks.cpp: the trees and free chains checked after each save-mode update.
#include "engine/tree_checks.h"

#include <cassert>

#include "engine/btree.h"

namespace lettrium::engine {

#ifdef NDEBUG

void CheckTreesBeforeUpdate(Fileblock&) {}
void CheckTreesAfterUpdate(Fileblock&) {}

#else

namespace {

constexpr std::int64_t kAlwaysCheckedPages = 2048;   // index pages of all keys together
constexpr unsigned kLargeBaseInterval = 64;

// Sound, or not checkable because a read failed; false only when the rules are broken.
bool Sound(IsamCode c) { return c != IsamCode::kConsistency; }

bool TreesSound(Fileblock& fb) {
  if (!Sound(CheckFreeChain(fb, 0))) return false;
  for (int key = 1; key <= fb.numKeys; ++key) {
    int height = 0;
    std::int32_t pages = 0;
    if (!Sound(CheckTree(fb, key, height, pages)) || !Sound(CheckFreeChain(fb, key))) return false;
  }
  return true;
}

}  // namespace

void CheckTreesBeforeUpdate(Fileblock& fb) {
  if (fb.treesChecked) return;
  fb.treesSound = TreesSound(fb);
  fb.treesChecked = true;
}

void CheckTreesAfterUpdate(Fileblock& fb) {
  static unsigned calls = 0;
  if (!fb.treesChecked) return;
  std::int64_t pages = 0;
  for (int key = 1; key <= fb.numKeys; ++key) pages += fb.Key(key).allocated;
  if (pages > kAlwaysCheckedPages && ++calls % kLargeBaseInterval != 0) return;
  const bool sound = TreesSound(fb);
  assert((sound || !fb.treesSound) && "an update left a B-tree or a free chain broken");
  fb.treesSound = sound;
}

#endif

}  // namespace lettrium::engine
