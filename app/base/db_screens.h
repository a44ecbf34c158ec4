// app/base/db_screens.h: small screens the message base's users share.
//
// The database error box (the engine's current error with its number and text), the look of
// the program's resizable windows, a one-line status window, the Choose Browser question and
// the sorted conference list of the import. All boxes are modal and gone before the call
// returns; the status window belongs to the caller until CloseMessageWindow.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/colour_set.h"
#include "platform/kit/raw_window.h"
#include "platform/rtl/pstring.h"

namespace lettrium::app {

// Help topic of the Choose Browser question.
inline constexpr int kHelpChooseBrowser = 12;

// " Isam Error # <code> " with the text of the engine's current error: 8100 "Too Many
// Retries", 8101 "Record Modified", 8102 "Record Deleted", 8103 "Error Undoing Changes", 8108
// "Out Of Memory", else the engine's text (empty for a code without one). For 10140 ("Access
// not possible, undefined error") AccessFailureDetail follows: `file` (the file the host
// refused, "" when the caller does not know it) and the host's reason, `dosError` (below 0:
// the DOS error the engine recorded).
void ShowDatabaseError(std::string_view file = {}, int dosError = -1);
// ".  File: <file>.  Reason: <the DOS error's text>.", with a word on what the common reasons
// mean (another program holding the file, a file the user may not write).
std::string AccessFailureDetail(std::string_view file, std::uint16_t dosError);
// The box's title and text for a code (what ShowDatabaseError shows).
std::string DatabaseErrorTitle(std::int16_t code);
std::string DatabaseErrorText(std::int16_t code);

// The browsers' look on a framed window: shadow, standard frame, scroll bars right and bottom,
// the title (trimmed, a blank each side) at the top centre, move bar, check-box marks; when
// the window is resizable (option 100h) size limits from (title length + 8) x 4 up to the
// screen, a zoom mark (24) top right and a resize mark (217) bottom right with their spots.
// A window that has a scroll bar already (a browser's, with its own scale) keeps it.
// (The kit's raw window carries no option word: resizable says whether it has bit 100h.)
void ApplyWindowLook(kit::RawWindow& window, std::string_view title, const common::ColorSetRec& colours,
                     bool resizable = false);
// The standard frame (no shadow), the scroll bars and the title only.
void ApplyWindowLookPlain(kit::RawWindow& window, std::string_view title, const common::ColorSetRec& colours);

// The status window's colour set.
const common::ColorSetRec& StatusWindowColours();

// A raw window with shadow, attribute 70h, from row 10 down `lines` rows; columns 15..66 when
// width is 0, else (screen width / 2 - width / 2) to that + width. Drawn, cursor hidden, the
// text centred on its first line. The caller owns it until CloseMessageWindow.
void OpenMessageWindow(std::unique_ptr<kit::RawWindow>& window, std::string_view text, int lines, int width);
// Erases (if shown) and destroys the window; an empty pointer is ignored.
void CloseMessageWindow(std::unique_ptr<kit::RawWindow>& window);

enum ChosenBrowser : int { kChooseStandard = 0, kChooseEnhanced = 1 };
// " Choose Browser ": "&Standard" 0 (also Escape, the close mark, a dialog that could not be
// made), "&Enhanced" 1.
int ChooseBrowser(const common::ColorSetRec& colours, int explodeDelayMs, int helpTopic);

// One conference of a packet (the import's conference lists).
struct ConferenceEntry {
  std::uint16_t number = 0;
  rtl::PString<13> name;
};

// A sorted collection of conferences ordered by name, byte by byte (a proper prefix first; case
// counts); an entry whose name is already held is not added. Grows by delta from limit entries;
// with delta 0 it holds at most limit.
class ConferenceList {
 public:
  ConferenceList(std::size_t limit, std::size_t delta);
  // -1, 0, 1 as a's name is lower than, equal to or higher than b's.
  static int Compare(const ConferenceEntry& a, const ConferenceEntry& b);
  // False when the name is held already or the list is full.
  bool Insert(const ConferenceEntry& entry);
  // The index of the entry with that name, or of where it would go; true when found.
  bool Search(std::string_view name, std::size_t& index) const;
  std::size_t Count() const { return items_.size(); }
  const ConferenceEntry& At(std::size_t index) const { return items_[index]; }
  ConferenceEntry& At(std::size_t index) { return items_[index]; }
  void Clear() { items_.clear(); }

 private:
  std::vector<ConferenceEntry> items_;
  std::size_t limit_, delta_;
};
std::unique_ptr<ConferenceList> ConferenceListInit(std::size_t limit, std::size_t delta);

}  // namespace lettrium::app
