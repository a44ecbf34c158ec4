// Tests of the F1 hook: every command processor calls the help procedure with its topic.
#include <gtest/gtest.h>

#include <vector>

#include "platform/kit/command_processor.h"
#include "tests/support/kit_screen.h"

namespace lettrium::kit {
namespace {

using testing::KitScreen;

TEST(HelpHook, F1CallsTheProcessorsOwnProcedureElseTheInstalledOne) {
  KitScreen s;
  std::vector<int> installed, own;
  SetHelpProc([&](int t) { installed.push_back(t); });
  CommandProcessor cp = CommandProcessor::DialogTable();
  s.Keys({key::kF1});
  EXPECT_EQ(cp.Next().command, cmd::kHelp);   // no topic given: its window calls for help itself
  EXPECT_TRUE(installed.empty());
  cp.SetHelpTopic(15);
  s.Keys({key::kF1});
  EXPECT_EQ(cp.Next().command, cmd::kHelp);   // still handed out: the window may redraw
  cp.Push(cmd::kHelp, key::kF1);               // a pushed help request counts as well
  cp.Next();
  cp.SetHelpProc([&](int t) { own.push_back(t); });
  cp.SetHelpTopic(16);
  s.Keys({key::kF1});
  cp.Next();
  SetHelpProc(nullptr);
  cp.SetHelpProc(nullptr);
  s.Keys({key::kF1, key::kEsc});
  cp.Next();                                   // no procedure at all: nothing happens
  EXPECT_EQ(cp.Next().command, cmd::kQuit);
  EXPECT_EQ(installed, (std::vector<int>{15, 15}));
  EXPECT_EQ(own, (std::vector<int>{16}));
}

}  // namespace
}  // namespace lettrium::kit
