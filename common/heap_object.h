// common/heap_object.h: objects allocated through the accounting heap.
//
// An object whose memory counts against the program's memory limits is made by HeapNew, which
// answers nullptr (the caller's "out of memory") when the budget cannot hold it, and is owned
// by a HeapPtr, which runs its destructor and gives the block back. A HeapPtr of a derived
// class converts to one of its base, as unique_ptr does.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/heap/heap.h"

namespace lettrium::common {

template <class T>
struct HeapDelete {
  HeapDelete() = default;
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  HeapDelete(const HeapDelete<U>&) {}   // NOLINT: converts as unique_ptr's deleter does
  void operator()(T* p) const {
    if (p == nullptr) return;
    void* block;
    if constexpr (std::is_polymorphic_v<T>) {
      block = dynamic_cast<void*>(p);    // the most derived object starts the block
    } else {
      block = p;
    }
    p->~T();
    heap::FreeMem(block);
  }
};

template <class T>
using HeapPtr = std::unique_ptr<T, HeapDelete<T>>;

// Constructs a T in a block of the accounting heap; nullptr when the budget cannot hold it.
template <class T, class... Args>
HeapPtr<T> HeapNew(Args&&... args) {
  void* block = heap::GetMem(sizeof(T));
  if (block == nullptr) return nullptr;
  static_assert(alignof(T) <= alignof(std::max_align_t), "the heap aligns for the basic types");
  return HeapPtr<T>(::new (block) T(std::forward<Args>(args)...));
}

}  // namespace lettrium::common
