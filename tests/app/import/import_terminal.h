// tests/app/import/import_terminal.h: the real program in a detached terminal for the import's
// end-to-end tests: the shell line that runs it, and the walks they share (the first start's
// two boxes, the import of every conference, the way out). Each walk waits for the texts a
// user would wait for and fails with the pane when one does not come.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/kit/text_format.h"
#include "tests/support/tmux_session.h"

namespace lettrium::app::test {

// A command for TmuxSession: in `dir`, in a UTF-8 locale, `command` runs (variables first, as
// `env` takes them: "LETTRIUM=/x /path/lettrium BASE.DAT"); then the pane shows
// "<label>=<its exit status>" and stays to be read.
inline std::string InTerminal(const std::string& dir, const std::string& command, const std::string& label = "exit") {
  using lettrium::testing::ShellQuote;
  return "sh -c " + ShellQuote("cd " + ShellQuote(dir) + " && env LANG=C.UTF-8 LC_ALL=C.UTF-8 " + command + "; echo " +
                               label + "=$?; exec sleep 120");
}

inline ::testing::AssertionResult Sees(lettrium::testing::TmuxSession& t, std::string_view text) {
  if (t.WaitForText(text)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "never saw \"" << text << "\" in\n" << t.Capture();
}

// A first start in a program directory without LETTRIUM.INI: the notice that it will be made,
// then the About box, each answered with Enter.
inline ::testing::AssertionResult PassTheFirstStart(lettrium::testing::TmuxSession& t,
                                                    std::string_view notice = "LETTRIUM.INI could not be") {
  if (::testing::AssertionResult r = Sees(t, notice); !r) return r;
  t.SendKeys({"Enter"});
  if (::testing::AssertionResult r = Sees(t, "Version 1.05"); !r) return r;
  t.SendKeys({"Enter"});
  return ::testing::AssertionSuccess();
}

// At the conference selection: every conference, then no criteria; the count box says `count`
// records were added and is answered, and the viewer shows `count` messages (with the
// thousands marked, as its bottom line writes them).
inline ::testing::AssertionResult ImportEveryConference(lettrium::testing::TmuxSession& t, int count) {
  t.SendKeys({"M-a"});
  t.SendKeys({"M-k"});
  if (::testing::AssertionResult r = Sees(t, "Import Criteria"); !r) return r;
  t.SendKeys({"M-k"});
  if (::testing::AssertionResult r = Sees(t, std::to_string(count) + " records were added to the database."); !r) return r;
  t.SendKeys({"Enter"});
  return Sees(t, "Messages: " + kit::WithThousands(count));
}

// At the main menu: Escape, Yes to the exit question, and the pane shows `ended`.
inline ::testing::AssertionResult LeaveFromTheMenu(lettrium::testing::TmuxSession& t, std::string_view ended = "exit=0") {
  t.SendKeys({"Escape"});
  if (::testing::AssertionResult r = Sees(t, "Are you sure you want to exit Lettrium?"); !r) return r;
  t.SendKeys({"y"});
  return Sees(t, ended);
}

// In the viewer: back to the main menu, then out as LeaveFromTheMenu.
inline ::testing::AssertionResult LeaveFromTheViewer(lettrium::testing::TmuxSession& t, std::string_view ended = "exit=0") {
  t.SendKeys({"M-q"});
  if (::testing::AssertionResult r = Sees(t, "Exit Lettrium"); !r) return r;
  return LeaveFromTheMenu(t, ended);
}

}  // namespace lettrium::app::test
