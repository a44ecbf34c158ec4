// engine/lock_driver.h: the lock driver that carries the engine's file-region locks.
//
// Network type 0: none (every lock and unlock succeeds, no station count); 1: Novell NetWare
// (physical record log and clear); 2: MS-Net compatible (DOS function 5Ch). IsamInit chooses
// the driver once; a choice that fails leaves the engine without one (10310).
//
// Lock(offset, length, file, time-out, delay) tries until it succeeds or the delays it has
// waited reach the time-out (0: one try), waiting `delay` ms between tries; NetWare is asked
// with a time-out of 0 and the engine polls, so that no call waits in clock ticks. A failure
// records the first DOS (or NetWare) error and its function (5C00h / 5C01h; 1A01h, BC01h,
// 1E00h, BE00h).
//
// The waits between tries are counted (IsamLockWaitedMs) and end early, the lock failing, when
// a caller's IsamLockWaitBound is spent (engine/isam.h): a caller's retry rule then decides.
#pragma once

#include <cstdint>

#include "engine/dos_file.h"
#include "engine/isam_error.h"

namespace lettrium::engine {

inline constexpr int kNetworkStations = 50;

// 10310 when the type is unknown or its network is missing.
IsamCode ChooseLockDriver(std::uint8_t networkType);
std::uint8_t LockDriverType();
// 50 with a network driver, 0 without.
int DriverStationCount();

bool DriverLock(const DosFileRec& file, std::uint32_t offset, std::uint32_t length, std::int32_t timeoutMs,
                std::int32_t delayMs);
bool DriverUnlock(const DosFileRec& file, std::uint32_t offset, std::uint32_t length);
bool DriverCheck();

}  // namespace lettrium::engine
