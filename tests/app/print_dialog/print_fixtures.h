// tests/app/print_dialog/print_fixtures.h: the messages of the printed-page tests.
//
// Each Fill* sets every field of a cleared record; expected/<name>.prn holds its page, written
// by hand from the layout (page row r of the header is section row r - 1, columns likewise).
#pragma once

#include <string>

#include "app/base/message_rec.h"

namespace lettrium::app {

// 1234 / NONE / GENERAL / conference 7, "Hello there", 12-31-26 13:45, text "Hello", "World".
void FillShortMessage(MessageRec& m);
// Every string empty, conference 0, no date, no time, empty text.
void FillEmptyMessage(MessageRec& m);
// Code-page 437 letters in the header, box characters in the text, which has no last CR LF.
void FillCp437Message(MessageRec& m);
// The short message's header over a line of 300 characters, one of 255 and "end".
void FillLongMessage(MessageRec& m);

// The bytes of tests/app/print_dialog/expected/<name>.
std::string ExpectedFile(const std::string& name);

}  // namespace lettrium::app
