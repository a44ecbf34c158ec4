// tests/app/import/driver_test.cpp: the import as the user drives its dialogs: the temporary
// directory, cancelling, the selection and criteria checks, duplicates across imports, and a
// packet named relative to the current directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/state/program_state.h"
#include "app/import/qwk_import.h"
#include "app/state/settings.h"
#include "platform/dos/dos.h"
#include "platform/kit/keys.h"
#include "tests/app/import/import_fixture.h"

namespace lettrium::app::test {
namespace {

namespace fs = std::filesystem;
using lettrium::testing::KitScreen;
namespace key = kit::key;

class Driver : public ImportFixture {};

TEST_F(Driver, TakesTheNextFreeTemporaryNameAndCancellingLeavesNothing) {
  const std::string packet = MakePacket("P.QWK", "--seed 31 --messages 40");
  // TEMP0001 is another import's, running: its lock file is locked.
  fs::create_directory(scratch_.Path() / "TEMP0001");
  dos::Handle other = 0;
  ASSERT_EQ(dos::Create(dosDir_ + "TEMP0001\\TEMPLOCK.$$$", 0, other), dos::kErrNone);
  ASSERT_EQ(dos::LockRegion(other, 0, 1), dos::kErrNone);
  for (const char* where : {"conferences", "criteria"}) {
    SCOPED_TRACE(std::string("cancelled at the ") + where);
    KitScreen screen;
    bool tempInUse = false;
    std::vector<KitScreen::Step> steps;
    steps.push_back([&](KitScreen& s) {
      tempInUse = fs::is_directory(scratch_.Path() / "TEMP0002") &&
                  fs::exists(scratch_.Path() / "TEMP0002" / "MESSAGES.DAT");
      s.Keys({std::string(where) == "conferences" ? key::kEsc : key::Alt('A')});
      if (std::string(where) == "criteria") s.Keys({key::Alt('K')});
    });
    steps.push_back([](KitScreen& s) { s.Keys({key::kEsc}); });
    screen.Steps(steps);
    EXPECT_FALSE(ImportDriverInit(*base_, packet));
    EXPECT_TRUE(tempInUse);
    EXPECT_EQ(TempDirs(), std::vector<std::string>{"TEMP0001"});
    EXPECT_EQ(base_->RecordCount(), 0);
    EXPECT_EQ(screen.Shots().size(), std::string(where) == "conferences" ? 1u : 2u);
  }
  (void)dos::Close(other);
}

TEST_F(Driver, SelectionAndCriteriaSayWhatIsMissingAndKeepTheDialogOpen) {
  PacketCopy copy;
  const std::string packet = MakePacket("P.QWK", "--seed 32 --messages 200", &copy);
  std::size_t want = 0;
  for (const ExpectedMessage& m : copy.messages) {
    std::string to = m.to.substr(0, 25);
    for (char& ch : to) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    while (!to.empty() && to.back() == ' ') to.pop_back();
    want += to == "BOB";
  }
  ASSERT_GT(want, 0u);
  KitScreen screen;
  screen.Steps({
      [](KitScreen& s) { s.Keys({key::Alt('K')}); },                 // nothing marked
      [](KitScreen& s) { s.Keys({key::kEnter}); },                    // the box
      [](KitScreen& s) { s.Keys({key::Alt('A')}); },                  // &All
      [](KitScreen& s) { s.Keys({key::Alt('K')}); },                  // O&k
      [](KitScreen& s) { s.Keys({key::Alt('S'), key::Alt('K')}); },   // Import Selected, nothing ticked
      [](KitScreen& s) { s.Keys({key::kEnter}); },
      // To #2 ticked (its hot key ticks it), its name left empty.
      [](KitScreen& s) { s.Keys({key::Alt('O'), key::Alt('K')}); },
      [](KitScreen& s) { s.Keys({key::kEnter}); },
      // The cursor is in To #2's name now: what is typed goes there.
      [](KitScreen& s) {
        s.Type("bob");
        s.Keys({key::Alt('K')});
      },
      [](KitScreen& s) { s.Keys({key::kEnter}); },
  });
  EXPECT_TRUE(ImportDriverInit(*base_, packet));
  const std::vector<std::string>& shots = screen.Shots();
  ASSERT_EQ(shots.size(), 10u) << screen.Text();
  EXPECT_NE(shots[1].find("No conferences have been selected!"), std::string::npos) << shots[1];
  EXPECT_NE(shots[2].find("Select Conference(s):"), std::string::npos) << shots[2];
  // Every conference marked: a right-pointing triangle before each.
  EXPECT_NE(shots[3].find("\xE2\x96\xBA" "CHAT"), std::string::npos) << shots[3];
  EXPECT_NE(shots[3].find("\xE2\x96\xBA" "Sysop Corner"), std::string::npos) << shots[3];
  EXPECT_EQ(shots[2].find("\xE2\x96\xBA"), std::string::npos) << shots[2];
  EXPECT_NE(shots[5].find("Search criteria has not been entered."), std::string::npos) << shots[5];
  EXPECT_NE(shots[7].find("The \"To #2\" field has been selected, but a name has not been"),
            std::string::npos) << shots[7];
  EXPECT_NE(shots[8].find("Import Criteria"), std::string::npos) << shots[8];
  EXPECT_NE(shots[9].find(std::to_string(want) + " records were added to the database."), std::string::npos) << shots[9];
  EXPECT_EQ(base_->RecordCount(), static_cast<std::int32_t>(want));
}

TEST_F(Driver, TheConferenceListStandsInARaisedFrameWithItsScrollBarOnTheRightEdge) {
  const std::string packet = MakePacket("P.QWK", "--seed 34 --messages 60");
  Program().settings->colors = MainColours();   // the program's own colours, edges apart
  KitScreen screen;
  std::pair<int, int> at;
  std::uint8_t current = 0;
  screen.Steps({
      [&](KitScreen& s) {
        // The prompt stands on the frame's top line; the ten rows of twenty columns below it.
        const std::string prompt = "Select Conference(s):";
        int col = 0, row = 0;
        for (int r = 1; r <= 25 && row == 0; ++r) {
          for (int c = 1; c + 20 <= 80; ++c) {
            if (s.Cells(c, r, 21) == prompt) {
              col = c;
              row = r;
              break;
            }
          }
        }
        ASSERT_GT(row, 0) << s.Text();
        EXPECT_EQ(s.Cells(col - 1, row, 1), "\u250C") << s.Text();
        for (int r = row + 1; r <= row + 10; ++r) EXPECT_EQ(s.Cells(col - 1, r, 1), "\u2502") << r << "\n" << s.Text();
        std::string bottom = "\u2514";
        for (int i = 0; i < 20; ++i) bottom += "\u2500";
        EXPECT_EQ(s.Cells(col - 1, row + 11, 22), bottom + "\u2518") << s.Text();
        EXPECT_EQ(s.Cells(col + 20, row + 1, 1), "\u25B2") << s.Text();
        EXPECT_EQ(s.Cells(col + 20, row + 10, 1), "\u25BC") << s.Text();
        EXPECT_EQ(s.Cells(col, row + 1, 5), " CHAT");
        // Top and left edges lit, bottom and right edges shaded, as the dialog's own frame.
        EXPECT_EQ(s.Attr(col - 1, row + 5), s.Attr(col - 1, row + 11));
        EXPECT_NE(s.Attr(col - 1, row + 5), s.Attr(col + 5, row + 11));
        // A click on the frame beside the third item leaves the first one current.
        current = s.Attr(col, row + 1);
        EXPECT_NE(current, s.Attr(col, row + 3));
        s.Click(col - 1, row + 3);
        at = {col, row};
      },
      [&](KitScreen& s) {
        EXPECT_EQ(s.Attr(at.first, at.second + 1), current);
        EXPECT_NE(s.Attr(at.first, at.second + 3), current);
        s.Keys({key::kEsc});
      },
  });
  EXPECT_FALSE(ImportDriverInit(*base_, packet));
  ASSERT_EQ(screen.Shots().size(), 2u) << screen.Text();
  EXPECT_TRUE(TempDirs().empty());
}

TEST_F(Driver, DuplicatesAreAskedAgainInEveryImport) {
  const std::string packet = MakePacket("P.QWK", "--seed 33 --messages 25");
  const auto import = [&](std::vector<KitScreen::Step> answers) {
    KitScreen screen;
    std::vector<KitScreen::Step> steps = {[](KitScreen& s) { s.Keys({key::Alt('A'), key::Alt('K')}); },
                                          [](KitScreen& s) { s.Keys({key::Alt('K')}); }};
    steps.insert(steps.end(), answers.begin(), answers.end());
    steps.push_back([](KitScreen& s) { s.Keys({key::kEnter}); });
    screen.Steps(steps);
    EXPECT_TRUE(ImportDriverInit(*base_, packet));
    return screen.Shots();
  };
  // A packet named relative to the current directory (the program directory here).
  std::vector<std::string> shots = [&] {
    KitScreen screen;
    screen.Steps({[](KitScreen& s) { s.Keys({key::Alt('A'), key::Alt('K')}); },
                  [](KitScreen& s) { s.Keys({key::Alt('K')}); }, [](KitScreen& s) { s.Keys({key::kEnter}); }});
    EXPECT_TRUE(ImportDriverInit(*base_, "p.qwk"));
    return screen.Shots();
  }();
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_NE(shots[2].find("25 records were added to the database."), std::string::npos) << shots[2];

  // Again: the first duplicate asks; No A&ll skips it and every later one.
  shots = import({[](KitScreen& s) { s.Keys({key::Alt('L')}); }});
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_NE(shots[2].find("Warning!"), std::string::npos) << shots[2];
  EXPECT_NE(shots[3].find("0 records were added to the database."), std::string::npos) << shots[3];
  EXPECT_EQ(base_->RecordCount(), 25);

  // And again: the question comes back (the answer held for one import only); Yes &All.
  shots = import({[](KitScreen& s) { s.Keys({key::Alt('A')}); }});
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_NE(shots[2].find("Warning!"), std::string::npos) << shots[2];
  EXPECT_NE(shots[3].find("25 records were added to the database."), std::string::npos) << shots[3];
  EXPECT_EQ(ReopenAndCheck(), 50);
  EXPECT_TRUE(TempDirs().empty());
}

// The activity log on a device whose every write fails (/dev/full): the import goes on to its
// count box, removes its temporary directory, and the program stays where it was.
TEST_F(Driver, ALogThatCannotBeWrittenStopsNoImport) {
  const std::string packet = MakePacket("P.QWK", "--seed 34 --messages 15");
  Program().settings->useActivityLog = true;
  Program().settings->logFileName = "C:\\DEV\\FULL";
  KitScreen screen;
  screen.Steps({[](KitScreen& s) { s.Keys({key::Alt('A'), key::Alt('K')}); },
                [](KitScreen& s) { s.Keys({key::Alt('K')}); }, [](KitScreen& s) { s.Keys({key::kEnter}); }});
  EXPECT_TRUE(ImportDriverInit(*base_, packet));
  ASSERT_EQ(screen.Shots().size(), 3u);
  EXPECT_NE(screen.Shots()[2].find("15 records were added to the database."), std::string::npos) << screen.Shots()[2];
  EXPECT_EQ(base_->RecordCount(), 15);
  EXPECT_TRUE(TempDirs().empty());
}

}  // namespace
}  // namespace lettrium::app::test
