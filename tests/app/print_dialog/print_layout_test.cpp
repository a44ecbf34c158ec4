// The printed layout of a message: the exact bytes of a page, against hand-written files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "app/base/message_rec.h"
#include "app/print/print_dialog.h"
#include "app/print/print_engine.h"
#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "tests/app/print_dialog/print_fixtures.h"
#include "tests/support/fake_printer.h"
#include "tests/support/kit_screen.h"

namespace lettrium::app {
namespace {

using testing::AttachFakePrinter;
using testing::FakePrinterState;

// The page `message` prints as, through a job on a fake LPT1.
std::string PrintedPage(const MessageRec& message, std::uint16_t* jobError = nullptr) {
  testing::KitScreen screen;   // the layout looks for Ctrl-Break
  FakePrinterState state;
  AttachFakePrinter fake(0, state);
  std::uint16_t initStatus = 0;
  HeapPtr<ReportPage> page = ReportPage::Init("", 0, 0, initStatus);
  if (!page) return "(no page)";
  {
    ReportJob job(*page);
    PrintedNumbers numbers;
    BuildMessageForm(job, message, numbers);
    job.Print();
    if (jobError) *jobError = job.ErrorCode();
  }
  return state.received;
}

struct PageCase {
  const char* file;
  void (*fill)(MessageRec&);
};

constexpr PageCase kPages[] = {
    {"short.prn", FillShortMessage},   // every header field, two text lines
    {"empty.prn", FillEmptyMessage},   // empty fields and text, no date, no time
    {"cp437.prn", FillCp437Message},   // code-page letters and box characters pass unchanged,
                                       // the smileys (01h, 02h) are control bytes: stand-ins
    {"long.prn", FillLongMessage},     // lines of 300 and of exactly 255 characters
};

TEST(PrintLayout, PagesMatchTheirExpectedFiles) {
  for (const PageCase& c : kPages) {
    auto message = std::make_unique<MessageRec>();
    c.fill(*message);
    std::uint16_t error = 1;
    EXPECT_EQ(PrintedPage(*message, &error), ExpectedFile(c.file)) << c.file;
    EXPECT_EQ(error, 0) << c.file;
  }
}

// The date line of the page (page row 5).
std::string DateLine(const std::string& page) {
  std::size_t at = 0;
  for (int row = 1; row < 5; ++row) at = page.find("\r\n", at) + 2;
  return page.substr(at, page.find("\r\n", at) - at);
}

TEST(PrintLayout, DateAndTimePrintAsMonthDayYearWhateverTheDateSetting) {
  struct DateCase {
    std::int32_t date, time;
    std::string_view dateText, timeText;
  };
  const DateCase cases[] = {
      {155958, 49500, "12-31-26", "13:45"},   // 31 December 2026
      {146156, 0, "02-29-00", "00:00"},       // 29 February 2000, midnight
      {0, 86399, "01-01-00", "23:59"},        // the first day, 23:59:59 (seconds dropped)
      {-1, -1, "  -  -  ", "  :  "},          // no valid date or time in the packet
  };
  ASSERT_TRUE(AllocateProgramBuffers());
  SettingsRec& settings = *Program().settings;
  const std::uint8_t saved = settings.dateFormat;
  for (std::uint8_t format : {kDateMmDdYy, kDateDdMmYy, kDateDdNnnYy}) {
    settings.dateFormat = format;
    for (const PageCase& c : kPages) {
      auto message = std::make_unique<MessageRec>();
      c.fill(*message);
      EXPECT_EQ(PrintedPage(*message), ExpectedFile(c.file)) << c.file << ", setting " << int(format);
    }
    for (const DateCase& c : cases) {
      auto message = std::make_unique<MessageRec>();
      FillShortMessage(*message);
      message->msgDate = c.date;
      message->msgTime = c.time;
      const std::string page = PrintedPage(*message);
      EXPECT_EQ(DateLine(page), " From....:  JOHN DOE" + std::string(17, ' ') + "   Date..:       " +
                                    std::string(c.dateText))
          << "date " << c.date << ", setting " << int(format);
      EXPECT_NE(page.find("   Time..:          " + std::string(c.timeText) + "\r\n"), std::string::npos)
          << "time " << c.time;
    }
  }
  settings.dateFormat = saved;
}

// The text part of a page: what follows the blank line under the header, up to the form feed.
std::string TextPart(const std::string& page) {
  const std::size_t at = page.find("\r\n\r\n", 2);
  return at == std::string::npos ? page : page.substr(at + 4);
}

TEST(PrintLayout, TextEndsAtItsNulOrALineStartingWithCtrlZ) {
  struct TextCase {
    std::string_view text;   // stored bytes, the NUL included where there is one
    std::string_view printed;
  };
  const TextCase cases[] = {
      // Left-overs of a longer message behind the NUL are not printed.
      {std::string_view("AAAA\r\nBB\0XX\r\nYY\r\n", 18), " AAAA\r\n BB\r\n \f"},
      {std::string_view("\0XX\r\n", 5), " \f"},                     // empty text
      {std::string_view("\x1AXX\r\n", 5), " \f"},                   // Ctrl-Z first: empty
      // A Ctrl-Z inside a line is text; one that starts a line ends the text.
      {std::string_view("A\x1A" "B\r\nC\r\n\x1A" "D\r\n\0", 13), " A?B\r\n C\r\n \f"},
      // A message's escape sequences and other control bytes print as stand-ins.
      {std::string_view("\x1B]52;c;SGk=\x07\x1B]0;t\x1B\\\t\x7F\x80\xFF\r\n\0", 26),
       " ?]52;c;SGk=??]0;t?\\??\x80\xFF\r\n \f"},
      {std::string_view("A\r\n\r\nB\0", 7), " A\r\n \r\n B\r\n \f"},  // an empty line keeps its place
      {std::string_view("A\rB\nC\0", 7), " A?B?C\r\n \f"},           // only CR LF ends a line
  };
  for (const TextCase& c : cases) {
    auto message = std::make_unique<MessageRec>();
    FillShortMessage(*message);
    std::memset(message->text, 'Z', sizeof(message->text));
    std::memcpy(message->text, c.text.data(), c.text.size());
    EXPECT_EQ(TextPart(PrintedPage(*message)), c.printed) << ::testing::PrintToString(std::string(c.text));
  }
}

TEST(PrintLayout, HundredLinesPrintWithoutAPageBreakOfTheirOwn) {
  // Longer than any sheet: the lines follow each other, and only the message's end ejects.
  auto message = std::make_unique<MessageRec>();
  FillShortMessage(*message);
  std::string stored, printed;
  for (int n = 1; n <= 100; ++n) {
    const std::string line = "line " + std::to_string(n);
    stored += line + "\r\n";
    printed += " " + line + "\r\n";
  }
  message->SetText(stored);
  const std::string page = PrintedPage(*message);
  const std::string shortPage = ExpectedFile("short.prn");
  EXPECT_EQ(page, shortPage.substr(0, shortPage.size() - TextPart(shortPage).size()) + printed + " \f");
}

TEST(PrintLayout, FullTextWithoutNulPrintsOnlyTheTextArea) {
  // A damaged record whose text area holds no NUL: the page ends with the area.
  auto message = std::make_unique<MessageRec>();
  FillShortMessage(*message);
  std::memset(message->text, 'q', sizeof(message->text));
  const std::string text = TextPart(PrintedPage(*message));
  std::string joined;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) break;
    joined += text.substr(at + 1, end - at - 1);   // each line starts with the column-1 blank
    at = end + 2;
  }
  EXPECT_EQ(joined, std::string(sizeof(message->text), 'q'));
  EXPECT_EQ(text.substr(text.size() - 4), "\r\n \f");
}

TEST(PrintLayout, LongestMessageLosesNoCharacter) {
  // 16,384 characters in lines of 1,000 (longer than any page) and one of 384: every character
  // is printed once, in order, in printed lines of at most 255.
  auto message = std::make_unique<MessageRec>();
  FillShortMessage(*message);
  std::string stored;
  std::string expected;
  for (int n = 0; stored.size() < kMessageTextMax; ++n) {
    std::string line(std::min<std::size_t>(1000, kMessageTextMax - stored.size()), 'a' + n % 26);
    for (std::size_t i = 0; i < line.size(); i += 7) line[i] = static_cast<char>('0' + i % 10);
    if (stored.size() + line.size() + 2 <= kMessageTextMax) {
      stored += line + "\r\n";
    } else {
      line.resize(kMessageTextMax - stored.size());
      stored += line;
    }
    expected += line;
  }
  ASSERT_EQ(stored.size(), kMessageTextMax);
  std::memcpy(message->text, stored.data(), stored.size());
  message->text[kMessageTextMax] = '\0';
  std::uint16_t error = 1;
  const std::string text = TextPart(PrintedPage(*message, &error));
  EXPECT_EQ(error, 0);
  std::string joined;
  std::size_t longest = 0;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) break;
    ASSERT_EQ(text[at], ' ');
    longest = std::max(longest, end - at - 1);
    joined += text.substr(at + 1, end - at - 1);
    at = end + 2;
  }
  EXPECT_EQ(joined, expected);
  EXPECT_EQ(longest, kMaxPrintedLine);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 1) << "only the page's end ejects";
}

TEST(PrintLayout, NextTextLineBreaksAtCrLfOrAfter255Characters) {
  struct LineCase {
    std::string text;
    std::string line;
    std::size_t next;
  };
  const std::string d255(255, 'd');
  const LineCase cases[] = {
      {"ab\r\ncd", "ab", 4},
      {"\r\nx", "", 2},
      {"tail without line end", "tail without line end", 21},
      {d255 + "\r\nx", d255, 257},          // exactly 255 before CR LF: no empty line after it
      {d255 + "e\r\nx", d255, 255},         // 256: the 256th goes on the next line
      {std::string(300, 'f'), std::string(255, 'f'), 255},
      {"", "", 0},
  };
  for (const LineCase& c : cases) {
    std::string line = "old";
    EXPECT_EQ(NextTextLine(c.text, line), c.next) << c.text.size();
    EXPECT_EQ(line, c.line) << c.text.size();
  }
}

}  // namespace
}  // namespace lettrium::app
