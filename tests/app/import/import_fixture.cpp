// tests/app/import/import_fixture.cpp
#include "tests/app/import/import_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "engine/isam.h"
#include "engine/page_pool.h"
#include "platform/dos/dos.h"
#include "platform/kit/date_time.h"
#include "tests/support/maker_copy.h"

namespace lettrium::app::test {
namespace {

namespace fs = std::filesystem;

// The maker's copy as an import stores it: dates and times as the record holds them.
PacketCopy ReadCopy(const std::string& path) {
  const lettrium::testing::MakerCopy raw = lettrium::testing::ReadMakerCopyFile(path);
  PacketCopy copy;
  copy.bbs = raw.bbs;
  for (const auto& c : raw.conferences) copy.conferences.push_back({c.number, c.name, c.index});
  for (const auto& r : raw.messages) {
    // A date of "-" becomes -1. Otherwise the text is cut by position, year first: "2000-02-29"
    // gives 29 from 8, 2 from 5 and 2000 from 0, in the order DmyToDate takes them.
    const std::int32_t date = r.date == "-" ? -1
                                            : kit::DmyToDate(std::stoi(r.date.substr(8, 2)), std::stoi(r.date.substr(5, 2)),
                                                             std::stoi(r.date.substr(0, 4)));
    // The time becomes seconds since midnight, or -1 for "-". "23:59" gives 23 * 3600 + 59 * 60 =
    // 86340, and whatever follows the minutes is ignored.
    const std::int32_t time = r.time == "-" ? -1 : std::stoi(r.time.substr(0, 2)) * 3600 + std::stoi(r.time.substr(3, 2)) * 60;
    copy.messages.push_back({r.conf, r.confName, r.number, r.ref, r.from, r.to, r.subject, date, time, r.received, r.text});
  }
  return copy;
}

}  // namespace

// The order matters: the DOS path comes first because later names are built from it, the buffers
// come before anything is written through the settings pointer, and the engine is running before
// the base is created.
void ImportFixture::SetUp() {
  ASSERT_TRUE(scratch_.Ok());
  ASSERT_EQ(dos::HostPathToDos(scratch_.Path().string(), dosDir_), dos::kErrNone);
  dosDir_ += "\\";
  ASSERT_TRUE(AllocateProgramBuffers());
  Program().programDir = std::string_view(dosDir_);
  SettingsRec& s = *Program().settings;
  s.explodeDelay = 0;
  s.useActivityLog = true;
  s.logFileName = std::string_view(dosDir_ + "LETTRIUM.LOG");
  // The engine outlives a single test: TearDown does not shut it down, so a later test in the same
  // process finds it ready and skips this.
  if (!engine::IsamInitialised()) {
    engine::IsamInit(0, engine::kPoolOnlyMinimum);
    ASSERT_TRUE(engine::IsamOK) << engine::IsamError;
  }
  ASSERT_EQ(dos::ChangeDir(dosDir_.substr(0, dosDir_.size() - 1)), dos::kErrNone);
  // Drives are numbered from 0 for A, so a path on C: gives 2.
  dos::SetCurrentDrive(static_cast<std::uint8_t>(dosDir_[0] - 'A'));
  baseName_ = dosDir_ + "TEST.DAT";
  base_ = MessageBaseCreate(baseName_);
  ASSERT_TRUE(base_ != nullptr);
}

// The base goes before the buffers, because its reads fill the program's current message record.
void ImportFixture::TearDown() {
  base_.reset();
  FreeProgramBuffers();
}

std::string ImportFixture::MakePacket(const std::string& name, const std::string& args, PacketCopy* text) {
  const std::string host = scratch_ / name;
  std::string command = std::string(QWKMAKE) + " " + args;
  if (text != nullptr) command += " --text '" + host + ".TXT'";
  command += " '" + host + "'";
  // A failed command is recorded but does not end the test, so the copy is still read and the name
  // still returned.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  if (text != nullptr) *text = ReadCopy(host + ".TXT");
  return dosDir_ + name;
}

// The result is keyed by conference and number, and emplace keeps the first of two equal keys, so
// a duplicate in the base makes the map smaller than the record count.
StoredMessages ImportFixture::Stored() {
  StoredMessages out;
  // The loop below takes the current record before it looks for a next one, so an empty base must
  // leave here.
  if (base_->RecordCount() == 0) return out;
  base_->SetCurrentKeyNr(1);
  base_->GoFirst();
  for (;;) {
    // This refers to the one record that each read overwrites; emplace puts a copy into the map.
    const MessageRec& m = *Program().currentMessage;
    out.emplace(std::make_pair(static_cast<std::uint16_t>(m.confNumber), std::string(m.msgNumber.View())), m);
    if (!base_->StepKey(1, 1) || !base_->ReadCurrent()) break;
  }
  return out;
}

std::int32_t ImportFixture::ReopenAndCheck() {
  // The old base is released before the same file is opened again, so the checks run on what
  // reached the disk.
  base_.reset();
  base_ = MessageBaseOpen(baseName_);
  if (base_ == nullptr) {
    ADD_FAILURE() << "the base does not open again";
    return -1;
  }
  const std::int32_t count = base_->RecordCount();
  for (int key = 1; key <= kMessageKeyCount; ++key) {
    std::int32_t entries = 0;
    if (count > 0) {
      base_->SetCurrentKeyNr(key);
      base_->GoFirst();
      do {
        ++entries;
        EXPECT_TRUE(base_->ReadCurrent()) << "key " << key << " entry " << entries;
      } while (base_->StepKey(key, 1) && entries <= count);
    }
    EXPECT_EQ(entries, count) << "key " << key;
  }
  return count;
}

std::vector<std::string> ImportFixture::TempDirs() const {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(scratch_.Path())) {
    const std::string n = e.path().filename().string();
    // Position 0 makes this a prefix test, and plain files count as well as directories.
    if (n.rfind("TEMP", 0) == 0) out.push_back(n);
  }
  return out;
}

std::string ImportFixture::Log() const { return lettrium::testing::ReadHostFile(scratch_ / "LETTRIUM.LOG"); }

void ExpectSame(const MessageRec& got, const ExpectedMessage& want, const std::string& bbs) {
  SCOPED_TRACE("message " + want.number + " of conference " + std::to_string(want.conf));
  EXPECT_EQ(static_cast<std::uint32_t>(got.engineLink), 0u);
  EXPECT_EQ(got.msgNumber.View(), want.number);
  EXPECT_EQ(got.refNumber.View(), want.ref);
  EXPECT_EQ(got.subject.View(), want.subject);
  EXPECT_EQ(got.msgFrom.View(), want.from);
  EXPECT_EQ(got.msgTo.View(), want.to);
  EXPECT_EQ(static_cast<std::int32_t>(got.msgDate), want.date);
  EXPECT_EQ(static_cast<std::int32_t>(got.msgTime), want.time);
  EXPECT_EQ(got.keyword.View(), "");
  EXPECT_EQ(got.confName.View(), want.confName);
  EXPECT_EQ(static_cast<std::uint16_t>(got.confNumber), want.conf);
  EXPECT_EQ(got.received.View(), want.received);
  // The record keeps at most 25 characters of the BBS name.
  EXPECT_EQ(got.bbsName.View(), bbs.substr(0, 25));
  EXPECT_EQ(got.Text(), want.text);
  // The stored length is one more than the text: "Hi" with CR and LF is 4 characters and has
  // length 5.
  EXPECT_EQ(static_cast<std::uint16_t>(got.textLength), want.text.size() + 1);
}

}  // namespace lettrium::app::test
