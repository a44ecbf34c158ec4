// app/shell/settings_dialogs.cpp: the two settings dialogs and their common command loop.
#include "app/shell/settings_dialogs.h"

#include <memory>
#include <string>

#include "app/shell/help.h"
#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "common/dialog_box.h"
#include "common/menu_frame.h"
#include "common/message_boxes.h"
#include "platform/dos/dos.h"
#include "platform/kit/entry_field.h"
#include "platform/net/net.h"

namespace lettrium::app {
namespace {

using common::dlgcmd::kAccept;
using common::dlgcmd::kError;
using common::dlgcmd::kQuit;

constexpr char kTextFileNameTooLong[] = "The file name is too long: a path holds at most 79 characters.";

// A settings dialog: on Escape or the close spot it takes the value being typed, when valid,
// before the kit puts the bound values back, so the loop can tell whether anything changed.
class SettingsBox final : public common::DlgBox {
 public:
  using DlgBox::DlgBox;
  std::function<void()> onQuit;

 protected:
  void CommandHook(kit::Command command) override {
    if (command != kQuit || !onQuit) return;
    if (CurrentControl() >= 0)
      if (auto* f = dynamic_cast<kit::EntryField*>(&ControlAt(CurrentControl())); f != nullptr)
        if (f->Validate(f->EditText()).code == 0) f->FromText(f->EditText());
    onQuit();
  }
};

// A file name of the settings (Log File Name, Startup File): typed up to the field's length and
// upper-cased, but kept only when a DOS path can hold it, since the settings file's reader
// drops a longer one; the field refuses it with its message and keeps the cursor.
class FileNameField final : public kit::EntryField {
 public:
  FileNameField(int row, int col, int width, int length, std::string& value)
      : EntryField(row, col, width, length, "!"), value_(value) {}
  std::string ToText() const override {
    std::string t = value_.substr(0, Picture().size());
    t.resize(Picture().size(), ' ');
    return t;
  }
  void FromText(const std::string& text) override { value_ = TrimEnd(text); }
  kit::FieldCheck Validate(const std::string& text) const override {
    if (TrimEnd(text).size() > dos::kMaxPathLen) return {kit::kErrOutOfRange, kTextFileNameTooLong};
    return {};
  }
  void Snapshot() override { saved_ = value_; }
  void Restore() override { value_ = saved_; }

 private:
  static std::string TrimEnd(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  std::string& value_;
  std::string saved_;
};

void Keep(SettingsRec& live, const SettingsRec& changed) {
  live = changed;
  (void)WriteSettingsFile(live, Program().settingsPath);
}

// Runs the dialog over `work`; `collect` copies the dialog's own values (the text fields) into
// it. True when the change was kept.
bool RunSettingsLoop(SettingsBox& dlg, SettingsRec& work, const std::function<void(SettingsRec&)>& collect) {
  SettingsRec& live = *Program().settings;
  SettingsRec atQuit = work;
  dlg.onQuit = [&] {
    atQuit = work;
    collect(atQuit);
  };
  bool kept = false;
  // The done command (error) ends it without saving.
  (void)common::DlgRun(dlg, [&](kit::Command c) {
    if (c == kAccept) {
      collect(work);
      Keep(live, work);
      kept = true;
    } else if (c == kQuit) {
      if (!SameSettings(atQuit, live) && !common::DlgAnsweredNo(" Warning ", "Save changes?")) {
        Keep(live, atQuit);
        kept = true;
      }
    }
    return common::DlgStep::kAsUsual;
  });
  return kept;
}

std::unique_ptr<SettingsBox> MakeBox(int height, int width, const char* title) {
  const SettingsRec& s = *Program().settings;
  auto dlg = common::DlgBoxInitAs<SettingsBox>(height, width, s.colors, title, true);
  if (dlg) common::DlgApplyStdStyle(*dlg, s.explodeDelay);
  return dlg;
}

}  // namespace

void DefaultsDialog(kit::Menu* menu, const std::function<void()>& redraw) {
  SettingsRec& live = *Program().settings;
  const std::uint8_t modeBefore = live.videoMode;
  auto work = std::make_unique<SettingsRec>(live);
  auto dlg = MakeBox(18, 60, " Defaults ");
  if (!dlg) return;
  std::string logName = work->logFileName.Str(), startup = work->startupFile.Str();
  common::DlgAddWordField("E&xplode Delay...:", 2, 2, "999", 2, 20, 3, kHelpDefaults, 0, kMaxExplodeDelay,
                          work->explodeDelay, *dlg);
  common::DlgAddYesNoField("Use &Activity Log:", 4, 2, "!", 4, 20, 1, kHelpDefaults, work->useActivityLog, *dlg);
  dlg->AddField("&Log File Name...:", 6, 2, std::make_unique<FileNameField>(6, 20, 40, 127, logName), kHelpDefaults);
  dlg->AddField("Startup &File....:", 8, 2, std::make_unique<FileNameField>(8, 20, 40, 127, startup), kHelpDefaults);
  common::DlgDrawSeparator(*dlg, 9, dlg->Colours());
  dlg->AddRadioButtons("&Video Mode", 10, 2, 11, 1, 17,
                       {"&25-Line Mode", "2&8-Line Mode", "&43-Line Mode", "&50-Line Mode"},
                       kit::IntBinding::To(work->videoMode), kHelpDefaults);
  dlg->AddRadioButtons("&Browser Type", 10, 25, 11, 24, 13, {"&Standard", "&Enhanced", "&Prompt"},
                       kit::IntBinding::To(work->browser), kHelpDefaults);
  dlg->AddRadioButtons("&Date Format", 10, 43, 11, 42, 14, {"&mm-dd-yy", "dd-mm-&yy", "dd-&nnn-yy"},
                       kit::IntBinding::To(work->dateFormat), kHelpDefaults);
  common::DlgAddStdButtons(*dlg, kHelpDefaults);
  if (common::DlgFailedToCreate(*dlg)) return;
  const bool kept = RunSettingsLoop(*dlg, *work, [&](SettingsRec& into) {
    into.logFileName = std::string_view(logName);
    into.startupFile = std::string_view(startup);
  });
  dlg.reset();
  if (!kept || live.videoMode == modeBefore) return;
  if (common::DlgAnsweredNo(" Confirm ", "Do you want to change the video mode now?")) return;
  if (menu != nullptr) common::ChangeVideoLines(*menu, live.videoMode, redraw);
}

void NetworkOptionsDialog() {
  SettingsRec& live = *Program().settings;
  auto work = std::make_unique<SettingsRec>(live);
  auto dlg = MakeBox(15, 49, " Network Options ");
  if (!dlg) return;
  dlg->AddRadioButtons("Optimi&zation.:", 2, 2, 2, 16, 32, {"Optimize For Data &Integrity ", "Optimize For &Speed "},
                       kit::IntBinding{[&] { return work->useSaveMode ? 0 : 1; },
                                       [&](int v) { work->useSaveMode = v == 0; }},
                       kHelpNetworkOptions);
  dlg->AddRadioButtons("Network &Type.:", 5, 2, 5, 16, 23, {"N&one", "Novell Net&Ware", "&MS-Net Compatible"},
                       kit::IntBinding::To(work->networkType), kHelpNetworkOptions);
  common::DlgAddWordField("&Refresh Delay:", 9, 2, "9999", 9, 17, 4, kHelpNetworkOptions, kMinRefreshDelay,
                          kMaxRefreshDelay, work->refreshDelay, *dlg);
  dlg->AddRadioButtons("&Fast Search..:", 11, 2, 11, 16, 8, {"&Yes", "&No"},
                       kit::IntBinding{[&] { return work->fastSearch ? 0 : 1; },
                                       [&](int v) { work->fastSearch = v == 0; }},
                       kHelpNetworkOptions);
  // Where the stations of a shared base are told apart: this one's name.
  dlg->AddText(13, 2, "Station: " + net::StationName().substr(0, 37));
  common::DlgAddStdButtons(*dlg, kHelpNetworkOptions);
  if (common::DlgFailedToCreate(*dlg)) return;
  (void)RunSettingsLoop(*dlg, *work, [](SettingsRec&) {});
}

}  // namespace lettrium::app
