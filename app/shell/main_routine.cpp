// app/shell/main_routine.cpp: start-up, the main routine and the desktop.
#include "app/shell/main_routine.h"

#include <algorithm>
#include <memory>

#include "app/base/db_screens.h"
#include "app/base/message_rec.h"
#include "app/shell/help.h"
#include "app/shell/main_menu.h"
#include "app/state/program_state.h"
#include "common/about_box.h"
#include "common/file_routines.h"
#include "common/message_boxes.h"
#include "common/path_helpers.h"
#include "common/raw_windows.h"
#include "common/screen_modes.h"
#include "engine/isam.h"
#include "platform/dos/dos.h"
#include "platform/heap/heap.h"
#include "platform/kit/text_format.h"
#include "platform/kit/video.h"
#include "platform/net/net.h"
#include "platform/rtl/country.h"
#include "platform/rtl/run_error.h"

namespace lettrium::app {
namespace {

constexpr char kAboutLine[] = "Archive for QWK Mail Packets";

std::unique_ptr<kit::RawWindow>& Desktop() {
  static std::unique_ptr<kit::RawWindow> desktop;
  return desktop;
}

std::uint8_t LinesOfMode(std::uint8_t mode) {
  switch (mode) {
    case 1: return 28;
    case 2: return 43;
    case 3: return 50;
    default: return 25;
  }
}

// What the budget box and the windows it opens need of the heap, granted on top of the
// budget that was too small for the start.
constexpr std::size_t kBudgetBoxReserveBytes = 64 * 1024;

// A start the memory budget cannot carry: said in words, with the variable that sets it.
void ShowBudgetTooSmall() {
  const std::string text = BudgetTooSmallText(heap::Budget());
  const heap::ScopedBudget reserve(heap::MemAvail() + kBudgetBoxReserveBytes);
  common::DlgMessageBox(" Error! ", text);
}

}  // namespace

std::string BudgetTooSmallText(std::size_t budgetBytes) {
  return "Lettrium cannot start: its memory budget of " + std::to_string(budgetBytes / 1024) +
         " KiB is too small.  Set the environment variable LETTRIUM_HEAP to a larger number of KiB, or "
         "remove it to get the default of " + std::to_string(heap::kDefaultBudgetBytes / 1024) + " KiB.";
}

std::int32_t EngineKeepFree(std::size_t largestFree, std::int32_t small, std::int32_t large) {
  const auto f = static_cast<std::int64_t>(std::min<std::size_t>(largestFree, 0x7FFFFFFF));
  const std::int64_t reserve = static_cast<std::int64_t>(small) + large < f ? large : small;
  const std::int64_t floor = std::min<std::int64_t>(kProgramReserve, f / 2);
  return static_cast<std::int32_t>(std::max(f - reserve, floor));
}

bool SetProgramPaths() {
  ProgramState& p = Program();
  // A host directory whose DOS form would be longer than a DOS path is not quietly replaced by
  // the current directory, as one that does not exist is: the start is refused.
  const std::string named = dos::GetEnv("LETTRIUM");
  std::string dosForm;
  if (!named.empty() && named.front() == '/' && dos::HostPathToDos(named, dosForm) == dos::kErrPathNotFound) {
    p.programDir = std::string_view(named);
    p.settingsPath = "";
    p.helpPath = "";
    return false;
  }
  const rtl::ShortString dir = common::GetHomeDir("LETTRIUM");
  p.programDir = dir;
  p.settingsPath = std::string_view(dir.Str() + "LETTRIUM.INI");
  p.helpPath = std::string_view(dir.Str() + "LETTRIUM.HLP");
  if (!kit::ExistFile(p.helpPath.Str())) {
    // An installation keeps the help file beside the program; a program directory of one's
    // own (LETTRIUM pointing elsewhere) need not hold a copy.
    const std::string besideProgram = common::DirectoryPart(rtl::ShortString(dos::ParamStr(0))).Str();
    if (!besideProgram.empty()) {
      const std::string alt = common::AddTrailingBackslash(rtl::ShortString(besideProgram)).Str() + "LETTRIUM.HLP";
      if (kit::ExistFile(alt)) p.helpPath = std::string_view(alt);
    }
  }
  return dir.Length() <= kMaxProgramDirLen;
}

std::string ParseCommandLine(const SettingsRec& settings, std::string* unreachable) {
  if (unreachable != nullptr) unreachable->clear();
  bool linesChosen = false;
  std::string name, hostOnly;
  for (int i = 1; i <= dos::ParamCount(); ++i) {
    const std::string given = kit::TrimBlanksAndControls(dos::ParamStr(i));
    const std::string arg = rtl::UpCaseString(given);
    if (arg.rfind("/V=", 0) == 0) {
      const std::string rest = arg.substr(3);
      int lines = 0;
      bool number = !rest.empty() && rest.size() <= 5;
      for (char c : rest) number = number && c >= '0' && c <= '9';
      if (number) lines = std::stoi(rest);
      linesChosen = lines == 25 || lines == 28 || lines == 43 || lines == 50;
      if (linesChosen && !common::SetVideoLines(static_cast<std::uint8_t>(lines))) linesChosen = false;
    } else if (!arg.empty() && name.empty()) {
      // Not a switch: a name, also one beginning with "/", which on this host is a host path
      // (taken in the DOS form of the drive that holds it; the host's letter case matters).
      name = arg;
      if (given[0] == '/') {
        std::string dosForm;
        if (dos::HostPathToDos(given, dosForm) == dos::kErrNone) name = dosForm;
        else hostOnly = given;
      }
    }
  }
  if (!linesChosen) {
    const std::uint8_t lines = LinesOfMode(settings.videoMode);
    if (!common::SetVideoLines(lines))
      common::DlgMessageBox(" Error! ",
                            "Your monitor is not capable of a different video mode.  You must have a VGA monitor "
                            "to use the selected video mode.");
  }
  if (!hostOnly.empty()) {
    if (unreachable != nullptr) *unreachable = hostOnly;
    return {};
  }
  if (name.empty()) name = settings.startupFile.Str();
  if (name.empty()) return {};
  rtl::ShortString shortened(name);
  common::ShortenFileName(shortened);
  return common::PathWithoutExt(shortened).Str() + ".DAT";
}

void ReleaseDesktop() {
  if (Desktop() && Desktop()->IsShown()) Desktop()->Erase();
  Desktop().reset();
}

void DrawDesktop() {
  Desktop().reset();   // after a change of lines the old one covers the wrong screen
  Desktop() = common::DrawTiledBackdrop("Lettrium  ", true);
  const std::string notice = " Lettrium " + std::string(kVersionNumber) + "  \xB3  F1 Help  \xB3  Station " +
                             net::StationName().substr(0, 30) + " ";
  Desktop()->AddHeader(notice, kit::HeaderPos::kBottomCentre,
                       kit::ColourPair{0x07, common::BackdropColours().window[kit::WinColour::kText].mono});
  Desktop()->DrawFrame();
  kit::Present();
}

bool StartEngine(std::int32_t small, std::int32_t large) {
  auto w = common::DlgCreateRawWindow(kit::Rect{15, 10, 66, 10}, 0x70, true, StatusWindowColours());
  w->Draw();
  kit::HideCursor();
  const std::string text = "Initializing database manager...  Please wait.";
  w->WriteClient(1, (w->ClientWidth() - static_cast<int>(text.size())) / 2 + 1, text, 0x70);
  kit::Present();
  (void)engine::IsamInit(Program().settings->networkType, EngineKeepFree(heap::MaxAvail(), small, large));
  if (w->IsShown()) w->Erase();
  if (!engine::IsamOK) {
    // Too little memory for the engine's page buffer is the budget's fault, not the base's.
    if (engine::IsamError == static_cast<std::int16_t>(engine::IsamCode::kPoolTooSmall))
      ShowBudgetTooSmall();
    else
      ShowDatabaseError();
    return false;
  }
  return true;
}

void MainRoutine() {
  ProgramState& p = Program();
  common::RestoreScreen();
  const bool pathsOk = SetProgramPaths();
  if (!AllocateProgramBuffers()) {
    ShowBudgetTooSmall();   // nothing to free: the allocation gave back what it got
    common::HaltProgram(1);
  }
  if (!pathsOk) {
    common::DlgMessageBox(" Error! ", "The program directory " + p.programDir.Str() +
                                          " is too long for Lettrium's files.");
    FreeProgramBuffers();
    common::HaltProgram(1);
  }
  (void)ReadSettingsFile(*p.settings, p.programDir, p.settingsPath);
  std::string unreachable;
  const std::string startBase = ParseCommandLine(*p.settings, &unreachable);
  DrawDesktop();
  if (!StartEngine(kSmallReserve, kLargeReserve)) {
    ReleaseDesktop();
    FreeProgramBuffers();
    common::HaltProgram(1);
  }
  InstallHelp();
  common::DlgAboutBox("Lettrium", kVersionText, kAboutLine, p.settings->colors, p.settings->explodeDelay);
  if (!unreachable.empty()) {
    common::DlgMessageBox(" Error! ", "The file " + unreachable + " could not be found!");
  } else if (!startBase.empty()) {
    if (kit::ExistFile(startBase))
      OpenAndView(startBase);
    else
      common::DlgMessageBox(" Error! ", "The file " + startBase + " could not be found!");
  }
  RunMainMenu(DrawDesktop);
  (void)WriteSettingsFileAtExit(*p.settings, p.programDir, p.settingsPath);
  ReleaseDesktop();
  FreeProgramBuffers();
  common::RestoreScreen();
  (void)common::SetVideoLines(25);
}

}  // namespace lettrium::app
