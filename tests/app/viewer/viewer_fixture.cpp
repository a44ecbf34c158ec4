// tests/app/viewer/viewer_fixture.cpp: the viewer tests' base and screen.
#include "tests/app/viewer/viewer_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/isam.h"
#include "engine/isam_error.h"
#include "platform/dos/dos.h"

namespace lettrium::app::test {

namespace {

void EnsureEngine() {
  if (engine::IsamInitialised()) return;
  // The pages take what the budget holds beyond what the screens and buffers need.
  engine::IsamInit(0, 8 << 20);
  if (!engine::IsamOK) {
    std::fprintf(stderr, "the engine could not start (error %d)\n", static_cast<int>(engine::IsamError));
    std::exit(1);
  }
}

}  // namespace

ViewerTest::ViewerTest() {
  if (!AllocateProgramBuffers()) ADD_FAILURE() << "no room for the run's buffers";
  EnsureEngine();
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

ViewerTest::~ViewerTest() {
  base_.reset();
  ViewerEditState() = EditState::kView;
}

void ViewerTest::MakeBase(const std::vector<Msg>& messages) {
  base_ = MessageBaseCreate(dosName_);
  ASSERT_TRUE(base_) << "the base could not be created";
  base_->SetDuplicateMode(DuplicateMode::kYesAll);
  for (const Msg& m : messages) AddOne(m);
  base_->SetDuplicateMode(DuplicateMode::kAsk);
  base_->GoFirst();
}

std::int32_t ViewerTest::AddOne(const Msg& m) {
  MessageRec& r = *Program().currentMessage;
  std::memset(static_cast<void*>(&r), 0, sizeof r);
  r.msgNumber = std::string_view(m.number);
  r.refNumber = std::string_view(m.ref);
  r.subject = std::string_view(m.subject);
  r.msgFrom = std::string_view(m.from);
  r.msgTo = std::string_view(m.to);
  r.msgDate = 155000;
  r.msgTime = 3600;
  r.confName = "MAIN";
  r.confNumber = m.conf;
  r.received = "NO";
  r.bbsName = "TEST BBS";
  r.SetText(m.text);
  const DuplicateMode mode = base_->GetDuplicateMode();
  base_->SetDuplicateMode(DuplicateMode::kYesAll);
  EXPECT_TRUE(base_->AddMessage()) << "message " << m.number << " error " << engine::IsamError;
  base_->SetDuplicateMode(mode);
  return base_->CurrentRef();
}

void ViewerTest::RunViewer(std::vector<testing::KitScreen::Step> steps, bool searchResults,
                           const std::string& caption) {
  // The last step leaves the viewer (a screen left by a finished script would stay ended).
  steps.push_back(Keys({kit::key::Alt('Q')}));
  screen_.Steps(std::move(steps));
  auto screen = MessageScreenInit(*base_, caption.empty() ? " " + dosName_ + " " : caption, searchResults);
  ASSERT_TRUE(screen) << "the viewer could not be built";
  running_ = screen.get();
  screen->Process();
  running_ = nullptr;
  if (std::getenv("VIEWER_TEST_SHOTS") != nullptr)
    for (std::size_t i = 0; i < screen_.Shots().size(); ++i) std::fprintf(stderr, "--- shot %zu\n%s\n", i, screen_.Shots()[i].c_str());
}

std::string ViewerTest::NumberIn(std::size_t shot) const {
  // The bracketed field after the prompt (the row is UTF-8: the sort marker before the
  // bracket takes more than one byte).
  const std::string row = screen_.ShotRow(shot, 2);
  const std::size_t prompt = row.find("Number..:");
  const std::size_t open = row.find('[', prompt == std::string::npos ? 0 : prompt);
  const std::size_t close = row.find(']', open == std::string::npos ? 0 : open);
  if (prompt == std::string::npos || open == std::string::npos || close == std::string::npos) return "(no field)";
  std::string n = row.substr(open + 1, close - open - 1);
  while (!n.empty() && n.back() == ' ') n.pop_back();
  while (!n.empty() && n.front() == ' ') n.erase(n.begin());
  return n;
}

std::vector<std::string> ViewerTest::Numbers() {
  std::vector<std::string> out;
  std::int32_t ref = 0;
  std::string key;
  base_->FileBlockSearchKey(1, ref, key);
  while (engine::IsamOK) {
    MessageRec& r = *Program().savedMessage;
    base_->FileBlockReadRecord(ref, &r);
    out.push_back(r.msgNumber.Str());
    base_->FileBlockNextKey(1, ref, key);
  }
  engine::IsamClearError();
  return out;
}

bool ViewerTest::ShotHas(std::size_t shot, const std::string& text) const {
  return shot < screen_.Shots().size() && screen_.Shots()[shot].find(text) != std::string::npos;
}

testing::KitScreen::Step ViewerTest::Keys(std::vector<kit::KeyWord> keys) {
  return [keys](testing::KitScreen& s) {
    for (kit::KeyWord k : keys) s.Script().PushKey(k);
  };
}

testing::KitScreen::Step ViewerTest::Type(std::string text) {
  return [text](testing::KitScreen& s) { s.Type(text); };
}

}  // namespace lettrium::app::test
