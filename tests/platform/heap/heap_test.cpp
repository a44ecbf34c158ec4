// tests/platform/heap/heap_test.cpp: the budget and what counts against it.
#include <gtest/gtest.h>

#include <vector>

#include "platform/heap/heap.h"

namespace lettrium::heap {
namespace {

TEST(Heap, BlocksCountAgainstTheBudgetUntilFreed) {
  const std::size_t before = MemAvail();
  {
    Block a(1000);
    ASSERT_TRUE(a.Ok());
    EXPECT_EQ(MemAvail(), before - 1000);
    EXPECT_EQ(a.Data()[999], 0);  // zero-filled
    // The move hands the 1000 bytes to b and leaves a empty, so the budget stays charged once, and
    // the closing brace gives the bytes back once.
    Block b = std::move(a);
    EXPECT_FALSE(a.Ok());
    EXPECT_EQ(MemAvail(), before - 1000);
  }
  EXPECT_EQ(MemAvail(), before);
}

TEST(Heap, LoweredBudgetRefusesWhatDoesNotFit) {
  ScopedBudget budget(4096);
  EXPECT_EQ(MemAvail(), 4096u);
  EXPECT_EQ(MaxAvail(), 4096u);
  Block fits(4000);
  EXPECT_TRUE(fits.Ok());
  // With fits still alive, 96 of the 4096 bytes remain: too few for 200 here, and for 1000 ints
  // below.
  Block tooBig(200);
  EXPECT_FALSE(tooBig.Ok());
  // This is the largest size_t value; a check that added it to the bytes in use would wrap round
  // and let it pass.
  EXPECT_EQ(GetMem(static_cast<std::size_t>(-1)), nullptr);
  std::vector<int, Allocator<int>> v;
  EXPECT_THROW(v.resize(1000), std::bad_alloc);
}

TEST(Heap, DefaultBudgetIsSixteenMegabytes) {
  if (std::getenv("LETTRIUM_HEAP")) GTEST_SKIP() << "LETTRIUM_HEAP is set";
  EXPECT_EQ(Budget(), kDefaultBudgetBytes);
}

}  // namespace
}  // namespace lettrium::heap
