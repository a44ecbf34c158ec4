// tests/engine/record_browser_test.cpp: the record browser on a headless screen over a real fileblock.
#include "engine/record_browser.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/rtl/clock.h"
#include "platform/screen/screen.h"
#include "tests/engine/browse_fixture.h"
#include "platform/kit/video.h"
#include "tests/support/kit_drag.h"
#include "tests/support/kit_screen.h"

namespace lettrium::engine::test {
namespace {

namespace sk = screen::keys;
using testing::KitScreen;

// The real engine; `locked` plays another station holding the whole file.
class LockableEngine : public BrowseEngine {
 public:
  // While set, FindKeyStep refuses with kLockPrevents. GetVarRec doesn't look at it, so a
  // whole-file lock shows up on the index side.
  bool locked = false;
  std::int32_t unreadable = 0;   // a record whose read fails with a read error
  std::int32_t lockedRecord = 0; // a record another station holds locked
  // Counts refused steps as well as those passed on, so a test can see how often the browser
  // retried.
  int finds = 0;
  // A simulated failure only sets the engine result. The buffer and length stay as the caller left
  // them, so the caller has to look at the result before using either.
  void GetVarRec(FileBlockHandle fb, std::int32_t ref, void* buffer, std::int32_t limit, std::int32_t& length) override {
    if (ref == unreadable) return IsamSetResult(IsamCode::kReadError);
    if (ref == lockedRecord) return IsamSetResult(IsamCode::kRecordLocked);
    BrowseEngine::GetVarRec(fb, ref, buffer, limit, length);
  }
  // The count goes up before the lock is tested, which is what lets the locked-file test count its
  // retries.
  void FindKeyStep(FileBlockHandle fb, int key, std::int32_t& ref, std::string& k, int direction) override {
    ++finds;
    if (locked) return IsamSetResult(IsamCode::kLockPrevents);
    BrowseEngine::FindKeyStep(fb, key, ref, k, direction);
  }
};

// Ties one browser to a shared base and keeps the messages it reports. The engine is declared
// before rb because rb is constructed with it and must be destroyed first. The error callback
// captures this, so an object must stay where it was built.
struct Browser {
  BrowseBase& base;
  LockableEngine engine;
  RecordBrowser rb;
  std::vector<std::pair<int, std::string>> errors;
  // Data rows 1..10 on screen rows 3..12, text from column 3.
  explicit Browser(BrowseBase& b, int lineWidth = 60)
      : base(b),
        rb(kit::Rect{3, 3, 40, 12}, Colours(), 0, b.fb, 1, b.buffer, 0, 1, lineWidth, engine) {
    // The builder makes every readable line exactly 60 characters: 59 of record text, cut or
    // padded with dots, then a bar. The bar marks the last column, so a test can tell when the
    // view is scrolled fully right. With status -1 the record is not used and only the key is
    // shown.
    rb.SetBuildRow([](int, const void* record, std::int32_t, std::int32_t status, const std::string& key, std::string& text) {
      if (status == -1) {
        text = "locked " + key;
        return;
      }
      text = RecordText(record);
      text.resize(59, '.');
      text += '|';
    });
    // Messages are collected with their codes, so the tests can check both the number and the
    // order of what was reported.
    rb.Window().SetErrorProc([this](int code, std::string_view msg) { errors.emplace_back(code, std::string(msg)); });
  }
  // Static, so the test of the derived browser can use the same colours without building a
  // Browser.
  static kit::WindowColours Colours() {
    kit::WindowColours c = kit::DefaultWindowColours();
    c[kit::WinColour::kHighlight] = {0x70, 0x70};
    return c;
  }
  std::string CurrentKey() const {
    std::string k;
    std::int32_t r;
    rb.CurrentKeyRef(k, r);
    return k;
  }
  std::int32_t CurrentRef() const {
    std::string k;
    std::int32_t r;
    rb.CurrentKeyRef(k, r);
    return r;
  }
};

// Data row 1 is on screen row 3, hence 2 + row; six cells hold one key such as K00010. This works
// only while the client area starts at column 3, row 3.
std::string Shown(const KitScreen& s, int row, int n = 6) { return s.Cells(3, 2 + row, n); }

TEST(RecordBrowser, MovesThroughTheRangeAndSelectsTheCursorRecord) {
  KitScreen s;
  BrowseBase base(300, 1, true);
  Browser b(base);
  ASSERT_EQ(b.rb.InitStatus(), 0);
  struct Step {
    std::initializer_list<screen::KeyWord> keys;
    const char* first;
    int row;
    const char* current;
  };
  // The steps build on each other: each starts from the page and cursor the one before left. The
  // page has ten rows and PgDn moves nine, so one record stays in view: first K00010 becomes
  // K00100, and row 4 then holds K00130. In the last step nine Downs reach row 10 and the tenth
  // scrolls.
  const Step steps[] = {
      {{sk::kDown, sk::kDown, sk::kDown}, "K00010", 4, "K00040"},
      {{sk::kPgDn}, "K00100", 4, "K00130"},                          // nine rows on, the cursor in place
      {{sk::kPgUp}, "K00010", 4, "K00040"},
      {{sk::kCtrlPgDn}, "K02910", 10, "K03000"},
      {{sk::kDown}, "K02910", 10, "K03000"},                         // the last record: nothing moves
      {{sk::Ctrl('Q'), sk::Ctrl('R')}, "K00010", 1, "K00010"},
      {{sk::kDown, sk::kDown, sk::kDown, sk::kDown, sk::kDown, sk::kDown, sk::kDown, sk::kDown, sk::kDown, sk::kDown},
       "K00020", 10, "K00110"},                                      // Down on the last row scrolls by one
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.current);
    s.Keys(step.keys);
    // Enter ends the loop so that the state can be checked; the next Process call goes on from the
    // same page.
    s.Keys({sk::kEnter});
    ASSERT_EQ(b.rb.Process(), browser_cmd::kSelect);
    EXPECT_EQ(Shown(s, 1), step.first);
    EXPECT_EQ(b.rb.CurrentRow(), step.row);
    EXPECT_EQ(b.CurrentKey(), step.current);
    EXPECT_EQ(RecordText(base.buffer).substr(0, 6), step.current) << "the selected record is in the buffer";
    EXPECT_EQ(b.rb.InvariantBroken(), "");
  }
  EXPECT_TRUE(b.errors.empty());
  // A click on another row selects it at once.
  s.Click(10, 2 + 3);
  ASSERT_EQ(b.rb.Process(), browser_cmd::kSelect);
  // The page still starts at K00020 after the last step, so data row 3 is K00040.
  EXPECT_EQ(b.CurrentKey(), "K00040");
}

TEST(RecordBrowser, AnEmptyRangeIsReportedOrShownEmpty) {
  KitScreen s;
  BrowseBase base(30, 1, true);
  {
    Browser b(base);
    // The keys all start with K0 and so sort below K5, which leaves this range empty. Without
    // kEmptyOk that is an error and Process gives -1 with no input queued.
    b.rb.SetKeyRange("K5", "K5");
    EXPECT_EQ(b.rb.Process(), -1);
    ASSERT_EQ(b.errors.size(), 1u);
    EXPECT_EQ(b.errors[0], (std::pair<int, std::string>{6003, "No records found in requested range"}));
  }
  Browser b(base);
  b.rb.SetOptions(browser_opt::kEmptyOk, 0);
  // The range falls between the neighbouring keys K00010 and K00020, so it is empty although
  // records lie on both sides. The movement keys queued next must do nothing on the empty page.
  b.rb.SetKeyRange("K00011", "K00019");
  s.Keys({sk::kDown, sk::kPgDn, sk::kCtrlPgDn, sk::kEnter});
  EXPECT_EQ(b.rb.Process(), browser_cmd::kSelect) << "Enter returns at once";
  // Reference 0 stands for no record under the cursor.
  EXPECT_EQ(b.CurrentRef(), 0);
  EXPECT_EQ(Shown(s, 1), "      ");
  EXPECT_TRUE(b.errors.empty());
  EXPECT_EQ(b.rb.InvariantBroken(), "");
}

TEST(RecordBrowser, F1AsksForTheBrowsersTopicOnce) {
  KitScreen s;
  BrowseBase base(30, 1, true);
  Browser b(base);
  b.rb.SetHelpTopic(57);
  std::vector<int> asked;
  kit::SetHelpProc([&](int topic) { asked.push_back(topic); });
  s.Keys({sk::F(1), sk::kEsc});
  b.rb.Process();
  // The help callback is shared by the whole kit and holds a reference to the local vector, so it
  // is removed before the test ends.
  kit::SetHelpProc(nullptr);
  EXPECT_EQ(asked, std::vector<int>{57});
}

TEST(RecordBrowser, SelectingARecordDeletedMeanwhileRefillsAndStays) {
  KitScreen s;
  BrowseBase base(30, 1, true);
  Browser b(base);
  s.Keys({sk::kDown, sk::kEnter});
  ASSERT_EQ(b.rb.Process(), browser_cmd::kSelect);
  base.Remove(base.model[1]);   // another writer deletes K00020, the cursor's record
  // Two Enters are needed. The first meets the deleted record, reports it and refills the page
  // without leaving the loop; the second selects what is now under the cursor.
  s.Keys({sk::kEnter, sk::kEnter});
  ASSERT_EQ(b.rb.Process(), browser_cmd::kSelect);
  ASSERT_EQ(b.errors.size(), 1u);
  EXPECT_EQ(b.errors[0], (std::pair<int, std::string>{26004, "Selected record no longer exists"}));
  EXPECT_EQ(b.CurrentKey(), "K00030") << "the refilled page puts the next record under the cursor";
  EXPECT_EQ(Shown(s, 2), "K00030");
}

TEST(RecordBrowser, ALockedFileShowsItsKeyAsLockedUntilARefillSucceeds) {
  KitScreen s;
  BrowseBase base(30, 1, true);
  Browser b(base);
  b.engine.locked = true;
  const std::uint64_t start = rtl::Clock().MonotonicMs();
  s.Keys({sk::kDown, sk::kEnter, sk::kRight});   // only sideways scrolling works while locked
  std::string lockedRow, broken;
  int row = 0, offset = 0, finds = 0;
  // This step runs inside Process, after the first three keys have acted. It copies the locked
  // state into locals before lifting the lock, since the keys it then queues change that state:
  // plus refills the page, Home undoes the sideways scroll, Down and Enter select the second
  // record.
  s.Steps({[&](KitScreen& k) {
    lockedRow = Shown(k, 1, 10);
    broken = b.rb.InvariantBroken();
    row = b.rb.CurrentRow();
    offset = b.rb.ColumnOffset();
    finds = b.engine.finds;
    b.engine.locked = false;
    k.Keys({sk::ForChar('+'), sk::kHome, sk::kDown, sk::kEnter});
  }});
  ASSERT_EQ(b.rb.Process(), browser_cmd::kSelect);
  // The find was refused, so no key is known and the line is just "locked " with nothing after it.
  // Scrolled by one column it loses its first letter; a known key would have shown as "ocked
  // K000".
  EXPECT_EQ(lockedRow, "ocked     ") << "row 1, marked, scrolled one column";
  EXPECT_EQ(row, 1);
  EXPECT_EQ(broken, "") << "the locked state";
  EXPECT_EQ(b.rb.InvariantBroken(), "");
  EXPECT_EQ(offset, 1);
  EXPECT_GE(finds, 50);
  EXPECT_EQ(finds % 50, 0) << "each fill that meets the lock tries its find 50 times";
  // Fifty tries have 49 waits between them, at 30 ms each: at least 1470 ms must have passed.
  EXPECT_GE(rtl::Clock().MonotonicMs() - start, 49u * 30u);
  // More than one fill may meet the lock, so only the first message is checked, not how many there
  // are.
  ASSERT_FALSE(b.errors.empty());
  EXPECT_EQ(b.errors[0], (std::pair<int, std::string>{26006, "File is locked"}));
  EXPECT_EQ(b.CurrentKey(), "K00020") << "after the refill the keys work again";
}

TEST(RecordBrowser, LongLinesScrollSideways) {
  KitScreen s;
  BrowseBase base(30, 1, true);
  Browser b(base, 60);   // lines of 60 in a window of 38: 22 columns to scroll
  s.Keys({sk::kRight, sk::kRight, sk::kEsc});
  ASSERT_EQ(b.rb.Process(), browser_cmd::kQuit);
  // Two columns are scrolled off, so the view starts at the third character of "K00010 t".
  EXPECT_EQ(Shown(s, 1), "0010 t");
  s.Keys({sk::kEnd, sk::kEsc});
  b.rb.Process();
  EXPECT_EQ(b.rb.ColumnOffset(), 22);
  EXPECT_EQ(s.Cells(40, 3, 1), "|") << "the line's last column at the window's edge";
  // Home takes the offset from its limit of 22 back to 0; from the limit the arrow click could not
  // show its step of ten.
  s.Keys({sk::kHome});
  s.Click(41 - 1, 13);   // the right arrow of the bottom frame: ten columns
  s.Keys({sk::kEsc});
  b.rb.Process();
  EXPECT_EQ(b.rb.ColumnOffset(), 10);
}

TEST(RecordBrowser, FilterAndUserCommandsSeeTheCursorRow) {
  KitScreen s;
  BrowseBase base(30, 1, true);
  Browser b(base);
  // The refused key stays in the base and in the model. Down therefore goes from K00010 straight
  // to K00030, which is model[2].
  b.rb.SetKeyFilter([](std::int32_t, const std::string& key) { return key != "K00020"; });
  std::vector<std::int32_t> seen;
  b.rb.SetUserCommandHook([&](std::int32_t ref, const RecordBrowser::RowEntry& row) {
    seen.push_back(ref);
    EXPECT_EQ(row.ref, ref);
  });
  // Binding F5 to a command is what brings the key press to the hook. The hook doesn't end the
  // loop, so Esc is still needed.
  b.rb.Commands().AddKey(sk::F(5), 185);
  s.Keys({sk::kDown, sk::F(5), sk::kEsc});
  ASSERT_EQ(b.rb.Process(), browser_cmd::kQuit);
  EXPECT_EQ(Shown(s, 2), "K00030") << "the refused key is not shown";
  EXPECT_EQ(seen, std::vector<std::int32_t>{base.model[2].ref});
}

TEST(RecordBrowser, AnUnreadableRecordEndsTheLoopWithTheFatalMessage) {
  KitScreen s;
  BrowseBase base(30, 1, true);
  Browser b(base);
  // model[3] is K00040, which lies on the first page, so the first fill meets the read error and
  // no key has to be queued.
  b.engine.unreadable = base.model[3].ref;
  EXPECT_EQ(b.rb.Process(), -1);
  ASSERT_EQ(b.errors.size(), 1u);
  EXPECT_EQ(b.errors[0], (std::pair<int, std::string>{6002, "Fatal error accessing data or index file"}));
}

TEST(RecordBrowser, EntriesSetTheEngineResultAndAHookIsJudgedByWhatItLeaves) {
  KitScreen s;
  BrowseBase base(30, 1, true);
  {
    Browser b(base);
    // With the locked record last on the page, its failed read is the latest one before the draw
    // hook runs. A result left uncleared would then show up in hookSaw and be taken for a failure
    // of the hook.
    b.engine.lockedRecord = base.model[9].ref;   // the last row's record
    std::vector<bool> hookSaw;
    b.rb.SetAfterDrawHook([&] { hookSaw.push_back(IsamOK); });
    s.Keys({sk::kEnter});
    ASSERT_EQ(b.rb.Process(), browser_cmd::kSelect);
    // Unlike a locked file, a locked record still has its key from the index, so the row can name
    // it.
    EXPECT_EQ(Shown(s, 10, 13), "locked K00100");
    EXPECT_TRUE(b.errors.empty()) << "a locked row is no failure of the hook";
    ASSERT_FALSE(hookSaw.empty());
    EXPECT_EQ(std::count(hookSaw.begin(), hookSaw.end(), false), 0) << "the hook sees a clear engine state";
    EXPECT_TRUE(IsamOK) << "the selection read succeeded: " << IsamError;

    // RebuildPage is called here outside the loop, so the caller learns of the lock from the
    // engine result. The second call, after the lock is lifted, must replace that result and not
    // leave the old error standing.
    b.engine.locked = true;
    b.rb.RebuildPage(1);
    EXPECT_EQ(IsamError, Num(IsamCode::kLockPrevents)) << "the rebuild's entry sets what it met";
    b.engine.locked = false;
    b.rb.RebuildPage(1);
    EXPECT_TRUE(IsamOK) << IsamError;
  }
  Browser b(base);
  // The reads all succeed here; the error comes from the hook alone, which shows that the result
  // is looked at again after the hook returns.
  b.rb.SetAfterDrawHook([] { IsamSetResult(IsamCode::kReadError); });
  EXPECT_EQ(b.rb.Process(), -1);
  ASSERT_EQ(b.errors.size(), 1u);
  EXPECT_EQ(b.errors[0].first, 6002) << "the hook's own failure is fatal";
}

TEST(RecordBrowser, TheScrollBarEndsJumpToTheFirstAndLastRecord) {
  KitScreen s;
  BrowseBase base(300, 1, true);
  Browser b(base);
  // The frame is 2..41 x 2..13: the track runs down column 41 from row 4 to row 11.
  s.Click(41, 11);
  s.Keys({sk::kEnter});
  ASSERT_EQ(b.rb.Process(), browser_cmd::kSelect);
  EXPECT_EQ(b.CurrentKey(), "K03000");
  EXPECT_EQ(b.rb.CurrentRow(), 10);
  // Row 4 is the top end of the track; the arrow itself is one row higher.
  s.Click(41, 4);
  s.Keys({sk::kEnter});
  ASSERT_EQ(b.rb.Process(), browser_cmd::kSelect);
  EXPECT_EQ(b.CurrentKey(), "K00010");
  s.Click(41, 12);   // the down arrow: a page by default, nine rows on
  s.Keys({sk::kEnter});
  ASSERT_EQ(b.rb.Process(), browser_cmd::kSelect);
  // The cursor stays on row 1 while the page moves nine records, from K00010 to K00100.
  EXPECT_EQ(b.CurrentKey(), "K00100");
}

// The shown keys of rows 1..n, blank rows as "".
std::vector<std::string> ShownRows(const KitScreen& s, int n) {
  std::vector<std::string> out;
  for (int row = 1; row <= n; ++row) {
    std::string k = Shown(s, row);
    out.push_back(k == "      " ? "" : k);
  }
  return out;
}

TEST(RecordBrowser, ShrinkingAndGrowingKeepTheCursorRecordOnThePage) {
  KitScreen s;
  BrowseBase base(300, 1, true);
  Browser b(base);
  kit::RawWindow& w = b.rb.Window();
  // Hot spots are given relative to the frame, counted from 1: screen corner (41, 13) less the
  // frame's origin (2, 2) plus 1 is (40, 12). The zoom spot at (39, 1) is therefore screen cell
  // (40, 2), which is clicked further down.
  w.AddHotSpot({40, 12, 40, 12}, kit::hot::kResize);   // frame 2..41 x 2..13
  w.AddHotSpot({39, 1, 39, 1}, kit::hot::kZoom);
  s.Keys({sk::kDown, sk::kDown, sk::kDown, sk::kDown, sk::kDown, sk::kDown, sk::kEsc});
  ASSERT_EQ(b.rb.Process(), browser_cmd::kQuit);
  ASSERT_EQ(b.CurrentKey(), "K00070");

  // Five rows: the entries move up under the cursor.
  ASSERT_TRUE(b.rb.MoveResize(kit::Rect{3, 3, 40, 7}));
  // The cursor was on row 7 and only five rows are left, so the page moves on by two and starts at
  // K00030.
  EXPECT_EQ(b.rb.PageRows(), 5);
  EXPECT_EQ(b.rb.CurrentRow(), 5);
  EXPECT_EQ(b.CurrentKey(), "K00070");
  EXPECT_EQ(ShownRows(s, 5), (std::vector<std::string>{"K00030", "K00040", "K00050", "K00060", "K00070"}));
  EXPECT_EQ(s.Cells(3, 9, 6), "      ") << "what the window covered is back";
  EXPECT_EQ(b.rb.InvariantBroken(), "");

  // Thirteen rows: the new rows get the following keys, the cursor stays on its row.
  ASSERT_TRUE(b.rb.MoveResize(kit::Rect{3, 3, 40, 15}));
  EXPECT_EQ(b.rb.PageRows(), 13);
  EXPECT_EQ(b.rb.CurrentRow(), 5);
  EXPECT_EQ(Shown(s, 13), "K00150");
  EXPECT_EQ(s.Cells(41, 16, 1), "┘") << "the frame's corner at the new bottom";
  EXPECT_EQ(b.rb.InvariantBroken(), "");

  // The resize spot followed the corner: dragged up to three rows inside the loop.
  testing::PushDrag(s, {41, 16}, {{41, 10}, {41, 6}});
  s.Keys({sk::kEnter});
  ASSERT_EQ(b.rb.Process(), browser_cmd::kSelect);
  // Dragging the corner to row 6 puts the frame's bottom there and the client's last row at 5,
  // which leaves rows 3 to 5. The cursor record moves from row 5 to row 3.
  EXPECT_EQ(b.rb.Window().Client(), (kit::Rect{3, 3, 40, 5}));
  EXPECT_EQ(b.rb.CurrentRow(), 3);
  EXPECT_EQ(b.CurrentKey(), "K00070");
  EXPECT_EQ(RecordText(base.buffer).substr(0, 6), "K00070");
  EXPECT_EQ(ShownRows(s, 3), (std::vector<std::string>{"K00050", "K00060", "K00070"}));

  // Zoomed to the whole screen: 23 rows from the same first row.
  s.Click(40, 2);   // the zoom spot on the top frame line
  s.Keys({sk::kEnter});
  ASSERT_EQ(b.rb.Process(), browser_cmd::kSelect);
  EXPECT_EQ(b.rb.PageRows(), 23);
  EXPECT_EQ(b.CurrentKey(), "K00070");
  // Zoomed, the client starts at column 2, row 2, so Shown would read the wrong cells. The 23rd
  // row is K00050 plus 22 steps of ten, K00270.
  EXPECT_EQ(s.Cells(2, 1 + 1, 6), "K00050");
  EXPECT_EQ(s.Cells(2, 1 + 23, 6), "K00270");

  // At the end of the range a taller page has nothing below the last record.
  ASSERT_TRUE(w.Zoom());   // back to three rows
  s.Keys({sk::kCtrlPgDn, sk::kEsc});
  ASSERT_EQ(b.rb.Process(), browser_cmd::kQuit);
  ASSERT_EQ(b.CurrentKey(), "K03000");
  ASSERT_EQ(b.rb.CurrentRow(), 3);
  ASSERT_TRUE(b.rb.MoveResize(kit::Rect{3, 3, 40, 8}));
  // The page is not pulled back to fill the new rows: the three records stay where they were, and
  // the rows below are blank with reference 0.
  EXPECT_EQ(ShownRows(s, 6), (std::vector<std::string>{"K02980", "K02990", "K03000", "", "", ""}));
  EXPECT_EQ(b.rb.CurrentRow(), 3);
  EXPECT_EQ(b.rb.Row(4).ref, 0);
  EXPECT_EQ(b.rb.InvariantBroken(), "");
  EXPECT_FALSE(b.rb.MoveResize(kit::Rect{3, 3, 40, 2})) << "no room for a row";
  EXPECT_TRUE(b.errors.empty());
}

TEST(RecordBrowser, TheHorizontalBarFollowsTheColumnOffset) {
  KitScreen s;
  BrowseBase base(30, 1, true);
  {
    Browser b(base, 30);   // lines narrower than the window: no bar
    s.Keys({sk::kEsc});
    b.rb.Process();
    EXPECT_EQ(s.Cells(3, 13, 3), "───");
  }
  Browser b(base, 60);     // 22 columns to scroll; the bottom frame is row 13, columns 2..41
  s.Keys({sk::kEsc});
  b.rb.Process();
  EXPECT_EQ(s.Cells(3, 13, 3), "◄▓░");
  EXPECT_EQ(s.Cells(40, 13, 1), "►");
  struct Case {
    int clickCol;
    int offset;
    int sliderCol;
  };
  // Each click starts from the offset the one before left: 0 + 10, then 22, then 22 - 10 = 12. The
  // track is columns 4 to 39, so the slider has 35 steps for 22 columns of offset: offset 10 gives
  // 10 * 35 / 22 = 15.9, about 16 cells from column 4, which is column 20.
  const Case cases[] = {
      {40, 10, 20},   // the right arrow: ten columns
      {39, 22, 39},   // the end of the track
      {3, 12, 23},    // the left arrow
      {22, 11, 22},   // the middle of the track
      {4, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clickCol);
    s.Click(c.clickCol, 13);
    s.Keys({sk::kEsc});
    b.rb.Process();
    EXPECT_EQ(b.rb.ColumnOffset(), c.offset);
    EXPECT_EQ(s.Cells(c.sliderCol, 13, 1), "▓");
    // A slider left behind at its old place would make the first and last match differ. The check
    // before this one has already shown that there is at least one.
    EXPECT_EQ(s.Cells(4, 13, 36).find("▓"), s.Cells(4, 13, 36).rfind("▓")) << "one slider";
  }
  // Narrower: the bar stands on the new bottom edge, the offset within the new limit.
  s.Keys({sk::kEnd, sk::kEsc});
  b.rb.Process();
  ASSERT_TRUE(b.rb.MoveResize(kit::Rect{3, 3, 50, 8}));
  // The client is now 48 columns wide, so 60 - 48 = 12 columns remain to scroll and the offset of
  // 22 is cut to 12. That is the new limit, which puts the slider next to the right arrow.
  EXPECT_EQ(b.rb.ColumnOffset(), 12);
  EXPECT_EQ(s.Cells(49, 9, 2), "▓►");
  EXPECT_EQ(s.Cells(51, 3, 1), "▲");
}

TEST(RecordBrowser, KeysThrownAwayAfterAFailedScrollBeepWithTheBeepOption) {
  struct Case {
    std::uint32_t options;
    int beeps;
    bool keysLeft;
  };
  const Case cases[] = {
      {browser_opt::kFlushKeys | browser_opt::kBeepKeys, 3, false},
      {browser_opt::kFlushKeys, 0, false},
      {browser_opt::kBeepKeys, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    KitScreen s;
    BrowseBase base(30, 1, true);
    Browser b(base);
    b.rb.SetOptions(c.options, 0);
    // The page is filled and drawn before the lock is set, so it is the PgDn scroll that fails and
    // not the first fill.
    b.rb.Show();
    b.engine.locked = true;   // another station takes the file before the scroll
    // PgDn is used up by the failed scroll. The three keys behind it are what may be thrown away,
    // hence three beeps; the click goes with them silently.
    s.Keys({sk::kPgDn, sk::kDown, sk::kDown, sk::ForChar('x')});
    s.Click(10, 5);
    EXPECT_EQ(b.rb.Process(), browser_cmd::kDone);
    ASSERT_FALSE(b.errors.empty());
    EXPECT_EQ(b.errors.back().first, 26006);
    EXPECT_EQ(s.Script().Bells(), c.beeps) << "one a key, none for the mouse";
    // After a flush nothing at all may be waiting, the mouse click included. Without kFlushKeys
    // the input stays queued, and so kBeepKeys alone has nothing to beep for.
    EXPECT_EQ(kit::PeekInput().kind != kit::InputKind::kNone, c.keysLeft);
  }
}

// A browser that builds, stores and filters its rows itself.
class OwnRows : public RecordBrowser {
 public:
  using RecordBrowser::RecordBrowser;
  void BuildLine(int line, const void* record, std::int32_t, std::int32_t status, const RowEntry& row,
                 std::string& text) override {
    text = status == -1 ? "?" : RecordText(record).substr(0, 6) + "/" + std::to_string(line) + "/" + row.key;
  }
  // The mark is added when a line is fetched, not when it is built, so its presence on screen
  // shows that drawing goes through this override.
  std::string GetRowLine(int row, int line) const override { return "#" + RecordBrowser::GetRowLine(row, line); }
  // Calling the base method keeps a filter set with SetKeyFilter in force beside this class's own
  // refusal.
  bool AcceptKey(std::int32_t ref, const std::string& key) const override {
    return key != "K00030" && RecordBrowser::AcceptKey(ref, key);
  }
};

TEST(RecordBrowser, ADescendantBuildsShowsAndFiltersTheRows) {
  KitScreen s;
  BrowseBase base(30, 1, true);
  LockableEngine engine;
  OwnRows rb(kit::Rect{3, 3, 40, 12}, Browser::Colours(), 0, base.fb, 1, base.buffer, 0, 2, 0, engine);
  ASSERT_EQ(rb.InitStatus(), 0);
  // Each record takes two lines, so the ten client rows hold five records.
  EXPECT_EQ(rb.PageRows(), 5);
  EXPECT_EQ(rb.BrowserClassCode(), 2816);
  s.Keys({sk::kDown, sk::kDown, sk::kEnter});
  ASSERT_EQ(rb.Process(), browser_cmd::kSelect);
  EXPECT_EQ(s.Cells(3, 3, 16), "#K00010/1/K00010");
  EXPECT_EQ(s.Cells(3, 4, 16), "#K00010/2/K00010");
  EXPECT_EQ(s.Cells(3, 5, 9), "#K00020/1");
  // K00010 and K00020 take screen rows 3 to 6, so the third record shown starts on row 7.
  EXPECT_EQ(s.Cells(3, 7, 9), "#K00040/1") << "the refused key is left out";
  std::string key;
  std::int32_t ref = 0;
  rb.CurrentKeyRef(key, ref);
  EXPECT_EQ(key, "K00040");
  // Overriding AcceptKey alone leaves the class code as it was; installing a filter function
  // raises it by one, even one that accepts every key.
  rb.SetKeyFilter([](std::int32_t, const std::string&) { return true; });
  EXPECT_EQ(rb.BrowserClassCode(), 2817);
}

}  // namespace
}  // namespace lettrium::engine::test
