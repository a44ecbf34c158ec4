// tests/engine/read_ahead_test.cpp: reads served by the read-ahead window of the record cache
// always show what the data file holds, the window serves only the file named for it, and its
// memory comes from the free heap while the file is named, whatever the size of the cache.
#include "engine/read_ahead.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/isam.h"
#include "engine/record_cache.h"
#include "platform/heap/heap.h"
#include "tests/engine/cache_records.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/faulty_host_files.h"

namespace lettrium::engine {
namespace {

constexpr std::int32_t kLen = kCacheRecLen;

struct Opened {
  explicit Opened(const std::string& name) {
    IsamCreate(name, kLen, 0, {});
    IsamOpen(fb, name, false, false, false, false);
  }
  ~Opened() {
    if (fb != nullptr) IsamClose(fb);
  }
  FileBlockHandle fb = nullptr;
};

// Sweeps front to back through a file of several windows, with adds, rewrites, deletes and a
// failing rewrite in between: every read equals the file's bytes, the window was filled, and
// the reads of a second file never fill it.
TEST(ReadAhead, ASweepThroughTheWindowAlwaysShowsTheFile) {
  test::EnsureEngine();   // the smallest cache: the window is not a share of it
  test::TempDir dir;
  const Opened scanned(dir.Dos("SCAN"));
  const Opened other(dir.Dos("OTHER"));
  ASSERT_TRUE(scanned.fb != nullptr && other.fb != nullptr) << IsamError;
  std::mt19937 rng(1231);
  std::vector<std::int32_t> live;
  const std::int32_t records = static_cast<std::int32_t>(3 * kReadAheadBytes / kLen);
  for (std::int32_t i = 0; i < records; ++i) {
    std::int32_t ref = 0;
    IsamAddRec(scanned.fb, ref, CacheRecord(static_cast<std::uint32_t>(i)).data());
    ASSERT_TRUE(IsamOK) << IsamError;
    live.push_back(ref);
  }
  std::int32_t otherRef = 0;
  IsamAddRec(other.fb, otherRef, CacheRecord(7).data());
  const std::size_t freeBefore = heap::MemAvail();
  ReadAheadFor(scanned.fb);
  ASSERT_EQ(ReadAheadHeld(), kReadAheadBytes);
  EXPECT_EQ(heap::MemAvail(), freeBefore - kReadAheadBytes);
  const std::uint64_t fillsBefore = ReadAheadFills();
  std::vector<std::uint8_t> got(kLen);
  for (int sweep = 0; sweep < 3; ++sweep) {
    SCOPED_TRACE("sweep " + std::to_string(sweep));
    std::vector<std::uint8_t> file = test::ReadHostFile(dir.HostFile("SCAN.DAT"));
    for (std::size_t i = 0; i < live.size(); ++i) {
      const std::int32_t ref = live[i];
      if (ref == 0) continue;
      IsamGetRec(scanned.fb, ref, got.data());
      ASSERT_TRUE(IsamOK) << IsamError;
      ASSERT_EQ(got, CacheRecordIn(file, ref)) << "record " << ref;
      // Changes near and ahead of the read, within the window and past it.
      const unsigned op = rng() % 160;
      const std::int32_t near = live[std::min(live.size() - 1, i + rng() % 40)];
      if (op == 0 && near != 0) {
        IsamPutRec(scanned.fb, near, CacheRecord(rng()).data());
        ASSERT_TRUE(IsamOK) << IsamError;
      } else if (op == 1) {
        std::int32_t added = 0;
        IsamAddRec(scanned.fb, added, CacheRecord(rng()).data());
        ASSERT_TRUE(IsamOK) << IsamError;
        live.push_back(added);
      } else if (op == 2 && near != 0 && near != ref) {
        IsamDeleteRec(scanned.fb, near);
        ASSERT_TRUE(IsamOK) << IsamError;
        for (std::int32_t& r : live)
          if (r == near) r = 0;
      } else if (op == 3 && near != 0) {
        dos::FaultyHostFiles faulty(dos::RealHost());
        faulty.AddFault({dos::FaultOp::kWrite, 1, 0, false, true});   // a torn rewrite
        const dos::ScopedHost scope(faulty);
        IsamPutRec(scanned.fb, near, CacheRecord(rng()).data());
      } else if (op == 4) {
        IsamGetRec(other.fb, otherRef, got.data());
        ASSERT_EQ(got, CacheRecord(7));
      }
      if (op < 4) file = test::ReadHostFile(dir.HostFile("SCAN.DAT"));
    }
  }
  EXPECT_GT(ReadAheadFills(), fillsBefore);
  // Reads of a file not named for the window do not fill it.
  const std::uint64_t fillsScanned = ReadAheadFills();
  for (int i = 0; i < 50; ++i) {
    std::int32_t ref = 0;
    IsamAddRec(other.fb, ref, CacheRecord(static_cast<std::uint32_t>(i)).data());
    IsamGetRec(other.fb, ref, got.data());
    ASSERT_EQ(got, CacheRecord(static_cast<std::uint32_t>(i)));
  }
  EXPECT_EQ(ReadAheadFills(), fillsScanned);
  ReadAheadStop(scanned.fb);
  EXPECT_EQ(ReadAheadHeld(), 0u);
  EXPECT_EQ(heap::MemAvail(), freeBefore);
}

// A short heap gives a smaller window, or none, and always leaves kReadAheadKeepFree free; the
// reads then go through the cache as before.
TEST(ReadAhead, AShortHeapGivesASmallerWindowOrNone) {
  test::EnsureEngine();
  test::TempDir dir;
  const Opened scanned(dir.Dos("SHORT"));
  ASSERT_TRUE(scanned.fb != nullptr) << IsamError;
  struct Case {
    std::size_t leftFree;   // heap left free before the file is named
    std::size_t window;
  };
  const Case cases[] = {
      {kReadAheadBytes + kReadAheadKeepFree, kReadAheadBytes},
      {kReadAheadBytes + kReadAheadKeepFree - 1, kReadAheadBytes / 2},
      {kReadAheadLeast + kReadAheadKeepFree - 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("left free " + std::to_string(c.leftFree));
    ASSERT_GE(heap::MemAvail(), c.leftFree);
    heap::Block ballast(heap::MemAvail() - c.leftFree);
    ASSERT_TRUE(ballast.Ok() || heap::MemAvail() == c.leftFree);
    ReadAheadFor(scanned.fb);
    EXPECT_EQ(ReadAheadHeld(), c.window);
    EXPECT_GE(heap::MemAvail(), kReadAheadKeepFree);
    ReadAheadStop(scanned.fb);
    EXPECT_EQ(ReadAheadHeld(), 0u);
  }
}

}  // namespace
}  // namespace lettrium::engine
