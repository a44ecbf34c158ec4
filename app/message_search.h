// app/message_search.h: the whole-message search.
//
// The user types a string of up to 30 characters, chooses whether letter case counts and whether
// to limit the search to a range of message numbers; every message whose stored record (header
// fields and text) holds the string, or the phrase with one of its blanks turned into a line
// break, is copied into a temporary message base, browsed and read in a second viewer in
// search-result mode. The temporary base is erased afterwards.
#pragma once

#include <string_view>

namespace lettrium::app {

class MessageBase;    // app/message_base.h
class MessageScreen;  // app/message_viewer.h

// Runs the Search For Record dialog and, on O&k, the search. Returns false when the dialog could
// not be built (its error box has been shown).
bool MessageSearchDialogInit(MessageBase& base, MessageScreen& screen);

// The search proper: `text` as typed, the case choice, the limit and the two message-number
// texts of the limit.
void SearchEntireMessages(MessageBase& base, std::string_view text, bool caseSensitive,
                          bool limit, std::string_view startNo, std::string_view endNo);

}  // namespace lettrium::app
