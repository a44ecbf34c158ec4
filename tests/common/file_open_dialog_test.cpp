// Tests of directory lists and the file-open dialog on a real temporary tree.
#include "common/file_open_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "platform/dos/dos.h"
#include "tests/support/kit_screen.h"
#include "tests/support/scratch_dir.h"

namespace lettrium::common {
namespace {

using testing::KitScreen;
namespace fs = std::filesystem;
namespace keys = screen::keys;

// C: holds MAIL\A.QWK, MAIL\b.qwk, MAIL\NOTES.TXT and MAIL\SUB\C.QWK; D: holds X.QWK.
class FileOpen : public ::testing::Test {
 protected:
  // Two scratch directories serve as the drives C: and D:. The name b.qwk is in small letters on
  // purpose: the tests below check where its case is kept and where it is not.
  void SetUp() override {
    ASSERT_TRUE(c_.Ok() && d_.Ok());
    fs::create_directories(c_.Path() / "MAIL" / "SUB");
    for (const char* f : {"MAIL/A.QWK", "MAIL/b.qwk", "MAIL/NOTES.TXT", "MAIL/SUB/C.QWK"}) std::ofstream(c_.Path() / f) << "x";
    std::ofstream(d_.Path() / "X.QWK") << "x";
    ASSERT_EQ(dos::ConfigureDrives("C=" + c_.Path().string() + ";D=" + d_.Path().string()), dos::kErrNone);
  }
  // Runs before c_ and d_ are destroyed, so the drive mapping, which the fixture does not hold
  // itself, is changed while the directories it names still exist.
  void TearDown() override { (void)dos::ConfigureDrives(""); }

  // Items count from 1, as SetCurrent does in the tests. The texts come back with the blank that
  // the list puts on either side of a name.
  static std::vector<std::string> Items(const kit::DirView& v) {
    std::vector<std::string> out;
    for (int i = 1; i <= v.ItemCount(); ++i) out.push_back(v.ItemText(i));
    return out;
  }

  testing::ScratchDir c_, d_;
};

TEST_F(FileOpen, DirectoryListsFilterChangeDirectoryAndDrive) {
  kit::DirView files(9, 15), dirs(9, 15);
  // SetPath turns the path into capitals, while the names read from the directory keep their own
  // case: the mask becomes *.QW? but b.qwk stays as it is.
  files.SetPath("c:\\mail\\*.qw?", dos::kAttrArchive);
  EXPECT_EQ(files.Read(), 0);
  EXPECT_EQ(files.Path(), "C:\\MAIL\\*.QW?");
  EXPECT_EQ(Items(files), (std::vector<std::string>{" A.QWK ", " b.qwk "}));   // the mask ignores case
  dirs.SetPath("C:\\MAIL\\*.QW?", dos::kAttrDirectory);
  dirs.Read();
  // The order matters to the steps below, which pick by number: the parent first, then the
  // subdirectories, then the drives. The files of MAIL are not among them.
  EXPECT_EQ(Items(dirs), (std::vector<std::string>{" ..\\ ", " SUB\\ ", " [-C-] ", " [-D-] "}));

  dirs.SetCurrent(2);
  ASSERT_TRUE(dirs.EnterCurrent());
  // Entering a directory changes the path but keeps the mask, so the path can be handed on to the
  // file list as it is.
  EXPECT_EQ(dirs.Path(), "C:\\MAIL\\SUB\\*.QW?");
  dirs.SetCurrent(1);
  ASSERT_TRUE(dirs.EnterCurrent());    // ".." goes back up
  EXPECT_EQ(dirs.Path(), "C:\\MAIL\\*.QW?");
  // Item 4 is [-D-] in the list of MAIL. The list of SUB has no subdirectory and would have only
  // three items.
  dirs.SetCurrent(4);
  ASSERT_TRUE(dirs.EnterCurrent());    // drive D:
  EXPECT_EQ(dirs.Path(), "D:\\*.QW?");
  files.SetPath(dirs.Path(), dos::kAttrArchive);
  files.Read();
  EXPECT_EQ(Items(files), (std::vector<std::string>{" X.QWK "}));

  // A directory that is not there: an empty list that stays usable.
  files.SetPath("C:\\NOWHERE\\*.*", dos::kAttrArchive);
  EXPECT_NE(files.Read(), 0);
  EXPECT_EQ(files.ItemCount(), 0);
  EXPECT_FALSE(files.EnterCurrent());
}

TEST_F(FileOpen, DirectoryListsSayWhyTheyAreEmptyOrShort) {
  struct Case {
    const char* path;
    std::uint8_t kind;
    std::size_t memory;
    int read, items;
    const char* message;
  };
  // A memory of 0 sets no limit of zero, as the first row still lists two files. MAIL holds three
  // files, so room for three entries is just enough, while room for two gives code 8 and keeps the
  // two that fitted. A mask that matches nothing is no error: Read gives 0 and only the message
  // tells.
  const Case cases[] = {
      {"C:\\MAIL\\*.QW?", dos::kAttrArchive, 0, 0, 2, ""},
      {"C:\\MAIL\\*.ZZZ", dos::kAttrArchive, 0, 0, 0, "No matching files"},
      {"C:\\MAIL\\SUB\\*.ZZZ", dos::kAttrDirectory, 0, 0, 3, ""},   // "..", C: and D: are always there
      {"C:\\NOWHERE\\*.*", dos::kAttrArchive, 0, 3, 0, "Path not found"},
      {"C:\\MAIL\\*.*", dos::kAttrArchive, 2 * kit::DirView::kEntryBytes, 8, 2, "Too many files"},
      {"C:\\MAIL\\*.*", dos::kAttrArchive, 3 * kit::DirView::kEntryBytes, 0, 3, ""},
      {"C:\\MAIL\\*.*", dos::kAttrDirectory, 3 * kit::DirView::kEntryBytes, 8, 3, "Too many files"},  // 2 drives + 1
  };
  for (const Case& c : cases) {
    kit::DirView v(9, 15, c.memory);
    v.SetPath(c.path, c.kind);
    EXPECT_EQ(v.Read(), c.read) << c.path;
    EXPECT_EQ(v.ItemCount(), c.items) << c.path;
    EXPECT_EQ(v.Message(), c.message) << c.path;
  }
  // In the dialog an empty list shows its word on its first row.
  KitScreen s;
  std::string rows;
  // DlgPickFile does not return until the dialog ends, so the screen has to be read from a step
  // that runs meanwhile, and the step must send Escape itself. The 17 characters of the message do
  // not fit the 15 columns, hence the two rows.
  s.Steps({[&](KitScreen& k) { rows = k.Cells(19, 12, 15) + "|" + k.Cells(19, 13, 15); k.Keys({keys::kEsc}); }});
  EXPECT_EQ(DlgPickFile(" File Open ", "C:\\MAIL\\*.ZZZ", ScreenColours(), false, 0), "");
  EXPECT_EQ(rows, " No matching   | files         ") << s.ShotRow(0, 12);
}

TEST_F(FileOpen, ADirectoryTooLargeForTheListIsRefusedWithItsMessage) {
  // More files than the dialog's list has room for. A DirView by itself keeps the entries that
  // fitted, but the dialog does not open on such a part of a directory: it shows the message and
  // returns no name.
  for (int i = 0; i < 1100; ++i) std::ofstream(c_.Path() / "MAIL" / ("F" + std::to_string(i) + ".DAT")) << "";
  KitScreen s;
  std::string shown;
  s.Steps({[&](KitScreen& k) { shown = k.Text(); k.Keys({keys::kEnter}); }});
  EXPECT_EQ(DlgPickFile(" File Open ", "C:\\MAIL\\*.DAT", ScreenColours(), false, 0), "");
  EXPECT_NE(shown.find("Error initializing dialog box: Too many files!"), std::string::npos) << shown;
}

TEST_F(FileOpen, PickFileReturnsTheFullPathOrNothing) {
  struct Case {
    const char* what;
    std::function<void(KitScreen&)> input;
    std::string want;
  };
  // The input is queued before the dialog starts. Typing without an Alt key first goes to the name
  // field, so the focus begins there. A directory or a mask followed by Enter does not end the
  // dialog but fills the lists anew; Alt+F and Enter then take the first file. Typed names come
  // back in capitals, b.qwk as B.QWK.
  const Case cases[] = {
      {"Enter on a listed file", [](KitScreen& s) { s.Keys({keys::Alt('F'), keys::kEnter}); }, "C:\\MAIL\\A.QWK"},
      {"a typed name with its extension", [](KitScreen& s) { s.Type("b.qwk"); s.Keys({keys::kEnter}); }, "C:\\MAIL\\B.QWK"},
      {"a subdirectory's name shows its files",
       [](KitScreen& s) { s.Type("sub"); s.Keys({keys::kEnter, keys::Alt('F'), keys::kEnter}); }, "C:\\MAIL\\SUB\\C.QWK"},
      {"a new mask re-reads the lists",
       [](KitScreen& s) { s.Type("*.TXT"); s.Keys({keys::kEnter, keys::Alt('F'), keys::kEnter}); }, "C:\\MAIL\\NOTES.TXT"},
      // A leading separator, "/" as well as "\\", is the root of the Directory field's drive.
      {"a name from the root with slashes", [](KitScreen& s) { s.Type("/mail/b.qwk"); s.Keys({keys::kEnter}); },
       "C:\\MAIL\\B.QWK"},
      {"a name from the root with backslashes", [](KitScreen& s) { s.Type("\\mail\\b.qwk"); s.Keys({keys::kEnter}); },
       "C:\\MAIL\\B.QWK"},
      {"a relative name with a slash", [](KitScreen& s) { s.Type("sub/c.qwk"); s.Keys({keys::kEnter}); },
       "C:\\MAIL\\SUB\\C.QWK"},
      {"a directory from the root with slashes shows its files",
       [](KitScreen& s) { s.Type("/mail/sub/"); s.Keys({keys::kEnter, keys::Alt('F'), keys::kEnter}); },
       "C:\\MAIL\\SUB\\C.QWK"},
      {"the root of another current drive",
       [](KitScreen& s) { s.Keys({keys::Alt('D'), keys::kDown, keys::kDown, keys::kDown, keys::kEnter, keys::Alt('N')});
                          s.Type("/x.qwk"); s.Keys({keys::kEnter}); }, "D:\\X.QWK"},
      {"the drive list reaches D:",
       [](KitScreen& s) { s.Keys({keys::Alt('D'), keys::kDown, keys::kDown, keys::kDown, keys::kEnter,
                                  keys::Alt('F'), keys::kEnter}); }, "D:\\X.QWK"},
      {"the close mark", [](KitScreen& s) { s.Click(20, 5); }, ""},   // frame 17..64 by 5..21
  };
  for (const Case& c : cases) {
    KitScreen s;
    c.input(s);
    EXPECT_EQ(DlgPickFile(" File Open ", "C:\\MAIL\\*.QW?", ScreenColours(), false, 0), c.want) << c.what;
    EXPECT_FALSE(s.Script().Starved()) << c.what;
  }
}

TEST_F(FileOpen, ANameThatNamesNoFileIsRefusedWithTheListsWordsAndTheDialogStays) {
  struct Case {
    std::string typed;
    std::string box;
  };
  const Case cases[] = {
      {"none.qwk", "File not found  Error = 2"},
      {"/none/b.qwk", "Path not found  Error = 3"},   // from the root, not joined to the directory
      {"a", "File not found  Error = 2"},             // the mask's extension makes it a wildcard
      {" ", "File not found  Error = 2"},             // no name at all
      {"~", "File not found  Error = 2"},
      {"~/a.qwk", "Path not found  Error = 3"},
      {"nul.qwk", "File not found  Error = 2"},       // a device is no file to open
      {"q:\\x.qwk", "Path not found  Error = 15"},    // a drive that is not mapped
      {std::string(68, 'a') + ".qwk", "Path not found  Error = 3"},   // 80 characters after the directory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("typed \"" + c.typed + "\"");
    KitScreen s;
    std::string box, after;
    // Each step sees the screen that the keys of the step before it led to: the first enters the
    // name, the second reads the error box and closes it, the third reads what is left and leaves
    // by Escape. The empty result comes from that Escape, not from the refusal.
    s.Steps({[&](KitScreen& k) { k.Type(c.typed); k.Keys({keys::kEnter}); },
             [&](KitScreen& k) { box = k.Text(); k.Keys({keys::kEnter}); },
             [&](KitScreen& k) { after = k.Text(); k.Keys({keys::kEsc}); }});
    EXPECT_EQ(DlgPickFile(" File Open ", "C:\\MAIL\\*.QW?", ScreenColours(), false, 0), "");
    EXPECT_NE(box.find(c.box), std::string::npos) << box;
    EXPECT_NE(after.find(" File Open "), std::string::npos) << after;   // the dialog is still there
    EXPECT_EQ(after.find(" Error! "), std::string::npos) << after;
    EXPECT_FALSE(s.Script().Starved());
  }
}

TEST_F(FileOpen, ANewFileIsRefusedWhereItsDirectoryIsMissingOrItsPathTooLong) {
  struct Case {
    std::string path;
    dos::DosError refusal;
  };
  const Case cases[] = {
      {"C:\\NEW.DAT", dos::kErrNone},                       // the root
      {"C:\\MAIL\\SUB\\NEW.DAT", dos::kErrNone},
      {"C:\\MAIL\\SUB\\C.QWK", dos::kErrNone},              // there already: the caller asks
      {"C:\\NONE\\NEW.DAT", dos::kErrPathNotFound},
      {"C:\\MAIL\\NOTES.TXT\\NEW.DAT", dos::kErrPathNotFound},   // a file is no directory
      {"Q:\\NEW.DAT", dos::kErrInvalidDrive},
      {"C:\\MAIL\\" + std::string(67, 'A') + ".DAT", dos::kErrNone},              // 79 characters
      {"C:\\MAIL\\" + std::string(68, 'A') + ".DAT", dos::kErrPathNotFound},      // 80
  };
  // The check is on the directory and the length, not on the file itself, so an existing C.QWK is
  // accepted. The limit lies between 8 + 67 + 4 = 79 characters, accepted, and 8 + 68 + 4 = 80,
  // refused.
  for (const Case& c : cases) EXPECT_EQ(NewFileRefusal(c.path), c.refusal) << c.path;
}

TEST_F(FileOpen, TheNameFieldFollowsTheHighlight) {
  KitScreen s;
  std::vector<std::string> names;
  const auto nameRow = [&s] { return s.Cells(30, 7, 12); };   // the field: client 17..63 by 6..20
  // Every step notes the field first and sends its keys after, so the three entries show the
  // start, the second file and the second directory.
  s.Steps({[&](KitScreen& k) { names.push_back(nameRow()); k.Keys({keys::Alt('F'), keys::kDown}); },
           [&](KitScreen& k) { names.push_back(nameRow()); k.Keys({keys::Alt('D'), keys::kDown}); },
           [&](KitScreen& k) { names.push_back(nameRow()); k.Keys({keys::kEsc}); }});
  EXPECT_EQ(DlgPickFile(" File Open ", "C:\\MAIL\\*.QW?", ScreenColours(), false, 0), "");
  // The field starts with the mask, takes a file's name as it is listed, and for a directory puts
  // its name before the mask, so that Enter would list that directory. The blanks fill the 12
  // columns read by nameRow.
  EXPECT_EQ(names, (std::vector<std::string>{"*.QW?       ", "b.qwk       ", "SUB\\*.QW?   "}));
  EXPECT_NE(s.Shots()[0].find("C:\\MAIL\\"), std::string::npos);   // the Directory field
  // The lists side by side, each with its scroll bar: the slider on the first item.
  EXPECT_NE(s.ShotRow(0, 12).find("│  A.QWK         ▲   ..\\           ▲"), std::string::npos) << s.ShotRow(0, 12);
  EXPECT_NE(s.ShotRow(0, 13).find(" b.qwk         ▓   SUB\\          ▓"), std::string::npos) << s.ShotRow(0, 13);
}

}  // namespace
}  // namespace lettrium::common
