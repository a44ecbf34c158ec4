// app/shell/main_menu.cpp: the main menu, its Create dialog and the Delete item.
#include "app/shell/main_menu.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "app/shell/help.h"
#include "app/base/message_base.h"
#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "app/shell/settings_dialogs.h"
#include "app/viewer/message_viewer.h"
#include "common/about_box.h"
#include "common/file_open_dialog.h"
#include "common/file_routines.h"
#include "common/menu_frame.h"
#include "common/message_boxes.h"
#include "common/path_helpers.h"
#include "common/raw_windows.h"
#include "platform/dos/dos.h"
#include "platform/kit/dir_list.h"
#include "platform/kit/text_format.h"
#include "platform/kit/video.h"
#include "platform/rtl/country.h"

namespace lettrium::app {
namespace {

using common::dlgcmd::kAccept;
using common::dlgcmd::kError;
using common::dlgcmd::kQuit;

constexpr int kMenuRows = 13;   // items on rows 2, 4, ... 12
constexpr int kMenuCols = 25;
constexpr char kAboutLine[] = "Archive for QWK Mail Packets";

// Replaces the extension instead of adding a second one: "C:\MAIL\WORK.DAT" with ".IX" gives
// "C:\MAIL\WORK.IX".
std::string WithExtension(const std::string& name, const char* ext) {
  return common::PathWithoutExt(rtl::ShortString(name)).Str() + ext;
}

// Looks at the name part alone, so a dot in a directory name is not taken for the extension. The
// comparison is made in upper case, so "work.dat" counts too.
bool HasDatExtension(const std::string& name) {
  const std::string part = kit::NamePart(name);
  const std::size_t dot = part.rfind('.');
  return dot != std::string::npos && rtl::UpCaseString(part.substr(dot + 1)) == "DAT";
}

void ShowAbout() {
  const SettingsRec& s = *Program().settings;
  common::DlgAboutBox("Lettrium", kVersionText, kAboutLine, s.colors, s.explodeDelay);
}

std::string PickBase(const char* title) {
  const SettingsRec& s = *Program().settings;
  return common::DlgPickFile(title, Program().programDir.Str() + "*.DAT", DialogSetColours(), true, s.explodeDelay,
                             kHelpFileDialog);
}

void CreateAndView() {
  std::string name;
  if (!AskNewBaseName(name)) return;
  MessageBasePtr base = MessageBaseCreate(name);
  if (base) RunMessageViewer(*base, 0, " " + name + " ");
}

void DeleteItem() {
  const std::string name = PickBase(" File Delete ");
  // An empty name means nothing was picked and ends quietly, as does a file that does not exist;
  // only an existing file gets as far as the refusal box of UsableBaseName.
  if (name.empty() || !kit::ExistFile(name) || !UsableBaseName(name)) return;
  if (common::DlgAnsweredNo(" Warning! ", "Are you sure you want to delete the database " + rtl::UpCaseString(name) + "?"))
    return;
  DeleteBaseFiles(name);
}

}  // namespace

bool UsableBaseName(const std::string& name) {
  const std::string part = kit::NamePart(name);
  // Blanks are looked for in the whole path but dots only in the name part: "C:\A.B\WORK.DAT"
  // passes, while "C:\WORK.OLD.DAT" and "C:\MY MAIL\WORK.DAT" are refused.
  if (name.find(' ') == std::string::npos && std::count(part.begin(), part.end(), '.') <= 1) return true;
  common::DlgMessageBox(" Error! ", "The name " + name + " cannot be used for a message base.");
  return false;
}

void DeleteBaseFiles(const std::string& name) {
  // The companions join the list only for a ".DAT" name. Deleting "WORK.TXT" must not take the
  // "WORK.IX" of a base that shares its stem.
  std::vector<std::string> files{name};
  if (HasDatExtension(name))
    for (const char* ext : {".IX", ".DIA", ".SAV"}) files.push_back(WithExtension(name, ext));
  // One file in use by another station keeps them all: a half-deleted base helps nobody.
  for (const std::string& f : files)
    if (kit::ExistFile(f) && FileHeldOpen(f)) {
      common::DlgMessageBox(" Error! ", "Could not erase the file " + f + ".");
      return;
    }
  // Erasing starts only after the loop above has gone through the whole list, which is what keeps
  // the files together. Merging the two loops would lose that.
  for (const std::string& f : files) common::EraseFileChecked(rtl::ShortString(f));
}

void OpenAndView(const std::string& name) {
  if (!UsableBaseName(name)) return;
  MessageBasePtr base = MessageBaseOpen(name);
  // The base is held by the local pointer while the viewer runs and is released on return, before
  // the menu is drawn again. With a null pointer the viewer is skipped.
  if (base) RunMessageViewer(*base, 0, " " + name + " ");
}

bool AskNewBaseName(std::string& name) {
  const SettingsRec& s = *Program().settings;
  // The dialog's string field edits this string and the handler below reads and rewrites it, so it
  // is declared before the dialog and outlives it.
  std::string field = Program().programDir.Str() + "UNTITLED.DAT";
  auto dlg = common::DlgInitCentered(6, 63, s.colors, " Enter Database Filename ", true, s.explodeDelay, true, true);
  if (!dlg) return false;
  const int nameField = dlg->AddStringField("Database Filename:", 2, 3, "!", 2, 22, 40, 127, field, kHelpNewBaseName);
  common::DlgAddStdButtons(*dlg, kHelpNewBaseName);
  // Escape, the close spot and the done command give no name; so does an empty one.
  const common::DlgRunEnd end = common::DlgRun(*dlg, [&](kit::Command c) {
    // Only the accept command is checked here; the others keep the dialog's usual handling.
    if (c != kAccept) return common::DlgStep::kAsUsual;
    std::string typed = kit::Trim(field);
    if (typed.empty()) return common::DlgStep::kCancel;
    // "/" separates as "\" does, as in the file dialogs: a leading one is the root of the drive.
    std::replace(typed.begin(), typed.end(), '/', '\\');
    rtl::ShortString expanded(typed);
    common::ShortenFileName(expanded);
    // A text that names only a directory, such as "C:\MAIL\", has no name part and ends the dialog
    // like an empty one.
    if (kit::NamePart(expanded.Str()).empty()) return common::DlgStep::kCancel;
    std::string full = WithExtension(expanded.Str(), ".DAT");
    // The expanded name goes back into the field and is drawn before the checks, so the user sees
    // the name that a refusal or the overwrite question is about: "WORK.TXT" has already become
    // "WORK.DAT" under its full path.
    field = full;
    dlg->DrawControls();
    // Too long for a DOS path, or no directory to make it in: the file dialogs' refusal.
    if (const dos::DosError refused = common::NewFileRefusal(full); refused != dos::kErrNone) {
      common::DlgRefuseName(*dlg, refused);
      dlg->SetCurrentControl(nameField);
      return common::DlgStep::kGoOn;
    }
    // Comes before the overwrite question, so nobody is asked about a file whose name is then
    // refused. Going on leaves the dialog open with the cursor in the name field.
    if (!UsableBaseName(full)) {
      dlg->SetCurrentControl(nameField);
      return common::DlgStep::kGoOn;
    }
    if (kit::ExistFile(full) && common::DlgAnsweredNo(" Warning! ", "The file " + full + " already exists.  Overwrite?")) {
      dlg->SetCurrentControl(nameField);
      return common::DlgStep::kGoOn;
    }
    // The caller's string is set only here, after the checks have passed; a cancelled dialog
    // leaves it as it was.
    name = full;
    return common::DlgStep::kAccept;
  });
  return end.accepted;
}

std::unique_ptr<kit::Menu> BuildMainMenu() {
  const SettingsRec& s = *Program().settings;
  kit::Rect r = common::DlgCenterOnScreen(kMenuRows, kMenuCols, true);
  // Only the rows of the centred rectangle are kept. The columns are counted from the right edge
  // of the screen: with 80 columns, 80 - 64 = 16 and 80 - 39 = 41.
  r.left = kit::ScreenCols() - 64;
  r.right = kit::ScreenCols() - 39;
  auto menu = std::make_unique<kit::Menu>(r, s.colors.window);
  if (const int e = menu->PendingError(); e != 0) {
    common::DlgReportKitError(e, "");
    return nullptr;
  }
  common::MenuApplyStdStyle(*menu, " Lettrium ", s.explodeDelay);
  menu->AddItem("Create Message Base", 2, 2, kItemCreate, kHelpMainMenu, 0);
  menu->AddItem("Open Message Base", 4, 2, kItemOpen, kHelpMainMenu, 0);
  menu->AddItem("Delete Message Base", 6, 2, kItemDelete, kHelpMainMenu, 0);
  menu->AddSeparator(7, s.colors.frame);
  // The value returned by AddItem is kept because the submenu is attached to this item through it.
  const int settings = menu->AddItem("Settings", 8, 2, kItemSettings, kHelpMainMenu, 0);
  menu->AddSeparator(9, s.colors.frame);
  menu->AddItem("About Lettrium", 10, 2, kItemAbout, kHelpMainMenu, 0);
  menu->AddItem("Exit Lettrium", 12, 2, kItemExit, kHelpMainMenu, 1);
  // Placed relative to the main menu: with r at columns 16 to 41, the submenu takes columns 43 to
  // 65. Menu row 1 is r.top, so r.top + 7 is row 8, level with "Settings", and the two rows hold
  // the two items.
  kit::Menu& sub = menu->AddSubMenu(settings, kit::Rect{r.left + 27, r.top + 7, r.right + 24, r.top + 8});
  sub.AddItem("Network Options", 1, 2, kItemNetwork, kHelpNetworkOptions, 0);
  sub.AddItem("Defaults", 2, 2, kItemDefaults, kHelpDefaults, 3);
  sub.SetFrameChars(kit::kSingleFrame);
  sub.SetExplode(true, s.explodeDelay);
  sub.AddShadow();
  common::MenuApplyStdFrame(*menu, s.colors);
  // The separators meet the right frame edge, which the standard frame draws over.
  for (int row : {7, 9}) menu->AddFrameText(row + 1, menu->FrameRect().Width(), "\xB4", s.colors.shade);
  return menu;
}

void RunMainMenu(const std::function<void()>& redrawDesktop) {
  std::unique_ptr<kit::Menu> menu = BuildMainMenu();
  // Without a menu the loop is not entered and the caller goes on as after a confirmed exit.
  if (!menu) return;
  ProgramState& p = Program();
  for (;;) {
    const kit::Command c = menu->Process();
    bool leave = c == kQuit;
    if (c == kAccept) {
      const int item = menu->SelectedKey();
      // The menu leaves the screen before the item's dialogs or viewer appear, but the object
      // stays alive; the Draw at the end of the loop brings it back.
      menu->Erase();
      switch (item) {
        case kItemCreate: CreateAndView(); break;
        case kItemOpen: {
          const std::string name = PickBase(" File Open ");
          if (!name.empty() && kit::ExistFile(name)) OpenAndView(name);
          break;
        }
        case kItemDelete: DeleteItem(); break;
        case kItemNetwork:
          // The settings record is shared by the whole program, so it is refreshed before the
          // dialog starts to edit it. The Defaults item does the same.
          RereadSettingsFile(*p.settings, p.programDir, p.settingsPath);
          NetworkOptionsDialog();
          break;
        case kItemDefaults:
          RereadSettingsFile(*p.settings, p.programDir, p.settingsPath);
          DefaultsDialog(menu.get(), redrawDesktop);
          break;
        case kItemAbout: ShowAbout(); break;
        case kItemExit: leave = true; break;
        // A key without a case of its own does nothing, and the menu is drawn again.
        default: break;
      }
    } else if (c == kError) {
      // An error of the menu is handled as a wish to leave, so it also leads to the exit question.
      leave = true;
    }
    if (leave) {
      // The Exit item has already erased the menu above, while Escape and an error arrive with it
      // still shown.
      if (menu->IsShown()) menu->Erase();
      // Asked to end (a signal): nobody is there to answer, so the run ends by its normal path.
      if (kit::BreakPressed()) break;
      // Button 1 is "&Yes"; any other answer falls through to the redraw and the loop goes on.
      if (common::DlgTwoButtonBox(" Warning ", "Are you sure you want to exit Lettrium?", "&Yes", "&No") == 1) break;
    }
    menu->Draw();
  }
  if (menu->IsShown()) menu->Erase();
}

}  // namespace lettrium::app
