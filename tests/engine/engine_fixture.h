// tests/engine/engine_fixture.h: a fresh directory per test and an initialised engine.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/isam.h"
#include "engine/page_pool.h"
#include "engine/record_cache.h"
#include "platform/dos/dos.h"

namespace lettrium::engine::test {

// The engine once per process, with the smallest pool (8 buffers).
inline void EnsureEngine() {
  if (!IsamInitialised()) {
    IsamInit(0, kPoolOnlyMinimum);
    if (!IsamOK) {
      // No test of this binary can run without the engine; each would go on with a failed
      // open and meet a null fileblock. Stop the binary with the reason instead.
      std::fprintf(stderr, "the engine could not start (error %d): is the heap budget too small?\n",
                   static_cast<int>(IsamError));
      std::exit(1);
    }
    std::atexit([] {
      FreeRecordCache();
      FreePool();
    });
  }
}

// Resizes the pool (no fileblock may have pages in it): `buffers` in all, `frames` of them
// frames and the rest the packed tier.
inline void ResizePool(std::size_t buffers, std::size_t frames = kPoolFrames) {
  FreePool();
  int created = 0;
  ASSERT_TRUE(Ok(CreatePool(0, created, buffers, frames)));
  ASSERT_EQ(static_cast<std::size_t>(created), buffers);
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lettrium-engine-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    host_ = mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
    if (dos::HostPathToDos(host_, dos_) != 0) dos_.clear();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(host_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Host() const { return host_; }
  // The DOS path of a file in the directory.
  std::string Dos(const std::string& name) const { return dos_ + "\\" + name; }
  std::string HostFile(const std::string& name) const { return host_ + "/" + name; }

 private:
  std::string host_, dos_;
};

inline std::vector<std::uint8_t> ReadHostFile(const std::string& path) {
  std::vector<std::uint8_t> out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
  }
  return out;
}

inline void WriteHostFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);   // an empty vector's data() may be null
    std::fclose(f);
  }
}

}  // namespace lettrium::engine::test
