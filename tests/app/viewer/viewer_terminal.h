// tests/app/viewer/viewer_terminal.h: the real program in a detached terminal of 80x25, started
// in the scratch directory (its program directory too), for the viewer's end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/viewer/viewer_fixture.h"
#include "tests/support/tmux_session.h"

namespace lettrium::app::test {

class ViewerTerminal : public ViewerTest {
 protected:
  explicit ViewerTerminal(bool network = false) : ViewerTest(network) {}
  void SetUp() override {
    if (!lettrium::testing::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  }
  // The program started in the scratch directory, which is its program directory too.
  std::unique_ptr<lettrium::testing::TmuxSession> Start(const std::string& args = "") {
    using lettrium::testing::ShellQuote;
    const std::string dir = dir_.Path().string();
    const std::string script = "cd " + ShellQuote(dir) + " && env LANG=C.UTF-8 LC_ALL=C.UTF-8 LETTRIUM=" +
                               ShellQuote(dir) + " " + ShellQuote(LETTRIUM_PROGRAM) + " " + args +
                               "; echo exit=$?; exec sleep 120";
    auto tmux = std::make_unique<lettrium::testing::TmuxSession>("sh -c " + ShellQuote(script), 80, 25);
    EXPECT_TRUE(tmux->Started());
    return tmux;
  }
  // The message number the viewer shows, from the pane.
  static std::string ShownNumber(const std::string& pane) {
    const std::size_t at = pane.find("Number..:");
    if (at == std::string::npos) return "(no viewer)";
    const std::size_t open = pane.find('[', at), close = pane.find(']', open);
    std::string n = pane.substr(open + 1, close - open - 1);
    while (!n.empty() && n.back() == ' ') n.pop_back();
    return n;
  }
  static bool Shows(lettrium::testing::TmuxSession& t, const std::string& number) {
    return t.WaitFor([&](const std::string& pane) { return ShownNumber(pane) == number; });
  }
  static int MarksIn(const std::string& pane) {
    int n = 0;
    for (std::size_t at = pane.find("\u221A"); at != std::string::npos; at = pane.find("\u221A", at + 1)) ++n;
    return n;
  }
  // Leaves the viewer and the program.
  static void Leave(lettrium::testing::TmuxSession& t) {
    t.SendKeys({"M-q"});
    ASSERT_TRUE(t.WaitForText("Exit Lettrium")) << t.Capture();
    t.SendKeys({"Escape"});
    ASSERT_TRUE(t.WaitForText("Are you sure you want to exit Lettrium?")) << t.Capture();
    t.SendKeys({"y"});
    ASSERT_TRUE(t.WaitForText("exit=0")) << t.Capture();
  }
  // Settings for a base the stations share (MS-Net locking, the screens checked every second,
  // the fast search as `fastSearch` asks), and the base: a packet of `messages` messages made
  // from `seed`, imported whole, closed again. `order`: the packet's messages in key order.
  void SharedBase(int seed, int messages, bool fastSearch, std::vector<PacketMsg>& order) {
    {
      std::ofstream ini(dir_ / "LETTRIUM.INI", std::ios::binary);
      ini << "INIVersion=1.05\r\n\r\n[OPTIONS]\r\nBrowser=ENHANCED\r\nExplodeDelay=0\r\n"
          << (fastSearch ? "FastSearch=TRUE\r\n" : "")
          << "NetworkType=MSNET\r\nRefreshDelay=1\r\nUseActivityLog=FALSE\r\n";
    }
    std::vector<PacketMsg> copy;
    MakeBase({});
    const std::string args = "--seed " + std::to_string(seed) + " --messages " + std::to_string(messages);
    ImportWhole(MakePacket("MAIL.QWK", args, &copy));
    ASSERT_EQ(Base().RecordCount(), messages);
    base_.reset();
    order = InKeyOrder(copy);
  }
  // The packet's messages in conference and number order (the base's first key).
  static std::vector<PacketMsg> InKeyOrder(std::vector<PacketMsg> m) {
    std::sort(m.begin(), m.end(), [](const PacketMsg& a, const PacketMsg& b) {
      return a.conf != b.conf ? a.conf < b.conf : std::stol(a.number) < std::stol(b.number);
    });
    return m;
  }
};

}  // namespace lettrium::app::test
