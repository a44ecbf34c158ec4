/*
 * Gives each test its own host directory and plain stream access to the files in it, so bytes can
 * be set up and checked without the DOS calls. The directory lives exactly as long as its TempDir
 * object, and the free functions keep no state between calls.
 */
#include "tests/platform/dos/dos_test_util.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lettrium::dos::test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base != nullptr && *base ? base : "/tmp") + "/lettrium-dos-XXXXXX";
  // mkdtemp replaces the X characters in place, so tmpl names the new directory afterwards.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = std::filesystem::canonical(tmpl).string();
}

TempDir::~TempDir() {
  // The error_code overloads keep a failed cleanup from throwing out of the destructor.
  std::error_code ec;
  // Read-only files do not stop the removal; the directory may have been made read-only.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void WriteHostFile(const std::string& path, std::string_view contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool HostExists(const std::string& path) { return std::filesystem::exists(path); }

void MakeHostDir(const std::string& path) { std::filesystem::create_directories(path); }

}  // namespace lettrium::dos::test
