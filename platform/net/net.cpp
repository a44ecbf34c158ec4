// platform/net/net.cpp: MS-Net and NetWare record locks on the DOS world's locks.
#include "platform/net/net.h"

#include <cstdio>

#include "platform/rtl/clock.h"

namespace lettrium::net {

namespace {

// The version the host's requester reports (major.minor as NetWare packed it).
constexpr std::uint16_t kHostRequesterVersion = 0x0100;
// Serves both as the length of one tick in the timeout and as the pause between lock attempts, so
// a timeout of 18 ticks becomes 990 ms.
constexpr std::uint32_t kMsPerTick = 55;

// The three values change together. `mode` and `version` mean nothing until `detected` is true, so
// the public NetWare calls go through Detect or NetUnitInit before reading them.
bool detected = false;
NetWareMode mode = NetWareMode::kNone;
std::uint16_t version = 0;

void Detect() {
  if (detected) return;
  NetUnitInit();
}

// Any mode but the shell gets the requester's base, so callers must turn kNone away first.
std::uint16_t Base() { return mode == NetWareMode::kShell ? kNwShellBase : kNwNcpBase; }
std::uint16_t BadConnection() {
  return mode == NetWareMode::kShell ? kNwShellBadConnection : kNwRequesterBadConnection;
}

// A DOS answer as a NetWare result: an overlapping lock is completion code 0xFF, a handle that
// names no open file a connection that is not valid.
std::uint16_t FromDos(dos::DosError e) {
  if (e == dos::kErrNone) return kNwOk;
  // Tested before the general case because the requester's code 0x8801 lies outside its 0x8900
  // base and could not be formed by adding to Base().
  if (e == dos::kErrInvalidHandle || e == dos::kErrInvalidFunction) return BadConnection();
  if (e == dos::kErrLockViolation) return static_cast<std::uint16_t>(Base() + kNwRecordLocked);
  // Other errors keep their low byte as completion code: DOS error 5 gives 0x8905 under the
  // requester, 0x8105 under the shell.
  return static_cast<std::uint16_t>(Base() + (e & 0xFF));
}

}  // namespace

bool MsNetPresent() {
  const std::uint16_t v = dos::DosVersion();   // AL major, AH minor
  // Version 3.10 arrives as 0x0A03, giving major 3 and minor 10, which just passes.
  const unsigned major = v & 0xFF, minor = v >> 8;
  if (major < 3 || (major == 3 && minor < 10)) return false;
  const dos::DosError probe = dos::LockRegion(0, 0, 0);
  if (probe != dos::kErrNone && probe != dos::kErrInvalidFunction) return true;
  for (std::uint8_t drive = 1; drive <= 26; ++drive) {
    bool remote = false;
    if (dos::IsDriveRemote(drive, remote) == dos::kErrNone && remote) return true;
  }
  return false;
}

dos::DosError MsNetLock(dos::Handle h, std::uint32_t offset, std::uint32_t length) {
  return dos::LockRegion(h, offset, length);
}

dos::DosError MsNetUnlock(dos::Handle h, std::uint32_t offset, std::uint32_t length) {
  return dos::UnlockRegion(h, offset, length);
}

std::uint16_t NetUnitInit() {
  // A mode forced by ScopedNetWare also sets `detected`, so a later call here leaves it alone and
  // reports it.
  if (!detected) {
    detected = true;
    mode = NetWareMode::kRequester;
    version = kHostRequesterVersion;
  }
  return mode == NetWareMode::kNone ? kNwNotPresent : kNwOk;
}

NetWareMode NetWareShellMode() {
  Detect();
  return mode;
}

std::uint16_t NetWareVersion() {
  Detect();
  return version;
}

std::uint16_t NetWareLockRecord(dos::Handle h, std::uint32_t offset, std::uint32_t length,
                                std::uint16_t timeoutTicks) {
  Detect();
  if (mode == NetWareMode::kNone) return kNwNotPresent;
  // Start and elapsed time come from the replaceable clock that Delay also uses. While a record
  // stays locked, the loop ends only if that clock moves forward.
  const std::uint64_t start = rtl::Clock().MonotonicMs();
  const std::uint64_t limit = static_cast<std::uint64_t>(timeoutTicks) * kMsPerTick;
  for (;;) {
    const std::uint16_t r = FromDos(dos::LockRegion(h, offset, length));
    if ((r & 0xFF) != kNwRecordLocked || r == kNwOk) return r;
    // The limit is checked after an attempt, so 0 ticks still tries once, and 2 ticks (110 ms)
    // tries at about 0, 55 and 110 ms.
    if (rtl::Clock().MonotonicMs() - start >= limit) return r;
    rtl::Delay(kMsPerTick);
  }
}

std::uint16_t NetWareClearRecord(dos::Handle h, std::uint32_t offset, std::uint32_t length) {
  Detect();
  if (mode == NetWareMode::kNone) return kNwNotPresent;
  return FromDos(dos::UnlockRegion(h, offset, length));
}

std::uint16_t NetWareLockFunction() {
  // With no NetWare at all, the requester's number is returned.
  return NetWareShellMode() == NetWareMode::kShell ? 0xBC01 : 0x1A01;
}

std::uint16_t NetWareClearFunction() {
  return NetWareShellMode() == NetWareMode::kShell ? 0xBE00 : 0x1E00;
}

// The old state is saved in the initialisers before the body overwrites it. Nested scopes must
// therefore end in reverse order.
ScopedNetWare::ScopedNetWare(NetWareMode m)
    : previousMode_(mode), previousVersion_(version), previousDone_(detected) {
  detected = true;
  mode = m;
  version = m == NetWareMode::kNone ? 0 : kHostRequesterVersion;
}

ScopedNetWare::~ScopedNetWare() {
  // Restoring this flag too lets detection still run later if it had not run before the scope.
  detected = previousDone_;
  mode = previousMode_;
  version = previousVersion_;
}

std::string StationName() {
  std::string name = HostName();
  if (name.empty()) name = "localhost";
  if (name.size() > 32) name.resize(32);
  return name + ":" + std::to_string(static_cast<long>(ProcessId()));
}

std::uint32_t StationSeed() {
  // Multiplying by an odd number modulo 2^32 keeps distinct 32-bit ids distinct, so processes
  // started in the same instant still get different seeds.
  return static_cast<std::uint32_t>(ProcessId()) * 2654435761u ^ rtl::MsSinceMidnight();
}

}  // namespace lettrium::net
