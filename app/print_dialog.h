// app/print_dialog.h: the Print Messages dialog and the printed layout of a message.
//
// The viewer's Print command opens the dialog: the user chooses the current message or all
// messages of the base, and LPT1, LPT2, LPT3 or a file. Each message is printed as one page:
// the header fields, a blank line, the text, a line end, a form feed.
#pragma once

namespace lettrium::kit {
class RawWindow;
}

namespace lettrium::app {

class MessageBase;

// Runs the dialog over `base` and prints as chosen; the dialog is gone when it returns.
// `caller` (the viewer's window, may be null) is erased before the output starts.
void RunPrintDialog(MessageBase& base, kit::RawWindow* caller);

}  // namespace lettrium::app
