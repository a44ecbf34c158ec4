// Tests of dialogs: buttons, hot keys, clusters, picture fields, validation, the mouse.
#include "platform/kit/dialog.h"

#include <gtest/gtest.h>

#include "tests/support/kit_drag.h"
#include "tests/support/kit_screen.h"

namespace lettrium::kit {
namespace {

using screen::keys::ForChar;
using testing::KitScreen;
namespace keys = screen::keys;

Dialog MakeDialog() { return Dialog(Rect{21, 6, 60, 16}, DefaultWindowColours(), DefaultDialogColours(), true); }

TEST(Dialog, ButtonsEndTheLoopByEnterHotKeyAndClick) {
  struct Case { const char* what; std::function<void(KitScreen&)> input; Command want; };
  const Case cases[] = {
      {"Enter on the first button", [](KitScreen& s) { s.Keys({keys::kEnter}); }, 3},
      {"Tab, then Space", [](KitScreen& s) { s.Keys({keys::kTab, keys::kSpace}); }, 4},
      {"a plain hot letter", [](KitScreen& s) { s.Type("c"); }, 4},
      {"an Alt hot letter", [](KitScreen& s) { s.Keys({keys::Alt('K')}); }, 3},
      {"an Alt hot digit", [](KitScreen& s) { s.Keys({keys::Alt('3')}); }, 200},
      {"Escape", [](KitScreen& s) { s.Keys({keys::kEsc}); }, 4},
      {"a click on Cancel", [](KitScreen& s) { s.Click(20 + 12 + 2, 5 + 10); }, 4},
      {"unknown keys are dropped", [](KitScreen& s) { s.Keys({keys::F(9), 0x0001, keys::kEnter}); }, 3},
  };
  for (const Case& c : cases) {
    KitScreen s;
    Dialog d = MakeDialog();
    d.AddButton(10, 2, 8, "O&k", cmd::kAccept, true);
    d.AddButton(10, 12, 8, "&Cancel", cmd::kQuit, false);
    d.AddButton(10, 22, 8, "LPT&3", 200, false);
    c.input(s);
    EXPECT_EQ(d.Process(), c.want) << c.what;
    EXPECT_EQ(d.LastCommand(), c.want) << c.what;
  }
}

TEST(Dialog, APromptsHotKeyPassesOverAFieldThatCannotBeEntered) {
  // A protected field's prompt and a button share the letter: the button gets it; once the
  // field can be entered, the prompt takes its letter first.
  for (const bool fieldProtected : {true, false}) {
    SCOPED_TRACE(fieldProtected ? "protected field" : "open field");
    KitScreen s;
    Dialog d = MakeDialog();
    std::string value;
    const int field = d.AddStringField("&Date:", 2, 2, "XXXXXXXX", 2, 10, 8, 8, value);
    const int button = d.AddButton(10, 2, 10, "&Delete", 200, false);
    d.SetProtected(field, fieldProtected);
    d.SetCurrentControl(button);
    s.Keys({keys::Alt('D'), keys::kEsc});
    EXPECT_EQ(d.Process(), fieldProtected ? Command{200} : cmd::kQuit);
    EXPECT_EQ(d.CurrentControl(), fieldProtected ? button : field);
  }
}

TEST(Dialog, DrawsButtonsAndClustersAsTheyStand) {
  KitScreen s;
  Dialog d = MakeDialog();
  int mode = 1;
  bool check = true;
  d.AddRadioButtons("&Mode", 1, 2, 2, 2, 14, {"&One", "&Two", "T&hree"}, IntBinding::To(mode));
  d.AddCheckBox(6, 2, 12, "&Flag", check);
  d.AddButton(10, 2, 8, "O&k", cmd::kAccept, true);
  s.Keys({keys::kEsc});
  d.Process();
  // Dialog row r, column c stands at screen row 5 + r, column 20 + c.
  EXPECT_EQ(s.Cells(22, 6, 4), "Mode");
  EXPECT_EQ(s.Cells(22, 7, 9), "( ) One  ");
  EXPECT_EQ(s.Cells(22, 8, 9), "(•) Two  ");
  EXPECT_EQ(s.Cells(22, 11, 8), "[X] Flag");
  EXPECT_EQ(s.Cells(22, 15, 8), "   Ok   ");
  EXPECT_EQ(s.Cells(20, 6, 1), "│");
}

TEST(Dialog, ClustersFollowKeysAndClicksAndEscapePutsValuesBack) {
  struct Case { const char* what; std::function<void(KitScreen&)> input; int mode; bool flag; };
  const Case cases[] = {
      {"Down chooses the next radio button", [](KitScreen& s) { s.Keys({keys::kDown, keys::kEnter}); }, 1, false},
      {"an item's hot key chooses it", [](KitScreen& s) { s.Type("h"); s.Keys({keys::kEnter}); }, 2, false},
      {"Space toggles the check box", [](KitScreen& s) { s.Keys({keys::kTab, keys::kSpace, keys::kEnter}); }, 0, true},
      {"the check box's hot key toggles it", [](KitScreen& s) { s.Keys({keys::Alt('F'), keys::kEnter}); }, 0, true},
      {"a click on an item chooses it", [](KitScreen& s) { s.Click(20 + 4, 5 + 3); s.Keys({keys::kEnter}); }, 1, false},
      {"a click on the check box toggles it", [](KitScreen& s) { s.Click(20 + 2, 5 + 6); s.Keys({keys::kEnter}); }, 0, true},
      {"Escape undoes every change", [](KitScreen& s) { s.Keys({keys::kDown, keys::kTab, keys::kSpace, keys::kEsc}); }, 0, false},
  };
  for (const Case& c : cases) {
    KitScreen s;
    Dialog d = MakeDialog();
    d.SetSelectMode(false);
    std::uint8_t mode = 0;
    bool flag = false;
    d.AddRadioButtons("&Mode", 1, 2, 2, 2, 14, {"&One", "&Two", "T&hree"}, IntBinding::To(mode));
    d.AddCheckBox(6, 2, 12, "&Flag", flag);
    d.AddButton(10, 2, 8, "O&k", cmd::kAccept, true);
    c.input(s);
    d.Process();
    EXPECT_EQ(mode, c.mode) << c.what;
    EXPECT_EQ(flag, c.flag) << c.what;
  }
}

TEST(EntryField, EditsThroughItsPicture) {
  struct Case { const char* picture; int length; const char* typed; std::initializer_list<screen::KeyWord> then; const char* want; };
  const Case cases[] = {
      {"X", 8, "Hello", {}, "Hello"},
      {"!", 8, "abc\x82", {}, "ABC\x90"},              // the country table upper-cases é too
      {"9", 4, "1a2-3", {}, "123"},                    // what does not fit is refused
      {"#", 4, "-1.5", {}, "-1.5"},
      {"A", 4, "a1b", {}, "ab"},
      {"L", 1, "xy", {}, "Y"},
      {"(999) 999", 9, "12345", {}, "(123) 45"},       // literals are stepped over
      {"X", 3, "abcd", {}, "abc"},                     // a full field takes no more
      {"X", 8, "abc", {keys::kLeft, keys::kBackspace}, "ac"},
      {"X", 8, "abc", {keys::kHome, keys::kDel}, "bc"},
      {"X", 8, "abc", {keys::kCtrlLeft, 0x1519}, ""},   // Ctrl-Y clears
  };
  for (const Case& c : cases) {
    KitScreen s;
    Dialog d = MakeDialog();
    d.SetFieldDefaults(opt::kTrimBlanks);
    std::string value;
    d.AddStringField("&Name", 1, 2, c.picture, 1, 10, 20, c.length, value);
    d.AddButton(10, 2, 8, "O&k", cmd::kAccept, true);
    s.Type(c.typed);
    s.Keys(c.then);
    s.Keys({keys::kTab, keys::kEnter});
    ASSERT_EQ(d.Process(), cmd::kAccept) << c.picture << " " << c.typed;
    EXPECT_EQ(value, c.want) << c.picture << " " << c.typed;
  }
}

// Characters typed as characters (01h..1Fh included) go into a text field; a paste goes in
// as text too, and its line ends and Tabs neither move on nor press the default button.
TEST(EntryField, TakesEveryTypedCharacterAndAPasteAsText) {
  struct Case { const char* input; const char* want; int bells; };
  const Case cases[] = {
      {"\u2193\u00b6\u2022\u263a!", "\x19\x14\x07\x01!", 0},
      {"a\x1b[200~b\r\nc\td\x1b[201~e", "abcde", 0},
      {"\x1b[200~\u20ac\x1b[B\x1b[201~\u2014x", "x", 3},   // the euro, a key, the dash
  };
  for (const Case& c : cases) {
    KitScreen s;
    Dialog d = MakeDialog();
    d.SetFieldDefaults(opt::kTrimBlanks);
    std::string value;
    d.AddStringField("&Name", 1, 2, "X", 1, 10, 20, 20, value);
    d.AddButton(10, 2, 8, "O&k", cmd::kAccept, true);
    s.Script().PushInput(c.input);
    s.Keys({keys::kEnter});
    ASSERT_EQ(d.Process(), cmd::kAccept) << c.input;
    EXPECT_EQ(value, c.want) << c.input;
    EXPECT_EQ(s.Script().Bells(), c.bells) << c.input;
  }
  // With a button current, a paste presses nothing (its letters are no hot keys).
  KitScreen s;
  Dialog d = MakeDialog();
  std::string value;
  d.AddButton(8, 2, 8, "&Cancel", cmd::kQuit, false);
  d.AddButton(10, 2, 8, "O&k", cmd::kAccept, true);
  s.Script().PushInput("\x1b[200~ck \r\x1b[201~");
  s.Keys({keys::kTab, keys::kEnter});
  EXPECT_EQ(d.Process(), cmd::kAccept);
  EXPECT_EQ(s.Script().Bells(), 3);   // c, k and the blank; the line end is no key here
}

// A pasted character is text whatever a key table binds its key to; the paste's line end
// is what the table binds it to; after the paste the same key is the command again.
TEST(CommandProcessor, APastedCharacterIsTextWhateverTheTableBinds) {
  KitScreen s;
  CommandProcessor cp;
  cp.AddKey(keys::kSpace, 200);
  cp.AddKey(keys::kPastedLineEnd, cmd::kEnter);
  s.Script().PushInput("\x1b[200~ \r\x1b[201~ ");
  const CommandEvent blank = cp.Next(), end = cp.Next(), typed = cp.Next();
  EXPECT_EQ(blank.command, cmd::kChar);
  EXPECT_TRUE(blank.pasted);
  EXPECT_EQ(end.command, cmd::kEnter);
  EXPECT_EQ(typed.command, 200);
  EXPECT_FALSE(typed.pasted);
}

// A full field keeps its text where it stands while the cursor is after the last position.
TEST(EntryField, AFullFieldDoesNotScrollPastItsEnd) {
  struct Case { const char* picture; int width, length; const char* typed; const char* shown; int cursorCol; };
  const Case cases[] = {
      {"99:99", 5, 5, "1234", "12:34", 14},
      {"9", 8, 8, "12345678", "12345678", 17},
      {"X", 4, 8, "abcdefgh", "efgh", 13},   // longer than its width: it scrolls to the end
      {"X", 8, 8, "abc", "abc     ", 13},
  };
  for (const Case& c : cases) {
    KitScreen s;
    Dialog d = MakeDialog();
    std::string value;
    d.AddStringField("", 0, 0, c.picture, 1, 10, c.width, c.length, value);
    s.Type(c.typed);
    s.Steps({[&](KitScreen& k) {
      EXPECT_EQ(k.Cells(30, 6, c.width), c.shown) << c.picture << " " << c.typed << "\n" << k.Text();
      EXPECT_EQ(k.Script().CursorCol() + 1, 30 + c.cursorCol - 10) << c.picture << " " << c.typed;
      k.Keys({keys::kEsc});
    }});
    d.Process();
  }
}

TEST(EntryField, InsertModeAndTheFirstKeyClearing) {
  KitScreen s;
  Dialog d = MakeDialog();
  std::string a = "world", b = "old";
  d.SetFieldDefaults(opt::kInsert | opt::kTrimBlanks);
  d.AddStringField("", 0, 0, "X", 1, 2, 12, 12, a);
  d.SetFieldDefaults(opt::kClearFirst | opt::kTrimBlanks);
  d.AddStringField("", 0, 0, "X", 2, 2, 10, 10, b);
  s.Type("hello ");
  s.Keys({keys::kTab});
  s.Type("new");
  s.Keys({keys::kEnter});
  d.Process();
  EXPECT_EQ(a, "hello world");
  EXPECT_EQ(b, "new");
}

// A field that refuses the text "bad", as a validated field of the program does.
class PickyField final : public EntryField {
 public:
  PickyField(std::string& v) : EntryField(3, 2, 5, 5, "X"), v_(v) {}
  std::string ToText() const override { std::string t = v_; t.resize(5, ' '); return t; }
  void FromText(const std::string& t) override { v_ = t.substr(0, t.find(' ')); }
  FieldCheck Validate(const std::string& t) const override {
    return t.rfind("bad", 0) == 0 ? FieldCheck{7001, "Invalid thing"} : FieldCheck{};
  }

 private:
  std::string& v_;
};

TEST(EntryField, ARefusedValueKeepsTheCursorInTheField) {
  KitScreen s;
  Dialog d = MakeDialog();
  std::vector<std::pair<int, std::string>> reported;
  d.SetErrorProc([&](int code, std::string_view msg) { reported.emplace_back(code, std::string(msg)); });
  d.SetFieldDefaults(0);
  std::string v;
  const int field = d.AddField("", 0, 0, std::make_unique<PickyField>(v));
  d.AddButton(10, 2, 8, "O&k", cmd::kAccept, true);
  s.Type("bad");
  s.Keys({keys::kTab, keys::kEnter});          // refused twice: Tab and the accept
  s.Keys({keys::kHome});
  s.Type("goo");
  s.Keys({keys::kEnter});
  EXPECT_EQ(d.Process(), cmd::kAccept);
  EXPECT_EQ(v, "goo");
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0], (std::pair<int, std::string>{7001, "Invalid thing"}));
  EXPECT_EQ(d.CurrentControl(), field);
}

TEST(Dialog, SelectModeTurnsEnterIntoNextField) {
  KitScreen s;
  Dialog d = MakeDialog();
  d.SetSelectMode(true);
  std::string a, b;
  d.AddStringField("", 0, 0, "X", 1, 2, 10, 10, a);
  d.AddStringField("", 0, 0, "X", 2, 2, 10, 10, b);
  d.AddButton(10, 2, 8, "O&k", cmd::kAccept, true);
  s.Type("one");
  s.Keys({keys::kEnter});
  s.Type("two");
  s.Keys({keys::kEnter, keys::kEnter});
  EXPECT_EQ(d.Process(), cmd::kAccept);
  EXPECT_EQ(a, "one");
  EXPECT_EQ(b, "two");
}

TEST(Dialog, MoveBarDragsAndCloseSpotQuitsAndOtherSpotsReportTheirCode) {
  KitScreen s;
  Dialog d = MakeDialog();
  d.AddHotSpot(Rect{1, 1, 42, 1}, hot::kMove);
  d.AddHotSpot(Rect{3, 1, 3, 1}, hot::kClose);
  d.AddHotSpot(Rect{40, 1, 40, 1}, 255);
  d.AddButton(10, 2, 8, "O&k", cmd::kAccept, true);
  // Drag the top line from column 30 to column 35, row 5 to row 8.
  s.Script().PushMouse({screen::MouseAction::kPress, screen::kLeftButton, 1, false, 4, 29});
  s.Script().PushMouse({screen::MouseAction::kMove, screen::kLeftButton, 1, false, 7, 34});
  s.Script().PushMouse({screen::MouseAction::kRelease, screen::kLeftButton, 0, false, 7, 34});
  s.Click(24 + 40, 8);   // the code-255 spot at its new place (frame left is column 25)
  EXPECT_EQ(d.Process(), cmd::kMouseSel);
  EXPECT_EQ(d.LastHotSpot(), 255);
  EXPECT_EQ(d.Client(), (Rect{26, 9, 65, 19}));
  s.Click(24 + 3, 8);
  EXPECT_EQ(d.Process(), cmd::kQuit);
  EXPECT_EQ(d.LastHotSpot(), hot::kClose);
}

TEST(Dialog, HookSeesEveryCommandAndCanEndTheLoop) {
  class Hooked final : public Dialog {
   public:
    Hooked() : Dialog(Rect{21, 6, 60, 16}, DefaultWindowColours(), DefaultDialogColours(), true) {}
    std::vector<Command> seen;

   protected:
    void CommandHook(Command c) override {
      seen.push_back(c);
      if (c == 245) EndProcess(245);
    }
  };
  KitScreen s;
  Hooked d;
  d.Commands().AddKey(keys::kUp, 245);
  d.AddButton(10, 2, 8, "O&k", cmd::kAccept, true);
  s.Keys({keys::kDown, keys::kUp});
  EXPECT_EQ(d.Process(), 245);
  EXPECT_EQ(d.seen, (std::vector<Command>{cmd::kDown, 245}));
}

TEST(Dialog, F1CallsTheHelpProcedureWithTheTopic) {
  KitScreen s;
  int topic = -1;
  SetHelpProc([&](int t) { topic = t; });
  Dialog d = MakeDialog();
  d.AddButton(10, 2, 8, "O&k", cmd::kAccept, true, 12);
  s.Keys({keys::F(1), keys::kEsc});
  d.Process();
  SetHelpProc(nullptr);
  EXPECT_EQ(topic, 12);
}

TEST(Dialog, ZoomAndResizeSpotsChangeItsSizeUnlessItsLayoutCannotFollow) {
  class Fixed final : public Dialog {
   public:
    using Dialog::Dialog;
    bool Resizable() const override { return false; }
  };
  for (const bool resizable : {true, false}) {
    SCOPED_TRACE(resizable ? "resizable" : "fixed layout");
    KitScreen s;
    const Rect at{21, 6, 60, 16};   // frame 20..61, 5..17: 42 by 13
    std::unique_ptr<Dialog> d = resizable
        ? std::make_unique<Dialog>(at, DefaultWindowColours(), DefaultDialogColours(), true)
        : std::make_unique<Fixed>(at, DefaultWindowColours(), DefaultDialogColours(), true);
    d->AddHotSpot(Rect{41, 1, 41, 1}, hot::kZoom);
    d->AddHotSpot(Rect{42, 13, 42, 13}, hot::kResize);
    d->AddButton(10, 2, 8, "O&k", cmd::kAccept, true);
    d->AddCentredText(1, "Title");
    s.Click(60, 5);
    if (!resizable) {
      EXPECT_EQ(d->Process(), cmd::kMouseSel);
      EXPECT_EQ(d->LastHotSpot(), hot::kZoom);
      EXPECT_EQ(d->Client(), at);
      continue;
    }
    s.Keys({keys::kEsc});
    EXPECT_EQ(d->Process(), cmd::kQuit);
    EXPECT_EQ(d->Client(), (Rect{2, 2, 79, 24}));
    EXPECT_EQ(s.Cells(2, 2, 78), std::string(36, ' ') + "Title" + std::string(37, ' '));   // centred anew, once
    // Then the corner dragged far up and left: the button's row and columns stay.
    testing::PushDrag(s, {80, 25}, {{40, 12}, {3, 3}});
    s.Keys({keys::kEnter});
    EXPECT_EQ(d->Process(), cmd::kAccept);
    EXPECT_EQ(d->FrameRect(), (Rect{1, 1, 11, 12}));
    EXPECT_NE(s.Row(11).find("Ok"), std::string::npos) << s.Row(11);
    EXPECT_FALSE(d->MoveResize(Rect{2, 2, 10, 10}));   // the button's row would go
  }
}

}  // namespace
}  // namespace lettrium::kit
