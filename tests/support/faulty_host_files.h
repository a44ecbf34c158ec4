// tests/support/faulty_host_files.h: a HostFiles that forwards to a real one and breaks on plan.
//
// Put it in use with dos::ScopedHost; files opened before keep working (handles are the real
// host's, forwarded unchanged). What it can do, counted per kind of operation from 1:
//   - fail the n-th read, write, flush or lock with a chosen DOS error, once or from then on
//     (a failed operation does nothing);
//   - a short write (disk full): the n-th write puts only the first half of its bytes and
//     reports that count with no error; from then on (persist) every write puts nothing;
//   - a crash point: at the n-th operation of a kind the process ends at once
//     (_exit(kCrashExitCode)), that operation not done;
//   - a power-loss point: after HoldUnflushed(seed) every write (and every cut or extension
//     of a file) waits in memory until its file's Flush(); reads and sizes see the held
//     writes, as the host's cache would show them. At the power-loss point (the n-th
//     operation of a kind, which is itself held when it is a write) or at PowerFail(), each
//     held operation is kept, dropped, or (a write) torn: only some of its 512-byte file
//     sectors kept, chosen at random from the seed; the survivors are applied to the real
//     files in their order and the process ends (_exit(kPowerLossExitCode)).
// Writes count WriteAt and Truncate; locks count LockRange (record locks and the share bytes
// taken at open); renames count Rename (a failed one renames nothing). Held writes belong to the file's path: a close keeps them, a remove drops
// them, a rename moves them. Opens, creates, removes and renames take effect at once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/host_files.h"

namespace lettrium::dos {

enum class FaultOp : std::uint8_t { kRead, kWrite, kFlush, kLock, kRename };

struct Fault {
  FaultOp op = FaultOp::kWrite;
  int nth = 1;                  // counts from 1
  DosError error = 29;          // write fault
  bool persist = false;         // also every later operation of the kind
  bool shortWrite = false;      // a write: half its bytes and no error, instead of `error`
};

inline constexpr int kCrashExitCode = 86;
inline constexpr int kPowerLossExitCode = 87;

class FaultyHostFiles final : public HostFiles {
 public:
  explicit FaultyHostFiles(HostFiles& real, std::vector<Fault> plan = {});

  void AddFault(const Fault& fault);
  void CrashAt(FaultOp op, int nth);
  void HoldUnflushed(std::uint32_t seed);
  // REQUIRES: HoldUnflushed before; else the point is a crash point.
  void PowerLossAt(FaultOp op, int nth);
  [[noreturn]] void PowerFail();

  // Runs after every host open that succeeded, with its path and how it was asked: another
  // station's step between two steps of ours (it may call the DOS layer; the hook is not run
  // again while it runs).
  void AfterOpen(std::function<void(const std::string& hostPath, HostCreate create)> hook) {
    afterOpen_ = std::move(hook);
  }

  // Runs at every read, before it is done: a look at what the program shows while it reads
  // (the hook is not run again while it runs).
  void BeforeRead(std::function<void()> hook) { beforeRead_ = std::move(hook); }

  bool Fired() const { return fired_; }          // a planned fault has struck
  int Count(FaultOp op) const { return counts_[static_cast<int>(op)]; }
  std::size_t HeldWrites() const;

  DosError Open(const std::string& hostPath, HostAccess access, HostCreate create,
                HostHandle& out) override;
  DosError Close(HostHandle h) override;
  IoResult ReadAt(HostHandle h, std::uint64_t at, std::span<std::uint8_t> into) override;
  IoResult WriteAt(HostHandle h, std::uint64_t at, std::span<const std::uint8_t> from) override;
  DosError Truncate(HostHandle h, std::uint64_t sizeBytes) override;
  DosError Size(HostHandle h, std::uint64_t& sizeBytes) override;
  DosError Flush(HostHandle h) override;
  DosError GetModTime(HostHandle h, std::int64_t& modTime) override;
  DosError SetModTime(HostHandle h, std::int64_t modTime) override;
  std::string PathOf(HostHandle h) override;
  HostHandle StandardStream(int n) override;
  bool IsTerminal(HostHandle h) override;
  DosError LockRange(HostHandle h, std::uint64_t at, std::uint64_t length,
                     bool exclusive) override;
  DosError UnlockRange(HostHandle h, std::uint64_t at, std::uint64_t length) override;
  DosError TestRange(HostHandle h, std::uint64_t at, std::uint64_t length, bool exclusive,
                     bool& conflict) override;
  DosError LockRangeWait(HostHandle h, std::uint64_t at, std::uint64_t length) override;
  DosError Stat(const std::string& hostPath, HostStat& out) override;
  DosError ListDir(const std::string& hostPath, std::vector<HostDirEntry>& out) override;
  DosError MakeDir(const std::string& hostPath) override;
  DosError RemoveDir(const std::string& hostPath) override;
  DosError Remove(const std::string& hostPath) override;
  DosError Rename(const std::string& from, const std::string& to) override;
  DosError SetReadOnly(const std::string& hostPath, bool readOnly) override;
  DosError CopyPermissions(const std::string& from, const std::string& to) override;
  DosError Space(const std::string& hostPath, HostSpace& out) override;
  std::string CurrentDir() override;
  std::string ExecutablePath() override;

 private:
  struct Held {
    bool isTruncate = false;
    std::uint64_t at = 0;                 // write position, or the new size of a truncate
    std::vector<std::uint8_t> bytes;
  };
  enum class Verdict : std::uint8_t { kGo, kFail, kShort, kNothing };

  // Counts the operation and decides its fate (crash and power loss end the process here,
  // except a power loss at a write, which the caller holds first and then fails).
  Verdict Step(FaultOp op, DosError& error, bool& powerLossAfter);
  std::vector<Held>* HeldFor(HostHandle h);
  std::uint64_t VirtualSize(const std::string& path, HostHandle h);
  DosError Apply(const std::string& path, const std::vector<Held>& ops);

  HostFiles& real_;
  std::vector<Fault> plan_;
  std::vector<bool> struck_;
  int counts_[5] = {0, 0, 0, 0, 0};
  bool fired_ = false;
  int crashOp_ = -1, crashNth_ = 0;
  int powerOp_ = -1, powerNth_ = 0;
  bool holding_ = false;
  std::mt19937 rng_;
  std::map<std::string, std::vector<Held>> held_;   // by host path, in order
  bool diskFull_ = false;                            // a persisting short write struck
  std::function<void(const std::string&, HostCreate)> afterOpen_;
  bool inAfterOpen_ = false;
  std::function<void()> beforeRead_;
  bool inBeforeRead_ = false;
};

}  // namespace lettrium::dos
