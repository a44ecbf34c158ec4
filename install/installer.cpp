// install/installer.cpp: the installer's set-up, title screen, information pane and main sequence.
#include "install/installer.h"

#include <algorithm>
#include <cstdio>

#include "common/colour_set.h"
#include "common/file_routines.h"
#include "common/message_boxes.h"
#include "common/raw_windows.h"
#include "install/copy_step.h"
#include "install/path_dialog.h"
#include "platform/kit/command_processor.h"
#include "platform/kit/text_format.h"
#include "platform/kit/video.h"
#include "platform/rtl/country.h"
#include "platform/rtl/run_error.h"
#include "platform/screen/text_output.h"

namespace lettrium::install {
namespace {

using kit::Rect;

constexpr std::uint8_t kShadeChar = 176;
constexpr std::uint8_t kPaneText = 0x1F;     // white on blue
constexpr std::uint8_t kPaneTitle = 0x1E;    // yellow on blue
constexpr std::uint8_t kInfoText = 0x4F;     // white on red
constexpr std::uint8_t kInfoTitle = 0x4E;    // yellow on red
constexpr std::uint8_t kCopyText = 0x70;     // black on light grey
// Two less than the 21 cells between columns 3 and 23, so a full line of 19 still keeps a blank on
// each side.
constexpr std::size_t kInfoWidth = 19;
constexpr std::size_t kInfoLines = 6;
constexpr int kInfoTextCols = 23;            // the inner box's columns 3..23 of the pane's 25 (centring width)

// The deliverer's lines of the title pane.
constexpr const char* kMakerLines[] = {
    "The Lettrium Project",
    "QWK offline-mail archive",
    "for Linux terminals",
    "Read LETTRIUM.DOC and",
    "README.md for help",
};

// A window set whose frame, separators and header suit a pane of one background.
common::ColorSetRec PaneColours(std::uint8_t text, std::uint8_t header) {
  // Starts from the screen's set and overrides parts of it. The loop gives every window pair the
  // text colour, so the header and shadow must be set after it or they would be overwritten.
  common::ColorSetRec c = common::ScreenColours();
  // The high half of an attribute is its background: 0x1F gives 0x10, from which the frame becomes
  // 0x1F (white on blue) and the shade 0x10 (black on blue).
  const std::uint8_t back = text & 0xF0;
  for (kit::ColourPair& p : c.window.pairs) p = {text, 0x07};
  c.window[kit::WinColour::kHeader] = {header, 0x0F};
  c.window[kit::WinColour::kShadow] = {0x08, 0x07};
  c.frame = {static_cast<std::uint8_t>(back | 0x0F), 0x0F};
  c.shade = {static_cast<std::uint8_t>(back), 0x07};
  return c;
}

// Pads on the left only: "Information" (11) in 21 columns gets 5 spaces. Text wider than the width
// is returned whole, not cut.
std::string Centred(std::string_view text, int width) {
  const int pad = std::max(0, (width - static_cast<int>(text.size())) / 2);
  return std::string(static_cast<std::size_t>(pad), ' ') + std::string(text);
}

// Client columns count from 1, hence the + 1: 10 characters in a width of 40 start at column 16.
// Text wider than the pane starts at column 1.
void WriteCentred(kit::RawWindow& w, int row, std::string_view text, std::uint8_t attr) {
  const int width = w.ClientWidth();
  const int col = std::max(1, (width - static_cast<int>(text.size())) / 2 + 1);
  w.WriteClient(row, col, text, attr);
}

// InstFillScreen: every cell the shade character, the last one too, without scrolling.
void FillScreen() {
  kit::FillRect(1, 1, kit::ScreenCols(), kit::ScreenRows(), kit::Cell{kShadeChar, 0x07});
}

}  // namespace

// The row is read from the member, since the parameter has already been moved from.
InstallState::InstallState(ProductTable products) : table(std::move(products)) {
  row = table.Row(kGenericRow);
}

// Defined here because the header only forward-declares PathDialog, and destroying its unique_ptr
// needs the complete type.
InstallState::~InstallState() = default;

// Greedy wrap that breaks at spaces only. Empty or blank text gives no lines.
std::vector<std::string> WrapInfoText(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  // Always empties the pending line, but records it only if it has text and there is room. Calling
  // it with nothing pending is therefore harmless, and text past the sixth line is dropped
  // silently.
  auto push = [&] {
    const std::string t = kit::Trim(line);
    if (!t.empty() && lines.size() < kInfoLines) lines.push_back(t);
    line.clear();
  };
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(at, end - at);
    at = end;
    // A word longer than the pane is cut into pieces that fit.
    while (word.size() > kInfoWidth) {
      // The pending line goes out first to keep the words in order. A word of 45 yields pieces of
      // 19 and 19; the remaining 7 characters wrap like an ordinary word, so the next word may
      // join them.
      push();
      line = std::string(word.substr(0, kInfoWidth));
      push();
      word.remove_prefix(kInfoWidth);
    }
    if (word.empty()) continue;
    // Counts the joining space: a line of 12 takes a word of 6 (19 in all), while a word of 7
    // needs 20 and starts a new line.
    const std::size_t need = line.empty() ? word.size() : line.size() + 1 + word.size();
    if (need > kInfoWidth) push();
    if (!line.empty()) line += ' ';
    line += word;
  }
  push();
  return lines;
}

void ClearInfoText(InstallState& state) {
  if (!state.infoPane) return;
  // Six rows, as many as kInfoLines; change both together.
  for (int row = 5; row <= 10; ++row) {
    state.infoPane->WriteClient(row, 3, std::string(kInfoTextCols - 2, ' '), kInfoText);
  }
}

void ShowInfoText(InstallState& state, std::string_view text) {
  if (!state.infoPane) return;
  // Without this, a shorter text would leave parts of the previous one standing.
  ClearInfoText(state);
  const std::vector<std::string> lines = WrapInfoText(text);
  int row = 5;
  for (const std::string& l : lines) {
    // Centred within the inner box (client columns 3..23).
    const int col = 3 + std::max(0, (kInfoTextCols - 2 - static_cast<int>(l.size())) / 2);
    state.infoPane->WriteClient(row++, col, l, kInfoText);
  }
}

void ShowProductStatus(InstallState& state) {
  if (!state.titlePane) return;
  kit::RawWindow& w = *state.titlePane;
  const std::string blank(static_cast<std::size_t>(w.ClientWidth()), ' ');
  // Both rows are blanked first because the generic row writes only row 11; an earlier product's
  // name would otherwise stay in row 10.
  w.WriteClient(10, 1, blank, kPaneText & 0xF0);
  w.WriteClient(11, 1, blank, kPaneText & 0xF0);
  if (state.product == kGenericRow) {
    WriteCentred(w, 11, "Installing A New Shareware Program", kPaneTitle);
  } else {
    WriteCentred(w, 10, "Installing: " + state.row.displayName, kPaneTitle);
    WriteCentred(w, 11, "Total Files: " + std::to_string(state.row.files.size()), kPaneTitle);
  }
}

void ChooseAndShowProduct(InstallState& state) {
  // Works on a copy, so product and row change only after the choice has succeeded, and then
  // together, as ShowProductStatus reads both.
  std::uint8_t chosen = state.product;
  if (dos::DosError e = ChooseProduct(state.table, kit::Trim(state.source), chosen); e != dos::kErrNone) {
    rtl::RaiseRunError(e);
  }
  state.product = chosen;
  state.row = state.table.Row(chosen);   // InstProductFiles: the list built anew
  ShowProductStatus(state);
}

// Must run before InstTitleScreen, which dereferences the title and information panes without a
// check.
void InstSetup(InstallState& state) {
  if (state.programPath.empty()) state.programPath = dos::ParamStr(0);
  const std::string program = rtl::UpCaseString(state.programPath);
  // The index found in the upper-cased path also cuts the original, so upper-casing must keep the
  // length. "C:\Inst\setup" gives the source "C:\INST\" and the name "setup", its case kept.
  const std::size_t slash = program.find_last_of("\\:");
  state.defaultSource = slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
  // Needed when the last separator is the colon: "C:SETUP" gives "C:", which becomes "C:\".
  if (!state.defaultSource.empty() && state.defaultSource.back() != '\\') state.defaultSource += '\\';
  const std::string& own = state.programPath;
  state.installerName = slash == std::string::npos ? own : own.substr(slash + 1);
  // The low byte is the major version; OS/2's DOS sessions report 10 or higher.
  state.onOs2 = (dos::DosVersion() & 0xFF) >= 10;

  state.titlePane = common::DlgCreateRawWindow(Rect{4, 3, 44, 13}, kPaneText, true,
                                               PaneColours(kPaneText, kPaneTitle));
  state.infoPane = common::DlgCreateRawWindow(Rect{51, 3, 75, 13}, kInfoText, true,
                                              PaneColours(kInfoText, kInfoTitle));
  state.copyWindow = common::DlgCreateRawWindow(Rect{4, 18, 75, 23}, kCopyText, true,
                                                common::MessageBoxColours());
}

void InstTitleScreen(InstallState& state) {
  kit::HideCursor();
  FillScreen();

  kit::RawWindow& title = *state.titlePane;
  const common::ColorSetRec titleColours = PaneColours(kPaneText, kPaneTitle);
  common::DlgDrawSeparator(title, 3, titleColours);
  common::DlgDrawSeparator(title, 9, titleColours);
  title.Draw();
  WriteCentred(title, 1, state.title, kPaneTitle);
  WriteCentred(title, 2, "- Installation Utility -", kPaneTitle);
  int row = 4;
  for (const char* line : kMakerLines) WriteCentred(title, row++, line, kPaneText);

  kit::RawWindow& info = *state.infoPane;
  info.Draw();
  common::DrawShadedBox(info, 2, 1, 24, 3, 0x4C, 0x40);
  info.WriteClient(2, 3, Centred("Information", 21), kInfoTitle);
  common::DrawShadedBox(info, 2, 4, 24, 11, 0x4C, 0x40);

  // Set before Build, which hands state.source to the Source field.
  state.source = state.defaultSource;
  int error = 0;
  kit::ReadKeyIfWaiting();
  state.pathDialog = std::make_unique<PathDialog>(Rect{4, 18, 75, 23}, common::MessageBoxColours(), state);
  PathDialog& dlg = *state.pathDialog;
  error = dlg.PendingError();
  if (error == 0) {
    common::DlgDrawStdFrame(dlg, common::MessageBoxColours());
    dlg.SetErrorProc(common::DlgReportKitError);
    dlg.AddShadow();
    dlg.SetExplode(true, 5);
    dlg.SetSelectMode(true);
    dlg.SetFieldDefaults(dlg.FieldDefaults() & ~kit::opt::kKitFieldDefaults);
    dlg.Build(error);
  }
  // Catches an error from the constructor as well as from Build. The screen is cleared and the
  // cursor shown first, so that the message does not land among the panes.
  if (error != 0) {
    screen::TextWindow(1, 1, kit::ScreenCols(), kit::ScreenRows());
    screen::SetTextAttr(0x07);
    screen::ClrScr();
    kit::NormalCursor();
    std::printf("Init error: %d\n", error);
    rtl::Halt(1);
  }
  dlg.Draw();
  // Called directly for the first help text: CommandHook shows help only when the current control
  // changes, and Build has already recorded Source as the last one.
  dlg.ShowFieldHelp();
}

// The order matters: each step uses what the one before left in the state. A cancelled dialog or a
// run-time error does not return here, so the screen clearing below serves finished runs only.
int RunInstaller(InstallState& state) {
  InstSetup(state);
  InstTitleScreen(state);
  InstCheckPaths(state);
  InstCopyStep(state);
  screen::TextWindow(1, 1, kit::ScreenCols(), kit::ScreenRows());
  screen::SetTextAttr(0x07);
  screen::ClrScr();
  kit::NormalCursor();
  return state.copyFailed ? kExitCopyFailed : 0;
}

}  // namespace lettrium::install
