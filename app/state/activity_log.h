// app/state/activity_log.h: the activity log, one text line per entry, always appended to.
//
// An entry is one CR LF line of at most 255 characters (a longer one is cut): stamped,
// "mm/dd/yyyy at hh:mm:ss -> " and the text (the system clock at the moment of the call);
// unstamped, the text alone. The setting UseActivityLog switches the log on, LogFileName
// names it (created by the first entry; a Ctrl-Z that ends an existing file is written over).
//
// What failures get: the log is optional, so nothing that goes wrong with it stops the
// caller or shows a box. A name that is empty, names a directory or cannot be opened or
// created writes nothing; a write that fails or falls short (a full disk) is taken back, so
// the file never ends in half an entry. The result says whether the entry was written.
#pragma once

#include <string>
#include <string_view>

#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "platform/dos/dos.h"

namespace lettrium::app {

inline constexpr std::size_t kMaxLogLine = 255;

// "mm/dd/yyyy at hh:mm:ss -> " + text.
std::string StampedLogLine(const dos::DosDate& date, const dos::DosTime& time, std::string_view text);

// Appends one entry to settings.logFileName when settings.useActivityLog is on. True when it
// was written; false when the log is off or the entry could not be written.
bool AppendActivity(const SettingsRec& settings, std::string_view text, bool stamped);

// The program's log: AppendActivity with the run's settings.
inline bool LogActivity(std::string_view text, bool stamped) {
  return Program().settings != nullptr && AppendActivity(*Program().settings, text, stamped);
}

}  // namespace lettrium::app
