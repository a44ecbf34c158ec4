// platform/dos/host_files_posix.cpp: HostFiles on POSIX (Linux), the only file of the DOS
// world with OS headers.
//
// Locks are open-file-description locks (F_OFD_SETLK): they belong to the open file, not to
// the process, so two opens in one process conflict as two stations do.
#include "platform/dos/host_files.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <unistd.h>

namespace lettrium::dos {
namespace {

// Network file systems whose magic numbers linux/magic.h may lack.
constexpr long kCifsMagic = 0xFF534D42;
constexpr long kSmb2Magic = 0xFE534D42;
constexpr long kSmbMagic = 0x517B;
constexpr long kNcpMagic = 0x564C;
constexpr long kAfsMagic = 0x5346414F;
constexpr long kCephMagic = 0x00C36400;
constexpr long kFuseMagic = 0x65735546;   // sshfs and friends: remote more often than not
constexpr long kCodaMagic = 0x73757245;

DosError FromErrno(int e, DosError ioFault = 31) {
  switch (e) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return 3;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ENOTEMPTY: case EBUSY:
    case ETXTBSY: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case EINVAL: return 87;
    case EXDEV: return 17;
    case EEXIST: return 80;
    case EAGAIN: case EDEADLK: return 33;
    case EIO: return ioFault;
    default: return 31;
  }
}

class PosixHostFiles final : public HostFiles {
  // Calls add(name, stat) for every entry of the directory but "." and "..", leaving out a
  // dangling link. statAll: the stat of every entry is taken and given; else only a link or an
  // entry of unknown kind is looked at (to tell whether it dangles) and the stat given is not
  // to be read.
  template <class Add>
  static DosError EachEntry(const std::string& hostPath, bool statAll, Add add) {
    DIR* dir = ::opendir(hostPath.c_str());
    if (dir == nullptr) return errno == ENOENT ? 3 : FromErrno(errno);
    const int dirFd = ::dirfd(dir);
    while (const dirent* d = ::readdir(dir)) {
      if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
      struct stat st;
      if ((statAll || d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) && ::fstatat(dirFd, d->d_name, &st, 0) != 0) {
        continue;
      }
      add(d->d_name, st);
    }
    ::closedir(dir);
    return 0;
  }

 public:
  DosError Open(const std::string& hostPath, HostAccess access, HostCreate create,
                HostHandle& out) override {
    int flags = O_CLOEXEC;
    switch (access) {
      case HostAccess::kRead: flags |= O_RDONLY; break;
      case HostAccess::kWrite: flags |= O_WRONLY; break;
      case HostAccess::kReadWrite: flags |= O_RDWR; break;
    }
    if (create == HostCreate::kOpenOrCreate) flags |= O_CREAT;
    if (create == HostCreate::kTruncate) flags |= O_CREAT | O_TRUNC;
    if (create == HostCreate::kCreateNew) flags |= O_CREAT | O_EXCL;
    // Read-write where the file allows it, whatever was asked: a byte-range lock of either
    // kind needs both (the DOS layer keeps each handle to the access it was opened with).
    int fd = ::open(hostPath.c_str(), (flags & ~O_ACCMODE) | O_RDWR, 0666);
    bool readOnly = false;
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == EISDIR ||
                  errno == ETXTBSY) &&
        access != HostAccess::kReadWrite) {
      fd = ::open(hostPath.c_str(), flags, 0666);
      readOnly = access == HostAccess::kRead;
    }
    if (fd < 0) return FromErrno(errno);
    // Only an open for reading alone can have opened a directory (writing one is EISDIR).
    struct stat st;
    if (readOnly && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      return 5;
    }
    paths_[fd] = hostPath;
    out = fd;
    return 0;
  }

  DosError Close(HostHandle h) override {
    if (h >= 0 && h <= 2) return 0;   // the host's own streams stay open
    if (paths_.erase(h) == 0) return 6;
    return ::close(h) == 0 ? 0 : FromErrno(errno);
  }

  IoResult ReadAt(HostHandle h, std::uint64_t at, std::span<std::uint8_t> into) override {
    IoResult r;
    while (r.bytes < into.size()) {
      const ssize_t n = at == kStreamPosition
                            ? ::read(h, into.data() + r.bytes, into.size() - r.bytes)
                            : ::pread(h, into.data() + r.bytes, into.size() - r.bytes,
                                      static_cast<off_t>(at + r.bytes));
      if (n < 0) {
        if (errno == EINTR) continue;
        r.error = FromErrno(errno, 30);
        return r;
      }
      if (n == 0) break;
      r.bytes += static_cast<std::size_t>(n);
      if (at == kStreamPosition) break;   // a terminal gives what it has
    }
    return r;
  }

  IoResult WriteAt(HostHandle h, std::uint64_t at, std::span<const std::uint8_t> from) override {
    IoResult r;
    while (r.bytes < from.size()) {
      const ssize_t n = at == kStreamPosition
                            ? ::write(h, from.data() + r.bytes, from.size() - r.bytes)
                            : ::pwrite(h, from.data() + r.bytes, from.size() - r.bytes,
                                       static_cast<off_t>(at + r.bytes));
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;   // short write
        r.error = FromErrno(errno, 29);
        return r;
      }
      if (n == 0) break;
      r.bytes += static_cast<std::size_t>(n);
    }
    return r;
  }

  DosError Truncate(HostHandle h, std::uint64_t sizeBytes) override {
    if (::ftruncate(h, static_cast<off_t>(sizeBytes)) == 0) return 0;
    // No room to extend: DOS reports nothing either, the file stays as it was.
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return 0;
    return FromErrno(errno, 29);
  }

  DosError Size(HostHandle h, std::uint64_t& sizeBytes) override {
    struct stat st;
    if (::fstat(h, &st) != 0) return FromErrno(errno);
    sizeBytes = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    return 0;
  }

  DosError Flush(HostHandle h) override {
    // The data and the metadata needed to read it back (size, blocks); a change of the times
    // alone does not wait for a commit of the file system's journal.
    if (::fdatasync(h) == 0) return 0;
    if (errno == EINVAL || errno == EROFS) return 0;   // a terminal or pipe: nothing to write
    return FromErrno(errno, 29);
  }

  DosError GetModTime(HostHandle h, std::int64_t& modTime) override {
    struct stat st;
    if (::fstat(h, &st) != 0) return FromErrno(errno);
    modTime = st.st_mtim.tv_sec;
    return 0;
  }

  DosError SetModTime(HostHandle h, std::int64_t modTime) override {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(modTime);
    times[1].tv_nsec = 0;
    return ::futimens(h, times) == 0 ? 0 : FromErrno(errno);
  }

  std::string PathOf(HostHandle h) override {
    const auto it = paths_.find(h);
    return it == paths_.end() ? std::string() : it->second;
  }

  HostHandle StandardStream(int n) override { return n >= 0 && n <= 2 ? n : -1; }

  bool IsTerminal(HostHandle h) override { return ::isatty(h) == 1; }

  DosError LockRange(HostHandle h, std::uint64_t at, std::uint64_t length,
                     bool exclusive) override {
    return SetLock(h, F_OFD_SETLK, exclusive ? F_WRLCK : F_RDLCK, at, length);
  }

  DosError UnlockRange(HostHandle h, std::uint64_t at, std::uint64_t length) override {
    return SetLock(h, F_OFD_SETLK, F_UNLCK, at, length);
  }

  DosError LockRangeWait(HostHandle h, std::uint64_t at, std::uint64_t length) override {
    return SetLock(h, F_OFD_SETLKW, F_WRLCK, at, length);
  }

  DosError TestRange(HostHandle h, std::uint64_t at, std::uint64_t length, bool exclusive,
                     bool& conflict) override {
    if (length == 0) return 87;   // 0 would mean "to the end of all offsets"
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(at);
    fl.l_len = static_cast<off_t>(length);
    if (::fcntl(h, F_OFD_GETLK, &fl) != 0) return FromErrno(errno);
    conflict = fl.l_type != F_UNLCK;
    return 0;
  }

  DosError Stat(const std::string& hostPath, HostStat& out) override {
    struct stat st;
    if (::stat(hostPath.c_str(), &st) != 0) return FromErrno(errno);
    out = FromStat(st);
    return 0;
  }

  DosError ListDir(const std::string& hostPath, std::vector<HostDirEntry>& out) override {
    std::vector<HostDirEntry> entries;
    const DosError e = EachEntry(hostPath, /*statAll=*/true, [&](const char* name, const struct stat& st) {
      entries.push_back({name, FromStat(st)});
    });
    if (e != 0) return e;
    out = std::move(entries);
    return 0;
  }

  DosError ListNames(const std::string& hostPath, std::vector<std::string>& out) override {
    std::vector<std::string> names;
    const DosError e = EachEntry(hostPath, /*statAll=*/false,
                                 [&](const char* name, const struct stat&) { names.emplace_back(name); });
    if (e != 0) return e;
    out = std::move(names);
    return 0;
  }

  DosError MakeDir(const std::string& hostPath) override {
    return ::mkdir(hostPath.c_str(), 0777) == 0 ? 0 : FromErrno(errno);
  }

  DosError RemoveDir(const std::string& hostPath) override {
    return ::rmdir(hostPath.c_str()) == 0 ? 0 : FromErrno(errno);
  }

  DosError Remove(const std::string& hostPath) override {
    return ::unlink(hostPath.c_str()) == 0 ? 0 : FromErrno(errno);
  }

  DosError Rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : FromErrno(errno);
  }

  DosError SetReadOnly(const std::string& hostPath, bool readOnly) override {
    struct stat st;
    if (::stat(hostPath.c_str(), &st) != 0) return FromErrno(errno);
    mode_t mode = st.st_mode & 07777;
    mode = readOnly ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
    return ::chmod(hostPath.c_str(), mode) == 0 ? 0 : FromErrno(errno);
  }

  DosError CopyPermissions(const std::string& from, const std::string& to) override {
    struct stat st;
    if (::stat(from.c_str(), &st) != 0) return FromErrno(errno);
    return ::chmod(to.c_str(), st.st_mode & 07777) == 0 ? 0 : FromErrno(errno);
  }

  DosError Space(const std::string& hostPath, HostSpace& out) override {
    struct statfs fs;
    if (::statfs(hostPath.c_str(), &fs) != 0) return FromErrno(errno);
    const long type = static_cast<long>(fs.f_type);
    out.freeBytes = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_bsize;
    out.totalBytes = static_cast<std::uint64_t>(fs.f_blocks) * fs.f_bsize;
    out.remote = type == NFS_SUPER_MAGIC || type == kSmbMagic || type == kCifsMagic ||
                 type == kSmb2Magic || type == kNcpMagic || type == kAfsMagic ||
                 type == kCephMagic || type == kCodaMagic || type == kFuseMagic;
    return 0;
  }

  std::string CurrentDir() override {
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string("/");
  }

  std::string ExecutablePath() override {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  }

 private:
  static HostStat FromStat(const struct stat& st) {
    HostStat s;
    s.isDir = S_ISDIR(st.st_mode);
    s.readOnly = (st.st_mode & S_IWUSR) == 0;
    s.sizeBytes = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    s.modTime = st.st_mtim.tv_sec;
    s.modTimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.fileId = static_cast<std::uint64_t>(st.st_ino) ^ (static_cast<std::uint64_t>(st.st_dev) << 40);
    return s;
  }

  static DosError SetLock(HostHandle h, int cmd, short type, std::uint64_t at,
                          std::uint64_t length) {
    if (length == 0) return 87;   // 0 would mean "to the end of all offsets"
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(at);
    fl.l_len = static_cast<off_t>(length);
    for (;;) {
      if (::fcntl(h, cmd, &fl) == 0) return 0;
      if (errno == EINTR) continue;
      if (errno == EBADF && fl.l_type == F_WRLCK) {
        // A file we may only read or only write: the kind of lock that access allows.
        fl.l_type = F_RDLCK;
        continue;
      }
      if (errno == EAGAIN || errno == EACCES) return 33;
      return FromErrno(errno);
    }
  }

  std::map<HostHandle, std::string> paths_;
};

HostFiles*& Current() {
  static HostFiles* current = &RealHost();
  return current;
}

}  // namespace

HostFiles& RealHost() {
  static PosixHostFiles real;
  return real;
}

HostFiles& Host() { return *Current(); }

ScopedHost::ScopedHost(HostFiles& host) : previous_(Current()) { Current() = &host; }
ScopedHost::~ScopedHost() { Current() = previous_; }

}  // namespace lettrium::dos
