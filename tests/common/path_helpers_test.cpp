// tests/common/path_helpers_test.cpp: names, columns and the home directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/file_routines.h"
#include "common/path_helpers.h"
#include "platform/dos/dos.h"
#include "platform/rtl/clock.h"

namespace lettrium::common {
namespace {

// Checks the string helpers for paths and columns, the unique names made from the time of day, and
// the search for the home directory. The PathHelpers tests compare returned strings with fixed
// values and need no drive; the unique-name test puts a manual clock in place of the real one. The
// HomeDir tests work on a real directory tree mapped as C:. They change the drive map and the
// environment, which outlive a test, so the fixture resets both.
struct PathCase {
  const char* in;
  const char* expected;
};

TEST(PathHelpers, TrailingBackslashes) {
  // A path that already ends in a backslash gets no second one, while an empty path becomes the
  // root.
  constexpr PathCase kAdd[] = {{"C:\\DATA", "C:\\DATA\\"}, {"C:\\DATA\\", "C:\\DATA\\"}, {"", "\\"}};
  for (const PathCase& c : kAdd) EXPECT_EQ(AddTrailingBackslash(c.in).View(), c.expected) << c.in;
  // Stripping "C:\\" changes its meaning: "C:" stands for the current directory of the drive, not
  // its root.
  constexpr PathCase kStrip[] = {{"C:\\", "C:"}, {"C:\\DATA\\", "C:\\DATA"}, {"C:\\DATA", "C:\\DATA"}, {"", ""}};
  for (const PathCase& c : kStrip) EXPECT_EQ(StripTrailingBackslash(c.in).View(), c.expected) << c.in;
}

TEST(PathHelpers, PathWithoutExtension) {
  // Only dots in the last path component count, so the one in DB.V2 does not cut the path.
  constexpr PathCase kCases[] = {
      {"C:\\MSG\\BASE.DAT", "C:\\MSG\\BASE"},
      {"BASE.DAT", "BASE"},
      {"C:\\BASE.DAT", "C:\\BASE"},
      {"C:\\MSG\\", "C:\\MSG\\"},        // no name: unchanged
      {"C:\\DB.V2\\MSGS", "C:\\DB.V2\\MSGS"},
      {"C:\\MSG\\A.B.C", "C:\\MSG\\A"},  // the first dot of the name ends it
      {"C:BASE.DAT", "C:BASE"},          // a bare drive stays bare
      {"\\BASE.DAT", "\\BASE"},
  };
  for (const PathCase& c : kCases) EXPECT_EQ(PathWithoutExt(c.in).View(), c.expected) << c.in;
}

TEST(PathHelpers, LeftRightFixedWidthAndDelete) {
  EXPECT_EQ(StrLeft("abc", 0).View(), "");
  EXPECT_EQ(StrLeft("abc", 2).View(), "ab");
  EXPECT_EQ(StrRight("abc", 9).View(), "abc");
  EXPECT_EQ(StrRight("abc", 2).View(), "bc");
  EXPECT_EQ(FixedWidthStr(std::string(30, 'x'), 26).View(), std::string(26, 'x'));
  EXPECT_EQ(FixedWidthStr("abc", 8).View(), "abc     ");
  EXPECT_EQ(FixedWidthStr("abc", 0).View(), "");
  // A ShortString holds at most 255 characters, so a width of 300 is cut to that.
  EXPECT_EQ(FixedWidthStr("abc", 300).Length(), 255u);
  // Only the first match goes: removing the "bc" at position 2 leaves "a" + "abc".
  EXPECT_EQ(DeleteSubstr("abcabc", "bc").View(), "aabc");
  EXPECT_EQ(DeleteSubstr("abc", "x").View(), "abc");
  EXPECT_EQ(DeleteSubstr("abc", "").View(), "abc");
}

TEST(PathHelpers, FlagsAndHexDigits) {
  EXPECT_EQ(BoolToStr(1).View(), "True");
  EXPECT_EQ(BoolToStr(0).View(), "False");
  EXPECT_EQ(WordToHex(0).View(), "0000");
  EXPECT_EQ(WordToHex(65535).View(), "FFFF");
  EXPECT_EQ(WordToHex(0x1A2B).View(), "1A2B");
}

TEST(PathHelpers, UniqueNamesAreEightHexDigitsFromTheTimeOfDay) {
  rtl::ManualClock clock({2026, 12, 31, 0}, {10, 20, 30, 40});
  // With the real clock two calls could fall in different moments, and the equality below would
  // fail now and then.
  rtl::ScopedClock use(clock);
  const ShortString a = MakeUniqueName();
  ASSERT_EQ(a.Length(), 8u);
  EXPECT_EQ(a.View().find_first_not_of("0123456789ABCDEF"), std::string_view::npos);
  EXPECT_EQ(MakeUniqueName(), a);  // the same moment seeds the same name
  clock.Advance(10);
  EXPECT_NE(MakeUniqueName(), a);
}

// A temporary host tree mapped as drive C:, restored afterwards.
class HomeDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/lettrium-home-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    std::filesystem::create_directories(root_ / "prog");
    // Mixed case on the host, while the tests ask for WORK and BASE: the DOS lookup has to ignore
    // case.
    std::filesystem::create_directories(root_ / "Work" / "Base");
    ASSERT_EQ(dos::ConfigureDrives("C=" + root_.string()), dos::kErrNone);
    // This is the directory the search falls back to when neither the variable nor the program
    // gives one.
    ASSERT_EQ(dos::ChangeDir("C:\\WORK"), dos::kErrNone);
  }
  void TearDown() override {
    unsetenv("LETTRIUM_TEST_HOME");
    dos::ConfigureDrives("");
    std::filesystem::remove_all(root_);
  }
  std::filesystem::path root_;
};

TEST_F(HomeDir, ComesFromTheVariableThenTheProgramThenTheCurrentDirectory) {
  setenv("LETTRIUM_TEST_HOME", "C:\\WORK\\BASE", 1);
  EXPECT_EQ(GetHomeDir("LETTRIUM_TEST_HOME").View(), "C:\\WORK\\BASE\\");
  // The host root is C:\\, so the path below it comes back as the DOS name C:\\WORK\\BASE\\.
  setenv("LETTRIUM_TEST_HOME", (root_ / "Work" / "Base").c_str(), 1);  // a host path
  EXPECT_EQ(GetHomeDir("LETTRIUM_TEST_HOME").View(), "C:\\WORK\\BASE\\");
  // A variable naming a directory that does not exist is passed over, not returned.
  setenv("LETTRIUM_TEST_HOME", "C:\\NOWHERE", 1);
  EXPECT_EQ(GetHomeDir("LETTRIUM_TEST_HOME").View(), "C:\\WORK\\");
  unsetenv("LETTRIUM_TEST_HOME");
  EXPECT_EQ(GetHomeDir("LETTRIUM_TEST_HOME").View(), "C:\\WORK\\");  // the program lies off drive C:

  // With every host file reachable, the program's own directory.
  ASSERT_EQ(dos::ConfigureDrives(""), dos::kErrNone);
  // Worked out at run time, because the test program may lie anywhere on the host.
  std::string expected;
  ASSERT_EQ(dos::HostPathToDos(std::filesystem::canonical("/proc/self/exe").parent_path().string(),
                               expected), dos::kErrNone);
  EXPECT_EQ(GetHomeDir("LETTRIUM_TEST_HOME").View(), expected + "\\");
}

TEST_F(HomeDir, DirectoryExistsLeavesCurrentDirectoriesAlone) {
  // D: is the Work directory of C:, so D:\\BASE and c:\\work\\base are one host directory reached
  // by two routes.
  ASSERT_EQ(dos::ConfigureDrives("C=" + root_.string() + ";D=" + (root_ / "Work").string()),
            dos::kErrNone);
  ASSERT_EQ(dos::ChangeDir("C:\\PROG"), dos::kErrNone);
  EXPECT_TRUE(DirectoryExists("D:\\BASE\\"));
  EXPECT_TRUE(DirectoryExists("c:\\work\\base"));
  EXPECT_FALSE(DirectoryExists("D:\\MISSING"));
  EXPECT_FALSE(DirectoryExists("Q:\\"));  // no such drive
  std::string dir;
  EXPECT_EQ(dos::GetCurrentDrive(), 2);
  // GetCurrentDir counts drives from 1, with 0 for the current one, so 4 below is D:. The result
  // has no drive or leading backslash, which makes the root an empty string.
  ASSERT_EQ(dos::GetCurrentDir(0, dir), dos::kErrNone);
  EXPECT_EQ(dir, "PROG");
  ASSERT_EQ(dos::GetCurrentDir(4, dir), dos::kErrNone);
  EXPECT_EQ(dir, "");
}

}  // namespace
}  // namespace lettrium::common
