// Tests of the main menu: its place on the screen, the exit question, the Create dialog and the
// Delete item's files.
#include "app/shell/main_menu.h"

#include "app/base/message_base.h"
#include "platform/dos/dos.h"
#include "tests/app/shell/shell_fixture.h"
#include "tests/support/faulty_host_files.h"

namespace lettrium::app::test {
namespace {

using MainMenu = ShellTest;

// The screen column (from 1) of `text` in shot row `row`, counting cells, not bytes; 0 when absent.
int ColumnOf(const KitScreen& screen, std::size_t shot, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    const std::string r = screen.ShotRow(shot, row);
    const std::size_t at = r.find(text);
    if (at == std::string::npos) continue;
    int col = 1;
    for (std::size_t i = 0; i < at; ++i)
      if ((static_cast<unsigned char>(r[i]) & 0xC0) != 0x80) ++col;
    return col;
  }
  return 0;
}

TEST_F(MainMenu, StandsAtColumns16To41WithItsSettingsSubmenuBesideIt) {
  KitScreen screen;
  screen.Steps({Keys({'s'}), Keys({keys::kEsc}), Keys({keys::kEsc}), Keys({'y'})});
  RunMainMenu([] {});
  ASSERT_GE(screen.Shots().size(), 2u);
  // The client spans columns 16 to 41 inside the frame at 15 and 42; the items share a column.
  EXPECT_EQ(ColumnOf(screen, 0, "┌──────── Lettrium ────────┐"), 15) << screen.Shots()[0];
  const int itemCol = ColumnOf(screen, 0, "Create Message Base");
  EXPECT_GT(itemCol, 16);
  for (const char* item : {"Open Message Base", "Delete Message Base", "Settings", "About Lettrium", "Exit Lettrium"})
    EXPECT_EQ(ColumnOf(screen, 0, item), itemCol) << item << "\n" << screen.Shots()[0];
  // The submenu's client starts 27 columns right of the menu's (at 43), its items likewise.
  EXPECT_EQ(ColumnOf(screen, 1, "Network Options"), itemCol + 27) << screen.Shots()[1];
  EXPECT_EQ(ColumnOf(screen, 1, "Defaults"), itemCol + 27) << screen.Shots()[1];
}

TEST_F(MainMenu, NoAtTheExitQuestionComesBackToTheSameItem) {
  KitScreen screen;
  int openRow = 0;
  screen.Steps({Keys({keys::kDown}), Keys({keys::kEsc}), Keys({'n'}),
                [&](KitScreen& s) {
                  // Back on the menu: "Open Message Base" is still the highlighted item.
                  for (int row = 1; row <= 25; ++row)
                    if (s.Row(row).find("Open Message Base") != std::string::npos) openRow = row;
                  s.Keys({keys::kEnter});
                },
                Keys({keys::kEsc}),   // the file dialog that Enter opened
                Keys({'x'}), Keys({'y'})});
  RunMainMenu([] {});
  ASSERT_GE(screen.Shots().size(), 7u);
  const std::string all = AllShots(screen);
  EXPECT_NE(screen.Shots()[2].find("Are you sure you want to exit Lettrium?"), std::string::npos) << screen.Shots()[2];
  EXPECT_NE(screen.Shots()[2].find(" Warning "), std::string::npos);
  EXPECT_GT(openRow, 0);
  // Enter on the highlighted item opened the file dialog: the item was Open.
  EXPECT_NE(screen.Shots()[4].find(" File Open "), std::string::npos) << screen.Shots()[4];
  EXPECT_NE(screen.Shots()[6].find("Are you sure you want to exit Lettrium?"), std::string::npos);
}

TEST_F(MainMenu, ARequestToEndLeavesWithoutTheQuestion) {
  KitScreen screen;
  screen.Steps({[](KitScreen& s) { s.Script().PushTerminate(); }});
  RunMainMenu([] {});   // returns: the loop does not ask a question nobody can answer
  EXPECT_EQ(AllShots(screen).find("Are you sure"), std::string::npos);
}

TEST_F(MainMenu, CreateAsksForANameAndAboutOverwritingOne) {
  Put("OLD.DAT");
  KitScreen screen;
  std::string name;
  bool confirmed = false;
  screen.Steps({[](KitScreen& s) { s.Keys({kit::key::kCtrlY}); s.Type("C:\\old"); s.Keys({keys::kEnter, keys::kEnter}); },
                Keys({'n'}),
                [](KitScreen& s) { s.Keys({kit::key::kCtrlY}); s.Type("c:\\verylongname.txt"); s.Keys({keys::kEnter, keys::kEnter}); }});
  confirmed = AskNewBaseName(name);
  ASSERT_GE(screen.Shots().size(), 3u);
  EXPECT_NE(screen.Shots()[0].find("Database Filename: C:\\UNTITLED.DAT"), std::string::npos) << screen.Shots()[0];
  EXPECT_NE(screen.Shots()[0].find(" Enter Database Filename "), std::string::npos);
  EXPECT_NE(screen.Shots()[1].find("The file C:\\OLD.DAT already exists.  Overwrite?"), std::string::npos)
      << screen.Shots()[1];
  // No: back in the dialog with the expanded name shown and the name field current.
  EXPECT_NE(screen.Shots()[2].find("Database Filename: C:\\OLD.DAT"), std::string::npos) << screen.Shots()[2];
  EXPECT_TRUE(confirmed);
  EXPECT_EQ(name, "C:\\VERYLONG.DAT");   // the name part cut to eight, ".DAT" forced

  // Yes over the existing name confirms it; an empty name and Escape confirm nothing.
  KitScreen again;
  again.Steps({[](KitScreen& s) { s.Keys({kit::key::kCtrlY}); s.Type("C:\\OLD.X"); s.Keys({keys::kEnter, keys::kEnter}); },
               Keys({'y'})});
  EXPECT_TRUE(AskNewBaseName(name));
  EXPECT_EQ(name, "C:\\OLD.DAT");
  KitScreen empty;
  empty.Steps({[](KitScreen& s) { s.Keys({kit::key::kCtrlY, keys::kEnter, keys::kEnter}); }});
  EXPECT_FALSE(AskNewBaseName(name));
  KitScreen escape;
  escape.Steps({Keys({keys::kEsc})});
  EXPECT_FALSE(AskNewBaseName(name));
}

TEST_F(MainMenu, CreateRefusesANameTooLongForADosPath) {
  const std::string typed = "C:\\" + std::string(75, 'D') + "\\BASE";   // 84 characters with ".DAT"
  KitScreen screen;
  std::string name;
  screen.Steps({[&](KitScreen& s) { s.Keys({kit::key::kCtrlY}); s.Type(typed); s.Keys({keys::kEnter, keys::kEnter}); },
                Keys({keys::kEnter}), Keys({keys::kEsc})});
  EXPECT_FALSE(AskNewBaseName(name));
  ASSERT_EQ(screen.Shots().size(), 3u);
  EXPECT_NE(screen.Shots()[1].find("Path not found  Error = 3"), std::string::npos) << screen.Shots()[1];
  EXPECT_NE(screen.Shots()[2].find(" Enter Database Filename "), std::string::npos) << screen.Shots()[2];
  EXPECT_FALSE(Has(std::string(75, 'D')));
}

TEST_F(MainMenu, CreateTakesANameFromTheRootAndRefusesOneItCannotMakeThere) {
  fs::create_directories(dir_.Path() / "mail");
  Put("NOTES.TXT");
  {
    // "/" separates as "\" does: a leading one is the root of the drive.
    KitScreen screen;
    std::string name;
    screen.Steps({[](KitScreen& s) { s.Keys({kit::key::kCtrlY}); s.Type("/mail/walk"); s.Keys({keys::kEnter, keys::kEnter}); }});
    EXPECT_TRUE(AskNewBaseName(name));
    EXPECT_EQ(name, "C:\\MAIL\\WALK.DAT");
  }
  struct Case {
    const char* typed;
    const char* shown;   // the name as the field shows it under the box
    const char* box;
  };
  const Case cases[] = {
      {"/none/walk.dat", "C:\\NONE\\WALK.DAT", "Path not found  Error = 3"},
      {"/notes.txt/walk", "C:\\NOTES.TXT\\WALK.DAT", "Path not found  Error = 3"},   // a file is no directory
      {"q:\\walk", "Q:\\WALK.DAT", "Path not found  Error = 15"},   // a drive that is not mapped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    KitScreen screen;
    std::string name;
    screen.Steps({[&](KitScreen& s) { s.Keys({kit::key::kCtrlY}); s.Type(c.typed); s.Keys({keys::kEnter, keys::kEnter}); },
                  Keys({keys::kEnter}), Keys({keys::kEsc})});
    EXPECT_FALSE(AskNewBaseName(name));
    ASSERT_EQ(screen.Shots().size(), 3u);
    EXPECT_NE(screen.Shots()[1].find(c.box), std::string::npos) << screen.Shots()[1];
    // The box gone, the dialog is still there for another try, the name as it was made.
    EXPECT_NE(screen.Shots()[2].find(std::string("Database Filename: ") + c.shown), std::string::npos)
        << screen.Shots()[2];
    EXPECT_EQ(screen.Shots()[2].find(" Error! "), std::string::npos) << screen.Shots()[2];
  }
  EXPECT_FALSE(Has("none"));
  EXPECT_TRUE(fs::is_empty(dir_.Path() / "mail"));
}

TEST_F(MainMenu, NamesTheEngineWouldChangeAreRefused) {
  struct Case { const char* name; bool usable; };
  const Case cases[] = {{"C:\\MAIL\\BASE.DAT", true}, {"C:\\MY MAIL\\BASE.DAT", false},
                        {"C:\\MAIL\\MY.BASE.DAT", false}, {"C:\\MAIL.OLD\\BASE.DAT", true}};
  for (const Case& c : cases) {
    KitScreen screen;
    screen.Steps({Keys({keys::kEnter})});
    EXPECT_EQ(UsableBaseName(c.name), c.usable) << c.name;
    if (!c.usable) {
      EXPECT_NE(AllShots(screen).find(std::string("The name ") + c.name + " cannot be used for a message base."),
                std::string::npos)
          << AllShots(screen);
    }
  }
}

TEST_F(MainMenu, DeleteErasesABasesFilesUnlessAnotherStationHoldsOne) {
  for (const char* f : {"X.DAT", "X.IX", "X.DIA", "X.SAV", "X.TXT", "X.MSG"}) Put(f);
  {
    KitScreen screen;
    DeleteBaseFiles("C:\\X.TXT");   // not a .DAT: that file alone
  }
  EXPECT_FALSE(Has("X.TXT"));
  EXPECT_TRUE(Has("X.DAT") && Has("X.IX") && Has("X.DIA") && Has("X.SAV"));

  // Another station has the index open: nothing of the base is erased.
  dos::Handle other = 0;
  ASSERT_EQ(dos::Open("C:\\X.IX", dos::kOpenReadWrite | dos::kShareDenyNone, other), dos::kErrNone);
  {
    KitScreen screen;
    screen.Steps({Keys({keys::kEnter})});
    DeleteBaseFiles("C:\\X.DAT");
    EXPECT_NE(AllShots(screen).find("Could not erase the file C:\\X.IX."), std::string::npos) << AllShots(screen);
  }
  EXPECT_TRUE(Has("X.DAT") && Has("X.IX") && Has("X.DIA") && Has("X.SAV"));
  ASSERT_EQ(dos::Close(other), dos::kErrNone);

  // An exclusive open refused for access denied (as a network file system refuses a file
  // another client holds) keeps them all as well: erasing the rest would leave half a base.
  {
    dos::FaultyHostFiles faulty(dos::RealHost(), {{dos::FaultOp::kLock, 1, dos::kErrAccessDenied}});
    dos::ScopedHost use(faulty);
    KitScreen screen;
    screen.Steps({Keys({keys::kEnter})});
    DeleteBaseFiles("C:\\X.DAT");
    EXPECT_TRUE(faulty.Fired());
    EXPECT_NE(AllShots(screen).find("Could not erase the file C:\\X.DAT."), std::string::npos) << AllShots(screen);
  }
  EXPECT_TRUE(Has("X.DAT") && Has("X.IX") && Has("X.DIA") && Has("X.SAV"));

  // Free again: the data file, the index, the journal and a rebuild's leftover go together.
  {
    KitScreen screen;
    DeleteBaseFiles("C:\\X.DAT");
  }
  for (const char* f : {"X.DAT", "X.IX", "X.DIA", "X.SAV"}) EXPECT_FALSE(Has(f)) << f;
  EXPECT_TRUE(Has("X.MSG"));
}

TEST_F(MainMenu, CreateOverABaseWithARebuildLeftoverGivesOneThatOpens) {
  for (const char* f : {"Y.DAT", "Y.IX", "Y.SAV"}) Put(f, "old");
  {
    KitScreen screen;
    MessageBasePtr base = MessageBaseCreate("C:\\Y.DAT");
    ASSERT_TRUE(base) << AllShots(screen);
  }
  EXPECT_FALSE(Has("Y.SAV"));
  KitScreen screen;
  MessageBasePtr base = MessageBaseOpen("C:\\Y.DAT");
  EXPECT_TRUE(base) << AllShots(screen);
}

}  // namespace
}  // namespace lettrium::app::test
