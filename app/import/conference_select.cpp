// app/import/conference_select.cpp: CONTROL.DAT, the offered conferences, and the two dialogs.
#include "app/import/conference_select.h"

#include <algorithm>

#include "app/base/message_rec.h"
#include "app/state/program_state.h"
#include "app/import/qwk_messages.h"
#include "app/state/settings.h"
#include "common/colour_set.h"
#include "common/dialog_box.h"
#include "common/file_routines.h"
#include "common/message_boxes.h"
#include "common/raw_windows.h"
#include "platform/dos/dos.h"
#include "platform/kit/cluster.h"
#include "platform/kit/keys.h"
#include "platform/kit/pick_list.h"
#include "platform/kit/text_format.h"

namespace lettrium::app {
namespace {

namespace dlgcmd = common::dlgcmd;

constexpr std::size_t kMaxControlBytes = 8u << 20;   // far more than 65,536 conference pairs need
// A longer line is cut to its first 255 characters, but the parser still steps to its real end, so
// the line count stays right.
constexpr std::size_t kMaxLine = 255;

// The selection dialog's commands.
constexpr kit::Command kCmdOk = 201, kCmdTab = 202, kCmdAll = 203, kCmdNone = 204;

// The whole file (at most kMaxControlBytes of it, up to a read that fails) through the DOS
// world; false when it cannot be opened.
bool ReadWholeFile(std::string_view name, std::string& out) {
  // Success means that the file opened. A read that stops early still hands over the bytes it got,
  // so a damaged packet can yield a partial list.
  bool opened = false;
  (void)common::ReadWholeFile(name, dos::kShareDenyWrite, kMaxControlBytes, out, &opened);
  return opened;
}

// The conference pick list: item i is entry i - 1 of the offered conferences.
class ConferencePickView final : public kit::PickView {
 public:
  ConferencePickView(const ConferenceCollection& list) : PickView(10, 20, true), list_(list) {}
  std::string ItemText(int item) const override {
    // Items count from 1 and the collection from 0. Anything outside the list gets a placeholder,
    // because At does not check its index.
    if (item < 1 || static_cast<std::size_t>(item) > list_.Count()) return "** ERROR **";
    return std::string(list_.At(static_cast<std::size_t>(item - 1)).name.View());
  }

 private:
  // Held by reference, so the collection must outlive the view and must not change while the list
  // is shown: an insertion could re-sort it and shift what each item number means.
  const ConferenceCollection& list_;
};

}  // namespace

// ---- Collections ------------------------------------------------------------------------------

bool ConferenceCollection::Insert(const ConferenceEntry& entry) {
  // The map decides on duplicates: the first entry with a number stays, and a later one is refused
  // before items_ is touched, so both containers hold the same entries.
  if (!byNumber_.emplace(entry.number, entry).second) return false;
  items_.push_back(entry);
  // Sorting is put off until At is next called, so a run of insertions costs one sort instead of
  // one each.
  sorted_ = items_.size() <= 1;
  return true;
}

// Zero-based and unchecked. The order is settled on first use after an insertion, so an index or
// reference obtained earlier may then stand for another entry.
const ConferenceEntry& ConferenceCollection::At(std::size_t index) const {
  if (!sorted_) {
    // Numbers are unique, so name then number is a total order.
    std::sort(items_.begin(), items_.end(), [](const ConferenceEntry& a, const ConferenceEntry& b) {
      const int c = ConferenceList::Compare(a, b);
      return c != 0 ? c < 0 : a.number < b.number;
    });
    sorted_ = true;
  }
  return items_[index];
}

// The result points to the map's own copy, which sorting items_ does not disturb; Clear ends its
// life.
const ConferenceEntry* ConferenceCollection::FindNumber(std::uint16_t number) const {
  const auto it = byNumber_.find(number);
  return it == byNumber_.end() ? nullptr : &it->second;
}

void ConferenceCollection::Clear() {
  items_.clear();
  byNumber_.clear();
  sorted_ = true;
}

// ---- CONTROL.DAT and the index files ------------------------------------------------------------

bool ReadControlFile(std::string& bbsName, ConferenceCollection& list, std::uint16_t& maxConfNumber) {
  std::string bytes;
  if (!ReadWholeFile("CONTROL.DAT", bytes)) {
    bbsName.clear();
    list.Clear();
    maxConfNumber = 0;
    return false;
  }
  return ParseControlFile(bytes, bbsName, list, maxConfNumber);
}

bool ParseControlFile(std::string_view bytes, std::string& bbsName, ConferenceCollection& list,
                      std::uint16_t& maxConfNumber) {
  bbsName.clear();
  list.Clear();
  maxConfNumber = 0;
  std::size_t at = 0;
  int lineNumber = 0;
  bool haveList = false, pending = false;
  std::uint32_t count = 0;
  ConferenceEntry entry;
  while (at < bytes.size()) {
    // One line: CR LF, LF or CR ends it.
    std::size_t end = at;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    // Empty lines are kept and counted, since meaning depends on position alone.
    const std::string line = kit::TrimBlanksAndControls(bytes.substr(at, std::min(end - at, kMaxLine)));
    at = end;
    if (at < bytes.size() && bytes[at] == '\r') ++at;
    if (at < bytes.size() && bytes[at] == '\n') ++at;   // LF alone, or the LF of CR LF
    ++lineNumber;
    if (lineNumber == 1) bbsName = line;
    if (lineNumber == 11) {
      std::uint16_t n = 0;
      haveList = KitStrToWord(line, n);
      // Widened to 32 bits before adding 1, so 65535 gives 65,536 conferences instead of wrapping
      // to 0.
      count = haveList ? std::uint32_t{n} + 1 : 0;
    }
    if (lineNumber < 12) continue;
    if (!haveList) break;
    // The previous line was a valid number, so this one is its name, even if empty. After a bad
    // number, pending stays false, the name line falls through unused, and the next even line is
    // read as a number again.
    if (pending) {
      entry.name = std::string_view(line).substr(0, 13);
      if (list.Insert(entry)) maxConfNumber = std::max(maxConfNumber, entry.number);
      entry = ConferenceEntry{};
      pending = false;
      continue;
    }
    if (static_cast<std::uint32_t>(lineNumber) > 11 + 2 * count) break;
    if (lineNumber % 2 == 0) {
      std::uint16_t n = 0;
      if (KitStrToWord(line, n)) {
        entry.number = n;
        pending = true;
      }
    }
  }
  return haveList;
}

// Offers the conferences of the control list that have a numbered index file or occur in
// MESSAGES.DAT. One found both ways appears once, because Insert refuses the second.
std::size_t ScanIndexFiles(const ConferenceCollection& control, std::uint16_t maxConfNumber,
                           ConferenceCollection& offered) {
  offered.Clear();
  dos::FindData found;
  for (dos::DosError e = dos::FindFirst("*.NDX", dos::kAttrArchive, found); e == dos::kErrNone;
       e = dos::FindNext(found)) {
    const std::string name = kit::TrimBlanksAndControls(found.name.substr(0, found.name.find('.')));
    // At most five digits, so the conversion below can neither fail nor overflow. Leading zeros
    // are accepted: "007.NDX" means conference 7.
    if (name.empty() || name.size() > 5 || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;   // PERSONAL.NDX and the like
    }
    const unsigned long n = std::stoul(name);
    // Five digits can still exceed 16 bits. Without this test 70000 would be narrowed to 4464 and
    // offer the wrong conference.
    if (n > 0xFFFF) continue;
    // An index file whose number CONTROL.DAT does not list is passed over, as there is no name to
    // show for it.
    if (const ConferenceEntry* c = control.FindNumber(static_cast<std::uint16_t>(n))) offered.Insert(*c);
  }
  // When MESSAGES.DAT cannot be opened, the conferences found through index files still stand.
  if (std::unique_ptr<QwkSource> file = OpenQwkFile("MESSAGES.DAT")) {
    const std::vector<std::uint16_t> seen = ScanMessageConferences(*file, maxConfNumber);
    for (std::size_t i = 0; i < control.Count(); ++i) {
      // The binary search relies on the scan returning its numbers in ascending order.
      if (std::binary_search(seen.begin(), seen.end(), control.At(i).number)) offered.Insert(control.At(i));
    }
  }
  return offered.Count();
}

// ---- The conference selection --------------------------------------------------------------

bool SelectConferences(std::string& bbsName, std::uint16_t& maxConfNumber, ConferenceCollection& selected) {
  selected.Clear();
  ConferenceCollection listed, offered;
  // The index scan runs only after the control file was read, since it needs that list. bbsName
  // and maxConfNumber are set here and keep their values even if the user then cancels.
  if (!ReadControlFile(bbsName, listed, maxConfNumber) || ScanIndexFiles(listed, maxConfNumber, offered) == 0) {
    common::DlgMessageBox(" Error! ", "No conferences were found in this mail packet!");
    return false;
  }
  const SettingsRec& settings = *Program().settings;
  auto view = std::make_unique<ConferencePickView>(offered);
  view->SetItemCount(static_cast<int>(offered.Count()));
  view->SetMarker('\x10');   // a right-pointing triangle before every marked conference
  // Taken before the view is moved into the control: ownership passes on but the object stays
  // where it is, so the reference holds as long as the dialog does.
  kit::PickView& list = *view;

  std::unique_ptr<common::DlgBox> dlg = common::DlgBoxInit(14, 42, settings.colors, "");
  if (!dlg) {
    common::DlgMessageBox(" Error! ", "Could not create search dialog.");
    return false;
  }
  for (auto [key, command] : {std::pair<kit::KeyWord, kit::Command>{kit::key::Alt('C'), dlgcmd::kQuit},
                              {kit::key::Alt('K'), kCmdOk}, {kit::key::Alt('A'), kCmdAll}, {kit::key::Alt('N'), kCmdNone}}) {
    dlg->Commands().AddKey(key, command);
    dlg->AddExitCommand(command);
  }
  common::DlgStdCloseMark(*dlg);
  common::DlgSetExplodeDelay(*dlg, settings.explodeDelay);
  common::DlgAddShadow(*dlg);
  // The list in a single-line frame of the program's look, its scroll bar on the frame's right
  // edge; the prompt stands on the frame's top line (added after the list, so drawn over it).
  auto control = std::make_unique<kit::PickListControl>(3, 4, std::move(view));
  control->SetScrollBar(true);
  control->SetFrame(kit::kSingleFrame, settings.colors.frame, settings.colors.shade);
  control->SetHelpTopic(kHelpConferenceSelect);
  // The index is kept for linking the prompt to the list and for returning the focus to it later.
  const int listIndex = dlg->Add(std::move(control));
  dlg->AddText(2, 4, "Select C&onference(s):", listIndex);
  dlg->AddButton(3, 33, 8, "O&k", kCmdOk, true, kHelpConferenceSelect);
  dlg->AddButton(5, 33, 8, "&Cancel", dlgcmd::kQuit, false, kHelpConferenceSelect);
  dlg->AddButton(9, 33, 8, "&All", kCmdAll, false, kHelpConferenceSelect);
  dlg->AddButton(11, 33, 8, "&None", kCmdNone, false, kHelpConferenceSelect);
  common::DlgDrawCaptionDividers(*dlg, "", 8, settings.colors);
  if (common::DlgFailedToCreate(*dlg)) return false;
  (void)kCmdTab;

  const common::DlgRunEnd end = common::DlgRun(*dlg, [&](kit::Command c) {
    if (c == kCmdOk || c == dlgcmd::kAccept) {
      // OK with nothing marked keeps the dialog open and puts the focus back in the list.
      if (list.MarkedCount() == 0) {
        common::DlgMessageBox(" Error! ", "No conferences have been selected!");
        dlg->EnterControl(listIndex);
        return common::DlgStep::kGoOn;
      }
      for (int i = 1; i <= list.ItemCount(); ++i) {
        // offered has not changed since the list was built, so item i is still entry i - 1: a mark
        // on item 3 selects At(2).
        if (list.IsMarked(i)) selected.Insert(offered.At(static_cast<std::size_t>(i - 1)));
      }
      return common::DlgStep::kAccept;
    }
    if (c == kCmdAll || c == kCmdNone) {
      // One call serves both buttons: the comparison is true for All, which marks everything, and
      // false for None, which clears the marks.
      list.MarkAll(c == kCmdAll);
      dlg->EnterControl(listIndex);
      dlg->DrawControls();
      return common::DlgStep::kGoOn;
    }
    return common::DlgStep::kAsUsual;
  });
  // selected was emptied at the start and is filled only on the OK path, so leaving the dialog
  // another way returns it empty.
  return end.accepted;
}

// ---- The import criteria --------------------------------------------------------------------

namespace {

// The controls work on the member variables; Apply derives from them which controls are open,
// Check tests them and Result turns them into the criteria record. Build must come first, because
// the other methods use the control indexes it stores.
class ImportCriteriaDialog final : public common::DlgBox {
 public:
  using DlgBox::DlgBox;

  void Build() {
    std::vector<std::string> which = {"Import A&ll", "Import &Selected"};
    messages_ = AddRadioButtons("Messages To Import:", 2, 2, 2, 21, 18, which, kit::IntBinding::To(importSelected_),
                                kHelpImportCriteria);
    from1Box_ = AddCheckBox(5, 2, 12, "From #&1.:", from1On_, kHelpImportCriteria);
    from1_ = AddStringField("", 0, 0, "!", 5, 18, 25, 25, from1Text_, kHelpImportCriteria);
    from2Box_ = AddCheckBox(6, 2, 12, "From #&2.:", from2On_, kHelpImportCriteria);
    from2_ = AddStringField("", 0, 0, "!", 6, 18, 25, 25, from2Text_, kHelpImportCriteria);
    // The label takes the next free index and the radio cluster the one after it, so no control
    // may be added between the two.
    AddText(8, 3, "O&peration...:", ControlCount() + 1);
    auto op = std::make_unique<kit::Cluster>(kit::Cluster::Kind::kRadio, 8, kit::IntBinding::To(orMode_));
    op->AddItem(8, 17, "&And", 0);
    op->AddItem(8, 26, "O&r", 1);
    operation_ = Add(std::move(op));
    to1Box_ = AddCheckBox(10, 2, 12, "&To #1...:", to1On_, kHelpImportCriteria);
    to1_ = AddStringField("", 0, 0, "!", 10, 18, 25, 25, to1Text_, kHelpImportCriteria);
    to2Box_ = AddCheckBox(11, 2, 12, "T&o #2...:", to2On_, kHelpImportCriteria);
    to2_ = AddStringField("", 0, 0, "!", 11, 18, 25, 25, to2Text_, kHelpImportCriteria);
    common::DlgAddStdButtons(*this, kHelpImportCriteria);
  }

  // The controls' states after every command (and once at the start).
  void Apply() {
    // A name field is open only when "Import Selected" is chosen and its own box is ticked. With
    // just From #1 ticked, the other three name fields stay protected. Protecting a field does not
    // erase its text.
    const bool selected = importSelected_ == 1;
    for (int box : {from1Box_, from2Box_, to1Box_, to2Box_, operation_}) SetProtected(box, !selected);
    SetProtected(from1_, !selected || !from1On_);
    SetProtected(from2_, !selected || !from2On_);
    SetProtected(to1_, !selected || !to1On_);
    SetProtected(to2_, !selected || !to2On_);
    // The first call comes before the dialog runs, when there may be nothing on screen to redraw.
    if (IsShown()) DrawControls();
  }

  // The first failed test's message and the control that gets the focus (-1: stay).
  bool Check(std::string& message, int& focus) const {
    focus = -1;
    // "Import All" uses no criteria, so unfinished name fields do not block it.
    if (importSelected_ == 0) return true;
    if (!from1On_ && !from2On_ && !to1On_ && !to2On_) {
      message = "Search criteria has not been entered.";
      return false;
    }
    const struct {
      bool on;
      const std::string& text;
      int field;
      const char* name;
    } fields[] = {{from1On_, from1Text_, from1_, "From #1"}, {from2On_, from2Text_, from2_, "From #2"},
                  {to1On_, to1Text_, to1_, "To #1"}, {to2On_, to2Text_, to2_, "To #2"}};
    for (const auto& f : fields) {
      // A name of blanks counts as missing: From #2 ticked with "   " fails, names that field in
      // the message and sends the focus to it.
      if (f.on && TrimCopy(f.text).empty()) {
        message = std::string("The \"") + f.name +
                  "\" field has been selected, but a name has not been entered in the corresponding field.";
        focus = f.field;
        return false;
      }
    }
    return true;
  }

  ImportCriteriaRec Result() const {
    ImportCriteriaRec r;
    r.importSelected = importSelected_ == 1;
    // Boxes ticked before switching back to "Import All" are left out, so their flags stay false;
    // the names and the And/Or choice are copied either way.
    if (r.importSelected) {
      r.from1On = from1On_;
      r.from2On = from2On_;
      r.to1On = to1On_;
      r.to2On = to2On_;
    }
    // Brings the name to the form of the message keys for sender and recipient: "  john doe "
    // becomes "JOHN DOE".
    r.from1 = TextToKey(TrimCopy(from1Text_));
    r.from2 = TextToKey(TrimCopy(from2Text_));
    r.to1 = TextToKey(TrimCopy(to1Text_));
    r.to2 = TextToKey(TrimCopy(to2Text_));
    r.orMode = orMode_ == 1;
    return r;
  }

 protected:
  void CommandHook(kit::Command command) override {
    (void)common::DlgHandleUpDown(*this, command);
    // Runs after the arrow keys are handled, so that the protection follows whatever the command
    // has just changed.
    Apply();
  }

 private:
  static std::string TrimCopy(const std::string& s) {
    std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    // Text of blanks alone has no first character to start from and gives an empty string.
    // Otherwise " AB " has a = 1 and b = 2, so two characters are kept.
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
  }

  // The dialog starts at "Import All" and "And", with no box ticked.
  int importSelected_ = 0, orMode_ = 0;
  bool from1On_ = false, from2On_ = false, to1On_ = false, to2On_ = false;
  std::string from1Text_, from2Text_, to1Text_, to2Text_;
  int messages_ = -1, from1Box_ = -1, from2Box_ = -1, from1_ = -1, from2_ = -1, operation_ = -1;
  int to1Box_ = -1, to2Box_ = -1, to1_ = -1, to2_ = -1;
};

}  // namespace

// criteria is written only when the checks pass on acceptance; after a cancel or a failed creation
// the caller's record is unchanged.
bool RunImportCriteria(ImportCriteriaRec& criteria) {
  const SettingsRec& settings = *Program().settings;
  std::unique_ptr<ImportCriteriaDialog> dlg =
      common::DlgBoxInitAs<ImportCriteriaDialog>(14, 47, settings.colors, " Import Criteria ");
  if (!dlg) {
    common::DlgMessageBox(" Error! ", "Could not create dialog.");
    return false;
  }
  common::DlgApplyStdStyle(*dlg, settings.explodeDelay);
  dlg->SetBrackets('[', ']');
  dlg->Build();
  if (common::DlgFailedToCreate(*dlg)) return false;
  // Sets the starting protection, which needs the controls that Build added.
  dlg->Apply();
  const common::DlgRunEnd end = common::DlgRun(*dlg, [&](kit::Command c) {
    if (c != dlgcmd::kAccept) return common::DlgStep::kAsUsual;
    std::string message;
    int focus = -1;
    if (!dlg->Check(message, focus)) {
      common::DlgMessageBox(" Error! ", message);
      // A negative focus means that no single field is at fault, so the focus stays where it was.
      if (focus >= 0) dlg->EnterControl(focus);
      return common::DlgStep::kGoOn;
    }
    criteria = dlg->Result();
    return common::DlgStep::kAccept;
  });
  return end.accepted;
}

}  // namespace lettrium::app
