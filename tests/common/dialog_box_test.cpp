// Tests of the library's dialog box: its look, the standard buttons, the validated fields,
// Up and Down between fields, clusters.
#include "common/dialog_box.h"

#include <gtest/gtest.h>

#include "common/colour_set.h"
#include "common/message_boxes.h"
#include "common/raw_windows.h"
#include "platform/heap/heap.h"
#include "platform/kit/date_time.h"
#include "platform/rtl/run_error.h"
#include "tests/support/kit_screen.h"

namespace lettrium::common {
namespace {

using testing::KitScreen;
namespace keys = screen::keys;
// Empties the field, so that typed text replaces the old value instead of mixing with it.
constexpr screen::KeyWord kCtrlY = 0x1519;

// A shot that was never taken counts as not holding the text.
bool ShotHas(const KitScreen& s, std::size_t shot, std::string_view text) {
  return shot < s.Shots().size() && s.Shots()[shot].find(text) != std::string::npos;
}

// One pass through a dialog with each kind of field. Enter moves on to the next field, and a
// refused value opens an error box that waits for input of its own, so every refusal costs one
// extra step and one extra shot.
TEST(DlgBox, EditsEveryFieldKindThroughItsPicture) {
  KitScreen s;
  std::uint16_t delay = 5;
  bool log = false;
  std::int32_t date = kit::kBadDate, time = 0;
  std::string name;
  std::uint8_t mode = 0;
  bool fast = false;
  auto dlg = DlgBoxInit(14, 50, ScreenColours(), " Settings ");
  ASSERT_TRUE(dlg);
  DlgAddWordField("&Delay:", 2, 2, "999", 2, 12, 3, 0, 0, 999, delay, *dlg);
  DlgAddYesNoField("&Log:", 3, 2, "!", 3, 12, 5, 0, log, *dlg);
  // Both limits are 0, which means any valid date is taken, but not a blank one; the same goes for
  // the time field below.
  DlgAddDateField("D&ate:", 4, 2, "mm-dd-yy", 4, 12, 8, 0, 0, 0, date, *dlg);
  DlgAddTimeField("&Time:", 5, 2, "hh:mm", 5, 12, 5, 0, 0, 0, time, *dlg);
  dlg->AddStringField("&Name:", 6, 2, "!", 6, 12, 10, 10, name);
  // The binding stores the index of the chosen button, counted from 0.
  dlg->AddRadioButtons("&Mode", 8, 2, 9, 3, 16, {"&25 lines", "&50 lines"}, kit::IntBinding::To(mode));
  bool* fastPtr = &fast;
  dlg->AddCheckBox(9, 30, 10, "&Fast", *fastPtr);
  DlgAddStdButtons(*dlg, 0);
  ASSERT_FALSE(DlgFailedToCreate(*dlg));
  // The first step gives 12 for the delay and Y for the log, then is refused at 02-30-94, a day
  // that does not exist. The third corrects the date and is refused at 24:60. The fifth overtypes
  // the time from its start, enters the name, takes the second radio button with Down, ticks the
  // check box with Space and accepts with Alt+K.
  s.Steps({
      [](KitScreen& k) { k.Keys({kCtrlY}); k.Type("12"); k.Keys({keys::kEnter}); k.Type("y");
                         k.Keys({keys::kEnter}); k.Type("023094"); k.Keys({keys::kEnter}); },
      [](KitScreen& k) { k.Keys({keys::kEnter}); },                       // closes "Invalid date"
      [](KitScreen& k) { k.Keys({kCtrlY}); k.Type("022894"); k.Keys({keys::kEnter}); k.Type("2460");
                         k.Keys({keys::kEnter}); },
      [](KitScreen& k) { k.Keys({keys::kEnter}); },                       // closes "Invalid time"
      [](KitScreen& k) { k.Keys({keys::kHome}); k.Type("2359"); k.Keys({keys::kEnter}); k.Type("smith");
                         k.Keys({keys::kEnter, keys::kDown, keys::kTab, keys::kSpace, keys::Alt('K')}); },
  });
  EXPECT_EQ(dlg->Process(), dlgcmd::kAccept);
  // Client column c is screen column 15 + c: the number stands right-aligned in "999" at 12.
  EXPECT_NE(s.ShotRow(0, 7).find("│ Delay:      5    "), std::string::npos);
  // Shots 1 and 3 are the screens that the two closing Enters saw, with the error box still open.
  EXPECT_TRUE(ShotHas(s, 1, "Invalid date  Error = 7001"));
  EXPECT_TRUE(ShotHas(s, 3, "Invalid time  Error = 7001"));
  EXPECT_EQ(delay, 12);
  EXPECT_TRUE(log);
  EXPECT_EQ(date, kit::DmyToDate(28, 2, 1994));
  // Times are seconds since midnight: 82800 + 3540 = 86340 for 23:59.
  EXPECT_EQ(time, 23 * 3600 + 59 * 60);
  // The "!" picture turns the typed small letters into capitals.
  EXPECT_EQ(name, "SMITH");
  EXPECT_EQ(mode, 1);
  EXPECT_TRUE(fast);
}

// Pins down how the two limits are read. Equal limits switch the range check off, leaving only
// what the type can hold. For dates and times, a maximum of 0 below the minimum also allows a
// blank field. Otherwise the value must lie between the limits, and a blank word is refused as no
// number.
TEST(DlgBox, FieldAddersCheckTheirRanges) {
  enum Kind { kWord, kDate, kTime };
  struct Case {
    const char* what;
    Kind kind;
    std::int32_t min, max;
    const char* typed;
    const char* message;   // "" when the value is taken
  };
  // The year is typed with two digits: 063000 is accepted within these limits, so 00 stands for
  // 2000, while 010101 falls outside them.
  const std::int32_t y2000 = kit::DmyToDate(1, 1, 2000), end2000 = kit::DmyToDate(31, 12, 2000);
  const Case cases[] = {
      {"a word with min = max takes 65535", kWord, 0, 0, "65535", ""},
      {"a word with min = max refuses 65536", kWord, 0, 0, "65536", "Value not in valid range  Error = 7002"},
      {"a word below its range", kWord, 1, 9999, "0", "Value not in valid range  Error = 7002"},
      {"a blank word", kWord, 1, 9999, "", "Invalid number  Error = 7001"},
      {"any date when min = max", kDate, 0, 0, "123199", ""},
      {"no blank date when min = max", kDate, 0, 0, "", "Invalid date  Error = 7001"},
      {"a blank date when max = 0", kDate, 5, 0, "", ""},
      {"any valid date when max = 0", kDate, 5, 0, "010101", ""},
      {"a date outside its range", kDate, y2000, end2000, "010101", "Value not in valid range  Error = 7002"},
      {"a date inside its range", kDate, y2000, end2000, "063000", ""},
      {"midnight when min = max", kTime, 0, 0, "0000", ""},
      {"23:59 when min = max", kTime, 0, 0, "2359", ""},
      {"a time outside its range", kTime, 3600, 7200, "0300", "Value not in valid range  Error = 7002"},
      {"a blank time when max = 0", kTime, 5, 0, "", ""},
  };
  for (const Case& c : cases) {
    KitScreen s;
    // Start values that differ from what is typed, so that a write into the variables after a
    // refusal would show.
    std::uint16_t word = 7;
    std::int32_t value = 3;
    auto dlg = DlgBoxInit(8, 40, ScreenColours(), "");
    ASSERT_TRUE(dlg);
    if (c.kind == kWord)
      DlgAddWordField("&Value:", 2, 2, "99999", 2, 12, 5, 0, static_cast<std::uint16_t>(c.min),
                      static_cast<std::uint16_t>(c.max), word, *dlg);
    if (c.kind == kDate) DlgAddDateField("&Value:", 2, 2, "mm-dd-yy", 2, 12, 8, 0, c.min, c.max, value, *dlg);
    if (c.kind == kTime) DlgAddTimeField("&Value:", 2, 2, "hh:mm", 2, 12, 5, 0, c.min, c.max, value, *dlg);
    DlgAddStdButtons(*dlg, 0);
    const std::string typed = c.typed;
    // For a good value Alt+K ends the dialog and the second step is never reached. For a bad one
    // the error box waits instead: the second step closes it with Enter, then leaves the dialog
    // with Escape.
    s.Steps({[typed](KitScreen& k) { k.Keys({kCtrlY}); k.Type(typed); k.Keys({keys::Alt('K')}); },
             [](KitScreen& k) { k.Keys({keys::kEnter, keys::kEsc}); }});
    const kit::Command got = dlg->Process();
    if (*c.message == '\0') {
      EXPECT_EQ(got, dlgcmd::kAccept) << c.what;
    } else {
      // Escape, not Alt+K, ended the dialog, so the refused value never got through.
      EXPECT_EQ(got, dlgcmd::kQuit) << c.what;
      EXPECT_TRUE(ShotHas(s, 1, c.message)) << c.what;
      EXPECT_EQ(word, 7) << c.what;   // a dialog left by Escape leaves the variables alone
      EXPECT_EQ(value, 3) << c.what;
    }
  }
}

// At 21 columns the call shows a message and adds neither button, rather than only the one that
// fits; at 22 both are there.
TEST(DlgBox, StandardButtonsNeedTwentyTwoColumns) {
  KitScreen s;
  auto narrow = DlgBoxInit(6, 21, ScreenColours(), "");
  ASSERT_TRUE(narrow);
  // Set up before the call, because the message box waits for its Enter inside DlgAddStdButtons.
  s.Steps({[](KitScreen& k) { k.Keys({keys::kEnter}); }});
  DlgAddStdButtons(*narrow, 0);
  EXPECT_EQ(narrow->ControlCount(), 0);
  // The message wraps in its box, so its two rows are looked for separately.
  EXPECT_TRUE(ShotHas(s, 0, "Dialog box is not wide enough to display both standard push"));
  EXPECT_TRUE(ShotHas(s, 0, "buttons."));

  auto wide = DlgBoxInit(6, 22, ScreenColours(), "");
  ASSERT_TRUE(wide);
  DlgAddStdButtons(*wide, 0);
  ASSERT_EQ(wide->ControlCount(), 2);
  EXPECT_EQ(wide->ControlAt(0).Col(), 2);
  EXPECT_EQ(wide->ControlAt(1).Col(), 13);
  // The row before the last of the dialog's six.
  EXPECT_EQ(wide->ControlAt(0).Row(), 5);
}

// Client column c is screen column 25 + c here, and client row r is screen row 9 + r.
TEST(DlgBox, DrawsTheStandardFrameSeparatorsCloseMarkAndBrackets) {
  KitScreen s;
  auto dlg = DlgBoxInit(6, 30, ScreenColours(), " Look ");
  ASSERT_TRUE(dlg);
  std::string text = "ab";
  dlg->AddStringField("", 0, 0, "X", 2, 5, 6, 6, text);
  // The brackets take the columns just outside the field. The field fills screen columns 30 to 35,
  // so they stand at 29 and 36, and the label must leave room for the left one.
  DlgSetFieldBrackets(*dlg, '[', ']');
  DlgDrawSeparator(*dlg, 4, dlg->Colours());
  DlgApplyStdStyle(*dlg, 0);
  s.Keys({keys::kEsc});
  // The checks below read the screen itself, not a shot: Process has returned, but the dialog
  // stays drawn as long as dlg lives.
  dlg->Process();
  // Client 26..55 by 10..15 (centred); the frame one outside.
  EXPECT_EQ(s.Row(9).substr(24), "┌─[■]──────── Look ────────────┐");
  EXPECT_EQ(s.Cells(25, 11, 12), "│   [ab    ]");
  EXPECT_EQ(s.Cells(25, 13, 3), "├──");   // the dialog's row 4
  EXPECT_EQ(s.Cells(54, 13, 3), "──┤");
  const ColorSetRec& c = ScreenColours();
  // The frame has two pairs: the top and left edges use the frame pair, the right and bottom edges
  // the shade pair. The separator's right end follows the edge it meets.
  EXPECT_EQ(s.Attr(25, 9), c.frame.colour);     // top-left corner
  EXPECT_EQ(s.Attr(25, 12), c.frame.colour);    // left edge
  EXPECT_EQ(s.Attr(25, 16), c.frame.colour);    // bottom-left corner, drawn again in the frame pair
  EXPECT_EQ(s.Attr(30, 16), c.shade.colour);    // bottom edge
  EXPECT_EQ(s.Attr(56, 12), c.shade.colour);    // right edge
  EXPECT_EQ(s.Attr(56, 13), c.shade.colour);    // the separator's right end
  EXPECT_EQ(s.Attr(28, 9), c.closeMark.colour);
}

// The marks share the frame with its lines: the zoom arrow sits just left of the top right corner,
// the scroll bar fills the right edge from row 10 to row 15, and the resize mark replaces the
// bottom right corner.
TEST(DlgBox, OptionsPutScrollBarZoomAndResizeMarksOnTheStandardFrame) {
  KitScreen s;
  auto dlg = DlgBoxInit(6, 30, ScreenColours(), "");
  ASSERT_TRUE(dlg);
  DlgApplyOptions(*dlg, " Opts ", dlg->Colours(), false, 0, true, true, true, true, true, true);
  s.Keys({keys::kEsc});
  dlg->Process();
  // Frame 25..56 by 9..16: the scroll bar stands on the right edge over its shaded side line.
  EXPECT_EQ(s.Row(9).substr(24), "┌─[■]──────── Opts ───────────↑┐");
  EXPECT_EQ(s.Cells(56, 10, 1), "▲");
  EXPECT_EQ(s.Cells(56, 11, 1), "▓");   // the slider at the start of the range
  EXPECT_EQ(s.Cells(56, 13, 1), "░");
  EXPECT_EQ(s.Cells(56, 15, 1), "▼");
  EXPECT_EQ(s.Cells(56, 16, 1), "≡");   // the resize mark
  EXPECT_EQ(s.Cells(25, 16, 3), "└──");
}

// Moves the dialog first and closes it afterwards, which shows that the close mark travels along
// with the frame.
TEST(DlgBox, TheStandardStyleClosesByItsCloseMarkAndMovesByItsTopLine) {
  KitScreen s;
  auto dlg = DlgBoxInit(6, 30, ScreenColours(), " Look ");
  ASSERT_TRUE(dlg);
  DlgAddStdButtons(*dlg, 0);
  DlgApplyStdStyle(*dlg, 0);
  // The close mark lies on the move bar; the mark wins where they meet.
  s.Script().PushMouse({screen::MouseAction::kPress, screen::kLeftButton, 1, false, 8, 40});
  // These raw events count rows and columns from 0, while Click counts from 1. The drag from 8 to
  // 10 therefore takes the top line from screen row 9 to row 11.
  s.Script().PushMouse({screen::MouseAction::kRelease, screen::kLeftButton, 0, false, 10, 40});
  s.Click(28 + 0, 11);   // the close mark, two rows lower now: frame 25..56 by 11..18
  EXPECT_EQ(dlg->Process(), dlgcmd::kQuit);
  EXPECT_EQ(dlg->LastHotSpot(), kit::hot::kClose);
  // The client top was 10 before the drag of two rows.
  EXPECT_EQ(dlg->Client().top, 12);
}

// The least a dialog needs for moving with Up and Down: it inherits the constructors, so that
// DlgBoxInitAs can build it, and hands its commands to the library's routine.
class UpDownDialog final : public DlgBox {
 public:
  using DlgBox::DlgBox;

 protected:
  void CommandHook(kit::Command c) override { DlgProcessUpDown(*this, c); }
};

TEST(DlgBox, UpAndDownMoveBetweenFields) {
  KitScreen s;
  auto made = DlgBoxInitAs<UpDownDialog>(8, 40, ScreenColours(), "");
  ASSERT_TRUE(made);
  UpDownDialog& dlg = *made;
  // Needed along with the hook: this turns the keys into the commands that the hook then handles.
  DlgBindUpDownKeys(dlg.Commands());
  std::string a, b;
  dlg.AddStringField("", 0, 0, "X", 2, 2, 10, 10, a);
  dlg.AddStringField("", 0, 0, "X", 3, 2, 10, 10, b);
  DlgAddStdButtons(dlg, 0);
  // Down goes to the second field before anything is typed, and Up returns to the first. If the
  // keys did nothing, both words would land in the first field.
  s.Keys({keys::kDown});
  s.Type("two");
  s.Keys({keys::kUp});
  s.Type("one");
  s.Keys({keys::Alt('K')});
  EXPECT_EQ(dlg.Process(), dlgcmd::kAccept);
  EXPECT_EQ(a, "one");
  EXPECT_EQ(b, "two");
}

}  // namespace
}  // namespace lettrium::common

namespace lettrium::common {
namespace {

// What the field holds at the start, how the open list is answered, and what the field and the
// list's current item (counted from 1) must be afterwards.
struct DropDownCase { const char* what; std::string start; KitScreen::Step pick; std::string want; int current; };

// The list opens on the item that equals the field's text. An empty field opens it on item 1, and
// text without a match leaves the item the list already had.
TEST(DlgEntryField, DropDownOpensOnTheMatchingItemAndFillsTheField) {
  const DropDownCase cases[] = {
      {"an empty field opens on item 1", "", [](KitScreen& k) { k.Keys({keys::kEnter}); }, "Apple", 1},
      {"a match ignores case and blanks", "  cherry ", [](KitScreen& k) { k.Keys({keys::kEnter}); }, "Cherry", 3},
      {"no match keeps the list's item", "Kiwi", [](KitScreen& k) { k.Keys({keys::kEnter}); }, "Banana", 2},
      {"Escape keeps the field", "Kiwi", [](KitScreen& k) { k.Keys({keys::kEsc}); }, "Kiwi", 2},
  };
  for (const DropDownCase& c : cases) {
    KitScreen s;
    auto dlg = DlgBoxInit(10, 40, ScreenColours(), "");
    ASSERT_TRUE(dlg);
    dlg->Commands().AddKey(screen::keys::F(2), dlgcmd::kDropDown);
    std::string value = c.start;
    auto list = std::make_unique<kit::PickList>(kit::Rect{2, 2, 13, 4}, ScreenColours().window, false);
    list->View().SetItems({"Apple", "Banana", "Cherry"});
    // Starts on the middle item, so that opening on the first, on a match or on the kept item
    // gives three different results.
    list->View().SetCurrent(2);
    auto field = std::make_unique<DlgEntryField>(2, 10, 12, 12, "X", value, std::move(list), 9, 2);
    // The reference is taken before the field is moved into the dialog. Only the ownership moves,
    // so it stays valid while the dialog lives.
    DlgEntryField& f = *field;
    int before = 0, after = 0;
    // The hooks run once each around one opening of the list, also when Escape leaves it without a
    // choice.
    f.SetHooks([&](DlgEntryField&, DlgBox&) { ++before; }, [&](DlgEntryField&, DlgBox&) { ++after; });
    dlg->AddField("&Fruit:", 2, 2, std::move(field));
    DlgAddStdButtons(*dlg, 0);
    std::string listTop;
    // The list's top row is read inside the second step, while the list is still open, and before
    // the pick closes it.
    s.Steps({[](KitScreen& k) { k.Keys({screen::keys::F(2)}); },
             [&listTop, pick = c.pick](KitScreen& k) { listTop = k.Cells(30, 10, 12); pick(k); },
             [](KitScreen& k) { k.Keys({keys::Alt('K')}); }});
    EXPECT_EQ(dlg->Process(), dlgcmd::kAccept) << c.what;
    EXPECT_EQ(value, c.want) << c.what;
    EXPECT_EQ(f.List().View().Current(), c.current) << c.what;
    EXPECT_EQ(listTop, "Apple       ") << c.what;   // the list at the dialog's left + 9, top + 2
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
  }
}

// The topic comes from the field the list belongs to, not from the list, which has none set here.
TEST(DlgEntryField, F1InTheOpenListAsksAboutItsField) {
  KitScreen s;
  auto dlg = DlgBoxInit(10, 40, ScreenColours(), "");
  ASSERT_TRUE(dlg);
  dlg->Commands().AddKey(screen::keys::F(2), dlgcmd::kDropDown);
  std::string value;
  auto list = std::make_unique<kit::PickList>(kit::Rect{2, 2, 13, 4}, ScreenColours().window, false);
  list->View().SetItems({"Apple", "Banana"});
  auto field = std::make_unique<DlgEntryField>(2, 10, 12, 12, "X", value, std::move(list), 9, 2);
  DlgEntryField& f = *field;
  dlg->AddField("&Fruit:", 2, 2, std::move(field));
  f.SetHelpTopic(41);
  DlgAddStdButtons(*dlg, 0);
  std::vector<int> asked;
  // The procedure is global and holds a reference to the local vector, so it has to be taken out
  // again before this test returns.
  kit::SetHelpProc([&](int topic) { asked.push_back(topic); });
  // The first Escape closes only the list; the dialog needs a second one.
  s.Steps({[](KitScreen& k) { k.Keys({screen::keys::F(2)}); },
           [](KitScreen& k) { k.Keys({kit::key::kF1, keys::kEsc}); },
           [](KitScreen& k) { k.Keys({keys::kEsc}); }});
  dlg->Process();
  kit::SetHelpProc(nullptr);
  EXPECT_EQ(asked, std::vector<int>{41});
}

// No key is bound to the drop-down command here, so the click is the only thing that can open the
// list. It opens on item 1 for the empty field, and Down then reaches Banana.
TEST(DlgEntryField, AClickOnTheButtonOpensTheList) {
  KitScreen s;
  auto dlg = DlgBoxInit(10, 40, ScreenColours(), "");
  ASSERT_TRUE(dlg);
  std::string value;
  auto list = std::make_unique<kit::PickList>(kit::Rect{2, 2, 13, 4}, ScreenColours().window, false);
  list->View().SetItems({"Apple", "Banana", "Cherry"});
  dlg->AddField("&Fruit:", 2, 2, std::make_unique<DlgEntryField>(2, 10, 12, 12, "X", value, std::move(list), 9, 2));
  DlgAddStdButtons(*dlg, 0);
  // Client 21..60 by 8..17: the field at columns 30..41 of row 9, its button at 42..44.
  s.Steps({[](KitScreen& k) { k.Click(43, 9); },
           [](KitScreen& k) { k.Keys({keys::kDown, keys::kEnter}); },
           [](KitScreen& k) { k.Keys({keys::Alt('K')}); }});
  EXPECT_EQ(dlg->Process(), dlgcmd::kAccept);
  EXPECT_EQ(value, "Banana");
  // The inside adds up to the dialog's width: 9 for the label and its blanks, 12 for the field, 3
  // for the button and 16 blanks make 40.
  EXPECT_EQ(s.ShotRow(0, 9).substr(19), "│ Fruit:  " + std::string(12, ' ') + "▐▼▌" + std::string(16, ' ') + "│");
}

}  // namespace
}  // namespace lettrium::common

namespace lettrium::common {
namespace {

// The screen decides between the colour and the mono half of a pair, and the flavour decides which
// pair the separator takes. The close mark keeps its own pair in both flavours.
TEST(DlgBox, MonochromeScreensAndTheInstallerUseTheirOwnAttributes) {
  struct Case { bool colours; Flavour flavour; std::uint8_t separator, closeMark; };
  ColorSetRec c = ScreenColours();
  c.window[kit::WinColour::kHeader] = {0x1C, 0x07};   // apart from the frame pair
  const Case cases[] = {
      {true, Flavour::kProgram, c.frame.colour, c.closeMark.colour},
      {false, Flavour::kProgram, c.frame.mono, c.closeMark.mono},
      {true, Flavour::kInstaller, c.window[kit::WinColour::kHeader].colour, c.closeMark.colour},   // header colours
  };
  for (const Case& k : cases) {
    KitScreen s(25, k.colours);
    // The flavour is global to the library, so it is set back to the program's as soon as the
    // dialog is drawn.
    SetLibraryFlavour(k.flavour);
    auto dlg = DlgBoxInit(6, 30, c, "");
    ASSERT_TRUE(dlg);
    DlgDrawSeparator(*dlg, 2, c);
    DlgStdCloseMark(*dlg);
    // Drawn without Process, so no input has to be scripted.
    dlg->Draw();
    SetLibraryFlavour(Flavour::kProgram);
    // Dialog row 2 is screen row 11, and column 30 lies well inside the separator.
    EXPECT_EQ(s.Attr(30, 11), k.separator) << k.colours << static_cast<int>(k.flavour);
    EXPECT_EQ(s.Attr(28, 9), k.closeMark) << k.colours << static_cast<int>(k.flavour);
  }
}

}  // namespace
}  // namespace lettrium::common

namespace lettrium::common {
namespace {

TEST(DlgBox, WindowsThatTheHeapCannotHoldAreReportedNotShown) {
  KitScreen s;
  {
    // Room for a message box's buffers, not for a big dialog's.
    heap::ScopedBudget budget(4000);
    // The error box still fits the budget and waits for this Enter before DlgBoxInit returns null.
    s.Steps({[](KitScreen& k) { k.Keys({keys::kEnter}); }});
    EXPECT_EQ(DlgBoxInit(20, 70, ScreenColours(), " Big "), nullptr);
    ASSERT_EQ(s.Shots().size(), 1u);
    EXPECT_NE(s.Shots()[0].find("Could not create dialog box.  Error: 8"), std::string::npos);
  }
  {
    // No room at all: the question gets the safe answer, the raw window ends the program.
    heap::ScopedBudget budget(0);
    // No box can be shown, so no step is scripted. The call reports No as the answer, and code
    // that deletes only on Yes leaves everything as it is.
    EXPECT_TRUE(DlgAnsweredNo(" Warning! ", "Delete everything?"));
    // RunProgram turns the end of the program into a returned exit code, so the test goes on and
    // can check for 1.
    EXPECT_EQ(rtl::RunProgram([] { DlgCreateRawWindow(kit::Rect{10, 5, 40, 8}, 0x70, true, ScreenColours()); }), 1);
  }
}

}  // namespace
}  // namespace lettrium::common
