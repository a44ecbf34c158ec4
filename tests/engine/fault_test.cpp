// tests/engine/fault_test.cpp: failing writes and flushes leave a base that opens with every
// update that returned, and the failing call reports its code.
#include <gtest/gtest.h>

#include "platform/dos/host_files.h"
#include "tests/engine/base_model.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/faulty_host_files.h"

namespace lettrium::engine {
namespace {

using test::BaseState;
using test::Call;

struct FaultCase {
  const char* what;
  dos::Fault fault;
  bool saveMode;
};

TEST(FaultInjection, EveryFailingWriteOrFlushLeavesABaseThatOpensWithWhatReturned) {
  test::EnsureEngine();
  const FaultCase cases[] = {
      {"write fails once", {dos::FaultOp::kWrite, 1, 29, false, false}, true},
      {"write fails from then on", {dos::FaultOp::kWrite, 1, 5, true, false}, true},
      {"disk full", {dos::FaultOp::kWrite, 1, 0, true, true}, true},
      {"flush fails once", {dos::FaultOp::kFlush, 1, 29, false, false}, true},
      {"read fails once", {dos::FaultOp::kRead, 1, 30, false, false}, true},
      {"write fails once, no save mode", {dos::FaultOp::kWrite, 1, 29, false, false}, false},
      {"disk full, no save mode", {dos::FaultOp::kWrite, 1, 0, true, true}, false},
  };
  for (const FaultCase& fc : cases) {
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(fc.what) + " at operation " + std::to_string(nth));
      test::TempDir dir;
      const std::string name = dir.Dos("FAULT");
      IsamCreate(name, test::kRecLen, 2, test::kBaseKeys);
      FileBlockHandle fb = nullptr;
      IsamOpen(fb, name, false, false, fc.saveMode, false);
      ASSERT_TRUE(IsamOK) << IsamError;
      BaseState model;
      std::mt19937 rng(4242);
      std::uint32_t counter = 0;
      auto runOp = [&](std::vector<Call> op, std::optional<Call>& failed) {
        std::int32_t ref = 0;
        for (Call& c : op) {
          if (c.kind != test::CallKind::kAddRec && c.kind != test::CallKind::kPutRec && c.ref == 0) c.ref = ref;
          test::Run(fb, c);
          if (c.code != 0) {
            failed = c;
            return false;
          }
          if (c.kind == test::CallKind::kAddRec) ref = c.ref;
          test::Apply(model, c);
        }
        return true;
      };
      std::optional<Call> failed;
      for (int i = 0; i < 12; ++i) ASSERT_TRUE(runOp(test::NextOp(rng, model, counter), failed));
      dos::FaultyHostFiles faulty(dos::RealHost());
      dos::Fault f = fc.fault;
      f.nth = nth;
      faulty.AddFault(f);
      {
        dos::ScopedHost scope(faulty);
        for (int i = 0; i < 4 && !failed; ++i) runOp(test::NextOp(rng, model, counter), failed);
      }
      if (!faulty.Fired()) {
        EXPECT_FALSE(failed) << "a call failed without a fault";
        IsamClose(fb);
        break;
      }
      // A read failure may be met by a call that can go on; a failed write or flush never
      // passes as success.
      if (fc.fault.op != dos::FaultOp::kRead) {
        ASSERT_TRUE(failed) << "the fault struck, every call succeeded";
      }
      if (failed) {
        EXPECT_NE(failed->code, 0);
      }
      IsamClose(fb);
      IsamOpen(fb, name, false, false, fc.saveMode, false);
      if (!fc.saveMode && IsamError == 10010) continue;   // the failed key update asks for a rebuild
      ASSERT_TRUE(IsamOK) << IsamError << " " << IsamErrorMessage(IsamError);
      std::string why;
      const std::optional<BaseState> disk = test::ReadBase(fb, why);
      ASSERT_TRUE(disk) << why;
      const std::string mismatch = test::MatchBase(*disk, model, failed);
      EXPECT_TRUE(mismatch.empty()) << mismatch;
      IsamClose(fb);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace lettrium::engine

namespace lettrium::engine {
namespace {

// Outside save mode nothing is undone: a key insert that fails half-way through a split must
// leave the files asking for a rebuild, never marked clean over a half-changed index.
TEST(FaultInjection, AFailedSplitOutsideSaveModeIsNeverMarkedClean) {
  test::EnsureEngine();
  test::TempDir dir;
  const std::string name = dir.Dos("SPLIT");
  const KeySpec keys[] = {{4, false}};
  IsamCreate(name, 24, 1, keys);
  FileBlockHandle fb = nullptr;
  IsamOpen(fb, name, false, false, false, false);
  ASSERT_TRUE(IsamOK);
  for (int i = 0; i < 62; ++i) IsamAddKey(fb, 1, i + 1, std::to_string(1000 + i));   // one full root
  ASSERT_TRUE(IsamOK);
  dos::FaultyHostFiles faulty(dos::RealHost());
  faulty.AddFault({dos::FaultOp::kWrite, 1, 0, false, true});   // the new page's index record: disk full
  {
    dos::ScopedHost scope(faulty);
    IsamAddKey(fb, 1, 63, "9999");
  }
  ASSERT_TRUE(faulty.Fired());
  EXPECT_EQ(IsamError, 10075);
  IsamClose(fb);
  ASSERT_TRUE(IsamOK) << IsamError;
  IsamOpen(fb, name, false, false, false, false);
  EXPECT_EQ(IsamError, 10010);
}

}  // namespace
}  // namespace lettrium::engine
