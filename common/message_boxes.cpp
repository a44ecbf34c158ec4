// common/message_boxes.cpp: building and running the library's modal boxes.
#include "common/message_boxes.h"

#include <algorithm>
#include <memory>

#include "common/dialog_run.h"
#include "common/file_routines.h"
#include "common/library_dialog.h"
#include "common/flavour.h"
#include "common/raw_windows.h"
#include "platform/heap/heap.h"
#include "platform/kit/text_format.h"
#include "platform/kit/video.h"

namespace lettrium::common {
namespace {

using kit::Rect;

constexpr std::size_t kLineMax = 63;
constexpr std::size_t kTextBoxLines = 17;

// Enough for the window of the largest message or question box (four lines of 63 characters,
// 2,314 bytes) and of a text box of up to eleven such lines.
constexpr std::size_t kBoxReserveBytes = 4u << 10;

// Null both when no reserve was ever obtained and while it is lent to a box; boxReserveWanted
// tells whether it is to be taken again. It stays true after a failed attempt, so the next
// outermost box to close tries once more.
void* boxReserve = nullptr;
bool boxReserveWanted = false;
int boxesShown = 0;

// While a box lives the reserve is free for it; the outermost box takes it back when it goes.
class BoxReserveLent {
 public:
  BoxReserveLent() {
    // The count lets boxes nest. When a text box reports an error through DlgMessageBox it goes 1,
    // 2, 1, 0: only the step from 0 frees the reserve and only the return to 0 takes it back, so
    // the inner box cannot take the memory while the outer one still lives.
    if (boxesShown++ == 0 && boxReserve != nullptr) {
      heap::FreeMem(boxReserve);
      boxReserve = nullptr;
    }
  }
  ~BoxReserveLent() {
    if (--boxesShown == 0 && boxReserveWanted) (void)HoldBoxReserve();
  }
  // A copy would lower boxesShown once more than it was raised.
  BoxReserveLent(const BoxReserveLent&) = delete;
  BoxReserveLent& operator=(const BoxReserveLent&) = delete;
};

// The limit holds for one paragraph, not for the whole text, as the buffer is emptied at each CR.
std::size_t TextBufferMax() { return LibraryFlavour() == Flavour::kInstaller ? 1536 : 2048; }

// Takes the next line of at most 63 characters off the front of rest.
std::string NextLine(std::string_view& rest) {
  if (rest.size() <= kLineMax) {
    std::string line(rest);
    rest = {};
    return line;
  }
  // With 70 characters left and the last usable blank at index 60, the line gets 60 characters and
  // 9 remain; with no blank among the first 63, it gets 63 and 7 remain. Either way at least one
  // character is taken, so the callers' loops come to an end.
  std::size_t cut = std::string_view::npos;
  for (std::size_t i = 0; i < kLineMax; ++i)
    if (rest[i] == ' ') cut = i;
  std::string line;
  if (cut == std::string_view::npos) {
    line = std::string(rest.substr(0, kLineMax));
    rest.remove_prefix(kLineMax);
  } else {
    std::size_t end = cut;
    while (end > 0 && rest[end - 1] == ' ') --end;
    line = std::string(rest.substr(0, end));
    rest.remove_prefix(cut + 1);
  }
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return line;
}

// Corners count from 1, and the height is the text lines plus four. On an 80 by 25 screen, width
// 34 and one line give columns 24 to 57 and rows 11 to 15.
Rect MessageCorners(int width, int lines) {
  Rect r;
  r.left = (kit::ScreenCols() - width) / 2 + 1;
  r.right = r.left + width - 1;
  r.top = (kit::ScreenRows() - (lines + 4)) / 2 + 1;
  r.bottom = r.top + lines + 3;
  return r;
}

void PlaceLines(DlgBox& dlg, const std::vector<std::string>& lines, bool centred) {
  // A single line is centred even when the caller asked for lines starting at column 3.
  if (lines.size() == 1) {
    dlg.AddCentredText(2, lines[0]);
    return;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (centred) dlg.AddCentredText(2 + static_cast<int>(i), lines[i]);
    else dlg.AddText(2 + static_cast<int>(i), 3, lines[i]);
  }
}

// The message dialog shared by the one- and two-button boxes; null when the kit reports an error.
std::unique_ptr<DlgBox> BuildMessage(std::string_view title, std::string_view text, bool two, std::string_view caption1,
                                     std::string_view caption2) {
  // 252 is four full lines of 63. Lines broken early at blanks hold less, so the end of a long
  // text may not fit in the four lines and is then left out.
  const std::vector<std::string> lines = WrapMessage(text.substr(0, 252), 4);
  std::size_t longest = 0;
  for (const std::string& l : lines) longest = std::max(longest, l.size());
  const int width = std::max<int>(static_cast<int>(longest) + 4, 34);
  const int nLines = static_cast<int>(lines.size());
  const ColorSetRec& colours = MessageBoxColours();
  auto dlg = std::make_unique<DlgBox>(MessageCorners(width, nLines), colours, true);
  // Null makes DlgMessageBox return without showing anything and DlgTwoButtonBox answer 2.
  if (dlg->PendingError() != 0) return nullptr;
  dlg->SetFrameChars(kit::kSingleFrame);
  dlg->SetFrameColour(colours.frame);
  dlg->AddShadow();
  DlgAddMoveBar(*dlg);
  dlg->AddFrameText(1, 3, "[ ]", colours.frame);
  // The mark is put on the middle blank of the brackets, so it must be added after them; the hot
  // spot takes in all three columns, 3 to 5.
  dlg->AddFrameText(1, 4, "\xFE", colours.closeMark);
  dlg->AddHotSpot(Rect{3, 1, 5, 1}, kMessageCloseSpot);
  dlg->SetMoveLimits(Rect{1, 2, kit::ScreenCols(), kit::ScreenRows() - 1});
  if (!title.empty()) dlg->AddHeader(title, kit::HeaderPos::kTopCentre, colours.window[kit::WinColour::kHeader]);
  dlg->SetErrorProc(nullptr);   // a box reporting an error must not open another
  PlaceLines(*dlg, lines, false);
  const int row = nLines + 3;
  if (!two) {
    dlg->AddButton(row, (width - 9) / 2 + 1, 8, "O&k", dlgcmd::kAccept, true);
  } else {
    // Two buttons of 8 with a gap of 4 fill 20 columns. At the least width of 34, c is 8: the
    // buttons take columns 8 to 15 and 20 to 27, with 7 columns free on each side.
    const int c = (width - 20) / 2 + 1;
    dlg->AddButton(row, c, 8, caption1, dlgcmd::kAccept, true);
    dlg->AddButton(row, c + 12, 8, caption2, dlgcmd::kQuit, false);
  }
  DlgDrawStdFrame(*dlg, colours);
  return dlg;
}

// Cuts one paragraph into lines; false when a line past the seventeenth was needed.
bool AddParagraph(std::string_view buffer, std::vector<std::string>& lines) {
  if (lines.size() >= kTextBoxLines) return false;
  std::string_view rest = buffer;
  // Makes an empty paragraph give one blank line, so two CRs in a row show as a gap.
  bool first = true;
  while (first || !rest.empty()) {
    if (lines.size() >= kTextBoxLines) break;   // the rest of this paragraph is dropped
    lines.push_back(kit::TrimBlanksAndControls(NextLine(rest)));
    first = false;
  }
  return true;
}

// The installer cannot go on without its text box: it says so and stops with exit code 1.
[[noreturn]] void InstallerTextBoxFailed(int error) {
  // The plain message box is used because it does not go through DlgTextBox, whose set-up has just
  // failed.
  DlgMessageBox(" Error! ", "Could not initialize dialog box!  Error=" + std::to_string(error));
  HaltProgram(1);
}

}  // namespace

bool HoldBoxReserve() {
  boxReserveWanted = true;
  // While a box is showing, the reserve is not taken. The result is then false, but the wish is
  // noted and the outermost box takes the memory when it closes.
  if (boxReserve == nullptr && boxesShown == 0) boxReserve = heap::GetMem(kBoxReserveBytes);
  return boxReserve != nullptr;
}

void ReleaseBoxReserve() {
  // Cleared first of all, so that a box still open does not take the reserve again when it goes.
  boxReserveWanted = false;
  heap::FreeMem(boxReserve);
  boxReserve = nullptr;
}

std::vector<std::string> WrapMessage(std::string_view text, std::size_t maxLines) {
  std::vector<std::string> lines;
  while (!text.empty() && lines.size() < maxLines) lines.push_back(NextLine(text));
  // Callers can count on at least one line, even for an empty text.
  if (lines.empty()) lines.emplace_back();
  return lines;
}

void DlgMessageBox(std::string_view title, std::string_view text) {
  // Declared before the dialog and so destroyed after it: the window's memory is back in the heap
  // before the reserve is taken again.
  const BoxReserveLent reserve;
  FlushKey();
  std::unique_ptr<DlgBox> dlg = BuildMessage(title, text, false, {}, {});
  if (!dlg) return;
  (void)DlgRun(*dlg);
}

std::uint8_t DlgTwoButtonBox(std::string_view title, std::string_view text, std::string_view caption1,
                             std::string_view caption2) {
  const BoxReserveLent reserve;
  FlushKey();
  std::unique_ptr<DlgBox> dlg = BuildMessage(title, text, true, caption1, caption2);
  if (!dlg) return 2;
  // An error does not answer the question.
  const DlgRunEnd end = DlgRun(*dlg, [](kit::Command c) { return c == dlgcmd::kError ? DlgStep::kGoOn : DlgStep::kAsUsual; });
  return end.accepted ? 1 : 2;
}

bool DlgAnsweredNo(std::string_view title, std::string_view text) {
  // A box that could not be made also gives 2, so a question nobody saw counts as "No".
  return DlgTwoButtonBox(title, text, "&Yes", "&No") == 2;
}

std::uint8_t DlgTextBox(std::string_view title, std::string_view text, const ColorSetRec& colours, char align,
                        std::uint8_t kind, bool explode, int delayMs, bool movable, bool closeMark) {
  const BoxReserveLent reserve;
  const std::size_t bufferMax = TextBufferMax();
  std::vector<std::string> lines;
  std::string buffer;
  bool overflow = false;
  char previous = 0;
  std::size_t i = 0;
  for (;; ++i) {
    // The end of the text is treated as a zero character, so a zero inside the text ends it as
    // well.
    const char c = i < text.size() ? text[i] : '\0';
    if (c == '\0') {
      // A CR at the very end adds no blank line: "A" and "A" with a CR both give one line. An
      // empty text still gives one blank line.
      if (previous != '\r' && !AddParagraph(buffer, lines)) overflow = true;
      break;
    }
    previous = c;
    if (c == '\n') continue;
    if (c == '\r') {
      if (!AddParagraph(buffer, lines)) {
        overflow = true;
        break;
      }
      buffer.clear();
      continue;
    }
    // Characters past the paragraph limit are dropped without a message.
    if (buffer.size() < bufferMax) buffer += c;
  }
  if (overflow) {
    DlgMessageBox(" Error! ", "Attempted to display too many lines.");
    HaltProgram(1);
  }

  std::size_t longest = 0;
  for (const std::string& l : lines) longest = std::max(longest, l.size());
  // The width leaves four columns beside the longest line and eight beside the title, and is at
  // least 38, which holds the 32 columns of three buttons with 3 free on each side.
  const int width = std::max({static_cast<int>(longest) + 4, 38, static_cast<int>(title.size()) + 8});
  const int nLines = static_cast<int>(lines.size());
  int initError = 0;
  std::unique_ptr<DlgBox> dlg =
      DlgInitAt(MessageCorners(width, nLines), colours, title, explode, delayMs, movable, closeMark, &initError);
  if (!dlg) {
    if (LibraryFlavour() == Flavour::kInstaller) InstallerTextBoxFailed(initError);
    return 3;
  }
  PlaceLines(*dlg, lines, align == 'C');
  const int row = nLines + 3;
  if (kind == 3) {
    const int c = (width - 32) / 2 + 1;
    dlg->AddButton(row, c, 8, "&Yes", dlgcmd::kYes, true);
    dlg->AddButton(row, c + 12, 8, "&No", dlgcmd::kNo, false);
    dlg->AddButton(row, c + 24, 8, "&Cancel", dlgcmd::kCancel, false);
  } else if (kind == 2) {
    const int c = (width - 20) / 2 + 1;
    dlg->AddButton(row, c, 8, "&Yes", dlgcmd::kYes, true);
    dlg->AddButton(row, c + 12, 8, "&No", dlgcmd::kNo, false);
  } else {
    // "O&k" sends the same command as "&Yes", so both end as accepted and return 1.
    dlg->AddButton(row, (width - 9) / 2 + 1, 8, "O&k", dlgcmd::kYes, true);
  }
  // Checked once all controls are added, so an error from any of those steps is found before the
  // dialog runs.
  if (const int e = dlg->PendingError(); e != 0) {
    if (LibraryFlavour() == Flavour::kInstaller) InstallerTextBoxFailed(e);
    DlgMessageBox(" Error! ", DlgCreateErrorText(e));
    return 3;
  }
  // "&No" and "&Cancel" both end the run as not accepted; the command kept in the result tells
  // them apart below, and any other ending counts as 3.
  const DlgRunEnd end = DlgRun(*dlg, [](kit::Command c) {
    if (c == dlgcmd::kYes) return DlgStep::kAccept;
    return c == dlgcmd::kNo || c == dlgcmd::kCancel ? DlgStep::kCancel : DlgStep::kAsUsual;
  });
  if (end.accepted) return 1;
  return end.command == dlgcmd::kNo ? 2 : 3;
}

void DlgShowStringList(std::string_view title, const std::vector<std::string>& strings, char align) {
  std::string text;
  const std::size_t count = std::min<std::size_t>(strings.size(), 255);
  // Nothing is put between the strings, so a string that is to end its line must carry its own CR.
  // The loop may pass the limit with its last string (2,040 plus 20 gives 2,060), hence the cut
  // after it.
  for (std::size_t i = 0; i < count && text.size() < 2048; ++i) text += strings[i];
  if (text.size() > 2048) text.resize(2048);
  (void)DlgTextBox(title, text, MessageBoxColours(), align, 1, true, 3, true, true);
}

}  // namespace lettrium::common
