// tests/engine/record_cache_test.cpp: reads served by the cache of data-file blocks always show
// what the data file holds.
#include "engine/record_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/isam.h"
#include "engine/page_pool.h"
#include "platform/dos/host_files.h"
#include "platform/heap/heap.h"
#include "tests/engine/cache_records.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/faulty_host_files.h"

namespace lettrium::engine {
namespace {

constexpr std::int32_t kLen = kCacheRecLen;

// What the data file holds for record `ref`.
std::vector<std::uint8_t> OnDisk(const std::string& hostFile, std::int32_t ref) {
  return CacheRecordIn(test::ReadHostFile(hostFile), ref);
}

// Restores the cache the engine started with after a test that shrank it.
struct SmallCache {
  explicit SmallCache(std::size_t bytes) : limit(RecordCacheLimit()) { SetRecordCache(bytes, 0); }
  ~SmallCache() { SetRecordCache(limit, 0); }
  std::size_t limit;
};

// Random adds, rewrites, deletes and reads through a cache of three blocks (so blocks are
// reused all the time), in and out of save mode: every read equals the file's bytes.
TEST(RecordCache, ReadsAlwaysShowTheFile) {
  test::EnsureEngine();
  for (const bool saveMode : {false, true}) {
    SCOPED_TRACE(saveMode ? "save mode" : "no save mode");
    const SmallCache small(3 * kCacheBlockBytes);
    ASSERT_EQ(RecordCacheLimit(), 3 * kCacheBlockBytes);
    test::TempDir dir;
    const std::string name = dir.Dos("CACHE");
    IsamCreate(name, kLen, 0, {});
    FileBlockHandle fb = nullptr;
    IsamOpen(fb, name, false, false, saveMode, false);
    ASSERT_TRUE(IsamOK) << IsamError;
    std::mt19937 rng(19);
    std::vector<std::int32_t> live;
    std::vector<std::uint8_t> got(kLen);
    for (int step = 0; step < 1500; ++step) {
      const unsigned op = rng() % 10;
      if (live.empty() || op < 3) {
        std::int32_t ref = 0;
        IsamAddRec(fb, ref, CacheRecord(rng()).data());
        ASSERT_TRUE(IsamOK) << IsamError;
        live.push_back(ref);
      } else if (op < 5) {
        IsamPutRec(fb, live[rng() % live.size()], CacheRecord(rng()).data());
        ASSERT_TRUE(IsamOK) << IsamError;
      } else if (op < 6) {
        const std::size_t i = rng() % live.size();
        IsamDeleteRec(fb, live[i]);
        ASSERT_TRUE(IsamOK) << IsamError;
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        const std::int32_t ref = live[rng() % live.size()];
        IsamGetRec(fb, ref, got.data());
        ASSERT_TRUE(IsamOK) << IsamError;
        ASSERT_EQ(got, OnDisk(dir.HostFile("CACHE.DAT"), ref)) << "step " << step << ", record " << ref;
      }
    }
    IsamClose(fb);
    ASSERT_TRUE(IsamOK);
  }
}

// Records added one after another are read back from the blocks their writes filled: after
// the first read, reading each new record reads nothing from the file.
TEST(RecordCache, ARecordJustAddedIsReadBackWithoutARead) {
  test::EnsureEngine();
  test::TempDir dir;
  const std::string name = dir.Dos("TAIL");
  IsamCreate(name, kLen, 0, {});
  FileBlockHandle fb = nullptr;
  IsamOpen(fb, name, false, false, false, false);
  ASSERT_TRUE(IsamOK) << IsamError;
  std::vector<std::uint8_t> got(kLen);
  std::int32_t ref = 0;
  IsamAddRec(fb, ref, CacheRecord(1).data());
  IsamGetRec(fb, ref, got.data());
  ASSERT_TRUE(IsamOK) << IsamError;
  dos::FaultyHostFiles counting(dos::RealHost());
  {
    dos::ScopedHost scope(counting);
    for (std::uint32_t i = 2; i < 100; ++i) {
      IsamAddRec(fb, ref, CacheRecord(i).data());
      IsamGetRec(fb, ref, got.data());
      ASSERT_TRUE(IsamOK) << IsamError;
      ASSERT_EQ(got, CacheRecord(i)) << "record " << ref;
    }
  }
  EXPECT_EQ(counting.Count(dos::FaultOp::kRead), 0);
  IsamClose(fb);
  ASSERT_TRUE(IsamOK);
  for (std::int32_t r = 1; r <= ref; ++r) {
    ASSERT_EQ(OnDisk(dir.HostFile("TAIL.DAT"), r), CacheRecord(static_cast<std::uint32_t>(r))) << "record " << r;
  }
}

// A rewrite that a full disk cuts short leaves a torn record in the file: the read shows the
// torn record as the file holds it, not the cached bytes of before nor the bytes asked for.
// A close forgets the file: what changed on the disk while it was closed is read.
TEST(RecordCache, AFailedWriteAndAReopenAreReadFromTheFile) {
  test::EnsureEngine();
  test::TempDir dir;
  const std::string name = dir.Dos("TORN");
  IsamCreate(name, kLen, 0, {});
  FileBlockHandle fb = nullptr;
  IsamOpen(fb, name, false, false, false, false);
  ASSERT_TRUE(IsamOK) << IsamError;
  std::int32_t ref = 0;
  IsamAddRec(fb, ref, CacheRecord(1).data());
  std::vector<std::uint8_t> got(kLen);
  IsamGetRec(fb, ref, got.data());
  ASSERT_EQ(got, CacheRecord(1));
  {
    dos::FaultyHostFiles faulty(dos::RealHost());
    faulty.AddFault({dos::FaultOp::kWrite, 1, 0, false, true});
    const dos::ScopedHost scope(faulty);
    IsamPutRec(fb, ref, CacheRecord(2).data());
    EXPECT_FALSE(IsamOK);
  }
  IsamGetRec(fb, ref, got.data());
  ASSERT_TRUE(IsamOK) << IsamError;
  EXPECT_EQ(got, OnDisk(dir.HostFile("TORN.DAT"), ref));
  EXPECT_NE(got, CacheRecord(1));
  IsamPutRec(fb, ref, CacheRecord(3).data());
  IsamClose(fb);
  ASSERT_TRUE(IsamOK) << IsamError;

  std::vector<std::uint8_t> file = test::ReadHostFile(dir.HostFile("TORN.DAT"));
  const std::vector<std::uint8_t> changed = CacheRecord(4);
  std::memcpy(file.data() + static_cast<std::size_t>(ref) * kLen, changed.data(), changed.size());
  test::WriteHostFile(dir.HostFile("TORN.DAT"), file);
  IsamOpen(fb, name, false, false, false, false);
  ASSERT_TRUE(IsamOK) << IsamError;
  IsamGetRec(fb, ref, got.data());
  EXPECT_EQ(got, changed);
  IsamClose(fb);
}

// The cache's blocks are taken at the start, out of the pool's share: the caller's reserve
// stays free, and a budget without room past the reserve gives no cache.
TEST(RecordCache, KeepsTheReserveFree) {
  test::EnsureEngine();
  const std::size_t limit = RecordCacheLimit();
  FreeRecordCache();
  {
    const heap::ScopedBudget budget(10000 + 2 * kCacheBlockBytes + 100);
    SetRecordCache(16 * kCacheBlockBytes, 10000);
    EXPECT_EQ(RecordCacheLimit(), 2 * kCacheBlockBytes);
    EXPECT_GE(heap::MemAvail(), 10000u);
    FreeRecordCache();
    SetRecordCache(16 * kCacheBlockBytes, 10000 + 2 * kCacheBlockBytes);
    EXPECT_EQ(RecordCacheLimit(), 0u);
  }
  SetRecordCache(limit, 0);
}

}  // namespace
}  // namespace lettrium::engine
