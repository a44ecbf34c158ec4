// Tests of the activity log: the entry's form, appending across runs, and a log that cannot
// be written stopping nothing.
#include "app/state/activity_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/faulty_host_files.h"
#include "tests/support/scratch_dir.h"

namespace lettrium::app {
namespace {

using testing::ReadHostFile;
namespace fs = std::filesystem;

// Runs the log functions on a scratch directory mapped as drive C, then compares the log's exact
// bytes. SetUp maps the drives first and derives the default settings from C:\, so entries land in
// LETTRIUM.LOG there. Log() reads that file back by its host path, past the DOS names.
class ActivityLog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    ASSERT_EQ(dos::ConfigureDrives("C=" + dir_.Path().string() + ";D=/dev"), dos::kErrNone);
    SetDefaultSettings(s_, rtl::ShortString("C:\\"));
  }
  // The drive map is not part of the fixture and would outlast it, still naming this test's
  // directory.
  void TearDown() override { (void)dos::ConfigureDrives(""); }
  std::string Log() const { return ReadHostFile(dir_ / "LETTRIUM.LOG"); }

  testing::ScratchDir dir_;
  SettingsRec s_;
};

TEST_F(ActivityLog, StampedEntriesCarryDateAndTime) {
  EXPECT_EQ(StampedLogLine({1995, 3, 5, 0}, {14, 7, 9, 0}, "Imported 3 messages"),
            "03/05/1995 at 14:07:09 -> Imported 3 messages");
}

TEST_F(ActivityLog, EntriesAreAppendedOverAFinalCtrlZAndCutAt255) {
  std::ofstream(dir_ / "LETTRIUM.LOG", std::ios::binary) << "old entry\r\n\x1A";
  EXPECT_TRUE(AppendActivity(s_, "first", false));
  EXPECT_TRUE(AppendActivity(s_, std::string(300, 'x'), false));
  EXPECT_TRUE(AppendActivity(s_, "stamped", true));
  const std::string log = Log();
  EXPECT_EQ(log.substr(0, 18), "old entry\r\nfirst\r\n");
  // The 18 bytes before this are "old entry" and "first", each with CR LF (11 + 7); the cut entry
  // takes 255 + 2.
  EXPECT_EQ(log.substr(18, 257), std::string(255, 'x') + "\r\n");
  const std::string last = log.substr(18 + 257);
  // The stamp takes 26: date 10, " at " 4, time 8, " -> " 4. Then come "stamped" and CR LF.
  ASSERT_EQ(last.size(), 26u + 7 + 2) << last;
  EXPECT_EQ(last.substr(10, 4), " at ");
  EXPECT_EQ(last.substr(22), " -> stamped\r\n");
}

TEST_F(ActivityLog, ALogThatCannotBeWrittenStopsNothing) {
  // Comes first, while no log exists yet, so a file made by mistake would show.
  s_.useActivityLog = false;
  EXPECT_FALSE(AppendActivity(s_, "off", true));
  EXPECT_FALSE(fs::exists(dir_ / "LETTRIUM.LOG"));   // neither created nor touched

  s_.useActivityLog = true;
  for (const char* name : {"", "C:\\", "C:\\NOWHERE\\X.LOG", "D:\\FULL"}) {   // D:\FULL is /dev/full
    s_.logFileName = name;
    EXPECT_FALSE(AppendActivity(s_, "entry", true)) << name;
  }
  // A full disk halfway through an entry: the part written is taken back.
  s_.logFileName = "C:\\LETTRIUM.LOG";
  // An earlier entry shows that only the failed one's bytes are removed.
  ASSERT_TRUE(AppendActivity(s_, "kept", false));
  {
    dos::FaultyHostFiles faulty(dos::RealHost(), {{dos::FaultOp::kWrite, 1, 29, false, true}});
    dos::ScopedHost use(faulty);
    EXPECT_FALSE(AppendActivity(s_, "a long entry that does not fit", false));
  }
  EXPECT_EQ(Log(), "kept\r\n");
}

}  // namespace
}  // namespace lettrium::app
