// Tests of the memo editor inside a dialog: wrapping, editing keys, line blocks, the buffer
// limit, read-only mode and the program's own key bindings.
#include "platform/kit/memo.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "platform/heap/heap.h"
#include "platform/kit/dialog.h"
#include "tests/support/kit_screen.h"

namespace lettrium::kit {
namespace {

using testing::KitScreen;
namespace keys = screen::keys;

constexpr std::uint8_t kTextAttr = 0x17, kBlockAttr = 0x70;

WindowColours MemoColours() {
  WindowColours c = DefaultWindowColours();
  c[WinColour::kText] = {kTextAttr, kTextAttr};
  c[WinColour::kBlock] = {kBlockAttr, kBlockAttr};
  return c;
}

// A dialog whose client starts at screen column 2, row 2, with one memo of 40 by 8 cells at
// its top-left (text inside the frame from screen column 3, row 3: 38 columns, 6 rows), and
// an Ok button. Commands from 200 up end the dialog, as a program's hook would have them.
class MemoRig {
 public:
  explicit MemoRig(std::string_view text, std::size_t capacity = 16385) : buf_(capacity, '\0') {
    std::copy(text.begin(), text.end(), buf_.begin());
    buf_[text.size()] = memo::kCtrlZ;
    auto memo = std::make_unique<Memo>(1, 1, 40, 8, buf_, MemoColours());
    m = memo.get();
    d.Add(std::move(memo));
    d.AddButton(10, 2, 8, "O&k", cmd::kAccept, true);
    d.SetErrorProc([this](int code, std::string_view message) { errors.push_back(std::to_string(code) + " " + std::string(message)); });
  }
  // The buffer's text up to its Ctrl-Z; "no Ctrl-Z" when there is none.
  std::string Text() const {
    const auto end = std::find(buf_.begin(), buf_.end(), memo::kCtrlZ);
    return end == buf_.end() ? "no Ctrl-Z" : std::string(buf_.begin(), end);
  }
  // Runs the dialog on the keys, with an Escape behind them unless a key ends it.
  Command Run(std::function<void(KitScreen&)> input, bool escape = true) {
    input(s);
    if (escape) s.Keys({keys::kEsc});
    return d.Process();
  }

  KitScreen s;
  class HookDialog final : public Dialog {
   public:
    using Dialog::Dialog;
    void CommandHook(Command c) override {
      if (c >= 200) EndProcess(c);
    }
  } d{Rect{2, 2, 79, 20}, DefaultWindowColours(), DefaultDialogColours(), true};
  Memo* m = nullptr;
  std::vector<std::string> errors;

 private:
  std::vector<char> buf_;
};

TEST(Memo, TypingWrapsAtTheRightMargin) {
  struct Case { const char* typed; int margin; const char* text; };
  const Case cases[] = {
      {"the quick brown fox jumps", 20, "the quick brown fox\r\njumps"},
      {"abcdefghijklmnopqrstuvwxyz", 10, "abcdefghij\r\nklmnopqrst\r\nuvwxyz"},   // no blank: at the margin
      {"one two three", 40, "one two three"},
  };
  for (const Case& c : cases) {
    MemoRig r("");
    r.m->SetRightMargin(c.margin);
    r.Run([&](KitScreen& s) { s.Type(c.typed); });
    EXPECT_EQ(r.Text(), c.text) << c.typed;
  }
  // Typing in the middle of a full line wraps the line's end and keeps the cursor by its letter.
  MemoRig r("aaaa bbbb cccc");
  r.m->SetRightMargin(14);
  r.Run([](KitScreen& s) { s.Keys({keys::kRight, keys::kRight}); s.Type("XY"); });
  EXPECT_EQ(r.Text(), "aaXYaa bbbb\r\ncccc");
  EXPECT_EQ(r.m->CursorLine(), 0);
  EXPECT_EQ(r.m->CursorColumn(), 4);
}

TEST(Memo, EditingKeysChangeTheText) {
  const KeyWord cq = keys::Ctrl('Q'), co = keys::Ctrl('O');
  struct Case { const char* what; const char* before; std::function<void(KitScreen&)> keys; const char* after; };
  const Case cases[] = {
      {"Enter splits the line", "abcd", [](KitScreen& s) { s.Keys({keys::kRight, keys::kRight, keys::kEnter}); }, "ab\r\ncd"},
      {"Backspace at the start joins", "ab\r\ncd", [](KitScreen& s) { s.Keys({keys::kDown, keys::kBackspace}); }, "abcd"},
      {"Del at the end joins", "ab\r\ncd", [](KitScreen& s) { s.Keys({keys::kEnd, keys::kDel}); }, "abcd"},
      {"Ctrl-Y deletes the line", "1\r\n2\r\n3", [](KitScreen& s) { s.Keys({keys::kDown, keys::Ctrl('Y')}); }, "1\r\n3"},
      {"Ctrl-T deletes a word", "one two", [](KitScreen& s) { s.Keys({keys::Ctrl('T')}); }, "two"},
      {"^Q^Y deletes to the end", "one two", [&](KitScreen& s) { s.Keys({keys::kCtrlRight, cq, keys::Ctrl('Y')}); }, "one "},
      {"Ins switches to overwrite", "abc", [](KitScreen& s) { s.Keys({keys::kIns}); s.Type("XY"); }, "XYc"},
      {"Tab inserts to the next stop", "ab", [](KitScreen& s) { s.Keys({keys::kEnd, keys::kTab}); s.Type("c"); }, "ab      c"},
      {"^O^I indents new lines", "  ab", [&](KitScreen& s) { s.Keys({co, keys::Ctrl('I'), keys::kEnd, keys::kEnter}); s.Type("c"); }, "  ab\r\n  c"},
      {"^Q^L restores the line", "abc\r\nd", [&](KitScreen& s) { s.Keys({keys::kDel, keys::kDel}); s.Type("Z"); s.Keys({cq, keys::Ctrl('L')}); }, "abc\r\nd"},
      {"blanks go when the cursor leaves", "ab\r\nc", [](KitScreen& s) { s.Keys({keys::kEnd}); s.Type("  "); s.Keys({keys::kDown}); }, "ab\r\nc"},
      {"WordStar moves", "ab\r\ncd", [](KitScreen& s) { s.Keys({keys::Ctrl('X'), keys::Ctrl('D')}); s.Type("-"); }, "ab\r\nc-d"},
  };
  for (const Case& c : cases) {
    MemoRig r(c.before);
    r.m->SetTabSize(8);
    r.Run(c.keys);
    EXPECT_EQ(r.Text(), c.after) << c.what;
    EXPECT_TRUE(r.m->Modified() || std::string(c.before) == c.after) << c.what;
  }
}

TEST(Memo, BlockOfLinesIsMarkedCopiedMovedAndDeleted) {
  const KeyWord ck = keys::Ctrl('K');
  const std::string five = "1\r\n2\r\n3\r\n4\r\n5";
  // Mark lines 2 and 3 (^K^B on line 2, ^KK typed without Ctrl on line 3), then go to line 5.
  auto mark = [&](KitScreen& s) {
    s.Keys({keys::kDown, ck, keys::Ctrl('B'), keys::kDown, ck, keys::ForChar('k'), keys::kDown, keys::kDown});
  };
  struct Case { const char* what; KeyWord second; const char* after; };
  const Case cases[] = {
      {"copied above the cursor", keys::Ctrl('C'), "1\r\n2\r\n3\r\n4\r\n2\r\n3\r\n5"},
      {"moved above the cursor", keys::Ctrl('V'), "1\r\n4\r\n2\r\n3\r\n5"},
      {"deleted", keys::Ctrl('Y'), "1\r\n4\r\n5"},
  };
  for (const Case& c : cases) {
    MemoRig r(five);
    r.Run([&](KitScreen& s) { mark(s); s.Keys({ck, c.second}); });
    EXPECT_EQ(r.Text(), c.after) << c.what;
  }
  // The marked lines show in the block colour; ^K^H hides them.
  MemoRig r(five);
  r.Run(mark);
  EXPECT_EQ(r.s.Attr(3, 3), kTextAttr);
  EXPECT_EQ(r.s.Attr(3, 4), kBlockAttr);
  EXPECT_EQ(r.s.Attr(40, 5), kBlockAttr);
  EXPECT_EQ(r.s.Attr(3, 6), kTextAttr);
  r.Run([&](KitScreen& s) { s.Keys({ck, keys::Ctrl('H')}); });
  EXPECT_EQ(r.s.Attr(3, 4), kTextAttr);
}

TEST(Memo, AFullBufferRefusesTheEditWithTheLimitMessageAndKeepsTheText) {
  const std::string full(16384 - 4, 'x');
  const std::string start = full.substr(0, 40) + "\r\n" + full.substr(42);   // 16,380 characters
  // Each edit goes in whole or not at all: what fitted before it stays.
  struct Case { const char* what; std::function<void(KitScreen&)> keys; std::size_t size; };
  const KeyWord ck = keys::Ctrl('K');
  const Case cases[] = {
      {"typing", [](KitScreen& s) { s.Type("abcdef"); }, 16384},
      {"a tab of five blanks", [](KitScreen& s) { s.Type("abc"); s.Keys({keys::kTab}); }, 16383},
      {"a block copy", [&](KitScreen& s) { s.Keys({ck, keys::Ctrl('B'), ck, keys::Ctrl('K'), keys::kDown, ck, keys::Ctrl('C')}); }, 16380},
      {"a line break", [](KitScreen& s) { s.Type("abc"); s.Keys({keys::kEnter}); }, 16383},
  };
  for (const Case& c : cases) {
    MemoRig r(start);
    r.m->SetRightMargin(128);
    r.m->SetMaxLineLength(128);
    r.Run(c.keys);
    ASSERT_FALSE(r.errors.empty()) << c.what;
    EXPECT_EQ(r.errors[0], "8501 The text is limited to 16,384 characters.") << c.what;
    EXPECT_EQ(r.Text().size(), c.size) << c.what;
    EXPECT_EQ(r.Text().substr(r.Text().size() - (16380 - 40 - 2)), start.substr(42)) << c.what;
  }
  // A full buffer still takes the Ctrl-Z right behind the last character.
  MemoRig r(start);
  r.Run([](KitScreen& s) { s.Type("abcd"); });
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.Text(), "abcd" + start);
}

// What a UTF-8 terminal sends reaches the memo as the terminal back end decodes it: the
// characters 01h..1Fh are text, the control keys are commands.
TEST(Memo, TypedCodePageCharactersAreTextAndControlKeysCommands) {
  MemoRig r("");
  r.Run([](KitScreen& s) {
    s.Script().PushInput("line one\rline two\rline three");
    s.Keys({keys::kUp});
    s.Script().PushInput("Arrow: \u2193 \u00b6 \u2022\u263a\u25ba");
  });
  EXPECT_EQ(r.Text(), "line one\r\nline twoArrow: \x19 \x14 \x07\x01\x10\r\nline three");
  EXPECT_EQ(r.s.Script().Bells(), 0);
  // The keys themselves: Ctrl-Y deletes the line, Ctrl-T the word, Ctrl-G the character.
  MemoRig k("one two\r\nthree\r\nfour");
  k.Run([](KitScreen& s) { s.Script().PushInput("\x07\x14\x0e\x19"); });
  EXPECT_EQ(k.Text(), "three\r\nfour");
  // After the prefix Ctrl-Q, the arrow character 19h is no Ctrl-Y (delete to the line's end).
  MemoRig b("abc");
  b.Run([](KitScreen& s) { s.Script().PushInput("\x11\u2193"); s.Type("x"); });
  EXPECT_EQ(b.Text(), "xabc");
}

// A paste goes into the text as characters, line ends and Tabs, whatever the program binds
// Enter and Tab to; what does not fit is refused with the bell, without the limit message,
// and what was there stays.
TEST(Memo, APasteIsTextAndWhatDoesNotFitRingsTheBell) {
  {
    MemoRig r("");
    r.m->Commands().AddKey(keys::kTab, 201);   // Tab leaves the text, as in the viewer
    r.Run([](KitScreen& s) {
      s.Type("ab ");
      s.Script().PushInput("\x1b[200~one\r\ntwo\tthree\x19\x1b[A\r\x1b[201~");
      s.Type("z");
    });
    EXPECT_EQ(r.Text(), "ab one\r\ntwo     three\r\nz");
    EXPECT_EQ(r.s.Script().Bells(), 2);   // the Ctrl-Y byte and the cursor key
    EXPECT_TRUE(r.errors.empty());
  }
  {
    MemoRig r("kept");
    r.m->SetRightMargin(70);
    std::string paste = "\x1b[200~";
    for (int i = 0; paste.size() < 100000; ++i) paste += (i % 60 == 59) ? "\r\n" : (i % 7 == 6 ? " " : "x");
    paste += "\x1b[201~";
    const Command end = r.Run([&](KitScreen& s) {
      s.Keys({keys::kEnd});
      s.Script().PushInput(paste);
    });
    EXPECT_EQ(end, cmd::kQuit);    // the Escape after the paste still ends the dialog
    EXPECT_TRUE(r.errors.empty());
    EXPECT_GE(r.Text().size(), 16380u);   // full, but for a line break that did not fit
    EXPECT_LE(r.Text().size(), 16384u);
    EXPECT_EQ(r.Text().substr(0, 6), "keptxx");
    EXPECT_GT(r.s.Script().Bells(), 0);
  }
}

TEST(Memo, ReadOnlyMovesThroughTheTextButChangesNothing) {
  const std::string text = "line one\r\nline two\r\nline three";
  MemoRig r(text);
  r.m->SetMemoOption(memo::kReadOnly, true);
  const KeyWord ck = keys::Ctrl('K');
  r.Run([&](KitScreen& s) {
    s.Type("abc");
    s.Keys({keys::kEnter, keys::kDel, keys::kBackspace, keys::Ctrl('Y'), keys::kTab, ck, keys::Ctrl('B'), ck,
            keys::Ctrl('Y'), keys::kEnd});
  });
  EXPECT_EQ(r.Text(), text);
  EXPECT_FALSE(r.m->Modified());
  EXPECT_EQ(r.m->CursorLine(), 1);
  EXPECT_EQ(r.m->CursorColumn(), 8);
  // Made editable again, it edits.
  r.m->SetMemoOption(memo::kReadOnly, false);
  r.Run([](KitScreen& s) { s.Type("!"); });
  EXPECT_EQ(r.Text(), "line one\r\nline two!\r\nline three");
}

TEST(Memo, ProgramKeysReachTheDialogAndRemovedSequencesDoNothing) {
  MemoRig r("abc");
  r.m->Commands().AddKey(keys::kTab, 217);
  r.m->Commands().AddKey(keys::Alt('B'), 206);
  r.m->RemoveKeys(keys::Ctrl('Q'), keys::Ctrl('D'));
  EXPECT_EQ(r.Run([](KitScreen& s) { s.Keys({keys::kTab}); }, false), 217);
  EXPECT_EQ(r.Run([](KitScreen& s) { s.Keys({keys::Ctrl('Q'), keys::Ctrl('D')}); s.Type("x"); s.Keys({keys::Alt('B')}); },
                  false),
            206);
  EXPECT_EQ(r.Text(), "xabc");   // ^Q^D no longer moves to the end
  // Shift-Tab leaves for the next control; Escape still quits.
  EXPECT_EQ(r.Run([](KitScreen& s) { s.Keys({keys::kShiftTab, keys::kEnter}); }, false), cmd::kAccept);
}

TEST(Memo, ViewFollowsTheCursorAndAClickPlacesIt) {
  std::string text;
  for (int i = 1; i <= 20; ++i) text += (i > 1 ? "\r\n" : "") + std::string("row ") + std::to_string(i);
  MemoRig r(text);
  r.Run([](KitScreen& s) { s.Keys({keys::kPgDn, keys::kPgDn}); });
  EXPECT_EQ(r.m->CursorLine(), 12);
  EXPECT_EQ(r.s.Cells(3, 3, 6), "row 13");
  EXPECT_EQ(r.s.Cells(2, 2, 1), "┌");
  EXPECT_EQ(r.s.Cells(41, 3, 1), "▲");
  EXPECT_EQ(r.s.Cells(3, 9, 1), "◄");
  // A click on the fourth row shown, fifth column.
  r.Run([](KitScreen& s) { s.Click(7, 6); s.Type("#"); });
  EXPECT_EQ(r.m->Line(15), "row #16");
  // The scroll bars: the down arrow (right edge, last text row) and the right arrow.
  r.Run([](KitScreen& s) { s.Click(41, 8); s.Click(40, 9); s.Click(40, 9); });
  EXPECT_EQ(r.m->CursorLine(), 16);
  EXPECT_EQ(r.m->CursorColumn(), 6);
  // Load starts again from the buffer at line 1, column 1; lone CR and LF stay characters.
  r.m->Load();
  EXPECT_EQ(r.m->CursorLine(), 0);
  EXPECT_EQ(r.m->LineCount(), 20);
}

TEST(Memo, AHeapThatCannotHoldTheTextLeavesAnUnusableMemo) {
  std::vector<char> buf(16385, '\0');
  buf[0] = memo::kCtrlZ;
  KitScreen s;
  Dialog d(Rect{2, 2, 60, 12}, DefaultWindowColours(), DefaultDialogColours(), true);
  std::unique_ptr<Memo> m;
  {
    heap::ScopedBudget low(16384);
    m = std::make_unique<Memo>(1, 1, 40, 8, buf, MemoColours());
  }
  EXPECT_EQ(m->InitStatus(), kErrOutOfMemory);
  d.Add(std::move(m));
  d.AddButton(10, 2, 8, "O&k", cmd::kAccept, true);
  s.Type("abc");   // no memo to type into: plain letters are hot keys, and none matches
  s.Keys({keys::kEnter});
  EXPECT_EQ(d.Process(), cmd::kAccept);
  EXPECT_EQ(buf[0], memo::kCtrlZ);
}

TEST(Memo, ABufferWithoutCtrlZKeepsItsLastByteForOne) {
  std::vector<char> buf = {'a', '\r', 'b', '\n', 'c', 'd'};
  KitScreen s;
  Memo m(1, 1, 20, 5, buf, MemoColours());
  ASSERT_EQ(m.LineCount(), 1);
  EXPECT_EQ(m.Line(0), "a\rb\nc");
  Dialog d(Rect{2, 2, 40, 10}, DefaultWindowColours(), DefaultDialogColours(), true);
  auto owned = std::make_unique<Memo>(1, 1, 20, 5, buf, MemoColours());
  Memo* memo = owned.get();
  d.Add(std::move(owned));
  s.Keys({keys::kEnd, keys::kBackspace, keys::kEsc});
  d.Process();
  EXPECT_EQ(std::string(buf.begin(), buf.end()), std::string("a\rb\n\x1A\0", 6));
  EXPECT_EQ(memo->TextSize(), 4u);
}


// Random editing against the memo's own promises: the buffer holds exactly the lines joined
// by CR LF and a Ctrl-Z, the size counts them, and the text never outgrows the buffer.
TEST(Memo, RandomEditingKeepsBufferLinesAndSizeInStep) {
  const KeyWord ck = keys::Ctrl('K'), cq = keys::Ctrl('Q'), co = keys::Ctrl('O');
  const std::vector<std::vector<KeyWord>> pool = {
      {keys::ForChar('a')}, {keys::ForChar('b')}, {keys::kSpace}, {keys::kSpace}, {keys::kEnter},
      {keys::kBackspace}, {keys::kDel}, {keys::kTab}, {keys::Ctrl('Y')}, {keys::Ctrl('T')},
      {keys::kUp}, {keys::kDown}, {keys::kLeft}, {keys::kRight}, {keys::kHome}, {keys::kEnd},
      {keys::kPgUp}, {keys::kPgDn}, {keys::kIns}, {cq, keys::Ctrl('Y')}, {cq, keys::Ctrl('L')},
      {ck, keys::Ctrl('B')}, {ck, keys::Ctrl('K')}, {ck, keys::Ctrl('C')}, {ck, keys::Ctrl('V')},
      {ck, keys::Ctrl('Y')}, {ck, keys::Ctrl('H')}, {co, keys::Ctrl('W')}, {co, keys::Ctrl('I')},
  };
  struct Shape { std::size_t capacity; int margin, maxLine; };
  for (const Shape shape : {Shape{24, 6, 10}, Shape{120, 12, 16}, Shape{400, 30, 30}}) {
    const std::uint32_t seed = 1234 + static_cast<std::uint32_t>(shape.capacity);
    SCOPED_TRACE("capacity " + std::to_string(shape.capacity) + " seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    MemoRig r("", shape.capacity);
    r.m->SetRightMargin(shape.margin);
    r.m->SetMaxLineLength(shape.maxLine);
    r.m->SetTabSize(5);
    for (int step = 0; step < 4000; ++step) {
      const std::vector<KeyWord>& keysOfStep = pool[rng() % pool.size()];
      r.Run([&](KitScreen& s) { for (KeyWord k : keysOfStep) s.Keys({k}); });
      std::string joined;
      for (int i = 0; i < r.m->LineCount(); ++i) joined += (i > 0 ? "\r\n" : "") + r.m->Line(i);
      ASSERT_EQ(r.Text(), joined) << "step " << step;
      ASSERT_EQ(r.m->TextSize(), joined.size()) << "step " << step;
      ASSERT_LE(joined.size() + 1, shape.capacity) << "step " << step;
      ASSERT_LT(r.m->CursorLine(), r.m->LineCount()) << "step " << step;
      ASSERT_LE(r.m->CursorColumn(), static_cast<int>(r.m->Line(r.m->CursorLine()).size())) << "step " << step;
    }
  }
}


TEST(Memo, TheTextEndsAtTheLastCtrlZBeforeTheFirstNul) {
  const struct {
    std::string buffer;
    std::size_t length;
  } kCases[] = {
      {std::string("abc\x1A\0\0", 6), 3},
      {std::string("a\x1A" "b\x1A\0x\x1A", 7), 3},   // a Ctrl-Z inside is text; behind the NUL nothing counts
      {std::string("\x1A\0old\x1A", 6), 0},
      {std::string("abcd\x1A", 5), 4},                // a full buffer: no room for a NUL
      {std::string("abc\0\0", 5), 3},                 // no Ctrl-Z: up to the NUL
      {std::string("abcde", 5), 4},                   // neither: all but the last byte
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(memo::TextLength(c.buffer), c.length) << c.buffer;
  }
  // Loaded and stored again: the Ctrl-Z inside stays, a NUL follows the end mark.
  std::vector<char> buf(32, 'x');
  const std::string text = "one\x1Atwo\r\nthree";
  std::copy(text.begin(), text.end(), buf.begin());
  buf[text.size()] = memo::kCtrlZ;
  buf[text.size() + 1] = '\0';
  KitScreen s;
  Dialog d(Rect{2, 2, 40, 10}, DefaultWindowColours(), DefaultDialogColours(), true);
  auto owned = std::make_unique<Memo>(1, 1, 20, 5, buf, DefaultWindowColours());
  Memo* m = owned.get();
  d.Add(std::move(owned));
  EXPECT_EQ(m->Line(0), "one\x1Atwo");
  s.Keys({keys::kDown, keys::kEnd, keys::kBackspace, keys::kEsc});
  d.Process();
  EXPECT_EQ(std::string(buf.data(), text.size()), "one\x1Atwo\r\nthre\x1A");
  EXPECT_EQ(buf[text.size()], '\0');
}

}  // namespace
}  // namespace lettrium::kit
