// app/search/sort_search.h: the viewer's Sort and Search commands.
//
// Sort chooses the key in whose order the viewer and the browsers go through the message base
// (the records are not rewritten). Search asks for the kind of search and runs it: the messages
// whose key in one field begins with a string, the messages whose key lies between two strings
// (both shown in the message browser titled " Search Results "; a row chosen there becomes the
// viewer's message, leaving it otherwise keeps the viewer's message), or the whole-message search
// of app/search/message_search.h.
//
// Search keys are made as the base makes its keys: text fields upper-cased with the country
// table (so "müller" finds the sender "Müller"), message and reference numbers through
// NumTextToKey, the conference number as an unsigned 16-bit number, the date under the fixed
// picture "mm-dd-yy" whatever the date format setting (-1, the key of undated messages, when the
// text is no valid date). An empty text stays an empty key.
#pragma once

#include <string>
#include <string_view>

namespace lettrium::app {

class MessageBase;    // app/base/message_base.h
class SearchCaller;   // app/search/message_search.h

// The field choice of the dialogs: a key number (1, 3, 4, ..., 11; key 2 is never offered).
inline constexpr int kFieldChoiceKeys[] = {1, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// Runs the Sorting Field dialog; on O&k the base's CurrentKeyNr becomes the choice and the first
// message in the new order becomes current. Returns false when the dialog could not be built
// (its error box has been shown); the dialog is gone when it returns.
bool SortFieldDialogInit(MessageBase& base);

// Runs the Select Search Type dialog and, on O&k, the chosen search over `base`; `screen` is the
// viewer, erased before a search runs. Returns false when the dialog could not be built.
bool SearchTypeDialogInit(MessageBase& base, SearchCaller& screen);

// The one-field and the range search dialogs with their searches.
bool FieldSearchDialogInit(MessageBase& base, SearchCaller& screen);
bool RangeSearchDialogInit(MessageBase& base, SearchCaller& screen);

// The search key of a text for a field choice (see the file comment), at most 30 characters.
std::string SearchKey(std::string_view text, int field);

// The searches proper. Found: the message browser over the matches; else " Error! "
// "Search string not found!" / "No records found in search range.". The base's position is
// the one before the search unless a row was chosen in the browser.
void RunFieldSearch(MessageBase& base, std::string_view text, int field);
void RunRangeSearch(MessageBase& base, std::string_view startText, std::string_view endText, int field);

}  // namespace lettrium::app
