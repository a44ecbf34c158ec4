// app/sort_search.cpp: the sort dialog, the search type choice, field and range searches
// (placeholder until the message base lands).
#include "app/sort_search.h"

namespace lettrium::app {

bool SortFieldDialogInit(MessageBase& /*base*/) { return true; }

bool SearchTypeDialogInit(MessageBase& /*base*/, MessageScreen& /*screen*/) { return true; }

}  // namespace lettrium::app
