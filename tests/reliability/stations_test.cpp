// tests/reliability/stations_test.cpp: four stations on one message base, end to end.
//
// Four copies of the real program, each in its own terminal (tmux, 80 x 25) with its own
// program directory, work on one base over the network layer (NetworkType MSNET): two import
// different packets at the same time, one browses the base with the browser refreshing every
// second, and one marks the first messages in the enhanced browser and deletes them while the
// imports run. A lock question that comes up on the way is answered Yes. Afterwards every
// message of the base before and of both packets is present exactly once, except the ones the
// fourth station deleted, and the base checks clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/base/message_base.h"
#include "app/state/program_state.h"
#include "app/import/qwk_import.h"
#include "app/state/settings.h"
#include "platform/dos/dos.h"
#include "platform/screen/screen.h"
#include "tests/reliability/base_check.h"
#include "tests/reliability/program_driver.h"
#include "tests/reliability/program_setup.h"
#include "tests/support/kit_screen.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tmux_session.h"

#ifdef LETTRIUM_PROGRAM

namespace lettrium::reliability {
namespace {

using screen::keys::Alt;

constexpr int kWaitMs = 120000;   // the imports share the machine with other tests
constexpr int kMarked = 5;

class Stations : public ProgramTest<> {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (Stopped()) return;
    app::Program().settings->colors = app::MainColours();
    ASSERT_EQ(dos::HostPathToDos(dir_.Path().string(), dosDir_), 0);
    dosDir_ += "\\";
  }

  // Packets whose messages (conference and number) share nothing with those taken so far.
  std::vector<std::string> DisjointPacket(const fs::path& path, int messages, std::set<std::string>& taken) {
    for (int seed = 1; seed < 200; ++seed) {
      if (!MakePacket(path.string(), "--seed " + std::to_string(seed) + " --messages " + std::to_string(messages)))
        break;
      const std::vector<std::string> order = PacketOrder(path.string() + ".TXT");
      if (std::none_of(order.begin(), order.end(), [&](const std::string& n) { return taken.count(n) != 0; })) {
        taken.insert(order.begin(), order.end());
        return order;
      }
    }
    ADD_FAILURE() << "no packet of its own for " << path;
    return {};
  }

  // A program directory with its LETTRIUM.INI (on the network).
  fs::path ProgramDir(const std::string& name, std::uint8_t browser) {
    const fs::path p = dir_.Path() / name;
    EXPECT_TRUE(WriteProgramIni(p, [&](app::SettingsRec& s) {
      s.browser = browser;
      s.networkType = app::kNetMsNet;
      s.refreshDelay = 1;
    }));
    return p;
  }

  std::unique_ptr<TmuxSession> Start(const fs::path& prog) {
    auto t = StartProgram(Work(), prog);
    EXPECT_TRUE(t->Started());
    return t;
  }

  // Waits for text on one station, answering lock questions on every station meanwhile, and
  // closing the notice a viewer gives when the message it shows was deleted or changed by
  // another station (the browsing station may come back to one of the marked messages while
  // the group delete is still at work).
  bool Await(TmuxSession& t, const std::string& text) { return AwaitAny(t, {text}); }
  bool AwaitAny(TmuxSession& t, const std::vector<std::string>& texts) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < until) {
      for (TmuxSession* s : all_) {
        const std::string pane = s->Capture();
        if (pane.find("Try operation again?") != std::string::npos) s->SendKeys({"y"});
        if (pane.find("Record Deleted") != std::string::npos || pane.find("Record Modified") != std::string::npos)
          s->SendKeys({"Enter"});
      }
      const std::string pane = t.Capture();
      for (const std::string& text : texts)
        if (pane.find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  std::string dosDir_;
  std::vector<TmuxSession*> all_;
};

TEST_F(Stations, TwoImportsABrowserAndAGroupDeleteKeepEveryMessageOnce) {
  // The base before: a packet imported here.
  std::set<std::string> taken;
  const std::vector<std::string> first = DisjointPacket(dir_.Path() / "FIRST.QWK", 30, taken);
  const fs::path prog1 = ProgramDir("prog1", app::kBrowserStandard), prog2 = ProgramDir("prog2", app::kBrowserStandard);
  const fs::path prog3 = ProgramDir("prog3", app::kBrowserStandard), prog4 = ProgramDir("prog4", app::kBrowserEnhanced);
  const std::vector<std::string> a = DisjointPacket(prog1 / "A.QWK", 300, taken);
  const std::vector<std::string> b = DisjointPacket(prog2 / "B.QWK", 300, taken);
  ASSERT_FALSE(first.empty() || a.empty() || b.empty());
  const std::string base = dosDir_ + "work\\MAIL.DAT";
  {
    app::MessageBasePtr mb = app::MessageBaseCreate(base);
    ASSERT_TRUE(mb);
    testing::KitScreen screen(25);
    ProgramDriver driver(screen);
    driver.Script({ProgramDriver::Keys({Alt('A'), Alt('K')}), ProgramDriver::Keys({Alt('K')})});
    app::Program().programDir = std::string_view(dosDir_);
    ASSERT_TRUE(app::ImportDriverInit(*mb, dosDir_ + "FIRST.QWK"));
  }
  const BaseContents before = CheckBase(base);
  ASSERT_EQ(before.problems, "");
  ASSERT_EQ(before.keyOrder.size(), first.size());
  const std::vector<std::string> deleted(before.keyOrder.begin(), before.keyOrder.begin() + kMarked);

  auto importer1 = Start(prog1), importer2 = Start(prog2), browser = Start(prog3), deleter = Start(prog4);
  all_ = {importer1.get(), importer2.get(), browser.get(), deleter.get()};
  for (TmuxSession* s : all_) {
    ASSERT_TRUE(Await(*s, "Version 1.05")) << s->Capture();
    s->SendKeys({"Enter"});
    ASSERT_TRUE(Await(*s, "Messages: " + std::to_string(first.size()))) << s->Capture();
  }

  // The fourth station marks the first messages.
  deleter->SendKeys({"M-b"});
  ASSERT_TRUE(Await(*deleter, "De")) << deleter->Capture();
  ASSERT_TRUE(Await(*deleter, "Done")) << deleter->Capture();
  for (int i = 0; i < kMarked; ++i) deleter->SendKeys({"Space"});   // marks the row and moves on
  ASSERT_TRUE(deleter->WaitFor(
      [](const std::string& pane) {
        std::size_t n = 0;
        for (std::size_t at = pane.find("\u221A"); at != std::string::npos; at = pane.find("\u221A", at + 1)) ++n;
        return n == kMarked;
      },
      kWaitMs))
      << deleter->Capture();

  // The third browses, refreshing.
  browser->SendKeys({"M-b"});
  ASSERT_TRUE(Await(*browser, "Sorted by")) << browser->Capture();

  // Both imports start.
  for (TmuxSession* s : {importer1.get(), importer2.get()}) {
    ASSERT_TRUE(StartImport(*s, [&](const std::string& text) { return Await(*s, text); }));
  }
  // While they run: the group delete, and the browser moving about. A quick machine may have
  // finished the second import already; the delete then meets the first one alone.
  ASSERT_TRUE(AwaitAny(*importer2, {"Importing Messages", "records were added to the database."}))
      << importer2->Capture();
  deleter->SendKeys({"M-l"});
  ASSERT_TRUE(Await(*deleter, "Are you sure you want to delete ALL marked records?")) << deleter->Capture();
  deleter->SendKeys({"y"});
  // It ends near the last key, away from the marked messages at the front: a viewer back on a
  // message deleted meanwhile would rightly say so in a box of its own.
  for (const char* k : {"Down", "Down", "PageDown", "Up", "Home", "Down", "End", "Up"}) browser->SendKeys({k});

  for (TmuxSession* s : {importer1.get(), importer2.get()}) {
    ASSERT_TRUE(Await(*s, "records were added to the database.")) << s->Capture();
    EXPECT_NE(s->Capture().find("300 records were added"), std::string::npos) << s->Capture();
    s->SendKeys({"Enter"});
  }
  deleter->SendKeys({"M-d"});
  browser->SendKeys({"Escape"});
  for (TmuxSession* s : all_) {
    ASSERT_TRUE(Await(*s, "Prev")) << s->Capture();   // back in the viewer
    s->SendKeys({"M-q"});
    ASSERT_TRUE(Await(*s, "Exit Lettrium")) << s->Capture();
    s->SendKeys({"x"});
    ASSERT_TRUE(Await(*s, "Are you sure you want to exit Lettrium?")) << s->Capture();
    s->SendKeys({"y"});
    ASSERT_TRUE(Await(*s, "exit=0")) << s->Capture();
  }

  std::multiset<std::string> want(first.begin() + 0, first.end());
  for (const std::string& n : deleted) want.erase(want.find(n));
  want.insert(a.begin(), a.end());
  want.insert(b.begin(), b.end());
  const BaseContents after = CheckBase(base);
  ASSERT_TRUE(after.opened) << "the base does not open (error " << after.openError << ")";
  EXPECT_EQ(after.problems, "");
  EXPECT_EQ(after.numbers.size(), want.size());
  std::vector<std::string> missing, extra;
  std::set_difference(want.begin(), want.end(), after.numbers.begin(), after.numbers.end(), std::back_inserter(missing));
  std::set_difference(after.numbers.begin(), after.numbers.end(), want.begin(), want.end(), std::back_inserter(extra));
  EXPECT_TRUE(missing.empty()) << missing.size() << " messages lost or deleted unasked, the first " << missing.front();
  EXPECT_TRUE(extra.empty()) << extra.size() << " messages doubled or kept though deleted, the first " << extra.front();
}

}  // namespace
}  // namespace lettrium::reliability

#endif  // LETTRIUM_PROGRAM
