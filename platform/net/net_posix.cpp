// platform/net/net_posix.cpp: the host's name and the process id, from POSIX.
#include "platform/net/net.h"

#include <unistd.h>

namespace lettrium::net {

std::string HostName() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return {};
  return host;
}

long ProcessId() { return static_cast<long>(::getpid()); }

}  // namespace lettrium::net
