// engine/lock_driver.cpp: the three lock drivers.
#include "engine/lock_driver.h"

#include "engine/isam.h"
#include "platform/dos/dos.h"
#include "platform/net/net.h"

namespace lettrium::engine {

namespace {

constexpr std::uint16_t kFnLock = 0x5C00;
constexpr std::uint16_t kFnUnlock = 0x5C01;

std::uint8_t driver = 0;

// The drivers' waiting between tries: the total since the run began, and the bound in force
// (the total at which it is spent).
std::uint32_t waitedMs = 0;
bool bounded = false;
std::uint32_t boundEnd = 0;

// How long the next wait between tries may be: `delay`, shortened to what the bound has left
// (0: no further wait).
std::uint32_t AllowedWait(std::uint32_t delay) {
  if (!bounded) return delay;
  const std::uint32_t left = boundEnd - waitedMs;   // never past the end: waits stop there
  return delay < left ? delay : left;
}

void WaitBetweenTries(std::uint32_t ms) {
  IsamDelay(static_cast<std::int32_t>(ms));
  waitedMs += ms;
}

dos::Handle H(const DosFileRec& f) { return static_cast<dos::Handle>(f.handle); }

bool MsNetLock(const DosFileRec& f, std::uint32_t offset, std::uint32_t length, std::uint32_t timeout,
               std::uint32_t delay) {
  std::uint32_t elapsed = 0;
  for (;;) {
    elapsed += delay;
    const dos::DosError e = net::MsNetLock(H(f), offset, length);
    if (e == dos::kErrNone) return true;
    RecordDosError(e, kFnLock);
    if (elapsed >= timeout) return false;
    const std::uint32_t wait = AllowedWait(delay);
    if (wait == 0) return false;
    WaitBetweenTries(wait);
  }
}

bool NetWareLock(const DosFileRec& f, std::uint32_t offset, std::uint32_t length, std::uint32_t timeout,
                 std::uint32_t delay) {
  std::uint16_t r = net::NetWareLockRecord(H(f), offset, length, 0);
  if (r != net::kNwOk && (r & 0xFF) == net::kNwRecordLocked && timeout != 0) {
    for (std::uint32_t elapsed = delay; r != net::kNwOk && elapsed < timeout; elapsed += delay) {
      const std::uint32_t wait = AllowedWait(delay);
      if (wait == 0) break;
      WaitBetweenTries(wait);
      r = net::NetWareLockRecord(H(f), offset, length, 0);
    }
  }
  if (r == net::kNwOk) return true;
  RecordDosError(r, net::NetWareLockFunction());
  return false;
}

}  // namespace

IsamCode ChooseLockDriver(std::uint8_t networkType) {
  switch (networkType) {
    case 0:
      break;
    case 1:
      if (net::NetWareShellMode() == net::NetWareMode::kNone) return IsamCode::kNetInit;
      break;
    case 2:
      // One retry without a pause: a conflict comes back at once and the engine's own loop waits.
      if (dos::SetShareRetry(1, 0) != dos::kErrNone) return IsamCode::kNetInit;
      if (!net::MsNetPresent()) return IsamCode::kNetInit;
      break;
    default:
      return IsamCode::kNetInit;
  }
  driver = networkType;
  return IsamCode::kOk;
}

std::uint8_t LockDriverType() { return driver; }

int DriverStationCount() { return driver == 0 ? 0 : kNetworkStations; }

bool DriverLock(const DosFileRec& file, std::uint32_t offset, std::uint32_t length, std::int32_t timeoutMs,
                std::int32_t delayMs) {
  const std::uint32_t timeout = static_cast<std::uint32_t>(timeoutMs);
  const std::uint32_t delay = static_cast<std::uint32_t>(delayMs);
  switch (driver) {
    case 1: return NetWareLock(file, offset, length, timeout, delay);
    case 2: return MsNetLock(file, offset, length, timeout, delay);
    default: return true;
  }
}

bool DriverUnlock(const DosFileRec& file, std::uint32_t offset, std::uint32_t length) {
  switch (driver) {
    case 1: {
      const std::uint16_t r = net::NetWareClearRecord(H(file), offset, length);
      if (r != net::kNwOk) RecordDosError(r, net::NetWareClearFunction());
      return r == net::kNwOk;
    }
    case 2: {
      const dos::DosError e = net::MsNetUnlock(H(file), offset, length);
      if (e != dos::kErrNone) RecordDosError(e, kFnUnlock);
      return e == dos::kErrNone;
    }
    default:
      return true;
  }
}

bool DriverCheck() { return true; }

std::uint32_t IsamLockWaitedMs() { return waitedMs; }

IsamLockWaitBound::IsamLockWaitBound(std::int32_t ms)
    : wasBounded_(bounded), previousEnd_(boundEnd), start_(waitedMs) {
  const std::uint32_t end = waitedMs + static_cast<std::uint32_t>(ms < 0 ? 0 : ms);
  // An inner bound never outlasts the one around it.
  boundEnd = bounded && previousEnd_ - waitedMs < end - waitedMs ? previousEnd_ : end;
  bounded = true;
}

IsamLockWaitBound::~IsamLockWaitBound() {
  bounded = wasBounded_;
  boundEnd = previousEnd_;
}

std::int32_t IsamLockWaitBound::Waited() const { return static_cast<std::int32_t>(waitedMs - start_); }

}  // namespace lettrium::engine
