// app/message_search.cpp: the whole-message search (placeholder until the message base lands).
#include "app/message_search.h"

namespace lettrium::app {

bool MessageSearchDialogInit(MessageBase& /*base*/, MessageScreen& /*screen*/) { return true; }

void SearchEntireMessages(MessageBase& /*base*/, std::string_view /*text*/, bool /*caseSensitive*/,
                          bool /*limit*/, std::string_view /*startNo*/, std::string_view /*endNo*/) {}

}  // namespace lettrium::app
