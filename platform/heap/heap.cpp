// platform/heap/heap.cpp
#include "platform/heap/heap.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace lettrium::heap {

namespace {

// Each block carries its size in a header so FreeMem can give it back to the budget.
constexpr std::size_t kHeader = alignof(std::max_align_t) > sizeof(std::size_t)
                                    ? alignof(std::max_align_t)
                                    : sizeof(std::size_t);

struct State {
  bool loaded = false;
  std::size_t budget = kDefaultBudgetBytes;
  std::size_t used = 0;
  std::size_t peak = 0;
  // GetMem and Reserve both count here, so the peak covers reserved bytes as well as blocks.
  void Count(std::size_t bytes) {
    used += bytes;
    if (used > peak) peak = used;
  }
};

State& S() {
  static State s;
  if (!s.loaded) {
    s.loaded = true;
    if (const char* v = std::getenv("LETTRIUM_HEAP")) {
      const std::string_view text(v);
      std::size_t kib = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), kib);
      // The whole text has to be a number: 512 gives 524288 bytes, while 512K leaves the default.
      // The upper bound keeps the product with 1024 below 2^50.
      if (ec == std::errc() && end == text.data() + text.size() && kib > 0 &&
          kib < (static_cast<std::size_t>(1) << 40)) {
        s.budget = kib * 1024;
      }
    }
  }
  return s;
}

}  // namespace

std::size_t MemAvail() {
  State& s = S();
  // Blocks kept past the end of a ScopedBudget that raised the budget can leave used above it; the
  // unsigned subtraction would then wrap to a huge figure.
  return s.used >= s.budget ? 0 : s.budget - s.used;
}

std::size_t MaxAvail() { return MemAvail(); }
std::size_t Used() { return S().used; }
std::size_t Peak() { return S().peak; }
std::size_t Budget() { return S().budget; }

void* GetMem(std::size_t bytes) {
  State& s = S();
  // The second test keeps bytes + kHeader from wrapping under a very large budget. A request for 0
  // bytes passes and still takes a header.
  if (bytes > MemAvail() || bytes > static_cast<std::size_t>(-1) - kHeader) return nullptr;
  auto* raw = static_cast<unsigned char*>(std::calloc(1, bytes + kHeader));
  if (!raw) return nullptr;
  // Stores the size without the header, the same figure that is counted, so FreeMem takes off
  // exactly what was added.
  std::memcpy(raw, &bytes, sizeof bytes);
  s.Count(bytes);
  return raw + kHeader;
}

void FreeMem(void* p) {
  if (!p) return;
  auto* raw = static_cast<unsigned char*>(p) - kHeader;
  std::size_t bytes;
  std::memcpy(&bytes, raw, sizeof bytes);
  State& s = S();
  s.used -= bytes;
  std::free(raw);
}

bool Reserve(std::size_t bytes) {
  if (bytes > MemAvail()) return false;
  S().Count(bytes);
  return true;
}

void Unreserve(std::size_t bytes) { S().used -= bytes; }

// previous_ is read before the body changes the budget, so nested scopes must end in reverse
// order.
ScopedBudget::ScopedBudget(std::size_t availableBytes) : previous_(S().budget) {
  S().budget = S().used + availableBytes;
}

ScopedBudget::~ScopedBudget() { S().budget = previous_; }

}  // namespace lettrium::heap
