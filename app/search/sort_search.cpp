// app/search/sort_search.cpp: the sort dialog, the search type choice, field and range searches.
#include "app/search/sort_search.h"

#include <functional>
#include <memory>
#include <vector>

#include "app/base/message_base.h"
#include "app/base/message_rec.h"
#include "app/search/message_search.h"
#include "app/base/message_browser.h"
#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "common/dialog_box.h"
#include "common/message_boxes.h"
#include "platform/kit/date_time.h"

namespace lettrium::app {
namespace {

namespace dlgcmd = common::dlgcmd;

// The list is built at the first call and kept, so the reference stays valid. Its order matters:
// AddFieldChoices passes it alongside kFieldChoiceKeys, and the caption at each place gets the key
// number at the same place. Add, drop or move entries in both lists together.
const std::vector<std::string>& FieldCaptions() {
  static const std::vector<std::string> captions = {
      "Conference &Number", "M&essage Number", "&Response Number", "C&onference Name", "Sub&ject",
      "Fro&m",              "&To",             "&Date",            "&BBS Name",        "Ke&yword"};
  return captions;
}

// A dialog of this unit: the standard buttons, Up and Down between fields.
class SearchDialog : public common::DlgBox {
 public:
  using DlgBox::DlgBox;
  void CommandHook(kit::Command command) override { common::DlgProcessUpDown(*this, command); }
};

// Builds a dialog of the program's look: nullptr after " Error! " "Could not initialize dialog
// box!".
std::unique_ptr<SearchDialog> MakeDialog(int height, int width, std::string_view title) {
  const SettingsRec& settings = *Program().settings;
  auto dlg = common::DlgBoxInitAs<SearchDialog>(height, width, settings.colors, title);
  if (!dlg) {
    common::DlgMessageBox(" Error! ", "Could not initialize dialog box!");
    return nullptr;
  }
  common::DlgApplyStdStyle(*dlg, settings.explodeDelay);
  dlg->SetSelectMode(true);
  return dlg;
}

// The ten field choices: the prompt at its place, one button a row from the prompt's row at
// buttonCol, 23 columns wide, each carrying its key number.
int AddFieldChoices(common::DlgBox& dlg, std::string_view prompt, int promptRow, int promptCol, int buttonCol,
                    int helpTopic, int& choice) {
  // The group works on the caller's variable, so choice must outlive the dialog. What it receives
  // is a key number, not the row of the button.
  return dlg.AddRadioButtons(prompt, promptRow, promptCol, promptRow, buttonCol, 23, FieldCaptions(),
                             kit::IntBinding::To(choice), helpTopic,
                             std::vector<int>(std::begin(kFieldChoiceKeys), std::end(kFieldChoiceKeys)));
}

// The base may stand on a key that has no button among the field choices; the dialog then starts
// from key 1.
int ValidChoice(int keyNr) {
  for (int k : kFieldChoiceKeys)
    if (k == keyNr) return keyNr;
  return 1;
}

// Runs the dialog until O&k (when accept says so), Cancel, Escape, error or the close spot; then
// erases it. accept returns false to keep the dialog open.
void RunDialog(common::DlgBox& dlg, const std::function<bool()>& accept) {
  (void)common::DlgRun(dlg, [&](kit::Command c) {
    // Only O&k reaches accept; every other command takes its usual course. How the dialog ended is
    // not reported, so whatever O&k should cause must happen inside accept.
    if (c != dlgcmd::kAccept) return common::DlgStep::kAsUsual;
    return accept() ? common::DlgStep::kAccept : common::DlgStep::kGoOn;
  });
}

// A search text keeps the blanks typed at its end: they are part of the key searched for.
void KeepTrailingBlanks(common::DlgBox& dlg, int field) {
  dlg.ControlAt(field).SetOptions(dlg.ControlAt(field).Options() & ~kit::opt::kTrimBlanks);
}

// An empty prefix fits every string. A string shorter than the prefix does not fit: "AB" against
// "ABC" compares "AB" with "ABC".
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

// Turns typed text into the form in which the given key is stored, so that it can be compared with
// keys of the base. Empty text gives an empty key, which RunRangeSearch takes as an open end.
std::string SearchKey(std::string_view text, int field) {
  if (text.empty()) return {};
  std::string key;
  switch (field) {
    case 1: {
      std::uint16_t conf = 0;
      // Text that does not convert to a number is searched for as conference 0; no error is shown.
      if (!KitStrToWord(text, conf)) conf = 0;
      key = WordToKey(conf);
      break;
    }
    case 3:
    case 4:
      key = NumTextToKey(text);
      break;
    case 9:
      key = LongToKey(kit::DateStringToDate("mm-dd-yy", text));
      break;
    default:
      key = TextToKey(text);
      break;
  }
  return key.substr(0, kMaxKeyLength);
}

// Probes for one match first, so that the browser is opened only when it has something to show.
// The same key is passed as both ends of the browsed range.
void RunFieldSearch(MessageBase& base, std::string_view text, int field) {
  const std::string k = SearchKey(text, field);
  PositionRec p;
  base.SavePosition(p);
  // The key found, not the one searched for, decides.
  const bool found = base.FindKeyAtLeast(field, k) && StartsWith(base.KeyOfCurrent(field), k);
  // The probe moved the base; its position is put back before either outcome, so a failed search
  // leaves the user where he was.
  base.RestorePosition(p);
  if (found) {
    BrowseMessages(base, " Search Results ", k, k, field);
  } else {
    common::DlgMessageBox(" Error! ", "Search string not found!");
  }
}

void RunRangeSearch(MessageBase& base, std::string_view startText, std::string_view endText, int field) {
  const std::string s = SearchKey(startText, field), e = SearchKey(endText, field);
  PositionRec p;
  base.SavePosition(p);
  // The first key not below s decides: if it lies past e, so do all later ones. It is cut to the
  // length of e, so the end takes in every key beginning with e: with e "B", "BAKER" counts and
  // "CARL" does not. An empty e sets no upper limit. A start above the end, such as "M" to "C",
  // finds nothing.
  const bool found =
      base.FindKeyAtLeast(field, s) && (e.empty() || base.KeyOfCurrent(field).substr(0, e.size()) <= e);
  base.RestorePosition(p);
  if (found) {
    BrowseMessages(base, " Search Results ", s, e, field);
  } else {
    common::DlgMessageBox(" Error! ", "No records found in search range.");
  }
}

bool SortFieldDialogInit(MessageBase& base) {
  auto dlg = MakeDialog(15, 39, " Sorting Field ");
  if (!dlg) return false;
  int choice = ValidChoice(base.CurrentKeyNr());
  AddFieldChoices(*dlg, "Sort &Field:", 2, 3, 14, kHelpSortField, choice);
  common::DlgAddStdButtons(*dlg, kHelpSortField);
  if (common::DlgFailedToCreate(*dlg)) return true;
  RunDialog(*dlg, [&] {
    // The key is set before GoFirst, which then goes to the first message in the new order. Cancel
    // leaves the base alone, as choice is a local variable.
    base.SetCurrentKeyNr(choice);
    base.GoFirst();
    return true;
  });
  return true;
}

bool SearchTypeDialogInit(MessageBase& base, SearchCaller& screen) {
  auto dlg = MakeDialog(7, 46, " Select Search Type ");
  if (!dlg) return false;
  int type = 0;
  dlg->AddRadioButtons("Search &Type.:", 2, 3, 2, 16, 26,
                       {"Search &One Field Only", "&Range Search", "Search &Entire Message"},
                       kit::IntBinding::To(type), kHelpSearchType);
  common::DlgAddStdButtons(*dlg, kHelpSearchType);
  if (common::DlgFailedToCreate(*dlg)) return true;
  RunDialog(*dlg, [&] {
    // The chosen dialog runs inside this callback, so this one leaves the screen first. Its result
    // is dropped, and the type dialog closes afterwards even if the next one was cancelled.
    dlg->Erase();
    switch (type) {
      case 0: FieldSearchDialogInit(base, screen); break;
      case 1: RangeSearchDialogInit(base, screen); break;
      default: MessageSearchDialogInit(base, screen); break;
    }
    return true;
  });
  return true;
}

bool FieldSearchDialogInit(MessageBase& base, SearchCaller& screen) {
  auto dlg = MakeDialog(17, 51, " Search For Record ");
  if (!dlg) return false;
  std::string text;
  int field = ValidChoice(base.CurrentKeyNr());
  const int textField = dlg->AddStringField("Search &String:", 2, 3, "!", 2, 18, 30, 30, text, kHelpFieldSearch);
  KeepTrailingBlanks(*dlg, textField);
  AddFieldChoices(*dlg, "Search &Field.:", 4, 3, 17, kHelpKeyFields, field);
  common::DlgAddStdButtons(*dlg, kHelpFieldSearch);
  if (common::DlgFailedToCreate(*dlg)) return true;
  RunDialog(*dlg, [&] {
    // Blanks at the end are kept, so a text of blanks alone is not empty and is searched for.
    if (text.empty()) {
      common::DlgMessageBox(" Error! ", "Search String cannot be blank!");
      dlg->SetCurrentControl(textField);
      return false;
    }
    dlg->Erase();
    screen.EraseForSearch();
    RunFieldSearch(base, text, field);
    return true;
  });
  return true;
}

bool RangeSearchDialogInit(MessageBase& base, SearchCaller& screen) {
  auto dlg = MakeDialog(19, 53, " Search For Record ");
  if (!dlg) return false;
  std::string startText, endText;
  int field = ValidChoice(base.CurrentKeyNr());
  const int startField =
      dlg->AddStringField("&Starting String:", 2, 3, "!", 2, 20, 30, 30, startText, kHelpRangeSearch);
  const int endField = dlg->AddStringField("&Ending String..:", 4, 3, "!", 4, 20, 30, 30, endText, kHelpRangeSearch);
  KeepTrailingBlanks(*dlg, startField);
  KeepTrailingBlanks(*dlg, endField);
  AddFieldChoices(*dlg, "Search &Field...:", 6, 3, 19, kHelpKeyFields, field);
  common::DlgAddStdButtons(*dlg, kHelpRangeSearch);
  if (common::DlgFailedToCreate(*dlg)) return true;
  RunDialog(*dlg, [&] {
    // One empty end is allowed and leaves the range open on that side: no start and the end "B"
    // runs from the first key through those beginning with "B".
    if (startText.empty() && endText.empty()) {
      common::DlgMessageBox(" Error! ", "Both starting and ending strings cannot be blank!");
      dlg->SetCurrentControl(startField);
      return false;
    }
    // Both the dialog and the caller's screen go before the search, which shows the browser or an
    // error box.
    dlg->Erase();
    screen.EraseForSearch();
    RunRangeSearch(base, startText, endText, field);
    return true;
  });
  return true;
}

}  // namespace lettrium::app
