// tests/support/faulty_host_files.cpp: the fault layer below the DOS world.
#include "tests/support/faulty_host_files.h"

#include <algorithm>

#include <unistd.h>

namespace lettrium::dos {
namespace {

// Step counts and judges an operation before it reaches the wrapped host. Once holding is on,
// writes and truncates queue in held_, in order per host path, and ReadAt, Size, Stat and ListDir
// lay that queue over the real files. Flush replays a file's queue through Apply and then flushes
// the real host, while PowerFail replays a random part of every queue and ends the process. Counts
// start at construction, so operations done before a crash or power-loss point is set count
// towards it.
constexpr std::uint64_t kSector = 512;

}  // namespace

FaultyHostFiles::FaultyHostFiles(HostFiles& real, std::vector<Fault> plan)
    : real_(real), plan_(std::move(plan)), struck_(plan_.size(), false) {}

void FaultyHostFiles::AddFault(const Fault& fault) {
  plan_.push_back(fault);
  // struck_ holds one flag per entry of plan_ and Step reads both with the same index, so they
  // must grow together.
  struck_.push_back(false);
}

void FaultyHostFiles::CrashAt(FaultOp op, int nth) {
  crashOp_ = static_cast<int>(op);
  crashNth_ = nth;
}

void FaultyHostFiles::HoldUnflushed(std::uint32_t seed) {
  holding_ = true;
  // The same seed with the same held operations gives the same draws, so a failing round can be
  // run again.
  rng_.seed(seed);
}

void FaultyHostFiles::PowerLossAt(FaultOp op, int nth) {
  powerOp_ = static_cast<int>(op);
  powerNth_ = nth;
}

std::size_t FaultyHostFiles::HeldWrites() const {
  std::size_t n = 0;
  // Counts operations, not bytes: two writes to one file and a truncate of another give 3.
  for (const auto& [path, ops] : held_) n += ops.size();
  return n;
}

FaultyHostFiles::Verdict FaultyHostFiles::Step(FaultOp op, DosError& error,
                                               bool& powerLossAfter) {
  const int kind = static_cast<int>(op);
  // Counted before the verdict, so a failed operation uses up its number too: when write 2 fails,
  // the retry is write 3.
  const int n = ++counts_[kind];
  powerLossAfter = false;
  // _exit runs no destructors and writes out no stdio buffers, and held writes vanish with the
  // process's memory.
  if (kind == crashOp_ && n == crashNth_) ::_exit(kCrashExitCode);
  if (kind == powerOp_ && n == powerNth_) {
    if (!holding_) ::_exit(kCrashExitCode);
    // PowerFail does not return, so an operation other than a write is never done; at a flush,
    // that file's held writes are still at risk. A write goes back to its caller, which must queue
    // it first.
    if (op != FaultOp::kWrite) PowerFail();
    powerLossAfter = true;
    return Verdict::kGo;
  }
  if (op == FaultOp::kWrite && diskFull_) return Verdict::kNothing;
  // The first striking fault in plan order decides, and a later one due at the same operation is
  // not marked as struck.
  for (std::size_t i = 0; i < plan_.size(); ++i) {
    const Fault& f = plan_[i];
    if (f.op != op) continue;
    // With nth 3 and persist, write 3 strikes and sets the flag, then 4, 5 and so on strike
    // through it. A fault added when the count is already past its nth never strikes, as its flag
    // stays false.
    const bool strikes = n == f.nth || (f.persist && n > f.nth && struck_[i]);
    if (!strikes) continue;
    struck_[i] = true;
    fired_ = true;
    if (f.shortWrite && op == FaultOp::kWrite) {
      if (f.persist) diskFull_ = true;
      return Verdict::kShort;
    }
    error = f.error;
    return Verdict::kFail;
  }
  return Verdict::kGo;
}

// Null means either a handle without a path or a file with nothing held. The pointer leads into
// held_ and is good only until that path's entry is erased.
std::vector<FaultyHostFiles::Held>* FaultyHostFiles::HeldFor(HostHandle h) {
  const std::string path = real_.PathOf(h);
  if (path.empty()) return nullptr;
  const auto it = held_.find(path);
  return it == held_.end() ? nullptr : &it->second;
}

std::uint64_t FaultyHostFiles::VirtualSize(const std::string& path, HostHandle h) {
  std::uint64_t size = 0;
  (void)real_.Size(h, size);
  const auto it = held_.find(path);
  if (it == held_.end()) return size;
  for (const Held& op : it->second) {
    // A write can only grow the size, a truncate sets it. From a real size of 100, 20 bytes at 90
    // give 110, a truncate to 50 gives 50, and 10 bytes at 60 give 70.
    size = op.isTruncate ? op.at : std::max<std::uint64_t>(size, op.at + op.bytes.size());
  }
  return size;
}

DosError FaultyHostFiles::Apply(const std::string& path, const std::vector<Held>& ops) {
  if (ops.empty()) return 0;
  HostHandle h = -1;
  // Opened by path, as held writes can outlive the handle that made them. Going to real_ directly
  // keeps the replay out of the counts and the fault plan.
  if (DosError e = real_.Open(path, HostAccess::kReadWrite, HostCreate::kOpenExisting, h);
      e != 0) {
    return e;
  }
  DosError result = 0;
  for (const Held& op : ops) {
    if (op.isTruncate) {
      result = real_.Truncate(h, op.at);
    } else {
      const IoResult r = real_.WriteAt(h, op.at, op.bytes);
      // A short count without an error becomes error 29, so a partly applied write is not taken
      // for success.
      result = r.error != 0 ? r.error : (r.bytes < op.bytes.size() ? DosError{29} : DosError{0});
    }
    if (result != 0) break;
  }
  (void)real_.Close(h);
  return result;
}

void FaultyHostFiles::PowerFail() {
  for (auto& [path, ops] : held_) {
    std::vector<Held> survivors;
    for (Held& op : ops) {
      // Files come in path order and operations in queue order, which keeps the draws repeatable.
      // A truncate cannot be torn, so a 2 keeps it as well and it survives two draws in three.
      const unsigned verdict = rng_() % 3;   // 0 keep, 1 drop, 2 tear
      if (verdict == 1) continue;
      if (verdict == 0 || op.isTruncate) {
        survivors.push_back(op);
        continue;
      }
      // Tear: each file sector the write touches survives on a coin toss.
      const std::uint64_t end = op.at + op.bytes.size();
      // Sectors are counted from the start of the file, not of the write: 600 bytes at 500 touch
      // the sectors at 0, 512 and 1024, giving pieces 500-511, 512-1023 and 1024-1099.
      for (std::uint64_t s = op.at - op.at % kSector; s < end; s += kSector) {
        if (rng_() % 2 == 0) continue;
        const std::uint64_t from = std::max(s, op.at), to = std::min(s + kSector, end);
        Held piece;
        piece.at = from;
        piece.bytes.assign(op.bytes.begin() + static_cast<std::ptrdiff_t>(from - op.at),
                           op.bytes.begin() + static_cast<std::ptrdiff_t>(to - op.at));
        survivors.push_back(std::move(piece));
      }
    }
    (void)Apply(path, survivors);
  }
  ::_exit(kPowerLossExitCode);
}

DosError FaultyHostFiles::Open(const std::string& hostPath, HostAccess access,
                               HostCreate create, HostHandle& out) {
  if (create == HostCreate::kTruncate) held_.erase(hostPath);   // the cut is at once
  const DosError e = real_.Open(hostPath, access, create, out);
  if (e == 0 && afterOpen_ && !inAfterOpen_) {
    inAfterOpen_ = true;
    afterOpen_(hostPath, create);
    inAfterOpen_ = false;
  }
  return e;
}

DosError FaultyHostFiles::Close(HostHandle h) { return real_.Close(h); }

IoResult FaultyHostFiles::ReadAt(HostHandle h, std::uint64_t at, std::span<std::uint8_t> into) {
  // The hook runs before Step, so a read it makes through this layer takes the lower number.
  if (beforeRead_ && !inBeforeRead_) {
    inBeforeRead_ = true;
    beforeRead_();
    inBeforeRead_ = false;
  }
  DosError error = 0;
  bool powerAfter = false;
  if (Step(FaultOp::kRead, error, powerAfter) == Verdict::kFail) return {error, 0};
  std::vector<Held>* ops = at == kStreamPosition ? nullptr : HeldFor(h);
  if (ops == nullptr) return real_.ReadAt(h, at, into);
  // What the host's cache would show: the real bytes under the held operations.
  std::fill(into.begin(), into.end(), std::uint8_t{0});
  // The buffer was zeroed first because the real file may end early, and a gap before a held write
  // further on must read as zeros.
  const IoResult r = real_.ReadAt(h, at, into);
  if (r.error != 0) return r;
  const std::uint64_t end = at + into.size();
  std::uint64_t size = 0;
  (void)real_.Size(h, size);
  for (const Held& op : *ops) {
    if (op.isTruncate) {
      // Bytes past the cut are blanked, so if a later held write lands beyond it, the gap between
      // reads as zeros and not as old data.
      for (std::uint64_t p = std::max(at, op.at); p < end; ++p) into[p - at] = 0;
      size = op.at;
      continue;
    }
    const std::uint64_t from = std::max(at, op.at);
    const std::uint64_t to = std::min<std::uint64_t>(end, op.at + op.bytes.size());
    for (std::uint64_t p = from; p < to; ++p) into[p - at] = op.bytes[p - op.at];
    size = std::max<std::uint64_t>(size, op.at + op.bytes.size());
  }
  // The real read's count is not used, since held operations may have moved the end: with size
  // 110, a 64-byte read at 90 reports 20, and one at 110 reports 0.
  const std::uint64_t n = size > at ? std::min<std::uint64_t>(size - at, into.size()) : 0;
  return {0, static_cast<std::size_t>(n)};
}

IoResult FaultyHostFiles::WriteAt(HostHandle h, std::uint64_t at,
                                  std::span<const std::uint8_t> from) {
  DosError error = 0;
  bool powerAfter = false;
  const Verdict v = Step(FaultOp::kWrite, error, powerAfter);
  if (v == Verdict::kFail) return {error, 0};
  if (v == Verdict::kNothing) return {0, 0};
  // Half is rounded down: 5 bytes put 2, and 1 byte puts none.
  const std::span<const std::uint8_t> put = v == Verdict::kShort ? from.first(from.size() / 2) : from;
  const std::string path = at == kStreamPosition ? std::string() : real_.PathOf(h);
  if (!holding_ || path.empty()) return real_.WriteAt(h, at, put);
  Held op;
  op.at = at;
  // Copied, because the caller may reuse its buffer long before the flush.
  op.bytes.assign(put.begin(), put.end());
  held_[path].push_back(std::move(op));
  // Comes after the push, so the write at the cut is itself kept, dropped or torn.
  if (powerAfter) PowerFail();
  return {0, put.size()};
}

DosError FaultyHostFiles::Truncate(HostHandle h, std::uint64_t sizeBytes) {
  DosError error = 0;
  bool powerAfter = false;
  const Verdict v = Step(FaultOp::kWrite, error, powerAfter);
  if (v == Verdict::kFail) return error;
  if (v == Verdict::kShort || v == Verdict::kNothing) return 0;   // no room: nothing changes
  const std::string path = real_.PathOf(h);
  if (!holding_ || path.empty()) return real_.Truncate(h, sizeBytes);
  Held op;
  op.isTruncate = true;
  op.at = sizeBytes;
  held_[path].push_back(std::move(op));
  if (powerAfter) PowerFail();
  return 0;
}

DosError FaultyHostFiles::Size(HostHandle h, std::uint64_t& sizeBytes) {
  const std::string path = real_.PathOf(h);
  if (path.empty() || held_.find(path) == held_.end()) return real_.Size(h, sizeBytes);
  sizeBytes = VirtualSize(path, h);
  return 0;
}

DosError FaultyHostFiles::Flush(HostHandle h) {
  DosError error = 0;
  bool powerAfter = false;
  // A planned failure returns before the queue is touched, so the writes stay held for a later
  // flush or a power loss.
  if (Step(FaultOp::kFlush, error, powerAfter) == Verdict::kFail) return error;
  const std::string path = real_.PathOf(h);
  const auto it = held_.find(path);
  if (it != held_.end()) {
    const std::vector<Held> ops = std::move(it->second);
    held_.erase(it);
    if (DosError e = Apply(path, ops); e != 0) return e;
  }
  // Must follow Apply: the real flush covers only bytes already written to the real file.
  return real_.Flush(h);
}

DosError FaultyHostFiles::GetModTime(HostHandle h, std::int64_t& t) { return real_.GetModTime(h, t); }
DosError FaultyHostFiles::SetModTime(HostHandle h, std::int64_t t) { return real_.SetModTime(h, t); }
std::string FaultyHostFiles::PathOf(HostHandle h) { return real_.PathOf(h); }
HostHandle FaultyHostFiles::StandardStream(int n) { return real_.StandardStream(n); }
bool FaultyHostFiles::IsTerminal(HostHandle h) { return real_.IsTerminal(h); }

DosError FaultyHostFiles::LockRange(HostHandle h, std::uint64_t at, std::uint64_t length,
                                    bool exclusive) {
  DosError error = 0;
  bool powerAfter = false;
  // Only this call counts as a lock; LockRangeWait, TestRange and UnlockRange are forwarded
  // uncounted.
  if (Step(FaultOp::kLock, error, powerAfter) == Verdict::kFail) return error;
  return real_.LockRange(h, at, length, exclusive);
}

DosError FaultyHostFiles::UnlockRange(HostHandle h, std::uint64_t at, std::uint64_t length) {
  return real_.UnlockRange(h, at, length);
}

DosError FaultyHostFiles::TestRange(HostHandle h, std::uint64_t at, std::uint64_t length,
                                    bool exclusive, bool& conflict) {
  return real_.TestRange(h, at, length, exclusive, conflict);
}

DosError FaultyHostFiles::LockRangeWait(HostHandle h, std::uint64_t at, std::uint64_t length) {
  return real_.LockRangeWait(h, at, length);
}

DosError FaultyHostFiles::Stat(const std::string& hostPath, HostStat& out) {
  const DosError e = real_.Stat(hostPath, out);
  if (e != 0 || held_.find(hostPath) == held_.end()) return e;
  HostHandle h = -1;
  if (real_.Open(hostPath, HostAccess::kRead, HostCreate::kOpenExisting, h) == 0) {
    // Needs a handle for the real size. If the open fails, the size from the real Stat stands.
    out.sizeBytes = VirtualSize(hostPath, h);
    (void)real_.Close(h);
  }
  return 0;
}

DosError FaultyHostFiles::ListDir(const std::string& hostPath, std::vector<HostDirEntry>& out) {
  const DosError e = real_.ListDir(hostPath, out);
  if (e != 0) return e;
  for (HostDirEntry& entry : out) {
    // Must spell the path as the keys of held_ do, so "/" and "A" give "/A" without a second
    // slash.
    const std::string full = hostPath + (hostPath.back() == '/' ? "" : "/") + entry.name;
    if (held_.find(full) != held_.end()) (void)Stat(full, entry.stat);
  }
  return 0;
}

DosError FaultyHostFiles::MakeDir(const std::string& p) { return real_.MakeDir(p); }
DosError FaultyHostFiles::RemoveDir(const std::string& p) { return real_.RemoveDir(p); }

DosError FaultyHostFiles::Remove(const std::string& hostPath) {
  const DosError e = real_.Remove(hostPath);
  if (e == 0) held_.erase(hostPath);
  return e;
}

DosError FaultyHostFiles::Rename(const std::string& from, const std::string& to) {
  DosError error = 0;
  bool powerAfter = false;
  if (Step(FaultOp::kRename, error, powerAfter) == Verdict::kFail) return error;
  const DosError e = real_.Rename(from, to);
  if (e != 0) return e;
  // Writes held for the replaced file must go, or a flush would replay them onto the renamed one.
  held_.erase(to);
  const auto it = held_.find(from);
  if (it != held_.end()) {
    held_[to] = std::move(it->second);
    held_.erase(from);
  }
  return 0;
}

DosError FaultyHostFiles::SetReadOnly(const std::string& p, bool r) { return real_.SetReadOnly(p, r); }
DosError FaultyHostFiles::CopyPermissions(const std::string& from, const std::string& to) {
  return real_.CopyPermissions(from, to);
}
DosError FaultyHostFiles::Space(const std::string& p, HostSpace& out) { return real_.Space(p, out); }
std::string FaultyHostFiles::CurrentDir() { return real_.CurrentDir(); }
std::string FaultyHostFiles::ExecutablePath() { return real_.ExecutablePath(); }

}  // namespace lettrium::dos
