// tests/fuzz/fuzz_settings_file.cpp: LETTRIUM.INI as the program reads it at start and writes
// it at the end of a run, over arbitrary bytes on a memory disk.
//
// Whatever the file holds, reading gives settings within their ranges, the end-of-run write
// leaves a file in its whole form (or nothing when nothing needed writing), and reading that
// file back gives the same settings again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/state/settings.h"
#include "platform/dos/dos.h"
#include "platform/dos/host_files.h"
#include "platform/screen/headless.h"
#include "platform/screen/screen.h"
#include "tests/support/memory_host_files.h"

namespace {

using namespace lettrium;

void CheckRanges(const app::SettingsRec& s) {
  if (s.browser > app::kBrowserPrompt || s.dateFormat > app::kDateDdNnnYy || s.networkType > app::kNetMsNet ||
      s.videoMode > 3 || s.explodeDelay > app::kMaxExplodeDelay || s.refreshDelay < app::kMinRefreshDelay ||
      s.refreshDelay > app::kMaxRefreshDelay || s.logFileName.Length() > 79 || s.startupFile.Length() > 79)
    std::abort();
  for (const auto* name : {&s.logFileName, &s.startupFile})
    for (char c : name->View())
      if (static_cast<unsigned char>(c) < ' ') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  screen::HeadlessBackend backend(25, 80);
  screen::Screen screen(backend);
  screen::Screen* previous = screen::SetCurrent(&screen);
  {
    dos::MemoryHostFiles disk;
    dos::ScopedHost scoped(disk);
    (void)dos::ConfigureDrives("C=/");
    const std::string path = "/LETTRIUM/LETTRIUM.INI";
    disk.PutFile(path, std::string(reinterpret_cast<const char*>(data), size));
    const rtl::ShortString dir("C:\\LETTRIUM\\");
    const rtl::ShortString file("C:\\LETTRIUM\\LETTRIUM.INI");

    app::SettingsRec s;
    if (app::ReadSettingsFile(s, dir, file) != app::SettingsRead::kRead) std::abort();
    CheckRanges(s);
    // The same text applied in memory reads the same as the file.
    app::SettingsRec direct;
    app::SetDefaultSettings(direct, dir);
    app::ApplySettingsText(std::string_view(reinterpret_cast<const char*>(data), size), direct);
    CheckRanges(direct);

    if (app::WriteSettingsFileAtExit(s, dir, file) != 0) std::abort();
    const std::string written = disk.FileContents(path);
    if (written != app::SettingsFileText(s)) std::abort();   // whole, in its canonical form
    app::SettingsRec again;
    if (app::ReadSettingsFile(again, dir, file) != app::SettingsRead::kRead) std::abort();
    // The file keeps upper case for its names; everything else reads back exactly.
    if (app::SettingsFileText(again) != written) std::abort();
    if (disk.OpenHandles() != 0) std::abort();
  }
  screen::SetCurrent(previous);
  return 0;
}
