// app/main.cpp: the program `lettrium`: the units set up, the exit handler, the main routine.
//
// The terminal is opened first (a terminal smaller than 80 x 25 is refused with the screen
// layer's message and exit status 1, before anything is drawn). Every other end passes
// through the program's exit handler, which shows a run-time error's box; the terminal is put
// back on every path. Exit status: 0 after a normal end, the halt's code after a failed start
// (1), a run-time error's code (203 for a heap overflow; 1 where its low byte is 0).
#include "app/shell/main_routine.h"
#include "common/file_routines.h"
#include "common/runtime_error_window.h"
#include "engine/isam.h"
#include "platform/dos/dos.h"
#include "platform/net/net.h"
#include "platform/rtl/run_error.h"
#include "platform/screen/terminal.h"

int main(int argc, char** argv) {
  using namespace lettrium;
  dos::SetCommandLine(argc, argv);
  auto session = screen::OpenTerminalOrExit("lettrium");
  (void)net::NetUnitInit();
  engine::IsamUnitInit();
  common::InstallExitProcHandler();
  const int code = rtl::RunProgram([] {
    app::MainRoutine();
    common::HaltProgram(0);
  });
  // A halt or a run-time error may end the run with the desktop still up: it goes while the
  // screen it covers is still there.
  app::ReleaseDesktop();
  session->Restore();
  return code == 0 ? 0 : (code & 0xFF) != 0 ? code & 0xFF : 1;
}
