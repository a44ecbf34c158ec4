// tests/reliability/small_heap_test.cpp: the real program under small memory budgets.
//
// `lettrium` runs in a terminal (tmux, 80 x 25) with LETTRIUM_HEAP set, on an empty base, and
// imports a packet, then leaves. The budgets go from the least with which the program starts
// its engine and shows the base, upwards in steps, to one where the import gets through.
// Every run must end: each box it shows is closed, and the program leaves by its own exit (or
// stops itself after a box). Afterwards the base checks clean, holds the packet's first
// messages (none, some or all), and no temporary directory is left.
//
// LETTRIUM_OOM_STEPS sets the number of budgets (the CI runs 6).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/base/message_base.h"
#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "platform/dos/dos.h"
#include "tests/reliability/base_check.h"
#include "tests/reliability/program_setup.h"
#include "tests/support/oom_sweep.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tmux_session.h"

#ifdef LETTRIUM_PROGRAM

namespace lettrium::reliability {
namespace {

constexpr int kMessages = 40;
constexpr int kRunMs = 60000;

bool Has(const std::string& s, const char* t) { return s.find(t) != std::string::npos; }

// How one run went.
struct RunResult {
  bool ended = false;        // the program left (its exit status shown)
  bool sawViewer = false;    // the base was shown
  bool imported = false;     // the count box came
  int boxes = 0;             // failure boxes closed on the way
  std::string last;          // the pane at the end
};

class SmallHeap : public ProgramTest<> {
 protected:
  void SetUp() override {
    SetUpWithProgramIni();
    if (Stopped()) return;
    ASSERT_TRUE(MakePacket((Prog() / "MAIL.QWK").string(), "--seed 9 --messages " + std::to_string(kMessages)));
    order_ = PacketOrder((Prog() / "MAIL.QWK.TXT").string());
    ASSERT_EQ(order_.size(), static_cast<std::size_t>(kMessages));
    ASSERT_EQ(dos::HostPathToDos((Work() / "MAIL.DAT").string(), base_), 0);
  }

  // One run with `kib` KiB of heap on a new, empty base.
  RunResult RunWith(std::size_t kib) {
    RemoveImportTemps(Prog());
    EXPECT_TRUE(app::MessageBaseCreate(base_));
    const std::unique_ptr<TmuxSession> session = StartProgram(Work(), Prog(), "LETTRIUM_HEAP=" + std::to_string(kib));
    TmuxSession& t = *session;
    RunResult r;
    if (!t.Started()) return r;
    // What to type when the screen shows a step's text, in order.
    struct Step {
      const char* when;
      std::vector<std::string> keys;
    };
    const std::vector<Step> steps = {
        {"Version 1.05", {"Enter"}},
        {"Messages: 0", {"M-i"}},
        {"File Import", {"Tab", "Enter"}},
        {"Are you sure you want to import", {"y"}},
        {"Select Conference(s):", {"M-a", "M-k"}},
        {"Import Criteria", {"M-k"}},
    };
    std::size_t next = 0;
    bool leaving = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunMs);
    while (std::chrono::steady_clock::now() < until) {
      const std::string pane = t.Capture();
      r.last = pane;
      r.sawViewer = r.sawViewer || Has(pane, "Database: MAIL.DAT");
      if (Has(pane, "exit=")) {
        r.ended = true;
        break;
      }
      if (Has(pane, "records were added")) {
        r.imported = true;
        t.SendKeys({"Enter"});
      } else if (Has(pane, "Are you sure you want to exit Lettrium?")) {
        t.SendKeys({"y"});
      } else if (Has(pane, " Error! ") || Has(pane, "Isam Error") || Has(pane, " Information ") ||
                 Has(pane, " Warning")) {
        ++r.boxes;
        t.SendKeys({"Enter"});
      } else if (next < steps.size() && Has(pane, steps[next].when)) {
        t.SendKeys(steps[next].keys);
        ++next;
      } else if (Has(pane, "Exit Lettrium")) {
        t.SendKeys({"x"});
      } else if ((r.imported || r.boxes > 0) && Has(pane, "Database: MAIL.DAT") && !leaving) {
        t.SendKeys({"M-q"});   // the import is over, one way or the other: leave
        leaving = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    return r;
  }

  std::string base_;
  std::vector<std::string> order_;
};

TEST_F(SmallHeap, EveryBudgetEndsCleanlyAndKeepsWholeMessages) {
  // The least budget (in steps of 16 KiB) with which the program shows the base.
  std::size_t least = 0;
  for (std::size_t kib = 64; kib <= 4096; kib += 64) {
    const RunResult r = RunWith(kib);
    ASSERT_TRUE(r.ended) << kib << " KiB: the program did not end\n" << r.last;
    if (r.sawViewer) {
      least = kib;
      break;
    }
  }
  ASSERT_GT(least, 0u) << "the base is never shown";
  while (least > 16 && RunWith(least - 16).sawViewer) least -= 16;
  // Upwards to a budget with which the import gets through.
  std::size_t enough = least;
  while (enough < 16384 && !RunWith(enough).imported) enough *= 2;
  ASSERT_TRUE(RunWith(enough).imported) << "the import never gets through";

  const int steps = testing::OomSteps(6);
  int imported = 0, told = 0;
  for (int i = 0; i <= steps; ++i) {
    const std::size_t kib = least + (enough - least) * static_cast<std::size_t>(i) / static_cast<std::size_t>(steps);
    SCOPED_TRACE(std::to_string(kib) + " KiB of heap (the base shows from " + std::to_string(least) + ")");
    const RunResult r = RunWith(kib);
    EXPECT_TRUE(r.ended) << "the program did not end\n" << r.last;
    EXPECT_TRUE(r.imported || r.boxes > 0) << "the import ended without a word\n" << r.last;
    const BaseContents c = CheckBase(base_);
    EXPECT_TRUE(c.opened) << "the base does not open (error " << c.openError << ")";
    EXPECT_EQ(c.problems, "");
    EXPECT_TRUE(IsPrefix(c.numbers, order_, r.imported ? order_.size() : 0, order_.size()))
        << c.numbers.size() << " messages kept";
    bool temp = false;
    for (const auto& e : fs::directory_iterator(Prog())) temp = temp || e.path().filename().string().rfind("TEMP", 0) == 0;
    EXPECT_FALSE(temp) << "a temporary directory was left";
    if (::testing::Test::HasFailure()) return;
    imported += r.imported ? 1 : 0;
    told += r.boxes > 0 ? 1 : 0;
  }
  std::printf("budgets %zu..%zu KiB: %d imported, %d told of a failure\n", least, enough, imported, told);
}

}  // namespace
}  // namespace lettrium::reliability

#endif  // LETTRIUM_PROGRAM
