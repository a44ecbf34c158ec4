// Tests of running a dialog to its end: the command words, the step a caller gives, the close
// mark.
#include "common/dialog_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "common/colour_set.h"
#include "common/dialog_box.h"
#include "tests/support/kit_screen.h"

namespace lettrium::common {
namespace {

using testing::KitScreen;
namespace keys = screen::keys;

constexpr kit::Command kAll = 220;

// 6 rows by 30 centred: frame 25..56 by 9..16, the close mark's ■ at (28, 9), "O&k" and
// "&Cancel" on row 14, "&All" on row 12.
std::unique_ptr<DlgBox> MakeDialog() {
  auto dlg = DlgBoxInit(6, 30, ScreenColours(), " Run ");
  if (!dlg) return nullptr;
  DlgAddStdButtons(*dlg, 0);
  dlg->AddButton(3, 11, 8, "&All", kAll, false);
  DlgApplyStdStyle(*dlg, 0);
  return dlg;
}

TEST(DlgRun, EndsAsTheCommandWordsSay) {
  struct Case {
    const char* what;
    std::function<void(KitScreen&)> input;
    kit::Command command;
    bool accepted, byMark;
  };
  const Case cases[] = {
      {"Enter on the default button", [](KitScreen& s) { s.Keys({keys::kEnter}); }, dlgcmd::kAccept, true, false},
      {"Escape", [](KitScreen& s) { s.Keys({keys::kEsc}); }, dlgcmd::kQuit, false, false},
      {"the Cancel button", [](KitScreen& s) { s.Type("c"); }, dlgcmd::kQuit, false, false},
      {"the close mark", [](KitScreen& s) { s.Click(28, 9); }, dlgcmd::kQuit, false, true},
      // A button of the caller's own that no step speaks for lets the dialog go on.
      {"an own button, then O&k", [](KitScreen& s) { s.Type("ak"); }, dlgcmd::kAccept,
       true, false},
  };
  for (const Case& c : cases) {
    KitScreen s;
    auto dlg = MakeDialog();
    ASSERT_TRUE(dlg);
    c.input(s);
    const DlgRunEnd end = DlgRun(*dlg);
    EXPECT_EQ(end.command, c.command) << c.what;
    EXPECT_EQ(end.accepted, c.accepted) << c.what;
    EXPECT_EQ(DlgClosedByMark(*dlg, end.command), c.byMark) << c.what;
    EXPECT_FALSE(dlg->IsShown()) << c.what;
    EXPECT_FALSE(s.Script().Starved()) << c.what;
  }
}

TEST(DlgRun, TheStepSpeaksFirstAndCanKeepTheDialogOpen) {
  KitScreen s;
  auto dlg = MakeDialog();
  ASSERT_TRUE(dlg);
  std::vector<kit::Command> seen;
  int refusals = 0;
  // The first accept is refused (a value the caller checks), the own button ends the run.
  s.Keys({keys::kEnter});
  s.Type("a");
  const DlgRunEnd end = DlgRun(*dlg, [&](kit::Command c) {
    seen.push_back(c);
    if (c == dlgcmd::kAccept && refusals++ == 0) return DlgStep::kGoOn;
    return c == kAll ? DlgStep::kAccept : DlgStep::kAsUsual;
  });
  EXPECT_EQ(seen, (std::vector<kit::Command>{dlgcmd::kAccept, kAll}));
  EXPECT_EQ(end.command, kAll);
  EXPECT_TRUE(end.accepted);
}

TEST(DlgRun, AKeyAfterAClickOnTheCloseMarkIsNoClickOnIt) {
  KitScreen s;
  auto dlg = MakeDialog();
  ASSERT_TRUE(dlg);
  // The first close is refused (as a screen that asks before it closes); Escape then ends it.
  s.Click(28, 9);
  s.Keys({keys::kEsc});
  std::vector<bool> byMark;
  const DlgRunEnd end = DlgRun(*dlg, [&](kit::Command c) {
    byMark.push_back(DlgClosedByMark(*dlg, c));
    return byMark.size() == 1 ? DlgStep::kGoOn : DlgStep::kAsUsual;
  });
  EXPECT_EQ(byMark, (std::vector<bool>{true, false}));
  EXPECT_FALSE(end.accepted);
}

}  // namespace
}  // namespace lettrium::common
