// tests/reliability/oom_test.cpp: the program's screens with too little memory.
//
// Each case runs one thing a user does on a message base (opening and reading it, each viewer
// command, the searches, printing, the index rebuild) under heap budgets from nothing up to
// the least that lets it through (tests/support/oom_sweep.h), each time on a fresh copy of the
// same base. Every run must end with the work done or with a box that says why not (the
// program's "Out Of Memory" or the screen's own message), go on to the end of the script,
// give back every block it took, and leave a base that opens and checks clean and holds either
// what it held before or the finished work: nothing lost, nothing half done.
//
// LETTRIUM_OOM_STEPS sets the number of even budget steps (the CI runs a few; a few hundred
// make the full sweep).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <new>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/shell/main_menu.h"
#include "app/base/message_base.h"
#include "app/base/message_rec.h"
#include "app/viewer/message_viewer.h"
#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "engine/isam.h"
#include "platform/dos/dos.h"
#include "platform/rtl/run_error.h"
#include "platform/screen/screen.h"
#include "tests/reliability/base_check.h"
#include "tests/reliability/program_driver.h"
#include "tests/reliability/program_setup.h"
#include "tests/support/kit_screen.h"
#include "tests/support/oom_sweep.h"
#include "tests/support/scratch_dir.h"

namespace lettrium::reliability {
namespace {

namespace fs = std::filesystem;
using namespace screen::keys;
using screen::keys::Alt;
using Contents = std::multiset<std::string>;

constexpr int kMessages = 14;
constexpr std::size_t kMostHeap = 8u << 20;

// What the finished work leaves in the base, compared with the messages before.
enum class Change : std::uint8_t { kNone, kOneFewer, kOneMore, kOneChanged, kSomeAdded };

struct Scenario {
  const char* name;
  std::vector<ProgramDriver::Step> steps;
  Change change = Change::kNone;
  bool dropIndex = false;   // the index file is removed first: the open offers the rebuild
  // Files the finished work leaves in the scratch directory besides the bases (the print file).
  const char* outputFile = nullptr;
};

class OutOfMemory : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { EndProgram(); }
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    ASSERT_TRUE(StartTestProcess());
    app::Program().settings->colors = app::MainColours();
    app::Program().settings->browser = app::kBrowserStandard;
    std::string dos;
    ASSERT_EQ(dos::HostPathToDos(dir_.Path().string(), dos), 0);
    dosDir_ = dos + "\\";
    app::Program().programDir = std::string_view(dosDir_);
    MakeTemplate();
  }
  void TearDown() override { app::ViewerEditState() = app::EditState::kView; }

  void MakeTemplate() {
    app::MessageBasePtr base = app::MessageBaseCreate(dosDir_ + "TEMPLATE.DAT");
    ASSERT_TRUE(base);
    base->SetDuplicateMode(app::DuplicateMode::kYesAll);
    for (int n = 1; n <= kMessages; ++n) {
      app::MessageRec& r = *app::Program().currentMessage;
      std::memset(static_cast<void*>(&r), 0, sizeof r);
      r.msgNumber = std::string_view(std::to_string(n));
      r.refNumber = n > 1 && n % 2 == 0 ? std::string_view(std::to_string(n - 1)) : std::string_view("NONE");
      r.subject = std::string_view("Topic " + std::to_string(n % 5));
      r.msgFrom = n % 3 ? "Ann Example" : "Bob Sample";
      r.msgTo = "All";
      r.msgDate = 155000 + n;
      r.msgTime = 3600 * (n % 24);
      r.confName = n % 4 ? "MAIN" : "TECH";
      r.confNumber = static_cast<std::uint16_t>(n % 4 ? 1 : 2);
      r.received = "NO";
      r.bbsName = "TEST BBS";
      r.SetText("Message " + std::to_string(n) + " says hello\r\nto every reader of the needle list\r\n");
      ASSERT_TRUE(base->AddMessage()) << "message " << n;
    }
    base.reset();
    before_ = CheckBase(dosDir_ + "TEMPLATE.DAT").messages;
    ASSERT_EQ(before_.size(), static_cast<std::size_t>(kMessages));
  }

  // A fresh copy of the template as WORK.DAT (and the print file gone).
  void FreshCopy(bool dropIndex) {
    for (const char* ext : {".DAT", ".IX", ".DIA", ".SAV"}) {
      std::error_code ec;
      fs::remove(dir_.Path() / (std::string("WORK") + ext), ec);
      if (fs::exists(dir_.Path() / (std::string("TEMPLATE") + ext)) && !(dropIndex && std::string(ext) == ".IX"))
        fs::copy_file(dir_.Path() / (std::string("TEMPLATE") + ext), dir_.Path() / (std::string("WORK") + ext));
    }
    std::error_code ec;
    fs::remove(dir_.Path() / "OUT.PRN", ec);
  }

  struct Outcome {
    bool gaveBack = false;     // every heap block was given back
    bool stopped = false;      // a run-time error ended the program
    std::uint16_t runError = 0;
    bool halted = false;       // the program ended itself (after its message)
    bool starved = false;      // a screen never closed
    bool scriptDone = false;
    BaseContents base;
    std::vector<std::string> reports;
    std::string trace;
    std::string output;        // the scenario's output file
    std::vector<std::string> strayFiles;   // files left besides the bases and the output
    bool viewerSeen = false;     // the viewer came up
  };

  Outcome RunOnce(const Scenario& s, std::size_t available) {
    FreshCopy(s.dropIndex);
    Outcome o;
    {
      testing::KitScreen screen(25);
      ProgramDriver driver(screen);
      o.gaveBack = testing::RunWithHeap(available, [&] {
        driver.Script(s.steps);
        try {
          app::OpenAndView(dosDir_ + "WORK.DAT");
        } catch (const rtl::RunError& e) {
          o.stopped = true;
          o.runError = e.Code();
        } catch (const std::bad_alloc&) {
          o.stopped = true;
          o.runError = rtl::kErrHeapOverflow;
        } catch (...) {
          o.halted = true;   // the run time's halt
        }
      });
      app::ViewerEditState() = app::EditState::kView;
      o.starved = driver.Starved();
      o.scriptDone = driver.ScriptDone();
      o.reports = driver.Reports();
      o.trace = driver.Trace();
      for (const std::string& shot : driver.Shots()) o.viewerSeen = o.viewerSeen || shot.find("Number..:") != std::string::npos;
    }
    if (s.outputFile != nullptr) o.output = testing::ReadHostFile(dir_.Path() / s.outputFile);
    for (const auto& e : fs::directory_iterator(dir_.Path())) {
      const std::string name = e.path().filename().string();
      if (name.rfind("TEMPLATE.", 0) != 0 && name.rfind("WORK.", 0) != 0 && name.rfind("MAIL.QWK", 0) != 0 &&
          (!s.outputFile || name != s.outputFile))
        o.strayFiles.push_back(name);
    }
    o.base = CheckBase(dosDir_ + "WORK.DAT");
    if (!o.base.opened && s.dropIndex) {
      // A rebuild that could not finish leaves the index to be rebuilt at the next open.
      testing::KitScreen screen(25);
      ProgramDriver driver(screen);
      driver.Script({});
      app::OpenAndView(dosDir_ + "WORK.DAT");
      o.base = CheckBase(dosDir_ + "WORK.DAT");
    }
    return o;
  }

  static bool ChangeIs(const Contents& before, const Contents& after, Change c) {
    switch (c) {
      case Change::kNone: return after == before;
      case Change::kOneFewer:
        return after.size() + 1 == before.size() && std::includes(before.begin(), before.end(), after.begin(), after.end());
      case Change::kOneMore:
        return after.size() == before.size() + 1 && std::includes(after.begin(), after.end(), before.begin(), before.end());
      case Change::kSomeAdded:
        return after.size() > before.size() && std::includes(after.begin(), after.end(), before.begin(), before.end());
      case Change::kOneChanged: {
        Contents common;
        std::set_intersection(before.begin(), before.end(), after.begin(), after.end(), std::inserter(common, common.end()));
        return after.size() == before.size() && common.size() + 1 == before.size();
      }
    }
    return false;
  }

  // The work got through: no failure box, the whole script typed, the base changed as the
  // scenario says (into `expected` once known), the output written whole.
  bool Done(const Scenario& s, const Outcome& o, const Contents* expected, const std::string* expectedOutput) const {
    return !o.stopped && !o.halted && !o.starved && o.scriptDone && o.reports.empty() && o.base.opened &&
           (expected ? o.base.messages == *expected : ChangeIs(before_, o.base.messages, s.change)) &&
           (expectedOutput == nullptr || o.output == *expectedOutput) && o.strayFiles.empty();
  }

  void Sweep(const Scenario& s) {
    if (const char* only = std::getenv("RELIABILITY_ONLY"); only != nullptr && std::string(only) != s.name) return;
    SCOPED_TRACE(s.name);
    const Outcome full = RunOnce(s, kMostHeap);
    if (std::getenv("RELIABILITY_TRACE") != nullptr) std::fprintf(stderr, "%s\n", full.trace.c_str());
    ASSERT_TRUE(Done(s, full, nullptr, nullptr))
        << "the work does not get through even with plenty of memory (reports " << full.reports.size()
        << ", stray files " << full.strayFiles.size() << ", messages " << full.base.messages.size()
        << (full.starved ? ", starved" : "") << (full.scriptDone ? "" : ", script not done") << (full.halted ? ", halted" : "")
        << (full.stopped ? ", run-time error" : "") << ")\n"
        << full.trace;
    ASSERT_EQ(full.base.problems, "");
    ASSERT_TRUE(s.outputFile == nullptr || !full.output.empty()) << "no output written";
    const Contents expected = full.base.messages;
    const std::string* expectedOutput = s.outputFile ? &full.output : nullptr;
    const std::size_t enough = testing::LeastBudget(
        [&](std::size_t b) { return Done(s, RunOnce(s, b), &expected, expectedOutput); }, kMostHeap);
    const std::vector<std::size_t> budgets = testing::SweepBudgets(enough, testing::OomSteps(12));
    // Every failure is told, whatever the budget: the boxes have their reserve (held from the
    // start, given back while a box shows), so the program's own message always appears, and
    // the screens close. A window that cannot be made ends the program after its box (the
    // halt after "Failed to initialize Raw Window."): such a stop is clean when the base is
    // whole. Runs that failed before the viewer came up are counted apart.
    int reported = 0, unseen = 0, halts = 0;
    const auto parts = [] { return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); };
    const int partsBefore = parts();
    for (std::size_t b : budgets) {
      const Outcome o = RunOnce(s, b);
      SCOPED_TRACE("heap budget " + std::to_string(b) + " of " + std::to_string(enough));
      EXPECT_TRUE(o.gaveBack) << "heap blocks were not given back";
      unseen += o.viewerSeen ? 0 : 1;
      EXPECT_FALSE(o.starved) << "the screens did not close\n" << o.trace;
      EXPECT_FALSE(o.stopped) << "run-time error " << o.runError << "\n" << o.trace;
      halts += o.halted ? 1 : 0;
      EXPECT_TRUE(o.base.opened) << "the base does not open (error " << o.base.openError << ")";
      EXPECT_EQ(o.base.problems, "");
      if (s.change == Change::kSomeAdded) {
        // An import keeps the messages added before it stopped: whole ones only.
        EXPECT_TRUE(std::includes(o.base.messages.begin(), o.base.messages.end(), before_.begin(), before_.end()) &&
                    std::includes(expected.begin(), expected.end(), o.base.messages.begin(), o.base.messages.end()))
            << "the base holds messages of neither the old base nor the packet";
      } else {
        EXPECT_TRUE(o.base.messages == before_ || o.base.messages == expected)
            << "the base holds neither the old nor the new messages";
      }
      EXPECT_TRUE(o.strayFiles.empty()) << "left behind: " << o.strayFiles.front();
      if (!Done(s, o, &expected, expectedOutput)) {
        EXPECT_FALSE(o.reports.empty()) << "the work stopped and nothing said why\n" << o.trace;
        reported += o.reports.empty() ? 0 : 1;
      }
      if (parts() != partsBefore) {
        std::fprintf(stderr, "%s: stopped at budget %zu\n", s.name, b);
        return;
      }
    }
    std::printf("%s: %zu budgets up to %zu bytes: %d failures told (%d before the viewer came up), %d halts\n", s.name,
                budgets.size(), enough, reported, unseen, halts);
  }

  testing::ScratchDir dir_;
  std::string dosDir_;
  Contents before_;
};

using D = ProgramDriver;

// The open itself, byte by byte through the first few KiB: each budget either opens the base
// or gives an engine code, never a run-time error, and gives its memory back.
TEST_F(OutOfMemory, OpeningWithAlmostNoHeapGivesACode) {
  FreshCopy(false);
  for (std::size_t b = 0; b <= 4096; b += 4) {
    engine::FileBlockHandle fb = nullptr;
    bool thrown = false;
    const bool gaveBack = testing::RunWithHeap(b, [&] {
      try {
        engine::IsamOpen(fb, dosDir_ + "WORK.DAT", false, false, false, false);
        if (engine::IsamOK) engine::IsamClose(fb);
      } catch (...) {
        thrown = true;
      }
    });
    ASSERT_FALSE(thrown) << "budget " << b;
    ASSERT_TRUE(gaveBack) << "budget " << b;
    engine::IsamClearError();
  }
  EXPECT_EQ(CheckBase(dosDir_ + "WORK.DAT").problems, "");
}

// The reading commands change nothing.
TEST_F(OutOfMemory, ReadingAndMovingKeepTheBase) {
  Sweep({"open and move",
         {D::Keys({Alt('X')}), D::Keys({Alt('L')}), D::Keys({Alt('V')}), D::Keys({Alt('F')}), D::Keys({Alt('G')}),
          D::Type("7"), D::Keys({kEnter, kEnter}), D::Keys({Alt('R')}), D::Keys({Alt('O')}), D::Keys({Alt('Q')})}});
  Sweep({"browse", {D::Keys({Alt('B')}), D::Keys({kDown, kDown, kEnter}), D::Keys({Alt('Q')})}});
  Sweep({"sort", {D::Keys({Alt('T')}), D::Keys({Alt('J')}), D::Keys({Alt('K')}), D::Keys({Alt('X')}), D::Keys({Alt('Q')})}});
}

TEST_F(OutOfMemory, SearchesKeepTheBaseAndLeaveNoResultBase) {
  Sweep({"field search", {D::Keys({Alt('H')}), D::Keys({Alt('K')}), D::Type("TOPIC 3"), D::Keys({Alt('J')}),
                          D::Keys({Alt('K')}), D::Keys({kEnter}), D::Keys({Alt('Q')})}});
  Sweep({"range search", {D::Keys({Alt('H')}), D::Keys({Alt('R')}), D::Keys({Alt('K')}), D::Type("2"), D::Keys({kTab}),
                          D::Type("9"), D::Keys({Alt('K')}), D::Keys({kEnter}), D::Keys({Alt('Q')})}});
  Sweep({"whole-message search", {D::Keys({Alt('H')}), D::Keys({Alt('E')}), D::Keys({Alt('K')}), D::Type("NEEDLE"),
                                  D::Keys({Alt('K')}), D::Keys({kEnter}), D::Keys({Alt('Q')}), D::Keys({Alt('Q')})}});
}

TEST_F(OutOfMemory, ChangesAreWholeOrNotAtAll) {
  Sweep({"delete", {D::Keys({Alt('X')}), D::Keys({Alt('D')}), D::Keys({Alt('Q')})}, Change::kOneFewer});
  Sweep({"edit and save", {D::Keys({Alt('E')}), D::Keys({Alt('J')}), D::Type("Changed"), D::Keys({Alt('S')}),
                           D::Keys({Alt('Q')})}, Change::kOneChanged});
  Sweep({"new and save", {D::Keys({Alt('N')}), D::Type("99"), D::Keys({Alt('J')}), D::Type("Brand new"),
                          D::Keys({Alt('S')}), D::Keys({Alt('Q')})}, Change::kOneMore});
}

TEST_F(OutOfMemory, PrintingWritesTheWholeFileOrSaysWhy) {
  Sweep({"print", {D::Keys({Alt('P')}), D::Type("afn"), D::Type(dosDir_ + "OUT.PRN"), D::Keys({Alt('K')}),
                   D::Keys({Alt('Q')})}, Change::kNone, false, "OUT.PRN"});
}

TEST_F(OutOfMemory, AnImportKeepsWholeMessagesAndRemovesItsDirectory) {
  ASSERT_TRUE(MakePacket(dir_ / "MAIL.QWK", "--seed 5 --messages 12"));
  Sweep({"import", {D::Keys({Alt('I')}), D::Keys({kTab}), D::Keys({kEnter}), D::Keys({Alt('A'), Alt('K')}),
                    D::Keys({Alt('K')}), D::Keys({Alt('Q')})}, Change::kSomeAdded});
}

TEST_F(OutOfMemory, TheIndexRebuildLosesNoMessage) {
  Sweep({"index rebuild", {D::Keys({Alt('L')}), D::Keys({Alt('Q')})}, Change::kNone, true});
}

}  // namespace
}  // namespace lettrium::reliability
