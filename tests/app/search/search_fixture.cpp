// tests/app/search/search_fixture.cpp: the search tests' base and surroundings.
#include "tests/app/search/search_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/program_state.h"
#include "app/settings.h"
#include "engine/isam.h"
#include "engine/isam_error.h"
#include "engine/page_pool.h"
#include "platform/dos/dos.h"
#include "platform/kit/date_time.h"

namespace lettrium::app::test {
namespace {

void EnsureEngine() {
  if (engine::IsamInitialised()) return;
  engine::IsamInit(0, engine::kPoolOnlyMinimum);
  if (!engine::IsamOK) {
    std::fprintf(stderr, "the engine could not start (error %d)\n", static_cast<int>(engine::IsamError));
    std::exit(1);
  }
  std::atexit([] { engine::FreePool(); });
}

}  // namespace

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
    std::string longest(kMessageTextMax - 6, 'x');
    for (std::size_t i = 78; i < longest.size(); i += 80) longest[i] = '\r', longest[i + 1] = '\n';
    v[8].text = longest + "NEEDLE";
    return v;
  }();
  return msgs;
}

void SearchFixture::SetUp() {
  ASSERT_TRUE(dir_.Ok());
  EnsureEngine();
  std::string dos;
  ASSERT_EQ(dos::HostPathToDos(dir_.Path().string(), dos), 0);
  dosDir_ = dos + "\\";
  Program().programDir = std::string_view(dosDir_);
  ASSERT_TRUE(AllocateProgramBuffers());
  *Program().settings = SettingsRec{};
}

void SearchFixture::TearDown() { FreeProgramBuffers(); }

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

}  // namespace lettrium::app::test
