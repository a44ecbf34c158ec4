// Stations sharing one base: locks between stations, change notices, the station area and
// its repair, station claims, and four real processes updating one base at once.
//
// Two opens of one base in this process are two stations: their .DIA handles are separate
// open files, whose host locks conflict as another process's would.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/isam.h"
#include "engine/record_cache.h"
#include "engine/lock_driver.h"
#include "engine/net_lock.h"
#include "engine/page_pool.h"
#include "platform/dos/dos.h"
#include "platform/net/net.h"
#include "platform/rtl/clock.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/cut_rounds_posix.h"
#include "tests/support/faulty_host_files.h"

namespace lettrium::engine::test {
namespace {

constexpr std::int32_t kRecLen = 64;
constexpr int kKeys = 3;

// The engine once per process, on eight frames beside a small packed tier, so that the pages
// another station changes are met in both.
void EnsureNetworkEngine() {
  if (!IsamInitialised()) {
    IsamInit(2, kPoolOnlyMinimum);
    ASSERT_TRUE(IsamOK) << IsamError;
    ResizePool(kMinPoolBuffers + 4, kMinPoolBuffers);
  }
}

// The page pool lives as long as the engine; it goes back to the heap when the tests end.
class PoolEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    FreeRecordCache();
    FreePool();
  }
};
[[maybe_unused]] ::testing::Environment* const kPoolEnvironment =
    ::testing::AddGlobalTestEnvironment(new PoolEnvironment);

// Puts another lock driver in place for one test.
class ScopedDriver {
 public:
  explicit ScopedDriver(std::uint8_t type) : previous_(LockDriverType()) { EXPECT_TRUE(Ok(ChooseLockDriver(type))); }
  ~ScopedDriver() { (void)ChooseLockDriver(previous_); }

 private:
  std::uint8_t previous_;
};

class Stations : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureNetworkEngine();
    name_ = dir_.Dos("BASE");
    const KeySpec keys[kKeys] = {{10, false}, {10, true}, {10, true}};
    IsamCreate(name_, kRecLen, kKeys, keys);
    ASSERT_TRUE(IsamOK) << IsamError;
  }
  void TearDown() override {
    for (FileBlockHandle& fb : open_)
      if (fb) IsamClose(fb);
  }

  FileBlockHandle Open(bool save = false, bool readOnly = false, bool noLocks = false) {
    FileBlockHandle fb = nullptr;
    IsamOpen(fb, name_, readOnly, noLocks, save, true);
    EXPECT_TRUE(IsamOK) << IsamError;
    open_.push_back(fb);
    return fb;
  }
  void Close(FileBlockHandle fb) {
    for (FileBlockHandle& f : open_)
      if (f == fb) {
        IsamClose(f);
        ASSERT_TRUE(IsamOK) << IsamError;
      }
  }

  static void Record(const std::string& text, std::uint8_t (&buf)[kRecLen]) {
    std::memset(buf, 0, sizeof buf);
    std::memcpy(buf + 4, text.data(), std::min<std::size_t>(text.size(), kRecLen - 4));
  }

  // Adds a record with its key 1 under the write lock.
  std::int32_t Add(FileBlockHandle fb, const std::string& key) {
    std::uint8_t buf[kRecLen];
    Record(key, buf);
    std::int32_t ref = 0;
    IsamLock(fb);
    EXPECT_TRUE(IsamOK) << IsamError;
    IsamAddRec(fb, ref, buf);
    EXPECT_TRUE(IsamOK) << IsamError;
    IsamAddKey(fb, 1, ref, key);
    EXPECT_TRUE(IsamOK) << IsamError;
    IsamUnlock(fb);
    EXPECT_TRUE(IsamOK) << IsamError;
    return ref;
  }

  std::vector<std::uint8_t> Dia() const { return ReadHostFile(dir_.HostFile("BASE.DIA")); }
  std::vector<std::uint8_t> Slot(FileBlockHandle fb) const {
    const NetBlock& nb = *fb->netBlock;
    const std::vector<std::uint8_t> dia = Dia();
    const std::size_t at = 3 + static_cast<std::size_t>(nb.station) * nb.slotSize;
    if (dia.size() < at + nb.slotSize) return {};
    return {dia.begin() + static_cast<std::ptrdiff_t>(at), dia.begin() + static_cast<std::ptrdiff_t>(at + nb.slotSize)};
  }

  TempDir dir_;
  std::string name_;
  std::vector<FileBlockHandle> open_;
};

// A held lock refuses the other station at once after the retry rule's waits, with the lock
// codes, under either network; it succeeds once released. Readers never refuse each other.
TEST_F(Stations, HeldLocksRefuseOtherStationsWithinTheRetryRule) {
  for (std::uint8_t type : {2, 1}) {
    SCOPED_TRACE(type);
    ScopedDriver driver(type);
    rtl::ManualClock clock({2026, 12, 31}, {10, 0, 0, 0});
    rtl::ScopedClock useClock(clock);
    FileBlockHandle a = Open(), b = Open();
    ASSERT_NE(a->netBlock->station, b->netBlock->station);
    const std::int32_t ref = Add(a, "K" + std::to_string(type));
    std::uint8_t buf[kRecLen];

    IsamLock(a);
    ASSERT_TRUE(IsamOK);
    std::uint64_t t0 = clock.MonotonicMs();
    IsamLock(b);
    EXPECT_EQ(IsamError, 10330);
    EXPECT_EQ(IsamErrorClass(), 2);
    EXPECT_EQ(clock.MonotonicMs() - t0, static_cast<std::uint64_t>(kAreaTimeout - kLockDelay));
    EXPECT_FALSE(IsamIsLocked(b));
    t0 = clock.MonotonicMs();
    IsamReadLock(b);
    EXPECT_EQ(IsamError, 10332);
    EXPECT_EQ(clock.MonotonicMs() - t0, static_cast<std::uint64_t>(kSlotTimeout - kLockDelay));
    IsamGetRec(b, ref, buf);
    EXPECT_EQ(IsamError, 10399);
    IsamGetRec(b, ref, buf, /*noReadLock=*/true);   // takes no lock, so nothing refuses it
    EXPECT_TRUE(IsamOK) << IsamError;
    IsamUnlock(a);
    ASSERT_TRUE(IsamOK);

    IsamReadLock(a);
    IsamReadLock(b);
    EXPECT_TRUE(IsamOK) << IsamError;
    EXPECT_TRUE(IsamIsReadLocked(a) && IsamIsReadLocked(b));
    IsamLock(b);   // gives up its read lock first, then meets a's
    EXPECT_EQ(IsamError, 10330);
    EXPECT_FALSE(IsamIsReadLocked(b));
    IsamUnlock(a);
    IsamLock(b);
    EXPECT_TRUE(IsamOK) << IsamError;
    IsamUnlock(b);
    Close(a);
    Close(b);
  }
}

// The driver for a network type: unknown types and a missing network are refused.
TEST(LockDriver, ChoiceNeedsAKnownTypeAndItsNetwork) {
  ScopedDriver keep(2);
  EXPECT_EQ(ChooseLockDriver(3), IsamCode::kNetInit);
  {
    net::ScopedNetWare none(net::NetWareMode::kNone);
    EXPECT_EQ(ChooseLockDriver(1), IsamCode::kNetInit);
  }
  for (std::uint8_t type : {0, 1, 2}) {
    EXPECT_EQ(ChooseLockDriver(type), IsamCode::kOk);
    EXPECT_EQ(DriverStationCount(), type == 0 ? 0 : kNetworkStations);
  }
}

TEST_F(Stations, UpdatesNeedTheWholeFileblockLock) {
  FileBlockHandle a = Open();
  const std::int32_t ref = Add(a, "ONE");
  std::uint8_t buf[kRecLen];
  Record("TWO", buf);
  std::int32_t added = 0;
  IsamAddRec(a, added, buf);
  EXPECT_EQ(IsamError, 10398);
  IsamAddKey(a, 1, ref, "TWO");
  EXPECT_EQ(IsamError, 10398);
  IsamDeleteRec(a, ref);
  EXPECT_EQ(IsamError, 10398);
  EXPECT_EQ(IsamUsedRecs(a), 1);
}

// A writer that changed key 2 only marks key 2 and "something" for the other station and
// clears its own slot; the other re-reads key 2 and finds the new key in it.
TEST_F(Stations, ChangeNoticeNamesWhatTheWriterChanged) {
  FileBlockHandle a = Open(), b = Open();
  const std::int32_t ref = Add(a, "FIRST");
  std::int32_t found = 0;
  IsamFindKey(b, 1, found, "FIRST");   // b applies a's notice and caches key 1's pages
  ASSERT_TRUE(IsamOK) << IsamError;
  EXPECT_EQ(Slot(b), std::vector<std::uint8_t>{0});

  IsamLock(a);
  IsamAddKey(a, 2, ref, "SECOND");
  ASSERT_TRUE(IsamOK) << IsamError;
  IsamUnlock(a);
  ASSERT_TRUE(IsamOK) << IsamError;
  EXPECT_EQ(Slot(b), std::vector<std::uint8_t>{(1u << 2) | (1u << (kKeys + 1))});
  EXPECT_EQ(Slot(a), std::vector<std::uint8_t>{0});

  IsamFindKey(b, 2, found, "SECOND");
  EXPECT_TRUE(IsamOK) << IsamError;
  EXPECT_EQ(found, ref);
  EXPECT_EQ(Slot(b), std::vector<std::uint8_t>{0});
}

// Pages another station split, merged or emptied are not read from the cache: every key the
// writer added is found by the reader, every one it deleted is gone, and the counts agree.
TEST_F(Stations, ReaderDropsPagesTheWriterChanged) {
  FileBlockHandle a = Open(), b = Open();
  std::vector<std::int32_t> refs;
  auto key = [](int i) {
    char k[16];
    std::snprintf(k, sizeof k, "K%05d", i);
    return std::string(k);
  };
  for (int i = 0; i < 200; i += 2) refs.push_back(Add(a, key(i)));
  std::int32_t r = 0;
  IsamFindKey(b, 1, r, key(100));
  ASSERT_TRUE(IsamOK);
  IsamLock(a);
  for (int i = 1; i < 200; i += 2) {
    std::uint8_t buf[kRecLen];
    Record(key(i), buf);
    IsamAddRec(a, r, buf);
    IsamAddKey(a, 1, r, key(i));
  }
  for (int i = 0; i < 100; i += 2) {
    IsamDeleteKey(a, 1, refs[static_cast<std::size_t>(i / 2)], key(i));
    ASSERT_TRUE(IsamOK) << IsamError;
  }
  IsamUnlock(a);
  ASSERT_TRUE(IsamOK);
  EXPECT_EQ(IsamUsedKeys(b, 1), 150);
  EXPECT_EQ(IsamUsedRecs(b), 200);
  for (int i = 0; i < 200; ++i) {
    IsamFindKey(b, 1, r, key(i));
    EXPECT_EQ(IsamOK, !(i < 100 && i % 2 == 0)) << key(i);
  }
}

// With many keys a slot takes several bytes and the area more than 512: the notice goes out
// in pieces, and every station's slot, in either piece, names exactly the key changed.
TEST_F(Stations, ChangeNoticeReachesEverySlotOfALargeArea) {
  const std::string name = dir_.Dos("WIDE");
  std::vector<KeySpec> keys(100, KeySpec{1, true});
  IsamCreate(name, kRecLen, 100, keys);
  ASSERT_TRUE(IsamOK) << IsamError;
  std::vector<FileBlockHandle> stations;
  for (int i = 0; i < 50; ++i) {
    FileBlockHandle fb = nullptr;
    IsamOpen(fb, name, false, false, false, true);
    ASSERT_TRUE(IsamOK) << IsamError;
    open_.push_back(fb);
    stations.push_back(fb);
    IsamReadLock(fb);   // applies and clears what the opens before it published
    IsamUnlock(fb);
    ASSERT_TRUE(IsamOK) << IsamError;
  }
  FileBlockHandle writer = stations[0];
  const std::uint16_t slotSize = writer->netBlock->slotSize;
  ASSERT_EQ(slotSize, 13);
  IsamLock(writer);
  IsamAddKey(writer, 77, 1, "X");
  ASSERT_TRUE(IsamOK) << IsamError;
  IsamUnlock(writer);
  ASSERT_TRUE(IsamOK) << IsamError;
  const std::vector<std::uint8_t> dia = ReadHostFile(dir_.HostFile("WIDE.DIA"));
  ASSERT_EQ(dia.size(), 3u + 51u * slotSize);
  std::vector<std::uint8_t> expected(slotSize, 0);
  expected[77 / 8] |= 1u << (77 % 8);
  expected[101 / 8] |= 1u << (101 % 8);
  for (FileBlockHandle fb : stations) {
    const std::size_t at = 3 + static_cast<std::size_t>(fb->netBlock->station) * slotSize;
    const std::vector<std::uint8_t> slot(dia.begin() + static_cast<std::ptrdiff_t>(at),
                                         dia.begin() + static_cast<std::ptrdiff_t>(at + slotSize));
    EXPECT_EQ(slot, fb == writer ? std::vector<std::uint8_t>(slotSize, 0) : expected) << fb->netBlock->station;
  }
  std::int32_t ref = 0;
  IsamFindKey(stations[49], 77, ref, "X");
  EXPECT_TRUE(IsamOK) << IsamError;
}

// A station area whose word is not 2000 (a save-mode writer's journal ran over it and was
// emptied or cut, or the word is damaged) is repaired by the first station that refreshes,
// which then marks everything changed for every other station.
TEST_F(Stations, DamagedStationAreaIsRepairedByTheFirstRefresh) {
  FileBlockHandle a = Open(), b = Open();
  Add(a, "KEEP");
  for (int damage = 0; damage < 3; ++damage) {
    SCOPED_TRACE(damage);
    std::vector<std::uint8_t> dia = Dia();
    if (damage < 2) {
      dia.resize(static_cast<std::size_t>(damage) + 1);   // emptied, or cut inside the word
    } else {
      dia[1] = 0xCF;   // 1999
    }
    WriteHostFile(dir_.HostFile("BASE.DIA"), dia);
    std::int32_t r = 0;
    IsamFindKey(b, 1, r, "KEEP");
    ASSERT_TRUE(IsamOK) << IsamError;
    const std::vector<std::uint8_t> repaired = Dia();
    ASSERT_EQ(repaired.size(), 3u + 51u * 1u);
    EXPECT_EQ(repaired[1] | repaired[2] << 8, 2000);
    EXPECT_EQ(Slot(a), std::vector<std::uint8_t>{0x1F});   // bits 0..key count + 1
    EXPECT_EQ(Slot(b), std::vector<std::uint8_t>{0});
    IsamFindKey(a, 1, r, "KEEP");
    EXPECT_TRUE(IsamOK) << IsamError;
  }
}

// A writer that ended in the middle of a change without save mode leaves the data file's dirty
// byte set; the next read or write lock reports the damaged file instead of using it.
TEST_F(Stations, DirtyByteLeftByAWriterFailsTheNextReadLock) {
  FileBlockHandle a = Open();
  Add(a, "ONE");
  std::vector<std::uint8_t> dat = ReadHostFile(dir_.HostFile("BASE.DAT"));
  dat[20] = 1;
  WriteHostFile(dir_.HostFile("BASE.DAT"), dat);
  IsamReadLock(a);
  EXPECT_EQ(IsamError, 10010);
  EXPECT_FALSE(IsamIsReadLocked(a));
  IsamLock(a);   // a writer going on would clear the mark at its release
  EXPECT_EQ(IsamError, 10010);
  EXPECT_FALSE(IsamIsLocked(a));
  EXPECT_EQ(ReadHostFile(dir_.HostFile("BASE.DAT"))[20], 1);
}

// A run of locked adds by one station commits the dirty mark once: each release writes the
// files, commits the data file and leaves the mark (2), which the next add writes over without
// a commit of its own.
// Other stations read, write and open over the left mark; a close takes it away.
TEST_F(Stations, ARunOfAddsCommitsTheDirtyMarkOnceAndACloseTakesItAway) {
  FileBlockHandle a = Open();
  FileBlockHandle b = Open();
  Add(a, "FIRST");   // the mark's one commit
  auto markByte = [&] { return ReadHostFile(dir_.HostFile("BASE.DAT"))[20]; };
  EXPECT_EQ(markByte(), kMarkLeft);
  dos::FaultyHostFiles counting(dos::RealHost());
  {
    const dos::ScopedHost scope(counting);
    for (int i = 0; i < 10; ++i) Add(a, "K" + std::to_string(i));
  }
  EXPECT_EQ(counting.Count(dos::FaultOp::kFlush), 10);   // per add the data file
  std::int32_t ref = 0;
  IsamFindKey(b, 1, ref, "K3");
  EXPECT_TRUE(IsamOK) << IsamError;
  Add(b, "FROM B");
  FileBlockHandle c = Open();
  IsamFindKey(c, 1, ref, "FROM B");
  EXPECT_TRUE(IsamOK) << IsamError;
  EXPECT_EQ(markByte(), kMarkLeft);
  Close(c);
  EXPECT_EQ(markByte(), 0);
  Close(b);
  Close(a);
  EXPECT_EQ(markByte(), 0);
}

// The mark left with no station open (the power went after a release, or in the middle of the
// next change) asks for the rebuild; a second without writes takes it away at the next read.
TEST_F(Stations, ALeftMarkWithNoStationOpenAsksForTheRebuildAndAQuietSecondTakesItAway) {
  FileBlockHandle a = Open();
  Add(a, "ONE");
  ASSERT_EQ(ReadHostFile(dir_.HostFile("BASE.DAT"))[20], kMarkLeft);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  std::int32_t ref = 0;
  IsamFindKey(a, 1, ref, "ONE");
  EXPECT_TRUE(IsamOK) << IsamError;
  EXPECT_EQ(ReadHostFile(dir_.HostFile("BASE.DAT"))[20], 0);
  Close(a);
  std::vector<std::uint8_t> dat = ReadHostFile(dir_.HostFile("BASE.DAT"));
  dat[20] = kMarkLeft;
  WriteHostFile(dir_.HostFile("BASE.DAT"), dat);
  FileBlockHandle fb = nullptr;
  IsamOpen(fb, name_, false, false, false, true);
  EXPECT_EQ(IsamError, 10010);
}

// A crash or a power loss at any write of a later add in a run (over the mark the release
// before left, the add writes its 1 without a commit) or of the close that ends the run leaves
// a base whose next open, with no station on it, asks for the rebuild, or one that holds every
// key: the index file the releases wrote is committed before the close takes the mark away.
TEST_F(Stations, ACrashOrPowerLossInARunOfAddsOrItsCloseLeavesNoBaseThatLooksSoundWithoutItsKeys) {
  const std::vector<std::string> files = {"BASE.DAT", "BASE.IX", "BASE.DIA"};
  std::vector<std::vector<std::uint8_t>> saved;
  for (const std::string& f : files) saved.push_back(ReadHostFile(dir_.HostFile(f)));
  FileBlockHandle child = nullptr;
  auto add = [&](const std::string& key) {
    std::uint8_t buf[kRecLen];
    Record(key, buf);
    std::int32_t ref = 0;
    IsamLock(child);
    if (IsamOK) IsamAddRec(child, ref, buf);
    if (IsamOK) IsamAddKey(child, 1, ref, key);
    if (IsamOK) IsamUnlock(child);
    return IsamOK;
  };
  int rounds = 0, opened = 0;
  ::lettrium::testing::RunCutRounds(
      {.powerLosses = 12, .powerFailsAtEnd = true},
      [&] {
        for (std::size_t i = 0; i < files.size(); ++i) WriteHostFile(dir_.HostFile(files[i]), saved[i]);
      },
      [&] {
        IsamOpen(child, name_, false, false, false, true);
        return IsamOK && add("FIRST");   // leaves the mark
      },
      [&](dos::FaultyHostFiles&) {
        if (!add("SECOND")) return false;
        IsamClose(child);
        return IsamOK;
      },
      [&](const ::lettrium::testing::CutRound& cut) {
        ++rounds;
        ASSERT_TRUE(cut.Cut() || cut.GotThrough()) << cut.Name() << ": exit " << cut.exitCode;
        FileBlockHandle fb = nullptr;
        IsamOpen(fb, name_, false, false, false, true);
        if (!IsamOK) {
          EXPECT_EQ(IsamError, 10010) << cut.Name();
          return;
        }
        ++opened;
        for (const char* key : {"FIRST", "SECOND"}) {
          std::int32_t ref = 0;
          IsamFindKey(fb, 1, ref, key);
          EXPECT_TRUE(IsamOK) << cut.Name() << ": " << key << " " << IsamError;
        }
        IsamClose(fb);
      });
  EXPECT_GT(rounds, 8);
  EXPECT_GT(opened, 0);   // some rounds got past the close's mark
}

TEST_F(Stations, FiftyStationsOpenAndTheFiftyFirstIsRefused) {
  std::vector<bool> taken(51, false);
  for (int i = 0; i < 50; ++i) {
    FileBlockHandle fb = Open();
    ASSERT_TRUE(IsamOK) << i;
    const int n = fb->netBlock->station;
    ASSERT_TRUE(n >= 1 && n <= 50 && !taken[static_cast<std::size_t>(n)]) << n;
    taken[static_cast<std::size_t>(n)] = true;
  }
  FileBlockHandle extra = nullptr;
  IsamOpen(extra, name_, false, false, false, true);
  EXPECT_EQ(IsamError, 10306);
  EXPECT_EQ(extra, nullptr);
  const int freed = open_[7]->netBlock->station;
  Close(open_[7]);
  FileBlockHandle again = Open();
  ASSERT_TRUE(IsamOK);
  EXPECT_EQ(again->netBlock->station, freed);
}

// A lock-free reader takes no lock, so a writer's lock does not refuse it.
TEST_F(Stations, LockFreeReaderIsNotRefused) {
  FileBlockHandle a = Open();
  const std::int32_t ref = Add(a, "ONE");
  FileBlockHandle reader = Open(false, true, true);
  IsamLock(a);
  std::uint8_t buf[kRecLen];
  IsamGetRec(reader, ref, buf);
  EXPECT_TRUE(IsamOK) << IsamError;
  IsamLock(reader);   // lock-free: nothing to take
  EXPECT_TRUE(IsamOK);
  EXPECT_FALSE(IsamIsLocked(reader));
}

// Without a network every lock succeeds at once and the station area is neither read nor
// written: a damaged word stays as it is.
TEST_F(Stations, WithoutNetworkLocksAreMarksAlone) {
  ScopedDriver none(0);
  FileBlockHandle a = Open();
  EXPECT_EQ(a->netBlock->station, 0);
  std::vector<std::uint8_t> dia = Dia();
  ASSERT_EQ(dia.size(), 3u + 1u);   // one slot: no stations
  dia[1] = 0x11;
  WriteHostFile(dir_.HostFile("BASE.DIA"), dia);
  Add(a, "ONE");
  IsamReadLock(a);
  EXPECT_TRUE(IsamOK && IsamIsReadLocked(a));
  IsamUnlock(a);
  EXPECT_EQ(Dia(), dia);
}

// Save mode: the writer's journal runs over the station area while it holds the lock, and its
// release writes the area whole again, everything marked for the others.
TEST_F(Stations, SaveModeReleaseRewritesTheWholeArea) {
  FileBlockHandle a = Open(true), b = Open(true);
  IsamLock(a);
  ASSERT_TRUE(IsamOK) << IsamError;
  EXPECT_EQ(Dia().size(), 1u);
  std::uint8_t buf[kRecLen];
  Record("ONE", buf);
  std::int32_t ref = 0;
  IsamAddRec(a, ref, buf);
  IsamAddKey(a, 1, ref, "ONE");
  ASSERT_TRUE(IsamOK) << IsamError;
  IsamUnlock(a);
  ASSERT_TRUE(IsamOK) << IsamError;
  const std::vector<std::uint8_t> dia = Dia();
  ASSERT_EQ(dia.size(), 3u + 51u);
  EXPECT_EQ(Slot(b), std::vector<std::uint8_t>{0x1F});
  std::int32_t found = 0;
  IsamFindKey(b, 1, found, "ONE");
  EXPECT_TRUE(IsamOK) << IsamError;
  EXPECT_EQ(found, ref);
}

// A release whose writes fail keeps the area locked and says so; the others stay out until a
// later release succeeds, which marks everything changed.
TEST_F(Stations, ReleaseWhoseWritesFailKeepsTheLock) {
  FileBlockHandle a = Open(), b = Open();
  Add(a, "ONE");
  IsamLock(a);
  std::uint8_t buf[kRecLen];
  Record("TWO", buf);
  std::int32_t ref = 0;
  IsamAddRec(a, ref, buf);
  IsamAddKey(a, 1, ref, "TWO");
  ASSERT_TRUE(IsamOK) << IsamError;
  {
    dos::FaultyHostFiles faulty(dos::RealHost(), {dos::Fault{dos::FaultOp::kWrite, 1, 0, true, true}});
    dos::ScopedHost use(faulty);
    IsamUnlock(a);
    EXPECT_FALSE(IsamOK);
    EXPECT_EQ(IsamErrorClass(), 4);
    EXPECT_TRUE(IsamIsLocked(a));
  }
  {
    rtl::ManualClock clock({2026, 12, 31}, {10, 0, 0, 0});
    rtl::ScopedClock useClock(clock);
    IsamReadLock(b);
    EXPECT_EQ(IsamError, 10332);
  }
  IsamUnlock(a);
  ASSERT_TRUE(IsamOK) << IsamError;
  EXPECT_EQ(Slot(b), std::vector<std::uint8_t>{0x1F});
  std::int32_t found = 0;
  IsamFindKey(b, 1, found, "TWO");
  EXPECT_TRUE(IsamOK) << IsamError;
  EXPECT_EQ(found, ref);
}

// The host's files with unlocks that fail on demand (locks, reads and writes pass through).
class FailingUnlocks final : public dos::HostFiles {
 public:
  explicit FailingUnlocks(dos::HostFiles& real) : real_(real) {}
  int failNext = 0;

  dos::DosError Open(const std::string& p, dos::HostAccess a, dos::HostCreate c, dos::HostHandle& out) override {
    return real_.Open(p, a, c, out);
  }
  dos::DosError Close(dos::HostHandle h) override { return real_.Close(h); }
  dos::IoResult ReadAt(dos::HostHandle h, std::uint64_t at, std::span<std::uint8_t> into) override {
    return real_.ReadAt(h, at, into);
  }
  dos::IoResult WriteAt(dos::HostHandle h, std::uint64_t at, std::span<const std::uint8_t> from) override {
    return real_.WriteAt(h, at, from);
  }
  dos::DosError Truncate(dos::HostHandle h, std::uint64_t n) override { return real_.Truncate(h, n); }
  dos::DosError Size(dos::HostHandle h, std::uint64_t& n) override { return real_.Size(h, n); }
  dos::DosError Flush(dos::HostHandle h) override { return real_.Flush(h); }
  dos::DosError GetModTime(dos::HostHandle h, std::int64_t& t) override { return real_.GetModTime(h, t); }
  dos::DosError SetModTime(dos::HostHandle h, std::int64_t t) override { return real_.SetModTime(h, t); }
  std::string PathOf(dos::HostHandle h) override { return real_.PathOf(h); }
  dos::HostHandle StandardStream(int n) override { return real_.StandardStream(n); }
  bool IsTerminal(dos::HostHandle h) override { return real_.IsTerminal(h); }
  dos::DosError LockRange(dos::HostHandle h, std::uint64_t at, std::uint64_t n, bool x) override {
    return real_.LockRange(h, at, n, x);
  }
  dos::DosError UnlockRange(dos::HostHandle h, std::uint64_t at, std::uint64_t n) override {
    if (failNext > 0) {
      --failNext;
      return dos::kErrLockViolation;
    }
    return real_.UnlockRange(h, at, n);
  }
  dos::DosError TestRange(dos::HostHandle h, std::uint64_t at, std::uint64_t n, bool x, bool& c) override {
    return real_.TestRange(h, at, n, x, c);
  }
  dos::DosError LockRangeWait(dos::HostHandle h, std::uint64_t at, std::uint64_t n) override {
    return real_.LockRangeWait(h, at, n);
  }
  dos::DosError Stat(const std::string& p, dos::HostStat& out) override { return real_.Stat(p, out); }
  dos::DosError ListDir(const std::string& p, std::vector<dos::HostDirEntry>& out) override {
    return real_.ListDir(p, out);
  }
  dos::DosError MakeDir(const std::string& p) override { return real_.MakeDir(p); }
  dos::DosError RemoveDir(const std::string& p) override { return real_.RemoveDir(p); }
  dos::DosError Remove(const std::string& p) override { return real_.Remove(p); }
  dos::DosError Rename(const std::string& a, const std::string& b) override { return real_.Rename(a, b); }
  dos::DosError SetReadOnly(const std::string& p, bool r) override { return real_.SetReadOnly(p, r); }
  dos::DosError Space(const std::string& p, dos::HostSpace& out) override { return real_.Space(p, out); }
  std::string CurrentDir() override { return real_.CurrentDir(); }
  std::string ExecutablePath() override { return real_.ExecutablePath(); }

 private:
  dos::HostFiles& real_;
};

// A temporary read lock whose release failed is not forgotten: the call reports it, the next
// call releases the slot before anything else, and the other station's writer gets in again.
TEST_F(Stations, FailedReleaseOfATemporaryReadLockIsRetried) {
  FileBlockHandle a = Open(), b = Open();
  const std::int32_t ref = Add(a, "ONE");
  FailingUnlocks host(dos::RealHost());
  dos::ScopedHost use(host);
  rtl::ManualClock clock({2026, 12, 31}, {10, 0, 0, 0});
  rtl::ScopedClock useClock(clock);
  std::uint8_t buf[kRecLen];
  host.failNext = 1;
  IsamGetRec(a, ref, buf);
  EXPECT_EQ(IsamError, 10341);
  IsamLock(b);   // a's slot is still locked
  EXPECT_EQ(IsamError, 10330);
  EXPECT_EQ(IsamUsedRecs(a), 1);
  EXPECT_TRUE(IsamOK) << IsamError;
  IsamLock(b);
  EXPECT_TRUE(IsamOK) << IsamError;
  IsamUnlock(b);
}

// ---- Four processes -----------------------------------------------------------------------

struct Expected {
  int owner, version;
};

// Replays the stations' log (in lock order) into the records it implies.
std::map<std::string, Expected> Replay(const std::string& log) {
  std::map<std::string, Expected> out;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    char op = 0;
    std::string id;
    Expected e{0, 0};
    l >> op >> id >> e.owner >> e.version;
    if (op == 'A') {
      EXPECT_TRUE(out.emplace(id, e).second) << line;
    } else if (op == 'C') {
      EXPECT_TRUE(out.count(id)) << line;
      out[id] = e;
    } else if (op == 'D') {
      EXPECT_EQ(out.erase(id), 1u) << line;
    } else {
      ADD_FAILURE() << "log line " << line;
    }
  }
  return out;
}

pid_t StartStation(int type, bool save, const std::string& base, int station, int rounds, const std::string& log,
                   int outFd) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(outFd, 1);
    const std::string args[] = {std::to_string(type), save ? "1" : "0", base, std::to_string(station),
                                std::to_string(rounds), std::to_string(1000 * type + station), log};
    ::execl(ENGINE_STATION, ENGINE_STATION, args[0].c_str(), args[1].c_str(), args[2].c_str(), args[3].c_str(),
            args[4].c_str(), args[5].c_str(), args[6].c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// Waits for every child until the deadline; those still running then are killed.
std::vector<int> WaitAll(std::vector<pid_t> pids, std::chrono::seconds limit) {
  std::vector<int> status(pids.size(), -1);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::size_t left = pids.size();
  while (left > 0 && std::chrono::steady_clock::now() < deadline) {
    for (std::size_t i = 0; i < pids.size(); ++i) {
      int st = 0;
      if (pids[i] > 0 && ::waitpid(pids[i], &st, WNOHANG) == pids[i]) {
        status[i] = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        pids[i] = 0;
        --left;
      }
    }
    ::usleep(20000);
  }
  for (pid_t p : pids)
    if (p > 0) {
      ::kill(p, SIGKILL);
      ::waitpid(p, nullptr, 0);
    }
  return status;
}

// Four stations add, reread, change and delete their own and each other's records under the
// locks; afterwards every record has its keys, every key leads to its record, and the records
// are exactly those the completed updates imply. MS-Net without save mode, then NetWare with it.
TEST_F(Stations, FourProcessesShareOneBase) {
  struct Run {
    int type;
    bool save;
  };
  for (const Run run : {Run{2, true}, Run{1, false}}) {
    SCOPED_TRACE(run.type);
    const std::string base = dir_.Dos("SHARED" + std::to_string(run.type));
    const KeySpec keys[2] = {{10, false}, {4, true}};
    IsamCreate(base, kRecLen, 2, keys);
    ASSERT_TRUE(IsamOK);
    {
      // The base's first open makes its .DIA file, as the program's first run on it does.
      ScopedDriver driver(static_cast<std::uint8_t>(run.type));
      FileBlockHandle first = nullptr;
      IsamOpen(first, base, false, false, run.save, true);
      ASSERT_TRUE(IsamOK) << IsamError;
      IsamClose(first);
    }
    const std::string log = dir_.HostFile("log" + std::to_string(run.type));
    const int logFd = ::open(log.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(logFd, 0);
    ::close(logFd);
    const std::string out = dir_.HostFile("out" + std::to_string(run.type));
    const int outFd = ::open(out.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    std::vector<pid_t> pids;
    for (int s = 1; s <= 4; ++s) pids.push_back(StartStation(run.type, run.save, base, s, 40, log, outFd));
    ::close(outFd);
    const std::vector<int> status = WaitAll(pids, std::chrono::seconds(120));
    for (int st : status) EXPECT_EQ(st, 0);

    ScopedDriver driver(static_cast<std::uint8_t>(run.type));
    const std::map<std::string, Expected> expected = Replay(std::string(
        reinterpret_cast<const char*>(ReadHostFile(log).data()), ReadHostFile(log).size()));
    FileBlockHandle fb = nullptr;
    IsamOpen(fb, base, false, false, run.save, true);
    ASSERT_TRUE(IsamOK) << IsamError;
    open_.push_back(fb);
    IsamReadLock(fb);
    ASSERT_TRUE(IsamOK) << IsamError;
    std::map<std::string, Expected> stored;
    std::int32_t ref = 0;
    for (;;) {
      IsamNextRec(fb, ref);
      if (!IsamOK) break;
      std::uint8_t buf[kRecLen];
      IsamGetRec(fb, ref, buf);
      ASSERT_TRUE(IsamOK);
      char id[32] = {};
      Expected e{0, 0};
      ASSERT_EQ(std::sscanf(reinterpret_cast<const char*>(buf) + 4, "%31s %d %d", id, &e.owner, &e.version), 3);
      stored[id] = e;
      std::int32_t found = 0;
      IsamFindKey(fb, 1, found, id);
      EXPECT_TRUE(IsamOK && found == ref) << id;
      EXPECT_TRUE(IsamKeyExists(fb, 2, ref, "O" + std::to_string(e.owner))) << id;
    }
    EXPECT_EQ(IsamErrorClass(), 1);
    EXPECT_EQ(IsamUsedKeys(fb, 1), static_cast<std::int32_t>(stored.size()));
    EXPECT_EQ(IsamUsedKeys(fb, 2), static_cast<std::int32_t>(stored.size()));
    EXPECT_EQ(IsamUsedRecs(fb), static_cast<std::int32_t>(stored.size()));
    ASSERT_EQ(stored.size(), expected.size());
    for (const auto& [id, e] : expected) {
      ASSERT_TRUE(stored.count(id)) << id;
      EXPECT_EQ(stored[id].owner, e.owner) << id;
      EXPECT_EQ(stored[id].version, e.version) << id;
    }
    EXPECT_GT(expected.size(), 40u);
    IsamUnlock(fb);
  }
}

}  // namespace
}  // namespace lettrium::engine::test
