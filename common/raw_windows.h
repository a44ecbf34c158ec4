// common/raw_windows.h: raw windows, centring, dialog set-up at corners, the start-up backdrop
// and two drawing routines of single screens.
//
// Corners are screen columns and rows from 1; client corners are the inside of the frame.
// The windows and dialogs made here belong to the caller, who erases and destroys them.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "common/colour_set.h"
#include "common/library_dialog.h"
#include "platform/kit/raw_window.h"

namespace lettrium::common {

// Centred corners of a box; the whole screen (DlgFullScreenBounds) when they do not fit,
// with framed within 2..columns-1 and 2..rows-1, else within 1..columns and 1..rows.
kit::Rect DlgCenterOnScreen(int height, int width, bool framed);
kit::Rect DlgFullScreenBounds(bool framed);

// A dialog at client corners with the library's look: standard frame, error procedure,
// shadow, title, close mark when closeMark, move bar when movable, stepwise opening when
// explode, select mode, kit field defaults off. Null after " Error! " "Init error: " and the
// kit's number, which also goes to *initError when given.
std::unique_ptr<DlgBox> DlgInitAt(kit::Rect client, const ColorSetRec& colours, std::string_view title,
                                  bool explode, int delayMs, bool movable, bool closeMark,
                                  int* initError = nullptr);
// The look DlgInitAt gives, applied to a dialog a caller constructed (a derived class).
void DlgApplyLook(DlgBox& dlg, const ColorSetRec& colours, std::string_view title, bool explode, int delayMs,
                  bool movable, bool closeMark);
std::unique_ptr<DlgBox> DlgInitCentered(int height, int width, const ColorSetRec& colours, std::string_view title,
                                        bool explode, int delayMs, bool movable, bool closeMark);

// A framed raw window with the standard frame, text in textAttr (the monochrome text attribute
// stays that of colours). A window that cannot be made: " Error! " "Failed to initialize Raw
// Window." and the halt with code 1. A window the kit reports an error on: " Error! " "Error
// setting Raw Window controls." (the installer then ends with exit code 1).
std::unique_ptr<kit::RawWindow> DlgCreateRawWindow(kit::Rect client, std::uint8_t textAttr, bool shadow,
                                                   const ColorSetRec& colours);

// The error procedure of every library dialog: the message and "  Error = " with the code, or
// "Error = " and the code when there is no message, in a " Error! " box.
void DlgReportKitError(int code, std::string_view message);

// The full-screen backdrop: a framed window whose rows repeat the pattern in dark grey,
// starting one place further on each row (Reverse: one place back), drawn.
std::unique_ptr<kit::RawWindow> DrawTiledBackdrop(std::string_view pattern, bool reverse);

// A raised box in a window, corners counted from the frame lines as row and column 0 (the
// client's first cell is (1, 1)): blanks in attrA inside, top and left
// edges in attrA, bottom and right edges in attrB.
void DrawShadedBox(kit::RawWindow& w, int left, int top, int right, int bottom, std::uint8_t attrA,
                   std::uint8_t attrB);

// A caption in the top frame line left of a panel of panelWidth columns at the right edge,
// with the two vertical dividers of the panel; returns the caption's header index.
int DlgDrawCaptionDividers(kit::RawWindow& w, std::string_view caption, int panelWidth, const ColorSetRec& colours);

}  // namespace lettrium::common
