// app/qwk_import.h: the import of a QWK packet into an open message base.
//
// (A placeholder until the import is built: it imports nothing yet.)
// ImportDriverInit runs the whole import of the packet file into the base: unpacking, the
// conference selection, the messages added through MessageBase::AddMessage, the log line and
// the count box; it returns when the run is over (its messages were shown).
#pragma once

#include <string_view>

namespace lettrium::app {

class MessageBase;

void ImportDriverInit(MessageBase& base, std::string_view packetFileName);

}  // namespace lettrium::app
