// app/print/print_dialog.h: the Print Messages dialog and the printed layout of a message.
//
// The viewer's Print command opens the dialog: the user chooses the current message or all
// messages of the base (in the base's current key order), and LPT1, LPT2, LPT3 or a file.
// Each message is printed as one page of plain text with CR LF line ends:
//
//   row 1     empty
//   rows 2-7  the header, labels from column 2, values from column 13; the right half's
//             labels from column 41, its values ending at column 62:
//               Number..: Ref #: Conf..:   /  BBS Name: Conf #:  /  Subject.: Recvd.:
//               From....: Date..: (mm-dd-yy, whatever the date setting)  /  To......: Time..:
//               (hh:mm)  /  Keyword.:
//   row 8     empty
//   rows 9-   the text, one printed line per stored line, from column 2; a stored line longer
//             than 255 characters goes on in the next printed line, so nothing is dropped;
//             the text ends at its NUL or where a line starts with Ctrl-Z (a Ctrl-Z inside a
//             line is text); its control bytes print as stand-ins (app/print/print_engine.h)
//   then      one more line end and a form feed.
//
// The run (its outcomes, each leaving the output closed and the base usable):
//   - " Error! " "Filename field cannot be blank!" / the overwrite question: back in the dialog;
//   - " Error! " "Could not initialize printer.": the file cannot be created (or its full
//     name is longer than a DOS path may be: then the dialog stays open, nothing is touched);
//   - " Error! " "Could not initialize print form.": a page cannot be laid out (memory);
//   - an output error (printer out of paper, switched off or without a target, an I/O error,
//     a full disk, a print command that fails): the run stops at once and one " Error! " box
//     says what stopped it;
//   - Escape during an all-messages run stops it after the page being printed.
// After an all-messages run, stopped or not, the base stands on its first message.
//
// Help topics (app/help/print.txt): 90 the dialog, its range and buttons; 91 the printer ports;
// 92 the file name; 93 the printed page; 94 the errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lettrium::kit {
class RawWindow;
}

namespace lettrium::app {

class MessageBase;
class ReportJob;
struct MessageRec;

inline constexpr int kHelpPrintMessages = 90;
inline constexpr int kHelpPrinterPorts = 91;
inline constexpr int kHelpPrintToFile = 92;

// Runs the dialog over `base` and prints as chosen; the dialog is gone when it returns.
// `caller` (the viewer's window, may be null) is erased before the output starts; redrawing
// it afterwards is the caller's business. Prints from Program().currentMessage.
void RunPrintDialog(MessageBase& base, kit::RawWindow* caller);

// The longest printed line; a longer stored line continues on the next printed line.
inline constexpr std::size_t kMaxPrintedLine = 255;

// One printed line of `text` (which ends where its first NUL, or its view, ends): the
// characters before the first CR LF, or the first kMaxPrintedLine characters when no CR LF
// comes before them. Returns the offset in `text` behind the line and its CR LF.
std::size_t NextTextLine(std::string_view text, std::string& line);

// The header's numbers as the print engine reads them (the record keeps them as bytes).
struct PrintedNumbers {
  std::uint16_t confNumber = 0;
  std::int32_t msgDate = -1;
  std::int32_t msgTime = -1;
};

// Lays out `message` as one page (a new form) of `job`. The job reads the header's strings
// from `message` and its numbers from `numbers` (filled here) when it prints: REQUIRES that
// both outlive the job's Print.
void BuildMessageForm(ReportJob& job, const MessageRec& message, PrintedNumbers& numbers);

}  // namespace lettrium::app
