// Tests of the scrolling command window.
#include "platform/kit/command_window.h"

#include <gtest/gtest.h>

#include "tests/support/kit_screen.h"

namespace lettrium::kit {
namespace {

using testing::KitScreen;
namespace keys = screen::keys;

// 100 numbered lines, 30 characters long, in a window of 10 rows by 20 columns.
class Numbered final : public CommandWindow {
 public:
  Numbered() : CommandWindow(Rect{11, 6, 30, 15}, DefaultWindowColours()) {}
  int LineCount() const override { return 100; }
  std::string LineText(int line) const override { return "line " + std::to_string(line) + std::string(20, '.') + "|"; }
  int LongestLine() const override { return 30; }
  int letters = 0;

 protected:
  bool HandleCommand(const CommandEvent& ev) override {
    if (ev.command != cmd::kChar) return false;
    ++letters;
    return true;
  }
};

TEST(CommandWindow, ScrollsByLinePageAndSideways) {
  struct Case { std::vector<screen::KeyWord> keys; int top, offset; const char* firstRow; };
  const Case cases[] = {
      {{keys::kDown, keys::kDown}, 3, 0, "line 3.............."},
      {{keys::kPgDn, keys::kPgDn}, 21, 0, "line 21............."},
      {{keys::kEnd, keys::kDown}, 91, 0, "line 91............."},
      {{keys::kUp, keys::kPgUp}, 1, 0, "line 1.............."},
      {{keys::kRight, keys::kRight}, 1, 2, "ne 1................"},
      {{keys::kRight, keys::kRight, keys::kRight, keys::kRight, keys::kRight, keys::kRight, keys::kRight,
        keys::kRight, keys::kRight, keys::kRight, keys::kRight, keys::kRight}, 1, 10, "................|   "},   // stops at 30 - 20
  };
  for (const Case& c : cases) {
    KitScreen s;
    Numbered w;
    for (screen::KeyWord k : c.keys) s.Keys({k});
    s.Type("ab");   // the descendant takes letters
    s.Keys({keys::kEsc});
    EXPECT_EQ(w.Process(), cmd::kQuit);
    EXPECT_EQ(w.TopLine(), c.top);
    EXPECT_EQ(w.HOffset(), c.offset);
    EXPECT_EQ(w.letters, 2);
    EXPECT_EQ(s.Cells(11, 6, 20), c.firstRow);
  }
}

TEST(CommandWindow, EndsOnSelectAndOnItsExitCommands) {
  KitScreen s;
  Numbered w;
  w.Commands().AddKey(keys::F(5), 210);
  w.AddExitCommand(210);
  s.Keys({keys::F(5)});
  EXPECT_EQ(w.Process(), 210);
  s.Keys({keys::kEnter});
  EXPECT_EQ(w.Process(), cmd::kAccept);
  EXPECT_TRUE(w.IsShown());
}

}  // namespace
}  // namespace lettrium::kit
