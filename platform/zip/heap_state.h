// platform/zip/heap_state.h: a decoder's fixed working state, taken from the accounting heap.
//
// The state (dictionary, follower sets, trees) is a plain struct, zero-filled as the heap
// hands it out; Ok() is false when the budget could not hold it (the decoder then reports
// kOutOfMemory).
#pragma once

#include <new>
#include <type_traits>

#include "platform/heap/heap.h"

namespace lettrium::zip {

template <class T>
class HeapState {
  static_assert(std::is_trivially_destructible_v<T> && std::is_trivially_default_constructible_v<T>);

 public:
  HeapState() : block_(sizeof(T)), object_(block_.Ok() ? new (block_.Data()) T : nullptr) {}
  HeapState(const HeapState&) = delete;
  HeapState& operator=(const HeapState&) = delete;

  bool Ok() const { return object_ != nullptr; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }

 private:
  heap::Block block_;
  T* object_;
};

}  // namespace lettrium::zip
