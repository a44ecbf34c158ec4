// tests/app/viewer/locks_tmux_posix_test.cpp: two stations of the real program on one shared
// base. One holds the base's read lock: its whole-message search (fast search keeps the lock for
// the whole run) is frozen in the middle, as a station stalled on a slow network would be. The
// other deletes a message and saves a change meanwhile: each asks the lock question once, No
// keeps the message and the edit, and once the first station goes on both commands go through.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/isam.h"
#include "engine/isam_error.h"
#include "tests/app/viewer/viewer_terminal.h"

namespace lettrium::app::test {
namespace {

using lettrium::testing::ShellQuote;
using lettrium::testing::TmuxSession;

constexpr int kMessages = 3000;
constexpr const char* kQuestion = "A lock prevents the operation.  Try operation again?";

// A count as the bottom line shows it: 3,000.
std::string Grouped(int n) {
  const std::string digits = std::to_string(n);
  std::string s;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) s += ',';
    s += digits[i];
  }
  return s;
}

class LockedTerminal : public ViewerTerminal {
 protected:
  LockedTerminal() : ViewerTerminal(true) {}
  void TearDown() override {
    if (frozen_ > 0) ::kill(frozen_, SIGCONT);
    if (probe_ != nullptr) engine::IsamClose(probe_);
  }
  // The program's process: the only child of the pane's shell.
  static int ProgramPid(TmuxSession& t) {
    const std::string shell = t.Display("#{pane_pid}");
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    int pid = -1;
    children >> pid;
    return pid;
  }
  static char State(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = all.rfind(')');
    return close == std::string::npos || close + 2 >= all.size() ? '?' : all[close + 2];
  }
  void Freeze(int pid) {
    ::kill(pid, SIGSTOP);
    frozen_ = pid;
    for (int i = 0; i < 10000 && State(pid) != 'T'; ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  void Thaw(int pid) {
    ::kill(pid, SIGCONT);
    frozen_ = -1;
  }
  // Whether another station holds a lock that keeps this test's own station from writing.
  bool BaseLocked() {
    engine::IsamLock(probe_);
    if (engine::IsamOK) {
      engine::IsamUnlock(probe_);
      return false;
    }
    engine::IsamClearError();
    return true;
  }

  // Lets a frozen program go on when it goes out of scope: declared after the terminals, it runs
  // before they close, so that no program is left stopped.
  struct Thawer {
    int& pid;
    ~Thawer() {
      if (pid > 0) ::kill(pid, SIGCONT);
      pid = -1;
    }
  };
  Thawer ThawAtEnd() { return Thawer{frozen_}; }

  int frozen_ = -1;
  engine::FileBlockHandle probe_ = nullptr;
};

TEST_F(LockedTerminal, DeleteAndSaveMeetAStationThatHoldsTheBaseAndLoseNothing) {
  std::vector<PacketMsg> order;
  ASSERT_NO_FATAL_FAILURE(SharedBase(9, kMessages, true, order));
  engine::IsamOpen(probe_, dosName_.substr(0, dosName_.size() - 4), false, false, false, true);
  ASSERT_TRUE(engine::IsamOK) << engine::IsamError;

  auto a = Start(ShellQuote(dosName_));
  auto b = Start(ShellQuote(dosName_));
  const Thawer thawer = ThawAtEnd();
  for (TmuxSession* t : {a.get(), b.get()}) {
    ASSERT_TRUE(t->WaitForText("Version 1.05")) << t->Capture();
    t->SendKeys({"Enter"});
    ASSERT_TRUE(t->WaitForText("Messages: " + Grouped(kMessages))) << t->Capture();
    ASSERT_TRUE(Shows(*t, order[0].number)) << t->Capture();
  }

  // B searches every message for a text none holds, and is frozen while it holds the lock.
  b->SendKeys({"M-h"});
  ASSERT_TRUE(b->WaitForText("Select Search Type")) << b->Capture();
  b->SendKeys({"M-e", "M-k"});
  ASSERT_TRUE(b->WaitForText("Search String.....:")) << b->Capture();
  b->SendText("QQZXJW");
  const int pid = ProgramPid(*b);
  ASSERT_GT(pid, 0);
  b->SendKeys({"M-k"});
  bool caught = false;
  for (int i = 0; i < 20000 && !caught; ++i) {
    Freeze(pid);
    caught = BaseLocked();
    if (caught) break;
    Thaw(pid);
    if (i % 50 == 49 && b->Capture().find("No records were found") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(caught) << "the search ended before it could be caught holding the lock\n" << b->Capture();

  // A deletes the message it shows: asked once; No keeps it, and A goes on.
  a->SendKeys({"M-d"});
  ASSERT_TRUE(a->WaitForText("Delete the current message?")) << a->Capture();
  a->SendKeys({"y"});
  ASSERT_TRUE(a->WaitForText(kQuestion)) << a->Capture();
  a->SendKeys({"n"});
  ASSERT_TRUE(a->WaitForText("Too Many Retries")) << a->Capture();
  a->SendKeys({"Enter"});
  ASSERT_TRUE(a->WaitForText("Error deleting current message.")) << a->Capture();
  a->SendKeys({"Enter"});
  ASSERT_TRUE(a->WaitFor([](const std::string& pane) { return pane.find("Error deleting") == std::string::npos; }))
      << a->Capture();
  ASSERT_TRUE(Shows(*a, order[0].number)) << a->Capture();
  ASSERT_TRUE(a->WaitForText("Messages: " + Grouped(kMessages))) << a->Capture();
  a->SendKeys({"M-x"});
  ASSERT_TRUE(Shows(*a, order[1].number)) << a->Capture();
  // A changes the keyword of the next message and saves: asked once; No keeps the edit.
  a->SendKeys({"M-e"});
  ASSERT_TRUE(a->WaitForText("Cancel")) << a->Capture();
  a->SendKeys({"M-k"});
  a->SendText("KEPT BY A");
  a->SendKeys({"F10"});
  ASSERT_TRUE(a->WaitForText(kQuestion)) << a->Capture();
  a->SendKeys({"n"});
  ASSERT_TRUE(a->WaitForText("Too Many Retries")) << a->Capture();
  a->SendKeys({"Enter"});
  ASSERT_TRUE(a->WaitFor([](const std::string& pane) {
    return pane.find("Too Many Retries") == std::string::npos && pane.find("KEPT BY A") != std::string::npos &&
           pane.find("Cancel") != std::string::npos && pane.find("First") == std::string::npos;
  })) << a->Capture();

  // B goes on and ends its search; then A's save and delete go through.
  Thaw(pid);
  ASSERT_TRUE(b->WaitForText("No records were found with the specified string.")) << b->Capture();
  b->SendKeys({"Enter"});
  ASSERT_TRUE(b->WaitForText("Messages: " + Grouped(kMessages))) << b->Capture();
  a->SendKeys({"F10"});
  ASSERT_TRUE(a->WaitForText("First")) << a->Capture();
  EXPECT_TRUE(a->WaitForText("KEPT BY A")) << a->Capture();
  a->SendKeys({"M-f"});
  ASSERT_TRUE(Shows(*a, order[0].number)) << a->Capture();
  a->SendKeys({"M-d"});
  ASSERT_TRUE(a->WaitForText("Delete the current message?")) << a->Capture();
  a->SendKeys({"y"});
  ASSERT_TRUE(a->WaitForText("Messages: " + Grouped(kMessages - 1))) << a->Capture();
  EXPECT_EQ(a->Capture().find(kQuestion), std::string::npos) << a->Capture();
  // B still shows the message A deleted: its next check of the shown message says so, and the
  // box is answered before B leaves.
  ASSERT_TRUE(b->WaitForText("Record Deleted")) << b->Capture();
  b->SendKeys({"Enter"});
  ASSERT_TRUE(b->WaitFor([](const std::string& pane) { return pane.find("Record Deleted") == std::string::npos; }))
      << b->Capture();
  Leave(*a);
  Leave(*b);

  engine::IsamClose(probe_);
  probe_ = nullptr;
  base_ = MessageBaseOpen(dosName_);
  ASSERT_TRUE(base_);
  EXPECT_EQ(CheckClean(), "");
  EXPECT_EQ(Base().RecordCount(), kMessages - 1);
  EXPECT_FALSE(Base().FindKeyExact(1, BuildMessageKey([&] {
    MessageRec r{};
    r.confNumber = order[0].conf;
    r.msgNumber = std::string_view(order[0].number);
    return r;
  }(), 1)));
  ASSERT_TRUE(Base().FindKeyExact(11, "KEPT BY A"));
  EXPECT_EQ(Program().currentMessage->msgNumber.Str(), order[1].number);
}

}  // namespace
}  // namespace lettrium::app::test
