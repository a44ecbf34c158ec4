// Tests of the message base where its disk fails it: a disk that fills up during a save or an
// add reports the engine's error, leaves the stored messages as they were, and the program
// goes on with the base.
#include "tests/app/base/base_fixture.h"
#include "tests/support/faulty_host_files.h"

namespace lettrium::app::test {
namespace {

Msg Numbered(const char* number, const char* subject) {
  Msg m;
  m.number = number;
  m.subject = subject;
  return m;
}

const std::vector<Msg> kTwo = {Numbered("10", "Alpha"), Numbered("20", "Beta")};

class FullDisk : public BaseTest {
 protected:
  // Runs `step` with every write from then on cut short (a full disk), pressing Enter on each box.
  bool WithFullDisk(const std::function<bool()>& step) {
    screen_.Steps(std::vector<testing::KitScreen::Step>(6, [](testing::KitScreen& s) { s.Keys({screen::keys::kEnter}); }));
    dos::FaultyHostFiles faulty(dos::RealHost(), {{dos::FaultOp::kWrite, 1, 29, true, true}});
    dos::ScopedHost use(faulty);
    const bool ok = step();
    EXPECT_TRUE(faulty.Fired());
    return ok;
  }
};

TEST_F(FullDisk, ASaveThatCannotBeWrittenIsReportedAndTheStoredMessageStays) {
  for (bool saveMode : {false, true}) {
    SCOPED_TRACE(saveMode ? "save mode" : "speed");
    Program().settings->useSaveMode = saveMode;
    CreateWith(kTwo, saveMode ? "SAVE.DAT" : "SPEED.DAT");
    ASSERT_TRUE(base_->FindKeyExact(3, NumTextToKey("10")));
    *Program().savedMessage = Cur();
    Cur().subject = "Changed";
    Cur().SetText(std::string(3000, 'x') + "\r\n");   // more sections than before
    EXPECT_FALSE(WithFullDisk([&] { return base_->SaveCurrent(); }));
    EXPECT_TRUE(AnyShot(screen_, "Isam Error # ")) << screen_.Text();
    // Still usable in this run, and as stored after a reopen.
    base_->GoFirst();
    base_.reset();
    screen_.Steps({});
    base_ = MessageBaseOpen(Dos(saveMode ? "SAVE.DAT" : "SPEED.DAT"));
    ASSERT_TRUE(base_) << screen_.Text();
    EXPECT_EQ(base_->RecordCount(), 2);
    ASSERT_TRUE(base_->FindKeyExact(3, NumTextToKey("10")));
    EXPECT_EQ(Cur().subject.Str(), "Alpha");
    EXPECT_EQ(std::string(Program().memoText, 7), "Text\r\n\x1A");
    EXPECT_FALSE(base_->FindKeyExact(6, "CHANGED"));
    base_.reset();
  }
}

TEST_F(FullDisk, AnAddThatCannotBeWrittenLeavesNoHalfMessage) {
  CreateWith(kTwo);
  FillMessage(Cur(), Numbered("30", "Gamma"));
  Cur().SetText(std::string(3000, 'y') + "\r\n");
  EXPECT_FALSE(WithFullDisk([&] { return base_->AddMessage(); }));
  EXPECT_TRUE(AnyShot(screen_, "Isam Error # ")) << screen_.Text();
  base_.reset();
  screen_.Steps({});
  base_ = MessageBaseOpen(Dos("BASE.DAT"));
  ASSERT_TRUE(base_) << screen_.Text();
  EXPECT_FALSE(base_->FindKeyExact(3, NumTextToKey("30")));
  for (int key = 1; key <= kMessageKeyCount; ++key) EXPECT_EQ(base_->KeyEntries(key), 2) << key;
}

TEST_F(FullDisk, ABaseLeftUnsoundSaysSoAtItsCloseAndOnlyThen) {
  // The n-th write and every later one cut short, for n = 1, 2, ...: whenever the add leaves
  // the files unsound, the close tells the user that the index must be rebuilt, and why.
  bool sawDamage = false;
  for (int n = 1; n <= 80 && !sawDamage; ++n) {
    SCOPED_TRACE(n);
    CreateWith(kTwo);
    FillMessage(Cur(), Numbered("30", "Gamma"));
    screen_.Steps(std::vector<testing::KitScreen::Step>(8, [](testing::KitScreen& s) { s.Keys({screen::keys::kEnter}); }));
    bool damaged = false;
    {
      dos::FaultyHostFiles faulty(dos::RealHost(), {{dos::FaultOp::kWrite, n, 29, true, true}});
      dos::ScopedHost use(faulty);
      (void)base_->AddMessage();
      damaged = base_->Damaged();
      base_.reset();
    }
    const bool told = AnyShot(screen_, "completely:");   // one word: the box wraps its lines
    EXPECT_EQ(told, damaged || AnyShot(screen_, "closed.")) << screen_.Text();
    if (told) {
      EXPECT_TRUE(AnyShot(screen_, "rebuilt;")) << screen_.Text();
      EXPECT_TRUE(AnyShot(screen_, "Isam Error # ")) << screen_.Text();
    }
    sawDamage = told;
  }
  EXPECT_TRUE(sawDamage);
}

}  // namespace
}  // namespace lettrium::app::test
