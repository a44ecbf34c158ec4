// tests/app/shell/shell_fixture.h: the program's frame set up on a scratch program directory.
//
// Drive C: is the scratch directory and the program directory (C:\); drive H: is the build's
// bin directory, where LETTRIUM.HLP is compiled. The run's buffers, settings at their defaults
// (no window animation) and the record engine are ready, as the main routine leaves them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/base/message_rec.h"
#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "engine/isam.h"
#include "engine/isam_error.h"
#include "platform/dos/dos.h"
#include "tests/support/kit_screen.h"
#include "tests/support/scratch_dir.h"

namespace lettrium::app::test {

namespace fs = std::filesystem;
using testing::KitScreen;
namespace keys = screen::keys;

// A step that presses the keys one after the other.
inline KitScreen::Step Keys(std::vector<screen::KeyWord> k) {
  return [k](KitScreen& s) {
    for (screen::KeyWord w : k) s.Keys({w});
  };
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    ASSERT_EQ(dos::ConfigureDrives("C=" + dir_.Path().string() + ";H=" LETTRIUM_BINARY_DIR "/bin"), dos::kErrNone);
    ProgramState& p = Program();
    p.programDir = "C:\\";
    p.settingsPath = "C:\\LETTRIUM.INI";
    p.helpPath = "H:\\LETTRIUM.HLP";
    ASSERT_TRUE(AllocateProgramBuffers());
    SetDefaultSettings(*p.settings, p.programDir);
    p.settings->explodeDelay = 0;
    if (!engine::IsamInitialised()) {
      engine::IsamInit(0, 8 << 20);
      if (!engine::IsamOK) {
        std::fprintf(stderr, "the engine could not start (error %d)\n", static_cast<int>(engine::IsamError));
        std::exit(1);
      }
    }
  }
  void TearDown() override {
    FreeProgramBuffers();
    (void)dos::ConfigureDrives("");
  }

  void Put(const std::string& name, const std::string& text = "x") {
    std::ofstream(dir_.Path() / name, std::ios::binary) << text;
  }
  bool Has(const std::string& name) const { return fs::exists(dir_.Path() / name); }
  std::string Ini() const { return testing::ReadHostFile(dir_.Path() / "LETTRIUM.INI"); }

  // Joins every screen the steps answered, to look for a text anywhere in a run.
  static std::string AllShots(const testing::KitScreen& s) {
    std::string all;
    for (const std::string& shot : s.Shots()) all += shot + "\n";
    return all;
  }

  testing::ScratchDir dir_;
};

}  // namespace lettrium::app::test
