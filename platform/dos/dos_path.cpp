// platform/dos/dos_path.cpp: the drive map, DOS path expansion and resolution, masks.
#include "platform/dos/dos.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <unordered_map>

#include "platform/dos/dos_state.h"

namespace lettrium::dos {
namespace detail {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Wildcards, and characters no DOS name may hold (controls, NUL, a colon past the drive).
bool HasBadChar(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    return c == '*' || c == '?' || c == ':' || static_cast<unsigned char>(c) < 0x20;
  });
}

// "/a/./b/../c/" -> "/a/c"; ".." at the root stays at the root.
std::string NormalizeHost(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    std::size_t j = i;
    while (j < path.size() && path[j] != '/') ++j;
    const std::string_view part = path.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j;
  }
  std::string out;
  for (std::string_view p : parts) {
    out += '/';
    out += p;
  }
  return out.empty() ? "/" : out;
}

// Sets the current drive and its directory from the host's working directory.
void PlaceAtHostDir(DriveTable& t, const std::string& hostDir) {
  std::string dos;
  if (HostPathToDos(hostDir, dos) == kErrNone) {
    const auto drive = static_cast<std::uint8_t>(dos[0] - 'A');
    t.currentDrive = drive;
    t.currentDirs[drive] = dos.size() > 3 ? dos.substr(2) : "\\";
    return;
  }
  if (!t.roots[2].empty()) {
    t.currentDrive = 2;
    return;
  }
  for (std::uint8_t d = 0; d < 26; ++d) {
    if (!t.roots[d].empty()) {
      t.currentDrive = d;
      return;
    }
  }
}

bool ParseDrives(std::string_view driveMap, std::array<std::string, 26>& roots) {
  std::array<std::string, 26> out;
  bool any = false;
  std::size_t i = 0;
  while (i <= driveMap.size()) {
    std::size_t j = driveMap.find(';', i);
    if (j == std::string_view::npos) j = driveMap.size();
    std::string_view entry = driveMap.substr(i, j - i);
    i = j + 1;
    while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t')) entry.remove_prefix(1);
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.remove_suffix(1);
    if (entry.empty()) continue;
    if (entry.size() < 3 || !IsLetter(entry[0]) || entry[1] != '=' || entry[2] != '/') {
      return false;
    }
    out[static_cast<std::size_t>(UpperAscii(entry[0]) - 'A')] = NormalizeHost(entry.substr(2));
    any = true;
  }
  if (!any) out[2] = "/";
  roots = out;
  return true;
}

DriveTable& Table() {
  static DriveTable table;
  return table;
}

bool& Configured() {
  static bool configured = false;
  return configured;
}

DosError Configure(std::string_view driveMap) {
  DriveTable fresh;
  if (!ParseDrives(driveMap, fresh.roots)) return kErrInvalidParameter;
  for (std::string& dir : fresh.currentDirs) dir = "\\";
  DriveTable& t = Table();
  t = fresh;          // HostPathToDos below reads the new roots
  Configured() = true;
  PlaceAtHostDir(t, Host().CurrentDir());
  return kErrNone;
}

// Directory listings kept between look-ups, so that finding a name without regard to case
// costs a few system calls however many entries the directory holds (extracting thousands of
// members into one directory made every look-up of a new name list it whole).
//   - A listing belongs to the directory's stamp (modification time in nanoseconds and file
//     identity) it was made under; another stamp means a new listing.
//   - A name the listing holds is checked with a stat before it is given out, so a positive
//     answer is never stale.
//   - "Not there" needs more, since hosts keep directory times in coarse steps: a change made
//     in the same step as the one the stamp shows leaves the stamp as it was. So a listing
//     answers "not there" only when it is trusted: the directory's time was well before the
//     listing was made, or the listing has been kept up by our own creates, deletes and
//     renames (NoteEntryAdded, NoteEntryRemoved, NoteEntryRenamed), which change it in place.
//     Any other "not there" lists the directory afresh. The name as given is always asked of
//     the host first, so an exact name is never missed.
//   - After our own change the listing takes the directory's new time at once, by asking the
//     host for it. (Waiting for the next look-up to ask would not do: a host that gives a
//     directory's time in coarse steps unless it was asked for since the last change may
//     give another's change right after ours a time no later than our clock's at our change.)
//     (A change by another process in the very time step of one of ours may be missed until
//     the directory changes again.)
struct DirListing {
  std::int64_t stampNs = 0;
  std::uint64_t fileId = 0;
  bool trusted = false;
  std::unordered_map<std::string, std::vector<std::string>> byUpper;   // upper-cased -> names
};

constexpr std::size_t kMaxListings = 64;
// How much older than the listing the directory's time must be for the listing to be trusted:
// far more than any host's time-stamp step.
constexpr std::int64_t kSettledNs = 50'000'000;

std::unordered_map<std::string, DirListing>& Listings() {
  static std::unordered_map<std::string, DirListing> listings;
  return listings;
}

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch()).count();
}

// A listing of `dir` made now; nullptr when the host gives no stamp or it cannot be listed.
DirListing* MakeListing(const std::string& dir, const HostStat& ds) {
  std::vector<std::string> names;
  const std::int64_t now = NowNs();
  if (Host().ListNames(dir, names) != kErrNone) {
    Listings().erase(dir);
    return nullptr;
  }
  auto& listings = Listings();
  if (listings.size() >= kMaxListings && listings.find(dir) == listings.end()) listings.clear();
  DirListing& l = listings[dir];
  l.stampNs = ds.modTimeNs;
  l.fileId = ds.fileId;
  l.trusted = ds.modTimeNs < now - kSettledNs;
  l.byUpper.clear();
  for (std::string& name : names) l.byUpper[UpperAscii(name)].push_back(std::move(name));
  for (auto& [upper, names] : l.byUpper) std::sort(names.begin(), names.end());
  return &l;
}

void SplitHost(const std::string& hostPath, std::string& dir, std::string& name) {
  const std::size_t slash = hostPath.rfind('/');
  dir = slash == 0 ? "/" : hostPath.substr(0, slash);
  name = hostPath.substr(slash + 1);
}

// The first name of the listing that matches `upper` and still exists as wanted.
bool FindInListing(const DirListing& l, const std::string& dir, const std::string& upper,
                   bool wantDir, std::string& found, HostStat& st, bool& stale) {
  const auto it = l.byUpper.find(upper);
  if (it == l.byUpper.end()) return false;
  for (const std::string& candidate : it->second) {
    HostStat cs;
    if (Host().Stat(JoinHost(dir, candidate), cs) != kErrNone) {
      stale = true;
      continue;
    }
    if (wantDir && !cs.isDir) continue;
    found = candidate;
    st = cs;
    return true;
  }
  return false;
}

// The kept listing of `dir` if it still holds under the directory's stat `ds`, else nullptr.
DirListing* CurrentListing(const std::string& dir, const HostStat& ds) {
  const auto it = Listings().find(dir);
  if (it == Listings().end() || it->second.fileId != ds.fileId || it->second.stampNs != ds.modTimeNs) {
    return nullptr;
  }
  return &it->second;
}

// The host entry of `dir` named `name` without regard to case; an exact match wins, else
// the first in byte order, so the choice does not depend on the host's directory order.
// On no match, `dirIsThere` tells whether `dir` was seen to be a directory on the way.
// `knownDir`: the stat of `dir` taken just before by the same resolution, if any (so that it
// is not asked for twice).
bool FindNoCase(const std::string& dir, const std::string& name, bool wantDir,
                const HostStat* knownDir, std::string& found, HostStat& st, bool& dirIsThere) {
  dirIsThere = false;
  const std::string upper = UpperAscii(name);
  HostStat exact;
  if (Host().Stat(JoinHost(dir, name), exact) == kErrNone && (!wantDir || exact.isDir)) {
    found = name;
    st = exact;
    return true;
  }
  HostStat ds;
  const bool dirStat = knownDir != nullptr ? (ds = *knownDir, true) : Host().Stat(dir, ds) == kErrNone;
  dirIsThere = dirStat && ds.isDir;
  if (dirIsThere && ds.modTimeNs != 0) {
    DirListing* l = CurrentListing(dir, ds);
    const bool fresh = l == nullptr;
    if (fresh) l = MakeListing(dir, ds);
    if (l == nullptr) return false;
    bool stale = false;
    if (FindInListing(*l, dir, upper, wantDir, found, st, stale)) return true;
    if (fresh || (l->trusted && !stale)) return false;
    l = MakeListing(dir, ds);
    stale = false;
    return l != nullptr && FindInListing(*l, dir, upper, wantDir, found, st, stale);
  }
  if (!dirIsThere) return false;
  std::vector<HostDirEntry> entries;
  if (Host().ListDir(dir, entries) != kErrNone) return false;
  const HostDirEntry* best = nullptr;
  for (const HostDirEntry& e : entries) {
    if (!EqualNoCase(e.name, name) || (wantDir && !e.stat.isDir)) continue;
    if (best == nullptr || e.name < best->name) best = &e;
  }
  if (best == nullptr) return false;
  found = best->name;
  st = best->stat;
  return true;
}

// After a change we made to `dir`: its listing's new stamp, or no listing when that fails.
void Restamp(const std::string& dir, DirListing& l) {
  HostStat ds;
  if (Host().Stat(dir, ds) != kErrNone || ds.modTimeNs == 0) {
    Listings().erase(dir);
    return;
  }
  l.stampNs = ds.modTimeNs;
  l.fileId = ds.fileId;
  l.trusted = true;   // kept up by our own change
}

}  // namespace

DosError& EnvironmentError() {
  static DosError error = kErrNone;
  return error;
}

namespace {

// The kept listing of the directory holding `hostPath` and the entry's name in it (nullptr
// when that directory has no listing).
DirListing* ListingOf(const std::string& hostPath, std::string& dir, std::string& name) {
  SplitHost(hostPath, dir, name);
  auto it = Listings().find(dir);
  return it == Listings().end() ? nullptr : &it->second;
}

void AddName(DirListing& l, const std::string& name) {
  std::vector<std::string>& names = l.byUpper[UpperAscii(name)];
  if (std::find(names.begin(), names.end(), name) == names.end()) {
    names.insert(std::upper_bound(names.begin(), names.end(), name), name);
  }
}

void RemoveName(DirListing& l, const std::string& name) {
  auto names = l.byUpper.find(UpperAscii(name));
  if (names != l.byUpper.end()) {
    std::erase(names->second, name);
    if (names->second.empty()) l.byUpper.erase(names);
  }
}

}  // namespace

void NoteEntryAdded(const std::string& hostPath) {
  std::string dir, name;
  if (DirListing* l = ListingOf(hostPath, dir, name)) {
    AddName(*l, name);
    Restamp(dir, *l);
  }
}

void NoteEntryRemoved(const std::string& hostPath) {
  Listings().erase(hostPath);   // a directory that went
  std::string dir, name;
  if (DirListing* l = ListingOf(hostPath, dir, name)) {
    RemoveName(*l, name);
    Restamp(dir, *l);
  }
}

void NoteEntryRenamed(const std::string& from, const std::string& to) {
  Listings().erase(from);   // a directory that moved
  std::string fromDir, fromName, toDir, toName;
  DirListing* source = ListingOf(from, fromDir, fromName);
  if (source != nullptr) RemoveName(*source, fromName);
  DirListing* target = ListingOf(to, toDir, toName);
  if (target != nullptr) AddName(*target, toName);
  // One new stamp per directory changed.
  if (source != nullptr) Restamp(fromDir, *source);
  if (target != nullptr && toDir != fromDir) Restamp(toDir, *target);
}

DriveTable& Drives() {
  if (!Configured()) {
    const char* driveMap = std::getenv("LETTRIUM_DRIVES");
    EnvironmentError() = Configure(driveMap != nullptr ? driveMap : "");
    if (EnvironmentError() != kErrNone) (void)Configure("");
  }
  return Table();
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

}  // namespace detail

bool IsReservedDeviceName(std::string_view component) {
  const std::string name = detail::UpperAscii(component.substr(0, component.find_first_of(".:")));
  for (std::string_view d : {"CON", "PRN", "AUX", "NUL", "CLOCK$"}) {
    if (name == d) return true;
  }
  return name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) &&
         name[3] >= '1' && name[3] <= '9';
}

namespace detail {

DeviceKind DeviceOf(std::string_view component, int& port) {
  port = 0;
  if (!IsReservedDeviceName(component)) return DeviceKind::kNone;
  const std::string name = UpperAscii(component.substr(0, component.find_first_of(".:")));
  if (name == "NUL") return DeviceKind::kNul;
  if (name == "CON") return DeviceKind::kCon;
  if (name == "AUX") return DeviceKind::kAux;
  if (name == "PRN" || name == "LPT1") return DeviceKind::kPrinter;
  if (name == "LPT2" || name == "LPT3") {
    port = name[3] - '1';
    return DeviceKind::kPrinter;
  }
  return DeviceKind::kNone;
}

SplitPath Split(std::string_view path) {
  DriveTable& t = Drives();
  SplitPath out;
  out.drive = t.currentDrive;
  if (path.size() >= 2 && IsLetter(path[0]) && path[1] == ':') {
    out.drive = static_cast<std::uint8_t>(UpperAscii(path[0]) - 'A');
    path.remove_prefix(2);
  }
  if (path.empty() || !IsSeparator(path[0])) {
    // Relative: from the drive's current directory.
    const std::string& cur = t.currentDirs[out.drive];
    std::size_t i = 1;
    while (i < cur.size()) {
      std::size_t j = cur.find('\\', i);
      if (j == std::string::npos) j = cur.size();
      if (j > i) out.components.push_back(cur.substr(i, j - i));
      i = j + 1;
    }
  }
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && IsSeparator(path[i])) ++i;
    std::size_t j = i;
    while (j < path.size() && !IsSeparator(path[j])) ++j;
    std::string_view part = path.substr(i, j - i);
    if (part == "..") {
      if (!out.components.empty()) out.components.pop_back();
    } else if (!part.empty() && part != ".") {
      // "NAME." is NAME without an extension, as DOS reads it.
      while (part.size() > 1 && part.back() == '.') part.remove_suffix(1);
      out.components.emplace_back(part);
    }
    i = j;
  }
  return out;
}

std::string JoinDos(std::uint8_t drive, const std::vector<std::string>& components) {
  std::string out;
  out += static_cast<char>('A' + drive);
  out += ":\\";
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) out += '\\';
    out += components[i];
  }
  return out;
}

std::string JoinHost(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::uint8_t AttributesOf(const std::string& name, const HostStat& st) {
  std::uint8_t a = st.isDir ? kAttrDirectory : kAttrArchive;
  if (st.readOnly && !st.isDir) a |= kAttrReadOnly;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= kAttrHidden;
  return a;
}

}  // namespace detail

using namespace detail;

DosError ConfigureDrives(std::string_view driveMap) { return Configure(driveMap); }

DosError DriveMapError() {
  (void)Drives();
  return EnvironmentError();
}

bool IsDriveMapped(char letter) {
  const char up = UpperAscii(letter);
  return up >= 'A' && up <= 'Z' && !Drives().roots[static_cast<std::size_t>(up - 'A')].empty();
}

std::string DriveHostRoot(char letter) {
  return IsDriveMapped(letter) ? Drives().roots[static_cast<std::size_t>(UpperAscii(letter) - 'A')]
                               : std::string();
}

std::string MappedDrives() {
  std::string out;
  for (std::size_t d = 0; d < 26; ++d) {
    if (!Drives().roots[d].empty()) out += static_cast<char>('A' + d);
  }
  return out;
}

std::uint8_t GetCurrentDrive() { return Drives().currentDrive; }

std::uint8_t SetCurrentDrive(std::uint8_t drive) {
  DriveTable& t = Drives();
  if (drive < 26 && !t.roots[drive].empty()) t.currentDrive = drive;
  return 26;
}

std::string FExpand(std::string_view path) {
  const SplitPath sp = Split(path);
  return UpperAscii(JoinDos(sp.drive, sp.components));
}

DosError ResolvePath(std::string_view dosPath, ResolvedPath& out) {
  const SplitPath sp = Split(dosPath);
  ResolvedPath r;
  r.dosPath = UpperAscii(JoinDos(sp.drive, sp.components));
  if (!sp.components.empty() &&
      (r.device = DeviceOf(sp.components.back(), r.devicePort)) != DeviceKind::kNone) {
    r.isDevice = true;
    r.exists = true;
    out = r;
    return kErrNone;
  }
  const std::string& root = Drives().roots[sp.drive];
  if (root.empty()) return kErrInvalidDrive;
  if (r.dosPath.size() > kMaxPathLen) return kErrPathNotFound;
  for (std::size_t i = 0; i < sp.components.size(); ++i) {
    if (HasBadChar(sp.components[i])) {
      return i + 1 < sp.components.size() ? kErrPathNotFound : kErrFileNotFound;
    }
  }
  std::string host = root;
  HostStat st;
  if (sp.components.empty()) {
    if (Host().Stat(root, st) != kErrNone || !st.isDir) return kErrPathNotFound;
    r.hostPath = root;
    r.exists = true;
    r.isDir = true;
    out = r;
    return kErrNone;
  }
  bool dirIsThere = false;
  HostStat dirStat;                     // the stat of `host`, once a component gave it
  const HostStat* knownDir = nullptr;
  for (std::size_t i = 0; i + 1 < sp.components.size(); ++i) {
    std::string found;
    if (!FindNoCase(host, sp.components[i], /*wantDir=*/true, knownDir, found, st, dirIsThere)) {
      return kErrPathNotFound;
    }
    host = JoinHost(host, found);
    dirStat = st;
    knownDir = &dirStat;
  }
  std::string found;
  if (FindNoCase(host, sp.components.back(), /*wantDir=*/false, knownDir, found, st, dirIsThere)) {
    r.hostPath = JoinHost(host, found);
    r.exists = true;
    r.isDir = st.isDir;
  } else {
    if (!dirIsThere) return kErrPathNotFound;
    r.hostPath = JoinHost(host, sp.components.back());
  }
  out = r;
  return kErrNone;
}

DosError HostPathToDos(std::string_view hostPath, std::string& dosPath) {
  std::string abs(hostPath);
  if (abs.empty() || abs[0] != '/') abs = Host().CurrentDir() + "/" + abs;
  abs = NormalizeHost(abs);
  const DriveTable& t = Drives();
  int best = -1;
  std::size_t bestLen = 0;
  for (int d = 0; d < 26; ++d) {
    const std::string& root = t.roots[static_cast<std::size_t>(d)];
    if (root.empty()) continue;
    const bool holds = root == "/" || abs == root ||
                       (abs.size() > root.size() && abs.compare(0, root.size(), root) == 0 &&
                        abs[root.size()] == '/');
    if (holds && (best < 0 || root.size() > bestLen)) {
      best = d;
      bestLen = root.size();
    }
  }
  if (best < 0) return kErrInvalidDrive;
  std::string rest = abs.substr(t.roots[static_cast<std::size_t>(best)] == "/" ? 0 : bestLen);
  std::string out;
  out += static_cast<char>('A' + best);
  out += ':';
  for (char c : rest) out += c == '/' ? '\\' : UpperAscii(c);
  if (out.size() == 2) out += '\\';
  if (out.size() > kMaxPathLen) return kErrPathNotFound;
  dosPath = out;
  return kErrNone;
}

namespace {

bool MatchPart(std::string_view mask, std::string_view name) {
  std::size_t j = 0;
  for (char m : mask) {
    if (m == '*') return true;
    if (j < name.size()) {
      if (m != '?' && UpperAscii(m) != UpperAscii(name[j])) return false;
      ++j;
    } else if (m != '?') {
      return false;
    }
  }
  return j == name.size();
}

void SplitExt(std::string_view s, std::string_view& base, std::string_view& ext) {
  if (s == "." || s == "..") {   // the directory entries have no extension
    base = s;
    ext = {};
    return;
  }
  const std::size_t dot = s.rfind('.');
  base = dot == std::string_view::npos ? s : s.substr(0, dot);
  ext = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
}

}  // namespace

bool MatchMask(std::string_view mask, std::string_view name) {
  std::string_view mb, me, nb, ne;
  SplitExt(mask, mb, me);
  SplitExt(name, nb, ne);
  return MatchPart(mb, nb) && MatchPart(me, ne);
}

}  // namespace lettrium::dos
