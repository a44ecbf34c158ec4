// tools/zipcheck/zipcheck.cpp: zipcheck ARCHIVE...: tests archives as the ZIP reader sees them.
//
// For each archive (a host path) a line with its name, then one line per member: name, method,
// compressed and uncompressed size, and "ok" or the status text (names shown in UTF-8); an archive that cannot be
// opened gets its status text on its own line. Exit status 0 only when every member of every
// archive decoded with the right size and CRC-32; 1 otherwise; 2 for a usage error.
#include <cstdio>
#include <string>

#include "platform/dos/dos.h"
#include "platform/screen/screen.h"
#include "platform/zip/zip_archive.h"

namespace {

using lettrium::zip::Member;
using lettrium::zip::ZipArchive;
using lettrium::zip::ZipStatus;
using lettrium::zip::ZipStatusText;

std::string MethodName(std::uint16_t method) {
  switch (method) {
    case 0: return "Stored";
    case 1: return "Shrunk";
    case 2: case 3: case 4: case 5: return "Reduced" + std::to_string(method - 1);
    case 6: return "Imploded";
    case 8: return "Deflated";
    default: return "Method" + std::to_string(method);
  }
}

// The archive's DOS name. A host path whose DOS form is too long (or on no drive) is reached
// through a drive letter of its own, mapped to the archive's directory.
std::string DosNameOf(const std::string& hostPath) {
  namespace dos = lettrium::dos;
  std::string dosPath;
  if (dos::HostPathToDos(hostPath, dosPath) == dos::kErrNone && dosPath.size() <= ZipArchive::kMaxNameLen) {
    return dosPath;
  }
  std::string abs = hostPath;
  if (abs.empty() || abs[0] != '/') abs = dos::Host().CurrentDir() + "/" + abs;
  const std::size_t slash = abs.find_last_of('/');
  const std::string dir = slash == 0 ? "/" : abs.substr(0, slash);
  const std::string file = abs.substr(slash + 1);
  std::string spec;
  const std::string mapped = dos::MappedDrives();
  for (char letter : mapped) {
    if (letter != 'Z') spec += std::string(spec.empty() ? "" : ";") + letter + "=" + dos::DriveHostRoot(letter);
  }
  spec += std::string(spec.empty() ? "" : ";") + "Z=" + dir;
  if (dos::ConfigureDrives(spec) != dos::kErrNone) return hostPath;
  return "Z:\\" + file;
}

bool CheckArchive(const std::string& hostPath) {
  ZipArchive zip;
  std::printf("%s\n", hostPath.c_str());
  if (ZipStatus s = zip.Open(DosNameOf(hostPath)); s != ZipStatus::kOk) {
    std::printf("  %s\n", std::string(ZipStatusText(s)).c_str());
    return false;
  }
  bool sound = true;
  for (std::size_t i = 0; i < zip.Members().size(); ++i) {
    const Member& m = zip.Members()[i];
    std::string verdict = "ok";
    if (m.isDirectory) {
      verdict = "directory";
    } else if (ZipStatus s = zip.Test(i); s != ZipStatus::kOk) {
      verdict = std::string(ZipStatusText(s));
      sound = false;
    }
    // Names are CP437 unless the archive marks them UTF-8 (flag bit 11).
    const std::string name = (m.flags & 0x0800) != 0 ? m.name : lettrium::screen::Cp437ToUtf8(m.name);
    std::printf("  %-24s %-9s %10llu %10llu  %s\n", name.c_str(), MethodName(m.method).c_str(),
                static_cast<unsigned long long>(m.csize), static_cast<unsigned long long>(m.usize),
                verdict.c_str());
  }
  (void)zip.Close();
  return sound;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zipcheck ARCHIVE...\n");
    return 2;
  }
  bool sound = true;
  for (int i = 1; i < argc; ++i) sound = CheckArchive(argv[i]) && sound;
  return sound ? 0 : 1;
}
