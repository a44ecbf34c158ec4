// tests/e2e/screen_driver.cpp: a small program showing the screen and a kit dialog in a real
// terminal, for the tests that run it in tmux.
//
//   screen_driver [--rows N] [--crash]   a dialog: a name field, a radio cluster, a check box,
//                                        Ok and Cancel; after the terminal is put back it
//                                        prints "result: <command> name=<text> mode=<n>
//                                        flag=<0|1>". --rows N switches the line mode first
//                                        (when the terminal cannot show it, the line-mode
//                                        message comes first); --crash aborts while the
//                                        dialog is up.
//   screen_driver --runerror             a division by zero in the main block: the exit
//                                        handler's " Error! " box, then "exit code <n>".
//   screen_driver --keys                 key echo: "key XXXXh" per key, "mouse <action>
//                                        <button> at <row>,<col>" per mouse event, "resize"
//                                        per resize; 'q' ends it, a terminate request prints
//                                        "terminated"; with --stubborn it notes the first
//                                        request ("terminate ignored") and goes on. A
//                                        pasted key reads "key XXXXh pasted".
//   --done FILE                          at the normal end, also writes what it prints to
//                                        FILE (seen when the terminal is gone).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "common/message_boxes.h"
#include "common/runtime_error_window.h"
#include "common/screen_modes.h"
#include "platform/kit/dialog.h"
#include "platform/rtl/run_error.h"
#include "platform/screen/screen.h"
#include "platform/screen/terminal.h"

namespace {

using namespace lettrium;

const char kModeMessage[] =
    "Your monitor is not capable of a different video mode.  You must have a VGA monitor to "
    "use the selected video mode.";

void ShowModeMessage() { common::DlgMessageBox(" Error! ", kModeMessage); }

std::string RunDialog(bool crash) {
  kit::Dialog d(kit::Rect{21, 7, 60, 17}, kit::DefaultWindowColours(),
                kit::DefaultDialogColours(), true);
  d.SetFrameChars(kit::kDoubleFrame);
  d.AddHeader(" Driver ", kit::HeaderPos::kTopCentre, kit::ColourPair{0x1E, 0x0F});
  std::string name;
  int mode = 0;
  bool flag = false;
  d.AddStringField("&Name:", 1, 2, "X", 1, 9, 20, 20, name);
  d.AddRadioButtons("&Mode", 3, 2, 4, 2, 14, {"&One", "&Two", "T&hree"},
                    kit::IntBinding::To(mode));
  d.AddCheckBox(4, 20, 12, "&Flag", flag);
  d.AddButton(9, 6, 10, "O&k", kit::cmd::kAccept, true);
  d.AddButton(9, 24, 10, "&Cancel", kit::cmd::kQuit, false);
  if (crash) {
    d.Draw();
    screen::Video().Update();
    std::abort();
  }
  const kit::Command c = d.Process();
  d.Erase();
  return std::string("result: ") + (c == kit::cmd::kAccept ? "accept" : "quit") +
           " name=" + name + " mode=" + std::to_string(mode) + " flag=" + (flag ? "1" : "0");
}

std::string Hex(screen::KeyWord k) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04Xh", k);
  return buf;
}

int RunKeys(screen::Screen& s, bool ignoreTerminate) {
  std::deque<std::string> lines;
  bool noted = false;
  auto draw = [&] {
    s.Fill(0, 0, s.Rows(), screen::kColumns, screen::Cell{});
    // Three looks: white on blue, blinking yellow on red, black on light grey.
    s.PutText(0, 0, screen::Utf8ToCp437("╔═ Keys ═╗"), 0x1F);
    s.PutText(0, 10, " q ends ", 0xCE);
    s.PutText(0, 18, " keys ", 0x70);
    int row = 2;
    for (const std::string& l : lines) s.PutText(row++, 2, l, 0x07);
  };
  for (;;) {
    draw();
    const screen::Event ev = s.NextEvent(-1);
    std::string line;
    switch (ev.kind) {
      case screen::EventKind::kKey:
        if (ev.key == 0x1071) return 0;   // 'q'
        line = "key " + Hex(ev.key) + (ev.pasted ? " pasted" : "");
        break;
      case screen::EventKind::kMouse: {
        const char* action = ev.mouse.action == screen::MouseAction::kPress     ? "press"
                             : ev.mouse.action == screen::MouseAction::kRelease ? "release"
                                                                                : "move";
        line = std::string("mouse ") + action + " " + std::to_string(ev.mouse.button) + " at " +
               std::to_string(ev.mouse.row) + "," + std::to_string(ev.mouse.col) +
               (ev.mouse.doubleClick ? " double" : "");
        break;
      }
      case screen::EventKind::kResize:
        line = "resize " + std::to_string(s.GetBackend().DeviceRows()) + "x" +
               std::to_string(s.GetBackend().DeviceColumns());
        break;
      case screen::EventKind::kTerminate:
        if (!ignoreTerminate) return 2;
        if (noted) continue;   // every wait now returns at once: a busy, stubborn program
        line = "terminate ignored";
        noted = true;
        break;
      case screen::EventKind::kNone:
        continue;
    }
    lines.push_back(line);
    while (static_cast<int>(lines.size()) > s.Rows() - 3) lines.pop_front();
  }
}

}  // namespace

int main(int argc, char** argv) {
  int rows = 0;
  bool keys = false, crash = false, runError = false, stubborn = false;
  const char* done = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) rows = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--keys") == 0) keys = true;
    else if (std::strcmp(argv[i], "--crash") == 0) crash = true;
    else if (std::strcmp(argv[i], "--runerror") == 0) runError = true;
    else if (std::strcmp(argv[i], "--stubborn") == 0) stubborn = true;
    else if (std::strcmp(argv[i], "--done") == 0 && i + 1 < argc) done = argv[++i];
  }
  auto session = screen::OpenTerminalOrExit("screen_driver");
  screen::Screen& s = session->GetScreen();
  std::string after;
  if (runError) {
    common::InstallExitProcHandler();
    const int code = rtl::RunProgram([] { rtl::RaiseRunError(rtl::kErrDivisionByZero); });
    after = "exit code " + std::to_string(code);
  } else if (keys) {
    if (RunKeys(s, stubborn) == 2) after = "terminated";
  } else {
    if (rows != 0 && !common::SetVideoLines(static_cast<std::uint8_t>(rows))) ShowModeMessage();
    after = RunDialog(crash);
  }
  const int shownRows = s.Rows();
  session->Restore();
  // Written after the terminal is put back, on the normal screen.
  if (!after.empty()) std::printf("%s\n", after.c_str());
  std::printf("rows=%d\n", shownRows);
  if (done != nullptr) {
    if (std::FILE* f = std::fopen(done, "w")) {
      std::fprintf(f, "%s\n", after.c_str());
      std::fclose(f);
    }
  }
  return 0;
}
