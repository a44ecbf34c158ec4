// tests/reliability/kill_posix_test.cpp: the real program killed during an import.
//
// Each round starts `lettrium` in a terminal (tmux, 80 x 25) on an empty base, with save mode
// off or on, starts the import of a packet and kills the program with SIGKILL at a random
// moment inside the import. The moment is counted in the bytes the program writes (its files
// and its terminal), not in time, so that a slow machine moves it with the import: the test
// first measures what a whole import of the same packet in the same mode writes, from the last
// key that starts it to its closing message, then draws the point of each kill from that span
// (without save mode most of it is the base written out after the last message was added).
// At that point the program is stopped, the progress window tells how many messages had been
// added, and the kill follows. Then the program is started again on the base. Without save mode a base the
// kill left half written (its dirty mark set) must be reported, with the index rebuild offered;
// the rebuild is taken. In save mode the journal undoes the update the kill cut short: the base
// opens with no question. Afterwards the base checks clean and holds the packet's first
// messages, at least every one the progress window counted.
//
// The rounds come in slices of their own tests (so that ctest runs them side by side), each of
// kRoundsPerSlice rounds: five slices without save mode, two in it (on a smaller packet: every
// update there goes to the disk). Round n of a mode kills at
// a moment drawn from the seed kSeed + n, so every round is the same whichever slice runs it and
// however many run at once. LETTRIUM_KILL_ROUNDS sets the rounds of each slice instead.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/base/message_base.h"
#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "engine/isam.h"
#include "platform/dos/dos.h"
#include "tests/reliability/base_check.h"
#include "tests/reliability/program_setup.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tmux_session.h"

#ifdef LETTRIUM_PROGRAM

namespace lettrium::reliability {
namespace {

constexpr int kWaitMs = 60000;
constexpr int kMessages = 2000;
constexpr int kSaveModeMessages = 300;
constexpr std::uint32_t kSeed = 1231;
constexpr int kSlices = 5;
constexpr int kSaveModeSlices = 2;
constexpr int kRoundsPerSlice = 10;

int RoundsPerSlice() {
  if (const char* v = std::getenv("LETTRIUM_KILL_ROUNDS")) {
    const int n = std::atoi(v);
    if (n > 0) return n;
  }
  return kRoundsPerSlice;
}

// What the process has written so far (its files, pipes and terminal), from /proc; -1 when it
// is gone.
std::int64_t WrittenBytes(pid_t pid) {
  const std::string io = testing::ReadHostFile("/proc/" + std::to_string(pid) + "/io");
  const std::size_t at = io.find("wchar: ");
  if (at == std::string::npos) return -1;
  return std::atoll(io.c_str() + at + 7);
}

// The count the import's progress window shows ("Importing message N of ..."); 0 for none.
int ShownCount(const std::string& pane) {
  const std::string label = "Importing message ";
  const std::size_t at = pane.find(label);
  if (at == std::string::npos) return 0;
  return std::atoi(pane.c_str() + at + label.size());
}

struct Slice {
  bool saveMode = false;
  int index = 0;   // its rounds are index * RoundsPerSlice() + 1 onwards
};

void PrintTo(const Slice& slice, std::ostream* os) {
  *os << (slice.saveMode ? "save mode, slice " : "slice ") << slice.index;
}

class KilledImport : public ProgramTest<::testing::TestWithParam<Slice>> {
 protected:
  void SetUp() override {
    const bool saveMode = GetParam().saveMode;
    SetUpWithProgramIni([&](app::SettingsRec& ini) { ini.useSaveMode = saveMode; });
    if (Stopped()) return;
    app::Program().settings->useSaveMode = saveMode;
    messages_ = saveMode ? kSaveModeMessages : kMessages;
    ASSERT_TRUE(MakePacket((Prog() / "MAIL.QWK").string(), "--seed 3 --messages " + std::to_string(messages_)));
    order_ = PacketOrder((Prog() / "MAIL.QWK.TXT").string());
    ASSERT_EQ(order_.size(), static_cast<std::size_t>(messages_));
    ASSERT_EQ(dos::HostPathToDos((Work() / "MAIL.DAT").string(), base_), 0);
  }

  // An empty base, and no temporary directory a killed import left.
  void FreshBase() {
    RemoveImportTemps(Prog());
    EXPECT_TRUE(app::MessageBaseCreate(base_)) << "the base could not be made";
  }

  // The program on the base; its process number goes to the file PID beside the work
  // directory (the shell that writes it becomes the program).
  std::unique_ptr<TmuxSession> Start() {
    std::error_code ec;
    fs::remove(dir_.Path() / "PID", ec);
    auto t = StartProgram(Work(), Prog(), "", dir_.Path() / "PID");
    EXPECT_TRUE(t->Started());
    return t;
  }

  // From the viewer: the main menu, the exit question, Yes, and the program gone.
  static ::testing::AssertionResult Quit(TmuxSession& t) { return LeaveProgram(t, Ending::kPaneEnds, kWaitMs); }

  static ::testing::AssertionResult Viewer(TmuxSession& t) { return PassTheAboutBox(t, kWaitMs); }

  pid_t ProgramPid() const {
    return static_cast<pid_t>(std::atol(testing::ReadHostFile(dir_.Path() / "PID").c_str()));
  }

  // A start on the empty base: the About box, the viewer, the program's process number in
  // `pid`, and the import begun.
  ::testing::AssertionResult BeginImport(TmuxSession& t, pid_t& pid) const {
    if (::testing::AssertionResult r = Viewer(t); !r) return r;
    if (!t.WaitForText("Messages: 0", kWaitMs)) return ::testing::AssertionFailure() << t.Capture();
    pid = ProgramPid();
    if (pid <= 0) return ::testing::AssertionFailure() << "no process number in PID";
    return StartImport(t, [&](const std::string& text) { return t.WaitForText(text, kWaitMs); });
  }

  int messages_ = 0;
  std::string base_;
  std::vector<std::string> order_;
};

TEST_P(KilledImport, TheRebuildBringsBackEveryMessageAdded) {
  // What the import itself writes, from the key that starts it to its closing message, to
  // spread the kills over it.
  FreshBase();
  std::int64_t span = 0;
  {
    auto t = Start();
    pid_t pid = 0;
    ASSERT_TRUE(BeginImport(*t, pid));
    const std::int64_t begin = WrittenBytes(pid);
    ASSERT_TRUE(t->WaitForText(std::to_string(messages_) + " records were added", kWaitMs)) << t->Capture();
    span = WrittenBytes(pid) - begin;
    ASSERT_GT(begin, 0);
    ASSERT_GT(span, 0);
    t->SendKeys({"Enter"});
    ASSERT_TRUE(Quit(*t));
  }
  const BaseContents whole = CheckBase(base_);
  ASSERT_EQ(whole.problems, "");
  ASSERT_TRUE(IsPrefix(whole.numbers, order_, order_.size(), order_.size()));

  const bool saveMode = GetParam().saveMode;
  const int rounds = RoundsPerSlice();
  const int first = GetParam().index * rounds + 1;
  int damaged = 0, midway = 0;
  for (int round = first; round < first + rounds; ++round) {
    std::mt19937 rng(kSeed + static_cast<std::uint32_t>(round));
    // Inside the span measured (its end, the closing message, is seen a poll late).
    const std::int64_t point = std::uniform_int_distribution<std::int64_t>(0, span * 19 / 20)(rng);
    SCOPED_TRACE("round " + std::to_string(round) + ": killed " + std::to_string(point) + " bytes into the import");
    FreshBase();
    int shown = 0;
    {
      auto t = Start();
      pid_t pid = 0;
      ASSERT_TRUE(BeginImport(*t, pid));
      const std::int64_t target = WrittenBytes(pid) + point;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
      // (An import that ended short of the point, its closing message up, is killed after it.)
      int polls = 0;
      for (std::int64_t w = WrittenBytes(pid); w >= 0 && w < target && std::chrono::steady_clock::now() < deadline;
           w = WrittenBytes(pid)) {
        if (++polls % 256 == 0 && t->Capture().find("records were added") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      // Held where it is while the pane is read, then killed there.
      ASSERT_EQ(kill(pid, SIGSTOP), 0);
      shown = ShownCount(t->Capture());
      ASSERT_EQ(kill(pid, SIGKILL), 0);
      // Gone for good (its files closed) before anything looks at the base.
      ASSERT_TRUE(t->WaitFor([&](const std::string&) { return testing::ProcessEnded(std::to_string(pid)); }, kWaitMs));
    }
    // Was the base left half written? A read-only open tells without changing it. (In save
    // mode the dirty mark is not written; the program's own open replays the journal.)
    bool wasDamaged = false;
    std::int16_t openError = 0;
    if (!saveMode) {
      engine::FileBlockHandle fb = nullptr;
      engine::IsamOpen(fb, base_, true, false, false, false);
      wasDamaged = !engine::IsamOK;
      openError = engine::IsamError;
      engine::IsamClearError();
      if (!wasDamaged) engine::IsamClose(fb);
      engine::IsamClearError();
    }
    damaged += wasDamaged ? 1 : 0;

    {
      auto t = Start();
      ASSERT_TRUE(Viewer(*t));
      ASSERT_TRUE(t->WaitFor(
          [](const std::string& p) {
            return p.find("Rebuild it?") != std::string::npos || p.find("Messages: ") != std::string::npos ||
                   p.find(" Error! ") != std::string::npos;
          },
          kWaitMs))
          << t->Capture();
      const std::string pane = t->Capture();
      if (saveMode) {
        ASSERT_EQ(pane.find("Rebuild it?"), std::string::npos) << "a save-mode base needs a rebuild\n" << pane;
        ASSERT_EQ(pane.find(" Error! "), std::string::npos) << pane;
      } else if (wasDamaged) {
        ASSERT_NE(pane.find("The database index is missing.  Rebuild it?"), std::string::npos)
            << "the damage (error " << openError << ") is not reported\n" << pane;
        t->SendKeys({"y"});
      } else {
        ASSERT_EQ(pane.find(" Error! "), std::string::npos) << pane;
      }
      ASSERT_TRUE(t->WaitForText("Messages: ", kWaitMs)) << t->Capture();
      ASSERT_TRUE(Quit(*t));
    }
    const BaseContents c = CheckBase(base_);
    ASSERT_TRUE(c.opened) << "the base does not open (error " << c.openError << ")";
    EXPECT_EQ(c.problems, "");
    EXPECT_TRUE(IsPrefix(c.numbers, order_, static_cast<std::size_t>(shown), order_.size()))
        << c.numbers.size() << " messages kept, " << shown << " counted before the kill";
    if (::testing::Test::HasFailure()) return;
    midway += c.numbers.size() < order_.size() ? 1 : 0;
  }
  std::printf("%s rounds %d..%d over %lld bytes: %d left the base half written, %d killed before the last message "
              "was added\n",
              saveMode ? "save-mode" : "normal", first, first + rounds - 1, static_cast<long long>(span), damaged,
              midway);
}

std::vector<Slice> Slices() {
  std::vector<Slice> out;
  for (int i = 0; i < kSlices; ++i) out.push_back({false, i});
  for (int i = 0; i < kSaveModeSlices; ++i) out.push_back({true, i});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Slices, KilledImport, ::testing::ValuesIn(Slices()),
                         [](const ::testing::TestParamInfo<Slice>& info) {
                           return std::string(info.param.saveMode ? "SaveMode" : "Normal") +
                                  std::to_string(info.param.index);
                         });

}  // namespace
}  // namespace lettrium::reliability

#endif  // LETTRIUM_PROGRAM
