// tests/app/import/demo_tmux_test.cpp: the demo's path with the real program in a terminal: the
// script makes the packet and the base, the packet is imported from the viewer in the keys the
// script prints, the count box shows, then the first message; a whole-message search finds
// messages and leaves no result base behind; the program directory goes when the program ends.
// The build directory is named relative to where the script is started, as a user in a
// checkout would name it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/app/import/import_fixture.h"
#include "tests/app/import/import_terminal.h"
#include "tests/support/tmux_session.h"

namespace lettrium::app::test {
namespace {

namespace fs = std::filesystem;
using lettrium::testing::ShellQuote;
using lettrium::testing::TmuxSession;

constexpr int kMessages = 60;

// The checkout (this file is tests/app/import/ in it) and the build (bin/lettrium in it).
fs::path SourceRoot() { return fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path(); }
fs::path BuildRoot() { return fs::path(LETTRIUM_PROGRAM).parent_path().parent_path(); }

class Demo : public ImportFixture {};

TEST_F(Demo, ThePacketIsImportedFromTheViewerAndTheFirstMessageShows) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  // The demo's packet, made again here with its text copy: what the import must store.
  PacketCopy copy;
  (void)MakePacket("SAME.QWK", "--seed 7 --messages " + std::to_string(kMessages), &copy);
  ASSERT_EQ(copy.messages.size(), static_cast<std::size_t>(kMessages));
  const ExpectedMessage& first = *std::min_element(
      copy.messages.begin(), copy.messages.end(), [](const ExpectedMessage& a, const ExpectedMessage& b) {
        return a.conf != b.conf ? a.conf < b.conf : std::stol(a.number) < std::stol(b.number);
      });

  const fs::path tmp = scratch_.Path() / "tmp";
  fs::create_directory(tmp);
  const std::string demo = "TMPDIR=" + ShellQuote(tmp.string()) + " LETTRIUM_DEMO_MESSAGES=" +
                           std::to_string(kMessages) + " bash " + ShellQuote((SourceRoot() / "scripts" / "demo").string()) +
                           " " + ShellQuote(fs::relative(BuildRoot(), scratch_.Path()).string());
  TmuxSession tmux(InTerminal(scratch_.Path().string(), demo, "demo-exit"), 80, 25);
  ASSERT_TRUE(tmux.Started());

  ASSERT_TRUE(tmux.WaitForText("Press Enter to start Lettrium")) << tmux.Capture();
  EXPECT_TRUE(tmux.WaitForText("Alt-I          Import: Tab, Enter picks DEMO.QWK, Y confirms")) << tmux.Capture();
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(PassTheFirstStart(tmux, "LETTRIUM.INI could not be found!"));
  ASSERT_TRUE(tmux.WaitForText("Messages: 0")) << tmux.Capture();

  tmux.SendKeys({"M-i"});
  ASSERT_TRUE(tmux.WaitForText("File Import")) << tmux.Capture();
  ASSERT_TRUE(tmux.WaitForText("DEMO.QWK")) << tmux.Capture();
  tmux.SendKeys({"Tab"});
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("Are you sure you want to import the file C:\\DEMO.QWK")) << tmux.Capture();
  tmux.SendKeys({"y"});
  ASSERT_TRUE(tmux.WaitForText("Select Conference(s):")) << tmux.Capture();
  // The list in its frame: the prompt on the top line, the bottom line as wide as the list.
  EXPECT_TRUE(tmux.WaitForText("\u250CSelect Conference(s):")) << tmux.Capture();
  std::string bottom = "\u2514";
  for (int i = 0; i < 20; ++i) bottom += "\u2500";
  EXPECT_TRUE(tmux.WaitForText(bottom + "\u2518")) << tmux.Capture();
  // The dialog's help, and back.
  tmux.SendKeys({"F1"});
  ASSERT_TRUE(tmux.WaitForText("A mail packet holds the messages of one or more")) << tmux.Capture();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor([](const std::string& pane) { return pane.find("A mail packet holds") == std::string::npos; }))
      << tmux.Capture();
  ASSERT_TRUE(ImportEveryConference(tmux, kMessages));
  // Back in the viewer, the import's temporary directory is gone.
  for (const auto& e : fs::directory_iterator(tmp)) {
    for (const auto& f : fs::directory_iterator(e.path())) {
      EXPECT_NE(f.path().filename().string().rfind("TEMP", 0), 0u) << f.path();
    }
  }
  // The first message in conference and number order, as its fields show it (the CP437
  // letters of a name aside).
  const std::string number = "[" + first.number + std::string(7 - first.number.size(), ' ') + "]";
  std::string from = first.from.substr(0, 25);
  from.resize(static_cast<std::size_t>(
      std::find_if(from.begin(), from.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7E; }) -
      from.begin()));
  const auto lineWith = [](const std::string& pane, const std::string& label) {
    const std::size_t at = pane.find(label);
    return at == std::string::npos ? std::string() : pane.substr(at, pane.find('\n', at) - at);
  };
  EXPECT_TRUE(tmux.WaitFor([&](const std::string& pane) {
    return lineWith(pane, "Number..:").find(number) != std::string::npos &&
           lineWith(pane, "From....:").find("[" + from) != std::string::npos;
  })) << "message " << first.number << " from " << from << "\n" << tmux.Capture();
  EXPECT_TRUE(tmux.WaitForText("Conf #:")) << tmux.Capture();

  // A whole-message search for a word every packet of the maker uses: the results in their
  // list, then in the second viewer of the results, then back in the viewer of the whole base,
  // with the result base erased.
  tmux.SendKeys({"M-h"});
  ASSERT_TRUE(tmux.WaitForText("Select Search Type")) << tmux.Capture();
  tmux.SendKeys({"M-e"});
  tmux.SendKeys({"M-k"});
  ASSERT_TRUE(tmux.WaitForText("Search For Record")) << tmux.Capture();
  tmux.SendText("packet");
  tmux.SendKeys({"M-k"});
  ASSERT_TRUE(tmux.WaitForText("Search Results")) << tmux.Capture();
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForText("Search For: PACKET")) << tmux.Capture();
  EXPECT_TRUE(tmux.WaitForText("Total:")) << tmux.Capture();
  tmux.SendKeys({"M-q"});
  ASSERT_TRUE(tmux.WaitFor([](const std::string& pane) {
    return pane.find("Search For:") == std::string::npos && pane.find("Messages: " + std::to_string(kMessages)) != std::string::npos;
  })) << tmux.Capture();
  for (const auto& e : fs::directory_iterator(tmp)) {
    for (const auto& f : fs::directory_iterator(e.path())) {
      const std::string name = f.path().filename().string();
      EXPECT_TRUE(name.rfind("DEMO.", 0) == 0 || name.rfind("LETTRIUM.", 0) == 0) << "left behind: " << f.path();
    }
  }

  // Out of the viewer and the program: the script removes the program directory.
  ASSERT_TRUE(LeaveFromTheViewer(tmux, "demo-exit=0"));
  EXPECT_TRUE(fs::is_empty(tmp));
}

}  // namespace
}  // namespace lettrium::app::test
