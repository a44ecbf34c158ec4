// app/viewer/browse_for_messages.h: the viewer's enhanced browser, Browse For Messages.
//
// A dialog that lists the messages of the open base in the base's current key order in a
// record browser, lets the user mark and unmark rows (Space or Enter; the mark is FBh in the
// row's second column) and deletes every marked message at once ("De&lete", Alt-L, after a
// question). "&Done" (Alt-D) and "&Cancel" (Alt-C, Escape) leave it; marks are discarded then
// and nothing else in the base changes. Choosing a row does not make it the viewer's message:
// the caller saves its position before and restores it afterwards.
//
// A mark keeps the row's record reference, its key in the browsed key and a digest of the record
// as it was when marked. The group delete reads each marked record again and deletes it only
// when it is still that record: a record another station changed, deleted, or whose place a new
// message took meanwhile, is skipped and counted, and the user is told how many were skipped.
// A row whose record another station holds locked shows " Record is locked. " and cannot be
// marked; Space on it, or a key a second after the page was last built, reads it again. A declined lock question ("Try operation again?" answered No) ends the group delete at
// once instead of asking again for every further mark.
//
// Lifetime: BrowseForMessagesInit builds the dialog (nullptr after its error box when it cannot
// be built); the caller runs it with RunBrowseForMessages and destroys it. It reads rows into the
// run's CurrentMessage, so the caller re-reads its own message afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "common/dialog_box.h"
#include "engine/record_browser.h"

namespace lettrium::app {

class MessageBase;
struct MessageRec;

// The dialog's commands.
namespace bfm_cmd {
inline constexpr kit::Command kDeleteMarked = 200, kToggle = 201, kDone = 202, kNextControl = 203;
inline constexpr kit::Command kFocusBrowser = 199;   // the focus came back to the list
}  // namespace bfm_cmd

inline constexpr char kMarkChar = '\xFB';
inline constexpr int kHelpBrowseForMessages = 54;

class BrowseForMessagesDialog final : public common::DlgBox {
 public:
  struct MarkItem {
    std::int32_t ref = 0;
    std::string key;            // the row's key in the browsed key number
    std::uint64_t digest = 0;   // of the record's stored bytes when it was marked
  };
  // What the last group delete did.
  struct DeleteOutcome {
    int deleted = 0;
    int skipped = 0;    // changed, deleted or replaced by another station since it was marked
    bool stopped = false;   // a declined lock question or an engine failure ended it
  };

  BrowseForMessagesDialog(kit::Rect client, const common::ColorSetRec& colours, MessageBase& base);
  ~BrowseForMessagesDialog() override;

  // Builds the browser and the buttons: empty, or the text of the error box the caller shows
  // once it has freed the dialog.
  std::string Build();
  // Runs the dialog until Done, Cancel, Escape or the close spot; erases it.
  void Run();
  // One turn of the dialog: the list's loop while the list has the focus, else the kit's; the
  // command that ended it.
  kit::Command Process() override;
  // The list first, then the dialog under it.
  void Erase() override;

  engine::RecordBrowser& Browser() { return *browser_; }
  const std::map<std::int32_t, MarkItem>& Marks() const { return marks_; }

  // A digest of a record's stored bytes (the fixed part and textLength bytes of text).
  static std::uint64_t RecordDigest(const MessageRec& rec);

 protected:
  void CommandHook(kit::Command command) override;

 private:
  void ToggleCurrent();
  void DeleteMarked();
  // The lock question after another station's lock outlasted the retries: true to try again;
  // No shows the "Too Many Retries" box and gives false.
  bool AskLockAgain();
  void BuildRowText(const void* record, std::int32_t length, std::int32_t status, std::string& text);

  MessageBase& base_;
  std::unique_ptr<engine::RecordBrowser> browser_;
  std::map<std::int32_t, MarkItem> marks_;   // ordered by reference, ascending (signed)
  DeleteOutcome lastDelete_;
  bool browserFocus_ = true;
  int slot_ = -1;   // the control that stands for the list in the Tab order
  int doneButton_ = -1;
  std::uint64_t lastPageTry_ = 0;   // when a locked page was last built again (milliseconds)
  bool pageTried_ = false;          // the refresh poll asked for that
};

// Builds the dialog over the base in its CurrentKeyNr; nullptr after " Error! " "Could not
// create dialog." or "Could not create browser!" (or the kit's error box), shown once what was
// built is freed.
std::unique_ptr<BrowseForMessagesDialog> BrowseForMessagesInit(MessageBase& base);
void RunBrowseForMessages(BrowseForMessagesDialog& dialog);

}  // namespace lettrium::app
