// platform/dos/dos.h: the DOS world: drives, paths, handles, find, locks, dates, environment.
//
// The program above sees DOS as its int 21h services showed it; each routine here names the
// service it stands for. Every call returns 0 or a DOS error code (the constants below);
// on failure its out-parameters are unchanged and nothing on disk has changed.
//
// Drives. LETTRIUM_DRIVES maps drive letters to host directories ("C=/home/me/dos;A=/mnt/a");
// without it C: is the host root "/", so every host file is reachable (/home/me/x.qwk is
// C:\HOME\ME\X.QWK). The current drive at start is the one holding the host's working
// directory (else C:, else the first mapped drive); each drive keeps its own current
// directory, "\" at start except on the drive holding the host's working directory.
//
// DOS paths. "\" and "/" both separate; a leading "X:" names the drive; "." and ".." fold,
// and ".." at a drive's root stays there, so no path ever leaves a drive's host directory
// (symbolic links on the host are followed: they are the host's own business). A name's
// trailing dots go ("NAME." is NAME), as DOS reads them.
// The full path (drive, colon, backslash and the rest) may hold at most kMaxPathLen (79)
// characters: a longer one gives 3. A drive with no mapping gives 15. Each component is
// found on the host without regard to case (an exact match wins over others); a missing
// directory component gives 3, a missing last component 2. A new file or directory gets
// the name as given. Wildcards (* ?) outside FindFirst, control characters (NUL included)
// and a colon past the drive give 3 in a directory, 2 in the name.
// Names are not cut to 8.3: host names of any length are reachable.
//
// Devices. A last component whose name part (before any "." or ":") is NUL, CON, PRN, AUX,
// LPT1, LPT2 or LPT3, in any directory and any case, opens as a character device, as DOS has
// them: NUL swallows writes and reads nothing, CON is the host's standard input and output,
// AUX behaves as NUL, PRN is LPT1, and LPTn write to the printer port registered with
// SetPrinterDevice (platform/print registers them); an unregistered port fails writes with
// 29 (write fault). Standard handles: 0 input, 1 output, 2 error output, 3 AUX, 4 PRN.
//
// Sharing (processes and locks). Open share modes are checked at open against every other
// open of the same file, in this or another process: deny all 10h, deny write 20h, deny read
// 30h, deny none 40h; a conflict gives 32 at once. Compatibility mode (00h, also what Create
// and CreateNew open with) and the sharing modes exclude each other, as under SHARE;
// compatibility-mode opens do not conflict among themselves, from whatever process.
// Record locks (LockRegion) are exclusive, on the real byte range, and never wait: a range
// that overlaps any lock held on the file, by this process (any handle) or another, gives 33;
// an unlock must name exactly a range locked through the same open file (a handle or its
// duplicates), else 33; the last close of an open file drops its locks. Locks are advisory:
// reads and writes of a range another process has locked are not refused.
// Both ride on the host's open-file-description byte-range locks (see host_files.h), which
// also work over NFS and SMB mounts.
//
// No threads. All state (handle table, drive map, current directories) is process-global.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/host_files.h"

namespace lettrium::dos {

// DOS error codes, as int 21h returns them in AX with the carry flag set.
inline constexpr DosError kErrNone = 0;
inline constexpr DosError kErrInvalidFunction = 1;
inline constexpr DosError kErrFileNotFound = 2;
inline constexpr DosError kErrPathNotFound = 3;
inline constexpr DosError kErrTooManyOpenFiles = 4;
inline constexpr DosError kErrAccessDenied = 5;
inline constexpr DosError kErrInvalidHandle = 6;
inline constexpr DosError kErrNotEnoughMemory = 8;
inline constexpr DosError kErrInvalidAccess = 12;
inline constexpr DosError kErrInvalidData = 13;
inline constexpr DosError kErrInvalidDrive = 15;
inline constexpr DosError kErrCurrentDirectory = 16;   // remove of a current directory
inline constexpr DosError kErrNotSameDevice = 17;      // rename across drives
inline constexpr DosError kErrNoMoreFiles = 18;
inline constexpr DosError kErrSeek = 25;
inline constexpr DosError kErrWriteFault = 29;
inline constexpr DosError kErrReadFault = 30;
inline constexpr DosError kErrGeneralFailure = 31;
inline constexpr DosError kErrSharingViolation = 32;
inline constexpr DosError kErrLockViolation = 33;
inline constexpr DosError kErrFileExists = 80;
inline constexpr DosError kErrInvalidParameter = 87;

inline constexpr std::size_t kMaxPathLen = 79;   // characters of a full DOS path

// File attributes (43h, 4Eh).
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;    // host names that begin with "."
inline constexpr std::uint8_t kAttrSystem = 0x04;    // never set on the host
inline constexpr std::uint8_t kAttrVolume = 0x08;    // no volume labels: such searches find nothing
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;   // every file has it
inline constexpr std::uint8_t kAttrAnyFile = 0x3F;

// The open-mode byte of 3Dh: access in bits 0-2, share mode in bits 4-6, 80h no-inherit.
inline constexpr std::uint8_t kOpenRead = 0x00;
inline constexpr std::uint8_t kOpenWrite = 0x01;
inline constexpr std::uint8_t kOpenReadWrite = 0x02;
inline constexpr std::uint8_t kShareCompat = 0x00;
inline constexpr std::uint8_t kShareDenyAll = 0x10;
inline constexpr std::uint8_t kShareDenyWrite = 0x20;
inline constexpr std::uint8_t kShareDenyRead = 0x30;
inline constexpr std::uint8_t kShareDenyNone = 0x40;
inline constexpr std::uint8_t kOpenNoInherit = 0x80;   // accepted; there are no child processes

using Handle = std::uint16_t;
inline constexpr Handle kStdIn = 0, kStdOut = 1, kStdErr = 2, kStdAux = 3, kStdPrn = 4;

enum class SeekFrom : std::uint8_t { kStart = 0, kCurrent = 1, kEnd = 2 };   // AL of 42h

// ---- Drives (LETTRIUM_DRIVES) -------------------------------------------------------------

// Sets the drive map from a text in the form of LETTRIUM_DRIVES (an empty one: C: = "/"),
// resets every current directory and the current drive as at start, and closes nothing.
// Read from the environment on first use unless set before. Host directories must be
// absolute; a malformed entry gives 87 and leaves the map as it was.
DosError ConfigureDrives(std::string_view driveMap);
// 87 when LETTRIUM_DRIVES was malformed and the default map (C: = "/") is in use instead,
// so that the program can say so; else 0.
DosError DriveMapError();
bool IsDriveMapped(char letter);            // any case
std::string DriveHostRoot(char letter);     // "" when not mapped
std::string MappedDrives();                 // the mapped letters in order, such as "AC"

// 19h / 0Eh: drive numbers from 0 (A:). SetCurrentDrive ignores an unmapped drive (as DOS
// does) and returns the number of drive letters (26).
std::uint8_t GetCurrentDrive();
std::uint8_t SetCurrentDrive(std::uint8_t drive);

// ---- Paths ---------------------------------------------------------------------------------

// The full DOS form of `path`: drive and current directory added, "." and ".." folded,
// separators made "\", letters upper-cased; touches no host file. An unmapped drive's
// current directory counts as its root. No limit is applied.
std::string FExpand(std::string_view path);

// The devices this DOS world opens by name.
enum class DeviceKind : std::uint8_t { kNone, kNul, kCon, kAux, kPrinter };

// True when DOS takes the name part of `component` (before its first "." or ":") as a device,
// whatever the letter case: CON, PRN, AUX, NUL, CLOCK$, COM1..COM9, LPT1..LPT9. A file can never
// be given such a name; only some of them are devices this world opens (DeviceKind).
bool IsReservedDeviceName(std::string_view component);

// A resolved DOS path (see the file comment for the rules).
struct ResolvedPath {
  std::string dosPath;       // full, upper-case, as FExpand gives it
  std::string hostPath;      // host names as found; the last as given when it does not exist
  bool exists = false;       // the last component exists on the host
  bool isDir = false;
  bool isDevice = false;     // a DOS device name; hostPath is then empty
  DeviceKind device = DeviceKind::kNone;
  int devicePort = 0;        // kPrinter: the port, 0..2
};
DosError ResolvePath(std::string_view dosPath, ResolvedPath& out);

// A host path (relative to the host's working directory) in DOS form, upper-cased, on the
// drive whose mapped directory holds it most closely. 15 when no drive holds it, 3 when the
// DOS form exceeds kMaxPathLen.
DosError HostPathToDos(std::string_view hostPath, std::string& dosPath);

// Whether `name` (a bare name, no directory) matches the DOS mask `mask`: both split at their
// last "." into name and extension; in each part "?" matches one character (or nothing at
// the end), "*" the rest of that part (what follows a "*" in a part is ignored); "*.*" and
// "*" match names without extension; letters compare without regard to case.
bool MatchMask(std::string_view mask, std::string_view name);

// ---- Files ---------------------------------------------------------------------------------

// 3Ch: creates or truncates `path`, opened read-write in compatibility mode; `attributes`
// may set read-only (it applies after the handle is closed, as DOS has it). Existing
// read-only file or directory: 5.
DosError Create(std::string_view path, std::uint8_t attributes, Handle& out);
// 5Bh: as Create, but an existing file gives 80.
DosError CreateNew(std::string_view path, std::uint8_t attributes, Handle& out);
// No DOS service of its own: as CreateNew, for a file no other open can know of yet (one made
// in a directory of the caller's own): the open takes no sharing bytes, so it refuses no other
// open of the file and costs no lock calls.
DosError CreateNewUnshared(std::string_view path, std::uint8_t attributes, Handle& out);
// 3Dh with the open-mode byte above. Access above 2 or share mode above 40h: 12; a
// directory or, for writing, a read-only file: 5; share conflict: 32; no free handle: 4.
DosError Open(std::string_view path, std::uint8_t mode, Handle& out);
// 3Eh. The last close of an open file drops its locks; closing a duplicate while the file
// stays open writes it to disk first, as DOS writes the buffers of a closed handle.
DosError Close(Handle h);
// No DOS service of its own: Close(h), then a Delete of `to` (when it stands) and a Rename
// of the file to `to`, all as one step, so that no moment passes with neither file under `to`
// and the file gets its new name only once it was closed whole. The handle is closed in every
// case. Errors: those the three would give (`to` read-only or a directory 5, the file or `to`
// open elsewhere 32, other drive 17 ...), with `closeFailed` set when the close itself failed;
// the file is then left under its old name. A device handle: 5.
DosError CloseAndReplace(Handle h, std::string_view to, bool& closeFailed);
// 3Fh at the handle's position, which then moves by the bytes read; fewer at end of file.
DosError Read(Handle h, std::span<std::uint8_t> into, std::size_t& bytesRead);
// 40h at the handle's position. An empty `from` cuts or extends the file to the position.
// A full disk gives a short count and no error, as DOS reports it.
DosError Write(Handle h, std::span<const std::uint8_t> from, std::size_t& bytesWritten);
// 42h. A position before the start gives 25 and leaves the position as it was; past the end
// is allowed (a later write extends the file).
DosError Seek(Handle h, std::int64_t offset, SeekFrom from, std::uint32_t& position);
// 68h: returns once the file's data is on the disk.
DosError Commit(Handle h);
// 45h: a second handle on the same open file (shared position, locks and share mode).
DosError Duplicate(Handle h, Handle& out);
// 46h: makes `target` a duplicate of `h`, closing what `target` was first.
DosError ForceDuplicate(Handle h, Handle target);
// 67h: the number of handles the process may hold (DOS default 20; ours starts at 255).
// Fewer than the handles in use, or more than 65,535: 8.
DosError SetHandleCount(std::uint32_t count);

// 41h. Read-only file or directory: 5; a device: 5; a file that is open (any handle of any
// process): 32.
DosError Delete(std::string_view path);
// 56h: renames or moves a file, or renames a directory, on one drive. Target exists: 5;
// other drive: 17; an open file: 32.
DosError Rename(std::string_view from, std::string_view to);
// 43h. Only the read-only bit is kept on the host (owner write permission); hidden, system
// and archive requests are accepted and not kept; directory or volume bits: 5.
DosError GetAttributes(std::string_view path, std::uint8_t& attributes);
DosError SetAttributes(std::string_view path, std::uint8_t attributes);
// Gives the file `to` the host permissions of the file `from` (a copied program stays
// executable); what no DOS attribute carries. Either missing: 2; a device: 5.
DosError CopyHostPermissions(std::string_view from, std::string_view to);

// 57h: the file's date and time in DOS packed form (local time; see PackDosDateTime).
DosError GetFileTime(Handle h, std::uint16_t& time, std::uint16_t& date);
DosError SetFileTime(Handle h, std::uint16_t time, std::uint16_t date);

// ---- Directories ---------------------------------------------------------------------------

DosError MakeDir(std::string_view path);     // 39h; exists: 5
DosError RemoveDir(std::string_view path);   // 3Ah; not empty or root: 5; current dir: 16
DosError ChangeDir(std::string_view path);   // 3Bh; the named drive's current directory only
// 47h: the current directory of `drive` (0 the current drive, 1 A:) without drive and
// leading backslash ("" at the root), upper-case.
DosError GetCurrentDir(std::uint8_t drive, std::string& dir);

// 4Eh / 4Fh. Normal files always match; hidden, system and directory entries only when
// `attributes` holds their bit; "." and ".." appear for directory searches below a root.
// No match: 18; a missing directory: 3. Names are the host's, as they are.
struct FindData {
  std::uint8_t attributes = 0;
  std::uint16_t time = 0;       // DOS packed
  std::uint16_t date = 0;
  std::uint32_t size = 0;       // bytes, capped at 4 GiB - 1
  std::string name;

  struct Entry { std::uint8_t attributes; std::uint16_t time, date; std::uint32_t size;
                 std::string name; };
  std::vector<Entry> matches;   // the search's state: every match, taken in order
  std::size_t next = 0;
};
DosError FindFirst(std::string_view mask, std::uint8_t attributes, FindData& data);
DosError FindNext(FindData& data);

// ---- Locks, devices, network ---------------------------------------------------------------

// 5Ch function 0 / 1 on [offset, offset + length). Length 0: 87, on any handle (so a
// 0-byte lock of handle 0 answers other than 1, which is how sharing support shows);
// a device: 1.
DosError LockRegion(Handle h, std::uint32_t offset, std::uint32_t length);
DosError UnlockRegion(Handle h, std::uint32_t offset, std::uint32_t length);
// 4409h: whether the drive (0 the current drive, 1 A:) is on a network file system
// (NFS, SMB/CIFS ...). Unmapped drive: 15.
DosError IsDriveRemote(std::uint8_t drive, bool& remote);
// 440Bh: the sharing retry count and pause. Conflicts never wait here; answers success.
DosError SetShareRetry(std::uint16_t retries, std::uint16_t pause);
// 4400h: device information word. Devices: 80h plus 01h (console input), 02h (console
// output), 04h (NUL), 40h (not at end of input); files: the drive number (0 A:) plus 40h
// while the file has not been written.
DosError GetDeviceInfo(Handle h, std::uint16_t& info);
// 4407h: whether the handle is ready for output (FFh in DOS). Files and NUL always are;
// a printer when its status byte has no paper-out, I/O error or time-out bit.
DosError OutputReady(Handle h, bool& ready);

// 36h: free space of `drive` (0 the current drive, 1 A:), in DOS's units (sectors of 512
// bytes, 64 per cluster; counts capped at 65,535) and in bytes. Unmapped drive: 15.
struct DiskFree {
  std::uint16_t sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
  std::uint64_t freeBytes = 0, totalBytes = 0;
};
DosError GetDiskFree(std::uint8_t drive, DiskFree& out);

// Printer ports LPT1..LPT3 (port 0..2); PRN and handle 4 are port 0. The registry does not
// own the devices: platform/print registers them at start and removes them (nullptr) before
// they go.
class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Writes the bytes; returns 0 or a DOS error code, with `written` the bytes delivered.
  virtual DosError Write(std::span<const std::uint8_t> from, std::size_t& written) = 0;
  // The INT 17h status byte (80h not busy, 20h out of paper, 10h selected, 08h I/O error,
  // 01h time-out).
  virtual std::uint8_t Status() = 0;
};
void SetPrinterDevice(int port, PrinterPort* device);
PrinterPort* PrinterDevice(int port);   // nullptr when none is registered

// ---- System --------------------------------------------------------------------------------

// 30h: AL major, AH minor. We answer DOS 6.22 (0x1606): every service above is there.
std::uint16_t DosVersion();

// 2Ah / 2Ch: local date and time from rtl::Clock(). dayOfWeek 0 Sunday; hundredths 0..99.
struct DosDate { std::uint16_t year; std::uint8_t month, day, dayOfWeek; };
struct DosTime { std::uint8_t hour, minute, second, hundredths; };
DosDate GetDate();
DosTime GetTime();

// The DOS packed forms: date = (year - 1980) << 9 | month << 5 | day,
// time = hour << 11 | minute << 5 | second / 2. Years outside 1980..2107 are clamped.
struct DateTime { std::uint16_t year; std::uint8_t month, day, hour, minute, second; };
void PackDosDateTime(const DateTime& dt, std::uint16_t& time, std::uint16_t& date);
DateTime UnpackDosDateTime(std::uint16_t time, std::uint16_t date);
// Host seconds since 1970 (UTC) to and from local DOS packed date and time.
void HostTimeToDos(std::int64_t hostTime, std::uint16_t& time, std::uint16_t& date);
std::int64_t DosTimeToHost(std::uint16_t time, std::uint16_t date);

// The environment: the value of `name` (compared exactly; DOS names are upper case), "" when
// it is not set.
std::string GetEnv(std::string_view name);

// The command line: main passes its arguments once. ParamStr(0) is the program file's full
// DOS path ("" when no drive holds it); ParamStr(i) for 1 <= i <= ParamCount() the i-th
// argument as given; "" beyond.
void SetCommandLine(int argc, const char* const* argv);
int ParamCount();
std::string ParamStr(int index);

}  // namespace lettrium::dos
