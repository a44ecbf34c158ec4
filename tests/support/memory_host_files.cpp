// tests/support/memory_host_files.cpp: the in-memory host.
#include "tests/support/memory_host_files.h"

#include <algorithm>

namespace lettrium::dos {
namespace {

constexpr DosError kFileNotFound = 2, kPathNotFound = 3, kAccessDenied = 5, kBadHandle = 6,
                   kLockViolation = 33, kFileExists = 80, kBadParameter = 87;

// The ranges are half-open, so ranges that only touch don't overlap: 0 for 10 bytes and 10 for 5
// fail on 10 < 10.
bool Overlap(std::uint64_t a, std::uint64_t alen, std::uint64_t b, std::uint64_t blen) {
  return a < b + blen && b < a + alen;
}

}  // namespace

// The root has to be in the map from the start: Open and MakeDir refuse a path whose parent is
// missing, and PutFile's climb through the parents ends here.
MemoryHostFiles::MemoryHostFiles(std::uint64_t capacityBytes) : capacity_(capacityBytes) {
  auto root = std::make_shared<Node>();
  root->isDir = true;
  nodes_["/"] = root;
}

// "/a/b" gives "/a"; "/a" and a name without a slash both give "/", so repeated calls end at the
// root.
std::string MemoryHostFiles::Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Keys are looked up without a trailing slash, so "/a/" finds "/a"; the size test keeps "/" itself
// whole.
std::shared_ptr<MemoryHostFiles::Node> MemoryHostFiles::Find(const std::string& path) const {
  const auto it = nodes_.find(path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1)
                                                                    : path);
  return it == nodes_.end() ? nullptr : it->second;
}

// The pointer leads into the map's own element: it stays valid while other handles open and close,
// and ends with the erase in Close.
MemoryHostFiles::OpenFile* MemoryHostFiles::Handle(HostHandle h) {
  const auto it = open_.find(h);
  return it == open_.end() ? nullptr : &it->second;
}

// Counts what the map of paths holds, so a file's bytes stop counting once Remove has taken its
// path out, even while a handle still keeps the data.
std::uint64_t MemoryHostFiles::Used() const {
  std::uint64_t used = 0;
  for (const auto& [path, node] : nodes_) used += node->data.size();
  return used;
}

// Writes past the capacity check, so a test can fill the disk beyond its size. A file already
// there gets a new node, and handles open on the old one go on seeing the old data.
void MemoryHostFiles::PutFile(const std::string& path, const std::string& contents) {
  std::string missing = Parent(path);
  std::vector<std::string> chain;
  while (!Find(missing)) {
    chain.push_back(missing);
    missing = Parent(missing);
  }
  // The missing parents were gathered from the deepest up; MakeDir needs the parent first, hence
  // the reverse order.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (void)MakeDir(*it);
  auto node = std::make_shared<Node>();
  node->data.assign(contents.begin(), contents.end());
  node->modTime = clock_;
  nodes_[path] = node;
}

std::string MemoryHostFiles::FileContents(const std::string& path) const {
  const auto node = Find(path);
  return node && !node->isDir ? std::string(node->data.begin(), node->data.end()) : std::string();
}

bool MemoryHostFiles::Exists(const std::string& path) const { return Find(path) != nullptr; }

DosError MemoryHostFiles::Open(const std::string& hostPath, HostAccess access, HostCreate create,
                               HostHandle& out) {
  std::shared_ptr<Node> node = Find(hostPath);
  const std::shared_ptr<Node> parent = Find(Parent(hostPath));
  // The order of the checks decides which error a caller sees: a missing directory comes before
  // anything about the file, and the read-only test concerns only a file that already exists.
  if (!parent || !parent->isDir) return kPathNotFound;
  if (node && node->isDir) return kAccessDenied;
  if (node && create == HostCreate::kCreateNew) return kFileExists;
  if (!node && create == HostCreate::kOpenExisting) return kFileNotFound;
  if (node && node->readOnly && access != HostAccess::kRead) return kAccessDenied;
  if (!node) {
    node = std::make_shared<Node>();
    node->modTime = clock_;
    nodes_[hostPath] = node;
  } else if (create == HostCreate::kTruncate) {
    node->data.clear();
  }
  // Numbers start at 100 and aren't given out twice, so they stay clear of the standard streams 0
  // to 2 and a closed handle isn't mistaken for a newer one.
  out = next_++;
  open_[out] = {hostPath, node};
  return 0;
}

DosError MemoryHostFiles::Close(HostHandle h) {
  if (h >= 0 && h <= 2) return 0;
  OpenFile* f = Handle(h);
  if (f == nullptr) return kBadHandle;
  // Locks live on the node, which other handles may share, so this handle's must go here or they
  // would block the others for good. It has to happen before the erase, which ends f.
  auto& locks = f->node->locks;
  locks.erase(std::remove_if(locks.begin(), locks.end(), [h](const Lock& l) { return l.owner == h; }),
              locks.end());
  open_.erase(h);
  return 0;
}

IoResult MemoryHostFiles::ReadAt(HostHandle h, std::uint64_t at, std::span<std::uint8_t> into) {
  if (h >= 0 && h <= 2) return {0, 0};
  OpenFile* f = Handle(h);
  if (f == nullptr) return {kBadHandle, 0};
  const auto& data = f->node->data;
  // At or past the end is a read of no bytes without an error; the test also keeps the subtraction
  // below from wrapping. Eight bytes asked for at 6 of a 10-byte file give 4.
  if (at >= data.size()) return {0, 0};
  const std::size_t n = std::min<std::uint64_t>(into.size(), data.size() - at);
  std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), n, into.begin());
  return {0, n};
}

IoResult MemoryHostFiles::WriteAt(HostHandle h, std::uint64_t at,
                                  std::span<const std::uint8_t> from) {
  if (h >= 0 && h <= 2) return {0, from.size()};
  OpenFile* f = Handle(h);
  if (f == nullptr) return {kBadHandle, 0};
  auto& data = f->node->data;
  // Bytes past the end (a gap included) take room; overwriting takes none.
  const std::uint64_t room = capacity_ > Used() ? capacity_ - Used() : 0;
  // The furthest end this file can reach. With a capacity of 100, 90 in use and a file of 20
  // bytes, room is 10 and the limit 30: 16 bytes at 20 are cut to 10, while 16 bytes at 10 all
  // fit. A full disk shows as a short count with error 0.
  const std::uint64_t limit = data.size() + room;
  const std::size_t n =
      limit > at ? static_cast<std::size_t>(std::min<std::uint64_t>(from.size(), limit - at)) : 0;
  if (n == 0) return {0, 0};
  // Growing fills with zeros, so a gap between the old end and the write reads as zeros.
  if (at + n > data.size()) data.resize(static_cast<std::size_t>(at + n), 0);
  std::copy_n(from.begin(), n, data.begin() + static_cast<std::ptrdiff_t>(at));
  f->node->modTime = ++clock_;
  return {0, n};
}

DosError MemoryHostFiles::Truncate(HostHandle h, std::uint64_t sizeBytes) {
  OpenFile* f = Handle(h);
  if (f == nullptr) return kBadHandle;
  auto& data = f->node->data;
  // Only growth needs room. The std::min keeps the free space at 0 instead of wrapping when
  // PutFile has overfilled the disk.
  if (sizeBytes > data.size() && sizeBytes - data.size() > capacity_ - std::min(capacity_, Used())) {
    return 0;   // no room: nothing changes, as on a full host disk
  }
  data.resize(static_cast<std::size_t>(sizeBytes), 0);
  f->node->modTime = ++clock_;
  return 0;
}

DosError MemoryHostFiles::Size(HostHandle h, std::uint64_t& sizeBytes) {
  if (h >= 0 && h <= 2) {
    sizeBytes = 0;
    return 0;
  }
  OpenFile* f = Handle(h);
  if (f == nullptr) return kBadHandle;
  sizeBytes = f->node->data.size();
  return 0;
}

DosError MemoryHostFiles::Flush(HostHandle h) {
  return (h >= 0 && h <= 2) || Handle(h) != nullptr ? 0 : kBadHandle;
}

DosError MemoryHostFiles::GetModTime(HostHandle h, std::int64_t& modTime) {
  OpenFile* f = Handle(h);
  if (f == nullptr) return kBadHandle;
  modTime = f->node->modTime;
  return 0;
}

DosError MemoryHostFiles::SetModTime(HostHandle h, std::int64_t modTime) {
  OpenFile* f = Handle(h);
  if (f == nullptr) return kBadHandle;
  // The clock itself doesn't move, so the next write replaces this stamp with the clock's time,
  // even an earlier one.
  f->node->modTime = modTime;
  return 0;
}

std::string MemoryHostFiles::PathOf(HostHandle h) {
  OpenFile* f = Handle(h);
  return f == nullptr ? std::string() : f->path;
}

HostHandle MemoryHostFiles::StandardStream(int n) { return n >= 0 && n <= 2 ? n : -1; }
bool MemoryHostFiles::IsTerminal(HostHandle) { return false; }

// A handle's own locks don't count against it, and two shared locks may overlap; an overlap with
// another handle's lock conflicts as soon as either side is exclusive.
bool MemoryHostFiles::Conflicts(const Node& node, HostHandle h, std::uint64_t at,
                                std::uint64_t length, bool exclusive) const {
  return std::any_of(node.locks.begin(), node.locks.end(), [&](const Lock& l) {
    return l.owner != h && (l.exclusive || exclusive) && Overlap(l.at, l.length, at, length);
  });
}

DosError MemoryHostFiles::LockRange(HostHandle h, std::uint64_t at, std::uint64_t length,
                                    bool exclusive) {
  if (length == 0) return kBadParameter;
  OpenFile* f = Handle(h);
  if (f == nullptr) return kBadHandle;
  // Tested before the handle's own locks are cut, so a refused request leaves them as they were.
  if (Conflicts(*f->node, h, at, length, exclusive)) return kLockViolation;
  (void)UnlockRange(h, at, length);   // a handle's new lock replaces its own there
  f->node->locks.push_back({h, at, length, exclusive});
  return 0;
}

// Works on any range, not just one that was locked as a whole; a range the handle holds nothing in
// succeeds and changes nothing.
DosError MemoryHostFiles::UnlockRange(HostHandle h, std::uint64_t at, std::uint64_t length) {
  if (length == 0) return kBadParameter;
  OpenFile* f = Handle(h);
  if (f == nullptr) return kBadHandle;
  // Pieces of the handle's locks outside the range stay, as the host cuts them.
  std::vector<Lock> kept;
  for (const Lock& l : f->node->locks) {
    if (l.owner != h || !Overlap(l.at, l.length, at, length)) {
      kept.push_back(l);
      continue;
    }
    // A lock from 0 for 100 bytes, unlocked from 40 for 20, leaves 0 for 40 here and 60 for 40
    // below; both pieces keep their kind.
    if (l.at < at) kept.push_back({h, l.at, at - l.at, l.exclusive});
    if (l.at + l.length > at + length) {
      kept.push_back({h, at + length, l.at + l.length - (at + length), l.exclusive});
    }
  }
  f->node->locks = std::move(kept);
  return 0;
}

DosError MemoryHostFiles::TestRange(HostHandle h, std::uint64_t at, std::uint64_t length,
                                    bool exclusive, bool& conflict) {
  if (length == 0) return kBadParameter;
  OpenFile* f = Handle(h);
  if (f == nullptr) return kBadHandle;
  // Only asks: no lock is taken or cut, and conflict is set only when the call returns 0.
  conflict = Conflicts(*f->node, h, at, length, exclusive);
  return 0;
}

DosError MemoryHostFiles::LockRangeWait(HostHandle h, std::uint64_t at, std::uint64_t length) {
  // One thread and no other process: whoever holds it now never lets go while we wait.
  return LockRange(h, at, length, /*exclusive=*/true);
}

DosError MemoryHostFiles::Stat(const std::string& hostPath, HostStat& out) {
  const auto node = Find(hostPath);
  // Tells a missing name in an existing directory from a missing directory.
  if (!node) return Find(Parent(hostPath)) ? kFileNotFound : kPathNotFound;
  out.isDir = node->isDir;
  out.readOnly = node->readOnly;
  out.sizeBytes = node->data.size();
  out.modTime = node->modTime;
  return 0;
}

DosError MemoryHostFiles::ListDir(const std::string& hostPath, std::vector<HostDirEntry>& out) {
  const auto dir = Find(hostPath);
  if (!dir || !dir->isDir) return kPathNotFound;
  // The closing slash keeps "/ab" out of a listing of "/a".
  const std::string prefix = hostPath.back() == '/' ? hostPath : hostPath + "/";
  std::vector<HostDirEntry> entries;
  for (const auto& [path, node] : nodes_) {
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string name = path.substr(prefix.size());
    // A further slash means an entry deeper down, not a direct child.
    if (name.find('/') != std::string::npos) continue;
    HostStat st;
    (void)Stat(path, st);
    entries.push_back({name, st});
  }
  out = std::move(entries);
  return 0;
}

DosError MemoryHostFiles::MakeDir(const std::string& hostPath) {
  if (Find(hostPath)) return kFileExists;
  const auto parent = Find(Parent(hostPath));
  if (!parent || !parent->isDir) return kPathNotFound;
  auto node = std::make_shared<Node>();
  node->isDir = true;
  node->modTime = clock_;
  nodes_[hostPath] = node;
  return 0;
}

DosError MemoryHostFiles::RemoveDir(const std::string& hostPath) {
  const auto node = Find(hostPath);
  if (!node) return kFileNotFound;
  // The root stays, since the other methods rely on finding it.
  if (!node->isDir || hostPath == "/") return kAccessDenied;
  std::vector<HostDirEntry> children;
  (void)ListDir(hostPath, children);
  if (!children.empty()) return kAccessDenied;
  nodes_.erase(hostPath);
  return 0;
}

DosError MemoryHostFiles::Remove(const std::string& hostPath) {
  const auto node = Find(hostPath);
  if (!node) return kFileNotFound;
  if (node->isDir) return kAccessDenied;
  // Only the path goes; an OpenFile shares ownership of the node, so its data lasts until the last
  // handle closes.
  nodes_.erase(hostPath);
  return 0;
}

DosError MemoryHostFiles::Rename(const std::string& from, const std::string& to) {
  const auto node = Find(from);
  if (!node) return kFileNotFound;
  const auto parent = Find(Parent(to));
  if (!parent || !parent->isDir) return kPathNotFound;
  // Move the node and, for a directory, everything below it.
  std::map<std::string, std::shared_ptr<Node>> moved;
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    const std::string& p = it->first;
    // The slash after the old name marks a real child: renaming "/a" to "/b" turns "/a/x" into
    // "/b/x" and leaves "/ab" alone.
    if (p == from || (p.size() > from.size() && p.compare(0, from.size(), from) == 0 &&
                      p[from.size()] == '/')) {
      // The new key is built before the erase, because p refers to the key being erased.
      // Collecting in a second map keeps the loop from meeting its own new entries.
      moved[to + p.substr(from.size())] = it->second;
      it = nodes_.erase(it);
    } else {
      ++it;
    }
  }
  // A node already at the new path is replaced; handles open on it keep their data.
  for (auto& [p, n] : moved) nodes_[p] = n;
  // PathOf answers from the stored path, so handles open on the renamed file need the new one.
  for (auto& [h, f] : open_) {
    if (f.path == from) f.path = to;
  }
  return 0;
}

DosError MemoryHostFiles::SetReadOnly(const std::string& hostPath, bool readOnly) {
  const auto node = Find(hostPath);
  if (!node) return kFileNotFound;
  node->readOnly = readOnly;
  return 0;
}

DosError MemoryHostFiles::Space(const std::string&, HostSpace& out) {
  out.totalBytes = capacity_;
  // Clamped to 0 when the files outgrow the capacity, as PutFile allows.
  out.freeBytes = capacity_ - std::min(capacity_, Used());
  out.remote = false;
  return 0;
}

}  // namespace lettrium::dos
