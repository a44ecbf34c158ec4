// app/print/print_dialog.cpp: the Print Messages dialog, the print run and the message layout.
//
// In order: the message layout (NextTextLine, BuildMessageForm), the output and its
// error report, the run over one or all messages, the dialog.
#include "app/print/print_dialog.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "app/base/message_base.h"
#include "app/base/message_rec.h"
#include "app/print/print_engine.h"
#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "common/dialog_box.h"
#include "common/error_text.h"
#include "common/file_routines.h"
#include "common/heap_object.h"
#include "common/message_boxes.h"
#include "common/progress_window.h"
#include "common/text_device.h"
#include "engine/isam_error.h"
#include "platform/kit/raw_window.h"
#include "platform/kit/text_format.h"
#include "platform/kit/video.h"
#include "platform/print/printer.h"
#include "platform/rtl/pstring.h"

namespace lettrium::app {

namespace {

constexpr char kCtrlZ = 26;
constexpr std::size_t kMaxFileName = 127;

enum PrintTo : std::uint8_t { kToLpt1 = 0, kToLpt2 = 1, kToLpt3 = 2, kToFile = 3 };
enum PrintRange : std::uint8_t { kCurrentMessage = 0, kAllMessages = 1 };

// The text of a message: up to its NUL, and never past the record's text area, so a record
// without a NUL cannot run the layout off it. A Ctrl-Z inside is text (packets carry them in
// the middle of messages); only one that starts what is left ends the printed text.
std::string_view MessageText(const MessageRec& message) {
  const char* text = message.text;
  const std::size_t area = sizeof(message.text);
  std::size_t n = 0;
  while (n < area && text[n] != '\0') ++n;
  return std::string_view(text, n);
}

}  // namespace

// ---- The message layout ----------------------------------------------------------------------

std::size_t NextTextLine(std::string_view text, std::string& line) {
  // A CR at offset kMaxPrintedLine still ends a line of exactly that length, so a line of 255
  // characters does not leave an empty line behind it.
  const std::size_t window = std::min(text.size(), kMaxPrintedLine + 2);
  const std::size_t crlf = text.substr(0, window).find("\r\n");
  if (crlf != std::string_view::npos) {
    line.assign(text.substr(0, crlf));
    return crlf + 2;
  }
  const std::size_t n = std::min(text.size(), kMaxPrintedLine);
  line.assign(text.substr(0, n));
  return n;
}

void BuildMessageForm(ReportJob& job, const MessageRec& m, PrintedNumbers& numbers) {
  numbers.confNumber = m.confNumber;
  numbers.msgDate = m.msgDate;
  numbers.msgTime = m.msgTime;
  job.NewForm();
  job.NewSection(1, 1);
  job.AddStringField("Number..:", 1, 1, 9, "", 1, 12, 7, m.msgNumber);
  job.AddStringField("Ref #:", 1, 22, 6, "", 1, 30, 7, m.refNumber);
  job.SetFieldOptions(kFieldRightJustify);
  job.AddStringField("Conf..:", 1, 40, 7, "", 1, 49, 13, m.confName);
  job.ClearFieldOptions(kFieldRightJustify);
  job.AddStringField("BBS Name:", 2, 1, 9, "", 2, 12, 25, m.bbsName);
  job.SetFieldOptions(kFieldRightJustify);
  job.AddNumberField("Conf #:", 2, 40, 7, "", 2, 57, 5, numbers.confNumber);
  job.ClearFieldOptions(kFieldRightJustify);
  job.AddStringField("Subject.:", 3, 1, 9, "", 3, 12, 25, m.subject);
  job.SetFieldOptions(kFieldRightJustify);
  job.AddStringField("Recvd.:", 3, 40, 7, "", 3, 59, 3, m.received);
  job.ClearFieldOptions(kFieldRightJustify);
  job.AddStringField("From....:", 4, 1, 9, "", 4, 12, 25, m.msgFrom);
  job.AddDateField("Date..:", 4, 40, 7, "mm-dd-yy", 4, 54, 8, numbers.msgDate);
  job.AddStringField("To......:", 5, 1, 9, "", 5, 12, 25, m.msgTo);
  job.AddTimeField("Time..:", 5, 40, 7, "hh:mm", 5, 57, 5, numbers.msgTime);
  job.AddStringField("Keyword.:", 6, 1, 9, "", 6, 12, 25, m.keyword);

  std::string_view text = MessageText(m);
  double row = 8;
  std::string line;
  while (!text.empty() && text.front() != kCtrlZ && job.ErrorCode() == 0) {
    text.remove_prefix(NextTextLine(text, line));
    job.AddText(line, row, 1, static_cast<std::uint8_t>(line.size()));
    row += 1;
    if (kit::BreakPressed()) break;
  }
  job.AddText("", row, 1, 0);   // one line end below the last text line before the page ends
}

namespace {

// ---- The output ------------------------------------------------------------------------------

const char* const kPortNames[] = {"LPT1", "LPT2", "LPT3"};

// What stopped the output, for the one box shown after the run. `status` and `op` are the
// device's last result, read before the output was closed.
std::string OutputErrorText(std::uint8_t printTo, std::string_view fileName, std::uint16_t code,
                            std::uint16_t status, common::DevOp op, bool atClose) {
  if (printTo == kToFile) {
    return "Printing to the file " + std::string(fileName) +
           " stopped: " + std::string(common::ErrorText(static_cast<std::int16_t>(code))) + ".";
  }
  const std::string port = kPortNames[printTo];
  if (atClose) return "The print command of " + port + " failed.  The printout may be incomplete.";
  std::string why;
  if (op == common::DevOp::kStatus && (status & print::kStatusOutOfPaper) != 0) {
    why = "is out of paper, switched off or not set up";
  } else if ((status & print::kStatusIoError) != 0) {
    why = "reports an I/O error";
  } else if ((status & print::kStatusTimeOut) != 0) {
    why = "does not answer";
  } else {
    why = "is not ready";
  }
  return "Printing stopped: the printer on " + port + " " + why + ".";
}

// Opens the page for the chosen output; false after " Error! " "Could not initialize printer.".
HeapPtr<ReportPage> OpenPrinter(std::uint8_t printTo, const rtl::ShortString& fileName) {
  std::uint16_t initStatus = 0;
  HeapPtr<ReportPage> page = printTo == kToFile ? ReportPage::Init(fileName.View(), 4, 0, initStatus)
                                                : ReportPage::Init("", printTo, 0, initStatus);
  if (!page) common::DlgMessageBox(" Error! ", "Could not initialize printer.");
  return page;
}

// Prints the page of the message in the current message buffer. False when the run must end:
// the page could not be laid out (reported here) or the output has failed (reported after the
// run, once).
bool PrintCurrentMessage(ReportPage& page) {
  HeapPtr<ReportJob> job = common::HeapNew<ReportJob>(page);
  if (!job) {
    common::DlgMessageBox(" Error! ", "Could not initialize print form.");
    return false;
  }
  PrintedNumbers numbers;
  BuildMessageForm(*job, *Program().currentMessage, numbers);
  if (job->ErrorCode() != 0) {
    // Out of memory while laying the page out: nothing of it is printed. The job's memory goes
    // back before the box, which needs some of its own.
    job.reset();
    common::DlgMessageBox(" Error! ", "Could not initialize print form.");
    return false;
  }
  job->Print();
  return page.ErrorCode() == 0;
}

// Every message of the base in its current key order, under a progress window. The base is
// left on its first message whichever way the run ends.
void PrintAllMessages(MessageBase& base, ReportPage& page) {
  common::ProgressWindow progress(" Printing Messages ", "Lettrium", kVersionText, "Printing message ", " of ",
                                  " total messages.");
  const rtl::ShortString fileName(base.FileName());
  progress.SetLine("Database Name:", kit::LeftPad(kit::JustFilename(fileName.View()), 19), 2);
  progress.SetLine("Database Size:",
                   kit::LeftPad(kit::FormNumber("###,###,###,###", common::FileSizeByName(fileName)), 19), 4);
  base.GoFirst();
  bool onMessage = engine::IsamOK;
  const std::int32_t count32 = base.RecordCount();
  const std::uint32_t total = count32 > 0 ? static_cast<std::uint32_t>(count32) : 0;
  for (std::uint32_t count = 1; count <= total; ++count) {
    if (!progress.Update(count, total)) break;
    // A message that could not be read (its error was shown) is skipped, not replaced by a
    // second print of the one before it.
    if (onMessage && !PrintCurrentMessage(page)) break;
    if (count < total) onMessage = base.GoNext(base.CurrentKeyNr(), false);
  }
  base.GoFirst();
}

// ---- The dialog ------------------------------------------------------------------------------

class PrintMessagesDialog final : public common::DlgBox {
 public:
  PrintMessagesDialog(kit::Rect client, const common::ColorSetRec& colours, MessageBase& base,
                      kit::RawWindow* caller)
      : DlgBox(client, colours, true), base_(base), caller_(caller) {}

  void AddControls();
  void UpdateFileNameField();
  // Runs the loop to its end.
  void Run();

 protected:
  void CommandHook(kit::Command command) override {
    common::DlgProcessUpDown(*this, command);
    UpdateFileNameField();
  }

 private:
  enum class Outcome { kBackToDialog, kDone };
  Outcome PrintRun();

  MessageBase& base_;
  kit::RawWindow* caller_;
  int fileNameField_ = -1;
  std::uint8_t range_ = kCurrentMessage;
  std::uint8_t printTo_ = kToLpt1;
  std::string fileName_;
};

void PrintMessagesDialog::AddControls() {
  AddRadioButtons("&Range...:", 2, 3, 2, 13, 18, {"C&urrent Message", "&All Messages"}, kit::IntBinding::To(range_),
                  kHelpPrintMessages);
  AddRadioButtons("P&rint To:", 5, 3, 5, 13, 9, {"LPT&1:", "LPT&2:", "LPT&3:", "&File:"},
                  kit::IntBinding::To(printTo_), kHelpPrinterPorts);
  fileNameField_ = AddStringField("File&name:", 10, 3, "!", 10, 13, 31, static_cast<int>(kMaxFileName),
                                  fileName_, kHelpPrintToFile);
  common::DlgAddStdButtons(*this, kHelpPrintMessages);
}

void PrintMessagesDialog::UpdateFileNameField() {
  if (fileNameField_ < 0) return;
  const bool toFile = printTo_ == kToFile;
  if (ControlAt(fileNameField_).Has(kit::opt::kProtected) == !toFile) return;
  SetProtected(fileNameField_, !toFile);
  if (IsShown()) DrawControls();
}

PrintMessagesDialog::Outcome PrintMessagesDialog::PrintRun() {
  rtl::ShortString name;
  if (printTo_ == kToFile) {
    if (fileName_.empty()) {
      common::DlgMessageBox(" Error! ", "Filename field cannot be blank!");
      SetCurrentControl(0);
      return Outcome::kBackToDialog;
    }
    name = rtl::ShortString(fileName_);
    common::ShortenFileName(name);
    fileName_ = std::string(name.View());
    // The file device keeps a DOS path of at most 79 characters: a longer name would be
    // asked about under one name and created under another.
    if (name.Length() > common::kDeviceNameLen) {
      common::DlgMessageBox(" Error! ", "Could not initialize printer.");
      SetCurrentControl(fileNameField_);
      return Outcome::kBackToDialog;
    }
    if (kit::ExistFile(name.View()) &&
        common::DlgAnsweredNo(" Warning! ", "The file " + fileName_ + " already exists.  Overwrite?")) {
      return Outcome::kBackToDialog;
    }
  }
  if (IsShown()) Erase();
  if (caller_ != nullptr && caller_->IsShown()) caller_->Erase();

  HeapPtr<ReportPage> page = OpenPrinter(printTo_, name);
  if (!page) return Outcome::kDone;
  if (range_ == kCurrentMessage) {
    PrintCurrentMessage(*page);
  } else {
    PrintAllMessages(base_, *page);
  }
  // The output is closed on every way out of the run; its first error is reported once.
  const std::uint16_t runError = page->ErrorCode();
  const std::uint16_t status = page->Device().LastStatus();
  const common::DevOp op = page->Device().LastOp();
  const std::uint16_t closeError = page->Close();
  if (closeError != 0) {
    common::DlgMessageBox(" Error! ", OutputErrorText(printTo_, name.View(), closeError, status, op, runError == 0));
  }
  return Outcome::kDone;
}

void PrintMessagesDialog::Run() {
  UpdateFileNameField();
  (void)common::DlgRun(*this, [this](kit::Command c) {
    if (c != common::dlgcmd::kAccept) return common::DlgStep::kAsUsual;
    return PrintRun() == Outcome::kDone ? common::DlgStep::kAccept : common::DlgStep::kGoOn;
  });
}

}  // namespace

void RunPrintDialog(MessageBase& base, kit::RawWindow* caller) {
  const SettingsRec& settings = *Program().settings;
  auto dlg = common::DlgBoxInitAs<PrintMessagesDialog>(14, 44, settings.colors, " Print Messages ", base, caller);
  if (!dlg) {
    common::DlgMessageBox(" Error! ", "Could not initialize dialog box!");
    return;
  }
  common::DlgApplyStdStyle(*dlg, settings.explodeDelay);
  dlg->AddControls();
  if (common::DlgFailedToCreate(*dlg)) return;
  dlg->Run();
}

}  // namespace lettrium::app
