// tests/app/search/search_fixture.cpp: the search tests' base and surroundings.
#include "tests/app/search/search_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "engine/isam.h"
#include "engine/isam_error.h"
#include "engine/record_cache.h"
#include "engine/page_pool.h"
#include "platform/dos/dos.h"
#include "platform/kit/date_time.h"
#include "platform/kit/text_search.h"
#include "platform/rtl/run_error.h"

namespace lettrium::app::test {
namespace {

// The engine in the mode the test needs: single-user, or on the MS-Net compatible network (a
// change of mode ends the engine and starts it again).
void EnsureEngine(std::uint8_t networkType) {
  // An engine already running in the wanted mode is kept, so tests with the same network type
  // share one start.
  if (engine::IsamInitialised() && engine::IsamNetType() == networkType) return;
  if (engine::IsamInitialised()) rtl::RunExitChain();
  engine::IsamInit(networkType, engine::kPoolOnlyMinimum);
  if (!engine::IsamOK) {
    std::fprintf(stderr, "the engine could not start (error %d)\n", static_cast<int>(engine::IsamError));
    std::exit(1);
  }
  // The initialiser of a local static runs once, so the exit handler is registered a single time
  // however often the engine is restarted for a new mode. The record cache is given back before
  // the pool.
  static const bool freedAtExit = [] {
    std::atexit([] {
      engine::FreeRecordCache();
      engine::FreePool();
    });
    return true;
  }();
  (void)freedAtExit;
}

}  // namespace

void ReadMakerCopy(const std::string& hostPath, std::string& bbs, std::vector<CopyMsg>& out) {
  lettrium::testing::MakerCopy copy = lettrium::testing::ReadMakerCopyFile(hostPath);
  bbs = copy.bbs.substr(0, 25);
  out = std::move(copy.messages);
}

// For "good day" with case off the forms are "GOOD DAY", "GOOD \r\nDAY" and "GOOD\r\nDAY": the
// break follows the blank or replaces it. Each form breaks at one blank only, so a phrase broken
// at two places is not found. An empty text matches every message.
bool PlainMatch(const CopyMsg& m, const std::string& bbs, const std::string& text, bool caseSensitive) {
  auto fold = [&](const std::string& s) { return caseSensitive ? s : kit::StUpcase(s); };
  const std::string p = fold(text);
  std::vector<std::string> forms = {p};
  // The first and last characters are skipped, as only an inner blank can become a break. Writing
  // i + 1 < size rather than i < size - 1 keeps an empty text from wrapping the unsigned size.
  for (std::size_t i = 1; i + 1 < p.size(); ++i)
    if (p[i] == ' ') {
      forms.push_back(p.substr(0, i + 1) + "\r\n" + p.substr(i + 1));
      forms.push_back(p.substr(0, i) + "\r\n" + p.substr(i + 1));
    }
  for (const std::string* f : {&m.number, &m.ref, &m.subject, &m.from, &m.to, &m.confName, &m.received, &bbs, &m.text})
    for (const std::string& form : forms)
      if (fold(*f).find(form) != std::string::npos) return true;
  return false;
}

// Fields that Msg does not carry get fixed values, and the conference name is derived from the
// number: conf 2 gives "CONF2".
MessageRec MakeRec(const Msg& m) {
  MessageRec r{};
  r.msgNumber = std::string_view(m.number);
  r.refNumber = "NONE";
  r.subject = std::string_view(m.subject);
  r.msgFrom = std::string_view(m.from);
  r.msgTo = "ALL";
  r.msgDate = kit::DateStringToDate("mm-dd-yy", m.date);
  r.msgTime = 12 * 3600;
  r.confName = std::string_view("CONF" + std::to_string(m.conf));
  r.confNumber = m.conf;
  r.received = std::string_view(m.received);
  r.bbsName = "TEST BBS";
  r.SetText(m.text);
  return r;
}

const std::vector<Msg>& DesignedMessages() {
  static const std::vector<Msg> msgs = [] {
    std::vector<Msg> v = {
        {1, "10", "Hans M\x81ller", "Greeting", "Good\r\nday to you\r\n"},
        {1, "11", "Ann", "Greeting", "Good \r\nday to you\r\n"},
        {1, "12", "Ann", "Greeting", "Good  \r\nday to you\r\n"},
        {1, "13", "Ann", "Two blanks", "good  day written with two\r\n"},
        {2, "5", "Bob", "Loud", "HELLO world\r\n"},
        {2, "6", "Bob", "Quiet", "Hello world\r\n", "NO"},
        {2, "7", "Eve", "Names", "m\x81ller was here\r\n", "NO"},
        {2, "8", "Eve", "Empty", ""},
        {3, "500", "Zed", "Long", ""},
        {3, "20", "Zed", "Dated", "nothing to see\r\n", "NO", "03-02-95"},
    };
    // Six bytes are left for "NEEDLE", so the finished text is exactly kMessageTextMax long.
    std::string longest(kMessageTextMax - 6, 'x');
    // Breaks go at 78 and 79, then 158 and 159, giving lines of 78 letters in steps of 80 bytes.
    for (std::size_t i = 78; i < longest.size(); i += 80) longest[i] = '\r', longest[i + 1] = '\n';
    // Index 8 is message 500, "Long"; a row added above it in the list shifts this index.
    v[8].text = longest + "NEEDLE";
    return v;
  }();
  return msgs;
}

// A derived fixture must set networkType_ before this runs. The settings are reset for each test,
// after the buffers that hold them are allocated.
void SearchFixture::SetUp() {
  ASSERT_TRUE(dir_.Ok());
  EnsureEngine(networkType_);
  std::string dos;
  ASSERT_EQ(dos::HostPathToDos(dir_.Path().string(), dos), 0);
  dosDir_ = dos + "\\";
  Program().programDir = std::string_view(dosDir_);
  ASSERT_TRUE(AllocateProgramBuffers());
  *Program().settings = SettingsRec{};
}

// Only the buffers go; the engine stays up for the next test.
void SearchFixture::TearDown() { FreeProgramBuffers(); }

// AddMessage takes no argument: each record is handed over through the shared currentMessage,
// whose previous content is lost. A failed create returns the null pointer for the caller to
// check, while a failed add is reported and the loop goes on.
MessageBasePtr SearchFixture::MakeBase(const std::string& name, const std::vector<Msg>& msgs) {
  MessageBasePtr base = MessageBaseCreate(Dos(name));
  if (!base) return base;
  for (const Msg& m : msgs) {
    *Program().currentMessage = MakeRec(m);
    EXPECT_TRUE(base->AddMessage()) << m.number;
  }
  base->GoFirst();
  return base;
}

// A multiset, because the same number may occur in several conferences. The count taken beforehand
// bounds the walk, which overwrites currentMessage and leaves key 1 selected.
std::multiset<std::string> SearchFixture::NumbersIn(MessageBase& base) {
  std::multiset<std::string> out;
  const std::int32_t n = base.RecordCount();
  base.SetCurrentKeyNr(1);
  base.GoFirst();
  for (std::int32_t i = 0; i < n; ++i) {
    out.insert(Program().currentMessage->msgNumber.Str());
    base.GoNext(1, false);
  }
  return out;
}

std::set<std::string> SearchFixture::Files() const {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir_.Path())) out.insert(e.path().filename().string());
  return out;
}

void SearchFixture::RemoveBase(const std::string& stem) const {
  // Removing a file that does not exist is no error, so a base without one of the three is fine.
  for (const char* ext : {".DAT", ".IX", ".DIA"}) std::filesystem::remove(dir_.Path() / (stem + ext));
}

}  // namespace lettrium::app::test
