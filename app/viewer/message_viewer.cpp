// app/viewer/message_viewer.cpp: the message viewer's screen and its commands.
#include "app/viewer/message_viewer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "app/viewer/browse_for_messages.h"
#include "app/base/db_screens.h"
#include "app/import/qwk_import.h"
#include "app/base/message_base.h"
#include "app/base/message_browser.h"
#include "app/base/message_rec.h"
#include "app/print/print_dialog.h"
#include "app/state/program_state.h"
#include "app/search/sort_search.h"
#include "app/state/settings.h"
#include "common/file_open_dialog.h"
#include "common/file_routines.h"
#include "platform/dos/dos.h"
#include "common/message_boxes.h"
#include "common/raw_windows.h"
#include "engine/isam_error.h"
#include "platform/kit/date_time.h"
#include "platform/kit/text_format.h"
#include "platform/kit/text_search.h"
#include "platform/kit/video.h"
#include "platform/rtl/clock.h"
#include "platform/screen/screen.h"

namespace lettrium::app {

namespace {

using kit::Command;
namespace vc = viewer_cmd;
namespace dlgcmd = common::dlgcmd;

EditState gEditState = EditState::kView;

const char* DatePicture(std::uint8_t format) {
  switch (format) {
    case kDateDdMmYy: return "dd-mm-yy";
    case kDateDdNnnYy: return "dd-nnn-yy";
    default: return "mm-dd-yy";
  }
}

std::string Padded(std::string s, std::size_t width) {
  if (s.size() > width) s.resize(width);
  s.resize(width, ' ');
  return s;
}

std::string BaseNameOf(std::string_view caption) { return kit::JustFilename(kit::Trim(caption)); }

struct MarkerPos {
  int row, col;
};

MarkerPos MarkerFor(int key, std::uint8_t dateFormat) {
  switch (key) {
    case 1: return {3, 56};
    case 3: return {2, 11};
    case 4: return {2, 29};
    case 5: return {2, 48};
    case 6: return {4, 11};
    case 7: return {5, 11};
    case 8: return {6, 11};
    case 9: return {5, 53 - (dateFormat == kDateDdNnnYy ? 1 : 0)};
    case 10: return {3, 11};
    case 11: return {7, 11};
    default: return {0, 0};
  }
}

// A number another message can refer to: a valid number other than 0 (an empty number, "NONE"
// and 0 all give the key of "no reference").
bool IsRealNumber(std::string_view text) {
  std::string up(text);
  for (char& c : up)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  std::int32_t v = 0;
  return KitStrToLong(up, v) && v != 0;
}

// The Go To question: Up and Down move between its field and buttons.
class GoToDialog final : public common::DlgBox {
 public:
  using DlgBox::DlgBox;

 protected:
  void CommandHook(Command command) override { common::DlgProcessUpDown(*this, command); }
};

// Centred, 5 rows by 28 columns, with the library's look (DlgApplyLook), movable, with close
// mark; nullptr after the kit's error box.
std::unique_ptr<GoToDialog> GoToDialogInit(const common::ColorSetRec& colours, int explodeDelay) {
  common::FlushKey();
  auto dlg = std::make_unique<GoToDialog>(common::DlgCenterOnScreen(5, 28, true), colours, true);
  if (const int e = dlg->PendingError(); e != 0) {
    dlg.reset();
    common::DlgMessageBox(" Error! ", "Init error: " + std::to_string(e));
    return nullptr;
  }
  common::DlgApplyLook(*dlg, colours, " Go To Message # ", true, explodeDelay, true, true);
  common::DlgBindUpDownKeys(dlg->Commands());
  return dlg;
}

}  // namespace

EditState& ViewerEditState() { return gEditState; }

// What a command needs of the base before it acts.
enum class Needs : std::uint8_t {
  kNothing,
  kShownMessage,   // a message on the screen; without one the command does nothing
  kAnyMessage,     // a message in the base; without one " Error! " says there is none
};

struct MessageScreen::CommandRow {
  Command command;
  // Its button (kButtonCount: none), whose caption's hot letter is also the Alt key that works
  // in the text; the button's row counts R - rowFromBottom, or `row` from the top when that is 0.
  int button;
  const char* caption;
  int rowFromBottom, row, col, width;
  kit::KeyWord keys[2];   // the screen's own keys for the command (0: none)
  bool inView, inEditing, inSearchResults;
  Needs needs;
  void (*action)(MessageScreen& screen, Command command);
};

std::span<const MessageScreen::CommandRow> MessageScreen::CommandTable() {
  using S = MessageScreen;
  using enum Needs;
  constexpr bool V = true, v = false;   // allowed, or not
  // The buttons in the order of MessageScreen::Button (their control numbers), then the
  // commands without a button. "&Quit" (and a kit error) leave from View; while editing the
  // per-command hook has made them Cancel.
  static const CommandRow rows[] = {
      // command, button, caption, place, keys, View, New/Edit, search results, needs, action
      {vc::kNew, kBtnNew, "&New", 4, 0, 2, 8, {}, V, v, v, kNothing,
       [](S& s, Command) {
         ClearMessageBuffers();
         gEditState = EditState::kNew;
         s.EnterEditMode();
         s.RefreshAndHome();
       }},
      {vc::kEdit, kBtnEdit, "&Edit", 2, 0, 2, 8, {}, V, v, v, kShownMessage,
       [](S& s, Command) {
         gEditState = EditState::kEdit;
         s.EnterEditMode();
         s.RefreshAndHome();
       }},
      {vc::kDelete, kBtnDelete, "&Delete", 4, 0, 13, 8, {}, V, v, v, kShownMessage,
       [](S& s, Command) { s.DeleteMessage(); }},
      {vc::kPrint, kBtnPrint, "&Print", 2, 0, 13, 8, {}, V, v, V, kAnyMessage,
       [](S& s, Command) {
         RunPrintDialog(s.base_, &s);
         if (!s.IsShown()) s.Draw();
         s.RefreshAndHome();
       }},
      {vc::kBrowse, kBtnBrowse, "&Browse", 4, 0, 24, 8, {}, V, v, V, kNothing, [](S& s, Command) { s.Browse(); }},
      {vc::kSearch, kBtnSearch, "Searc&h", 2, 0, 24, 8, {}, V, v, V, kAnyMessage,
       [](S& s, Command) {
         (void)SearchTypeDialogInit(s.base_, s);
         if (!s.IsShown()) s.Draw();
         s.RefreshAndHome();
       }},
      {vc::kImport, kBtnImport, "&Import", 4, 0, 35, 8, {}, V, v, v, kNothing, [](S& s, Command) { s.Import(); }},
      {vc::kSort, kBtnSort, "Sor&t", 2, 0, 35, 8, {}, V, v, V, kNothing,
       [](S& s, Command) {
         (void)SortFieldDialogInit(s.base_);
         s.RefreshAndHome();
       }},
      {dlgcmd::kQuit, kBtnQuit, "&Quit", 4, 0, 46, 8, {}, V, v, V, kNothing, [](S& s, Command) { s.done_ = true; }},
      {vc::kOriginal, kBtnOriginal, "&Original", 0, 2, 67, 10, {}, V, v, V, kNothing,
       [](S& s, Command) {
         s.ShowRepliedTo();
         s.RefreshAndHome();
       }},
      {vc::kResponse, kBtnResponse, "&Response", 0, 4, 67, 10, {}, V, v, V, kNothing,
       [](S& s, Command) {
         s.ShowReplies();
         s.RefreshAndHome();
       }},
      {vc::kGoTo, kBtnGoTo, "&GoTo", 0, 6, 67, 10, {}, V, v, V, kNothing,
       [](S& s, Command) {
         s.GoToNumber();
         s.RefreshAndHome();
       }},
      {vc::kPrev, kBtnPrev, "Pre&v", 4, 0, 60, 8, {kit::key::kPgUp}, V, v, V, kNothing,
       [](S& s, Command c) { s.Step(c); }},
      {vc::kNext, kBtnNext, "Ne&xt", 2, 0, 60, 8, {kit::key::kPgDn}, V, v, V, kNothing,
       [](S& s, Command c) { s.Step(c); }},
      {vc::kFirst, kBtnFirst, "&First", 4, 0, 71, 8, {0x7700, 0x8400}, V, v, V, kNothing,   // Ctrl-Home, Ctrl-PgUp
       [](S& s, Command c) { s.Step(c); }},
      {vc::kLast, kBtnLast, "&Last", 2, 0, 71, 8, {0x7500, 0x7600}, V, v, V, kNothing,   // Ctrl-End, Ctrl-PgDn
       [](S& s, Command c) { s.Step(c); }},
      {vc::kSave, kBtnSave, "&Save", 4, 0, 71, 8, {kit::key::F(10)}, v, V, V, kNothing,
       [](S& s, Command) { s.SaveChanges(); }},
      {vc::kCancel, kBtnCancel, "&Cancel", 2, 0, 71, 8, {}, v, V, V, kNothing, [](S& s, Command) { s.CancelEdit(); }},
      {vc::kTab, kButtonCount, nullptr, 0, 0, 0, 0, {}, V, V, V, kNothing, [](S& s, Command) { s.FocusNext(); }},
      {dlgcmd::kError, kButtonCount, nullptr, 0, 0, 0, 0, {}, V, v, V, kNothing, [](S& s, Command) { s.done_ = true; }},
  };
  return rows;
}

const MessageScreen::CommandRow* MessageScreen::RowOf(Command command) {
  for (const CommandRow& r : CommandTable())
    if (r.command == command) return &r;
  return nullptr;
}

MessageScreen::MessageScreen(kit::Rect client, const common::ColorSetRec& colours, MessageBase& base,
                             std::string_view caption, bool searchResults)
    : common::DlgBox(client, colours, false), base_(base), caption_(caption), searchResults_(searchResults) {}

MessageScreen::~MessageScreen() {
  if (IsShown()) Erase();
  gEditState = EditState::kView;
}

int MessageScreen::Build(std::unique_ptr<kit::Memo> memo) {
  const SettingsRec& settings = *Program().settings;
  const int rows = ClientHeight();
  SetBrackets('[', ']');
  auto text = [&](std::string_view prompt, int pr, int pc, int r, int c, int w, std::string& value,
                  std::string_view picture = "X") {
    return AddStringField(prompt, pr, pc, picture, r, c, w, w, value, kHelpViewerEdit);
  };
  int f = 0;
  fields_[f++] = text("&Number..:", 2, 2, 2, 13, 7, number_);
  fields_[f++] = text("&Ref #:", 2, 23, 2, 31, 7, ref_);
  fields_[f++] = text("C&onf..:", 2, 41, 2, 50, 13, conf_);
  fields_[f++] = text("&BBS Name:", 3, 2, 3, 13, 25, bbs_);
  fields_[f++] = common::DlgAddWordField("C&onf #:", 3, 41, "99999", 3, 58, 5, kHelpViewerEdit, 0, 65535, confNumber_,
                                         *this);
  fields_[f++] = text("Sub&ject.:", 4, 2, 4, 13, 25, subject_);
  fields_[f++] = text("Rec&vd.:", 4, 41, 4, 60, 3, received_, "!!!");
  fields_[f++] = text("&From....:", 5, 2, 5, 13, 25, from_);
  const std::string datePicture = DatePicture(settings.dateFormat);
  const int dateLen = static_cast<int>(datePicture.size());
  fields_[f++] = common::DlgAddDateField("&Date..:", 5, 41, datePicture, 5, 63 - dateLen, dateLen, kHelpViewerEdit, 0, 0,
                                         date_, *this);
  fields_[f++] = text("&To......:", 6, 2, 6, 13, 25, to_);
  fields_[f++] = common::DlgAddTimeField("T&ime..:", 6, 41, "hh:mm", 6, 58, 5, kHelpViewerEdit, 0, 0, time_, *this);
  fields_[f++] = text("&Keyword.:", 7, 2, 7, 13, 25, keyword_);

  memo_ = memo.get();
  memo_->MoveTo(8, 1);
  memo_->SetHelpTopic(kHelpViewerText);
  memoControl_ = Add(std::move(memo));
  fieldCount_ = memoControl_ + 1;

  // The buttons in their order, hidden until LeaveEditMode shows those of View; those not
  // allowed in search-result mode protected there.
  for (const CommandRow& r : CommandTable()) {
    if (r.button == kButtonCount) continue;
    const int row = r.rowFromBottom != 0 ? rows - r.rowFromBottom : r.row;
    buttons_[r.button] = AddButton(row, r.col, r.width, r.caption, r.command, r.button == kBtnNew,
                                   searchResults_ ? kHelpSearchResults : kHelpViewer);
    ControlAt(buttons_[r.button]).SetOption(kit::opt::kHidden, true);
    if (searchResults_ && !r.inSearchResults) SetProtected(buttons_[r.button], true);
  }
  SetProtected(buttons_[kBtnOriginal], true);
  SetProtected(buttons_[kBtnResponse], true);

  // The screen's keys; the table's commands end the dialog's loop for the viewer to act on.
  kit::CommandProcessor& keys = Commands();
  keys.AddKey(kit::key::kUp, vc::kUp);
  keys.AddKey(kit::key::kDown, vc::kDown);
  for (const CommandRow& r : CommandTable()) {
    for (kit::KeyWord k : r.keys)
      if (k != 0) keys.AddKey(k, r.command);
    if (r.command != dlgcmd::kQuit && r.command != dlgcmd::kError) AddExitCommand(r.command);
  }

  kit::Memo& m = *memo_;
  const kit::KeyWord ck = screen::keys::Ctrl('K'), co = screen::keys::Ctrl('O'), cq = screen::keys::Ctrl('Q');
  m.RemoveKeys(ck, 'G');
  for (char c : {'I', 'W'}) m.RemoveKeys(co, static_cast<kit::KeyWord>(c));
  for (char c : {'C', 'D', 'E', 'L', 'R', 'S', 'X', 'Y'}) m.RemoveKeys(cq, static_cast<kit::KeyWord>(c));
  m.Commands().AddKey(kit::key::kTab, vc::kTab);
  m.Commands().AddKey(kit::key::kShiftTab, kit::cmd::kPrevField);
  // Alt with a button's hot letter gives its command in the text too.
  for (const CommandRow& r : CommandTable()) {
    if (r.caption == nullptr) continue;
    const char* amp = std::strchr(r.caption, '&');
    const char letter = amp != nullptr ? static_cast<char>(kit::UpcaseChar(amp[1])) : 0;
    if (letter != 0) m.Commands().AddKey(kit::key::Alt(letter), r.command);
  }

  LeaveEditMode();
  return PendingError();
}

bool MessageScreen::Viewing() const { return gEditState == EditState::kView; }

bool MessageScreen::Look(const std::function<void()>& look) {
  if (baseBusy_) return false;
  engine::IsamClearError();
  {
    // A look never waits for another station's lock: the screen stays ready for the next key.
    const engine::IsamLockWaitBound noWait(0);
    look();
  }
  if (engine::IsamOK) return true;
  baseBusy_ = engine::IsamLockConflict();
  engine::IsamClearError();
  return false;
}

std::int32_t MessageScreen::QuietCount() {
  std::int32_t n = -1;
  if (!Look([&] { n = base_.LookUsedKeys(1); })) return -1;
  shownCount_ = n;
  return n;
}

bool MessageScreen::HasMessages() {
  const std::int32_t n = QuietCount();
  if (n >= 0) return n > 0;
  // Busy: a message on the screen means there is one; else the base is asked (and the lock
  // question comes, as for any command).
  return base_.CurrentRef() != 0 || base_.RecordCount() > 0;
}

void MessageScreen::RecordToFields() {
  const MessageRec& r = *Program().currentMessage;
  number_ = r.msgNumber.Str();
  ref_ = r.refNumber.Str();
  conf_ = r.confName.Str();
  bbs_ = r.bbsName.Str();
  confNumber_ = r.confNumber;
  subject_ = r.subject.Str();
  received_ = r.received.Str();
  from_ = r.msgFrom.Str();
  date_ = r.msgDate;
  to_ = r.msgTo.Str();
  time_ = r.msgTime;
  keyword_ = r.keyword.Str();
  // The field being edited shows its bound value again.
  if (CurrentControl() >= 0 && CurrentControl() < memoControl_) ControlAt(CurrentControl()).OnEnter(*this);
}

void MessageScreen::MemoToRecord() {
  // The field being edited gives its text to its value first (a refused value stays as it was).
  if (const int cur = CurrentControl(); cur >= 0 && cur < memoControl_) {
    auto& field = static_cast<kit::EntryField&>(ControlAt(cur));
    if (field.Validate(field.EditText()).code == 0) field.FromText(field.EditText());
  }
  MessageRec& r = *Program().currentMessage;
  r.msgNumber = std::string_view(number_);
  r.refNumber = std::string_view(ref_);
  r.confName = std::string_view(conf_);
  r.bbsName = std::string_view(bbs_);
  r.confNumber = confNumber_;
  r.subject = std::string_view(subject_);
  r.received = std::string_view(received_);
  r.msgFrom = std::string_view(from_);
  r.msgDate = date_;
  r.msgTo = std::string_view(to_);
  r.msgTime = time_;
  r.keyword = std::string_view(keyword_);
  // The text: MemoText up to its end mark (a Ctrl-Z inside it stays), at most 16,384
  // characters, always ended by the NUL.
  const char* memo = Program().memoText;
  std::memset(r.text, 0, kMessageTextSize);
  const std::size_t n = std::min(kit::memo::TextLength({memo, kMemoTextSize}), kMessageTextMax);
  std::memcpy(r.text, memo, n);
  SetTextLength(r);
}

void MessageScreen::EnterEditMode() {
  for (int i = 0; i < fieldCount_; ++i) SetProtected(i, false);
  memo_->SetMemoOption(kit::memo::kReadOnly, false);
  *Program().savedMessage = *Program().currentMessage;
  ShowButtonsOf(false);
  RecordToFields();
  RefreshScreen();
}

void MessageScreen::LeaveEditMode() {
  for (int i = 0; i < fieldCount_; ++i) SetProtected(i, true);
  SetProtected(memoControl_, false);
  memo_->SetMemoOption(kit::memo::kReadOnly, true);
  gEditState = EditState::kView;
  ShowButtonsOf(true);
  if (CurrentControl() >= 0 && !ControlAt(CurrentControl()).CanFocus()) SetCurrentControl(memoControl_);
  RefreshScreen();
}

void MessageScreen::ShowButtonsOf(bool view) {
  for (const CommandRow& r : CommandTable())
    if (r.button != kButtonCount)
      ControlAt(buttons_[r.button]).SetOption(kit::opt::kHidden, !(view ? r.inView : r.inEditing));
}

void MessageScreen::UpdateReplyButtons() {
  const MessageRec& r = *Program().currentMessage;
  bool replies = false, original = false;
  if (base_.CurrentRef() != 0) {
    // A base another station keeps locked leaves the buttons as they are.
    if (IsRealNumber(r.msgNumber.View()) &&
        !Look([&] { replies = base_.LookKeyExists(2, 0, base_.KeyOfCurrent(1)); }) && baseBusy_)
      return;
    if (r.refNumber.View() != "NONE" && IsRealNumber(r.refNumber.View()) &&
        !Look([&] { original = base_.LookKeyExists(1, 0, base_.KeyOfCurrent(2)); }) && baseBusy_)
      return;
  }
  SetProtected(buttons_[kBtnResponse], !replies);
  SetProtected(buttons_[kBtnOriginal], !original);
}

void MessageScreen::CheckShownRecord() {
  if (!Viewing() || base_.CurrentRef() == 0 || !base_.IsNetwork()) return;
  // The shown message's number key with its reference: gone when another station deleted it or
  // its place now holds another message.
  // A look the screen makes on its own: a base another station keeps locked is looked at again
  // at the next redraw, without the lock question.
  const std::string key1 = base_.KeyOfCurrent(1);
  bool exists = false;
  if (!Look([&] { exists = base_.LookKeyExists(1, base_.CurrentRef(), key1); })) return;
  if (!exists) {
    common::DlgMessageBox(DatabaseErrorTitle(engine::kRecordDeleted), DatabaseErrorText(engine::kRecordDeleted));
    base_.SetCurrentRef(0);
    ClearMessageBuffers();
    base_.GoFirst();
    return;
  }
  std::vector<std::uint8_t> buffer(sizeof(MessageRec));
  auto& stored = *reinterpret_cast<MessageRec*>(buffer.data());
  std::uint16_t length = kMessageRecSize;
  if (!Look([&] { base_.LookRecord(base_.CurrentRef(), stored, length); })) return;
  (void)SanitizeMessage(stored, length);
  if (!EqualRec(stored, *Program().currentMessage)) {
    common::DlgMessageBox(DatabaseErrorTitle(engine::kRecordModified), DatabaseErrorText(engine::kRecordModified));
    ReadOrFirst();
  }
}

void MessageScreen::DrawBottomLine() {
  const SettingsRec& settings = *Program().settings;
  const std::uint8_t label = kit::Pick(settings.colors.window[kit::WinColour::kPrompt]);
  const std::uint8_t value = kit::Pick(settings.colors.window[kit::WinColour::kText]);
  const int r = ClientHeight();
  if (searchResults_) {
    Put(r, 2, "Search For:", label);
    Put(r, 14, caption_.substr(0, 25), value);
    Put(r, 41, "Total:", label);
    Put(r, 48, CountText(11), value);
  } else {
    Put(r, 2, "Database:", label);
    Put(r, 12, Padded(BaseNameOf(caption_), 14), value);
    Put(r, 27, "Messages:", label);
    Put(r, 37, CountText(15), value);
  }
  Put(r, 63, kProductText, value);
}

void MessageScreen::ShowMessageCount() {
  if (searchResults_) return;
  (void)QuietCount();   // busy: the count last seen
  const std::uint8_t value = kit::Pick(Program().settings->colors.window[kit::WinColour::kText]);
  Put(ClientHeight(), 37, CountText(15), value);
}

std::string MessageScreen::CountText(int width) const {
  const auto w = static_cast<std::size_t>(width);
  return shownCount_ < 0 ? std::string(w, ' ') : Padded(kit::WithThousands(shownCount_), w);
}

void MessageScreen::ShowSortMarker() {
  const SettingsRec& settings = *Program().settings;
  const std::uint8_t blank = kit::Pick(settings.colors.window[kit::WinColour::kPrompt]);
  const std::uint8_t mark = kit::Pick(settings.colors.window[kit::WinColour::kHelpC]);
  for (int key = 1; key <= kMessageKeyCount; ++key) {
    const MarkerPos p = MarkerFor(key, settings.dateFormat);
    if (p.row != 0) Put(p.row, p.col, " ", blank);
  }
  const int key = base_.CurrentKeyNr();
  const MarkerPos p = MarkerFor(key, settings.dateFormat);
  if (p.row != 0) Put(p.row, p.col, "\x04", mark);
  if (key == 1) Put(2, 11, "\xFD", mark);
}

void MessageScreen::RefreshScreen() {
  baseBusy_ = false;
  if (Viewing()) {
    CheckShownRecord();
    // An empty base shows an empty message, never a record that is gone.
    if (base_.CurrentRef() != 0 && !HasMessages()) {
      base_.SetCurrentRef(0);
      ClearMessageBuffers();
    }
    RecordToFields();
  }
  memo_->Load();
  if (gEditState != EditState::kNew) UpdateReplyButtons();
  if (IsShown()) {
    (void)QuietCount();
    Clear();
    DrawControls();
  }
}

void MessageScreen::DrawControls() {
  common::DlgBox::DrawControls();
  DrawBottomLine();
  ShowSortMarker();
}

void MessageScreen::RefreshAndHome() {
  RefreshScreen();
  for (int i = 0; i < ControlCount(); ++i)
    if (ControlAt(i).CanFocus()) {
      SetCurrentControl(i);
      break;
    }
}

void MessageScreen::CommandHook(Command command) {
  // A request to end the program leaves at once: turned into Cancel it would check the field
  // being edited, and a value the field refuses would keep the screen for ever.
  if (!Viewing() && !kit::BreakPressed()) {
    if (command == dlgcmd::kQuit || command == dlgcmd::kError) {
      // A kit error while editing must not end the screen and lose the edit.
      if (command == dlgcmd::kError) (void)TakeError();
      EndProcess(vc::kCancel);
    }
  }
  if (command == vc::kUp || command == vc::kDown) {
    Commands().Push(command == vc::kUp ? kit::cmd::kPrevField : kit::cmd::kNextField, 0);
    SetLastCommand(kit::cmd::kNone);
  }
}

void MessageScreen::ReadOrFirst() {
  if (!base_.ReadCurrent()) {
    base_.SetCurrentRef(0);
    ClearMessageBuffers();
    base_.GoFirst();
  }
}

void MessageScreen::KeepShownPosition() {
  PositionRec p;
  base_.SavePosition(p);
  base_.RestorePosition(p);
}

void MessageScreen::SaveChanges() {
  MemoToRecord();
  if (gEditState == EditState::kNew) {
    base_.SetDuplicateMode(DuplicateMode::kAsk);
    if (base_.AddMessage()) LeaveEditMode();
  } else if (EqualRec(*Program().currentMessage, *Program().savedMessage)) {
    LeaveEditMode();
    ReadOrFirst();
  } else {
    const MessageRec edited = *Program().currentMessage;
    if (base_.SaveCurrent()) {
      LeaveEditMode();
    } else {
      // The base refused: what the user typed stays on the screen (the base may have read the
      // stored version into the buffers meanwhile).
      const std::int16_t code = engine::IsamError;
      engine::IsamClearError();
      *Program().currentMessage = edited;
      TextToMemo(edited, Program().memoText);
      if (code == engine::kRecordDeleted) {
        // Nothing left to change: a save adds the message as it stands.
        gEditState = EditState::kNew;
        ClearMessageBuffers();
        *Program().currentMessage = edited;
        TextToMemo(edited, Program().memoText);
      }
    }
  }
  ShowMessageCount();
  RefreshAndHome();
}

void MessageScreen::CancelEdit() {
  MemoToRecord();
  if (EqualRec(*Program().currentMessage, *Program().savedMessage)) {
    LeaveEditMode();
    ReadOrFirst();
    RefreshAndHome();
    return;
  }
  const SettingsRec& s = *Program().settings;
  switch (common::DlgTextBox(" Warning! ", "Save Changes?", DialogSetColours(), 'C', 3, true, s.explodeDelay, true,
                             true)) {
    case 1:
      SaveChanges();
      break;
    case 2:
      // The stored message first: leaving the edit draws the screen again, and on a shared base
      // that checks the message shown against the stored one, which the edit just thrown away
      // would fail ("Record Modified", or "Record Deleted" after a change of its number).
      ReadOrFirst();
      LeaveEditMode();
      RefreshAndHome();
      break;
    default:
      break;   // stay in New or Edit
  }
}

void MessageScreen::DeleteMessage() {
  if (!common::DlgAnsweredNo(" Warning! ", "Delete the current message?")) {
    bool keepShown = false;
    if (!base_.DeleteCurrent()) {
      // After a declined lock question the message is still there, as shown: the screen stays
      // on it rather than going to the first message (which would ask the question again).
      keepShown = engine::IsamError == engine::kTooManyRetries;
      engine::IsamClearError();
      common::DlgMessageBox(" Error! ", "Error deleting current message.");
    }
    if (!keepShown) {
      base_.SetCurrentRef(0);
      ClearMessageBuffers();
      base_.GoFirst();
    }
  }
  ShowMessageCount();
  RefreshAndHome();
}

void MessageScreen::Browse() {
  const SettingsRec& s = *Program().settings;
  int kind = s.browser;
  if (kind == kBrowserPrompt) kind = ChooseBrowser(DialogSetColours(), s.explodeDelay, kHelpChooseBrowser);
  Erase();
  if (kind == kBrowserEnhanced) {
    PositionRec p;
    base_.SavePosition(p);
    if (auto dlg = BrowseForMessagesInit(base_)) {
      RunBrowseForMessages(*dlg);
    } else {
      common::DlgMessageBox(" Error! ", "Unable to browse for records!");
    }
    if (HasMessages()) {
      base_.RestorePosition(p);
    } else {
      base_.SetCurrentRef(0);
      ClearMessageBuffers();
    }
  } else {
    BrowseMessages(base_, " Browse For Messages ", "", "", base_.CurrentKeyNr());
  }
  Draw();
  RefreshAndHome();
}

void MessageScreen::Import() {
  const SettingsRec& s = *Program().settings;
  const std::string mask = Program().programDir.Str() + "*.QW?";
  const std::string name = common::DlgPickFile(" File Import ", mask, DialogSetColours(), true, s.explodeDelay);
  std::uint8_t attributes = 0;
  if (name.empty() || dos::GetAttributes(name, attributes) != dos::kErrNone || (attributes & dos::kAttrDirectory))
    return;
  if (common::DlgAnsweredNo(" Confirmation ", "Are you sure you want to import the file " + name +
                                                  " into the database file " + base_.FileName() + "?"))
    return;
  Erase();
  ImportDriverInit(base_, name);
  base_.GoFirst();
  Draw();
  ShowMessageCount();
  RefreshAndHome();
}

void MessageScreen::GoToNumber() {
  const SettingsRec& s = *Program().settings;
  std::string text;
  bool confirmed = false;
  if (auto dlg = GoToDialogInit(s.colors, s.explodeDelay)) {
    dlg->AddStringField("&Message Number:", 2, 2, "X", 2, 18, 10, 10, text, kHelpGoTo);
    common::DlgAddStdButtons(*dlg, kHelpGoTo);
    if (!common::DlgFailedToCreate(*dlg)) confirmed = common::DlgRun(*dlg).accepted;
    if (dlg->IsShown()) dlg->Erase();
  }
  if (!confirmed) return;
  PositionRec p;
  base_.SavePosition(p);
  // Text that is not a number names no message (it would look for message 0, the number of
  // messages made without one).
  std::string up = text;
  for (char& c : up)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  std::int32_t value = 0;
  if (KitStrToLong(up, value) && base_.FindKeyExact(3, NumTextToKey(text))) {
    KeepShownPosition();
  } else {
    engine::IsamClearError();
    common::DlgMessageBox(" Error! ", "The message number could not be found.");
    base_.RestorePosition(p);
  }
}

bool MessageScreen::HasRealNumber(std::string_view text) const { return IsRealNumber(text); }

void MessageScreen::ShowReplies() {
  PositionRec p;
  base_.SavePosition(p);
  const std::string k = base_.KeyOfCurrent(1);
  base_.SetCurrentKey(k);
  // Replies carry this message's conference and number in key 2; a message without a number of
  // its own has none (its key would be that of every message that replies to nothing).
  int replies = 0;
  if (base_.CurrentRef() != 0 && HasRealNumber(Program().currentMessage->msgNumber.View())) {
    std::int32_t ref = 0;
    base_.FindKeyEntry(2, ref, k);
    if (engine::IsamOK) {
      replies = 1;
      std::string next;
      base_.NextKeyEntry(2, ref, next);
      if (engine::IsamOK && next == k) replies = 2;
    }
    engine::IsamClearError();
  }
  if (replies >= 2) {
    base_.RestorePosition(p);
    Erase();
    base_.SetCurrentKey(k);
    BrowseMessages(base_, " Search Results ", k, k, 2);
    Draw();
  } else if (replies == 1 && base_.FindKeyExact(2, k)) {
    KeepShownPosition();
  } else {
    engine::IsamClearError();
    common::DlgMessageBox(" Information ", "No responses could be found to this message.");
    base_.RestorePosition(p);
  }
}

void MessageScreen::ShowRepliedTo() {
  const MessageRec& r = *Program().currentMessage;
  if (r.refNumber.View() == "NONE" || !HasRealNumber(r.refNumber.View()) || base_.CurrentRef() == 0) {
    common::DlgMessageBox(" Information ",
                          "Since this message is not a response, an original message cannot be located.");
    return;
  }
  const std::string k = base_.KeyOfCurrent(2);
  const bool exists = base_.KeyEntryExists(1, 0, k);
  engine::IsamClearError();
  if (!exists) {
    common::DlgMessageBox(" Information ", "The original message could not be found.");
    ReadOrFirst();
    return;
  }
  PositionRec p;
  base_.SavePosition(p);
  if (base_.FindKeyExact(1, k)) {
    KeepShownPosition();
  } else {
    engine::IsamClearError();
    common::DlgMessageBox(" Information ", "The original message could not be found.");
    base_.RestorePosition(p);
  }
}

void MessageScreen::Act(Command command) {
  baseBusy_ = false;
  const CommandRow* row = RowOf(command);
  if (row == nullptr || !(Viewing() ? row->inView : row->inEditing)) return;
  if (searchResults_ && !row->inSearchResults) return;
  if (row->needs == Needs::kShownMessage && !(HasMessages() && base_.CurrentRef() != 0)) return;
  if (row->needs == Needs::kAnyMessage && !HasMessages()) {
    common::DlgMessageBox(" Error! ", "There aren't any messages in the database.");
    return;
  }
  row->action(*this, command);
}

void MessageScreen::Step(Command command) {
  if (HasMessages()) {
    if (command == vc::kPrev) (void)base_.GoPrev(base_.CurrentKeyNr(), true);
    if (command == vc::kNext) (void)base_.GoNext(base_.CurrentKeyNr(), true);
    if (command == vc::kFirst) base_.GoFirst();
    if (command == vc::kLast) base_.GoLast();
    engine::IsamClearError();
  }
  RefreshAndHome();
}

void MessageScreen::FocusNext() {
  for (int i = CurrentControl() + 1; i < ControlCount(); ++i)
    if (ControlAt(i).CanFocus()) {
      SetCurrentControl(i);
      return;
    }
}

void MessageScreen::WaitForKeyOrRefresh() {
  if (!Viewing() || !base_.IsNetwork()) return;
  const std::uint64_t delayMs = std::uint64_t{Program().settings->refreshDelay} * 1000;
  if (delayMs == 0) return;
  std::uint64_t start = rtl::Clock().MonotonicMs();
  while (!Commands().HasPending() && !memo_->Commands().HasPending() &&
         kit::PeekInput().kind == kit::InputKind::kNone && !kit::BreakPressed()) {
    if (rtl::Clock().MonotonicMs() - start >= delayMs) {
      baseBusy_ = false;
      const std::int32_t ref = base_.CurrentRef();
      const MessageRec shown = *Program().currentMessage;
      CheckShownRecord();
      if (base_.CurrentRef() != ref || !EqualRec(shown, *Program().currentMessage)) RefreshAndHome();
      else {
        UpdateReplyButtons();
        ShowMessageCount();
      }
      start = rtl::Clock().MonotonicMs();
    }
    kit::Sleep(10);
  }
}

kit::Command MessageScreen::Process() {
  gEditState = EditState::kView;
  if (!searchResults_) base_.GoFirst();
  engine::IsamClearError();
  Draw();
  RefreshAndHome();
  done_ = false;
  while (!done_) {
    RefreshScreen();
    WaitForKeyOrRefresh();
    (void)common::DlgBox::Process();
    Act(LastCommand());
    // A request to end the program (a signal) ends the screen, whatever it was doing.
    if (kit::BreakPressed()) done_ = true;
  }
  if (IsShown()) Erase();
  gEditState = EditState::kView;
  return dlgcmd::kQuit;
}

void MessageScreen::EraseForSearch() {
  if (IsShown()) Erase();
}

void MessageScreen::ViewSearchResults(MessageBase& results, std::string_view pattern) {
  RunMessageViewer(results, 1, pattern);
}

void RunMessageViewer(MessageBase& base, std::uint8_t mode, std::string_view title) {
  std::unique_ptr<MessageScreen> screen = MessageScreenInit(base, title, mode != 0);
  if (screen) screen->Process();
}

std::unique_ptr<MessageScreen> MessageScreenInit(MessageBase& base, std::string_view caption, bool searchResults) {
  // Whatever was built is given back before a failure's box opens: with little memory left the
  // box needs the room the half-built screen holds.
  const SettingsRec& s = *Program().settings;
  auto memo = std::make_unique<kit::Memo>(8, 1, 78, kit::ScreenRows() - 15,
                                          std::span<char>(Program().memoText, kMemoTextSize),
                                          common::BrowserColours().window, true);
  if (memo->InitStatus() != 0) {
    memo.reset();
    common::DlgMessageBox(" Error! ", "Failed to initialize Memo Window!");
    return nullptr;
  }
  memo->SetMemoOptions(static_cast<std::uint8_t>((kit::memo::kDefaults | 0x18) & ~0x80));
  memo->SetTabSize(5);
  memo->SetRightMargin(128);
  memo->SetMaxLineLength(128);
  *Program().savedMessage = *Program().currentMessage;
  kit::ReadKeyIfWaiting();
  auto screen = std::make_unique<MessageScreen>(
      common::DlgCenterOnScreen(kit::ScreenRows(), kit::ScreenCols(), false), s.colors, base, caption, searchResults);
  if (screen->PendingError() != 0) {
    screen.reset();
    memo.reset();
    common::DlgMessageBox(" Error! ", "Could not initialize dialog box!");
    return nullptr;
  }
  screen->SetErrorProc(common::DlgReportKitError);
  screen->SetSelectMode(true);
  screen->SetFieldDefaults(screen->FieldDefaults() & ~kit::opt::kKitFieldDefaults);
  screen->SetExplode(true, s.explodeDelay);
  if (const int e = screen->Build(std::move(memo)); e != 0) {
    screen.reset();
    common::DlgMessageBox(" Error! ", common::DlgCreateErrorText(e));
    return nullptr;
  }
  return screen;
}

}  // namespace lettrium::app
