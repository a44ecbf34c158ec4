// app/base/message_browser.cpp: the message browser over a range of one key of a message base.
#include "app/base/message_browser.h"

#include <algorithm>
#include <memory>

#include "app/base/db_screens.h"
#include "app/base/message_base.h"
#include "app/base/message_rec.h"
#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "common/dialog_box.h"
#include "common/message_boxes.h"
#include "common/raw_windows.h"
#include "engine/browse_window.h"
#include "platform/kit/date_time.h"
#include "platform/kit/video.h"
#include "platform/screen/screen.h"

namespace lettrium::app {
namespace {

// Shows the messages in a range of one key as rows and lets the user make one of them the base's
// current message. BrowseMessages saves the base's position, runs the window's command loop, then
// restores either that position or the one of the selected row. The rows are read into
// Program().currentMessage, the buffer the base itself uses, so its contents change while the
// window is up. The window corners outlive each call and serve the next one.
constexpr std::uint32_t kResizableWindow = 0x100;

// Falls back to the message box colours while the settings have not been allocated.
const common::ColorSetRec& DialogColours() {
  return Program().settings != nullptr ? Program().settings->colors : common::MessageBoxColours();
}

// Gives exactly width characters, so "abc" at 5 becomes "abc" and two spaces. Rows and header must
// use the same widths, or the labels drift off their columns.
std::string PadCut(std::string_view s, std::size_t width) {
  std::string out(s.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// The message browser: rows from the record the browse rows just read into CurrentMessage.
class MessageBrowseWindow final : public engine::BrowseWindow {
 public:
  using engine::BrowseWindow::BrowseWindow;

  int BuildRow(engine::BrowseRow& row) override {
    std::string text;
    if (row.RowStatus == 0) {
      MessageRec& m = *Program().currentMessage;
      // Must come before any field is read: a damaged string length byte would otherwise reach
      // past its field.
      SanitizeMessage(m, kMessageRecSize);
      text = " " + PadCut(m.msgNumber, 8) + " " + PadCut(m.refNumber, 8) + " " + PadCut(m.confName, 14) + " " +
             PadCut(m.subject, 26) + " " + PadCut(m.msgFrom, 26) + " " + PadCut(m.msgTo, 26) + " " +
             PadCut(kit::DateToDateString("mm-dd-yy", m.msgDate), 9) + " " + PadCut(m.bbsName, 26) + " " + PadCut(m.keyword, 26);
    } else if (row.RowStatus == -1) {
      text = " Record is locked. ";
    } else {
      while (text.size() < 255) text += "**   ";
      text.resize(255);
    }
    row.RowText[0] = text;
    return 0;
  }

  // The window reads the typed character itself; it is seen here, before the window takes it.
  // A window that waits for a refresh returns only when input is waiting; one that does not
  // wait has the next event read here (and put back), as the window would have read it.
  bool NeedRefresh() override {
    if (engine::BrowseWindow::NeedRefresh()) return true;
    // Forgets the previous key, so that a mouse event or a pending command cannot repeat an old
    // letter.
    typedKey_ = 0;
    if (Commands().HasPending()) return false;
    kit::InputEvent in = kit::PeekInput();
    if (in.kind == kit::InputKind::kNone) {
      kit::Present();
      const screen::Event ev = screen::Video().NextEvent(-1);
      // The event goes back to the front of the queue, so the window still handles it in its
      // proper order.
      screen::Video().PushFront(ev);
      if (ev.kind == screen::EventKind::kKey) typedKey_ = ev.key;
    } else if (in.kind == kit::InputKind::kKey) {
      typedKey_ = in.key;
    }
    return false;
  }

  // The low byte of the key is its character, and 0 means there is none. Text keys are stored in
  // upper case, so a typed "m" has to search for "M".
  void TypedLetter() override {
    char c = static_cast<char>(typedKey_ & 0xFF);
    if (c == 0) return;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    GoToKey(std::string(1, c), 0);
  }

 private:
  std::uint16_t typedKey_ = 0;
};

}  // namespace

// 65 seconds give 65000, while 66 seconds would give 66000 and are cut to 65535.
std::uint32_t BrowserRefreshMs(std::uint16_t refreshDelaySeconds) {
  return std::min<std::uint32_t>(refreshDelaySeconds * 1000u, 65535u);
}

kit::Rect& MessageBrowserCorners() {
  static kit::Rect corners{0, 0, 0, 0};
  return corners;
}

std::string MessageBrowserHeader() {
  return " " + PadCut("Message #", 8) + " " + PadCut("Ref #", 8) + " " + PadCut("Conf. Name", 14) + " " +
         PadCut("Subject", 26) + " " + PadCut("From", 26) + " " + PadCut("To", 26) + " " + PadCut("Date", 9) + " " +
         PadCut("BBS Name", 26) + " " + PadCut("Keyword", 26);
}

void BrowseMessages(MessageBase& base, std::string_view title, std::string_view lowKey, std::string_view highKey,
                    int keyNr) {
  PositionRec start;
  base.SavePosition(start);
  kit::Rect& corners = MessageBrowserCorners();
  const int cols = kit::ScreenCols(), rows = kit::ScreenRows();
  // Remembered corners are used only when they leave a one-cell margin on the present screen, for
  // example columns 2 to 79 of 80. The initial zeros fail this test, so the first window is
  // centred.
  const bool inside = corners.left >= 2 && corners.right <= cols - 1 && corners.top >= 2 &&
                      corners.bottom <= rows - 1 && corners.left <= corners.right && corners.top <= corners.bottom;
  if (!inside) corners = common::DlgCenterOnScreen(rows - 9, 69, true);
  const std::string header = MessageBrowserHeader();
  std::string low(lowKey.substr(0, kMaxKeyLength));
  // Thirty FF bytes sort at or after any key, since keys are cut to 30.
  std::string high = highKey.empty() ? std::string(kMaxKeyLength, '\xFF') : std::string(highKey.substr(0, kMaxKeyLength));
  const common::ColorSetRec& colours = DialogColours();
  auto window = std::make_unique<MessageBrowseWindow>(corners, colours.window, base.Handle(), 1, rows, keyNr, low, high,
                                                      header, std::string(), Program().currentMessage, true,
                                                      kResizableWindow);
  if (window->InitStatus() != 0) {
    common::DlgMessageBox(" Error! ", "Error # " + std::to_string(window->InitStatus()) + " initializing browser window.");
    return;
  }
  window->Rows().SetRecordBufferSize(kMessageRecSize);
  ApplyWindowLook(window->Window(), title, common::BrowserColours(), true);
  window->SetKeyNumber(keyNr);
  window->GoToKey(base.CurrentKey(), base.CurrentRef());
  window->SetRefreshDelay(BrowserRefreshMs(Program().settings != nullptr ? Program().settings->refreshDelay : 5));
  window->SetTitles(header, " Sorted by " + std::string(app::KeyName(window->KeyNumber())));
  // Quitting or a failed selection leaves this at the starting position.
  PositionRec back = start;
  for (;;) {
    const kit::Command c = window->Process();
    if (c == engine::browse_cmd::kSelect) {
      bool same = false;
      const int status = window->ReadCurrent(same);
      if (status == 0 && same) {
        base.SetCurrentRef(window->CurrentRef());
        // Built from the record just read into CurrentMessage, and in the base's own key number,
        // which may differ from keyNr.
        base.SetCurrentKey(base.KeyOfCurrent(base.CurrentKeyNr()));
        base.SavePosition(back);
      } else {
        common::DlgMessageBox(" Error! ", "Could not find record.");
      }
      break;
    }
    if (c == engine::browse_cmd::kQuit || c == engine::browse_cmd::kDone) break;
    if (c == engine::browse_cmd::kMousePress || c == engine::browse_cmd::kClick) {
      if (window->LastHotCode() == kit::hot::kClose) break;
      if (window->LastHotCode() == kit::hot::kZoom) window->Window().Zoom();
    }
  }
  // The corners have to be taken while the window still exists.
  corners = window->Window().Client();
  if (window->IsShown()) window->Erase();
  window.reset();
  base.RestorePosition(back);
}

}  // namespace lettrium::app
