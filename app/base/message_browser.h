// app/base/message_browser.h: the message browser, a window of rows over one key of a message base.
//
// The rows show the messages whose key keyNr lies in lowKey..highKey, one line each under the
// column labels of MessageBrowserHeader; typing a letter goes to the first key that begins with
// it. Selecting a row makes its message the base's current one; Escape or the close mark restores
// the position the browser started from. The window can be moved and resized; its corners are
// kept for the rest of the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/kit/raw_window.h"

namespace lettrium::app {

class MessageBase;

// The message browser over the keys lowKey..highKey of keyNr (an empty highKey: no upper
// bound), titled title. Selecting a row makes its message current; Escape restores the position.
void BrowseMessages(MessageBase& base, std::string_view title, std::string_view lowKey, std::string_view highKey,
                    int keyNr);

// The browser's column labels.
std::string MessageBrowserHeader();

// The message browser's refresh delay for the setting RefreshDelay (seconds), in milliseconds:
// at most 65,535, the longest delay the browse window's 16-bit delay holds, so that a long
// delay never wraps round to a short one (or to 0, no refresh at all).
std::uint32_t BrowserRefreshMs(std::uint16_t refreshDelaySeconds);

// The message browser's window corners, remembered for the whole run (all 0 at start).
kit::Rect& MessageBrowserCorners();

}  // namespace lettrium::app
