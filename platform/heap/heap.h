// platform/heap/heap.h: the accounting heap.
//
// The program's memory limits are part of its behaviour (the engine's start reserve, the size
// of its page pool, "Out Of Memory"), so what the program allocates for those limits goes
// through this heap, which counts it against a budget: 16 MiB unless LETTRIUM_HEAP gives the
// budget in KiB (read once, at the first call; a value that is not a positive number of KiB is
// ignored). MemAvail and MaxAvail answer from the budget; the host's memory is not
// fragmented the way the old heap was, so the largest free block is all that is free.
//
// GetMem returns nullptr when the budget cannot hold the block (the caller reports out of
// memory); nothing here throws except Allocator, which throws std::bad_alloc as the standard
// containers expect (the main block turns that into the heap-overflow run-time error).
//
// Sharing: no threads; not for signal handlers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace lettrium::heap {

inline constexpr std::size_t kDefaultBudgetBytes = 16u << 20;

std::size_t MemAvail();   // bytes the budget still holds
std::size_t MaxAvail();   // the largest block GetMem can give now
std::size_t Used();       // bytes handed out and not yet freed
std::size_t Peak();       // the most bytes Used() has been
std::size_t Budget();

// A block of at least `bytes`, zero-filled; nullptr when the budget cannot hold it.
void* GetMem(std::size_t bytes);
// REQUIRES: p came from GetMem and was not freed yet; nullptr is ignored.
void FreeMem(void* p);

// Counts `bytes` against the budget without handing out a block, for a holder that keeps its
// own memory within what it counted (the page pool's packed pages); false when the budget
// cannot hold them. Unreserve gives counted bytes back.
bool Reserve(std::size_t bytes);
// REQUIRES: at most what Reserve counted and was not given back yet.
void Unreserve(std::size_t bytes);

// Lowers (or raises) the budget so that exactly `availableBytes` stay free, until the end of
// the scope (tests: reaching the out-of-memory paths).
class ScopedBudget {
 public:
  explicit ScopedBudget(std::size_t availableBytes);
  ~ScopedBudget();
  ScopedBudget(const ScopedBudget&) = delete;
  ScopedBudget& operator=(const ScopedBudget&) = delete;

 private:
  std::size_t previous_;
};

// One heap block owned by its holder; moves, never copies.
class Block {
 public:
  Block() = default;
  explicit Block(std::size_t bytes) : data_(GetMem(bytes)), size_(data_ ? bytes : 0) {}
  Block(Block&& o) noexcept : data_(o.data_), size_(o.size_) { o.data_ = nullptr; o.size_ = 0; }
  Block& operator=(Block&& o) noexcept {
    if (this != &o) { FreeMem(data_); data_ = o.data_; size_ = o.size_; o.data_ = nullptr; o.size_ = 0; }
    return *this;
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() { FreeMem(data_); }

  bool Ok() const { return data_ != nullptr; }
  std::uint8_t* Data() const { return static_cast<std::uint8_t*>(data_); }
  std::size_t Size() const { return size_; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// A standard-library allocator that counts against the budget.
template <class T>
struct Allocator {
  using value_type = T;
  Allocator() = default;
  template <class U>
  Allocator(const Allocator<U>&) {}   // NOLINT
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* p = GetMem(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) { FreeMem(p); }
  template <class U>
  bool operator==(const Allocator<U>&) const { return true; }
};

}  // namespace lettrium::heap
