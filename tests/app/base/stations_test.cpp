// Two stations on one base: a message changed or deleted by the other station while this one
// has it open is never overwritten, the refusal reaches the caller, and the screens move off
// the stale copy. A base open at another station is neither erased nor rebuilt under it.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app/base/base_fixture.h"
#include "tests/app/base/station_child.h"

namespace lettrium::app::test {
namespace {

namespace keys = screen::keys;
using testing::KitScreen;

class TwoStations : public BaseTest {
 protected:
  void SetUp() override {
    BaseTest::SetUp();
    Msg one, two;
    two.number = "2";
    two.subject = "Second";
    CreateWith({one, two});
    ASSERT_TRUE(base_->FindKeyExact(3, NumTextToKey("1")));
    *Program().savedMessage = Cur();   // as the viewer keeps it while editing
  }
  void AnswerBoxes(int n) {
    std::vector<KitScreen::Step> steps;
    for (int i = 0; i < n; ++i) steps.push_back([](KitScreen& k) { k.Keys({keys::kEnter}); });
    screen_.Steps(steps);
  }
};

TEST_F(TwoStations, ASaveOverAChangeByTheOtherStationIsRefusedAndTheChangeKept) {
  ASSERT_EQ(RunOtherStation("modify", Dos("BASE.DAT"), "1"), 0);
  Cur().subject = "Mine";
  AnswerBoxes(1);
  EXPECT_FALSE(base_->SaveCurrent());
  EXPECT_EQ(engine::IsamError, 8101);
  ASSERT_EQ(screen_.Shots().size(), 1u);
  EXPECT_NE(screen_.Shots()[0].find(" Isam Error # 8101 "), std::string::npos);
  EXPECT_NE(screen_.Shots()[0].find("Record Modified"), std::string::npos);
  // The screens now hold the other station's version, and the next save compares with it.
  EXPECT_EQ(Cur().keyword.Str(), "OTHER");
  EXPECT_EQ(Cur().subject.Str(), "Subject");
  EXPECT_TRUE(EqualRec(Cur(), *Program().savedMessage));
  Cur().subject = "Mine";
  ASSERT_TRUE(base_->SaveCurrent()) << engine::IsamError;
  ASSERT_TRUE(base_->FindKeyExact(6, "MINE"));
  EXPECT_EQ(Cur().keyword.Str(), "OTHER");

  // A delete of a copy the other station changed since is refused the same way.
  ASSERT_EQ(RunOtherStation("modify", Dos("BASE.DAT"), "2"), 0);
  ASSERT_TRUE(base_->FindKeyExact(3, NumTextToKey("2")));
  Cur().keyword = "STALE";
  AnswerBoxes(1);
  EXPECT_FALSE(base_->DeleteCurrent());
  EXPECT_EQ(engine::IsamError, 8101);
  EXPECT_EQ(base_->RecordCount(), 2);
}

TEST_F(TwoStations, ASaveOfAMessageTheOtherStationDeletedMovesToTheFirstMessage) {
  ASSERT_EQ(RunOtherStation("delete", Dos("BASE.DAT"), "1"), 0);
  Cur().subject = "Mine";
  AnswerBoxes(1);
  EXPECT_FALSE(base_->SaveCurrent());
  EXPECT_EQ(engine::IsamError, 8102);
  ASSERT_EQ(screen_.Shots().size(), 1u);
  EXPECT_NE(screen_.Shots()[0].find(" Isam Error # 8102 "), std::string::npos);
  EXPECT_NE(screen_.Shots()[0].find("Record Deleted"), std::string::npos);
  EXPECT_EQ(Cur().subject.Str(), "Second");
  EXPECT_EQ(base_->RecordCount(), 1);
  EXPECT_FALSE(base_->FindKeyExact(6, "MINE"));
}

TEST_F(TwoStations, ABaseOpenAtAnotherStationIsNeitherErasedNorRebuilt) {
  // Creating over it.
  AnswerBoxes(1);
  EXPECT_FALSE(MessageBaseCreate(Dos("BASE.DAT")));
  ASSERT_EQ(screen_.Shots().size(), 1u);
  EXPECT_NE(screen_.Shots()[0].find("could not be created!"), std::string::npos);
  EXPECT_EQ(base_->RecordCount(), 2);

  // Its index gone while it is open: the rebuild offered at the next open is refused.
  std::filesystem::remove(Host("BASE.IX"));
  screen_.Steps({[](KitScreen& k) { k.Keys({keys::Alt('Y')}); }, [](KitScreen& k) { k.Keys({keys::kEnter}); },
                 [](KitScreen& k) { k.Keys({keys::kEnter}); }});
  EXPECT_FALSE(MessageBaseOpen(Dos("BASE.DAT")));
  ASSERT_GE(screen_.Shots().size(), 2u);
  EXPECT_NE(screen_.Shots()[0].find("The database index is missing.  Rebuild it?"), std::string::npos);
  EXPECT_NE(screen_.Shots().back().find("The database index could not be rebuilt!"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(Host("BASE.DAT")));
  EXPECT_FALSE(std::filesystem::exists(Host("BASE.SAV")));
  EXPECT_EQ(base_->RecordCount(), 2);
}

}  // namespace
}  // namespace lettrium::app::test
