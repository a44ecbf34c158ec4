// Tests of the scrolling command window.
#include "platform/kit/command_window.h"

#include <gtest/gtest.h>

#include "tests/support/kit_drag.h"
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

TEST(CommandWindow, ResizeAndZoomShowAsManyLinesAsItHasRowsAndPutBackWhatItUncovers) {
  KitScreen s;
  testing::Backdrop();
  const testing::Picture before = testing::TakePicture(s);
  Numbered w;                                          // frame 10..31, 5..16
  w.AddHotSpot(Rect{21, 1, 21, 1}, hot::kZoom);
  w.AddHotSpot(Rect{22, 12, 22, 12}, hot::kResize);
  w.ScrollTo(91);                                      // the last page

  // Five rows and fourteen columns more: the first line follows the end of the text.
  testing::PushDrag(s, {31, 16}, {{40, 18}, {45, 21}});
  s.Keys({keys::kEsc});
  EXPECT_EQ(w.Process(), cmd::kQuit);
  EXPECT_EQ(w.Client(), (Rect{11, 6, 44, 20}));
  EXPECT_EQ(w.TopLine(), 86);
  EXPECT_EQ(s.Cells(11, 6, 34), (w.LineText(86) + "      "));
  EXPECT_EQ(s.Cells(11, 20, 34), (w.LineText(100) + "     "));
  EXPECT_EQ(s.Cells(45, 19, 1), "▓");                  // the bar stands on the new right edge
  EXPECT_EQ(w.HotSpotAt(44, 5), hot::kZoom);

  // Zoomed and back: the same lines at the same place.
  s.Click(44, 5);
  s.Keys({keys::kEsc});
  EXPECT_EQ(w.Process(), cmd::kQuit);
  EXPECT_EQ(w.Client(), (Rect{2, 2, 79, 24}));
  EXPECT_EQ(s.Cells(2, 2, 10), "line 78...");          // 23 rows end with line 100
  s.Click(79, 1);
  s.Keys({keys::kEsc});
  EXPECT_EQ(w.Process(), cmd::kQuit);
  EXPECT_EQ(w.Client(), (Rect{11, 6, 44, 20}));
  EXPECT_EQ(w.TopLine(), 78);

  // Smaller than it started: the backdrop it uncovers comes back cell for cell.
  testing::PushDrag(s, {45, 21}, {{20, 8}});
  s.Keys({keys::kEsc});
  EXPECT_EQ(w.Process(), cmd::kQuit);
  EXPECT_EQ(w.FrameRect(), (Rect{10, 5, 20, 8}));
  EXPECT_EQ(s.Cells(11, 6, 9), "line 78..");
  EXPECT_EQ(testing::Changes(before, testing::TakePicture(s), w.FrameRect()), "");
  w.Erase();
  EXPECT_EQ(testing::Changes(before, testing::TakePicture(s)), "");
}

}  // namespace
}  // namespace lettrium::kit
