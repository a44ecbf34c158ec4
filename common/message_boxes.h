// common/message_boxes.h: the modal message, question, text and string-list boxes.
//
// Each box is built, centred, run until answered, erased and destroyed before the call
// returns; a key typed ahead is dropped before a box opens, so that it does not answer it.
// Titles carry a blank on each side (" Error! ", " Warning! ", " Information ", ...).
//
// A box the kit cannot make gives the safe answer: a question answers as Escape would.
//
// Memory for the boxes: a box needs a little heap of its own (its window's picture), which the
// work that failed may have used up. A reserve taken at the program's start (HoldBoxReserve) is
// given back while a message, question or text box shows and taken again when it is gone, so
// that the box telling of the failure can always be made.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/colour_set.h"

namespace lettrium::common {

// Takes the boxes' reserve from the heap (again, if it was lost); false when the heap cannot
// hold it. ReleaseBoxReserve gives it back for good (at the program's end).
bool HoldBoxReserve();
void ReleaseBoxReserve();

// Breaks text into at most maxLines lines of at most 63 characters: a longer rest breaks at
// its last blank within the first 63 characters (or is cut at 63), blanks at the break are
// dropped.
std::vector<std::string> WrapMessage(std::string_view text, std::size_t maxLines);

// One "O&k" button; returns when the box is closed (the button, Enter, Escape, the close mark).
void DlgMessageBox(std::string_view title, std::string_view text);
// 1: the first button (the default); 2: the second, Escape or the close mark.
std::uint8_t DlgTwoButtonBox(std::string_view title, std::string_view text, std::string_view caption1,
                             std::string_view caption2);
// True for "&No", Escape or the close mark; false for "&Yes".
bool DlgAnsweredNo(std::string_view title, std::string_view text);

// Align: 'C' centres every line, anything else starts lines at column 3.
// Kind: 3 "&Yes" "&No" "&Cancel", 2 "&Yes" "&No", else "O&k".
// Text: CR (13) ends a line, LF is ignored, at most 17 lines (more: " Error! " "Attempted to
// display too many lines." and the halt with code 1).
// Returns 1 for "O&k" or "&Yes", 2 for "&No", 3 for "&Cancel", Escape, an error or the close mark.
std::uint8_t DlgTextBox(std::string_view title, std::string_view text, const ColorSetRec& colours, char align,
                        std::uint8_t kind, bool explode, int delayMs, bool movable, bool closeMark);
// The strings joined (at most 2048 characters) in a one-button text box of the message-box look.
void DlgShowStringList(std::string_view title, const std::vector<std::string>& strings, char align);

}  // namespace lettrium::common
