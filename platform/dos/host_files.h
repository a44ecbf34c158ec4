// platform/dos/host_files.h: the one door from the DOS world to host files.
//
// Every host file operation of the DOS world (open, read, write, flush, byte-range locks,
// directory reads, renames ...) goes through Host(). The POSIX implementation
// (host_files_posix.cpp, the only file of the DOS world that includes OS headers) maps errno
// to DOS error codes and reports a full disk as a short write, as DOS does. Flush() returns
// once the data is on the disk together with what reading it back needs, the size and the
// blocks (fdatasync; only the times may wait for a later commit of the file system); nothing
// above may count a write as durable before it.
//
// Host paths here are plain host strings, already resolved by the DOS path mapping
// (see dos.h); this layer applies no DOS rule of its own: share modes, record-lock overlap,
// read-only files and path limits are the DOS layer's work, so that they can be tested on a
// fake host. Locks are open-file-description locks: they belong to the HostHandle, conflict
// with every other HostHandle (also of this process) and go with Close().
//
// Single-threaded, not copyable. Tests put another implementation in use with ScopedHost
// (tests/support/faulty_host_files.h wraps the real one and breaks it on plan).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lettrium::dos {

using DosError = std::uint16_t;   // 0 success, else a DOS error code (dos.h lists them)
using HostHandle = int;           // opaque to everything above the host; -1: none

// A transfer's outcome: on error == 0, `bytes` may still be short (end of file, full disk).
struct IoResult {
  DosError error = 0;
  std::size_t bytes = 0;
};

enum class HostAccess : std::uint8_t { kRead, kWrite, kReadWrite };
enum class HostCreate : std::uint8_t {
  kOpenExisting,   // fails with 2 when missing
  kOpenOrCreate,   // creates when missing, keeps the contents otherwise
  kTruncate,       // creates or truncates to 0
  kCreateNew,      // fails with 80 when it exists
};

// ReadAt/WriteAt at this position use the stream (terminals, pipes): no seek.
inline constexpr std::uint64_t kStreamPosition = ~std::uint64_t{0};

struct HostStat {
  bool isDir = false;
  bool readOnly = false;        // the owner may not write
  std::uint64_t sizeBytes = 0;
  std::int64_t modTime = 0;     // seconds since 1970-01-01 UTC
  // What tells a directory's listing apart from an earlier one: the modification time in
  // nanoseconds and the host's file identity. 0 means the host cannot say; the DOS layer
  // then keeps no listing of that directory between calls.
  std::int64_t modTimeNs = 0;
  std::uint64_t fileId = 0;
};

struct HostDirEntry {
  std::string name;             // as the host has it; never "." or ".."
  HostStat stat;
};

struct HostSpace {
  std::uint64_t freeBytes = 0;
  std::uint64_t totalBytes = 0;
  bool remote = false;          // NFS, SMB/CIFS and other network file systems
};

class HostFiles {
 public:
  HostFiles() = default;
  HostFiles(const HostFiles&) = delete;
  HostFiles& operator=(const HostFiles&) = delete;
  virtual ~HostFiles() = default;

  // Files. On failure `out` is unchanged.
  virtual DosError Open(const std::string& hostPath, HostAccess access, HostCreate create,
                        HostHandle& out) = 0;
  virtual DosError Close(HostHandle h) = 0;   // drops the handle's locks
  virtual IoResult ReadAt(HostHandle h, std::uint64_t at, std::span<std::uint8_t> into) = 0;
  // A full disk gives a short count and error 0.
  virtual IoResult WriteAt(HostHandle h, std::uint64_t at, std::span<const std::uint8_t> from) = 0;
  virtual DosError Truncate(HostHandle h, std::uint64_t sizeBytes) = 0;   // cuts or extends
  virtual DosError Size(HostHandle h, std::uint64_t& sizeBytes) = 0;
  virtual DosError Flush(HostHandle h) = 0;                               // fdatasync
  virtual DosError GetModTime(HostHandle h, std::int64_t& modTime) = 0;
  virtual DosError SetModTime(HostHandle h, std::int64_t modTime) = 0;
  // The path the handle was opened with ("" for the standard streams).
  virtual std::string PathOf(HostHandle h) = 0;
  // The host's own standard stream 0, 1 or 2, never closed by Close().
  virtual HostHandle StandardStream(int n) = 0;
  virtual bool IsTerminal(HostHandle h) = 0;

  // Byte-range locks, never waiting: a conflict with another handle's lock gives 33.
  // Shared locks conflict only with exclusive ones. Unlock of a range not held is no error.
  virtual DosError LockRange(HostHandle h, std::uint64_t at, std::uint64_t length,
                             bool exclusive) = 0;
  virtual DosError UnlockRange(HostHandle h, std::uint64_t at, std::uint64_t length) = 0;
  // Whether another handle holds a lock on the range that would conflict with `exclusive`.
  virtual DosError TestRange(HostHandle h, std::uint64_t at, std::uint64_t length,
                             bool exclusive, bool& conflict) = 0;
  // Takes an exclusive lock, waiting for it: only for short critical sections that every
  // holder leaves at once (the share-mode check at open), never for user-visible locks.
  virtual DosError LockRangeWait(HostHandle h, std::uint64_t at, std::uint64_t length) = 0;

  // Names and directories.
  virtual DosError Stat(const std::string& hostPath, HostStat& out) = 0;
  virtual DosError ListDir(const std::string& hostPath, std::vector<HostDirEntry>& out) = 0;
  // The names ListDir would give, without their stats (a host that can should skip the stat
  // per entry; the default lists in full).
  virtual DosError ListNames(const std::string& hostPath, std::vector<std::string>& out) {
    std::vector<HostDirEntry> entries;
    if (DosError e = ListDir(hostPath, entries); e != 0) return e;
    out.clear();
    for (HostDirEntry& entry : entries) out.push_back(std::move(entry.name));
    return 0;
  }
  virtual DosError MakeDir(const std::string& hostPath) = 0;
  virtual DosError RemoveDir(const std::string& hostPath) = 0;
  virtual DosError Remove(const std::string& hostPath) = 0;
  virtual DosError Rename(const std::string& from, const std::string& to) = 0;  // may replace
  virtual DosError SetReadOnly(const std::string& hostPath, bool readOnly) = 0;
  // Gives `to` the permission bits of `from` (the execute bits included, which no DOS attribute
  // carries). A host without such bits has nothing to copy: the default does nothing.
  virtual DosError CopyPermissions(const std::string& from, const std::string& to) {
    (void)from;
    (void)to;
    return 0;
  }
  virtual DosError Space(const std::string& hostPath, HostSpace& out) = 0;

  // The process: its working directory and the program file, as host paths.
  virtual std::string CurrentDir() = 0;
  virtual std::string ExecutablePath() = 0;
};

// The implementation in use: the POSIX one unless a ScopedHost says otherwise.
HostFiles& Host();
// The POSIX implementation, also when another is in use (fault layers forward to it).
HostFiles& RealHost();

// Tests: puts `host` in use until the end of the scope, then the one before. Files opened
// before keep their host handles, so a wrapper must forward handles unchanged.
class ScopedHost {
 public:
  explicit ScopedHost(HostFiles& host);
  ~ScopedHost();
  ScopedHost(const ScopedHost&) = delete;
  ScopedHost& operator=(const ScopedHost&) = delete;

 private:
  HostFiles* previous_;
};

}  // namespace lettrium::dos
