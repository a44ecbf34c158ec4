// tests/app/base/base_fixture.h: a headless screen, the run's buffers and a networked engine
// for the message base's tests, and messages built by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/base/message_base.h"
#include "app/base/message_rec.h"
#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "engine/isam.h"
#include "platform/dos/dos.h"
#include "tests/support/kit_screen.h"
#include "tests/support/scratch_dir.h"

namespace lettrium::app::test {

// The engine once per process, on the MS-Net compatible network, with the smallest pool.
inline void EnsureNetworkEngine() {
  if (!engine::IsamInitialised()) engine::IsamInit(2, 0x40000000);
}

// A message of the given conference and number; the other fields follow from them.
struct Msg {
  std::uint16_t conf = 1;
  std::string number = "1";
  std::string ref = "NONE";
  std::string subject = "Subject";
  std::string from = "ANN";
  std::string to = "BOB";
  std::int32_t date = 140000;
  std::string bbs = "THE BBS";
  std::string keyword;
  std::string text = "Text\r\n";
};

inline void FillMessage(MessageRec& rec, const Msg& m) {
  std::memset(static_cast<void*>(&rec), 0, sizeof(MessageRec));
  rec.confNumber = m.conf;
  rec.msgNumber = std::string_view(m.number);
  rec.refNumber = std::string_view(m.ref);
  rec.subject = std::string_view(m.subject);
  rec.msgFrom = std::string_view(m.from);
  rec.msgTo = std::string_view(m.to);
  rec.msgDate = m.date;
  rec.msgTime = 3600;
  rec.keyword = std::string_view(m.keyword);
  rec.confName = std::string_view("CONF" + std::to_string(m.conf));
  rec.received = "NO";
  rec.bbsName = std::string_view(m.bbs);
  rec.SetText(m.text);
}

inline MessageRec& Cur() { return *Program().currentMessage; }
inline std::string KeyOfCurrentMessage(int key) { return BuildMessageKey(Cur(), key); }

class BaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureNetworkEngine();
    ASSERT_TRUE(engine::IsamInitialised());
    ASSERT_TRUE(AllocateProgramBuffers());
    Program().lockWaitLimit = 1500;
    ASSERT_TRUE(dir_.Ok());
    ASSERT_EQ(dos::HostPathToDos(dir_.Path().string(), dosDir_), 0);
  }
  void TearDown() override {
    base_.reset();
    FreeProgramBuffers();
  }

  std::string Dos(const std::string& name) const { return dosDir_ + "\\" + name; }
  std::string Host(const std::string& name) const { return dir_ / name; }

  // A new base BASE.DAT holding the messages (added without a question: none is a duplicate).
  void CreateWith(const std::vector<Msg>& messages, const std::string& name = "BASE.DAT") {
    base_ = MessageBaseCreate(Dos(name));
    ASSERT_TRUE(base_) << engine::IsamError;
    for (const Msg& m : messages) {
      FillMessage(Cur(), m);
      ASSERT_TRUE(base_->AddMessage()) << m.number << ": " << engine::IsamError;
    }
  }

  // The message numbers met stepping forward through a key from its first message.
  std::vector<std::string> Order(int key) {
    std::vector<std::string> out;
    base_->SetCurrentKeyNr(key);
    base_->GoFirst();
    const std::int32_t first = base_->CurrentRef();
    for (std::size_t i = 0; i < 100; ++i) {
      out.push_back(Cur().msgNumber.Str());
      base_->GoNext(key, false);
      if (base_->CurrentRef() == first) break;
    }
    return out;
  }

  testing::KitScreen screen_;
  testing::ScratchDir dir_;
  std::string dosDir_;
  MessageBasePtr base_;
};

// Whether any screen the steps answered shows the text.
inline bool AnyShot(const testing::KitScreen& s, std::string_view text) {
  for (const std::string& shot : s.Shots())
    if (shot.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace lettrium::app::test
