// The Print Messages dialog and its run, headless: what reaches the printer or the file, and
// what the user is told when the output cannot be made or fails part-way.
#include "app/print/print_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/help.h"
#include "app/base/message_base.h"
#include "app/base/message_rec.h"
#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "common/colour_set.h"
#include "engine/isam.h"
#include "engine/record_cache.h"
#include "platform/dos/dos.h"
#include "platform/dos/host_files.h"
#include "platform/heap/heap.h"
#include "platform/kit/command_processor.h"
#include "platform/kit/keys.h"
#include "platform/kit/raw_window.h"
#include "platform/print/printer.h"
#include "platform/rtl/run_error.h"
#include "tests/app/print_dialog/print_fixtures.h"
#include "tests/support/fake_printer.h"
#include "tests/support/faulty_host_files.h"
#include "tests/support/kit_screen.h"
#include "tests/support/scratch_dir.h"

namespace lettrium::app {
namespace {

namespace fs = std::filesystem;
namespace keys = screen::keys;
using testing::AttachFakePrinter;
using testing::FakePrinterState;
using testing::KitScreen;

// A printer port that hands every byte to the test, which answers the write's status.
class ScriptedPrinter final : public print::PrinterPort {
 public:
  using OnByte = std::function<std::uint8_t(char)>;
  ScriptedPrinter(std::string& received, int& endRuns, OnByte onByte)
      : received_(received), endRuns_(endRuns), onByte_(std::move(onByte)) {}
  std::uint8_t WriteChar(std::uint8_t ch) override {
    received_ += static_cast<char>(ch);
    return onByte_(static_cast<char>(ch));
  }
  std::uint8_t Status() override { return print::kStatusReady; }
  std::uint8_t Reset() override { return print::kStatusReady; }
  std::uint8_t EndRun() override {
    ++endRuns_;
    return 0;
  }

 private:
  std::string& received_;
  int& endRuns_;
  OnByte onByte_;
};

// The three messages of the base in key 1 order (conference, then number): conference 0, 7,
// 258; each prints as its expected file.
// The engine's page pool: only its smallest number of buffers.
constexpr std::int32_t kSmallestPagePool = 0x40000000;

const char* const kPagesInKeyOrder[] = {"empty.prn", "short.prn", "cp437.prn"};

class PrintDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.Ok());
    engine::IsamInit(0, kSmallestPagePool);
    ASSERT_TRUE(engine::IsamInitialised()) << engine::IsamError;
    // The read counts of the fault runs are the host's: no record cache serves reads between.
    engine::SetRecordCache(0, 0);
    ASSERT_TRUE(AllocateProgramBuffers());
    Program().settings->colors = common::ScreenColours();
    ClearMessageBuffers();
    base_ = MessageBaseCreate(DosPath("PRINT.DAT"));
    ASSERT_TRUE(base_);
    for (void (*fill)(MessageRec&) : {FillShortMessage, FillCp437Message, FillEmptyMessage}) {
      fill(*Program().currentMessage);
      ASSERT_TRUE(base_->AddMessage());
    }
    FillShortMessage(*Program().currentMessage);   // the message the viewer shows
  }
  void TearDown() override {
    print::EndAllPrintRuns();
    for (const char* v : {"LETTRIUM_LPT1", "LETTRIUM_LPT2", "LETTRIUM_LPT3"}) unsetenv(v);
    base_.reset();
    rtl::RunExitChain();   // the engine ends: its page pool goes back to the heap
  }

  std::string DosPath(const std::string& name) const {
    std::string dos;
    EXPECT_EQ(dos::HostPathToDos((scratch_.Path() / name).string(), dos), dos::kErrNone);
    return dos;
  }
  std::string HostFile(const std::string& name) const { return testing::ReadHostFile(scratch_.Path() / name); }
  void WriteHostFile(const fs::path& path, const std::string& bytes) const {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Runs the dialog with one step per wait for input; the shots stay in screen_.
  void Run(std::vector<KitScreen::Step> steps) {
    screen_.Steps(std::move(steps));
    RunPrintDialog(*base_, nullptr);
  }
  bool ShotHas(std::size_t shot, std::string_view text) const {
    return shot < screen_.Shots().size() && screen_.Shots()[shot].find(text) != std::string::npos;
  }
  static std::string AllPages() {
    std::string all;
    for (const char* f : kPagesInKeyOrder) all += ExpectedFile(f);
    return all;
  }

  KitScreen screen_;
  testing::ScratchDir scratch_;
  MessageBasePtr base_;
};

// Keys: 'a' all messages, '1'..'3' a port, 'f' file, 'n' into the file name, Alt-K print.
KitScreen::Step Keys(std::string_view typed) {
  return [t = std::string(typed)](KitScreen& k) { k.Type(t); };
}
KitScreen::Step PrintToFile(std::string dosName, bool all) {
  return [dosName, all](KitScreen& k) {
    k.Type(all ? "afn" : "fn");
    k.Type(dosName);
    k.Keys({keys::Alt('K')});
  };
}
KitScreen::Step Press(screen::KeyWord key) {
  return [key](KitScreen& k) { k.Keys({key}); };
}

TEST_F(PrintDialogTest, ShowsTheChoicesAndEnablesTheFileNameOnlyForAFile) {
  // The file name field's colour, on the live screen: protected until "File:" is chosen.
  std::vector<std::uint8_t> fieldColour;
  const auto look = [&](KitScreen& k) {
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 70; ++c)
        if (k.Cells(c, r, 9) == "Filename:") fieldColour.push_back(k.Attr(c + 10, r));
  };
  Run({[&](KitScreen& k) { look(k); k.Type("f"); }, [&](KitScreen& k) { look(k); k.Type("1"); },
       [&](KitScreen& k) { look(k); k.Keys({keys::kEsc}); }});
  ASSERT_EQ(screen_.Shots().size(), 3u);
  const std::string& first = screen_.Shots()[0];
  for (const char* text : {" Print Messages ", "Range...:", "Current Message", "All Messages", "Print To:",
                           "LPT1:", "LPT2:", "LPT3:", "File:", "Filename:", "Ok", "Cancel"}) {
    EXPECT_NE(first.find(text), std::string::npos) << text;
  }
  ASSERT_EQ(fieldColour.size(), 3u);
  EXPECT_NE(fieldColour[0], fieldColour[1]);
  EXPECT_EQ(fieldColour[0], fieldColour[2]);
}

TEST_F(PrintDialogTest, ACloseMarkClickOrEscapeEndsTheDialogWithoutPrinting) {
  const auto clickCloseMark = [](KitScreen& k) {
    for (int r = 1; r <= 25; ++r) {
      const std::size_t title = k.Row(r).find(" Print Messages ");
      if (title == std::string::npos) continue;
      for (int c = 1; c <= 80; ++c)
        if (k.Cells(c, r, 3) == "[\u25a0]") return k.Click(c + 1, r);
    }
    ADD_FAILURE() << "no close mark";
  };
  for (const KitScreen::Step& leave : {KitScreen::Step(clickCloseMark), Press(keys::kEsc)}) {
    FakePrinterState state;
    AttachFakePrinter fake(0, state);
    Run({leave, Press(keys::kEsc), Press(keys::kEsc)});
    EXPECT_EQ(screen_.Shots().size(), 1u) << "the dialog ended at once";
    EXPECT_TRUE(state.received.empty());
    EXPECT_FALSE(screen_.Contains(" Print Messages ")) << "the dialog is erased";
  }
}

#ifdef LETTRIUM_PROGRAM
TEST_F(PrintDialogTest, F1ShowsTheHelpOfWhatHasTheCursor) {
  // The program's own help file, built beside it.
  const std::string hlp = (fs::path(LETTRIUM_PROGRAM).parent_path() / "LETTRIUM.HLP").string();
  ASSERT_TRUE(fs::exists(hlp)) << hlp;
  std::string dosHlp;
  ASSERT_EQ(dos::HostPathToDos(hlp, dosHlp), dos::kErrNone);
  Program().helpPath = std::string_view(dosHlp);
  InstallHelp();
  struct HelpCase {
    const char* keys;   // typed in the dialog before F1
    const char* shown;  // a line of the topic
  };
  const HelpCase cases[] = {
      {"", "The Print Messages dialog prints the message on the"},   // the range
      {"1", "LPT1, LPT2 and LPT3 print to what the environment"},     // the ports
      {"fn", "Choose File, then type the file's name in Filename."},  // the file name
  };
  for (const HelpCase& c : cases) {
    SCOPED_TRACE(c.keys);
    Run({[&](KitScreen& k) {
           k.Type(c.keys);
           k.Keys({kit::key::kF1});
         },
         Press(keys::kEsc), Press(keys::kEsc)});
    ASSERT_EQ(screen_.Shots().size(), 3u);
    EXPECT_TRUE(ShotHas(1, c.shown)) << screen_.Shots()[1];
    EXPECT_TRUE(ShotHas(2, " Print Messages ")) << "the dialog is back after the help";
  }
  kit::SetHelpProc({});
}
#endif

TEST_F(PrintDialogTest, Lpt1MappedToAFileOrACommand) {
  for (bool all : {false, true}) {
    for (bool command : {false, true}) {
      const std::string what = std::string(all ? "all" : "current") + (command ? " to a command" : " to a file");
      SCOPED_TRACE(what);
      const std::string out = (scratch_.Path() / (std::string(all ? "ALL" : "CUR") + (command ? ".CMD" : ".PRN"))).string();
      setenv("LETTRIUM_LPT1", command ? ("|cat >'" + out + "'").c_str() : out.c_str(), 1);
      kit::RawWindow viewer(kit::Rect{1, 2, 80, 24}, Program().settings->colors.window, true);
      viewer.Draw();
      FillShortMessage(*Program().currentMessage);   // the message the viewer shows
      screen_.Steps({all ? Keys("a1") : Keys("1"), Press(keys::Alt('K'))});
      RunPrintDialog(*base_, &viewer);
      EXPECT_FALSE(viewer.IsShown()) << "the caller's window is erased before the output";
      // The printout is complete when the dialog returns: the run closed the port (the command
      // was waited for).
      EXPECT_EQ(testing::ReadHostFile(out), all ? AllPages() : ExpectedFile("short.prn"));
      EXPECT_EQ(screen_.Shots().size(), 2u) << "no box after a good run";
    }
  }
}

TEST_F(PrintDialogTest, AShortMessageAfterALongOnePrintsOnlyItsOwnText) {
  // Reading a message leaves the bytes of a longer one behind its text in the buffer.
  auto add = [&](const char* number, std::string_view text) {
    FillShortMessage(*Program().currentMessage);
    Program().currentMessage->confNumber = 1;
    Program().currentMessage->msgNumber = std::string_view(number);
    Program().currentMessage->SetText(text);
    ASSERT_TRUE(base_->AddMessage());
  };
  std::string longText;
  for (int n = 0; n < 40; ++n) longText += "XX left over " + std::to_string(n) + "\r\n";
  add("1", longText);
  add("2", "AAAA\r\nBB");
  Run({PrintToFile(DosPath("TWO.PRN"), true)});
  const std::string all = HostFile("TWO.PRN");
  std::vector<std::string> texts;
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = all.find('\f', at) + 1;
    const std::string page = all.substr(at, end - at);
    texts.push_back(page.substr(page.find("\r\n\r\n", 2) + 4));
    at = end;
  }
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[1].size(), 40 + longText.size() + 2) << "the long message whole";
  EXPECT_EQ(texts[2], " AAAA\r\n BB\r\n \f");
}

TEST_F(PrintDialogTest, AllMessagesToAFileInKeyOrderAndTheBaseBackOnItsFirst) {
  Run({PrintToFile(DosPath("ALL.PRN"), true)});
  EXPECT_EQ(HostFile("ALL.PRN"), AllPages());
  EXPECT_EQ(Program().currentMessage->confNumber, 0) << "the base stands on its first message";
  EXPECT_EQ(screen_.Shots().size(), 1u);
}

TEST_F(PrintDialogTest, AllMessagesToAPortCountsEachPage) {
  std::string received;
  int endRuns = 0;
  std::vector<std::string> countLines;
  std::string window;
  std::uintmax_t dataSize = 0;
  print::AttachPort(1, std::make_unique<ScriptedPrinter>(received, endRuns, [&](char c) {
    if (c == '\f') {
      for (int r = 1; r <= 25; ++r)
        if (screen_.Row(r).find("Printing message") != std::string::npos) countLines.push_back(screen_.Row(r));
      window = screen_.Text();
      dataSize = fs::file_size(scratch_.Path() / "PRINT.DAT");
    }
    return print::kStatusReady;
  }));
  Run({Keys("a2"), Press(keys::Alt('K'))});
  EXPECT_EQ(endRuns, 1) << "the run ended the port's run";
  print::AttachPort(1, nullptr);
  EXPECT_EQ(received, AllPages());
  ASSERT_EQ(countLines.size(), 3u);
  EXPECT_NE(countLines[2].find("Printing message 3 of 3 total messages."), std::string::npos) << countLines[2];
  // The base's name and size, each right-aligned in 19 columns.
  std::string size = std::to_string(dataSize);
  for (int at = static_cast<int>(size.size()) - 3; at > 0; at -= 3) size.insert(static_cast<std::size_t>(at), ",");
  for (const std::string& line : {"Database Name: " + std::string(19 - 9, ' ') + "PRINT.DAT",
                                  "Database Size: " + std::string(19 - size.size(), ' ') + size}) {
    EXPECT_NE(window.find(line), std::string::npos) << line << "\n" << window;
  }
  for (const char* text : {" Printing Messages ", "Lettrium", "Version 1.05"})
    EXPECT_NE(window.find(text), std::string::npos) << text << "\n" << window;
}

TEST_F(PrintDialogTest, OutOfMemoryPrintsAPageWholeOrNotAtAll) {
  // A message of many short lines needs a field for each. From little memory upwards: each
  // run prints the whole page or nothing, and where the dialog and the printer fit but the
  // page's layout does not, the user is told so.
  FillShortMessage(*Program().currentMessage);
  std::string text;
  while (text.size() + 4 <= kMessageTextMax) text += "ab\r\n";
  Program().currentMessage->SetText(text);
  std::string page;
  {
    FakePrinterState state;
    AttachFakePrinter fake(0, state);
    screen_.Steps({Press(keys::Alt('K'))});
    RunPrintDialog(*base_, nullptr);
    page = state.received;
    ASSERT_GT(page.size(), text.size());
  }
  bool sawFormBox = false, printed = false;
  for (std::size_t avail = 8192; avail < (16u << 20) && !printed; avail += avail / 8) {
    SCOPED_TRACE(avail);
    FakePrinterState state;
    AttachFakePrinter fake(0, state);
    KitScreen screen;   // a fresh screen each time: no key or break left over
    screen.Steps({Press(keys::Alt('K')), Press(keys::kEnter), Press(keys::kEnter), Press(keys::kEsc)});
    {
      heap::ScopedBudget budget(avail);
      RunPrintDialog(*base_, nullptr);
    }
    for (const std::string& shot : screen.Shots())
      if (shot.find("Could not initialize print form.") != std::string::npos) sawFormBox = true;
    ASSERT_TRUE(state.received.empty() || state.received == page) << state.received.size() << " bytes";
    printed = state.received == page;
  }
  EXPECT_TRUE(printed);
  EXPECT_TRUE(sawFormBox);
}

// The bytes of an all-messages run on LPT1 with the host's reads failing as `faulty` plans;
// `readsAtPageEnds` gets the number of reads done when each form feed went out.
std::string PrintAllWithFaults(MessageBase& base, dos::FaultyHostFiles& faulty,
                               std::vector<int>* readsAtPageEnds = nullptr) {
  std::string received;
  int endRuns = 0;
  print::AttachPort(0, std::make_unique<ScriptedPrinter>(received, endRuns, [&](char c) {
    if (c == '\f' && readsAtPageEnds != nullptr) readsAtPageEnds->push_back(faulty.Count(dos::FaultOp::kRead));
    return print::kStatusReady;
  }));
  KitScreen screen;
  std::vector<KitScreen::Step> steps = {Keys("a"), Press(keys::Alt('K'))};
  for (int box = 0; box < 8; ++box) steps.push_back(Press(keys::kEnter));   // error boxes
  screen.Steps(steps);
  {
    dos::ScopedHost use(faulty);
    RunPrintDialog(base, nullptr);
  }
  EXPECT_EQ(endRuns, 1) << "the port's run was ended";
  print::AttachPort(0, nullptr);
  return received;
}

TEST_F(PrintDialogTest, AMessageThatCannotBeReadIsSkippedNotPrintedTwice) {
  // Whatever read fails, the printout is some of the base's pages in key order, each at most
  // once. On the three messages every read of the run fails in turn. On a base whose first key
  // spans more pages than the engine keeps in memory, stepping to the next message reads the
  // index now and then: each of those reads fails in turn.
  for (int extra : {0, 600}) {
    SCOPED_TRACE(std::to_string(3 + extra) + " messages");
    for (int i = 1; i <= extra; ++i) {
      FillShortMessage(*Program().currentMessage);
      Program().currentMessage->confNumber = 500;
      Program().currentMessage->msgNumber = std::string_view(std::to_string(i));
      ASSERT_TRUE(base_->AddMessage());
    }
    dos::FaultyHostFiles none(dos::Host());
    std::vector<int> readsAtPageEnds;
    const std::string all = PrintAllWithFaults(*base_, none, &readsAtPageEnds);
    std::vector<std::string> pages;
    for (std::size_t at = 0; at < all.size();) {
      const std::size_t end = all.find('\f', at) + 1;
      pages.push_back(all.substr(at, end - at));
      at = end;
    }
    ASSERT_EQ(pages.size(), 3u + extra);
    if (extra == 0) {
      EXPECT_EQ(all, AllPages());
    }
    // Between two pages one read fetches the next message; any other is the step's. A read
    // after the last page (the return to the first message) cannot spoil the printout.
    std::vector<int> failing;
    for (int n = 1; n <= readsAtPageEnds.back(); ++n) failing.push_back(n);
    if (extra > 0) {
      failing.clear();
      for (std::size_t page = 1; page < readsAtPageEnds.size(); ++page)
        for (int n = readsAtPageEnds[page - 1] + 1; n < readsAtPageEnds[page]; ++n) failing.push_back(n);
      ASSERT_FALSE(failing.empty()) << "the steps never read the index";
    }
    for (int n : failing) {
      SCOPED_TRACE("read " + std::to_string(n));
      dos::FaultyHostFiles faulty(dos::Host(), {{dos::FaultOp::kRead, n, 30}});
      const std::string received = PrintAllWithFaults(*base_, faulty);
      EXPECT_TRUE(faulty.Fired());
      std::string_view rest = received;
      std::size_t next = 0;
      while (!rest.empty()) {
        while (next < pages.size() && rest.substr(0, pages[next].size()) != pages[next]) ++next;
        ASSERT_LT(next, pages.size()) << "not a page of the base, or out of order: "
                                      << ::testing::PrintToString(std::string(rest.substr(0, 80)));
        rest.remove_prefix(pages[next++].size());
      }
    }
  }
}

TEST_F(PrintDialogTest, EscapeDuringAnAllRunStopsAfterThePageBeingPrinted) {
  std::string received;
  int endRuns = 0;
  print::AttachPort(0, std::make_unique<ScriptedPrinter>(received, endRuns, [&](char c) {
    if (c == '\f') screen_.Keys({keys::kEsc});
    return print::kStatusReady;
  }));
  Run({Keys("a"), Press(keys::Alt('K'))});
  EXPECT_EQ(endRuns, 1) << "the run ended the port's run";
  print::AttachPort(0, nullptr);
  EXPECT_EQ(received, ExpectedFile(kPagesInKeyOrder[0]));
  EXPECT_EQ(Program().currentMessage->confNumber, 0) << "the base stands on its first message";
  EXPECT_EQ(screen_.Shots().size(), 2u) << "no box after a cancel";
}

TEST_F(PrintDialogTest, FileNameQuestionsAndRefusals) {
  const std::string keep = "keep me\r\n";
  WriteHostFile(scratch_.Path() / "OLD.PRN", keep);
  // A name of 85 characters whose first 79 name an existing file: neither is touched.
  std::string dosDir = DosPath("");
  if (dosDir.back() != '\\') dosDir += '\\';
  const std::string longDir(72 - dosDir.size(), 'D');
  fs::create_directory(scratch_.Path() / longDir);
  const std::string longName = dosDir + longDir + "\\ABCDEFGH.PRN";
  ASSERT_EQ(longName.size(), 85u);
  WriteHostFile(scratch_.Path() / longDir / "ABCDEF", keep);

  struct NameCase {
    const char* what;
    std::string typed;
    std::vector<KitScreen::Step> answers;   // after the print key
    std::string box;                        // a part of the first box's text (it wraps)
    bool dialogAgain;                       // the dialog is back after the box
    std::string oldFileAfter;
  };
  const NameCase cases[] = {
      {"blank name", "", {}, "Filename field cannot be blank!", true, keep},
      {"existing file, No", DosPath("OLD.PRN"), {Press('n')}, "OLD.PRN already exists.", true, keep},
      {"existing file, Escape", DosPath("OLD.PRN"), {Press(keys::kEsc)}, "OLD.PRN already exists.", true, keep},
      {"existing file, Yes", DosPath("OLD.PRN"), {Press('y')}, "OLD.PRN already exists.", false,
       ExpectedFile("short.prn")},
      {"name too long for a DOS path", longName, {}, "Could not initialize printer.", true, keep},
      {"directory that does not exist", DosPath("NODIR\\OUT.PRN"), {}, "Could not initialize printer.", false,
       keep},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteHostFile(scratch_.Path() / "OLD.PRN", keep);
    std::vector<KitScreen::Step> steps = {PrintToFile(c.typed, false)};
    steps.insert(steps.end(), c.answers.begin(), c.answers.end());
    if (c.answers.empty()) steps.push_back(Press(keys::kEnter));   // closes the box
    steps.push_back(Press(keys::kEsc));                              // leaves the dialog if back
    Run(steps);
    ASSERT_GE(screen_.Shots().size(), 2u);
    EXPECT_TRUE(ShotHas(1, c.box)) << screen_.Shots()[1];
    const std::size_t after = c.answers.empty() ? 2 : 1 + c.answers.size();
    EXPECT_EQ(ShotHas(after, " Print Messages "), c.dialogAgain);
    EXPECT_EQ(HostFile("OLD.PRN"), c.oldFileAfter);
    EXPECT_EQ(testing::ReadHostFile(scratch_.Path() / longDir / "ABCDEF"), keep);
    EXPECT_FALSE(fs::exists(scratch_.Path() / longDir / "ABCDEFGH.PRN"));
  }
}

TEST_F(PrintDialogTest, ABlankFileNameSendsTheCursorBackToTheFirstField) {
  // Back on the range, a plain digit chooses a port (in the file name it would be typed).
  FakePrinterState state;
  AttachFakePrinter fake(1, state);
  Run({PrintToFile("", false), Press(keys::kEnter), [](KitScreen& k) {
         k.Type("2");
         k.Keys({keys::Alt('K')});
       }});
  EXPECT_TRUE(ShotHas(1, "Filename field cannot be blank!"));
  EXPECT_EQ(state.received, ExpectedFile("short.prn"));
}

TEST_F(PrintDialogTest, PortChosenAfterAFileNameLeavesThatFileAlone) {
  const std::string keep = "keep me\r\n";
  WriteHostFile(scratch_.Path() / "OLD.PRN", keep);
  FakePrinterState state;
  AttachFakePrinter fake(1, state);
  Run({[&](KitScreen& k) {
    k.Type("fn");
    k.Type(DosPath("OLD.PRN"));
    k.Keys({keys::kTab});   // leaves the field (back to the first control)
    k.Type("2");
    k.Keys({keys::Alt('K')});
  }});
  EXPECT_EQ(state.received, ExpectedFile("short.prn"));
  EXPECT_EQ(HostFile("OLD.PRN"), keep);
  EXPECT_EQ(screen_.Shots().size(), 1u) << "no question about the file";
}

TEST_F(PrintDialogTest, AFullDiskStopsAFileRunWithOneBox) {
  // The disk fills up in the middle of the second page: DOS reports a short write.
  const std::size_t firstPage = ExpectedFile(kPagesInKeyOrder[0]).size();
  dos::FaultyHostFiles faulty(dos::Host(), {{dos::FaultOp::kWrite, static_cast<int>(firstPage) + 50, 0, true, true}});
  {
    dos::ScopedHost use(faulty);
    Run({PrintToFile(DosPath("FULL.PRN"), true), Press(keys::kEnter)});
  }
  ASSERT_EQ(screen_.Shots().size(), 2u) << "one box, then the dialog is gone";
  EXPECT_TRUE(ShotHas(1, "Printing to the file")) << screen_.Shots()[1];
  EXPECT_TRUE(ShotHas(1, "FULL.PRN stopped:")) << screen_.Shots()[1];
  const std::string printed = HostFile("FULL.PRN");
  EXPECT_GT(printed.size(), firstPage);
  EXPECT_LT(printed.size(), firstPage + 50) << "nothing after the failure";
  EXPECT_EQ(printed, AllPages().substr(0, printed.size())) << "what fitted";
  EXPECT_EQ(Program().currentMessage->confNumber, 0) << "the base stands on its first message";
}

TEST_F(PrintDialogTest, OutputFailuresStopTheRunWithOneBox) {
  struct FailCase {
    const char* what;
    std::string lpt1;                      // LETTRIUM_LPT1; empty: a fake printer
    std::size_t outOfPaperAfter;           // for the fake printer
    std::uint8_t writeStatus;
    const char* box;                       // a part of the box's text (it wraps)
    std::size_t printedAtMost;             // bytes of the three pages that may have gone out
  };
  const std::size_t firstPage = ExpectedFile(kPagesInKeyOrder[0]).size();
  const FailCase cases[] = {
      {"no target", "unset", 0, 0, "the printer on LPT1 is out of paper,", 0},
      {"out of paper on the second page", "", firstPage + 100, print::kStatusReady,
       "the printer on LPT1 is out of paper,", firstPage + 100},
      {"I/O error on a write", "", static_cast<std::size_t>(-1), 0x98,
       "the printer on LPT1 reports an I/O error.", 1},
      {"a device that fails every write", "/dev/full", 0, 0,
       "the printer on LPT1 reports an I/O error.", 0},
      {"a print command that fails", "|cat >/dev/null; exit 3", 0, 0,
       "The print command of LPT1 failed.", 0},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakePrinterState state;
    state.outOfPaperAfter = c.outOfPaperAfter;
    state.writeStatus = c.writeStatus;
    std::unique_ptr<AttachFakePrinter> fake;
    if (c.lpt1.empty()) {
      fake = std::make_unique<AttachFakePrinter>(0, state);
    } else if (c.lpt1 != "unset") {
      setenv("LETTRIUM_LPT1", c.lpt1.c_str(), 1);
    }
    Run({Keys("a"), Press(keys::Alt('K')), Press(keys::kEnter)});
    ASSERT_EQ(screen_.Shots().size(), 3u) << "one box, then the dialog is gone";
    EXPECT_TRUE(ShotHas(2, c.box)) << screen_.Shots()[2];
    EXPECT_FALSE(ShotHas(2, "Printing message")) << "the run had stopped before the box";
    if (fake) {
      EXPECT_LE(state.received.size(), c.printedAtMost);
      EXPECT_EQ(state.endRuns, 1) << "the port's run was ended";
    }
    EXPECT_EQ(Program().currentMessage->confNumber, 0) << "the base stands on its first message";
    fake.reset();
    unsetenv("LETTRIUM_LPT1");
    print::EndAllPrintRuns();
  }
}

}  // namespace
}  // namespace lettrium::app
