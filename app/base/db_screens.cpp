// app/base/db_screens.cpp: the database error box and the screens the message base's users share.
#include "app/base/db_screens.h"

#include <algorithm>

#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "common/dialog_box.h"
#include "common/error_text.h"
#include "common/message_boxes.h"
#include "common/raw_windows.h"
#include "engine/fileblock_object.h"
#include "engine/isam.h"
#include "platform/dos/dos.h"
#include "platform/kit/keys.h"
#include "platform/kit/text_format.h"
#include "platform/kit/video.h"

namespace lettrium::app {
namespace {

// The duplicate question in message_base.cpp uses the same numbers for its own answers. That works
// because a command is compared only inside the handler of the dialog that is running.
constexpr kit::Command kStandard = 201, kEnhanced = 202;

void AddTitleAndBars(kit::RawWindow& window, std::string_view title, const common::ColorSetRec& colours) {
  // A browser window keeps the scroll bar it made for itself (its own scale).
  if (!window.HasScrollBar()) window.SetScrollBar(0, 0x7FFFFFFF);
  // The title is trimmed first, so a title of blanks counts as empty and adds no header, while one
  // that comes with its own blanks still gets exactly one on each side.
  const std::string t = kit::Trim(title);
  if (!t.empty()) window.AddHeader(" " + t + " ", kit::HeaderPos::kTopCentre, colours.window[kit::WinColour::kHeader]);
}

}  // namespace

std::string DatabaseErrorTitle(std::int16_t code) { return " Isam Error # " + std::to_string(code) + " "; }

// The engine is asked for a text only when the switch does not name the code. DamageCauseText uses
// the same texts for its longer sentence.
std::string DatabaseErrorText(std::int16_t code) {
  switch (code) {
    case engine::kTooManyRetries: return "Too Many Retries";
    case engine::kRecordModified: return "Record Modified";
    case engine::kRecordDeleted: return "Record Deleted";
    case engine::kUndoFailed: return "Error Undoing Changes";
    case engine::kOutOfMemory: return "Out Of Memory";
    default: return engine::IsamErrorMessage(code);
  }
}

// The result starts with a full stop because it is appended directly to the error text. With an
// empty file and DOS error 0 it reads ".  File: not known.  Reason: not known.".
std::string AccessFailureDetail(std::string_view file, std::uint16_t dosError) {
  std::string reason;
  if (dosError == 0) {
    reason = "not known";
  } else {
    // Blanks at the end of the text are cut so that the bracketed hint or the closing full stop
    // follows the last word directly.
    reason = common::ErrorText(static_cast<std::int16_t>(dosError));
    while (!reason.empty() && reason.back() == ' ') reason.pop_back();
    if (dosError == dos::kErrSharingViolation || dosError == dos::kErrLockViolation)
      reason += " (another program has the file open)";
    else if (dosError == dos::kErrAccessDenied)
      reason += " (the file may not be written, or is not yours)";
  }
  return ".  File: " + std::string(file.empty() ? "not known" : file) + ".  Reason: " + reason + ".";
}

// A dosError of 0 is taken as given and ends up as "not known"; only a negative value falls back
// to the error the engine recorded.
void ShowDatabaseError(std::string_view file, int dosError) {
  // The code is copied once, so the title, the text and the test for the extra detail all speak of
  // the same error.
  const std::int16_t code = engine::IsamError;
  std::string text = DatabaseErrorText(code);
  // "Access not possible" alone leaves the user guessing which file and why.
  if (code == engine::Num(engine::IsamCode::kAccessUndefined))
    text += AccessFailureDetail(file, dosError >= 0 ? static_cast<std::uint16_t>(dosError) : engine::IsamDosError());
  common::DlgMessageBox(DatabaseErrorTitle(code), text);
}

void ApplyWindowLook(kit::RawWindow& window, std::string_view title, const common::ColorSetRec& colours,
                     bool resizable) {
  window.AddShadow();
  common::DlgDrawStdFrame(window, colours);
  if (resizable) {
    // The smallest width leaves room for the title: a trimmed title of 12 characters gives 20
    // columns by 4 rows.
    window.SetSizeLimits(static_cast<int>(kit::Trim(title).size()) + 8, 4, kit::ScreenCols(), kit::ScreenRows());
  }
  AddTitleAndBars(window, title, colours);
  const kit::Rect f = window.FrameRect();
  if (resizable) {
    // AddFrameText takes row before column, while the hot spot's Rect takes column before row.
    // Both count from 1 within the frame, so Width() is the last column and Height() the last row.
    window.AddFrameText(1, f.Width(), "\x18", colours.window[kit::WinColour::kHeader]);
    window.AddHotSpot(kit::Rect{f.Width(), 1, f.Width(), 1}, kit::hot::kZoom);
    window.AddFrameText(f.Height(), f.Width(), "\xD9", colours.frame);
    window.AddHotSpot(kit::Rect{f.Width(), f.Height(), f.Width(), f.Height()}, kit::hot::kResize);
  }
  common::DlgAddMoveBar(window);
}

void ApplyWindowLookPlain(kit::RawWindow& window, std::string_view title, const common::ColorSetRec& colours) {
  common::DlgDrawStdFrame(window, colours);
  AddTitleAndBars(window, title, colours);
}

const common::ColorSetRec& StatusWindowColours() { return common::MessageBoxColours(); }

void OpenMessageWindow(std::unique_ptr<kit::RawWindow>& window, std::string_view text, int lines, int width) {
  int left = 15, right = 66;
  if (width != 0) {
    // On an 80-column screen a width of 40 gives left 20 and right 60.
    left = kit::ScreenCols() / 2 - width / 2;
    right = left + width;
  }
  // A line count of 0 or less still gives one row; 4 lines take the rows 10 to 13.
  const int rows = std::max(lines, 1);
  // The assignment destroys a window the pointer still held. If none can be made, the pointer
  // stays empty, which CloseMessageWindow accepts.
  window = common::DlgCreateRawWindow(kit::Rect{left, 10, right, 10 + rows - 1}, 0x70, true, StatusWindowColours());
  if (!window) return;
  window->Draw();
  kit::HideCursor();
  const int w = window->ClientWidth();
  // Cutting the text to the client width keeps the difference below from going negative, so the
  // column is at least 1. With 52 columns and 42 characters the text starts at column 6.
  const std::string t(text.substr(0, static_cast<std::size_t>(w)));
  window->WriteClient(1, 1 + (w - static_cast<int>(t.size())) / 2, t, 0x70);
  // The work it announces runs before the next key wait: it must be on the terminal now.
  kit::Present();
}

void CloseMessageWindow(std::unique_ptr<kit::RawWindow>& window) {
  if (!window) return;
  if (window->IsShown()) window->Erase();
  window.reset();
}

int ChooseBrowser(const common::ColorSetRec& colours, int explodeDelayMs, int helpTopic) {
  auto dlg = common::DlgBoxInit(13, 44, colours, " Choose Browser ");
  if (!dlg) return kChooseStandard;
  common::DlgApplyStdStyle(*dlg, explodeDelayMs);   // shadow, close mark, move bar, animation
  static constexpr std::string_view kLines[] = {
      "Select the browser you want to use.  The", "Standard browser allows you to see all of",
      "the messages in a table format and pick a", "message to view.  The Enhanced browser  ",
      "allows you to select multiple records for", "deletion.  (To eliminate this prompt,    ",
      "specify a Browser type on the Settings,  ", "Defaults screen, accessible from the main",
      "menu.)                                   "};
  for (int i = 0; i < 9; ++i) dlg->AddText(2 + i, 2, kLines[i]);
  // The nine text lines take the rows 2 to 10; the buttons go on the last client row.
  const int row = dlg->ClientHeight();
  dlg->AddButton(row, 11, 10, "&Standard", kStandard, true, helpTopic);
  dlg->AddButton(row, 23, 10, "&Enhanced", kEnhanced, false, helpTopic);
  if (common::DlgFailedToCreate(*dlg)) return kChooseStandard;
  // Escape, the done command and the close spot give the standard browser.
  const common::DlgRunEnd end = common::DlgRun(*dlg, [](kit::Command c) {
    return c == kStandard || c == kEnhanced ? common::DlgStep::kAccept : common::DlgStep::kAsUsual;
  });
  // The command counts only when the run was accepted, so both conditions are needed for the
  // Enhanced browser.
  return end.accepted && end.command == kEnhanced ? kChooseEnhanced : kChooseStandard;
}

ConferenceList::ConferenceList(std::size_t limit, std::size_t delta) : limit_(limit), delta_(delta) {
  items_.reserve(limit);
}

int ConferenceList::Compare(const ConferenceEntry& a, const ConferenceEntry& b) {
  const auto c = a.name.View() <=> b.name.View();
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The binary search needs items_ sorted by this same comparison, so a name must not be changed
// through At in a way that breaks the order. With "A" and "C" held, "B" gives index 1 and false;
// "D" gives index 2, which equals Count() and is no valid argument for At.
bool ConferenceList::Search(std::string_view name, std::size_t& index) const {
  const auto it = std::lower_bound(items_.begin(), items_.end(), name,
                                   [](const ConferenceEntry& e, std::string_view n) { return e.name.View() < n; });
  index = static_cast<std::size_t>(it - items_.begin());
  return it != items_.end() && it->name.View() == name;
}

// The duplicate test comes before the capacity test, so a name already held never makes the list
// grow. With limit 2 and delta 3, the third new name raises limit_ to 5.
bool ConferenceList::Insert(const ConferenceEntry& entry) {
  std::size_t at = 0;
  if (Search(entry.name.View(), at)) return false;
  if (items_.size() >= limit_) {
    if (delta_ == 0) return false;
    limit_ += delta_;
    items_.reserve(limit_);
  }
  // The place is kept as an index because reserve may move the elements, which would invalidate an
  // iterator taken earlier.
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), entry);
  return true;
}

std::unique_ptr<ConferenceList> ConferenceListInit(std::size_t limit, std::size_t delta) {
  return std::make_unique<ConferenceList>(limit, delta);
}

}  // namespace lettrium::app
