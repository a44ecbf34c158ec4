// tests/app/import/temporary_dirs_test.cpp: the import's temporary directories over their life:
// the running import holds its own by a locked file inside it; what a killed import left is
// removed when the next import starts; one that another import holds is never touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/import/qwk_import.h"
#include "platform/dos/dos.h"
#include "platform/kit/keys.h"
#include "tests/app/import/import_fixture.h"

namespace lettrium::app::test {
namespace {

namespace fs = std::filesystem;
using lettrium::testing::KitScreen;
namespace key = kit::key;

constexpr char kLockName[] = "TEMPLOCK.$$$";

class TemporaryDirs : public ImportFixture {
 protected:
  void Put(const std::string& relative, const std::string& text = "x") {
    fs::create_directories((scratch_.Path() / relative).parent_path());
    std::ofstream(scratch_.Path() / relative, std::ios::binary) << text;
  }
  // Whether the lock file in a temporary directory is locked (by whoever holds it).
  bool Locked(const std::string& dir) {
    dos::Handle h = 0;
    if (dos::Open(dosDir_ + dir + "\\" + kLockName, dos::kOpenReadWrite, h) != dos::kErrNone) return false;
    const bool locked = dos::LockRegion(h, 0, 1) == dos::kErrLockViolation;
    if (!locked) (void)dos::UnlockRegion(h, 0, 1);
    (void)dos::Close(h);
    return locked;
  }
};

TEST_F(TemporaryDirs, TheNextImportRemovesWhatNoRunningImportHolds) {
  const std::string packet = MakePacket("P.QWK", "--seed 41 --messages 10");
  // Left by killed imports: one from before its lock was taken, one with its lock file.
  Put("TEMP0001/MESSAGES.DAT", std::string(5000, 'm'));
  Put("TEMP0001/CONTROL.DAT");
  Put("TEMP0003/MESSAGES.DAT");
  Put(std::string("TEMP0003/") + kLockName, "");
  // Another station's running import: its lock file locked (a handle of its own).
  Put("TEMP0002/MESSAGES.DAT", "in use");
  Put(std::string("TEMP0002/") + kLockName, "");
  dos::Handle other = 0;
  ASSERT_EQ(dos::Open(dosDir_ + "TEMP0002\\" + kLockName, dos::kOpenReadWrite, other), dos::kErrNone);
  ASSERT_EQ(dos::LockRegion(other, 0, 1), dos::kErrNone);
  // Names that only look alike stay.
  for (const char* n : {"TEMPXYZ1/F", "TEMP01/F", "TEMP00001/F"}) Put(n);
  Put("TEMP0004");   // a file, not a directory

  KitScreen screen;
  std::vector<std::string> during;
  bool heldDuring = false;
  screen.Steps({[&](KitScreen& s) {   // the conference selection: the import is running
                  during = TempDirs();
                  heldDuring = Locked("TEMP0001");
                  s.Keys({key::Alt('A'), key::Alt('K')});
                },
                [](KitScreen& s) { s.Keys({key::Alt('K')}); }, [](KitScreen& s) { s.Keys({key::kEnter}); }});
  EXPECT_TRUE(ImportDriverInit(*base_, packet));
  EXPECT_EQ(base_->RecordCount(), 10);
  // While it ran: the freed first name taken and held, the other station's kept.
  std::sort(during.begin(), during.end());
  EXPECT_EQ(during, (std::vector<std::string>{"TEMP00001", "TEMP0001", "TEMP0002", "TEMP0004", "TEMP01", "TEMPXYZ1"}));
  EXPECT_TRUE(heldDuring);
  // Afterwards the import's own is gone too; the held one is whole.
  std::vector<std::string> after = TempDirs();
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, (std::vector<std::string>{"TEMP00001", "TEMP0002", "TEMP0004", "TEMP01", "TEMPXYZ1"}));
  EXPECT_EQ(lettrium::testing::ReadHostFile(scratch_.Path() / "TEMP0002" / "MESSAGES.DAT"), "in use");
  EXPECT_TRUE(fs::exists(scratch_.Path() / "TEMP0002" / kLockName));
  (void)dos::UnlockRegion(other, 0, 1);
  (void)dos::Close(other);
}

TEST_F(TemporaryDirs, ACancelledImportLetsGoOfItsDirectoryAndRemovesIt) {
  const std::string packet = MakePacket("P.QWK", "--seed 42 --messages 5");
  KitScreen screen;
  bool held = false, hasMessages = false;
  screen.Steps({[&](KitScreen& s) {
    held = Locked("TEMP0001");
    hasMessages = fs::exists(scratch_.Path() / "TEMP0001" / "MESSAGES.DAT");
    s.Keys({key::kEsc});
  }});
  EXPECT_FALSE(ImportDriverInit(*base_, packet));
  EXPECT_TRUE(held);
  EXPECT_TRUE(hasMessages);
  EXPECT_TRUE(TempDirs().empty());
}

}  // namespace
}  // namespace lettrium::app::test
