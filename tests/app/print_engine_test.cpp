// The print engine: the bytes a laid-out page becomes.
#include "app/print/print_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

#include "platform/dos/dos.h"
#include "platform/heap/heap.h"
#include "platform/print/printer.h"
#include "tests/support/fake_printer.h"
#include "tests/support/scratch_dir.h"

namespace lettrium::app {
namespace {

namespace fs = std::filesystem;
using testing::AttachFakePrinter;
using testing::FakePrinterState;

// Checks the exact bytes that the print engine sends to a printer, a command or a file. A test
// opens a page on a device, builds a job of forms, sections and fields on it, prints the job and
// compares what arrived. Jobs on one page follow each other in a single run, and a device error
// stays with the page and stops later jobs too. The fake printer can run out of paper or be
// switched off, and a memory budget of zero makes allocations fail.
HeapPtr<ReportPage> OpenPage(std::uint8_t port) {
  std::uint16_t initStatus = 0;
  HeapPtr<ReportPage> page = ReportPage::Init("", port, 0, initStatus);
  EXPECT_TRUE(page) << "init status " << initStatus;
  return page;
}

// Runs `build` on a job over a page on a fake LPT1 and returns what the printer received.
std::string PrintOnFake(const std::function<void(ReportJob&)>& build,
                        std::uint16_t* jobError = nullptr) {
  // The order of these declarations matters: locals are destroyed in reverse, so the job goes
  // before its page, and the page before the fake printer and the state it writes to.
  FakePrinterState state;
  AttachFakePrinter fake(0, state);
  HeapPtr<ReportPage> page = OpenPage(0);
  // The odd text makes the caller's comparison fail with a readable reason instead of using a null
  // page.
  if (!page) return "(no page)";
  ReportJob job(*page);
  build(job);
  job.Print();
  if (jobError) *jobError = job.ErrorCode();
  return state.received;
}

// Fields out of order, overlapping, at half positions and past the right margin, a text with
// control bytes; two pages.
void BuildLayoutJob(ReportJob& job) {
  job.NewForm();
  job.NewSection(0, 0);
  // Fields are sorted by position when printed. "Hello" ends in column 5, so one blank in column 6
  // leads to "World" in column 7.
  job.AddText("World", 1, 7, 5);            // added before the field left of it
  job.AddText("Hello", 1, 1, 5);
  job.AddText("ABCDEF", 2, 1, 6);
  // After "ABCDEF" the head stands in column 7, and 7 - 3 = 4 backspaces take it to column 3.
  job.AddText("xy", 2, 3, 2);               // over "CD": back four, then "xy"
  // Halves round up, so 2.5 becomes column 3 and two blanks come before the "H".
  job.AddText("H", 3, 2.5, 1);              // column 3
  job.AddText("\x1B[2J\x07\x7F\x9A", 4, 1, 7);  // a text's control bytes become stand-ins
  job.AddText("R", 4.5, 1.4, 1);            // row 5, column 1
  // Sorting uses the positions before rounding: 4.5 comes before 4.6 although 1.4 is to the right
  // of 1.2. Both round to row 5, column 1, so one backspace puts "same" over the "R".
  job.AddText("same", 4.6, 1.2, 4);         // rounds to row 5 too, sorts after "R"
  job.AddText("far", 6, 300, 3);            // more than 255 columns out
  job.NewForm();
  job.NewSection(1, 1);                     // second page: the section's origin is added
  // Origin 1, 1 plus field position 1, 1 gives row 2, column 2: one line end and one blank before
  // "P2".
  job.AddText("P2", 1, 1, 2);
}

// Written out by hand from the job above, one statement for each row or pair of rows. Each form
// ends in a form feed, with no line end before it. Bytes below 20h and 7Fh print as "?", while 9Ah
// passes unchanged.
std::string ExpectedLayoutBytes() {
  std::string e;
  e += "Hello World\r\n";
  e += "ABCDEF\b\b\b\bxy\r\n";
  e += "  H\r\n?[2J??\x9A\r\n";
  e += "R\bsame\r\n";
  e += std::string(299, ' ') + "far\f";
  e += "\r\n P2\f";
  return e;
}

TEST(PrintEngine, LaysFieldsOutInPageOrder) {
  std::uint16_t error = 1;
  EXPECT_EQ(PrintOnFake(BuildLayoutJob, &error), ExpectedLayoutBytes());
  EXPECT_EQ(error, 0);
}

class PrintToHost : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.Ok()); }
  void TearDown() override {
    // Open runs end before the variables are removed, so neither a run nor a port setting reaches
    // the next test.
    print::EndAllPrintRuns();
    unsetenv("LETTRIUM_LPT1");
    unsetenv("LETTRIUM_LPT2");
  }
  testing::ScratchDir scratch_;
  // Must stay below scratch_: members are initialised in the order they are declared, and this one
  // needs the directory.
  const fs::path& dir_ = scratch_.Path();
};

TEST_F(PrintToHost, FileAndCommandPortsAndAFileReceiveTheSameBytes) {
  setenv("LETTRIUM_LPT1", (dir_ / "LPT1.PRN").c_str(), 1);
  // A leading bar makes the rest of the value a shell command that reads the printout; without it,
  // as for LPT1, the value names a file.
  setenv("LETTRIUM_LPT2", ("|cat >'" + (dir_ / "LPT2.PRN").string() + "'").c_str(), 1);
  std::string dosFile;
  ASSERT_EQ(dos::HostPathToDos((dir_ / "FILE.PRN").string(), dosFile), dos::kErrNone);
  // Types 0 and 1 are the two ports set above and 4 is the file. The file name is passed each time
  // but only matters for type 4.
  for (std::uint8_t type : {0, 1, 4}) {
    std::uint16_t initStatus = 0;
    HeapPtr<ReportPage> page = ReportPage::Init(dosFile, type, 0, initStatus);
    ASSERT_TRUE(page) << initStatus;
    for (int message = 0; message < 2; ++message) {   // a run of two jobs on one page
      // Each job ends with its loop pass while the page stays open, so the second job's bytes
      // follow the first's in the same output.
      ReportJob job(*page);
      BuildLayoutJob(job);
      job.Print();
      EXPECT_EQ(job.ErrorCode(), 0);
    }
    EXPECT_EQ(page->Close(), 0);   // the command is waited for: its file is complete
  }
  const std::string expected = ExpectedLayoutBytes() + ExpectedLayoutBytes();
  EXPECT_EQ(testing::ReadHostFile(dir_ / "LPT1.PRN"), expected);
  EXPECT_EQ(testing::ReadHostFile(dir_ / "LPT2.PRN"), expected);
  EXPECT_EQ(testing::ReadHostFile(dir_ / "FILE.PRN"), expected);
}

TEST_F(PrintToHost, CommandExitingNonZeroIsThePagesError) {
  // The command reads all its input before it fails, so no write goes wrong. The job therefore
  // ends with 0, and the failure first shows in the exit status that Close waits for.
  setenv("LETTRIUM_LPT1", "|cat >/dev/null; exit 1", 1);
  HeapPtr<ReportPage> page = OpenPage(0);
  ASSERT_TRUE(page);
  ReportJob job(*page);
  BuildLayoutJob(job);
  job.Print();
  EXPECT_EQ(job.ErrorCode(), 0);
  EXPECT_EQ(page->Close(), common::kErrPortNotReady);
  // The page keeps the error as well as returning it from Close.
  EXPECT_EQ(page->ErrorCode(), common::kErrPortNotReady);
}

// One field alone at the page's top left: its text, then the form feed.
struct FieldCase {
  const char* what;
  std::function<void(ReportJob&)> add;
  std::string printed;
};

TEST(PrintEngine, FormatsEachKindOfField) {
  // A field refers to its value and reads it at Print, after the function that added it has
  // returned. The values are static so that they are still there by then.
  static const rtl::PString<20> general("  GENERAL ");
  static const rtl::PString<20> exact("  AB");
  static const rtl::PString<40> longer("ABCDEFGHIJ");
  static const rtl::PString<20> empty("");
  static const rtl::PString<20> minus(" -12 ");
  static const std::uint16_t zero = 0, seven = 7, ff = 0xFF, big = 65535;
  // 31 December 2026 is day 155,958; 1 January 1600 is day 0.
  static const std::int32_t day0 = 0, newYearsEve = 155958, noDate = -1, lastDay = 876581;
  // 3,661 seconds are 1 hour, 1 minute and 1 second; "hh:mm" drops the second and gives 01:01.
  static const std::int32_t t3661 = 3661, t86399 = 86399, noTime = -1;
  // Options are set before the field is added, because they apply to fields added afterwards.
  const auto right = [](ReportJob& j) { j.SetFieldOptions(kFieldRightJustify); };
  // A width of 0 takes the width from the picture: "#,###" prints 7 in five columns. In "(!!-X)"
  // the brackets and the minus are literals, and the other three places take the first characters
  // of " -12 " (blank, minus, 1), which gives "( --1)". In the label case the label fills columns
  // 1 to 7, columns 8 and 9 stay blank and the number is set right in columns 10 to 12.
  const FieldCase cases[] = {
      {"right-justified string: trimmed, against the right end",
       [&](ReportJob& j) { right(j); j.AddStringField("", 0, 0, 0, "", 1, 1, 13, general); },
       "      GENERAL"},
      {"string exactly the width: unchanged",
       [&](ReportJob& j) { right(j); j.AddStringField("", 0, 0, 0, "", 1, 1, 4, exact); },
       "  AB"},
      {"string longer than the width: cut",
       [&](ReportJob& j) { j.AddStringField("", 0, 0, 0, "", 1, 1, 4, longer); }, "ABCD"},
      {"short string: blanks after it",
       [&](ReportJob& j) { j.AddStringField("", 0, 0, 0, "", 1, 1, 5, exact); }, "  AB "},
      {"empty string: all blanks",
       [&](ReportJob& j) { j.AddStringField("", 0, 0, 0, "", 1, 1, 3, empty); }, "   "},
      {"right-justified minus sign stays before its digits",
       [&](ReportJob& j) { right(j); j.AddStringField("", 0, 0, 0, "", 1, 1, 6, minus); },
       "   -12"},
      {"picture with upper-casing and literals",
       [&](ReportJob& j) { j.AddStringField("", 0, 0, 0, "(!!-X)", 1, 1, 0, minus); },
       "( --1)"},
      {"a comma in the picture right-justifies",
       [&](ReportJob& j) { j.AddNumberField("", 0, 0, 0, "#,###", 1, 1, 0, seven); }, "    7"},
      {"number 0 without options", [&](ReportJob& j) { j.AddNumberField("", 0, 0, 0, "", 1, 1, 5, zero); },
       "    0"},
      {"number 7 right-justified",
       [&](ReportJob& j) { right(j); j.AddNumberField("", 0, 0, 0, "", 1, 1, 5, seven); }, "    7"},
      {"number 0 blank when zero",
       [&](ReportJob& j) { j.SetFieldOptions(kFieldBlankWhenZero);
                           // The field keeps its width, so five blanks are printed and what
                           // follows on the line does not shift.
                           j.AddNumberField("", 0, 0, 0, "", 1, 1, 5, zero); }, "     "},
      {"number wider than its field: stars, not a wrong number",
       [&](ReportJob& j) { j.AddNumberField("", 0, 0, 0, "", 1, 1, 3, big); }, "***"},
      {"number that fits a picture with a separator",
       [&](ReportJob& j) { j.AddNumberField("", 0, 0, 0, "##,###", 1, 1, 0, big); }, "65,535"},
      {"hexadecimal, four digits",
       [&](ReportJob& j) { j.SetFieldOptions(kFieldHexadecimal);
                           // 255 is FF, filled with zeros to the width of 4. The K picture below
                           // gives hexadecimal without this option.
                           j.AddNumberField("", 0, 0, 0, "", 1, 1, 4, ff); }, "00FF"},
      {"hexadecimal by a K picture, width 2",
       [&](ReportJob& j) { j.AddNumberField("", 0, 0, 0, "KK", 1, 1, 2, ff); }, "FF"},
      {"date of day 0", [&](ReportJob& j) { j.AddDateField("", 0, 0, 0, "mm-dd-yy", 1, 1, 8, day0); },
       "01-01-00"},
      {"date, default picture",
       [&](ReportJob& j) { j.AddDateField("", 0, 0, 0, "", 1, 1, 0, newYearsEve); }, "12/31/26"},
      {"date, four-digit year",
       [&](ReportJob& j) { j.AddDateField("", 0, 0, 0, "dd.mm.yyyy", 1, 1, 0, lastDay); },
       "31.12.3999"},
      {"no date", [&](ReportJob& j) { j.AddDateField("", 0, 0, 0, "mm-dd-yy", 1, 1, 8, noDate); },
       "  -  -  "},
      {"time hh:mm", [&](ReportJob& j) { j.AddTimeField("", 0, 0, 0, "hh:mm", 1, 1, 5, t3661); },
       "01:01"},
      {"time, default picture",
       [&](ReportJob& j) { j.AddTimeField("", 0, 0, 0, "", 1, 1, 0, t86399); }, "23:59:59"},
      {"no time", [&](ReportJob& j) { j.AddTimeField("", 0, 0, 0, "hh:mm", 1, 1, 5, noTime); },
       "  :  "},
      {"label before its field",
       [&](ReportJob& j) { j.AddNumberField("Conf #:", 1, 1, 7, "", 1, 10, 3, seven); },
       "Conf #:    7"},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The field starts at row 1, column 1 of a section with origin 0, so no line end or blank
    // precedes it and only the form feed follows.
    EXPECT_EQ(PrintOnFake([&](ReportJob& j) {
                j.NewForm();
                j.NewSection(0, 0);
                c.add(j);
              }),
              c.printed + "\f");
  }
}

TEST(PrintEngine, FieldReadsItsValueWhenPrinted) {
  rtl::PString<10> value("before");
  EXPECT_EQ(PrintOnFake([&](ReportJob& j) {
              j.NewForm();
              j.NewSection(0, 0);
              j.AddStringField("", 0, 0, 0, "", 1, 1, 6, value);
              // The change comes after the field was added but before Print, and the new value
              // appears, filled to width 6. A value must therefore live until its job is printed.
              value = "after";
            }),
            "after \f");
}

TEST(PrintEngine, DeviceErrorStopsTheRun) {
  FakePrinterState state;
  AttachFakePrinter fake(0, state);
  HeapPtr<ReportPage> page = OpenPage(0);
  ASSERT_TRUE(page);
  state.outOfPaperAfter = 8;                // "Hello Wo" gets out
  {
    // The inner block ends the first job before another is made on the same page.
    ReportJob job(*page);
    BuildLayoutJob(job);
    job.Print();
    EXPECT_EQ(job.ErrorCode(), common::kErrPortNotReady);
  }
  EXPECT_EQ(state.received, "Hello Wo");
  EXPECT_EQ(page->ErrorCode(), common::kErrPortNotReady);
  // The largest size_t takes the limit away. The port would accept bytes again, so the second
  // job's error can only come from the page.
  state.outOfPaperAfter = static_cast<std::size_t>(-1);   // paper back: the run stays stopped
  ReportJob next(*page);
  BuildLayoutJob(next);
  next.Print();
  EXPECT_EQ(next.ErrorCode(), common::kErrPortNotReady);
  EXPECT_EQ(state.received, "Hello Wo");
}

TEST(PrintEngine, DeviceErrorOnTheFirstFieldWritesNothingMore) {
  std::uint16_t error = 0;
  FakePrinterState state;
  state.status = print::kStatusSwitchedOff;
  AttachFakePrinter fake(0, state);
  // Opening succeeds even with the printer switched off; the error first appears when the job
  // prints.
  HeapPtr<ReportPage> page = OpenPage(0);
  ASSERT_TRUE(page);
  ReportJob job(*page);
  job.NewForm();
  // With this origin the first thing to send would be a line end. Not even that arrives, so the
  // error stops head movements as well as text.
  job.NewSection(1, 1);
  job.AddText("A", 1, 1, 1);
  job.AddText("B", 2, 1, 1);
  job.Print();
  error = job.ErrorCode();
  EXPECT_EQ(error, common::kErrPortNotReady);
  EXPECT_EQ(state.received, "");
}

TEST(PrintEngine, PositionsTheHeadCannotReach) {
  // Each position is tried after "a" was printed in row 2. Row 1 would need the paper to move
  // back, and column 0.4 rounds to 0, left of the first column.
  struct Case { const char* what; double row, col; };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"above the current line", 1, 5},
      {"left of column 1", 3, 0.4},
      {"negative column", 3, -2},
      {"not a number", nan, 1},
      {"beyond the farthest column", 3, 40000},
      {"infinite row", std::numeric_limits<double>::infinity(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePrinterState state;
    AttachFakePrinter fake(0, state);
    HeapPtr<ReportPage> page = OpenPage(0);
    ASSERT_TRUE(page);
    page->PrintAt("a", 2, 2);
    page->PrintAt("b", c.row, c.col);
    page->PrintAt("c", 4, 1);               // nothing after the first error
    page->EndPage();
    EXPECT_EQ(page->ErrorCode(), kPrintErrHeadCannotMove);
    // Neither "b" nor "c" arrives, and EndPage sends no form feed once the page has an error.
    EXPECT_EQ(state.received, "\r\n a");
  }
}

TEST(PrintEngine, FormAndJobErrors) {
  std::uint16_t error = 0;
  // A form with nothing to print: 28420, and the page is not ended.
  EXPECT_EQ(PrintOnFake([](ReportJob& j) { j.NewForm(); j.NewSection(1, 1); }, &error), "");
  EXPECT_EQ(error, kPrintErrEmptyForm);
  // A field with no section is not added; the form says so, and the job does not print the
  // page without it as if all were well.
  EXPECT_EQ(PrintOnFake([&](ReportJob& j) {
              j.NewForm();
              j.AddText("lost", 1, 1, 4);
              EXPECT_EQ(j.CurrentForm()->ErrorCode(), kPrintErrNoSection);
              j.NewSection(0, 0);
              j.AddText("kept", 1, 1, 4);
            }, &error), "");
  // The section made afterwards does not clear the form's error, so "kept" is not printed either.
  EXPECT_EQ(error, kPrintErrNoSection);
  // Likewise a form whose section could not be made, after a sound first page.
  EXPECT_EQ(PrintOnFake([](ReportJob& j) {
              j.NewForm();
              j.NewSection(0, 0);
              j.AddText("p1", 1, 1, 2);
              j.NewForm();
              j.AddText("lost", 1, 1, 4);
              j.NewSection(0, 0);
              j.AddText("kept", 1, 1, 4);
            }, &error), "p1\f");
  // Forms print in order: the first is complete with its form feed before the second stops the
  // job.
  EXPECT_EQ(error, kPrintErrNoSection);
  // With no form at all, the job itself has the error and prints nothing.
  EXPECT_EQ(PrintOnFake([](ReportJob& j) { j.AddText("x", 1, 1, 1); j.NewForm(); }, &error), "");
  // Making a form later does not clear the error that the job already holds.
  EXPECT_EQ(error, kPrintErrNoSection);
  // Out of memory for the form.
  EXPECT_EQ(PrintOnFake([](ReportJob& j) {
              // The budget lasts until the build function returns, so only making the form lacks
              // memory, not the printing afterwards.
              heap::ScopedBudget none(0);
              j.NewForm();
            }, &error), "");
  EXPECT_EQ(error, kPrintErrNoMemory);
  // Out of memory for a field, after the form and section were made.
  EXPECT_EQ(PrintOnFake([](ReportJob& j) {
              j.NewForm();
              j.NewSection(0, 0);
              // Set after the form and section exist, so the field is the first allocation to
              // fail.
              heap::ScopedBudget none(0);
              j.AddText("x", 1, 1, 1);
            }, &error), "");
  EXPECT_EQ(error, kPrintErrNoMemory);
}

TEST(PrintEngine, PageConstructionFailures) {
  std::uint16_t initStatus = 0;
  // A failed Init returns an empty pointer and gives the reason in the status argument.
  EXPECT_FALSE(ReportPage::Init("", 5, 0, initStatus));
  EXPECT_EQ(initStatus, kPrintErrBadDeviceType);
  {
    heap::ScopedBudget none(0);
    // The status is cleared before each attempt, so the value checked cannot be left over from the
    // one before.
    initStatus = 0;
    EXPECT_FALSE(ReportPage::Init("", 0, 0, initStatus));
    EXPECT_EQ(initStatus, kPrintErrNoMemory);
  }
  initStatus = 0;
  EXPECT_FALSE(ReportPage::Init("C:\\NO-SUCH-DIR\\OUT.PRN", 4, 0, initStatus));
  EXPECT_EQ(initStatus, kPrintErrNoMemory);   // the file cannot be created: no device
  HeapPtr<ReportPage> page = OpenPage(2);
  ASSERT_TRUE(page);
  // The mask tests this one bit and leaves the page's other options open.
  EXPECT_EQ(page->Options() & kPageOwnsDevice, kPageOwnsDevice);
}

}  // namespace
}  // namespace lettrium::app
