// app/viewer/browse_for_messages.cpp: the enhanced browser with marks and the group delete.
#include "app/viewer/browse_for_messages.h"

#include <algorithm>
#include <cstring>

#include "app/base/db_screens.h"
#include "app/base/message_base.h"
#include "app/base/message_rec.h"
#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "common/message_boxes.h"
#include "common/raw_windows.h"
#include "engine/isam_error.h"
#include "platform/kit/date_time.h"
#include "platform/kit/video.h"
#include "platform/rtl/clock.h"

namespace lettrium::app {

namespace {

using engine::RecordBrowser;
namespace dlgcmd = common::dlgcmd;

constexpr int kPanelWidth = 8;
constexpr int kRowWidth = 255;
constexpr std::uint64_t kLockedPageRetryMs = 1000;

// The place the list takes in the dialog's Tab order; the list itself is its own window.
class ListSlot final : public kit::Control {
 public:
  ListSlot() : kit::Control(1, 1, 1) {}
  void Draw(kit::Dialog&, bool) const override {}
  bool HitTest(int, int) const override { return false; }
};

std::string Field(std::string_view text, std::size_t width) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

}  // namespace

std::uint64_t BrowseForMessagesDialog::RecordDigest(const MessageRec& rec) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&rec);
  const std::size_t n = std::min<std::size_t>(StoredLength(rec), kMessageRecSize);
  std::uint64_t h = 14695981039346656037ull;   // FNV-1a, 64 bits
  for (std::size_t i = 0; i < n; ++i) {
    h ^= bytes[i];
    h *= 1099511628211ull;
  }
  return h;
}

BrowseForMessagesDialog::BrowseForMessagesDialog(kit::Rect client, const common::ColorSetRec& colours,
                                                 MessageBase& base)
    : common::DlgBox(client, colours, true), base_(base) {}

BrowseForMessagesDialog::~BrowseForMessagesDialog() {
  if (browser_ && browser_->Window().IsShown()) browser_->Window().Erase();
}

std::string BrowseForMessagesDialog::Build() {
  const common::ColorSetRec& settingsColours = Program().settings->colors;
  const kit::Rect dc = Client();
  // The list: R - 4 rows by 60 columns where it fits, its frame at the dialog's row 1, column 2.
  const int screenRows = kit::ScreenRows();
  kit::Rect lc;
  lc.left = dc.left + 2;
  lc.right = lc.left + 59;
  lc.top = dc.top + 1;
  lc.bottom = std::min(lc.top + screenRows - 5, dc.bottom - 1);
  browser_ = std::make_unique<RecordBrowser>(lc, settingsColours.window, 0, base_.Handle(), base_.CurrentKeyNr(),
                                             Program().currentMessage, 0, 1, kRowWidth);
  if (browser_->InitStatus() != 0) {
    browser_.reset();
    return "Could not create browser!";
  }
  RecordBrowser& b = *browser_;
  ApplyWindowLookPlain(b.Window(), "", common::BrowserColours());
  b.SetRecordBufferSize(static_cast<std::int32_t>(kMessageRecSize));
  b.SetOptions(engine::browser_opt::kEmptyOk, 0);
  b.SetKeyRange("", std::string(kMaxKeyLength, '\xFF'));
  b.SetBuildRow([this](int, const void* record, std::int32_t length, std::int32_t status, const std::string&,
                       std::string& text) { BuildRowText(record, length, status, text); });
  b.SetHelpTopic(kHelpBrowseForMessages);
  // A page shown as locked by another station is not left so for ever: when a key is waiting
  // and a second has passed since the last try, the page is built again before the key is
  // read (so that the key acts on the rows once the station let go). The poll runs once the
  // page is drawn, so the first poll after a try tells when the try ended.
  b.SetRefreshPoll([this] {
    const std::uint64_t now = rtl::Clock().MonotonicMs();
    if (pageTried_) {
      pageTried_ = false;
      lastPageTry_ = now;
      return false;
    }
    pageTried_ = (browser_->Options() & engine::browser_opt::kLocked) != 0 &&
                 now - lastPageTry_ >= kLockedPageRetryMs && kit::PeekInput().kind != kit::InputKind::kNone;
    return pageTried_;
  });
  kit::CommandProcessor& keys = b.Commands();
  keys.AddKey(kit::key::kTab, bfm_cmd::kNextControl);
  keys.AddKey(kit::key::kShiftTab, kit::cmd::kPrevField);
  keys.AddKey(kit::key::kSpace, bfm_cmd::kToggle);
  keys.AddKey(kit::key::kEnter, bfm_cmd::kToggle);
  keys.AddKey(kit::key::Alt('C'), dlgcmd::kQuit);
  keys.AddKey(kit::key::Alt('D'), bfm_cmd::kDone);
  keys.AddKey(kit::key::Alt('L'), bfm_cmd::kDeleteMarked);

  slot_ = Add(std::make_unique<ListSlot>());
  const int col = ClientWidth() - kPanelWidth - 1;
  doneButton_ = AddButton(2, col, 8, "&Done", bfm_cmd::kDone, true, kHelpBrowseForMessages);
  AddButton(4, col, 8, "&Cancel", dlgcmd::kQuit, false, kHelpBrowseForMessages);
  AddButton(8, col, 8, "De&lete", bfm_cmd::kDeleteMarked, false, kHelpBrowseForMessages);
  common::DlgDrawCaptionDividers(*this, " Browse For Messages ", kPanelWidth, Colours());
  common::DlgBindUpDownKeys(Commands());
  if (const int e = PendingError(); e != 0) return common::DlgCreateErrorText(e);
  return {};
}

void BrowseForMessagesDialog::BuildRowText(const void* record, std::int32_t length, std::int32_t status,
                                           std::string& text) {
  if (status == -1 || record == nullptr) {
    text = " Record is locked. ";
    return;
  }
  // The browser read the row's record into CurrentMessage; a damaged one is made safe first.
  MessageRec& rec = *static_cast<MessageRec*>(const_cast<void*>(record));
  (void)SanitizeMessage(rec, static_cast<std::size_t>(std::max<std::int32_t>(length, 0)));
  const bool marked = marks_.count(status) != 0;
  text = " ";
  text += marked ? kMarkChar : ' ';
  text += ' ';
  text += Field(rec.msgNumber.View(), 8) + ' ';
  text += Field(rec.refNumber.View(), 8) + ' ';
  text += Field(rec.confName.View(), 14) + ' ';
  text += Field(rec.subject.View(), 26) + ' ';
  text += Field(rec.msgFrom.View(), 26) + ' ';
  text += Field(rec.msgTo.View(), 26) + ' ';
  text += Field(kit::DateToDateString("mm-dd-yy", rec.msgDate), 9) + ' ';
  text += Field(rec.bbsName.View(), 26) + ' ';
  text += Field(rec.keyword.View(), 26);
  if (text.size() > static_cast<std::size_t>(kRowWidth)) text.resize(kRowWidth);
}

void BrowseForMessagesDialog::CommandHook(kit::Command command) {
  (void)common::DlgHandleUpDown(*this, command);
  if (CurrentControl() == slot_ && command != dlgcmd::kQuit && command != dlgcmd::kError)
    EndProcess(bfm_cmd::kFocusBrowser);
}

kit::Command BrowseForMessagesDialog::Process() {
  for (;;) {
    if (browserFocus_) {
      browser_->Show();
      const int c = browser_->Process();
      if (c == bfm_cmd::kNextControl || c == kit::cmd::kPrevField) {
        browserFocus_ = false;
        const int to = c == bfm_cmd::kNextControl ? doneButton_ : ControlCount() - 1;
        SetCurrentControl(to);
        continue;
      }
      if (c < 0) return dlgcmd::kError;
      if (c == engine::browser_cmd::kMousePress) {
        // A click outside the list is the dialog's: its buttons and its frame's spots.
        browserFocus_ = false;
        Commands().Push(browser_->LastMouse());
        continue;
      }
      // A click on the cursor row selects it: the same as Enter.
      if (c == engine::browser_cmd::kSelect) return bfm_cmd::kToggle;
      return static_cast<kit::Command>(c);
    }
    const kit::Command c = common::DlgBox::Process();
    if (c == bfm_cmd::kFocusBrowser) {
      browserFocus_ = true;
      continue;
    }
    if (c == bfm_cmd::kNextControl) {
      browserFocus_ = true;
      continue;
    }
    return c;
  }
}

void BrowseForMessagesDialog::ToggleCurrent() {
  RecordBrowser& b = *browser_;
  // A row shown as locked by another station is read again first (the page built anew around
  // it): the station may have let go meanwhile. While it holds on, it is not known what the
  // row holds, so it cannot be marked.
  const auto locked = [&b] {
    return (b.Options() & engine::browser_opt::kLocked) || b.Row(b.CurrentRow()).length == -1;
  };
  if (locked()) {
    b.RebuildPage(b.CurrentRow());
    engine::IsamClearError();
    if (locked()) return;
  }
  std::string key;
  std::int32_t ref = 0;
  b.CurrentKeyRef(key, ref);
  if (ref == 0) return;   // no rows
  const int row = b.CurrentRow();
  if (auto it = marks_.find(ref); it != marks_.end()) {
    marks_.erase(it);
  } else {
    // The record as it is now, so that the delete can tell whether it is still the same.
    MessageRec& rec = *Program().savedMessage;
    const MessageRec keep = rec;
    std::int32_t length = 0;
    b.ReadRecord(ref, &rec, length);
    if (engine::IsamOK && length > 0) {
      (void)SanitizeMessage(rec, static_cast<std::size_t>(length));
      marks_[ref] = MarkItem{ref, key, RecordDigest(rec)};
    }
    engine::IsamClearError();
    rec = keep;
  }
  b.FillRow(row, false);
  b.DrawRow(row, true);
  b.RowDown();
}

bool BrowseForMessagesDialog::AskLockAgain() {
  engine::IsamClearError();
  if (AskTryLockAgain()) return true;
  common::DlgMessageBox(DatabaseErrorTitle(engine::kTooManyRetries), DatabaseErrorText(engine::kTooManyRetries));
  return false;
}

void BrowseForMessagesDialog::DeleteMarked() {
  if (marks_.empty()) {
    common::DlgMessageBox(" Error! ", "No records are marked for deletion.");
    return;
  }
  if (common::DlgAnsweredNo(" Warning! ", "Are you sure you want to delete ALL marked records?")) return;
  std::unique_ptr<kit::RawWindow> status;
  OpenMessageWindow(status, "Deleting Records...  Please Wait!", 2, 0);
  lastDelete_ = DeleteOutcome{};
  MessageRec& current = *Program().currentMessage;
  int n = 0;
  for (const auto& [ref, mark] : marks_) {
    ++n;
    if (status) {
      const std::string line = "Deleting record # " + std::to_string(n);
      const int w = status->ClientWidth();
      status->WriteClient(2, 1, std::string(static_cast<std::size_t>(w), ' '), 0x70);
      status->WriteClient(2, std::max(1, (w - static_cast<int>(line.size())) / 2 + 1), line, 0x70);
      kit::Present();   // the count reaches the terminal as the delete goes
    }
    // Read the marked place again without a box: a slot freed meanwhile is not an error here.
    // Another station's lock held past the browser's retries asks the lock question once; No
    // ends the whole delete (not only this mark).
    std::int32_t length = 0;
    bool locked = false;
    for (;;) {
      length = 0;
      browser_->ReadRecord(ref, &current, length);
      locked = engine::IsamLockConflict();
      if (!locked || !AskLockAgain()) break;
    }
    if (locked) {
      lastDelete_.stopped = true;
      break;
    }
    if (!engine::IsamOK || length <= 0) {
      engine::IsamClearError();
      ++lastDelete_.skipped;
      continue;
    }
    (void)SanitizeMessage(current, static_cast<std::size_t>(length));
    base_.SetCurrentRef(ref);
    // The place may hold another message now (its slot freed and taken again).
    if (current.engineLink != 0 || base_.KeyOfCurrent(base_.CurrentKeyNr()) != mark.key ||
        RecordDigest(current) != mark.digest) {
      ++lastDelete_.skipped;
      continue;
    }
    if (!base_.DeleteCurrent()) {
      const std::int16_t code = engine::IsamError;
      engine::IsamClearError();
      if (code == engine::kTooManyRetries || code == engine::kRecordModified) {
        if (code == engine::kRecordModified) ++lastDelete_.skipped;
        if (code == engine::kTooManyRetries) {
          lastDelete_.stopped = true;
          break;
        }
        continue;
      }
      continue;   // reported by the base; go on with the next mark
    }
    ++lastDelete_.deleted;
  }
  marks_.clear();
  browser_->RebuildPage(browser_->CurrentRow());
  CloseMessageWindow(status);
  if (lastDelete_.skipped > 0) {
    const int k = lastDelete_.skipped;
    common::DlgMessageBox(" Information ",
                          std::to_string(k) + (k == 1 ? " marked message was" : " marked messages were") +
                              " changed or deleted by another user and not deleted.");
  }
  browserFocus_ = true;
}

void BrowseForMessagesDialog::Run() {
  Draw();
  browser_->Show();
  (void)common::DlgRun(*this, [this](kit::Command c) {
    if (c == bfm_cmd::kToggle) ToggleCurrent();
    else if (c == bfm_cmd::kDeleteMarked) DeleteMarked();
    else if (c == bfm_cmd::kDone) return common::DlgStep::kAccept;
    else return common::DlgStep::kAsUsual;
    return common::DlgStep::kGoOn;
  });
}

void BrowseForMessagesDialog::Erase() {
  if (browser_ && browser_->Window().IsShown()) browser_->Window().Erase();
  common::DlgBox::Erase();
}

std::unique_ptr<BrowseForMessagesDialog> BrowseForMessagesInit(MessageBase& base) {
  // A failure's box opens once the half-built dialog is given back: with little memory left it
  // needs that room.
  kit::ReadKeyIfWaiting();
  const int rows = kit::ScreenRows(), cols = kit::ScreenCols();
  auto dlg = std::make_unique<BrowseForMessagesDialog>(common::DlgCenterOnScreen(rows - 1, cols - 4, true),
                                                       Program().settings->colors, base);
  std::string failure;
  if (dlg->PendingError() != 0) {
    failure = "Could not create dialog.";
  } else {
    (void)common::DlgBoxSetUp(*dlg, "");   // its only failure, a pending error, is tested above
    common::DlgApplyStdStyle(*dlg, 3);
    common::DlgSetFieldBrackets(*dlg, '[', ']');
    failure = dlg->Build();
  }
  if (failure.empty()) return dlg;
  dlg.reset();
  common::DlgMessageBox(" Error! ", failure);
  return nullptr;
}

void RunBrowseForMessages(BrowseForMessagesDialog& dialog) { dialog.Run(); }

}  // namespace lettrium::app
