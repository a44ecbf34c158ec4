// The message base on real files: create, add with the duplicate question, navigation in
// every key, save, delete, reopen, and the open's repair of a missing index.
#include "app/base/message_base.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/app/base/base_fixture.h"

namespace lettrium::app::test {
namespace {

namespace keys = screen::keys;
using testing::KitScreen;

// Four messages whose fields order differently in every key.
const std::vector<Msg> kFour = {
    {2, "10", "NONE", "beta", "Zed", "amy", 140002, "B2", "k3"},
    {1, "30", "10", "Alpha", "bob", "Cy", 140001, "B1", "k1"},
    {1, "005", "30", "gamma", "al", "BEN", -1, "B3", "k2"},
    {258, " 7", "5", "Delta", "Mo", "Al", 140000, "B0", ""},
};

class MessageBases : public BaseTest {};

TEST_F(MessageBases, StepsThroughEveryKeyInItsOrderAndWrapsAtTheEnds) {
  CreateWith(kFour);
  struct Case {
    int key;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {1, {"005", "30", "10", " 7"}},   // conference, then number (leading zeros and blanks)
      {2, {"30", "005", "10", " 7"}},   // conference, then reference ("NONE" is 0)
      {3, {"005", " 7", "10", "30"}},
      {4, {"10", " 7", "30", "005"}},
      {5, {"30", "005", "10", " 7"}},   // CONF1 twice (by reference), CONF2 before CONF258
      {6, {"30", "10", " 7", "005"}},   // upper-cased subjects
      {7, {"005", "30", " 7", "10"}},
      {8, {" 7", "10", "005", "30"}},
      {9, {"005", " 7", "30", "10"}},   // no date first
      {10, {" 7", "30", "10", "005"}},
      {11, {" 7", "30", "005", "10"}},  // the empty keyword is indexed too
  };
  for (const Case& c : cases) EXPECT_EQ(Order(c.key), c.order) << "key " << c.key;
  EXPECT_TRUE(screen_.Shots().empty());

  // Past either end: an information box, and the other end.
  base_->SetCurrentKeyNr(3);
  base_->GoLast();
  EXPECT_EQ(Cur().msgNumber.Str(), "30");
  screen_.Steps({[](KitScreen& k) { k.Keys({keys::kEnter}); }, [](KitScreen& k) { k.Keys({keys::kEnter}); }});
  EXPECT_TRUE(base_->GoNext(3, true));
  EXPECT_EQ(Cur().msgNumber.Str(), "005");
  EXPECT_TRUE(base_->GoPrev(3, true));
  EXPECT_EQ(Cur().msgNumber.Str(), "30");
  ASSERT_EQ(screen_.Shots().size(), 2u);
  EXPECT_NE(screen_.Shots()[0].find("End of database.  Resetting to first record."), std::string::npos);
  EXPECT_NE(screen_.Shots()[0].find(" Information "), std::string::npos);
  EXPECT_NE(screen_.Shots()[1].find("Beginning of database.  Resetting to last record."), std::string::npos);
}

TEST_F(MessageBases, FindsKeysAndKeepsPositions) {
  CreateWith(kFour);
  EXPECT_EQ(base_->RecordCount(), 4);
  EXPECT_TRUE(base_->FindKeyExact(3, NumTextToKey("10")));
  EXPECT_EQ(Cur().subject.Str(), "beta");
  EXPECT_FALSE(base_->FindKeyExact(3, NumTextToKey("11")));   // not found: no box
  EXPECT_EQ(engine::IsamError, 10200);
  EXPECT_TRUE(base_->FindKeyAtLeast(6, "C"));
  EXPECT_EQ(Cur().subject.Str(), "Delta");
  EXPECT_FALSE(base_->FindKeyAtLeast(6, "ZZ"));
  EXPECT_TRUE(screen_.Shots().empty());

  base_->SetCurrentKeyNr(6);
  EXPECT_TRUE(base_->FindKeyExact(6, "BETA"));
  PositionRec p;
  base_->SavePosition(p);
  base_->GoFirst();
  EXPECT_EQ(Cur().subject.Str(), "Alpha");
  base_->RestorePosition(p);
  EXPECT_EQ(Cur().subject.Str(), "beta");
  EXPECT_EQ(base_->CurrentKey(), "BETA");

  // Conference 1 holds two messages, conference 2 one; the position stays.
  base_->SetCurrentKey(WordToKey(1));
  EXPECT_TRUE(base_->HasDuplicateKey(5) == false);   // key 5 is the conference name
  base_->SetCurrentKey("CONF1");
  EXPECT_TRUE(base_->HasDuplicateKey(5));
  base_->SetCurrentKey("CONF2");
  EXPECT_FALSE(base_->HasDuplicateKey(5));
  EXPECT_EQ(Cur().subject.Str(), "beta");
}

TEST_F(MessageBases, AnEmptyBaseLeavesTheCurrentMessageAlone) {
  CreateWith({});
  FillMessage(Cur(), Msg{});
  base_->GoFirst();
  base_->GoLast();
  EXPECT_EQ(Cur().subject.Str(), "Subject");
  EXPECT_EQ(base_->CurrentRef(), 0);
  EXPECT_FALSE(base_->ReadCurrent());
  EXPECT_EQ(base_->RecordCount(), 0);
  EXPECT_TRUE(screen_.Shots().empty());
}

TEST_F(MessageBases, TheDuplicateQuestionDecidesUnderEachAnswer) {
  struct Case {
    const char* answer;
    std::vector<screen::KeyWord> keys;   // one per question expected
    std::vector<bool> added;             // duplicate, duplicate, a new number
  };
  const Case cases[] = {
      {"&Yes", {keys::Alt('Y'), keys::Alt('Y')}, {true, true, true}},
      {"Yes &All", {keys::Alt('A')}, {true, true, true}},
      {"&No", {keys::Alt('N'), keys::Alt('N')}, {false, false, true}},
      {"No A&ll", {keys::Alt('L')}, {false, false, true}},   // a new number is still added
      {"Escape", {keys::kEsc, keys::kEsc}, {true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    CreateWith({{1, "5", "NONE", "First", "ANN", "BOB", 140000, "THE BBS", ""}});
    std::vector<KitScreen::Step> steps;
    for (screen::KeyWord k : c.keys) steps.push_back([k](KitScreen& s) { s.Keys({k}); });
    steps.push_back([](KitScreen& s) { s.Keys({keys::kEsc}); });   // an unexpected question
    // The question is drawn in the dialog set: black on cyan text.
    std::uint8_t textAttr = 0;
    steps[0] = [&textAttr, k = c.keys[0]](KitScreen& s) {
      for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 60; ++col)
          if (s.Cells(col, row, 14) == "A message with") textAttr = s.Attr(col, row);
      s.Keys({k});
    };
    screen_.Steps(steps);
    const Msg incoming[] = {{1, "5", "NONE", "Second", "ANN", "BOB", 140000, "THE BBS", ""}, {1, "05", "NONE", "Third", "ANN", "BOB", 140000, "THE BBS", ""}, {1, "6", "NONE", "New", "ANN", "BOB", 140000, "THE BBS", ""}};
    std::vector<bool> added;
    for (const Msg& m : incoming) {
      FillMessage(Cur(), m);
      added.push_back(base_->AddMessage());
    }
    EXPECT_EQ(added, c.added);
    ASSERT_EQ(screen_.Shots().size(), c.keys.size());
    const std::string& shot = screen_.Shots()[0];
    EXPECT_NE(shot.find(" Warning! "), std::string::npos);
    EXPECT_NE(shot.find("A message with the message number 5 already exists."), std::string::npos);
    EXPECT_NE(shot.find("Existing Message:"), std::string::npos);
    EXPECT_NE(shot.find("From: ANN"), std::string::npos);
    EXPECT_NE(shot.find("Yes All"), std::string::npos);
    EXPECT_EQ(textAttr, 0x30);
    const std::int32_t want = 1 + static_cast<std::int32_t>(std::count(added.begin(), added.end(), true));
    EXPECT_EQ(base_->RecordCount(), want);
    // The last message added is current.
    EXPECT_EQ(Cur().subject.Str(), "New");
    base_.reset();
    std::filesystem::remove(Host("BASE.DAT"));
    std::filesystem::remove(Host("BASE.IX"));
    std::filesystem::remove(Host("BASE.DIA"));
  }
}

TEST_F(MessageBases, SavesAChangeDeletesAndReopens) {
  CreateWith(kFour);
  ASSERT_TRUE(base_->FindKeyExact(3, NumTextToKey("30")));
  *Program().savedMessage = Cur();
  Cur().subject = "Changed";
  Cur().SetText("A longer text than before\r\n");
  ASSERT_TRUE(base_->SaveCurrent());
  EXPECT_FALSE(base_->FindKeyExact(6, "ALPHA"));
  ASSERT_TRUE(base_->FindKeyExact(6, "CHANGED"));
  EXPECT_EQ(std::string(Program().memoText, 28), "A longer text than before\r\n\x1A");

  ASSERT_TRUE(base_->FindKeyExact(3, NumTextToKey("10")));
  ASSERT_TRUE(base_->DeleteCurrent());
  EXPECT_EQ(base_->RecordCount(), 3);
  for (int key = 1; key <= kMessageKeyCount; ++key) EXPECT_EQ(base_->KeyEntries(key), 3) << key;
  EXPECT_FALSE(base_->FindKeyExact(3, NumTextToKey("10")));

  base_.reset();
  base_ = MessageBaseOpen(Dos("BASE.DAT"));
  ASSERT_TRUE(base_);
  EXPECT_EQ(base_->RecordCount(), 3);
  EXPECT_EQ(Cur().msgNumber.Str(), "005");   // on the first message of key 1
  EXPECT_EQ(Order(6), (std::vector<std::string>{"30", " 7", "005"}));
  EXPECT_TRUE(screen_.Shots().empty());
}

TEST_F(MessageBases, AMissingIndexIsOfferedForRebuild) {
  CreateWith(kFour);
  base_.reset();
  std::filesystem::remove(Host("BASE.IX"));

  screen_.Steps({[](KitScreen& k) { k.Keys({keys::Alt('N')}); }});
  EXPECT_FALSE(MessageBaseOpen(Dos("BASE.DAT")));
  ASSERT_EQ(screen_.Shots().size(), 1u);
  EXPECT_NE(screen_.Shots()[0].find("The database index is missing.  Rebuild it?"), std::string::npos);
  EXPECT_NE(screen_.Shots()[0].find(" Error! "), std::string::npos);

  // The rebuild's status window, seen as the rebuild reports its progress.
  class Probe final : public MessageBase {
   public:
    Probe(std::string_view name, KitScreen& s) : MessageBase(name), screen_(s) {}
    std::vector<std::string> seen;

   protected:
    void RebuildProgress(int key, std::int32_t read, std::int32_t written, const void* record,
                         std::uint16_t length) override {
      MessageBase::RebuildProgress(key, read, written, record, length);
      seen.push_back(screen_.Row(10) + "\n" + screen_.Row(11) + "\n" + screen_.Row(12) + "\n" + screen_.Row(13));
    }

   private:
    KitScreen& screen_;
  };
  screen_.Steps({[](KitScreen& k) { k.Keys({keys::Alt('Y')}); }});
  // What reached the terminal after the question was answered: the program waits for no key
  // while it rebuilds, so the window and its counts must be presented as they change.
  std::string presented;
  screen_.Script().SetPresentHook([&presented](const screen::HeadlessBackend& b) { presented += b.Text(); });
  auto probe = std::make_unique<Probe>(Dos("BASE.DAT"), screen_);
  ASSERT_TRUE(probe->OpenBase());
  screen_.Script().SetPresentHook({});
  EXPECT_NE(presented.find("Rebuilding database index...  Please wait."), std::string::npos) << presented;
  EXPECT_NE(presented.find("Records Read    :         1"), std::string::npos) << presented;
  ASSERT_FALSE(probe->seen.empty());
  const std::string& last = probe->seen.back();
  EXPECT_NE(last.find("Rebuilding database index...  Please wait."), std::string::npos) << last;
  EXPECT_NE(last.find("Working on Key #: "), std::string::npos) << last;
  EXPECT_NE(last.find("Records Read    :         4"), std::string::npos) << last;
  EXPECT_NE(last.find("Records Written : "), std::string::npos) << last;
  EXPECT_EQ(Cur().msgNumber.Str(), "005");   // opened on its first message
  EXPECT_EQ(probe->RecordCount(), 4);
  EXPECT_FALSE(screen_.Contains("Rebuilding"));   // the window is gone
  for (int key = 1; key <= kMessageKeyCount; ++key) EXPECT_EQ(probe->KeyEntries(key), 4) << key;
}

TEST_F(MessageBases, AnIndexWhoseHeaderCannotBeReadIsOfferedForRebuildAsAMissingOne) {
  // Its first 28 bytes zeroed (10120), and the whole file (10122).
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "whole file" : "header");
    CreateWith(kFour);
    base_.reset();
    const auto size = std::filesystem::file_size(Host("BASE.IX"));
    {
      std::fstream ix(Host("BASE.IX"), std::ios::binary | std::ios::in | std::ios::out);
      const std::string zeros(whole ? size : 28, '\0');
      ix.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    screen_.Steps({[](KitScreen& k) { k.Keys({keys::Alt('Y')}); }});
    base_ = MessageBaseOpen(Dos("BASE.DAT"));
    ASSERT_TRUE(base_) << screen_.Text();
    ASSERT_FALSE(screen_.Shots().empty());
    EXPECT_NE(screen_.Shots()[0].find("The database index is missing.  Rebuild it?"), std::string::npos);
    EXPECT_EQ(base_->RecordCount(), 4);
    base_.reset();
  }
}

TEST_F(MessageBases, ABaseBeingRebuiltIsRefusedAndACreateClearsWhatWasLeft) {
  CreateWith(kFour);
  base_.reset();
  std::filesystem::copy_file(Host("BASE.DAT"), Host("BASE.SAV"));
  screen_.Steps({[](KitScreen& k) { k.Keys({keys::kEnter}); }});
  EXPECT_FALSE(MessageBaseOpen(Dos("BASE.DAT")));
  ASSERT_EQ(screen_.Shots().size(), 1u);
  EXPECT_NE(screen_.Shots()[0].find("The database is currently being rebuilt by another user."), std::string::npos)
      << screen_.Shots()[0];
  EXPECT_NE(screen_.Shots()[0].find("Please try again later."), std::string::npos);

  // Creating over it (the caller asked first) erases the old files, the .SAV left by a crash
  // included, so that the new base opens.
  screen_.Steps({});
  CreateWith({});
  EXPECT_FALSE(std::filesystem::exists(Host("BASE.SAV")));
  EXPECT_EQ(base_->RecordCount(), 0);
  base_.reset();
  base_ = MessageBaseOpen(Dos("BASE.DAT"));
  ASSERT_TRUE(base_);
  EXPECT_EQ(base_->RecordCount(), 0);
}

TEST_F(MessageBases, ADamagedRecordIsReportedNotTrusted) {
  CreateWith(kFour);
  ASSERT_TRUE(base_->FindKeyExact(3, NumTextToKey("10")));
  const std::int32_t ref = base_->CurrentRef();
  // A record of 200 bytes whose text length says 5,000 and whose text has no NUL.
  std::vector<std::uint8_t> bad(200, 'A');
  std::memset(bad.data(), 0, 4);
  bad[178] = 0x88;
  bad[179] = 0x13;
  bad[20] = 200;   // a subject length past its field
  base_->Lock();
  engine::IsamPutVarRec(base_->Handle(), ref, bad.data(), static_cast<std::uint16_t>(bad.size()));
  ASSERT_TRUE(engine::IsamOK) << engine::IsamError;
  base_->Unlock();
  ASSERT_TRUE(base_->ReadCurrent());
  EXPECT_EQ(static_cast<std::uint16_t>(Cur().textLength), 20);
  EXPECT_EQ(Cur().subject.Length(), 25u);
  EXPECT_EQ(std::string(Program().memoText, 20), std::string(19, 'A') + "\x1A");

  // One too short to be a message: the error box, an empty text.
  base_->Lock();
  engine::IsamPutVarRec(base_->Handle(), ref, bad.data(), 100);
  base_->Unlock();
  screen_.Steps({[](KitScreen& k) { k.Keys({keys::kEnter}); }});
  EXPECT_FALSE(base_->ReadCurrent());
  ASSERT_EQ(screen_.Shots().size(), 1u);
  EXPECT_NE(screen_.Shots()[0].find(" Isam Error # 10170 "), std::string::npos);
  EXPECT_EQ(Program().memoText[0], '\x1A');
}

}  // namespace
}  // namespace lettrium::app::test
