// platform/net/net.h: the network services the record engine's lock drivers stand on.
//
// MS-Net compatible networks lock byte ranges of an open file with DOS function 5Ch; NetWare
// logs and locks a physical record (and clears it) through its shell or its DOS requester.
// On this host both are the DOS world's record locks (platform/dos: exclusive, never waiting,
// carried by the host's open-file-description locks, also across NFS and SMB mounts), so a
// NetWare station and an MS-Net station lock the same bytes in the same way.
//
// The NetWare unit is set up once (NetUnitInit) and answers, as NetWare's services did, with a
// result word: 0 success; 0x7F03 no NetWare; 0x8100 + completion code for the shell's lock
// calls, 0x8900 + completion code for the requester's NCP requests; 0x8101 / 0x8801 the
// connection (here: the handle) is not valid. Completion code 0xFF: another station holds an
// overlapping record. Real-mode transfer buffers and DPMI calls have no part on this host.
//
// Station identity: where a DOS machine name or a NetWare connection number named a station,
// StationName gives the host name and the process id.
//
// No threads; the unit's state is process-global.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos/dos.h"

namespace lettrium::net {

// ---- MS-Net ----------------------------------------------------------------------------------

// DOS 3.10 or later, and either the sharing support answers a lock of 0 bytes at offset 0 of
// handle 0 with an error other than 1 (invalid function), or a drive 1..26 is remote.
bool MsNetPresent();
// 5C00h / 5C01h on [offset, offset + length): 0 or a DOS error (33: another lock overlaps).
dos::DosError MsNetLock(dos::Handle h, std::uint32_t offset, std::uint32_t length);
dos::DosError MsNetUnlock(dos::Handle h, std::uint32_t offset, std::uint32_t length);

// ---- NetWare ---------------------------------------------------------------------------------

enum class NetWareMode : std::uint8_t { kNone = 0, kShell = 1, kRequester = 2 };

inline constexpr std::uint16_t kNwOk = 0;
inline constexpr std::uint16_t kNwNotPresent = 0x7F03;
inline constexpr std::uint16_t kNwShellBase = 0x8100;
inline constexpr std::uint16_t kNwNcpBase = 0x8900;
inline constexpr std::uint16_t kNwShellBadConnection = 0x8101;
inline constexpr std::uint16_t kNwRequesterBadConnection = 0x8801;
inline constexpr std::uint8_t kNwRecordLocked = 0xFF;

// Detection, requester before shell. The host's locks serve as the requester; a test may
// pretend another outcome with ScopedNetWare. Returns 0 or 0x7F03.
std::uint16_t NetUnitInit();
NetWareMode NetWareShellMode();
std::uint16_t NetWareVersion();   // 0: no NetWare

// Logs and locks [offset, offset + length) of the file exclusively; while another station
// holds an overlapping record it retries for `timeoutTicks` clock ticks (0: one try).
std::uint16_t NetWareLockRecord(dos::Handle h, std::uint32_t offset, std::uint32_t length,
                                std::uint16_t timeoutTicks);
// Clears (unlocks and forgets) a record locked before.
std::uint16_t NetWareClearRecord(dos::Handle h, std::uint32_t offset, std::uint32_t length);
// The NetWare function that gives a result: lock 0x1A01 (requester) / 0xBC01 (shell), clear
// 0x1E00 / 0xBE00.
std::uint16_t NetWareLockFunction();
std::uint16_t NetWareClearFunction();

// Tests: the unit answers as if it had found `mode` (version 0 with kNone) until the end of
// the scope.
class ScopedNetWare {
 public:
  explicit ScopedNetWare(NetWareMode mode);
  ~ScopedNetWare();
  ScopedNetWare(const ScopedNetWare&) = delete;
  ScopedNetWare& operator=(const ScopedNetWare&) = delete;

 private:
  NetWareMode previousMode_;
  std::uint16_t previousVersion_;
  bool previousDone_;
};

// ---- Stations --------------------------------------------------------------------------------

// "host:pid", the host name cut to 32 characters ("localhost" when the host has no name).
std::string StationName();
// A seed for this station's random waits: differs between processes started at once.
std::uint32_t StationSeed();

// The host's answers behind the two above (net_posix.cpp).
std::string HostName();   // empty when the host gives none
long ProcessId();

}  // namespace lettrium::net
