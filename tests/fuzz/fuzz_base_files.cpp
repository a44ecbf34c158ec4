// tests/fuzz/fuzz_base_files.cpp: a message base's data, index and journal files as the
// program meets them: opened (a journal left behind is replayed, a damaged index offered for
// rebuilding and rebuilt), browsed along every key, and searched through every message.
//
// Whatever the files hold, each step ends with a result or a reported error; the base closes
// and leaves no file open.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/base/message_base.h"
#include "app/search/message_search.h"
#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "engine/isam.h"
#include "engine/page_pool.h"
#include "platform/dos/dos.h"
#include "platform/dos/host_files.h"
#include "platform/heap/heap.h"
#include "platform/rtl/run_error.h"
#include "platform/screen/headless.h"
#include "platform/screen/screen.h"
#include "tests/fuzz/base_files_input.h"
#include "tests/support/memory_host_files.h"

namespace {

using namespace lettrium;

constexpr int kMaxSteps = 300;      // keeps one input quick on a base of many records
constexpr int kMaxAnswers = 40;     // boxes answered with Enter; then the script runs dry

bool StartOnce() {
  static const bool started = [] {
    if (!app::AllocateProgramBuffers()) return false;
    app::Program().settings->explodeDelay = 0;
    app::Program().settings->colors = app::MainColours();
    // A small pool: few pages make the page replacement paths run on small files too. Eight
    // frames beside a packed tier of four buffers, so that damaged pages are met both where
    // they are unpacked and where they are read into the packed tier.
    (void)engine::IsamInit(0, 0x40000000);
    engine::FreePool();
    int created = 0;
    if (!engine::Ok(engine::CreatePool(0, created, engine::kMinPoolBuffers + 4, engine::kMinPoolBuffers))) return false;
    // At the end the exit chain gives the pages back, as the program's does, before the
    // engine's own statics go (the leak check runs after them).
    std::atexit([] {
      while (rtl::ExitProcedure p = rtl::ExitProc()) {
        rtl::ExitProc() = nullptr;
        p();
      }
      app::FreeProgramBuffers();
    });
    return static_cast<bool>(engine::IsamOK);
  }();
  return started;
}

void Browse(app::MessageBase& base) {
  for (int key = 1; key <= app::kMessageKeyCount; ++key) {
    base.SetCurrentKeyNr(key);
    base.GoFirst();
    for (int step = 0; step < kMaxSteps && base.GoNext(key, false); ++step) {
    }
    for (int step = 0; step < 3 && base.GoPrev(key, false); ++step) {
    }
    (void)base.FindKeyAtLeast(key, "M");
    (void)base.HasDuplicateKey(key);
  }
  base.SetCurrentKeyNr(1);
  engine::IsamClearError();
}

void Search(app::MessageBase& base) {
  const app::MessageMatcher matcher("the TEXT", false);
  const std::int32_t total = base.RecordCount();
  base.SetCurrentKeyNr(1);
  base.GoFirst();
  (void)app::RunSearchLoop(base, matcher, false, "", total, nullptr, nullptr, false);
  base.GoFirst();
  (void)app::RunSearchLoop(base, matcher, true, "9999", total, nullptr, nullptr, false);
  engine::IsamClearError();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  screen::HeadlessBackend backend(25, 80);
  screen::Screen screen(backend);
  screen::Screen* previous = screen::SetCurrent(&screen);
  int answers = 0;
  backend.SetIdle([&answers](screen::HeadlessBackend& b) {
    if (answers++ < kMaxAnswers) b.PushKey(screen::keys::kEnter);
  });
  if (!StartOnce()) std::abort();
  {
    const fuzz::BaseFiles files = fuzz::SplitBaseFiles({reinterpret_cast<const char*>(data), size});
    dos::MemoryHostFiles disk(std::uint64_t{64} << 20);
    dos::ScopedHost scoped(disk);
    (void)dos::ConfigureDrives("C=/");
    disk.PutFile("/BASE/MAIL.DAT", files.dat);
    disk.PutFile("/BASE/MAIL.IX", files.ix);
    if (!files.dia.empty()) disk.PutFile("/BASE/MAIL.DIA", files.dia);
    engine::IsamClearError();
    if (app::MessageBasePtr base = app::MessageBaseOpen("C:\\BASE\\MAIL.DAT")) {
      Browse(*base);
      Search(*base);
    }
    engine::IsamClearError();
    if (disk.OpenHandles() != 0) std::abort();
  }
  screen::SetCurrent(previous);
  return 0;
}
