// Tests of a text field's end: the blanks typed at the end of the text are kept when the trim
// option is off (search texts), dropped when it is on (the kit's default).
#include "platform/kit/entry_field.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/kit/dialog.h"
#include "tests/support/kit_screen.h"

namespace lettrium::kit {
namespace {

using testing::KitScreen;
namespace keys = screen::keys;

TEST(EntryFieldEnd, TheBlanksTypedAtTheEndStayUnlessTheFieldTrims) {
  struct Case {
    const char* what;
    std::string before;
    const char* typed;
    std::vector<screen::KeyWord> then;
    // The same keys run twice: kept is the value expected with trimming off, trimmed with it on.
    // Only blanks at the end differ; the leading one in " ab" survives both.
    std::string kept, trimmed;
  };
  // The field is 10 wide, and the unused positions after the text are not part of the value: "ab"
  // with End and one Space gives "ab " and not ten characters.
  const Case cases[] = {
      {"a typed blank at the end", "", "re ", {}, "re ", "re"},
      {"only blanks", "", "   ", {}, "   ", ""},
      {"moving past the text types nothing", "", "re", {keys::kRight, keys::kRight}, "re", "re"},
      {"a value's own blanks, left alone", "ab  ", "", {}, "ab  ", "ab"},
      {"a blank typed after the value's end", "ab", "", {keys::kEnd, keys::kSpace}, "ab ", "ab"},
      {"Backspace takes the typed blank back", "", "re ", {keys::kBackspace}, "re", "re"},
      {"Del shortens the text", "", "abc ", {keys::kHome, keys::kDel}, "bc ", "bc"},
      {"Ctrl-Y clears it all", "x  ", "", {0x1519}, "", ""},
      {"a blank inserted inside moves the end", "", "ab ", {keys::kHome, keys::kIns, keys::kSpace}, " ab ", " ab"},
  };
  for (const Case& c : cases) {
    for (const bool trim : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (trim ? " (trimmed)" : " (kept)"));
      KitScreen s;
      Dialog d(Rect{21, 6, 60, 16}, DefaultWindowColours(), DefaultDialogColours(), true);
      d.SetFieldDefaults(trim ? opt::kTrimBlanks : 0);
      // The field writes into this variable, so both passes need a fresh copy of the starting
      // text.
      std::string value = c.before;
      d.AddStringField("", 0, 0, "X", 1, 2, 10, 10, value);
      d.AddButton(10, 2, 8, "O&k", cmd::kAccept, true);
      s.Type(c.typed);
      for (screen::KeyWord k : c.then) s.Keys({k});
      // Tab leaves the field for the button, and Enter there accepts the dialog.
      s.Keys({keys::kTab, keys::kEnter});
      // Without an accept the value says nothing about trimming, so the case stops here.
      ASSERT_EQ(d.Process(), cmd::kAccept);
      EXPECT_EQ(value, trim ? c.trimmed : c.kept);
    }
  }
}

}  // namespace
}  // namespace lettrium::kit
