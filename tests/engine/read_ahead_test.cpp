// tests/engine/read_ahead_test.cpp: reads served by the read-ahead window of the record cache
// always show what the data file holds, and the window serves only the file named for it.
#include "engine/read_ahead.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/isam.h"
#include "engine/record_cache.h"
#include "tests/engine/cache_records.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/faulty_host_files.h"

namespace lettrium::engine {
namespace {

constexpr std::int32_t kLen = kCacheRecLen;

// A cache large enough to have the window, and the engine's own cache back afterwards.
struct LargeCache {
  LargeCache() : limit(RecordCacheLimit()) { SetRecordCache(2 * kReadAheadMinCache, 0); }
  ~LargeCache() {
    ReadAheadFor(nullptr);
    SetRecordCache(limit, 0);
  }
  std::size_t limit;
};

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
  test::EnsureEngine();
  const LargeCache large;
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
  ReadAheadFor(scanned.fb);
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
}

}  // namespace
}  // namespace lettrium::engine
