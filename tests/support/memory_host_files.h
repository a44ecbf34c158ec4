// tests/support/memory_host_files.h: a HostFiles that keeps every file in memory.
//
// A fake host for tests of what the DOS world builds above the host (share modes, record-lock
// rules, path resolution) without a disk, and for tests that want a disk of a chosen size.
// Paths are host strings from "/" (which exists); names compare exactly, as on Linux. Locks
// behave as open-file-description locks: each handle's own, conflicting with other handles'
// (shared with exclusive, exclusive with any), never waiting. A file removed while open stays
// readable through its handles. The standard streams read nothing and swallow writes.
// Flush does nothing (memory is as durable as it gets here).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/host_files.h"

namespace lettrium::dos {

class MemoryHostFiles final : public HostFiles {
 public:
  // `capacityBytes`: the sum of all file sizes the disk holds; a write beyond is short.
  explicit MemoryHostFiles(std::uint64_t capacityBytes = std::uint64_t{1} << 30);

  // Test helpers, outside the DOS world.
  void PutFile(const std::string& path, const std::string& contents);   // parents made too
  std::string FileContents(const std::string& path) const;              // "" when missing
  bool Exists(const std::string& path) const;
  int OpenHandles() const { return static_cast<int>(open_.size()); }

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
  DosError Space(const std::string& hostPath, HostSpace& out) override;
  std::string CurrentDir() override { return "/"; }
  std::string ExecutablePath() override { return "/bin/lettrium"; }

 private:
  struct Lock {
    HostHandle owner;
    std::uint64_t at, length;
    bool exclusive;
  };
  struct Node {
    bool isDir = false;
    bool readOnly = false;
    std::int64_t modTime = 0;
    std::vector<std::uint8_t> data;
    std::vector<Lock> locks;
  };
  struct OpenFile {
    std::string path;
    std::shared_ptr<Node> node;
  };

  static std::string Parent(const std::string& path);
  std::shared_ptr<Node> Find(const std::string& path) const;
  OpenFile* Handle(HostHandle h);
  std::uint64_t Used() const;
  bool Conflicts(const Node& node, HostHandle h, std::uint64_t at, std::uint64_t length,
                 bool exclusive) const;

  std::uint64_t capacity_;
  std::map<std::string, std::shared_ptr<Node>> nodes_;
  std::map<HostHandle, OpenFile> open_;
  HostHandle next_ = 100;
  std::int64_t clock_ = 1700000000;   // each write moves the stamps on by a second
};

}  // namespace lettrium::dos
