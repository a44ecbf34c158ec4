// tests/install/install_fixture.h: drives A: (the source) and C: mapped to scratch directories.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos/dos.h"
#include "tests/support/scratch_dir.h"

namespace lettrium::install::testing {

namespace fs = std::filesystem;

// Gives each test a scratch tree with drives A: and C: mapped into it, and lets it write and read
// the host files directly with Put and Get. TearDown clears the mapping, so a derived class with
// its own SetUp or TearDown must call these too.
class InstallFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    fs::create_directories(A());
    fs::create_directories(C());
    ASSERT_EQ(dos::ConfigureDrives("C=" + C().string() + ";A=" + A().string()), dos::kErrNone);
  }
  void TearDown() override { (void)dos::ConfigureDrives(""); }

  fs::path A() const { return dir_.Path() / "a"; }
  fs::path C() const { return dir_.Path() / "c"; }
  static void Put(const fs::path& p, const std::string& bytes) {
    // An output stream does not create missing directories.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static std::string Get(const fs::path& p) { return lettrium::testing::ReadHostFile(p); }

  lettrium::testing::ScratchDir dir_;
};

}  // namespace lettrium::install::testing
