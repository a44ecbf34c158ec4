// tools/newbase/newbase.cpp: makes an empty message base, as the main menu's Create does.
//
//   newbase BASE
//
// BASE is a host path or a DOS path; ".DAT" is forced as its extension. An existing base of
// that name is left alone (exit status 1). Exit status 0 when the base stands, closed.
#include <cstdio>
#include <string>

#include "app/base/message_base.h"
#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "engine/isam.h"
#include "engine/page_pool.h"
#include "platform/dos/dos.h"
#include "platform/rtl/run_error.h"
#include "platform/screen/headless.h"
#include "platform/screen/screen.h"

int main(int argc, char** argv) {
  using namespace lettrium;
  // An option is not a name: "newbase --help" must not make a base called --help.
  if (argc != 2 || argv[1][0] == 0 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: newbase BASE\n");
    return 2;
  }
  std::string name = argv[1];
  if (name[0] == '/') {
    std::string dosName;
    if (dos::HostPathToDos(name, dosName) != dos::kErrNone) {
      std::fprintf(stderr, "newbase: %s is not reachable as a DOS path\n", argv[1]);
      return 1;
    }
    name = dosName;
  }
  const std::size_t cut = name.find_last_of("\\/:");
  const std::size_t dot = name.find('.', cut == std::string::npos ? 0 : cut + 1);
  if (dot != std::string::npos) name.resize(dot);
  name += ".DAT";
  std::uint8_t attributes = 0;
  if (dos::GetAttributes(name, attributes) == dos::kErrNone) {
    std::fprintf(stderr, "newbase: %s exists already\n", name.c_str());
    return 1;
  }
  // Boxes, if any, go to a screen nobody sees; what went wrong goes to stderr.
  screen::HeadlessBackend backend(25, 80, true, true);
  screen::Screen scr(backend);
  screen::SetCurrent(&scr);
  if (!app::AllocateProgramBuffers()) {
    std::fprintf(stderr, "newbase: out of memory\n");
    return 1;
  }
  app::Program().settings->useActivityLog = false;
  engine::IsamInit(0, engine::kPoolOnlyMinimum);
  if (!engine::IsamOK) {
    std::fprintf(stderr, "newbase: the database engine did not start (%d)\n", engine::IsamError);
    return 1;
  }
  bool ok = false;
  {
    app::MessageBasePtr base = app::MessageBaseCreate(name);
    ok = base != nullptr;
    if (!ok) std::fprintf(stderr, "newbase: %s could not be created (%d)\n", name.c_str(), engine::IsamError);
  }
  app::FreeProgramBuffers();
  rtl::RunExitChain();   // the engine ends: its pool and record cache go back to the heap
  return ok ? 0 : 1;
}
