// app/sort_search.h: the viewer's Sort and Search commands.
//
// Sort chooses the key in whose order the viewer and the browsers go through the message base
// (the records are not rewritten). Search asks for the kind of search and runs it: the messages
// whose key in one field begins with a string, the messages whose key lies between two strings
// (both shown in the message browser titled " Search Results "), or the whole-message search of
// app/message_search.h.
#pragma once

namespace lettrium::app {

class MessageBase;    // app/message_base.h
class MessageScreen;  // app/message_viewer.h

// Runs the Sorting Field dialog; on O&k the base's CurrentKeyNr becomes the choice and the first
// message in the new order becomes current. Returns false when the dialog could not be built
// (its error box has been shown); the dialog is gone when it returns.
bool SortFieldDialogInit(MessageBase& base);

// Runs the Select Search Type dialog and, on O&k, the chosen search over `base`; `screen` is the
// viewer, erased before a search runs. Returns false when the dialog could not be built.
bool SearchTypeDialogInit(MessageBase& base, MessageScreen& screen);

}  // namespace lettrium::app
