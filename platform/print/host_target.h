// platform/print/host_target.h: the host end of a printer port (a file, a device or a command).
//
// Only printer_posix.cpp knows the host; printer.cpp keeps the port's status rules over it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

namespace lettrium::print {

enum class WriteResult { kDelivered, kFailed, kTimedOut };

// One open target for one print run. Closing it is the end of the run.
class HostTarget {
 public:
  HostTarget() = default;
  HostTarget(const HostTarget&) = delete;
  HostTarget& operator=(const HostTarget&) = delete;
  virtual ~HostTarget() = default;     // closes without waiting for anything (see Close)
  virtual WriteResult Write(std::uint8_t ch) = 0;
  // Closes the target: a file is closed, a command's input is closed and its exit waited for
  // (at most the wait limit, then its process group is stopped). True when all went well.
  virtual bool Close() = 0;
};

struct CommandLimits {
  std::chrono::milliseconds write{30000};
  std::chrono::milliseconds wait{30000};
};

// `setting` is the port's setting (LETTRIUM_LPTn): "|command" or a path ("~" at its start is $HOME).
// Returns nullptr when the path cannot be opened or the command cannot be started.
std::unique_ptr<HostTarget> OpenHostTarget(std::string_view setting, const CommandLimits& limits);

}  // namespace lettrium::print
