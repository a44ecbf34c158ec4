// tests/platform/dos/share_cases.h: one table of share-mode cases, run on every host.
#pragma once

#include <cstdint>

#include "platform/dos/dos.h"

namespace lettrium::dos::test {

// A file opened with `first` and, while that is open, with `second`.
struct ShareCase {
  std::uint8_t first, second;
  DosError error;   // what the second open gives
};

inline constexpr ShareCase kShareCases[] = {
    {kOpenReadWrite | kShareDenyNone, kOpenReadWrite | kShareDenyNone, 0},
    {kOpenReadWrite | kShareDenyAll, kOpenRead | kShareDenyNone, kErrSharingViolation},
    {kOpenRead | kShareDenyWrite, kOpenRead | kShareDenyNone, 0},
    {kOpenRead | kShareDenyWrite, kOpenReadWrite | kShareDenyNone, kErrSharingViolation},
    {kOpenRead | kShareDenyWrite, kOpenRead | kShareDenyWrite, 0},
    {kOpenWrite | kShareDenyRead, kOpenRead | kShareDenyNone, kErrSharingViolation},
    {kOpenWrite | kShareDenyRead, kOpenWrite | kShareDenyNone, 0},
    {kOpenReadWrite | kShareDenyNone, kOpenRead | kShareDenyWrite, kErrSharingViolation},
    {kOpenRead | kShareDenyNone, kOpenRead | kShareDenyAll, kErrSharingViolation},
    {kOpenRead | kShareCompat, kOpenReadWrite | kShareCompat, 0},
    {kOpenRead | kShareCompat, kOpenRead | kShareDenyNone, kErrSharingViolation},
    {kOpenReadWrite | kShareDenyNone, kOpenRead | kShareCompat, kErrSharingViolation},
};

}  // namespace lettrium::dos::test
