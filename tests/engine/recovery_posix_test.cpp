// tests/engine/recovery_posix_test.cpp: a process killed, crashed or losing power in the middle
// of save-mode updates leaves a base that opens, replays its journal and holds every update
// that returned.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <tuple>

#include "engine/btree.h"
#include "engine/fileblock_object.h"
#include "engine/var_records.h"
#include "platform/dos/host_files.h"
#include "tests/engine/base_model.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/var_record_object.h"
#include "tests/support/cut_rounds_posix.h"
#include "tests/support/faulty_host_files.h"

namespace lettrium::engine {
namespace {

using test::BaseState;
using test::Call;

void Send(int fd, const Call& c) {
  const ssize_t n = ::write(fd, &c, sizeof c);
  if (n != static_cast<ssize_t>(sizeof c)) ::_exit(4);
}

// Runs the calls of one compound operation, announcing each call and its end on the pipe.
bool RunReported(FileBlockHandle fb, std::vector<Call> op, int fd) {
  std::int32_t ref = 0;
  for (Call& c : op) {
    if (c.kind != test::CallKind::kAddRec && c.kind != test::CallKind::kPutRec && c.ref == 0) c.ref = ref;
    Send(fd, c);
    test::Run(fb, c);
    Send(fd, c);
    if (c.code != 0) return false;
    if (c.kind == test::CallKind::kAddRec) ref = c.ref;
  }
  return true;
}

// What the parent learns from the pipe: the completed calls applied to the model, the call in
// flight, and the reference of a compound operation left part-way.
struct Reported {
  int knownLeaks = 0;   // records left out of use by deletes interrupted in earlier rounds
  std::optional<Call> pending;
  std::int32_t partialRef = 0;
  int calls = 0;
};

Reported Drain(int fd, BaseState& model, int killAfter = -1, pid_t child = -1) {
  Reported r;
  Call c;
  int messages = 0;
  while (::read(fd, &c, sizeof c) == static_cast<ssize_t>(sizeof c)) {
    if (++messages == killAfter) ::kill(child, SIGKILL);
    if (!c.done) {
      r.pending = c;
      r.partialRef = c.kind == test::CallKind::kAddRec ? 0 : c.ref;
      continue;
    }
    r.pending.reset();
    if (c.code != 0) continue;
    test::Apply(model, c);
    ++r.calls;
    r.partialRef = c.step == 2 ? 0 : c.ref;
  }
  return r;
}

// Opens the base (replaying its journal) and checks it against the model. `partialOut` is the
// record of a compound operation left part-way (0: none).
void CheckAfterCrash(const std::string& name, BaseState& model, const Reported& r, const std::string& round,
                     std::int32_t* partialOut = nullptr, int* leaksOut = nullptr) {
  FileBlockHandle fb = nullptr;
  IsamOpen(fb, name, false, false, true, false);
  ASSERT_TRUE(IsamOK) << round << ": open gives " << IsamError << " " << IsamErrorMessage(IsamError);
  std::string why;
  const bool deleting = r.pending && r.pending->kind == test::CallKind::kDeleteRec;
  int leaks = 0;
  const std::optional<BaseState> disk = test::ReadBase(fb, why, r.knownLeaks + (deleting ? 1 : 0), &leaks);
  if (leaksOut) *leaksOut = leaks;
  IsamClose(fb);
  ASSERT_TRUE(disk) << round << ": " << why;
  std::int32_t applied = 0;
  const std::string mismatch = test::MatchBase(*disk, model, r.pending, &applied);
  ASSERT_TRUE(mismatch.empty()) << round << ": " << mismatch;
  std::int32_t partial = r.partialRef;
  if (r.pending && r.pending->kind == test::CallKind::kAddRec) partial = applied;
  const std::string broken = test::CheckInvariants(model, partial);
  ASSERT_TRUE(broken.empty()) << round << ": " << broken;
  if (partialOut) *partialOut = partial;
}

// Takes away what a compound operation left part-way (calls are atomic, operations of several
// calls are not), so that the next round starts from a base whose records all have their keys.
void RemovePartial(const std::string& name, BaseState& model, std::int32_t partial) {
  if (partial == 0) return;
  FileBlockHandle fb = nullptr;
  IsamOpen(fb, name, false, false, true, false);
  ASSERT_TRUE(IsamOK);
  for (int k = 1; k <= 2; ++k) {
    const auto entries = model.keys[k];
    for (const auto& [key, ref] : entries) {
      if (ref != partial) continue;
      IsamDeleteKey(fb, k, ref, key);
      ASSERT_TRUE(IsamOK) << IsamError;
      model.keys[k].erase({key, ref});
    }
  }
  if (model.records.count(partial)) {
    IsamDeleteRec(fb, partial);
    ASSERT_TRUE(IsamOK) << IsamError;
    model.records.erase(partial);
  }
  IsamClose(fb);
}

void MakeBase(const std::string& name, BaseState& model, int ops, std::uint32_t seed) {
  IsamCreate(name, test::kRecLen, 2, test::kBaseKeys);
  ASSERT_TRUE(IsamOK);
  FileBlockHandle fb = nullptr;
  IsamOpen(fb, name, false, false, true, false);
  ASSERT_TRUE(IsamOK);
  std::mt19937 rng(seed);
  std::uint32_t counter = 0;
  for (int i = 0; i < ops; ++i) {
    std::vector<Call> op = test::NextOp(rng, model, counter);
    std::int32_t ref = 0;
    for (Call& c : op) {
      if (c.kind != test::CallKind::kAddRec && c.kind != test::CallKind::kPutRec && c.ref == 0) c.ref = ref;
      test::Run(fb, c);
      ASSERT_EQ(c.code, 0);
      if (c.kind == test::CallKind::kAddRec) ref = c.ref;
      test::Apply(model, c);
    }
  }
  IsamClose(fb);
}

TEST(Recovery, KilledAtRandomPointsKeepsEveryCompletedCall) {
  test::EnsureEngine();
  test::TempDir dir;
  const std::string name = dir.Dos("KILL");
  BaseState model;
  ASSERT_NO_FATAL_FAILURE(MakeBase(name, model, 30, 11));
  std::mt19937 rng(20260101);
  int knownLeaks = 0;
  for (int round = 0; round < 60; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::uint32_t childSeed = static_cast<std::uint32_t>(rng());
    const int killAfter = 1 + static_cast<int>(rng() % 60);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      FileBlockHandle fb = nullptr;
      IsamOpen(fb, name, false, false, true, false);
      if (!IsamOK) ::_exit(2);
      std::string why;
      std::optional<BaseState> state = test::ReadBase(fb, why, 1 << 20);
      if (!state) ::_exit(5);
      std::mt19937 crng(childSeed);
      std::uint32_t counter = 1000000u * static_cast<std::uint32_t>(round + 1);
      for (;;) {
        std::vector<Call> op = test::NextOp(crng, *state, counter);
        std::int32_t ref = 0;
        for (Call& c : op) {
          if (c.kind != test::CallKind::kAddRec && c.kind != test::CallKind::kPutRec && c.ref == 0) c.ref = ref;
          Send(fds[1], c);
          test::Run(fb, c);
          Send(fds[1], c);
          if (c.code != 0) ::_exit(3);
          if (c.kind == test::CallKind::kAddRec) ref = c.ref;
          test::Apply(*state, c);
        }
      }
    }
    ::close(fds[1]);
    Reported r = Drain(fds[0], model, killAfter, pid);
    r.knownLeaks = knownLeaks;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "round " << round << ": the child ended by itself, status " << status;
    std::int32_t partial = 0;
    CheckAfterCrash(name, model, r, "round " + std::to_string(round), &partial, &knownLeaks);
    if (::testing::Test::HasFatalFailure()) return;
    RemovePartial(name, model, partial);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// One operation of each kind on a copy of the same base, with the process ending at each of
// its writes in turn.
TEST(Recovery, CrashOrPowerLossAtEachWriteOfAnUpdateKeepsWhatReturned) {
  test::EnsureEngine();
  test::TempDir dir;
  const std::string name = dir.Dos("LOSS");
  BaseState base;
  ASSERT_NO_FATAL_FAILURE(MakeBase(name, base, 40, 5));
  const std::vector<std::string> files = {"LOSS.DAT", "LOSS.IX", "LOSS.DIA"};
  std::vector<std::vector<std::uint8_t>> saved;
  for (const std::string& f : files) saved.push_back(test::ReadHostFile(dir.HostFile(f)));
  auto restore = [&] {
    for (std::size_t i = 0; i < files.size(); ++i) test::WriteHostFile(dir.HostFile(files[i]), saved[i]);
  };
  auto first = base.records.begin();
  std::uint32_t counter = 77;
  const std::vector<std::pair<const char*, std::vector<Call>>> ops = {
      {"add", test::AddOp("NEWNAME1", "QQQ", ++counter)},
      {"change", test::ChangeOp(first->first, first->second, "ZZZ", ++counter)},
      {"delete", test::DeleteOp(std::next(first)->first, std::next(first)->second)},
  };
  int powerRounds = 0;
  for (const auto& [opName, op] : ops) {
    // How many writes the operation makes.
    int writes = 0;
    {
      FileBlockHandle fb = nullptr;
      IsamOpen(fb, name, false, false, true, false);
      dos::FaultyHostFiles counting(dos::RealHost());
      {
        dos::ScopedHost scope(counting);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ASSERT_TRUE(RunReported(fb, op, fds[1]));
        ::close(fds[0]);
        ::close(fds[1]);
      }
      writes = counting.Count(dos::FaultOp::kWrite);
      IsamClose(fb);
      restore();
    }
    ASSERT_GT(writes, 3) << opName;
    int fds[2] = {-1, -1};
    FileBlockHandle child = nullptr;   // the base as the child process opens it
    testing::RunCutRounds(
        {.powerLosses = 6, .lastWrite = writes},
        [&] {
          restore();
          ASSERT_EQ(::pipe(fds), 0);
        },
        [&] {
          ::close(fds[0]);
          IsamOpen(child, name, false, false, true, false);
          return IsamOK;
        },
        [&](dos::FaultyHostFiles&) { return RunReported(child, op, fds[1]); },
        [&](const testing::CutRound& cut) {
          const std::string round = std::string(opName) + " " + cut.Name();
          ::close(fds[1]);
          BaseState model = base;
          const Reported r = Drain(fds[0], model);
          ::close(fds[0]);
          ASSERT_TRUE(cut.Cut()) << round << ": exit " << cut.exitCode;
          if (cut.kind == testing::CutKind::kPowerLoss) ++powerRounds;
          CheckAfterCrash(name, model, r, round);
        });
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GE(powerRounds, 200);
}

}  // namespace
}  // namespace lettrium::engine

namespace lettrium::engine {
namespace {

std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 7);
  std::fill(v.begin(), v.begin() + std::min<std::size_t>(n, 4), 0);
  return v;
}

// A rewrite of a long record crashing at each of its writes leaves the old record or the new
// one, never a first section linked into sections that are free.
TEST(Recovery, RewriteOfALongRecordCrashingAtEachWriteLeavesTheOldOrTheNewRecord) {
  test::EnsureEngine();
  test::TempDir dir;
  const std::string name = dir.Dos("VARC");
  IsamCreate(name, 64, 0, {});
  FileBlockHandle fb = nullptr;
  IsamOpen(fb, name, false, false, true, false);
  const std::vector<std::uint8_t> before = Pattern(600, 1), after = Pattern(400, 9);
  std::int32_t ref = 0;
  IsamAddVarRec(fb, ref, before.data(), static_cast<std::uint16_t>(before.size()));
  ASSERT_TRUE(IsamOK);
  IsamClose(fb);
  const std::vector<std::uint8_t> dat = test::ReadHostFile(dir.HostFile("VARC.DAT"));
  const std::vector<std::uint8_t> dia = test::ReadHostFile(dir.HostFile("VARC.DIA"));
  testing::RunCutRounds(
      {}, [&] {
        test::WriteHostFile(dir.HostFile("VARC.DAT"), dat);
        test::WriteHostFile(dir.HostFile("VARC.DIA"), dia);
      },
      [&] {
        IsamOpen(fb, name, false, false, true, false);
        return IsamOK;
      },
      [&](dos::FaultyHostFiles&) {
        IsamPutVarRec(fb, ref, after.data(), static_cast<std::uint16_t>(after.size()));
        return IsamOK;
      },
      [&](const testing::CutRound& round) {
        ASSERT_TRUE(round.Cut() || round.GotThrough()) << round.Name() << ": exit " << round.exitCode;
        IsamOpen(fb, name, false, false, true, false);
        ASSERT_TRUE(IsamOK) << round.Name() << ": " << IsamError;
        std::vector<std::uint8_t> got(kMaxVarRecLength);
        std::uint16_t len = 0;
        IsamGetVarRecMax(fb, ref, got.data(), len);
        ASSERT_TRUE(IsamOK) << round.Name() << ": " << IsamError;
        got.resize(len);
        EXPECT_TRUE(got == before || got == after) << round.Name();
        EXPECT_TRUE(Ok(CheckFreeChain(*fb, 0))) << round.Name();
        IsamClose(fb);
        if (round.GotThrough()) {
          EXPECT_EQ(got, after);
        }
      });
}

}  // namespace
}  // namespace lettrium::engine

namespace lettrium::engine {
namespace {

std::set<std::string> KeysOf(FileBlockHandle fb) {
  std::set<std::string> out;
  std::int32_t ref = 0;
  std::string k;
  IsamSearchKey(fb, 1, ref, k);
  while (IsamOK) {
    out.insert(k);
    IsamNextKey(fb, 1, ref, k);
  }
  return out;
}

std::string Num4(int i) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "K%03d", i);
  return buf;
}

// A delete that merges two leaves and frees pages, then an insert that splits the root and takes
// a page back from the free chain: a crash or a power loss at any of their writes leaves the
// tree and the free chain sound, holding the keys before or after the update.
TEST(Recovery, MergesAndSplitsThatFreeAndReusePagesSurviveAPowerLossAtAnyWrite) {
  test::EnsureEngine();
  test::TempDir dir;
  const std::string name = dir.Dos("PAGES");
  const KeySpec key[] = {{4, false}};
  IsamCreate(name, 21, 1, key);
  FileBlockHandle fb = nullptr;
  IsamOpen(fb, name, false, false, true, false);
  for (int i = 0; i < 64; ++i) IsamAddKey(fb, 1, i + 1, Num4(i));   // leaves of 31 and 32 under a root
  IsamDeleteKey(fb, 1, 1, Num4(0));                                  // borrows: 31 and 31
  ASSERT_TRUE(IsamOK);
  IsamClose(fb);
  struct Step {
    const char* what;
    bool add;
    std::string k;
  };
  const Step steps[] = {{"delete that merges", false, Num4(1)}, {"add that splits", true, "K999"}};
  int rounds = 0;
  for (const Step& step : steps) {
    const std::vector<std::uint8_t> ix = test::ReadHostFile(dir.HostFile("PAGES.IX"));
    const std::vector<std::uint8_t> dia = test::ReadHostFile(dir.HostFile("PAGES.DIA"));
    IsamOpen(fb, name, false, false, true, false);
    const std::set<std::string> before = KeysOf(fb);
    IsamClose(fb);
    std::set<std::string> after = before;
    if (step.add) {
      after.insert(step.k);
    } else {
      after.erase(step.k);
    }
    rounds += testing::RunCutRounds(
        {.powerLosses = 3}, [&] {
          test::WriteHostFile(dir.HostFile("PAGES.IX"), ix);
          test::WriteHostFile(dir.HostFile("PAGES.DIA"), dia);
        },
        [&] {
          IsamOpen(fb, name, false, false, true, false);
          return IsamOK;
        },
        [&](dos::FaultyHostFiles&) {
          if (step.add) IsamAddKey(fb, 1, 500, step.k); else IsamDeleteKey(fb, 1, 2, step.k);
          return IsamOK;
        },
        [&](const testing::CutRound& cut) {
          const std::string round = std::string(step.what) + " " + cut.Name();
          ASSERT_TRUE(cut.GotThrough() || cut.Cut()) << round << ": exit " << cut.exitCode;
          IsamOpen(fb, name, false, false, true, false);
          ASSERT_TRUE(IsamOK) << round << ": " << IsamError;
          int height = 0;
          std::int32_t pages = 0;
          ASSERT_TRUE(Ok(CheckTree(*fb, 1, height, pages))) << round;
          ASSERT_TRUE(Ok(CheckFreeChain(*fb, 1))) << round;
          const std::set<std::string> now = KeysOf(fb);
          const std::int32_t freePages = fb->Key(1).numberFree;
          IsamClose(fb);
          ASSERT_TRUE(now == before || now == after) << round;
          if (cut.GotThrough()) {
            ASSERT_EQ(now, after) << round;
            // The merge and the root's collapse free two pages; the split takes one of them back.
            EXPECT_EQ(freePages, step.add ? 1 : 2) << round;
          }
        });
    if (::testing::Test::HasFatalFailure()) return;
    // The next step starts from the completed update.
  }
  EXPECT_GT(rounds, 40);
}

}  // namespace
}  // namespace lettrium::engine

namespace lettrium::engine {
namespace {

// A message-shaped record: four status bytes, a fixed header and a text of some hundred bytes,
// stored as a variable-length record; eleven keys built from its fields.
struct Message {
  std::int32_t number = 0;
  std::string conference, from, to, subject, date, text;
  bool read = false;
};

constexpr std::size_t kHeaderBytes = 4 + 7 + 3 + 25 + 25 + 25 + 8 + 1;

std::vector<std::uint8_t> Encode(const Message& m) {
  std::vector<std::uint8_t> out(kHeaderBytes, 0);
  std::size_t at = 4;
  auto put = [&](const std::string& s, std::size_t width) {
    std::memcpy(out.data() + at, s.data(), std::min(s.size(), width));
    at += width;
  };
  char number[8];
  std::snprintf(number, sizeof number, "%07d", m.number);
  put(number, 7);
  put(m.conference, 3);
  put(m.from, 25);
  put(m.to, 25);
  put(m.subject, 25);
  put(m.date, 8);
  out[at] = m.read ? 'Y' : 'N';
  out.insert(out.end(), m.text.begin(), m.text.end());
  return out;
}

std::string FieldAt(const std::uint8_t* r, std::size_t at, std::size_t width) {
  const char* p = reinterpret_cast<const char*>(r) + at;
  return std::string(p, strnlen(p, width));
}

constexpr KeySpec kMessageKeys[] = {{7, false}, {3, true}, {25, true}, {25, true}, {25, true}, {8, true},
                                    {10, false}, {30, true}, {30, true}, {1, true}, {20, true}};

class MessageBase final : public VarRecordObject {
 public:
  ~MessageBase() override { FileBlockDone(); }
  // What the record at `ref` makes of every key.
  std::string KeyOf(const std::vector<std::uint8_t>& r, int key) { return BuildKey(r.data(), key).substr(0, 30); }

 protected:
  std::string BuildKey(const void* record, int key) override {
    const auto* r = static_cast<const std::uint8_t*>(record);
    const std::string number = FieldAt(r, 4, 7), conf = FieldAt(r, 11, 3), from = FieldAt(r, 14, 25),
                      to = FieldAt(r, 39, 25), subject = FieldAt(r, 64, 25), date = FieldAt(r, 89, 8),
                      read = FieldAt(r, 97, 1);
    switch (key) {
      case 1: return number;
      case 2: return conf;
      case 3: return from;
      case 4: return to;
      case 5: return subject;
      case 6: return date;
      case 7: return conf + number;
      case 8: return from + date;
      case 9: return to + subject;
      case 10: return read;
      case 11: return subject.substr(0, 12) + date;
      default: return {};
    }
  }
  bool SameRecord(const void* a, const void* b) override { return std::memcmp(a, b, kHeaderBytes) == 0; }
  std::uint16_t VarRecLength(const void* record) override {
    return static_cast<std::uint16_t>(kHeaderBytes + strnlen(static_cast<const char*>(record) + kHeaderBytes, 4000));
  }
  bool AskLockRetry() override { return false; }
  void RebuildProgress(int, std::int32_t, std::int32_t, const void*, std::uint16_t) override {}
  void ReportError() override {}
  void Rebuild(std::int32_t, std::int16_t, std::span<const KeySpec>) override {}
  void RebuildConverting(std::int32_t, std::int16_t, std::span<const KeySpec>, std::int32_t,
                         std::uint16_t) override {}
};

Message MakeMessage(int i) {
  Message m;
  m.number = i;
  m.conference = std::to_string(i % 3);
  m.from = "Sender " + std::to_string(i % 7);
  m.to = "Reader " + std::to_string(i % 5);
  m.subject = "Subject " + std::to_string(i * 37 % 101);
  m.date = "2026" + std::to_string(1000 + i % 28);
  m.read = i % 2 == 0;
  m.text = std::string(150 + i * 13 % 200, static_cast<char>('a' + i % 26));
  return m;
}

using Records = std::map<std::int32_t, std::vector<std::uint8_t>>;

// The records stored, by reference (text as stored, NUL-terminated as VarRecLength reads it).
Records StoredRecords(FileBlockHandle fb) {
  Records out;
  std::int32_t ref = 1;
  for (;;) {
    IsamScanRec(fb, ref, 1);
    if (!IsamOK) break;
    std::vector<std::uint8_t> r(4000, 0);
    std::uint16_t len = 0;
    IsamGetVarRecMax(fb, ref, r.data(), len);
    if (!IsamOK) break;
    r.resize(len);
    out[ref] = r;
    ++ref;
  }
  return out;
}

using KeyEntries = std::set<std::tuple<int, std::string, std::int32_t>>;

KeyEntries StoredKeys(FileBlockHandle fb) {
  KeyEntries out;
  for (int k = 1; k <= 11; ++k) {
    std::int32_t ref = 0;
    std::string key;
    IsamSearchKey(fb, k, ref, key);
    while (IsamOK) {
      out.insert({k, key, ref});
      IsamNextKey(fb, k, ref, key);
    }
  }
  return out;
}

KeyEntries KeysOfRecords(MessageBase& base, const Records& records) {
  KeyEntries out;
  for (const auto& [ref, r] : records) {
    std::vector<std::uint8_t> z = r;
    z.push_back(0);
    for (int k = 1; k <= 11; ++k) out.insert({k, base.KeyOf(z, k), ref});
  }
  return out;
}

// One add, one update and one delete of a message through the object layer in save mode, with
// a crash or a power loss at each of their writes: afterwards the message is there with all its
// eleven keys or not at all (old or new for the update), and every message before it is intact.
TEST(Recovery, ARecordOperationWithElevenKeysIsOneUpdateUnderCrashAndPowerLoss) {
  test::EnsureEngine();
  test::TempDir dir;
  const std::string name = dir.Dos("MSGS");
  const OpenOptions save{false, false, true, false};
  {
    MessageBase base;
    ASSERT_TRUE(base.FileBlockCreate(name, 128, 11, kMessageKeys, save)) << IsamError;
    for (int i = 1; i <= 70; ++i) {
      std::vector<std::uint8_t> r = Encode(MakeMessage(i));
      r.push_back(0);   // the text's end, as VarRecLength reads it
      std::int32_t ref = 0;
      base.FileBlockAddRecord(ref, r.data());
      ASSERT_TRUE(IsamOK) << IsamError;
    }
    // A free record or two for the add to take.
    std::vector<std::uint8_t> r9 = Encode(MakeMessage(9));
    r9.push_back(0);
    std::int32_t ref9 = 0;
    base.FileBlockFindKey(1, ref9, "0000009");
    ASSERT_TRUE(IsamOK);
    base.FileBlockDeleteRecord(ref9, r9.data());
    ASSERT_TRUE(IsamOK) << IsamError;
  }
  const std::vector<std::string> files = {"MSGS.DAT", "MSGS.IX", "MSGS.DIA"};
  std::vector<std::vector<std::uint8_t>> saved;
  for (const std::string& f : files) saved.push_back(test::ReadHostFile(dir.HostFile(f)));
  auto restore = [&] {
    for (std::size_t i = 0; i < files.size(); ++i) test::WriteHostFile(dir.HostFile(files[i]), saved[i]);
  };
  Records before;
  {
    MessageBase base;
    ASSERT_TRUE(base.FileBlockOpen(name, save));
    before = StoredRecords(base.Handle());
    ASSERT_EQ(StoredKeys(base.Handle()), KeysOfRecords(base, before));
  }
  ASSERT_EQ(before.size(), 69u);
  const std::int32_t target = std::next(before.begin(), 20)->first;
  Message changed = MakeMessage(1000);
  changed.number = 4000;
  const std::vector<std::uint8_t> added = Encode(MakeMessage(500)), newer = Encode(changed);
  enum class Kind { kAdd, kUpdate, kDelete };
  int rounds = 0;
  for (const Kind kind : {Kind::kAdd, Kind::kUpdate, Kind::kDelete}) {
    const char* what = kind == Kind::kAdd ? "add" : kind == Kind::kUpdate ? "update" : "delete";
    auto run = [&](MessageBase& base) {
      std::vector<std::uint8_t> old = before.at(target);
      old.push_back(0);
      std::vector<std::uint8_t> n = newer;
      n.push_back(0);
      std::vector<std::uint8_t> a = added;
      a.push_back(0);
      std::int32_t ref = 0;
      if (kind == Kind::kAdd) base.FileBlockAddRecord(ref, a.data());
      if (kind == Kind::kUpdate) base.FileBlockUpdateRecord(target, old.data(), n.data());
      if (kind == Kind::kDelete) base.FileBlockDeleteRecord(target, old.data());
      return IsamOK;
    };
    // The writes and flushes of the operation with a pool that holds its pages, then the rounds
    // on two small pools: the smallest (pages written back in the middle of the update) and
    // eight frames beside a packed tier of two buffers (changed pages pass through the packed
    // tier to the file in the middle of the update).
    struct PoolShape {
      std::size_t buffers, frames;
    };
    for (const PoolShape pool : {PoolShape{64, kPoolFrames}, PoolShape{kMinPoolBuffers, kMinPoolBuffers},
                                 PoolShape{kMinPoolBuffers + 2, kMinPoolBuffers}}) {
      const bool holds = pool.buffers == 64;
      restore();
      test::ResizePool(pool.buffers, pool.frames);
      int writes = 0;
      {
        MessageBase base;
        ASSERT_TRUE(base.FileBlockOpen(name, save));
        dos::FaultyHostFiles counting(dos::RealHost());
        {
          dos::ScopedHost scope(counting);
          ASSERT_TRUE(run(base)) << what << ": " << IsamError;
        }
        writes = counting.Count(dos::FaultOp::kWrite);
        // One journalled update: the journal, the data file, the index file, the cut journal.
        if (holds) {
          EXPECT_EQ(counting.Count(dos::FaultOp::kFlush), 4) << what;
        }
        base.FileBlockDone();
      }
      if (holds) continue;
      MessageBase child;   // the base as the child process opens it
      rounds += testing::RunCutRounds(
          {.powerLosses = 2, .lastWrite = writes, .powerFailsAtEnd = true}, restore,
          [&] { return child.FileBlockOpen(name, save); },
          [&](dos::FaultyHostFiles&) { return run(child); },
          [&](const testing::CutRound& cut) {
          const std::string round = std::string(what) + " " + cut.Name() + " (frames " +
                                    std::to_string(pool.frames) + " of " + std::to_string(pool.buffers) + ")";
          ASSERT_TRUE(cut.Cut()) << round << ": exit " << cut.exitCode;
          MessageBase base;
          ASSERT_TRUE(base.FileBlockOpen(name, save)) << round << ": " << IsamError;
          for (int k = 1; k <= 11; ++k) {
            int height = 0;
            std::int32_t pages = 0;
            ASSERT_TRUE(Ok(CheckTree(*base.Handle(), k, height, pages))) << round << " key " << k;
            ASSERT_TRUE(Ok(CheckFreeChain(*base.Handle(), k))) << round << " key " << k;
          }
          ASSERT_TRUE(Ok(CheckFreeChain(*base.Handle(), 0))) << round;
          const Records now = StoredRecords(base.Handle());
          // Every key belongs to a stored record and every stored record has all its keys.
          ASSERT_EQ(StoredKeys(base.Handle()), KeysOfRecords(base, now)) << round;
          Records after = before;
          if (kind == Kind::kAdd) {
            if (now.size() == before.size() + 1) {
              for (const auto& [ref, r] : now)
                if (!before.count(ref)) after[ref] = r;
              ASSERT_EQ(after.size(), now.size()) << round;
              Records::const_iterator fresh = std::find_if(now.begin(), now.end(), [&](const auto& e) {
                return !before.count(e.first);
              });
              ASSERT_EQ(fresh->second, added) << round;
            }
          } else if (kind == Kind::kUpdate) {
            if (now.at(target) != before.at(target)) after[target] = newer;
          } else if (!now.count(target)) {
            after.erase(target);
          }
          ASSERT_EQ(now, after) << round;
          });
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  test::ResizePool(kMinPoolBuffers);
  EXPECT_GT(rounds, 200);
}

}  // namespace
}  // namespace lettrium::engine
