// tests/install/install_setline_driver.cpp: the installer with one more product row, "SETDEMO",
// whose SET line is wanted, so that the AUTOEXEC.BAT step can be seen in a terminal.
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

void RestoreTerminal() {
  gState.reset();   // its windows are put back while the screen is still there
  if (gSession != nullptr) gSession->Restore();
}

}  // namespace

int main(int argc, char** argv) {
  common::SetLibraryFlavour(common::Flavour::kInstaller);
  dos::SetCommandLine(argc, argv);
  auto session = screen::OpenTerminalOrExit("install_setline_driver");
  gSession = session.get();
  std::vector<install::ProductRow> rows = install::StandardProducts();
  install::ProductRow demo;
  demo.index = 0;
  demo.key = "SETDEMO";
  demo.displayName = "Set Demo";
  demo.defaultDir = "C:\\SETDEMO";
  demo.files = {"SETDEMO.TXT"};
  demo.setPrefix = "SET SETDEMO=";
  demo.setWanted = true;
  rows.push_back(demo);
  gState = std::make_unique<install::InstallState>(install::ProductTable(rows));
  return rtl::RunProgram([&] {
    rtl::ExitProc() = RestoreTerminal;
    const int code = install::RunInstaller(*gState);
    if (code != 0) rtl::Halt(code);
  });
}
