// platform/dos/dos_files.cpp: the handle table, file services, share modes and record locks.
//
// A handle names an open file (DOS's system file table entry); duplicates name the same one
// and share its position, locks and share mode. Share modes are kept with shared host locks
// on reserved bytes far past any data (offsets from kShareBase, DOS positions being 32-bit):
//
//   kShareBase + 0   held by every open that reads
//   kShareBase + 1   held by every open that writes
//   kShareBase + 2   held by every open that denies reading to others
//   kShareBase + 3   held by every open that denies writing to others
//   kShareBase + 4   the guard: held exclusively during one open's check-and-take
//   kShareBase + 5   held by every open in compatibility mode (00h; Create and CreateNew)
//   kShareBase + 6   held by every open in a sharing mode (10h to 40h)
//
// An open fails with 32 when it would read past a "deny read" holder, write past a "deny
// write" holder, or deny what a present reader or writer does; and compatibility mode and
// the sharing modes exclude each other, as under SHARE, so that Create cannot cut a file that
// stations hold open in a sharing mode. Compatibility-mode opens among themselves do not
// conflict (DOS let one process open a file so any number of times; we cannot tell the
// processes apart). Under the guard the test and the taking of the bytes are one step for
// every process.
//
// Record locks: (1) an open file's own ranges never overlap; the host's locks keep other
// open files (this process's and other processes') out; (2) an unlock names exactly one of
// the open file's ranges.
#include "platform/dos/dos.h"

#include <algorithm>
#include <memory>

#include "platform/dos/dos_state.h"

namespace lettrium::dos {
namespace {


constexpr std::uint64_t kShareBase = std::uint64_t{1} << 62;
constexpr std::uint64_t kShareReaders = kShareBase + 0;
constexpr std::uint64_t kShareWriters = kShareBase + 1;
constexpr std::uint64_t kShareDenyReaders = kShareBase + 2;
constexpr std::uint64_t kShareDenyWriters = kShareBase + 3;
constexpr std::uint64_t kShareGuard = kShareBase + 4;
constexpr std::uint64_t kShareCompatHolders = kShareBase + 5;
constexpr std::uint64_t kShareModeHolders = kShareBase + 6;
constexpr std::uint64_t kMaxDosPosition = 0xFFFFFFFFu;

struct Range {
  std::uint64_t at;
  std::uint64_t length;
};

enum class Kind : std::uint8_t { kFile, kNul, kStream, kPrinter };

struct OpenFile {
  Kind kind = Kind::kFile;
  int port = 0;                       // printer port for kPrinter
  HostHandle host = -1;
  std::uint8_t access = kOpenReadWrite;
  std::uint8_t drive = 2;
  std::uint64_t position = 0;
  bool written = false;
  bool readOnlyAtClose = false;       // Create asked for the read-only attribute
  bool hasSetTime = false;            // SetFileTime's stamp outlives later writes
  bool writtenSinceSetTime = false;   // ... so the close sets it again after such a write
  std::int64_t setTime = 0;
  std::vector<Range> locks;           // keeps (1)
};

struct HandleTable {
  std::vector<std::shared_ptr<OpenFile>> slots;
  bool initialised = false;
};

HandleTable& Table() {
  static HandleTable t;
  if (!t.initialised) {
    t.initialised = true;
    t.slots.resize(255);
    for (int n = 0; n <= 2; ++n) {
      auto f = std::make_shared<OpenFile>();
      f->kind = Kind::kStream;
      f->host = Host().StandardStream(n);
      f->access = n == 0 ? kOpenRead : kOpenWrite;
      t.slots[static_cast<std::size_t>(n)] = f;
    }
    auto aux = std::make_shared<OpenFile>();
    aux->kind = Kind::kNul;
    t.slots[kStdAux] = aux;
    auto prn = std::make_shared<OpenFile>();
    prn->kind = Kind::kPrinter;
    prn->access = kOpenWrite;
    t.slots[kStdPrn] = prn;
  }
  return t;
}

OpenFile* Get(Handle h) {
  HandleTable& t = Table();
  return h < t.slots.size() ? t.slots[h].get() : nullptr;
}

DosError NewHandle(std::shared_ptr<OpenFile> f, Handle& out) {
  HandleTable& t = Table();
  for (std::size_t i = 0; i < t.slots.size(); ++i) {
    if (!t.slots[i]) {
      t.slots[i] = std::move(f);
      out = static_cast<Handle>(i);
      return kErrNone;
    }
  }
  return kErrTooManyOpenFiles;
}

bool HandleFree() {
  const HandleTable& t = Table();
  return std::any_of(t.slots.begin(), t.slots.end(), [](const auto& s) { return !s; });
}

std::array<PrinterPort*, 3>& Printers() {
  static std::array<PrinterPort*, 3> printers{};
  return printers;
}

bool Overlap(const Range& a, std::uint64_t at, std::uint64_t length) {
  return at < a.at + a.length && a.at < at + length;
}

// The wanted bytes of a share-byte table as runs of neighbouring offsets, so that each run
// costs one host call: (first offset, length).
template <std::size_t N>
std::vector<Range> Runs(const std::pair<bool, std::uint64_t> (&bytes)[N]) {
  std::vector<std::uint64_t> at;
  for (const auto& [wanted, offset] : bytes) {
    if (wanted) at.push_back(offset);
  }
  std::sort(at.begin(), at.end());
  std::vector<Range> runs;
  for (std::uint64_t a : at) {
    if (!runs.empty() && runs.back().at + runs.back().length == a) {
      ++runs.back().length;
    } else {
      runs.push_back({a, 1});
    }
  }
  return runs;
}

// Checks the share rules for a new open on `h` and takes its share bytes (see above).
DosError TakeShare(HostHandle h, bool reads, bool writes, std::uint8_t share) {
  const bool compat = share == kShareCompat;
  const bool denyRead = share == kShareDenyAll || share == kShareDenyRead;
  const bool denyWrite = share == kShareDenyAll || share == kShareDenyWrite;
  HostFiles& host = Host();
  if (DosError e = host.LockRangeWait(h, kShareGuard, 1); e != kErrNone) return e;
  const std::pair<bool, std::uint64_t> tests[] = {
      {reads, kShareDenyReaders}, {writes, kShareDenyWriters}, {denyRead, kShareReaders},
      {denyWrite, kShareWriters}, {compat, kShareModeHolders}, {!compat, kShareCompatHolders}};
  DosError result = kErrNone;
  for (const Range& r : Runs(tests)) {
    bool conflict = false;
    if (DosError e = host.TestRange(h, r.at, r.length, /*exclusive=*/true, conflict); e != kErrNone) {
      result = e;
      break;
    }
    if (conflict) {
      result = kErrSharingViolation;
      break;
    }
  }
  const std::pair<bool, std::uint64_t> takes[] = {
      {reads, kShareReaders}, {writes, kShareWriters}, {denyRead, kShareDenyReaders},
      {denyWrite, kShareDenyWriters}, {compat, kShareCompatHolders}, {!compat, kShareModeHolders}};
  if (result == kErrNone) {
    for (const Range& r : Runs(takes)) {
      result = host.LockRange(h, r.at, r.length, /*exclusive=*/false);
      if (result == kErrLockViolation) result = kErrSharingViolation;
      if (result != kErrNone) break;
    }
  }
  (void)host.UnlockRange(h, kShareGuard, 1);
  return result;
}

std::shared_ptr<OpenFile> DeviceFile(DeviceKind kind, int port, std::uint8_t access) {
  auto f = std::make_shared<OpenFile>();
  f->access = access;
  switch (kind) {
    case DeviceKind::kNul:
    case DeviceKind::kAux:
    case DeviceKind::kNone:
      f->kind = Kind::kNul;
      break;
    case DeviceKind::kCon:
      f->kind = Kind::kStream;
      f->host = Host().StandardStream(access == kOpenRead ? 0 : 1);
      break;
    case DeviceKind::kPrinter:
      f->kind = Kind::kPrinter;
      f->port = port;
      break;
  }
  return f;
}

// The common path of Create, CreateNew, CreateNewUnshared and Open; `takeShare` false only for
// a file this open makes.
DosError OpenPath(std::string_view path, std::uint8_t access, std::uint8_t share,
                  HostCreate create, std::uint8_t attributes, Handle& out, bool takeShare = true) {
  ResolvedPath rp;
  if (DosError e = ResolvePath(path, rp); e != kErrNone) return e;
  if (!HandleFree()) return kErrTooManyOpenFiles;
  if (rp.isDevice) return NewHandle(DeviceFile(rp.device, rp.devicePort, access), out);
  if (rp.exists && rp.isDir) return kErrAccessDenied;
  if (create == HostCreate::kCreateNew && rp.exists) return kErrFileExists;
  if (create == HostCreate::kOpenExisting && !rp.exists) return kErrFileNotFound;
  if (rp.exists && access != kOpenRead) {
    HostStat st;
    if (DosError e = Host().Stat(rp.hostPath, st); e != kErrNone) return e;
    if (st.readOnly) return kErrAccessDenied;
  }
  const HostAccess ha = access == kOpenRead    ? HostAccess::kRead
                        : access == kOpenWrite ? HostAccess::kWrite
                                               : HostAccess::kReadWrite;
  // Never truncate at the host's open: the share check must come first.
  const HostCreate hc = create == HostCreate::kTruncate ? HostCreate::kOpenOrCreate : create;
  HostHandle hh = -1;
  if (DosError e = Host().Open(rp.hostPath, ha, hc, hh); e != kErrNone) return e;
  if (!rp.exists) detail::NoteEntryAdded(rp.hostPath);
  DosError e = takeShare ? TakeShare(hh, access != kOpenWrite, access != kOpenRead, share) : kErrNone;
  if (e == kErrNone && create == HostCreate::kTruncate && rp.exists) e = Host().Truncate(hh, 0);
  if (e != kErrNone) {
    (void)Host().Close(hh);
    // A file we made but could not hold is removed, unless another has opened it meanwhile:
    // removing it then would leave that station on a file no one else can find.
    if (create == HostCreate::kCreateNew && e != kErrSharingViolation) {
      if (Host().Remove(rp.hostPath) == kErrNone) detail::NoteEntryRemoved(rp.hostPath);
    }
    return e;
  }
  auto f = std::make_shared<OpenFile>();
  f->host = hh;
  f->access = access;
  f->drive = static_cast<std::uint8_t>(rp.dosPath[0] - 'A');
  f->readOnlyAtClose = (attributes & kAttrReadOnly) != 0;
  return NewHandle(std::move(f), out);
}

DosError CloseLast(OpenFile& f) {
  if (f.kind != Kind::kFile) {
    return kErrNone;
  }
  // Only the close itself is the caller's answer, as on DOS. An unlock that fails changes
  // nothing (the host drops a description's locks when it closes); a date or read-only mark
  // that cannot be set leaves the file whole, and DOS's close reported neither.
  for (const Range& r : f.locks) (void)Host().UnlockRange(f.host, r.at, r.length);
  f.locks.clear();
  if (f.hasSetTime && f.writtenSinceSetTime) (void)Host().SetModTime(f.host, f.setTime);
  const std::string path = Host().PathOf(f.host);
  const DosError e = Host().Close(f.host);
  if (f.readOnlyAtClose && !path.empty()) (void)Host().SetReadOnly(path, true);
  return e;
}

// Whether an open other than the one on `h` holds the file: every open holds the readers' or
// the writers' byte (see the table above), both tested in one call from `h`, whose own bytes do
// not count. A test the host cannot make tells nothing.
bool OpenElsewhere(HostHandle h) {
  static_assert(kShareWriters == kShareReaders + 1);
  bool conflict = false;
  return Host().TestRange(h, kShareReaders, 2, /*exclusive=*/true, conflict) == kErrNone && conflict;
}

}  // namespace

namespace detail {

DosError CheckNotOpen(const std::string& hostPath) {
  HostHandle hh = -1;
  if (Host().Open(hostPath, HostAccess::kRead, HostCreate::kOpenExisting, hh) != kErrNone) {
    return kErrNone;   // nothing to tell; the caller's own call reports what is wrong
  }
  const DosError result = OpenElsewhere(hh) ? kErrSharingViolation : kErrNone;
  (void)Host().Close(hh);
  return result;
}

}  // namespace detail

DosError Create(std::string_view path, std::uint8_t attributes, Handle& out) {
  return OpenPath(path, kOpenReadWrite, kShareCompat, HostCreate::kTruncate, attributes, out);
}

DosError CreateNew(std::string_view path, std::uint8_t attributes, Handle& out) {
  return OpenPath(path, kOpenReadWrite, kShareCompat, HostCreate::kCreateNew, attributes, out);
}

DosError CreateNewUnshared(std::string_view path, std::uint8_t attributes, Handle& out) {
  return OpenPath(path, kOpenReadWrite, kShareCompat, HostCreate::kCreateNew, attributes, out, false);
}

DosError Open(std::string_view path, std::uint8_t mode, Handle& out) {
  const std::uint8_t access = mode & 0x07;
  const std::uint8_t share = mode & 0x70;
  if (access > kOpenReadWrite || share > kShareDenyNone || (mode & 0x08) != 0) {
    return kErrInvalidAccess;
  }
  return OpenPath(path, access, share, HostCreate::kOpenExisting, 0, out);
}

DosError Close(Handle h) {
  HandleTable& t = Table();
  if (h >= t.slots.size() || !t.slots[h]) return kErrInvalidHandle;
  std::shared_ptr<OpenFile> f = std::move(t.slots[h]);
  t.slots[h].reset();
  if (f.use_count() > 1) {
    // Another handle keeps the file open: DOS still writes the file out on this close.
    return f->kind == Kind::kFile ? Host().Flush(f->host) : kErrNone;
  }
  return CloseLast(*f);
}

DosError CloseAndReplace(Handle h, std::string_view to, bool& closeFailed) {
  closeFailed = false;
  HandleTable& t = Table();
  if (h >= t.slots.size() || !t.slots[h]) return kErrInvalidHandle;
  const OpenFile& f = *t.slots[h];
  DosError e = f.kind == Kind::kFile ? kErrNone : kErrAccessDenied;
  // Open elsewhere: through another handle of ours, or in any process.
  if (e == kErrNone && (t.slots[h].use_count() > 1 || OpenElsewhere(f.host))) e = kErrSharingViolation;
  const std::string from = f.kind == Kind::kFile ? Host().PathOf(f.host) : std::string();
  ResolvedPath dst;
  if (e == kErrNone) e = ResolvePath(to, dst);
  if (e == kErrNone && dst.dosPath[0] - 'A' != f.drive) e = kErrNotSameDevice;
  const DosError closed = Close(h);
  if (e != kErrNone) return e;
  if (closed != kErrNone) {
    closeFailed = true;
    return closed;
  }
  return detail::MoveOver(from, dst, to);
}

DosError Read(Handle h, std::span<std::uint8_t> into, std::size_t& bytesRead) {
  OpenFile* f = Get(h);
  if (f == nullptr) return kErrInvalidHandle;
  if (f->access == kOpenWrite) return kErrAccessDenied;
  switch (f->kind) {
    case Kind::kNul:
    case Kind::kPrinter:
      bytesRead = 0;
      return kErrNone;
    case Kind::kStream: {
      const IoResult r = Host().ReadAt(f->host, kStreamPosition, into);
      if (r.error != kErrNone) return r.error;
      bytesRead = r.bytes;
      return kErrNone;
    }
    case Kind::kFile:
      break;
  }
  const IoResult r = Host().ReadAt(f->host, f->position, into);
  if (r.error != kErrNone) return r.error;
  f->position += r.bytes;
  bytesRead = r.bytes;
  return kErrNone;
}

DosError Write(Handle h, std::span<const std::uint8_t> from, std::size_t& bytesWritten) {
  OpenFile* f = Get(h);
  if (f == nullptr) return kErrInvalidHandle;
  if (f->access == kOpenRead) return kErrAccessDenied;
  switch (f->kind) {
    case Kind::kNul:
      bytesWritten = from.size();
      return kErrNone;
    case Kind::kStream: {
      const IoResult r = Host().WriteAt(f->host, kStreamPosition, from);
      if (r.error != kErrNone) return r.error;
      bytesWritten = r.bytes;
      return kErrNone;
    }
    case Kind::kPrinter: {
      if (from.empty()) {
        bytesWritten = 0;
        return kErrNone;
      }
      PrinterPort* port = Printers()[static_cast<std::size_t>(f->port)];
      if (port == nullptr) return kErrWriteFault;
      std::size_t n = 0;
      const DosError e = port->Write(from, n);
      if (e != kErrNone) return e;
      bytesWritten = n;
      return kErrNone;
    }
    case Kind::kFile:
      break;
  }
  f->writtenSinceSetTime = true;   // also when the host fails part-way
  if (from.empty()) {
    if (DosError e = Host().Truncate(f->host, f->position); e != kErrNone) return e;
    f->written = true;
    bytesWritten = 0;
    return kErrNone;
  }
  const IoResult r = Host().WriteAt(f->host, f->position, from);
  if (r.error != kErrNone) return r.error;
  f->position += r.bytes;
  f->written = true;
  bytesWritten = r.bytes;
  return kErrNone;
}

DosError Seek(Handle h, std::int64_t offset, SeekFrom from, std::uint32_t& position) {
  OpenFile* f = Get(h);
  if (f == nullptr) return kErrInvalidHandle;
  if (f->kind != Kind::kFile) {
    position = 0;
    return kErrNone;
  }
  std::int64_t base = 0;
  switch (from) {
    case SeekFrom::kStart: base = 0; break;
    case SeekFrom::kCurrent: base = static_cast<std::int64_t>(f->position); break;
    case SeekFrom::kEnd: {
      std::uint64_t size = 0;
      if (DosError e = Host().Size(f->host, size); e != kErrNone) return e;
      base = static_cast<std::int64_t>(size);
      break;
    }
    default: return kErrInvalidFunction;
  }
  // base is at most a file size, far from the ends of the type; the sum must not wrap.
  constexpr std::int64_t kFar = std::int64_t{1} << 40;
  if (offset > kFar || offset < -kFar) return kErrSeek;
  const std::int64_t target = base + offset;
  if (target < 0 || static_cast<std::uint64_t>(target) > kMaxDosPosition) return kErrSeek;
  f->position = static_cast<std::uint64_t>(target);
  position = static_cast<std::uint32_t>(target);
  return kErrNone;
}

DosError Commit(Handle h) {
  OpenFile* f = Get(h);
  if (f == nullptr) return kErrInvalidHandle;
  return f->kind == Kind::kFile ? Host().Flush(f->host) : kErrNone;
}

DosError Duplicate(Handle h, Handle& out) {
  HandleTable& t = Table();
  if (h >= t.slots.size() || !t.slots[h]) return kErrInvalidHandle;
  return NewHandle(t.slots[h], out);
}

DosError ForceDuplicate(Handle h, Handle target) {
  HandleTable& t = Table();
  if (h >= t.slots.size() || !t.slots[h] || target >= t.slots.size()) return kErrInvalidHandle;
  if (h == target) return kErrNone;
  if (t.slots[target]) (void)Close(target);
  t.slots[target] = t.slots[h];
  return kErrNone;
}

DosError SetHandleCount(std::uint32_t count) {
  HandleTable& t = Table();
  if (count > 65535) return kErrNotEnoughMemory;
  for (std::size_t i = count; i < t.slots.size(); ++i) {
    if (t.slots[i]) return kErrNotEnoughMemory;
  }
  t.slots.resize(count);
  return kErrNone;
}

DosError GetFileTime(Handle h, std::uint16_t& time, std::uint16_t& date) {
  OpenFile* f = Get(h);
  if (f == nullptr) return kErrInvalidHandle;
  if (f->kind != Kind::kFile) return kErrInvalidFunction;
  std::int64_t t = 0;
  if (DosError e = Host().GetModTime(f->host, t); e != kErrNone) return e;
  HostTimeToDos(f->hasSetTime ? f->setTime : t, time, date);
  return kErrNone;
}

DosError SetFileTime(Handle h, std::uint16_t time, std::uint16_t date) {
  OpenFile* f = Get(h);
  if (f == nullptr) return kErrInvalidHandle;
  if (f->kind != Kind::kFile) return kErrInvalidFunction;
  const std::int64_t t = DosTimeToHost(time, date);
  if (DosError e = Host().SetModTime(f->host, t); e != kErrNone) return e;
  f->hasSetTime = true;
  f->writtenSinceSetTime = false;
  f->setTime = t;
  return kErrNone;
}

DosError LockRegion(Handle h, std::uint32_t offset, std::uint32_t length) {
  OpenFile* f = Get(h);
  if (f == nullptr) return kErrInvalidHandle;
  if (length == 0) return kErrInvalidParameter;
  if (f->kind != Kind::kFile) return kErrInvalidFunction;
  for (const Range& r : f->locks) {
    if (Overlap(r, offset, length)) return kErrLockViolation;   // keeps (1)
  }
  if (DosError e = Host().LockRange(f->host, offset, length, /*exclusive=*/true); e != kErrNone) {
    return e;
  }
  f->locks.push_back({offset, length});
  return kErrNone;
}

DosError UnlockRegion(Handle h, std::uint32_t offset, std::uint32_t length) {
  OpenFile* f = Get(h);
  if (f == nullptr) return kErrInvalidHandle;
  if (length == 0) return kErrInvalidParameter;
  if (f->kind != Kind::kFile) return kErrInvalidFunction;
  const auto it = std::find_if(f->locks.begin(), f->locks.end(), [&](const Range& r) {
    return r.at == offset && r.length == length;   // (2)
  });
  if (it == f->locks.end()) return kErrLockViolation;
  if (DosError e = Host().UnlockRange(f->host, offset, length); e != kErrNone) return e;
  f->locks.erase(it);
  return kErrNone;
}

DosError GetDeviceInfo(Handle h, std::uint16_t& info) {
  OpenFile* f = Get(h);
  if (f == nullptr) return kErrInvalidHandle;
  switch (f->kind) {
    case Kind::kFile: info = static_cast<std::uint16_t>(f->drive | (f->written ? 0 : 0x40)); break;
    case Kind::kNul: info = 0x80 | 0x40 | 0x04; break;
    case Kind::kStream: info = 0x80 | 0x40 | (f->access == kOpenRead ? 0x01 : 0x02); break;
    case Kind::kPrinter: info = 0x80 | 0x40; break;
  }
  return kErrNone;
}

DosError OutputReady(Handle h, bool& ready) {
  OpenFile* f = Get(h);
  if (f == nullptr) return kErrInvalidHandle;
  if (f->kind == Kind::kPrinter) {
    PrinterPort* port = Printers()[static_cast<std::size_t>(f->port)];
    ready = port != nullptr && (port->Status() & 0x29) == 0;
    return kErrNone;
  }
  ready = true;
  return kErrNone;
}

void SetPrinterDevice(int port, PrinterPort* device) {
  if (port >= 0 && port < 3) Printers()[static_cast<std::size_t>(port)] = device;
}

PrinterPort* PrinterDevice(int port) {
  return port >= 0 && port < 3 ? Printers()[static_cast<std::size_t>(port)] : nullptr;
}

}  // namespace lettrium::dos
