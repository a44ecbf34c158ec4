// install/main.cpp: the program lettrium-install.
#include <memory>

#include "common/flavour.h"
#include "install/installer.h"
#include "platform/dos/dos.h"
#include "platform/rtl/run_error.h"
#include "platform/screen/terminal.h"

namespace {

using namespace lettrium;

screen::TerminalSession* gSession = nullptr;
std::unique_ptr<install::InstallState> gState;
rtl::ExitProcedure gPreviousExit = nullptr;

// The terminal is put back before the run time reports how the run ended.
void RestoreTerminal() {
  rtl::ExitProc() = gPreviousExit;
  gState.reset();   // its windows are put back while the screen is still there
  if (gSession != nullptr) gSession->Restore();
}

}  // namespace

int main(int argc, char** argv) {
  common::SetLibraryFlavour(common::Flavour::kInstaller);
  dos::SetCommandLine(argc, argv);
  auto session = screen::OpenTerminalOrExit("lettrium-install");
  gSession = session.get();
  gState = std::make_unique<install::InstallState>(install::ProductTable(install::StandardProducts()));
  return rtl::RunProgram([&] {
    gPreviousExit = rtl::ExitProc();
    rtl::ExitProc() = RestoreTerminal;
    const int code = install::RunInstaller(*gState);
    if (code != 0) rtl::Halt(code);
  });
}
