// tests/app/viewer/viewer_fixture.cpp: the viewer tests' base and screen.
#include "tests/app/viewer/viewer_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/import/qwk_import.h"
#include "engine/isam.h"
#include "engine/isam_error.h"
#include "platform/dos/dos.h"
#include "platform/kit/keys.h"
#include "platform/rtl/run_error.h"

namespace lettrium::app::test {

namespace {

// The engine in the mode the test needs: single-user, or on the MS-Net compatible network (a
// test binary run whole runs both kinds, so a change of mode ends the engine and starts it again).
void EnsureEngine(std::uint8_t networkType) {
  // A running engine in the wanted mode is kept, so fixtures built one after another in the same
  // mode share a single start.
  if (engine::IsamInitialised() && engine::IsamNetType() == networkType) return;
  if (engine::IsamInitialised()) rtl::RunExitChain();
  // The pages take what the budget holds beyond what the screens and buffers need.
  engine::IsamInit(networkType, 8 << 20);
  // Ends the whole test binary with status 1 rather than failing one test, so the tests after this
  // one do not run either.
  if (!engine::IsamOK) {
    std::fprintf(stderr, "the engine could not start (error %d)\n", static_cast<int>(engine::IsamError));
    std::exit(1);
  }
}

}  // namespace

// The engine comes up first, then the buffers, then the settings that live in them. Failures are
// added with ADD_FAILURE, since the ASSERT macros return from the function and cannot be used in a
// constructor.
ViewerTest::ViewerTest(bool network) {
  EnsureEngine(network ? 2 : 0);
  if (!AllocateProgramBuffers()) ADD_FAILURE() << "no room for the run's buffers";
  *Program().settings = SettingsRec{};
  Program().settings->colors = MainColours();
  Program().settings->explodeDelay = 0;
  Program().settings->browser = kBrowserStandard;
  ClearMessageBuffers();
  std::string dos;
  if (dos::HostPathToDos(dir_.Path().string(), dos) != 0) ADD_FAILURE() << "no DOS path for the scratch directory";
  dosName_ = dos + "\\BASE.DAT";
  Program().programDir = std::string_view(dos + "\\");
}

// The edit state belongs to the program, not to the fixture, so it is put back to viewing here;
// otherwise a test that ended while editing would hand that state to the next one.
ViewerTest::~ViewerTest() {
  base_.reset();
  ViewerEditState() = EditState::kView;
}

// A failed ASSERT returns from this method only, so a test that must stop there has to check for
// the fatal failure itself. The base is left in the asking mode, whatever the messages held.
void ViewerTest::MakeBase(const std::vector<Msg>& messages) {
  base_ = MessageBaseCreate(dosName_);
  ASSERT_TRUE(base_) << "the base could not be created";
  base_->SetDuplicateMode(DuplicateMode::kYesAll);
  for (const Msg& m : messages) AddOne(m);
  base_->SetDuplicateMode(DuplicateMode::kAsk);
  // AddOne leaves the base on the message just added; tests start from the first.
  base_->GoFirst();
}

// The message travels through the program's shared currentMessage, since AddMessage takes no
// argument; whatever that buffer held before is lost. Returns the reference of the added record.
std::int32_t ViewerTest::AddOne(const Msg& m) {
  MessageRec& r = *Program().currentMessage;
  // Clears the fields not set below too, so nothing of the buffer's former message gets into the
  // new record.
  std::memset(static_cast<void*>(&r), 0, sizeof r);
  r.msgNumber = std::string_view(m.number);
  r.refNumber = std::string_view(m.ref);
  r.subject = std::string_view(m.subject);
  r.msgFrom = std::string_view(m.from);
  r.msgTo = std::string_view(m.to);
  // The same date and time for each message, so that messages differ only in what the test wrote
  // in Msg.
  r.msgDate = 155000;
  r.msgTime = 3600;
  r.confName = "MAIN";
  r.confNumber = m.conf;
  r.received = "NO";
  r.bbsName = "TEST BBS";
  r.SetText(m.text);
  // The caller's mode is kept and put back, because a test may add a message while the base is set
  // to ask about duplicates.
  const DuplicateMode mode = base_->GetDuplicateMode();
  base_->SetDuplicateMode(DuplicateMode::kYesAll);
  EXPECT_TRUE(base_->AddMessage()) << "message " << m.number << " error " << engine::IsamError;
  base_->SetDuplicateMode(mode);
  return base_->CurrentRef();
}

// Shot i is the screen before step i presses its keys. With three steps given there are four
// shots: shot 0 is the viewer as it opens, and shot 3, taken for the added Alt+Q, shows what the
// third step did.
void ViewerTest::RunViewer(std::vector<testing::KitScreen::Step> steps, bool searchResults,
                           const std::string& caption) {
  // The last step leaves the viewer (a screen left by a finished script would stay ended).
  steps.push_back(Keys({kit::key::Alt('Q')}));
  screen_.Steps(std::move(steps));
  auto screen = MessageScreenInit(*base_, caption.empty() ? " " + dosName_ + " " : caption, searchResults);
  ASSERT_TRUE(screen) << "the viewer could not be built";
  // Lets a step reach the live screen during Process; it is cleared before the screen is destroyed
  // at the end of this method.
  running_ = screen.get();
  screen->Process();
  running_ = nullptr;
  // Setting the variable to any value, even an empty one, prints the shots to stderr.
  if (std::getenv("VIEWER_TEST_SHOTS") != nullptr)
    for (std::size_t i = 0; i < screen_.Shots().size(); ++i) std::fprintf(stderr, "--- shot %zu\n%s\n", i, screen_.Shots()[i].c_str());
}

std::string ViewerTest::NumberIn(std::size_t shot) const {
  // The bracketed field after the prompt (the row is UTF-8: the sort marker before the
  // bracket takes more than one byte).
  const std::string row = screen_.ShotRow(shot, 2);
  // Each search starts where the one before it hit, or at 0 after a miss, and a miss anywhere is
  // sorted out below. A row with "Number..:" and then "[ 12  ]" gives "12"; a blank field gives an
  // empty string, which differs from "(no field)".
  const std::size_t prompt = row.find("Number..:");
  const std::size_t open = row.find('[', prompt == std::string::npos ? 0 : prompt);
  const std::size_t close = row.find(']', open == std::string::npos ? 0 : open);
  if (prompt == std::string::npos || open == std::string::npos || close == std::string::npos) return "(no field)";
  std::string n = row.substr(open + 1, close - open - 1);
  while (!n.empty() && n.back() == ' ') n.pop_back();
  while (!n.empty() && n.front() == ' ') n.erase(n.begin());
  return n;
}

std::vector<std::string> ViewerTest::Numbers(int key) {
  std::vector<std::string> out;
  std::int32_t ref = 0;
  std::string keyString;
  base_->SearchKeyEntry(key, ref, keyString);
  while (engine::IsamOK) {
    // Reads into savedMessage, so that the walk leaves currentMessage alone.
    MessageRec& r = *Program().savedMessage;
    base_->ReadRecord(ref, r);
    out.push_back(r.msgNumber.Str());
    base_->NextKeyEntry(key, ref, keyString);
  }
  // The walk ends when a key call sets IsamOK to false. That state is global, so it is cleared
  // before other code looks at it.
  engine::IsamClearError();
  return out;
}

std::vector<std::pair<std::uint16_t, std::string>> ViewerTest::Messages() {
  std::vector<std::pair<std::uint16_t, std::string>> out;
  std::int32_t ref = 0;
  std::string keyString;
  base_->SearchKeyEntry(1, ref, keyString);
  while (engine::IsamOK) {
    MessageRec& r = *Program().savedMessage;
    base_->ReadRecord(ref, r);
    out.emplace_back(static_cast<std::uint16_t>(r.confNumber), r.msgNumber.Str());
    base_->NextKeyEntry(1, ref, keyString);
  }
  engine::IsamClearError();
  // Sorts by conference, then by number as text: within one conference "10" comes before "9".
  std::sort(out.begin(), out.end());
  return out;
}

// Stops at the first problem found and describes it. The base is replaced by a newly opened one,
// so references a test took from Base() earlier are no longer valid.
std::string ViewerTest::CheckClean() {
  // Copied before the reset, as the name is asked of the object about to go.
  const std::string name = base_->FileName();
  base_.reset();
  base_ = MessageBaseOpen(name);
  if (!base_) return "the base does not open again";
  const std::int32_t count = base_->RecordCount();
  std::vector<std::uint8_t> buffer(sizeof(MessageRec));
  auto& r = *reinterpret_cast<MessageRec*>(buffer.data());
  for (int key = 1; key <= kMessageKeyCount; ++key) {
    std::int32_t entries = 0, ref = 0;
    std::string keyString;
    base_->SearchKeyEntry(key, ref, keyString);
    while (engine::IsamOK) {
      ++entries;
      base_->ReadRecord(ref, r);
      // ReadRecord reports through the same IsamOK as the key walk, so it is checked before the
      // record is used.
      if (!engine::IsamOK) return "key " + std::to_string(key) + ": record " + std::to_string(ref) + " does not read";
      // A nonzero link marks a deleted record, which no key entry may still point to.
      if (r.engineLink != 0) return "key " + std::to_string(key) + ": record " + std::to_string(ref) + " is deleted";
      base_->NextKeyEntry(key, ref, keyString);
    }
    engine::IsamClearError();
    // Catches missing and surplus entries: 39 entries in key 2 of a base of 40 give "key 2 holds
    // 39 entries for 40 messages".
    if (entries != count)
      return "key " + std::to_string(key) + " holds " + std::to_string(entries) + " entries for " +
             std::to_string(count) + " messages";
  }
  return {};
}

std::string ViewerTest::MakePacket(const std::string& name, const std::string& args, std::vector<PacketMsg>* copy) {
  const std::string host = dir_ / name;
  // The arguments go to the shell unquoted, so that one string can carry several options; the
  // paths are quoted.
  std::string command = std::string(QWKMAKE) + " " + args;
  if (copy != nullptr) command += " --text '" + host + ".TXT'";
  command += " '" + host + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  if (copy != nullptr) {
    copy->clear();
    std::ifstream in(host + ".TXT");
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> f;
      std::stringstream fields(line);
      for (std::string part; std::getline(fields, part, '\t');) f.push_back(part);
      // The lines are split at tabs. Lines of other kinds or with fewer than eight fields are
      // passed over before fields 1, 3, 4 and 7 (conference, number, reference, subject) are read.
      if (f.size() < 8 || f[0] != "MSG") continue;
      copy->push_back({static_cast<std::uint16_t>(std::stoi(f[1])), f[3], f[4], f[7]});
    }
  }
  std::string dos;
  EXPECT_EQ(dos::HostPathToDos(host, dos), 0);
  return dos;
}

void ViewerTest::ImportWhole(const std::string& packet) {
  screen_.Steps({Keys({kit::key::Alt('A'), kit::key::Alt('K')}), Keys({kit::key::Alt('K')}), Keys({kit::key::kEnter})});
  EXPECT_TRUE(ImportDriverInit(*base_, packet));
  // Exactly three shots mean that each of the three dialogs came up and waited once.
  EXPECT_EQ(screen_.Shots().size(), 3u);
  base_->GoFirst();
}

bool ViewerTest::ShotHas(std::size_t shot, const std::string& text) const {
  // A shot that was never taken counts as not holding the text, so a test fails instead of reading
  // past the end.
  return shot < screen_.Shots().size() && screen_.Shots()[shot].find(text) != std::string::npos;
}

testing::KitScreen::Step ViewerTest::Keys(std::vector<kit::KeyWord> keys) {
  // The keys are captured by value, because the step runs long after this function has returned.
  return [keys](testing::KitScreen& s) {
    for (kit::KeyWord k : keys) s.Script().PushKey(k);
  };
}

testing::KitScreen::Step ViewerTest::Type(std::string text) {
  return [text](testing::KitScreen& s) { s.Type(text); };
}

}  // namespace lettrium::app::test
