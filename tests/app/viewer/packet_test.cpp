// tests/app/viewer/packet_test.cpp: the viewer's commands on a base filled by importing a packet
// from the packet maker: the Import command itself, stepping in several key orders, replies
// and originals, changes, deletes and the group delete, and the search-result mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/kit/keys.h"
#include "tests/app/viewer/viewer_fixture.h"

namespace lettrium::app::test {
namespace {

constexpr int kMessages = 40;

class Packet : public ViewerTest {
 protected:
  void SetUp() override {
    MakeBase({});
    packet_ = MakePacket("MAIL.QWK", "--seed 5 --messages " + std::to_string(kMessages), &copy_);
    ASSERT_EQ(copy_.size(), static_cast<std::size_t>(kMessages));
  }
  void Import() {
    ImportWhole(packet_);
    ASSERT_EQ(Base().RecordCount(), kMessages);
  }
  // The replies of each message, by conference and number, as the packet holds them.
  std::map<std::pair<std::uint16_t, std::string>, std::vector<std::string>> Replies() const {
    std::map<std::pair<std::uint16_t, std::string>, std::vector<std::string>> out;
    for (const PacketMsg& m : copy_)
      if (m.ref != "NONE") out[{m.conf, m.ref}].push_back(m.number);
    return out;
  }
  std::vector<testing::KitScreen::Step> GoTo(const std::string& number) {
    return {Keys({Alt('G')}), Type(number), Keys({kEnter, kEnter})};
  }
  static void Append(std::vector<testing::KitScreen::Step>& to, std::vector<testing::KitScreen::Step> more) {
    for (auto& s : more) to.push_back(std::move(s));
  }

  std::string packet_;
  std::vector<PacketMsg> copy_;
};

TEST_F(Packet, TheImportCommandPicksThePacketAndFillsTheBase) {
  // Import: the file list of the program directory, Tab to it, Enter, Yes; the import's own
  // dialogs (every conference, no criteria) and its count box.
  RunViewer({Keys({Alt('I')}), Keys({kTab, kEnter}), Keys({'y'}), Keys({Alt('A'), Alt('K')}), Keys({Alt('K')}),
             Keys({kEnter})});
  ASSERT_GE(screen_.Shots().size(), 7u);
  EXPECT_TRUE(ShotHas(0, "Messages: 0"));
  EXPECT_TRUE(ShotHas(1, "File Import")) << screen_.Shots()[1];
  EXPECT_TRUE(ShotHas(1, "MAIL.QWK")) << screen_.Shots()[1];
  EXPECT_TRUE(ShotHas(2, "Are you sure you want to import the file")) << screen_.Shots()[2];
  EXPECT_TRUE(ShotHas(2, "BASE.DAT?")) << screen_.Shots()[2];
  EXPECT_TRUE(ShotHas(5, std::to_string(kMessages) + " records were added")) << screen_.Shots()[5];
  EXPECT_TRUE(ShotHas(6, "Messages: " + std::to_string(kMessages))) << screen_.Shots()[6];
  // The first message in conference and number order.
  std::vector<PacketMsg> sorted = copy_;
  std::sort(sorted.begin(), sorted.end(), [](const PacketMsg& a, const PacketMsg& b) {
    return a.conf != b.conf ? a.conf < b.conf : std::stol(a.number) < std::stol(b.number);
  });
  EXPECT_EQ(NumberIn(6), sorted.front().number);
  EXPECT_EQ(CheckClean(), "");
}

TEST_F(Packet, StepsThroughTheImportedMessagesInSeveralKeyOrders) {
  Import();
  for (int key : {1, 3, 6, 7, 9}) {
    SCOPED_TRACE("key " + std::to_string(key));
    Base().SetCurrentKeyNr(key);
    const std::vector<std::string> order = Numbers(key);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(kMessages));
    // Next eight times from the first; then Last and Previous twice.
    std::vector<testing::KitScreen::Step> steps;
    for (int i = 0; i < 8; ++i) steps.push_back(Keys({Alt('X')}));
    steps.push_back(Keys({Alt('L')}));
    steps.push_back(Keys({Alt('V')}));
    steps.push_back(Keys({Alt('V')}));
    RunViewer(steps);
    ASSERT_GE(screen_.Shots().size(), 12u);
    for (std::size_t i = 0; i <= 8; ++i) EXPECT_EQ(NumberIn(i), order[i]) << "after " << i << " steps";
    EXPECT_EQ(NumberIn(9), order[kMessages - 1]);
    EXPECT_EQ(NumberIn(10), order[kMessages - 2]);
    EXPECT_EQ(NumberIn(11), order[kMessages - 3]);
  }
}

TEST_F(Packet, FollowsRepliesToTheirOriginalsAndBack) {
  Import();
  // From the packet: a message with one reply and one with several.
  std::pair<std::uint16_t, std::string> one, several;
  std::vector<std::string> severalReplies;
  for (const auto& [original, replies] : Replies()) {
    const bool stored = std::any_of(copy_.begin(), copy_.end(), [&](const PacketMsg& m) {
      return m.conf == original.first && m.number == original.second;
    });
    if (!stored) continue;
    if (replies.size() == 1 && one.second.empty()) one = original;
    if (replies.size() >= 2 && several.second.empty()) {
      several = original;
      severalReplies = replies;
    }
  }
  ASSERT_FALSE(one.second.empty());
  ASSERT_FALSE(several.second.empty());
  const std::string reply = Replies()[one].front();
  // GoTo names a number that may stand in several conferences; these stand in one each.
  for (const std::string& n : {one.second, reply, several.second})
    ASSERT_EQ(std::count_if(copy_.begin(), copy_.end(), [&](const PacketMsg& m) { return m.number == n; }), 1) << n;

  std::vector<testing::KitScreen::Step> steps = GoTo(reply);               // shots 1-2, viewer in 3
  steps.push_back(Keys({Alt('O')}));                                       // 3 -> original in 4
  steps.push_back(Keys({Alt('R')}));                                       // 4 -> its reply in 5
  Append(steps, GoTo(several.second));                                     // 6-7, viewer in 8
  steps.push_back(Keys({Alt('R')}));                                       // 8 -> the list in 9
  steps.push_back(Keys({kDown, kEnter}));                                  // 9 -> the second reply in 10
  steps.push_back(Keys({Alt('O')}));                                       // 10 -> back in 11
  RunViewer(steps);
  ASSERT_GE(screen_.Shots().size(), 12u);
  EXPECT_EQ(NumberIn(3), reply);
  EXPECT_EQ(NumberIn(4), one.second);
  EXPECT_EQ(NumberIn(5), reply);
  EXPECT_EQ(NumberIn(8), several.second);
  EXPECT_TRUE(ShotHas(9, "Search Results")) << screen_.Shots()[9];
  for (const std::string& r : severalReplies) EXPECT_TRUE(ShotHas(9, " " + r + " ")) << r << screen_.Shots()[9];
  EXPECT_TRUE(std::find(severalReplies.begin(), severalReplies.end(), NumberIn(10)) != severalReplies.end())
      << NumberIn(10);
  EXPECT_EQ(NumberIn(11), several.second);
}

TEST_F(Packet, ChangesDeletesAndTheGroupDeleteLeaveExactlyTheOtherMessages) {
  Import();
  Program().settings->browser = kBrowserEnhanced;
  const std::vector<std::string> order = Numbers(1);
  ASSERT_EQ(order.size(), static_cast<std::size_t>(kMessages));
  // Edit the first message's keyword and save; write a new one and cancel it with No; delete
  // the second; in Browse For Messages mark the first three rows and delete them.
  RunViewer({Keys({Alt('E')}), Keys({Alt('K')}), Type("KEPT"), Keys({kF10}),                 // shots 1-4
             Keys({Alt('N')}), Type("9999"), Keys({kEsc}), Keys({'n'}),                      // 5-8
             Keys({Alt('X')}), Keys({Alt('D')}), Keys({'y'}),                                 // 9-11
             Keys({Alt('B')}), Keys({kSpace, kSpace, kSpace}), Keys({Alt('L')}), Keys({'y'}), // 12-15
             Keys({Alt('D')})});
  ASSERT_GE(screen_.Shots().size(), 17u);
  EXPECT_TRUE(ShotHas(4, "KEPT")) << screen_.Shots()[4];
  EXPECT_TRUE(ShotHas(7, "Save Changes?")) << screen_.Shots()[7];
  EXPECT_EQ(NumberIn(9), order[1]);
  EXPECT_TRUE(ShotHas(10, "Delete the current message?")) << screen_.Shots()[10];
  EXPECT_TRUE(ShotHas(11, "Messages: " + std::to_string(kMessages - 1))) << screen_.Shots()[11];
  EXPECT_TRUE(ShotHas(16, "Messages: " + std::to_string(kMessages - 4))) << screen_.Shots()[16];
  // Gone: the second message, then the three first rows of what was left: the first, the
  // third and the fourth.
  EXPECT_EQ(Numbers(1), std::vector<std::string>(order.begin() + 4, order.end()));
  EXPECT_EQ(CheckClean(), "");
  EXPECT_EQ(Base().RecordCount(), kMessages - 4);
}

TEST_F(Packet, SearchResultsRefuseNewEditDeleteAndImport) {
  Import();
  RunViewer({Keys({Alt('N')}), Keys({Alt('E')}), Keys({Alt('D')}), Keys({Alt('I')}), Keys({kTab, kEnter}),
             Keys({Alt('X')})},
            true, "Hello");
  ASSERT_GE(screen_.Shots().size(), 7u);
  for (std::size_t shot = 1; shot < 6; ++shot) {
    EXPECT_FALSE(ShotHas(shot, "Save")) << screen_.Shots()[shot];
    EXPECT_FALSE(ShotHas(shot, "Delete the current message?"));
    EXPECT_FALSE(ShotHas(shot, "File Import"));
  }
  EXPECT_TRUE(ShotHas(0, "Search For: Hello"));
  EXPECT_TRUE(ShotHas(0, "Total: " + std::to_string(kMessages)));
  EXPECT_EQ(Base().RecordCount(), kMessages);
}

}  // namespace
}  // namespace lettrium::app::test
