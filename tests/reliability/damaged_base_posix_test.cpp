// tests/reliability/damaged_base_posix_test.cpp: the real program on a base whose files were
// damaged, and on a disk that is full.
//
// `lettrium` runs in a terminal (tmux, 80 x 25) on work/MAIL.DAT, a base of kMessages messages
// made by this process. A zeroed index header is offered for the rebuild as a missing index
// is; a zeroed data file rebuilds into an empty base, the dropped records counted, not into
// empty messages; on a full disk (a 1 MiB tmpfs, root only) a rebuild that runs out of room
// leaves the base as it was, old index included, and the rebuild once there is room brings
// every message back. Afterwards the base checks clean.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/base/message_base.h"
#include "app/base/message_rec.h"
#include "app/state/program_state.h"
#include "platform/dos/dos.h"
#include "tests/reliability/base_check.h"
#include "tests/reliability/program_setup.h"
#include "tests/support/tmux_session.h"

#ifdef LETTRIUM_PROGRAM

namespace lettrium::reliability {
namespace {

constexpr int kMessages = 200;
constexpr int kWaitMs = 30000;

std::string Dos(const fs::path& p) {
  std::string d;
  EXPECT_EQ(dos::HostPathToDos(p.string(), d), 0) << p;
  return d;
}

// Overwrites `count` bytes at `at` of the file with zeros (count < 0: to its end).
void Zero(const fs::path& p, std::size_t at, long count) {
  const std::size_t size = fs::file_size(p);
  const std::size_t n = count < 0 ? size - at : static_cast<std::size_t>(count);
  std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(at));
  f.write(std::string(n, '\0').data(), static_cast<std::streamsize>(n));
}

class DamagedBase : public ProgramTest<> {
 protected:
  void SetUp() override { SetUpWithProgramIni(); }
  void TearDown() override {
    if (mounted_) ::umount2(Work().c_str(), MNT_DETACH);
  }

  // A 1 MiB tmpfs as the work directory; false, with the reason in `why`, where it is refused.
  bool MountSmallDisk(std::string& why) {
    if (::geteuid() != 0) {
      why = "a real full disk needs root to mount a tmpfs";
      return false;
    }
    if (::mount("tmpfs", Work().c_str(), "tmpfs", 0, "size=1m") != 0) {
      why = std::string("mounting a 1 MiB tmpfs was refused: ") + std::strerror(errno);
      return false;
    }
    mounted_ = true;
    return true;
  }

  // work/MAIL.DAT with kMessages messages of two conferences; what it holds.
  BaseContents MakeBase() {
    {
      app::MessageBasePtr base = app::MessageBaseCreate(Dos(Work() / "MAIL.DAT"));
      EXPECT_TRUE(base);
      if (!base) return {};
      for (int n = 1; n <= kMessages; ++n) {
        app::MessageRec& m = *app::Program().currentMessage;
        m = app::MessageRec{};
        m.msgNumber = std::string_view(std::to_string(n));
        m.refNumber = "NONE";
        m.confNumber = static_cast<std::uint16_t>(n % 2 + 1);
        m.confName = n % 2 ? "GENERAL" : "CHAT";
        m.subject = std::string_view("Subject " + std::to_string(n));
        m.msgFrom = "ANN LEE";
        m.msgTo = "ALL";
        m.received = "NO";
        m.bbsName = "LETTRIUM BBS";
        m.SetText("Line one of message " + std::to_string(n) + "\r\nLine two\r\n");
        EXPECT_TRUE(base->AddMessage()) << n;
      }
    }
    const BaseContents made = CheckBase(Dos(Work() / "MAIL.DAT"));
    EXPECT_EQ(made.problems, "");
    EXPECT_EQ(made.messages.size(), static_cast<std::size_t>(kMessages));
    return made;
  }

  // Starts the program on MAIL.DAT and answers the About box.
  std::unique_ptr<TmuxSession> Start() {
    std::unique_ptr<TmuxSession> t = StartProgram(Work(), Prog());
    EXPECT_TRUE(t->Started());
    EXPECT_TRUE(PassTheAboutBox(*t, kWaitMs));
    return t;
  }

  // From the viewer (or the main menu): out of the program, which ends with status 0.
  static ::testing::AssertionResult Leave(TmuxSession& t) { return LeaveProgram(t, Ending::kStatusShown, kWaitMs); }

  // Answers the rebuild question with Yes and waits for the viewer on `messages` messages.
  static void RebuildTo(TmuxSession& t, int messages) {
    ASSERT_TRUE(t.WaitForText("The database index is missing.  Rebuild it?", kWaitMs)) << t.Capture();
    t.SendKeys({"y"});
    ASSERT_TRUE(t.WaitForText("Messages: " + std::to_string(messages), kWaitMs)) << t.Capture();
  }

  bool mounted_ = false;
};

TEST_F(DamagedBase, AnIndexWhoseHeaderCannotBeReadIsOfferedForTheRebuild) {
  // Its first 28 bytes zeroed (10120), and all of it (10122): every message comes back.
  for (long count : {28L, -1L}) {
    SCOPED_TRACE(count);
    const BaseContents made = MakeBase();
    Zero(Work() / "MAIL.IX", 0, count);
    std::unique_ptr<TmuxSession> t = Start();
    RebuildTo(*t, kMessages);
    EXPECT_EQ(t->Capture().find("Isam Error"), std::string::npos) << t->Capture();
    ASSERT_TRUE(Leave(*t));
    const BaseContents after = CheckBase(Dos(Work() / "MAIL.DAT"));
    EXPECT_EQ(after.problems, "");
    EXPECT_EQ(after.messages, made.messages);
    if (HasFailure()) return;
  }
}

TEST_F(DamagedBase, AZeroedDataFileRebuildsIntoAnEmptyBaseNotIntoEmptyMessages) {
  MakeBase();
  Zero(Work() / "MAIL.DAT", 0, -1);
  std::unique_ptr<TmuxSession> t = Start();
  ASSERT_TRUE(t->WaitForText("Rebuild it?", kWaitMs)) << t->Capture();
  t->SendKeys({"y"});
  // Every zeroed section was dropped and counted in the log, none kept as a message.
  ASSERT_TRUE(t->WaitForText("The index was rebuilt with 0 messages.", kWaitMs)) << t->Capture();
  EXPECT_NE(t->Capture().find("MAIL.MSG"), std::string::npos) << t->Capture();
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("Messages: 0", kWaitMs)) << t->Capture();
  EXPECT_EQ(t->Capture().find("Isam Error"), std::string::npos) << t->Capture();
  ASSERT_TRUE(Leave(*t));
  const BaseContents after = CheckBase(Dos(Work() / "MAIL.DAT"));
  EXPECT_EQ(after.problems, "");
  EXPECT_TRUE(after.messages.empty());
  EXPECT_NE(testing::ReadHostFile(Work() / "MAIL.MSG").find("not a record of this file"), std::string::npos);
}

TEST_F(DamagedBase, ARebuildOnAFullDiskLeavesTheBaseAsItWas) {
  std::string why;
  if (!MountSmallDisk(why)) GTEST_SKIP() << why;
  const BaseContents made = MakeBase();
  // A run that ended after a failed write left the data file marked; then the disk filled.
  {
    std::fstream f(Work() / "MAIL.DAT", std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(20);
    f.put('\1');
  }
  const std::string dataBefore = testing::ReadHostFile(Work() / "MAIL.DAT");
  const std::string indexBefore = testing::ReadHostFile(Work() / "MAIL.IX");
  for (std::size_t chunk : {65536u, 4096u, 512u, 1u}) {   // to the last byte
    for (int n = 0;; ++n) {
      std::ofstream fill(Work() / ("FILL" + std::to_string(chunk) + "." + std::to_string(n)), std::ios::binary);
      if (!fill.write(std::string(chunk, 'f').data(), static_cast<std::streamsize>(chunk)).flush()) break;
    }
  }
  std::unique_ptr<TmuxSession> t = Start();
  ASSERT_TRUE(t->WaitForText("Rebuild it?", kWaitMs)) << t->Capture();
  t->SendKeys({"y"});
  // The engine's box, then the rebuild's, then the main menu.
  bool toldNotRebuilt = false;
  for (int box = 0; box < 5 && t->Capture().find("Exit Lettrium") == std::string::npos; ++box) {
    ASSERT_TRUE(t->WaitFor([](const std::string& pane) {
      return pane.find("Error") != std::string::npos || pane.find("Exit Lettrium") != std::string::npos;
    }, kWaitMs)) << t->Capture();
    toldNotRebuilt = toldNotRebuilt || t->Capture().find("The database index could not be rebuilt!") != std::string::npos;
    const std::string shown = t->Capture();
    if (shown.find("Exit Lettrium") != std::string::npos) break;
    t->SendKeys({"Enter"});
    t->WaitFor([&](const std::string& pane) { return pane != shown; }, kWaitMs);   // that box is gone
  }
  EXPECT_TRUE(toldNotRebuilt);
  ASSERT_TRUE(Leave(*t));
  EXPECT_EQ(testing::ReadHostFile(Work() / "MAIL.DAT"), dataBefore) << "the data file changed";
  EXPECT_EQ(testing::ReadHostFile(Work() / "MAIL.IX"), indexBefore) << "the old index is gone or changed";

  // With room again the rebuild brings every message back.
  for (const fs::directory_entry& e : fs::directory_iterator(Work()))
    if (e.path().filename().string().rfind("FILL", 0) == 0) fs::remove(e.path());
  t = Start();
  RebuildTo(*t, kMessages);
  ASSERT_TRUE(Leave(*t));
  const BaseContents after = CheckBase(Dos(Work() / "MAIL.DAT"));
  EXPECT_EQ(after.problems, "");
  EXPECT_EQ(after.messages, made.messages);
}

}  // namespace
}  // namespace lettrium::reliability

#endif  // LETTRIUM_PROGRAM
