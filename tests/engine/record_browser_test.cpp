// tests/engine/record_browser_test.cpp: the record browser on a headless screen over a real fileblock.
#include "engine/record_browser.h"

#include <gtest/gtest.h>

#include "platform/rtl/clock.h"
#include "platform/screen/screen.h"
#include "tests/engine/browse_fixture.h"
#include "tests/support/kit_screen.h"

namespace lettrium::engine::test {
namespace {

namespace sk = screen::keys;
using testing::KitScreen;

// The real engine; `locked` plays another station holding the whole file.
class LockableEngine : public BrowseEngine {
 public:
  bool locked = false;
  std::int32_t unreadable = 0;   // a record whose read fails with a read error
  int finds = 0;
  void GetVarRec(FileBlockHandle fb, std::int32_t ref, void* buffer, std::int32_t limit, std::int32_t& length) override {
    if (ref == unreadable) return IsamSetResult(IsamCode::kReadError);
    BrowseEngine::GetVarRec(fb, ref, buffer, limit, length);
  }
  void FindKeyStep(FileBlockHandle fb, int key, std::int32_t& ref, std::string& k, int direction) override {
    ++finds;
    if (locked) return IsamSetResult(IsamCode::kLockPrevents);
    BrowseEngine::FindKeyStep(fb, key, ref, k, direction);
  }
};

struct Browser {
  BrowseBase& base;
  LockableEngine engine;
  RecordBrowser rb;
  std::vector<std::pair<int, std::string>> errors;
  // Data rows 1..10 on screen rows 3..12, text from column 3.
  explicit Browser(BrowseBase& b, int lineWidth = 60)
      : base(b), rb(kit::Rect{3, 3, 40, 12}, Colours(), 0, b.fb, 1, b.buffer, 0, 1, lineWidth, engine) {
    rb.SetBuildRow([](int, const void* record, std::int32_t, std::int32_t status, const std::string& key, std::string& text) {
      if (status == -1) {
        text = "locked " + key;
        return;
      }
      text = RecordText(record);
      text.resize(59, '.');
      text += '|';
    });
    rb.Window().SetErrorProc([this](int code, std::string_view msg) { errors.emplace_back(code, std::string(msg)); });
  }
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
    s.Keys({sk::kEnter});
    ASSERT_EQ(b.rb.Process(), browser_cmd::kSelect);
    EXPECT_EQ(Shown(s, 1), step.first);
    EXPECT_EQ(b.rb.CurrentRow(), step.row);
    EXPECT_EQ(b.CurrentKey(), step.current);
    EXPECT_EQ(RecordText(base.buffer).substr(0, 6), step.current) << "the selected record is in the buffer";
  }
  EXPECT_TRUE(b.errors.empty());
  // A click on another row selects it at once.
  s.Click(10, 2 + 3);
  ASSERT_EQ(b.rb.Process(), browser_cmd::kSelect);
  EXPECT_EQ(b.CurrentKey(), "K00040");
}

TEST(RecordBrowser, AnEmptyRangeIsReportedOrShownEmpty) {
  KitScreen s;
  BrowseBase base(30, 1, true);
  {
    Browser b(base);
    b.rb.SetKeyRange("K5", "K5");
    EXPECT_EQ(b.rb.Process(), -1);
    ASSERT_EQ(b.errors.size(), 1u);
    EXPECT_EQ(b.errors[0], (std::pair<int, std::string>{6003, "No records found in requested range"}));
  }
  Browser b(base);
  b.rb.SetOptions(browser_opt::kEmptyOk, 0);
  b.rb.SetKeyRange("K00011", "K00019");
  s.Keys({sk::kDown, sk::kPgDn, sk::kCtrlPgDn, sk::kEnter});
  EXPECT_EQ(b.rb.Process(), browser_cmd::kSelect) << "Enter returns at once";
  EXPECT_EQ(b.CurrentRef(), 0);
  EXPECT_EQ(Shown(s, 1), "      ");
  EXPECT_TRUE(b.errors.empty());
}

TEST(RecordBrowser, SelectingARecordDeletedMeanwhileRefillsAndStays) {
  KitScreen s;
  BrowseBase base(30, 1, true);
  Browser b(base);
  s.Keys({sk::kDown, sk::kEnter});
  ASSERT_EQ(b.rb.Process(), browser_cmd::kSelect);
  base.Remove(base.model[1]);   // another writer deletes K00020, the cursor's record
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
  std::string lockedRow;
  int row = 0, offset = 0, finds = 0;
  s.Steps({[&](KitScreen& k) {
    lockedRow = Shown(k, 1, 10);
    row = b.rb.CurrentRow();
    offset = b.rb.ColumnOffset();
    finds = b.engine.finds;
    b.engine.locked = false;
    k.Keys({sk::ForChar('+'), sk::kHome, sk::kDown, sk::kEnter});
  }});
  ASSERT_EQ(b.rb.Process(), browser_cmd::kSelect);
  EXPECT_EQ(lockedRow, "ocked     ") << "row 1, marked, scrolled one column";
  EXPECT_EQ(row, 1);
  EXPECT_EQ(offset, 1);
  EXPECT_GE(finds, 50);
  EXPECT_EQ(finds % 50, 0) << "each fill that meets the lock tries its find 50 times";
  EXPECT_GE(rtl::Clock().MonotonicMs() - start, 49u * 30u);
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
  EXPECT_EQ(Shown(s, 1), "0010 t");
  s.Keys({sk::kEnd, sk::kEsc});
  b.rb.Process();
  EXPECT_EQ(b.rb.ColumnOffset(), 22);
  EXPECT_EQ(s.Cells(40, 3, 1), "|") << "the line's last column at the window's edge";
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
  b.rb.SetKeyFilter([](std::int32_t, const std::string& key) { return key != "K00020"; });
  std::vector<std::int32_t> seen;
  b.rb.SetUserCommandHook([&](std::int32_t ref, const RecordBrowser::RowEntry& row) {
    seen.push_back(ref);
    EXPECT_EQ(row.ref, ref);
  });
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
  b.engine.unreadable = base.model[3].ref;
  EXPECT_EQ(b.rb.Process(), -1);
  ASSERT_EQ(b.errors.size(), 1u);
  EXPECT_EQ(b.errors[0], (std::pair<int, std::string>{6002, "Fatal error accessing data or index file"}));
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
  s.Click(41, 4);
  s.Keys({sk::kEnter});
  ASSERT_EQ(b.rb.Process(), browser_cmd::kSelect);
  EXPECT_EQ(b.CurrentKey(), "K00010");
  s.Click(41, 12);   // the down arrow: a page by default, nine rows on
  s.Keys({sk::kEnter});
  ASSERT_EQ(b.rb.Process(), browser_cmd::kSelect);
  EXPECT_EQ(b.CurrentKey(), "K00100");
}

}  // namespace
}  // namespace lettrium::engine::test
