// tests/app/viewer/viewer_tmux_test.cpp: the real program in a terminal: a new user creates a
// base, imports a packet, goes to a reply with Go To (Up and Down between its field and its
// buttons), follows it to its original and back, deletes three marked messages in Browse For
// Messages, opens the base again from the main menu and leaves; and two stations on one shared
// base, one deleting and then changing the message the other shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/app/viewer/viewer_terminal.h"

namespace lettrium::app::test {
namespace {

using lettrium::testing::ShellQuote;
using lettrium::testing::TmuxSession;

constexpr int kMessages = 40;

TEST_F(ViewerTerminal, ANewUserImportsFollowsAReplyAndDeletesThreeMarkedMessages) {
  std::vector<PacketMsg> copy;
  (void)MakePacket("MAIL.QWK", "--seed 5 --messages " + std::to_string(kMessages), &copy);
  ASSERT_EQ(copy.size(), static_cast<std::size_t>(kMessages));
  // A reply whose number and original's number stand once in the packet.
  auto unique = [&](const std::string& n) {
    return std::count_if(copy.begin(), copy.end(), [&](const PacketMsg& m) { return m.number == n; }) == 1;
  };
  const auto reply = std::find_if(copy.begin(), copy.end(), [&](const PacketMsg& m) {
    return m.ref != "NONE" && unique(m.number) && unique(m.ref) &&
           std::any_of(copy.begin(), copy.end(), [&](const PacketMsg& o) { return o.conf == m.conf && o.number == m.ref; });
  });
  ASSERT_NE(reply, copy.end());

  auto t = Start();
  ASSERT_TRUE(t->WaitForText("Lettrium will create a new one for you.")) << t->Capture();
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("Version 1.05")) << t->Capture();
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("Create Message Base")) << t->Capture();
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("Enter Database Filename")) << t->Capture();
  t->SendKeys({"M-k"});   // UNTITLED.DAT in the program directory
  ASSERT_TRUE(t->WaitForText("Messages: 0")) << t->Capture();

  t->SendKeys({"M-i"});
  ASSERT_TRUE(t->WaitForText("MAIL.QWK")) << t->Capture();
  t->SendKeys({"Tab"});
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("Are you sure you want to import the file")) << t->Capture();
  t->SendKeys({"y"});
  ASSERT_TRUE(t->WaitForText("Select Conference(s):")) << t->Capture();
  t->SendKeys({"M-a"});
  t->SendKeys({"M-k"});
  ASSERT_TRUE(t->WaitForText("Import Criteria")) << t->Capture();
  t->SendKeys({"M-k"});
  ASSERT_TRUE(t->WaitForText(std::to_string(kMessages) + " records were added")) << t->Capture();
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("Messages: " + std::to_string(kMessages))) << t->Capture();
  const std::vector<PacketMsg> order = InKeyOrder(copy);
  ASSERT_TRUE(Shows(*t, order.front().number)) << t->Capture();
  // Help on the text window, and back.
  t->SendKeys({"F1"});
  ASSERT_TRUE(t->WaitForText("The window under the header fields holds")) << t->Capture();
  t->SendKeys({"Escape"});
  ASSERT_TRUE(t->WaitFor([](const std::string& pane) { return pane.find("Topic Index") == std::string::npos; }))
      << t->Capture();

  // To the reply, its original, and back.
  // Up from the Go To field reaches Cancel (nothing happens), Down reaches Ok.
  t->SendKeys({"M-g"});
  ASSERT_TRUE(t->WaitForText("Go To Message #")) << t->Capture();
  t->SendText(reply->number);
  t->SendKeys({"Up"});
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitFor([](const std::string& pane) { return pane.find("Go To Message #") == std::string::npos; }))
      << t->Capture();
  ASSERT_TRUE(Shows(*t, order.front().number)) << t->Capture();
  t->SendKeys({"M-g"});
  ASSERT_TRUE(t->WaitForText("Go To Message #")) << t->Capture();
  t->SendText(reply->number);
  t->SendKeys({"Down"});
  t->SendKeys({"Enter"});
  ASSERT_TRUE(Shows(*t, reply->number)) << t->Capture();
  t->SendKeys({"M-o"});
  ASSERT_TRUE(Shows(*t, reply->ref)) << t->Capture();
  t->SendKeys({"M-r"});
  ASSERT_TRUE(Shows(*t, reply->number)) << t->Capture();

  // Browse For Messages (asked for: the settings are new), three marks, delete, done.
  t->SendKeys({"M-b"});
  ASSERT_TRUE(t->WaitForText("Choose Browser")) << t->Capture();
  t->SendKeys({"M-e"});
  ASSERT_TRUE(t->WaitForText("Browse For Messages")) << t->Capture();
  t->SendKeys({"F1"});
  ASSERT_TRUE(t->WaitForText("Lists the messages of the base")) << t->Capture();
  t->SendKeys({"Escape"});
  ASSERT_TRUE(t->WaitFor([](const std::string& pane) { return pane.find("Topic Index") == std::string::npos; }))
      << t->Capture();
  t->SendKeys({"Space"});
  t->SendKeys({"Space"});
  t->SendKeys({"Space"});
  ASSERT_TRUE(t->WaitFor([](const std::string& pane) { return MarksIn(pane) == 3; })) << t->Capture();
  t->SendKeys({"M-l"});
  ASSERT_TRUE(t->WaitForText("Are you sure you want to delete ALL marked records?")) << t->Capture();
  t->SendKeys({"y"});
  ASSERT_TRUE(t->WaitFor([](const std::string& pane) {
    return MarksIn(pane) == 0 && pane.find("Are you sure") == std::string::npos;
  })) << t->Capture();
  t->SendKeys({"M-d"});
  ASSERT_TRUE(t->WaitForText("Messages: " + std::to_string(kMessages - 3))) << t->Capture();
  // The viewer is back on the message it showed.
  ASSERT_TRUE(Shows(*t, reply->number)) << t->Capture();
  // Back to the main menu, and the base opened again from there.
  t->SendKeys({"M-q"});
  ASSERT_TRUE(t->WaitForText("Open Message Base")) << t->Capture();
  t->SendKeys({"Down"});
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("UNTITLED.DAT")) << t->Capture();
  t->SendKeys({"Tab"});
  t->SendKeys({"Enter"});
  ASSERT_TRUE(t->WaitForText("Messages: " + std::to_string(kMessages - 3))) << t->Capture();
  ASSERT_TRUE(Shows(*t, order[3].number)) << t->Capture();
  Leave(*t);

  // The base holds exactly the other messages and checks clean.
  base_ = MessageBaseOpen(dosName_.substr(0, dosName_.rfind('\\') + 1) + "UNTITLED.DAT");
  ASSERT_TRUE(base_);
  EXPECT_EQ(CheckClean(), "");
  std::vector<std::string> want;
  for (std::size_t i = 3; i < order.size(); ++i) want.push_back(order[i].number);
  EXPECT_EQ(Numbers(1), want);
}

TEST_F(ViewerTerminal, AStationSeesTheMessageItShowsDeletedOrChangedByAnotherAndGoesOn) {
  // A shared base: both stations on MS-Net locking, the screens checked every second.
  std::vector<PacketMsg> order;
  ASSERT_NO_FATAL_FAILURE(SharedBase(5, kMessages, false, order));

  auto a = Start(ShellQuote(dosName_));
  auto b = Start(ShellQuote(dosName_));
  for (TmuxSession* t : {a.get(), b.get()}) {
    ASSERT_TRUE(t->WaitForText("Version 1.05")) << t->Capture();
    t->SendKeys({"Enter"});
    ASSERT_TRUE(t->WaitForText("Messages: " + std::to_string(kMessages))) << t->Capture();
    ASSERT_TRUE(Shows(*t, order[0].number)) << t->Capture();
  }
  // Station A deletes the first message, which B shows too.
  a->SendKeys({"M-d"});
  ASSERT_TRUE(a->WaitForText("Delete the current message?")) << a->Capture();
  a->SendKeys({"y"});
  ASSERT_TRUE(a->WaitForText("Messages: " + std::to_string(kMessages - 1))) << a->Capture();
  ASSERT_TRUE(Shows(*a, order[1].number)) << a->Capture();
  // B tells at its next refresh, then shows the first message left and the new count.
  ASSERT_TRUE(b->WaitForText("Record Deleted")) << b->Capture();
  EXPECT_TRUE(b->WaitForText("Isam Error # 8102")) << b->Capture();
  b->SendKeys({"Enter"});
  ASSERT_TRUE(Shows(*b, order[1].number)) << b->Capture();
  ASSERT_TRUE(b->WaitForText("Messages: " + std::to_string(kMessages - 1))) << b->Capture();
  // B goes on working: the next message.
  b->SendKeys({"M-x"});
  ASSERT_TRUE(Shows(*b, order[2].number)) << b->Capture();
  // A changes the message B shows now: B tells and shows the stored version.
  a->SendKeys({"M-x"});
  ASSERT_TRUE(Shows(*a, order[2].number)) << a->Capture();
  a->SendKeys({"M-e"});
  ASSERT_TRUE(a->WaitForText("Cancel")) << a->Capture();
  a->SendKeys({"M-k"});
  a->SendText("CHANGED BY A");
  a->SendKeys({"F10"});
  ASSERT_TRUE(a->WaitForText("First")) << a->Capture();
  ASSERT_TRUE(b->WaitForText("Record Modified")) << b->Capture();
  b->SendKeys({"Enter"});
  ASSERT_TRUE(b->WaitForText("CHANGED BY A")) << b->Capture();
  ASSERT_TRUE(Shows(*b, order[2].number)) << b->Capture();
  Leave(*a);
  Leave(*b);

  base_ = MessageBaseOpen(dosName_);
  ASSERT_TRUE(base_);
  EXPECT_EQ(CheckClean(), "");
  EXPECT_EQ(Base().RecordCount(), kMessages - 1);
}

}  // namespace
}  // namespace lettrium::app::test
