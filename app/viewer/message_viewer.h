// app/viewer/message_viewer.h: the message viewer, the program's second main loop.
//
// A full-screen entry screen over one open message base: the header fields of the current
// message, its text in a memo window, and a row of push buttons for the commands: new, edit,
// save, cancel, delete, print, browse, search, import, sort, original, responses, go to a
// number, previous, next, first, last, quit. The buttons' Alt keys work inside the text too.
// It works on the run's CurrentMessage, SavedMessage and MemoText (app/state/program_state.h).
//
// States (EditState): View shows a message (the text read-only); New writes a new message,
// Edit changes the current one; in both only "&Save" and "&Cancel" are shown, and leaving
// (Escape, "&Quit", Alt-Q, the close mark, a kit error) becomes Cancel, which asks
// "Save Changes?" when something was changed. A save the base refuses keeps what the user
// typed on the screen: after "Record Modified" the screen stays in Edit (a second save
// replaces the other station's version); after "Record Deleted" it goes to New, so that a
// save adds the message again; any other refusal (a lock question answered No, a full disk)
// stays in New or Edit.
//
// In search-result mode (the whole-message search's result base) New, Edit, Delete and
// Import are protected and refused by their Alt keys as well, and the bottom line shows the
// search text and the number of results.
//
// The commands are one table (message_viewer.cpp): each command with its button, the states
// and the mode it is allowed in, what it needs of the base and its action. The buttons shown in
// View and in New/Edit, the buttons protected in search-result mode, the Alt keys that work in
// the text, the screen's own keys and the guards of the command loop all come from it. The
// bottom line and the sort marker are drawn with the controls, whenever the dialog draws them.
//
// On a shared base the screen checks, whenever it is drawn again and while it waits for a key
// (every RefreshDelay seconds), that the message it shows is still stored as shown: one that
// another station deleted gives the "Record Deleted" box and the first message; one it changed
// gives "Record Modified" and the stored version. Those looks, the message count and the reply
// buttons never ask the lock question: a base another station keeps locked is looked at again
// at the next redraw. So a command that meets such a lock past the retry rule asks once; after
// No the message and the screen stay as they were (a declined delete stays on its message).
//
// Lifetime: MessageScreenInit builds the screen (nullptr when it cannot be built, its message
// shown); Process runs it until the user quits and erases it; the caller destroys it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "app/search/message_search.h"
#include "common/dialog_box.h"
#include "platform/kit/memo.h"

namespace lettrium::app {

class MessageBase;
struct MessageRec;

enum class EditState : std::uint8_t { kView = 0, kNew = 1, kEdit = 2 };
// The screen that is editing sets it; View whenever no screen edits.
EditState& ViewerEditState();

// Help topics: the screen and its buttons, the text window, the fields while editing, the Go To
// question, and the buttons in search-result mode (Browse For Messages has its own).
inline constexpr int kHelpViewer = 50, kHelpViewerText = 51, kHelpViewerEdit = 52, kHelpGoTo = 53;
inline constexpr int kHelpSearchResults = 56;

namespace viewer_cmd {
inline constexpr kit::Command kNew = 201, kEdit = 202, kSave = 203, kCancel = 204, kDelete = 205;
inline constexpr kit::Command kBrowse = 206, kSearch = 207, kPrint = 208, kImport = 209, kGoTo = 210;
inline constexpr kit::Command kOriginal = 211, kResponse = 212, kFirst = 213, kLast = 214;
inline constexpr kit::Command kPrev = 215, kNext = 216, kTab = 217, kSort = 218;
inline constexpr kit::Command kUp = 250, kDown = 252;
}  // namespace viewer_cmd

class MessageScreen final : public common::DlgBox, public SearchCaller {
 public:
  // The buttons, in the order of their control numbers.
  enum Button : int {
    kBtnNew, kBtnEdit, kBtnDelete, kBtnPrint, kBtnBrowse, kBtnSearch, kBtnImport, kBtnSort, kBtnQuit,
    kBtnOriginal, kBtnResponse, kBtnGoTo, kBtnPrev, kBtnNext, kBtnFirst, kBtnLast, kBtnSave, kBtnCancel,
    kButtonCount
  };

  MessageScreen(kit::Rect client, const common::ColorSetRec& colours, MessageBase& base, std::string_view caption,
                bool searchResults);
  ~MessageScreen() override;

  // Lays the screen out around the memo window; the kit's pending error (0: built). No box is
  // shown: the caller frees the screen first.
  int Build(std::unique_ptr<kit::Memo> memo);
  // The viewer's command loop, until the user quits; the screen is erased afterwards. Returns
  // quit (4). (The kit's loop of the dialog is DlgBox::Process.)
  kit::Command Process() override;

  MessageBase& Base() { return base_; }

  // The memo again from MemoText, the reply buttons, the whole screen drawn.
  void RefreshScreen();
  // RefreshScreen, then the focus on the first control that can take it.
  void RefreshAndHome();
  // The controls, the bottom line (with the message count last seen) and the sort marker.
  void DrawControls() override;

  // What the searches started from this screen need of it.
  void EraseForSearch() override;
  void ViewSearchResults(MessageBase& results, std::string_view pattern) override;

 protected:
  void CommandHook(kit::Command command) override;

 private:
  struct CommandRow;
  static std::span<const CommandRow> CommandTable();
  static const CommandRow* RowOf(kit::Command command);

  void Act(kit::Command command);
  // Shows the buttons of the state (View, or New and Edit), hides the others.
  void ShowButtonsOf(bool view);
  void Step(kit::Command command);
  void FocusNext();
  void ShowSortMarker();
  // The number of messages by a look, written into the bottom line (normal mode).
  void ShowMessageCount();
  bool Viewing() const;
  bool HasMessages();
  // A look at the base the screen makes on its own (a redraw's checks, the count, the reply
  // buttons): run without the lock question. False when it failed; after a lock another station
  // holds, the screen's further looks until the next command or redraw are skipped.
  bool Look(const std::function<void()>& look);
  // The number of messages by such a look, kept in shownCount_; -1 when it failed.
  std::int32_t QuietCount();
  // The number of messages last seen, padded to `width` (blank while none was ever seen).
  std::string CountText(int width) const;
  void EnterEditMode();
  void LeaveEditMode();
  void RecordToFields();
  void MemoToRecord();
  void SaveChanges();
  void CancelEdit();
  void ReadOrFirst();
  void DeleteMessage();
  void Browse();
  void Import();
  void GoToNumber();
  void ShowReplies();
  void ShowRepliedTo();
  void UpdateReplyButtons();
  bool HasRealNumber(std::string_view text) const;
  void CheckShownRecord();
  void WaitForKeyOrRefresh();
  void DrawBottomLine();
  void KeepShownPosition();

  MessageBase& base_;
  std::string caption_;
  bool searchResults_;
  kit::Memo* memo_ = nullptr;
  int memoControl_ = -1;
  int fieldCount_ = 0;
  std::array<int, kButtonCount> buttons_{};
  std::array<int, 12> fields_{};
  bool done_ = false;
  bool baseBusy_ = false;          // a look met another station's lock
  std::int32_t shownCount_ = -1;   // the number of messages last seen

  // What the fields edit; copied from and to CurrentMessage.
  std::string number_, ref_, conf_, bbs_, subject_, received_, from_, to_, keyword_;
  std::uint16_t confNumber_ = 0;
  std::int32_t date_ = -1, time_ = -1;
};

// Builds the screen over an open base; the caption is the base's name in normal mode and the
// search text in search-result mode. nullptr after " Error! " "Failed to initialize Memo
// Window!", "Could not initialize dialog box!" or the kit's error; what was built is freed
// before that box opens, so that a box still finds room when memory ran short.
std::unique_ptr<MessageScreen> MessageScreenInit(MessageBase& base, std::string_view caption, bool searchResults);

// Runs the message viewer on an open base until the user leaves it (mode 1: search results,
// under the caption of the search text).
void RunMessageViewer(MessageBase& base, std::uint8_t mode, std::string_view title);

}  // namespace lettrium::app
