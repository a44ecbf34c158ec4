// platform/dos/dos_dirs.cpp: names and directories: delete, rename, attributes, make,
// remove and change directories, find first/next, drive queries.
#include "platform/dos/dos.h"

#include <algorithm>

#include "platform/dos/dos_state.h"

namespace lettrium::dos {
namespace {

using namespace detail;

// A path without a slash comes back whole; "/home/me/NOTES.TXT" gives "NOTES.TXT".
std::string LastName(const std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

// The drive number (0 A:) of a DOS drive argument (0 the current drive, 1 A:).
DosError DriveArg(std::uint8_t drive, std::uint8_t& index) {
  // Drive 3 becomes index 2 (C:), while 27 becomes 26 and is refused. The range test must stand
  // before the lookup, since it keeps d inside the roots array; an empty root means the letter is
  // not mapped.
  const std::uint8_t d = drive == 0 ? GetCurrentDrive() : static_cast<std::uint8_t>(drive - 1);
  if (d >= 26 || Drives().roots[d].empty()) return kErrInvalidDrive;
  index = d;
  return kErrNone;
}

FindData::Entry EntryOf(const std::string& name, const HostStat& st) {
  std::uint16_t time = 0, date = 0;
  HostTimeToDos(st.modTime, time, date);
  // Clamped before narrowing: a plain cast would show a file of exactly 4 GiB as 0 bytes.
  const std::uint32_t size =
      st.sizeBytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(st.sizeBytes);
  return {AttributesOf(name, st), time, date, size, name};
}

// Copies the match at data.next into the visible fields and steps past it. There is no bounds
// check here, so a caller must know that next is below matches.size(); FindFirst and FindNext both
// test this first.
void Take(FindData& data) {
  const FindData::Entry& e = data.matches[data.next++];
  data.attributes = e.attributes;
  data.time = e.time;
  data.date = e.date;
  data.size = e.size;
  data.name = e.name;
}

// `hostPath` with its last name as the DOS path `dosPath` writes it.
std::string AsWritten(const std::string& hostPath, std::string_view dosPath) {
  // With hostPath "/dos/readme.txt" and dosPath "C:\README.TXT" the result is "/dos/README.TXT":
  // the directory keeps the host's spelling, only the last name follows the caller's.
  const SplitPath sp = Split(dosPath);
  if (sp.components.empty()) return hostPath;
  // For an entry directly under the host root, such as "/x", the cut leaves an empty string, which
  // the next line turns back into "/".
  const std::string dir = hostPath.substr(0, hostPath.rfind('/'));
  return JoinHost(dir.empty() ? "/" : dir, sp.components.back());
}

}  // namespace

namespace detail {

// Moves the host file `from` to the place `dst` describes, replacing a file that stands there;
// `to` is the DOS text that gives the new name its letter case. A different existing target is
// replaced first and respelled afterwards; otherwise a single rename is enough, which also covers
// a change of case alone.
DosError MoveOver(const std::string& from, const ResolvedPath& dst, std::string_view to) {
  if (dst.isDevice || dst.isDir) return kErrAccessDenied;
  const std::string written = AsWritten(dst.hostPath, to);
  if (dst.exists && dst.hostPath != from) {
    // What Delete would refuse.
    HostStat st;
    // All refusals come before the first rename, so a read-only or open target leaves both files
    // as they were.
    if (DosError e = Host().Stat(dst.hostPath, st); e != kErrNone) return e;
    if (st.readOnly) return kErrAccessDenied;
    if (DosError e = CheckNotOpen(dst.hostPath); e != kErrNone) return e;
    // Over the entry as the host names it, in one step; then under the name as written.
    if (DosError e = Host().Rename(from, dst.hostPath); e != kErrNone) return e;
    NoteEntryRemoved(from);
    // The replacement is already done here, so a failure to change the letter case is not
    // reported; the file then stays under the target's former spelling.
    if (written != dst.hostPath && Host().Rename(dst.hostPath, written) == kErrNone) {
      NoteEntryRenamed(dst.hostPath, written);
    }
    return kErrNone;
  }
  if (written == from) return kErrNone;
  const DosError e = Host().Rename(from, written);
  if (e == kErrNone) NoteEntryRenamed(from, written);
  return e;
}

}  // namespace detail

DosError Delete(std::string_view path) {
  ResolvedPath rp;
  if (DosError e = ResolvePath(path, rp); e != kErrNone) return e;
  if (rp.isDevice || rp.isDir) return kErrAccessDenied;
  if (!rp.exists) return kErrFileNotFound;
  HostStat st;
  if (DosError e = Host().Stat(rp.hostPath, st); e != kErrNone) return e;
  if (st.readOnly) return kErrAccessDenied;
  // A POSIX host would let an open file be removed, so the DOS refusal has to be made here.
  if (DosError e = CheckNotOpen(rp.hostPath); e != kErrNone) return e;
  const DosError e = Host().Remove(rp.hostPath);
  if (e == kErrNone) NoteEntryRemoved(rp.hostPath);
  return e;
}

// The source is judged before the target, so a missing source gives 2 even when the target path is
// bad too.
DosError Rename(std::string_view from, std::string_view to) {
  ResolvedPath src, dst;
  if (DosError e = ResolvePath(from, src); e != kErrNone) return e;
  if (src.isDevice) return kErrAccessDenied;
  if (!src.exists) return kErrFileNotFound;
  if (DosError e = ResolvePath(to, dst); e != kErrNone) return e;
  if (dst.isDevice) return kErrAccessDenied;
  if (src.dosPath[0] != dst.dosPath[0]) return kErrNotSameDevice;
  if (!src.isDir) {
    if (DosError e = CheckNotOpen(src.hostPath); e != kErrNone) return e;
  }
  if (dst.exists) {
    // Lookup ignores case, so renaming readme.txt to README.TXT finds the source itself as the
    // target. That is allowed as a change of spelling; any other existing target is refused, never
    // overwritten.
    if (dst.hostPath != src.hostPath) return kErrAccessDenied;
    dst.hostPath = AsWritten(dst.hostPath, to);   // the same entry under another case
    if (dst.hostPath == src.hostPath) return kErrNone;
  }
  const DosError e = Host().Rename(src.hostPath, dst.hostPath);
  if (e == kErrNone) NoteEntryRenamed(src.hostPath, dst.hostPath);
  return e;
}

// ChooseProduct takes any error from here as the absence of INSTALL.REF and falls back to the
// generic row.
DosError GetAttributes(std::string_view path, std::uint8_t& attributes) {
  ResolvedPath rp;
  if (DosError e = ResolvePath(path, rp); e != kErrNone) return e;
  if (rp.isDevice || !rp.exists) return kErrFileNotFound;
  HostStat st;
  if (DosError e = Host().Stat(rp.hostPath, st); e != kErrNone) return e;
  attributes = AttributesOf(LastName(rp.hostPath), st);
  return kErrNone;
}

DosError SetAttributes(std::string_view path, std::uint8_t attributes) {
  if ((attributes & (kAttrVolume | kAttrDirectory)) != 0) return kErrAccessDenied;
  ResolvedPath rp;
  if (DosError e = ResolvePath(path, rp); e != kErrNone) return e;
  if (rp.isDevice || !rp.exists) return kErrFileNotFound;
  // The bit is set or cleared, not only added: 21h makes the file read-only, 20h makes it writable
  // again.
  return Host().SetReadOnly(rp.hostPath, (attributes & kAttrReadOnly) != 0);
}

DosError CopyHostPermissions(std::string_view from, std::string_view to) {
  ResolvedPath a, b;
  if (DosError e = ResolvePath(from, a); e != kErrNone) return e;
  if (DosError e = ResolvePath(to, b); e != kErrNone) return e;
  if (a.isDevice || b.isDevice) return kErrAccessDenied;
  if (!a.exists || !b.exists) return kErrFileNotFound;
  return Host().CopyPermissions(a.hostPath, b.hostPath);
}

DosError MakeDir(std::string_view path) {
  ResolvedPath rp;
  if (DosError e = ResolvePath(path, rp); e != kErrNone) return e;
  if (rp.isDevice || rp.exists) return kErrAccessDenied;
  const DosError e = Host().MakeDir(rp.hostPath);
  if (e == kErrNone) NoteEntryAdded(rp.hostPath);
  return e;
}

DosError RemoveDir(std::string_view path) {
  ResolvedPath rp;
  if (DosError e = ResolvePath(path, rp); e != kErrNone) return e;
  if (rp.isDevice || !rp.exists || !rp.isDir) return kErrPathNotFound;
  if (rp.dosPath.size() <= 3) return kErrAccessDenied;   // a drive's root
  const auto drive = static_cast<std::size_t>(rp.dosPath[0] - 'A');
  // Current directories are kept without the drive, so "C:\WORK" is compared as "\WORK".
  if (Drives().currentDirs[drive] == rp.dosPath.substr(2)) return kErrCurrentDirectory;
  const DosError e = Host().RemoveDir(rp.hostPath);
  if (e == kErrNone) NoteEntryRemoved(rp.hostPath);
  return e;
}

DosError ChangeDir(std::string_view path) {
  ResolvedPath rp;
  if (DosError e = ResolvePath(path, rp); e != kErrNone) return e;
  if (rp.isDevice || !rp.exists || !rp.isDir) return kErrPathNotFound;
  // Stored with its leading backslash, the root being "\". RemoveDir compares against this form
  // and GetCurrentDir drops the first character, so the string must never become empty.
  Drives().currentDirs[static_cast<std::size_t>(rp.dosPath[0] - 'A')] = rp.dosPath.substr(2);
  return kErrNone;
}

DosError GetCurrentDir(std::uint8_t drive, std::string& dir) {
  std::uint8_t d = 0;
  if (DosError e = DriveArg(drive, d); e != kErrNone) return e;
  dir = Drives().currentDirs[d].substr(1);
  return kErrNone;
}

DosError FindFirst(std::string_view mask, std::uint8_t attributes, FindData& data) {
  // The mask is cut before resolving because ResolvePath refuses wildcards. "C:\MAIL\*.QWK" splits
  // after the last backslash; "C:*.TXT" splits after the colon and so searches the current
  // directory of C:.
  std::size_t cut = mask.find_last_of("\\/");
  if (cut == std::string_view::npos && mask.size() >= 2 && mask[1] == ':') cut = 1;
  const std::string_view dirPart = cut == std::string_view::npos ? std::string_view()
                                                                 : mask.substr(0, cut + 1);
  const std::string_view namePart = cut == std::string_view::npos ? mask : mask.substr(cut + 1);
  ResolvedPath dir;
  if (DosError e = ResolvePath(dirPart, dir); e != kErrNone) {
    // The last component here is itself a directory, so its absence is reported as 3, not 2.
    return e == kErrFileNotFound ? kErrPathNotFound : e;
  }
  if (dir.isDevice || !dir.exists || !dir.isDir) return kErrPathNotFound;
  if (FExpand(mask).size() > kMaxPathLen) return kErrPathNotFound;
  // Only a search for the volume bit alone ends here; combined with other bits it goes on.
  if (namePart.empty() || attributes == kAttrVolume) return kErrNoMoreFiles;

  std::vector<HostDirEntry> entries;
  if (DosError e = Host().ListDir(dir.hostPath, entries); e != kErrNone) return e;
  std::sort(entries.begin(), entries.end(),
            [](const HostDirEntry& a, const HostDirEntry& b) { return a.name < b.name; });
  FindData found;
  if ((attributes & kAttrDirectory) != 0 && dir.dosPath.size() > 3) {
    HostStat self;
    if (Host().Stat(dir.hostPath, self) == kErrNone) {
      for (const char* dots : {".", ".."}) {
        if (MatchMask(namePart, dots)) found.matches.push_back(EntryOf(dots, self));
      }
    }
  }
  for (const HostDirEntry& e : entries) {
    if (e.name.find('\\') != std::string::npos) continue;   // no DOS path can name it
    const FindData::Entry entry = EntryOf(e.name, e.stat);
    const std::uint8_t special = entry.attributes & (kAttrHidden | kAttrSystem | kAttrDirectory);
    // A special bit that was not asked for excludes the entry: a hidden directory (12h) is skipped
    // when the search holds only 10h. Read-only and archive bits never exclude.
    if ((special & ~attributes) != 0) continue;
    if (!MatchMask(namePart, e.name)) continue;
    found.matches.push_back(entry);
  }
  if (found.matches.empty()) return kErrNoMoreFiles;
  Take(found);
  // The caller's data is replaced only now, so a failed search leaves an earlier one usable.
  data = std::move(found);
  return kErrNone;
}

// Walks the list gathered by FindFirst without reading the host again, so files added or deleted
// since then do not change the results. At the end the fields keep the last match.
DosError FindNext(FindData& data) {
  if (data.next >= data.matches.size()) return kErrNoMoreFiles;
  Take(data);
  return kErrNone;
}

DosError IsDriveRemote(std::uint8_t drive, bool& remote) {
  std::uint8_t d = 0;
  if (DosError e = DriveArg(drive, d); e != kErrNone) return e;
  HostSpace space;
  if (DosError e = Host().Space(Drives().roots[d], space); e != kErrNone) return e;
  remote = space.remote;
  return kErrNone;
}

DosError GetDiskFree(std::uint8_t drive, DiskFree& out) {
  std::uint8_t d = 0;
  if (DosError e = DriveArg(drive, d); e != kErrNone) return e;
  HostSpace space;
  if (DosError e = Host().Space(Drives().roots[d], space); e != kErrNone) return e;
  constexpr std::uint64_t kClusterBytes = 64 * 512;
  DiskFree r;
  r.sectorsPerCluster = 64;
  r.bytesPerSector = 512;
  // The cap must come before the cast: 10 GiB free is 327,680 clusters, which would wrap to 0 in
  // 16 bits but is shown as 65,535. The byte counts below stay exact.
  r.freeClusters = static_cast<std::uint16_t>(std::min<std::uint64_t>(space.freeBytes / kClusterBytes, 65535));
  r.totalClusters = static_cast<std::uint16_t>(std::min<std::uint64_t>(space.totalBytes / kClusterBytes, 65535));
  r.freeBytes = space.freeBytes;
  r.totalBytes = space.totalBytes;
  out = r;
  return kErrNone;
}

}  // namespace lettrium::dos
