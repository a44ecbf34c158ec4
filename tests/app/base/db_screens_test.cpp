// The database error box, the status window, Choose Browser, the window look and the
// conference list, on a headless screen.
#include "app/base/db_screens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/colour_set.h"
#include "engine/isam.h"
#include "tests/support/kit_screen.h"

namespace lettrium::app {
namespace {

namespace keys = screen::keys;
using testing::KitScreen;

// Plants a code in the engine's result, from which ShowDatabaseError() without arguments takes it,
// and searches the screen that the queued step answered with Enter.
TEST(DatabaseErrorBox, ShowsTheCodeAndItsText) {
  struct Case {
    std::int16_t code;
    std::string text;
  };
  const Case cases[] = {
      {8100, "Too Many Retries"}, {8101, "Record Modified"}, {8102, "Record Deleted"},
      {8103, "Error Undoing Changes"}, {8108, "Out Of Memory"},
      {10200, engine::IsamErrorMessage(10200)},
      {1234, ""},   // a code without a text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // A new screen for each case, so that Shots() holds this case's box alone and the count of 1
    // below means something.
    KitScreen s;
    // Queued before the call: the box waits for a key, and the step supplies it from inside that
    // wait.
    s.Steps({[](KitScreen& k) { k.Keys({keys::kEnter}); }});
    engine::IsamSetResult(static_cast<engine::IsamCode>(c.code));
    ShowDatabaseError();
    ASSERT_EQ(s.Shots().size(), 1u);
    EXPECT_NE(s.Shots()[0].find(" Isam Error # " + std::to_string(c.code) + " "), std::string::npos) << s.Shots()[0];
    // Searching for an empty string succeeds in any text, so for 1234 the box check would prove
    // nothing; the comparison with DatabaseErrorText below covers that case.
    if (!c.text.empty()) {
      EXPECT_NE(s.Shots()[0].find(c.text), std::string::npos) << s.Shots()[0];
    }
    EXPECT_EQ(DatabaseErrorText(c.code), c.text);
  }
  // The case for 10200 takes its expected text from this same function, so an empty answer would
  // skip the box check and still compare equal. This line rules that out.
  EXPECT_FALSE(engine::IsamErrorMessage(10200).empty());
  // The result is engine state that outlives the test; without this, 1234 would stay set for the
  // next one.
  engine::IsamClearError();
}

// Passes the file and the host's error number along with the code, and looks for the reason word
// by word, since the box wraps its lines and a phrase could be split between two of them.
TEST(DatabaseErrorBox, AccessNotPossibleNamesTheFileAndTheHostsReason) {
  struct Case {
    int dosError;
    std::vector<std::string> words;   // each on one line of the box
  };
  const Case cases[] = {
      {32, {"Sharing", "Violation", "another", "program", "open"}},   // another copy holds it
      {5, {"access", "denied", "written"}},                            // the user may not write it
      {-1, {"Reason:", "not", "known."}},                              // the engine recorded none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dosError);
    KitScreen s;
    s.Steps({[](KitScreen& k) { k.Keys({keys::kEnter}); }});
    engine::IsamClearError();
    engine::IsamSetResult(engine::IsamCode::kAccessUndefined);
    ShowDatabaseError("C:\\MAIL\\NEWS.DAT", c.dosError);
    ASSERT_EQ(s.Shots().size(), 1u);
    const std::string& box = s.Shots()[0];
    EXPECT_NE(box.find(" Isam Error # 10140 "), std::string::npos) << box;
    EXPECT_NE(box.find("Access not possible, undefined error."), std::string::npos) << box;   // the Part's text
    EXPECT_NE(box.find("C:\\MAIL\\NEWS.DAT"), std::string::npos) << box;
    for (const std::string& w : c.words) EXPECT_NE(box.find(w), std::string::npos) << w << "\n" << box;
  }
  engine::IsamClearError();
}

TEST(MessageWindow, SpansItsWidthAroundTheMiddleAndCentresItsText) {
  KitScreen s;
  struct Case {
    int width, left, right;
  };
  // Widths 40 and 60 reach half their size to each side of column 40: 40 - 20 = 20 and 40 + 20 =
  // 60. Width 0 leaves the span to the function, which gives 15 to 66.
  for (const Case c : {Case{40, 20, 60}, Case{0, 15, 66}, Case{60, 10, 70}}) {
    SCOPED_TRACE(c.width);
    std::unique_ptr<kit::RawWindow> w;
    OpenMessageWindow(w, "Working", 2, c.width);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Client().left, c.left);
    EXPECT_EQ(w->Client().right, c.right);
    EXPECT_EQ(w->Client().top, 10);
    EXPECT_EQ(w->Client().bottom, 11);
    // Both edges belong to the window, hence the + 1; 7 is the length of "Working". For 20 to 60
    // this is 20 + (41 - 7) / 2 = 37, and the other two cases also come to 37, the odd cell of 15
    // to 66 being rounded away.
    const int middle = c.left + (c.right - c.left + 1 - 7) / 2;
    EXPECT_EQ(s.Cells(middle, 10, 7), "Working");
    EXPECT_EQ(s.Attr(middle, 10), 0x70);
    CloseMessageWindow(w);
    // Closing empties the caller's pointer as well as clearing the screen, which is what makes the
    // second close below harmless.
    EXPECT_FALSE(w);
    EXPECT_FALSE(s.Contains("Working"));
    CloseMessageWindow(w);   // an empty window is ignored
  }
}

// The answer is 0 for Standard and 1 for Enhanced. Escape also gives 0, so a caller cannot tell a
// cancelled box from a chosen Standard.
TEST(ChooseBrowser, AnswersByButtonAndFallsBackToStandard) {
  struct Case {
    const char* what;
    screen::KeyWord key;
    int want;
  };
  const Case cases[] = {{"Standard", keys::Alt('S'), 0}, {"Enhanced", keys::Alt('E'), 1}, {"Escape", keys::kEsc, 0},
                        {"Enter on the default", keys::kEnter, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KitScreen s;
    const screen::KeyWord key = c.key;
    s.Steps({[key](KitScreen& k) { k.Keys({key}); }});
    EXPECT_EQ(ChooseBrowser(common::MessageBoxColours(), 0, kHelpChooseBrowser), c.want);
    ASSERT_EQ(s.Shots().size(), 1u);
    const std::string& shot = s.Shots()[0];
    EXPECT_NE(shot.find(" Choose Browser "), std::string::npos);
    EXPECT_NE(shot.find("Select the browser you want to use.  The"), std::string::npos);
    EXPECT_NE(shot.find("menu.)"), std::string::npos);
    EXPECT_NE(shot.find("Standard"), std::string::npos);
    EXPECT_NE(shot.find("Enhanced"), std::string::npos);
  }
}

// Finds the close mark by scanning the screen rather than by a fixed position, then clicks it. The
// second step answers Enhanced, so a missed click ends in a wrong result of 1 instead of a box
// left without a key.
TEST(ChooseBrowser, HasTheStandardLookAndItsCloseSpotAnswersStandard) {
  KitScreen s;
  bool clicked = false;
  s.Steps({[&clicked](KitScreen& k) {
             // The close mark of the standard look, on the top frame line.
             for (int row = 1; row <= 25 && !clicked; ++row)
               for (int col = 1; col <= 80; ++col)
                 if (k.Cells(col, row, 3) == "[\u25A0]") {
                   EXPECT_NE(k.Row(row).find(" Choose Browser "), std::string::npos) << k.Row(row);
                   // The mark is three cells wide, so col + 1 is its middle cell.
                   k.Click(col + 1, row);
                   // The break leaves only the column loop; this flag ends the row loop and also
                   // tells the test that the mark was found.
                   clicked = true;
                   break;
                 }
           },
           [](KitScreen& k) { k.Keys({keys::Alt('E')}); }});   // were the click missed
  EXPECT_EQ(ChooseBrowser(common::MessageBoxColours(), 0, kHelpChooseBrowser), 0);
  EXPECT_TRUE(clicked) << s.Shots()[0];
  // A single shot shows that the click closed the box and the fallback step never ran.
  EXPECT_EQ(s.Shots().size(), 1u);
}

TEST(WindowLook, TitleMarksAndScrollBar) {
  KitScreen s;
  // The rectangle is the inside of the window; the frame lies one cell further out, on rows 5 and
  // 16 and columns 10 and 51. The positions checked below are on that frame.
  kit::RawWindow w(kit::Rect{11, 6, 50, 15}, common::BrowserColours().window, true);
  ApplyWindowLook(w, "  Browse  ", common::BrowserColours(), true);
  w.Draw();
  EXPECT_NE(s.Row(5).find(" Browse "), std::string::npos) << s.Row(5);
  EXPECT_EQ(s.Cells(51, 5, 1), "↑");   // the zoom mark
  EXPECT_EQ(s.Cells(51, 16, 1), "┘");  // the resize mark
  EXPECT_TRUE(w.HasShadow());
  EXPECT_TRUE(w.HasScrollBar());
  EXPECT_EQ(w.HotSpotAt(51, 5), kit::hot::kZoom);
  EXPECT_EQ(w.HotSpotAt(51, 16), kit::hot::kResize);
  EXPECT_EQ(w.HotSpotAt(30, 5), kit::hot::kMove);
  w.Erase();

  // Never drawn: the shadow and the hot spots are asked of the window object, not read from the
  // screen.
  kit::RawWindow plain(kit::Rect{11, 6, 50, 15}, common::BrowserColours().window, true);
  ApplyWindowLookPlain(plain, "Plain", common::BrowserColours());
  EXPECT_FALSE(plain.HasShadow());
  EXPECT_EQ(plain.HotSpotAt(51, 5), kit::hot::kNone);
}

// Names compare by character code with case counting: upper case sorts before lower, so "local"
// comes after "Z" and is no duplicate of "Local", while the second "MAIN" is refused.
TEST(ConferenceListTest, SortsByNameAndRefusesDuplicates) {
  // Starts with room for 2 and grows by 5, so accepting five names also exercises the growth.
  auto list = ConferenceListInit(2, 5);
  const char* names[] = {"MAIN", "Local", "MA", "MAIN", "local", "Z"};
  std::vector<bool> added;
  for (const char* n : names) added.push_back(list->Insert({1, n}));
  EXPECT_EQ(added, (std::vector<bool>{true, true, true, false, true, true}));
  std::vector<std::string> order;
  for (std::size_t i = 0; i < list->Count(); ++i) order.push_back(list->At(i).name.Str());
  EXPECT_EQ(order, (std::vector<std::string>{"Local", "MA", "MAIN", "Z", "local"}));
  // A name that is the beginning of another sorts before it.
  EXPECT_EQ(ConferenceList::Compare({0, "MA"}, {0, "MAIN"}), -1);
  EXPECT_EQ(ConferenceList::Compare({0, "b"}, {0, "a"}), 1);
  EXPECT_EQ(ConferenceList::Compare({0, "x"}, {0, "x"}), 0);
  std::size_t at = 0;
  EXPECT_TRUE(list->Search("MAIN", at));
  // Positions count from 0: "Local", "MA", "MAIN".
  EXPECT_EQ(at, 2u);

  // Room for 1 and a growth of 0: the second insert fails for lack of space, though its name is
  // new.
  auto fixed = ConferenceListInit(1, 0);
  EXPECT_TRUE(fixed->Insert({1, "A"}));
  EXPECT_FALSE(fixed->Insert({2, "B"}));   // no room to grow
}

}  // namespace
}  // namespace lettrium::app
