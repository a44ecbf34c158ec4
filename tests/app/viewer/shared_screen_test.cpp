// tests/app/viewer/shared_screen_test.cpp: the viewer on a shared base checks the message it
// shows against the stored one: never against an edit thrown away, and right after its own
// save as at any other time. The other station is a second opening of the base in this process
// (its own open file description, hence its own locks and station slot).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/isam.h"
#include "engine/isam_error.h"
#include "platform/kit/keys.h"
#include "tests/app/viewer/viewer_fixture.h"

namespace lettrium::app::test {
namespace {


class SharedScreen : public ViewerTest {
 protected:
  // Checked at every redraw, not while waiting for a key: the script is the only input.
  SharedScreen() : ViewerTest(true) { Program().settings->refreshDelay = 0; }
  // How many shots show a text.
  int ShotCount(const std::string& text) const {
    int n = 0;
    for (const std::string& shot : screen_.Shots()) n += shot.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  // The other station gives message `number` a new text, under its write lock.
  void OtherStationWrites(const std::string& number, const std::string& text) {
    engine::FileBlockHandle fb = nullptr;
    engine::IsamOpen(fb, dosName_.substr(0, dosName_.size() - 4), false, false, false, true);
    ASSERT_TRUE(engine::IsamOK) << engine::IsamError;
    std::int32_t ref = 0;
    engine::IsamFindKey(fb, 3, ref, NumTextToKey(number));
    ASSERT_TRUE(engine::IsamOK) << engine::IsamError;
    auto r = std::make_unique<MessageRec>();
    std::uint16_t length = kMessageRecSize;
    engine::IsamGetVarRec(fb, ref, r.get(), length);
    ASSERT_TRUE(engine::IsamOK) << engine::IsamError;
    r->SetText(text);
    engine::IsamLock(fb);
    ASSERT_TRUE(engine::IsamOK) << engine::IsamError;
    engine::IsamPutVarRec(fb, ref, r.get(), StoredLength(*r));
    EXPECT_TRUE(engine::IsamOK) << engine::IsamError;
    engine::IsamUnlock(fb);
    engine::IsamClose(fb);
    ASSERT_TRUE(engine::IsamOK) << engine::IsamError;
  }
};

// No to "Save Changes?" shows the stored message again at once, with no box: the check of the
// shown message must not compare the stored one with the edit just thrown away (a changed
// keyword would give "Record Modified", a changed number "Record Deleted" and the first message).
TEST_F(SharedScreen, NoToSaveChangesShowsTheStoredMessageWithoutABox) {
  struct Case {
    const char* name;
    std::vector<kit::KeyWord> field;   // the keys that go to the field and empty it
  };
  const Case cases[] = {
      {"keyword", {Alt('K')}},
      {"number", {Alt('N'), kCtrlY}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeBase({{"1"}, {"2"}, {"3"}});
    // Shots: 0 the viewer, 1 editing, 2 in the field, 3 after the typing, 4 "Save Changes?",
    // 5 the viewer after No, 6 after the next key.
    RunViewer({Keys({Alt('X')}), Keys({Alt('E')}), Keys(c.field), Type("9"), Keys({kEsc}), Keys({'n'}),
               Keys({Alt('X')})});
    ASSERT_GE(screen_.Shots().size(), 8u);
    EXPECT_TRUE(ShotHas(5, "Save Changes?")) << screen_.Shots()[5];
    EXPECT_EQ(ShotCount("Isam Error"), 0) << screen_.Shots()[6];
    EXPECT_EQ(NumberIn(6), "2") << screen_.Shots()[6];
    EXPECT_TRUE(ShotHas(6, "Keyword.: [                         ]")) << screen_.Shots()[6];
    EXPECT_EQ(NumberIn(7), "3") << screen_.Shots()[7];   // the next key went to the viewer
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"1", "2", "3"}));
    base_.reset();
    std::remove((dir_ / "BASE.DAT").c_str());
  }
}

// Right after its own save the viewer still sees another station's change at its next look:
// "Record Modified", then the stored text; the key that closes the box is the box's, the next
// one the viewer's.
TEST_F(SharedScreen, AnotherStationsChangeAfterOwnSaveGivesRecordModifiedAndLosesNoKey) {
  MakeBase({{"1"}, {"2"}, {"3"}});
  // Shots: 0 the viewer, 1 editing, 2 in the keyword, 3 typed, 4 after the save (the other
  // station writes now), 5 "Record Modified", 6 the stored text, 7 after the next key.
  RunViewer({Keys({Alt('E')}), Keys({Alt('K')}), Type("MINE"), Keys({kF10}),
             [this](testing::KitScreen& s) {
               OtherStationWrites("1", "Written by the other station");
               // Any key draws the screen again (Tab: the focus to the next control).
               s.Script().PushKey(kit::key::kTab);
             },
             Keys({kEnter}), Keys({Alt('X')})});
  ASSERT_GE(screen_.Shots().size(), 8u);
  EXPECT_TRUE(ShotHas(4, "MINE") && ShotHas(4, "First")) << screen_.Shots()[4];
  EXPECT_TRUE(ShotHas(5, "Isam Error # 8101") && ShotHas(5, "Record Modified")) << screen_.Shots()[5];
  EXPECT_EQ(ShotCount("Isam Error"), 1);
  EXPECT_TRUE(ShotHas(6, "Written by the other station")) << screen_.Shots()[6];
  EXPECT_TRUE(ShotHas(6, "MINE")) << "the own save stays: " << screen_.Shots()[6];
  EXPECT_EQ(NumberIn(7), "2") << screen_.Shots()[7];
  EXPECT_EQ(CheckClean(), "");
}

}  // namespace
}  // namespace lettrium::app::test
