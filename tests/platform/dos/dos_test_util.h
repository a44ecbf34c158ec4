// tests/platform/dos/dos_test_util.h: a fresh host directory per test and small file helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lettrium::dos::test {

// A directory made with mkdtemp, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Host-side helpers that bypass the DOS world.
void WriteHostFile(const std::string& path, std::string_view contents);
std::string ReadHostFile(const std::string& path);   // "" when missing
bool HostExists(const std::string& path);
void MakeHostDir(const std::string& path);

}  // namespace lettrium::dos::test
