// tests/platform/dos/dos_station.cpp: a second station for the two-process tests.
//
// Reads one command a line from standard input and answers one line on standard output:
//   drives <drive map>           -> <error>
//   open <path> <mode in hex>    -> <error> <handle>
//   lock|unlock <h> <at> <len>   -> <error>
//   write <h> <text>             -> <error> <bytes>
//   close <h>                    -> <error>
//   status                       -> <drive map error> <mapped drives> <current drive letter>
//   quit                         (ends)
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/dos/dos.h"

using namespace lettrium::dos;

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    std::ostringstream out;
    if (cmd == "quit") return 0;
    if (cmd == "drives") {
      std::string driveMap;
      in >> driveMap;
      out << ConfigureDrives(driveMap);
    } else if (cmd == "open") {
      std::string path;
      unsigned mode = 0;
      in >> path >> std::hex >> mode;
      Handle h = 0;
      const DosError e = Open(path, static_cast<std::uint8_t>(mode), h);
      out << e << ' ' << h;
    } else if (cmd == "lock" || cmd == "unlock") {
      unsigned h = 0, at = 0, len = 0;
      in >> h >> at >> len;
      out << (cmd == "lock" ? LockRegion(static_cast<Handle>(h), at, len)
                            : UnlockRegion(static_cast<Handle>(h), at, len));
    } else if (cmd == "write") {
      unsigned h = 0;
      std::string text;
      in >> h >> text;
      std::size_t n = 0;
      const DosError e = Write(static_cast<Handle>(h),
                               {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, n);
      out << e << ' ' << n;
    } else if (cmd == "status") {
      const DosError e = DriveMapError();
      out << e << ' ' << MappedDrives() << ' ' << static_cast<char>('A' + GetCurrentDrive());
    } else if (cmd == "close") {
      unsigned h = 0;
      in >> h;
      out << Close(static_cast<Handle>(h));
    } else {
      out << "?";
    }
    std::cout << out.str() << std::endl;
  }
  return 0;
}
