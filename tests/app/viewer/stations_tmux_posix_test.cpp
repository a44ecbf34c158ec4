// tests/app/viewer/stations_tmux_posix_test.cpp: the real program on a shared base (MS-Net
// locking, the screens checked every second): two stations on one message, and one station
// while another process holds the base's write lock, on the real clock.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/app/viewer/viewer_terminal.h"
#include "tests/support/lock_station_posix.h"

namespace lettrium::app::test {
namespace {

using lettrium::testing::LockingStation;
using lettrium::testing::ShellQuote;
using lettrium::testing::TmuxSession;

constexpr const char* kQuestion = "A lock prevents the operation.  Try operation again?";

class StationsTerminal : public ViewerTerminal {
 protected:
  StationsTerminal() : ViewerTerminal(true) {}
  // The program on the shared base, past the About box, on the first message.
  std::unique_ptr<TmuxSession> Station() {
    auto t = Start(ShellQuote(dosName_));
    EXPECT_TRUE(t->WaitForText("Version 1.05")) << t->Capture();
    t->SendKeys({"Enter"});
    EXPECT_TRUE(Shows(*t, order_[0].number)) << t->Capture();
    return t;
  }
  static bool NoBox(const std::string& pane) { return pane.find("Isam Error") == std::string::npos; }
  std::vector<PacketMsg> order_;
};

// No to "Save Changes?" shows the stored message at once and no box comes after; A's save of a
// text is seen by B, whose own save then gets "Record Modified"; B's save in turn is seen by A
// right after A's own save, within the refresh delay, and the key after A's box is A's.
TEST_F(StationsTerminal, TwoStationsOnOneMessageSeeEachOthersSavesWithoutFalseBoxesOrLostKeys) {
  ASSERT_NO_FATAL_FAILURE(SharedBase(11, 5, false, order_));
  auto a = Station();
  auto b = Station();

  // A throws an edit of the keyword away: the field is empty again, and stays so without a box.
  a->SendKeys({"M-e"});
  ASSERT_TRUE(a->WaitForText("Cancel")) << a->Capture();
  a->SendKeys({"M-k"});
  a->SendText("x");
  a->SendKeys({"Escape"});
  ASSERT_TRUE(a->WaitForText("Save Changes?")) << a->Capture();
  a->SendKeys({"n"});
  ASSERT_TRUE(a->WaitForText("First")) << a->Capture();
  EXPECT_TRUE(a->WaitForText("Keyword.: [                         ]")) << a->Capture();
  EXPECT_FALSE(a->WaitFor([](const std::string& pane) { return !NoBox(pane); }, 3000)) << a->Capture();

  // Both edit the text of the first message; A saves first (Alt-S: the cursor is in the text).
  for (TmuxSession* t : {a.get(), b.get()}) {
    t->SendKeys({"M-e"});
    ASSERT_TRUE(t->WaitForText("Cancel")) << t->Capture();
    t->SendKeys({"M-k", "Tab"});
  }
  a->SendText("AAAA ");
  a->SendKeys({"M-s"});
  ASSERT_TRUE(a->WaitForText("First")) << a->Capture();
  b->SendText("BBBB ");
  b->SendKeys({"M-s"});
  ASSERT_TRUE(b->WaitForText("Record Modified")) << b->Capture();
  b->SendKeys({"Enter"});
  ASSERT_TRUE(b->WaitFor([](const std::string& pane) { return NoBox(pane); })) << b->Capture();
  b->SendKeys({"M-s"});
  ASSERT_TRUE(b->WaitForText("First")) << b->Capture();

  // A, which saved last but one, notices B's save by itself (the refresh delay is a second).
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(a->WaitForText("Record Modified", 10000)) << a->Capture();
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(10));
  a->SendKeys({"Enter"});
  ASSERT_TRUE(a->WaitFor([](const std::string& pane) {
    return NoBox(pane) && pane.find("BBBB") != std::string::npos;
  })) << a->Capture();
  a->SendKeys({"M-x"});
  EXPECT_TRUE(Shows(*a, order_[1].number)) << a->Capture();
  Leave(*a);
  Leave(*b);
}

// Another process holds the base's write lock: a step asks the lock question after about the
// retry rule's 1.5 seconds (not after tens of seconds behind the engine's time-outs), the screen
// stays alive meanwhile, and No leaves the program on its message; once the lock is gone the step
// goes through.
TEST_F(StationsTerminal, AStepThatMeetsAnotherProcesssLockAsksWithinSeconds) {
  ASSERT_NO_FATAL_FAILURE(SharedBase(12, 5, false, order_));
  auto a = Station();
  LockingStation other(dosName_);
  ASSERT_TRUE(other.Started());
  ASSERT_TRUE(other.Lock());
  const auto sent = std::chrono::steady_clock::now();
  a->SendKeys({"M-x"});
  ASSERT_TRUE(a->WaitForText(kQuestion, 20000)) << a->Capture();
  const auto askedAfter = std::chrono::steady_clock::now() - sent;
  EXPECT_LT(askedAfter, std::chrono::seconds(10))
      << std::chrono::duration_cast<std::chrono::milliseconds>(askedAfter).count() << " ms";
  a->SendKeys({"n"});
  ASSERT_TRUE(a->WaitForText("Too Many Retries")) << a->Capture();
  a->SendKeys({"Enter"});
  ASSERT_TRUE(a->WaitFor([](const std::string& pane) { return NoBox(pane); })) << a->Capture();
  EXPECT_TRUE(Shows(*a, order_[0].number)) << a->Capture();
  ASSERT_TRUE(other.Unlock());
  a->SendKeys({"M-x"});
  EXPECT_TRUE(Shows(*a, order_[1].number)) << a->Capture();
  Leave(*a);
}

}  // namespace
}  // namespace lettrium::app::test
