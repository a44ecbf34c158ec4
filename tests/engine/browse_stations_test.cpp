// tests/engine/browse_stations_test.cpp: a browse window and a record browser on one station while
// another station, a process of its own, changes, deletes and locks the records they show.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/browse_window.h"
#include "engine/isam.h"
#include "engine/page_pool.h"
#include "engine/record_browser.h"
#include "platform/screen/screen.h"
#include "tests/engine/browse_fixture.h"
#include "tests/support/kit_screen.h"

namespace lettrium::engine::test {
namespace {

namespace sk = screen::keys;
using testing::KitScreen;

// Loaded as K00010, K00020 up to K00300, because the fixture builds each key from ten times the
// record number; record 2 is therefore K00020 with the text "text 2".
constexpr int kRecords = 30;

// Variable-length records of two sections, as the message base stores them.
std::vector<std::uint8_t> Bytes(const std::string& key, const std::string& text) {
  // The vector starts zeroed, so unused bytes have a fixed value. The key sits at offset 4 and the
  // text at 16, which leaves twelve bytes for a key; it is not cut here, while the text stops at
  // 40 bytes.
  std::vector<std::uint8_t> rec(kVarLen, 0);
  std::memcpy(rec.data() + 4, key.data(), key.size());
  std::memcpy(rec.data() + 16, text.data(), std::min<std::size_t>(text.size(), 40));
  return rec;
}

// Repeats a call while the other station's lock refuses it.
template <class F>
bool Retry(F&& call) {
  // With a sleep of 1 ms after each refusal, the loop gives up after 2000 tries, about two seconds
  // or a little more.
  for (int i = 0; i < 2000; ++i) {
    call();
    // Only error class 2 is waited out. Success and every other error end the loop at once, so a
    // real failure is not hidden behind the retries.
    if (IsamOK || IsamErrorClass() != 2) return IsamOK;
    ::usleep(1000);
  }
  return false;
}

// The other station: reads one command byte at a time and answers 'k' when it is done.
//   c  change the record of K00020, delete K00030's      l  take the whole-fileblock lock
//   u  release it                            q  close and end
[[noreturn]] void OtherStation(const std::string& name, int in, int out) {
  // The handle is opened after the fork and belongs to this process alone; nothing but the pipes
  // and the file on disk links the two stations.
  FileBlockHandle fb = nullptr;
  IsamOpen(fb, name, false, false, false, true);
  if (!IsamOK) ::_exit(2);
  char c = 0;
  // Blocks until a command arrives. A closed pipe ends the loop without 'q', and the process then
  // exits with 4, which the fixture counts as a failure.
  while (::read(in, &c, 1) == 1) {
    bool ok = true;
    if (c == 'c') {
      // One lock covers both the change and the deletion, so they reach the first station as a
      // single step.
      ok = Retry([&] { IsamLock(fb); });
      if (ok) {
        std::int32_t second = 0, third = 0;
        IsamFindKey(fb, 1, second, KeyOf(20));
        ok = IsamOK;
        IsamFindKey(fb, 1, third, KeyOf(30));
        // Each engine call sets IsamOK anew, so the result is gathered after every call; otherwise
        // a later success would cover an earlier failure.
        ok = ok && IsamOK;
        const std::vector<std::uint8_t> rec = Bytes(KeyOf(20), "changed");
        IsamPutVarRec(fb, second, rec.data(), static_cast<std::uint16_t>(rec.size()));
        ok = ok && IsamOK;
        // The key goes before its record, so the index does not point at a record already deleted.
        // Both calls need the reference found above.
        IsamDeleteKey(fb, 1, third, KeyOf(30));
        ok = ok && IsamOK;
        IsamDeleteVarRec(fb, third);
        ok = ok && IsamOK;
        // Reached even when a step above failed, so the lock is not left behind to block later
        // commands.
        IsamUnlock(fb);
        ok = ok && IsamOK;
      }
    } else if (c == 'l') {
      // Unlike 'c', this leaves the lock held after the answer, until 'u' releases it.
      ok = Retry([&] { IsamLock(fb); });
    } else if (c == 'u') {
      IsamUnlock(fb);
      ok = IsamOK;
    } else if (c == 'q') {
      IsamClose(fb);
      ::_exit(IsamOK ? 0 : 2);
    }
    if (!ok) std::fprintf(stderr, "other station: '%c' failed with %d\n", c, IsamError);
    const char answer = ok ? 'k' : 'f';
    if (::write(out, &answer, 1) != 1) ::_exit(3);
  }
  ::_exit(4);
}

// Gives the test a window that ends its own Process call after a refresh and keeps the codes
// passed to PageError. The base class and BuildRow work on the same buffer, so rows are built from
// the record last read into it.
class Window : public BrowseWindow {
 public:
  Window(FileBlockHandle fb, void* buffer)
      : BrowseWindow(kit::Rect{3, 3, 40, 14}, kit::DefaultWindowColours(), fb, 1, 25, 1, "", "", "", "", buffer,
                     true, 0),
        buffer_(buffer) {}
  int BuildRow(BrowseRow& row) override {
    // A row with status -1 gets a fixed text and the buffer is left unread, as it need not hold
    // that row's record.
    row.RowText[0] = row.RowStatus == -1 ? " Record is locked. " : RecordText(buffer_);
    return 0;
  }
  void PageError(int code) override { pageErrors.push_back(code); }
  void AfterCommand() override {
    // Without this pushed quit, a Process call with no keys waiting would go on after the refresh.
    if (LastCommand() == browse_cmd::kRefresh) Commands().Push(kit::CommandEvent{browse_cmd::kQuit, sk::kEsc, kit::InputKind::kKey, 0, 0});
  }
  std::vector<int> pageErrors;

 private:
  void* buffer_;
};

// Loads the file, closes it, forks the other station and opens the file again for the test.
// Commands go down one pipe and answers come up the other, so once Tell returns without a failure
// the other station has finished the step.
class Stations : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine is set up once per process, and an earlier test may already have done it.
    if (!IsamInitialised()) {
      IsamInit(2, kPoolOnlyMinimum);
      ASSERT_TRUE(IsamOK) << IsamError;
    }
    name_ = dir_.Dos("SHARED");
    const KeySpec key{10, true};
    IsamCreate(name_, kBrowseRecLen, 1, std::span<const KeySpec>(&key, 1));
    ASSERT_TRUE(IsamOK) << IsamError;
    IsamOpen(fb_, name_, false, false, false, true);
    ASSERT_TRUE(IsamOK) << IsamError;
    IsamLock(fb_);
    ASSERT_TRUE(IsamOK) << IsamError;
    for (int n = 1; n <= kRecords; ++n) {
      std::int32_t ref = 0;
      const std::vector<std::uint8_t> rec = Bytes(KeyOf(10 * n), "text " + std::to_string(n));
      IsamAddVarRec(fb_, ref, rec.data(), static_cast<std::uint16_t>(rec.size()));
      IsamAddKey(fb_, 1, ref, KeyOf(10 * n));
      ASSERT_TRUE(IsamOK) << IsamError;
    }
    IsamUnlock(fb_);
    ASSERT_TRUE(IsamOK) << IsamError;
    IsamClose(fb_);
    ASSERT_TRUE(IsamOK) << IsamError;
    // The other station is a process of its own, forked while this one has no file open.
    int down[2], up[2];
    ASSERT_EQ(::pipe(down), 0);
    ASSERT_EQ(::pipe(up), 0);
    child_ = ::fork();
    ASSERT_GE(child_, 0);
    // The child never returns from OtherStation, so it cannot run on into the test body. Closing
    // its copy of down's write end lets it see the end of the pipe when the parent closes its own.
    if (child_ == 0) {
      ::close(down[1]);
      ::close(up[0]);
      OtherStation(name_, down[0], up[1]);
    }
    ::close(down[0]);
    ::close(up[1]);
    toOther_ = down[1];
    fromOther_ = up[0];
    IsamOpen(fb_, name_, false, false, false, true);
    ASSERT_TRUE(IsamOK) << IsamError;
  }
  void TearDown() override {
    if (child_ > 0) {
      // 'q' gets no answer byte; the exit status collected below takes its place.
      Tell('q', false);
      int status = 0;
      ::waitpid(child_, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other station failed";
    }
    if (fb_ != nullptr) IsamClose(fb_);
    ::close(toOther_);
    ::close(fromOther_);
  }
  // Sends a command and waits (at most 30 s) for the other station's answer.
  void Tell(char c, bool answer = true) {
    ASSERT_EQ(::write(toOther_, &c, 1), 1);
    if (!answer) return;
    pollfd p{fromOther_, POLLIN, 0};
    // The time limit turns a station that hangs into a test failure instead of an endless wait.
    ASSERT_EQ(::poll(&p, 1, 30000), 1) << "the other station does not answer";
    char got = 0;
    ASSERT_EQ(::read(fromOther_, &got, 1), 1);
    ASSERT_EQ(got, 'k') << "the other station could not do '" << c << "'";
  }

  TempDir dir_;
  std::string name_;
  FileBlockHandle fb_ = nullptr;
  pid_t child_ = -1;
  int toOther_ = -1, fromOther_ = -1;
  std::uint8_t buffer_[kMaxVarRead]{};
};

TEST_F(Stations, TheBrowseWindowShowsTheOtherStationsChangesAfterTheRefreshDelay) {
  KitScreen s;
  Window w(fb_, buffer_);
  w.SetRefreshDelay(5000);
  w.GoToKey("", 0);
  ASSERT_TRUE(w.PageValid());
  // Esc is queued first so that Process draws the page and returns.
  s.Keys({sk::kEsc});
  w.Process();
  EXPECT_EQ(s.Cells(3, 4, 13), "K00020 text 2");

  Tell('c');
  // No key is queued: the delay runs out, the window refreshes, and AfterCommand pushes the quit
  // that is returned here.
  EXPECT_EQ(w.Process(), browse_cmd::kQuit) << "no key: the page is re-read after the delay";
  EXPECT_EQ(s.Cells(3, 4, 14), "K00020 changed");
  EXPECT_EQ(s.Cells(3, 5, 6), "K00040") << "the deleted record is gone";

  // While the other station holds the fileblock locked the page cannot be read: after the
  // retries the page operation reports the lock and the page shows what it held.
  Tell('l');
  s.Keys({sk::ForChar('+')});
  w.Process();
  ASSERT_FALSE(w.pageErrors.empty());
  // The same number that Retry treats as a lock refusal.
  EXPECT_EQ(w.pageErrors.back(), 2);
  EXPECT_FALSE(w.PageValid());
  EXPECT_EQ(w.CurrentRef(), 0);
  Tell('u');
  // The failed page is not final: with the lock gone, one more "+" reads it again.
  s.Keys({sk::ForChar('+')});
  w.Process();
  EXPECT_TRUE(w.PageValid());
  EXPECT_EQ(s.Cells(3, 4, 14), "K00020 changed");
}

TEST_F(Stations, TheRecordBrowserReportsTheOtherStationsLockAndGoneRecords) {
  KitScreen s;
  std::vector<std::pair<int, std::string>> errors;
  RecordBrowser rb(kit::Rect{3, 3, 40, 12}, kit::DefaultWindowColours(), 0, fb_, 1, buffer_, 0, 1, 38);
  rb.SetBuildRow([](int, const void* record, std::int32_t, std::int32_t status, const std::string& key, std::string& text) {
    // The key is still passed for a locked row, so it can be shown although the record cannot be
    // read.
    text = status == -1 ? "locked " + key : RecordText(record);
  });
  rb.Window().SetErrorProc([&](int code, std::string_view msg) { errors.emplace_back(code, std::string(msg)); });
  rb.SetOptions(0, 0);
  s.Keys({sk::kDown, sk::kDown, sk::kEnter});   // the cursor on K00030
  ASSERT_EQ(rb.Process(), browser_cmd::kSelect);

  Tell('c');
  // Enter now meets the deleted record, so the browser reports an error and stays in Process; Esc
  // is needed to leave it.
  s.Keys({sk::kEnter, sk::kEsc});
  EXPECT_EQ(rb.Process(), browser_cmd::kQuit);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<int, std::string>{26004, "Selected record no longer exists"}));
  EXPECT_EQ(s.Cells(3, 4, 14), "K00020 changed") << "the refill shows the other station's change";
  EXPECT_EQ(rb.InvariantBroken(), "");

  Tell('l');
  s.Keys({sk::ForChar('+'), sk::kDown, sk::kEsc});
  EXPECT_EQ(rb.Process(), browser_cmd::kQuit);
  // Exactly one more error, although a Down follows the refused refresh.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], (std::pair<int, std::string>{26006, "File is locked"}));
  EXPECT_EQ(s.Cells(3, 3, 7), "locked ") << "row 1 marked as locked";
  EXPECT_EQ(rb.InvariantBroken(), "") << "the locked state";
  Tell('u');
  s.Keys({sk::ForChar('+'), sk::kEnter});
  EXPECT_EQ(rb.Process(), browser_cmd::kSelect);
  std::string key;
  std::int32_t ref = 0;
  rb.CurrentKeyRef(key, ref);
  EXPECT_FALSE(key.empty());
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(rb.InvariantBroken(), "");
}

}  // namespace
}  // namespace lettrium::engine::test
