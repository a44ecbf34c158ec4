// tests/app/viewer/viewer_fixture.h: a message base in a scratch directory, the run's buffers,
// and the headless screen, for the viewer's and the enhanced browser's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/base/message_base.h"
#include "app/base/message_rec.h"
#include "app/viewer/message_viewer.h"
#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "platform/kit/keys.h"
#include "tests/support/kit_screen.h"
#include "tests/support/scratch_dir.h"

namespace lettrium::app::test {

// The keys the viewer's tests press (the kit has no name for F10).
using kit::key::Alt;
inline constexpr kit::KeyWord kEnter = kit::key::kEnter, kEsc = kit::key::kEsc, kTab = kit::key::kTab;
inline constexpr kit::KeyWord kSpace = kit::key::kSpace, kUp = kit::key::kUp, kDown = kit::key::kDown;
inline constexpr kit::KeyWord kCtrlY = kit::key::kCtrlY, kF1 = kit::key::kF1, kF10 = 0x4400;

// One message as a test writes it.
struct Msg {
  std::string number;
  std::string ref = "NONE";
  std::string subject = "Subject";
  std::string from = "Sender";
  std::string to = "All";
  std::uint16_t conf = 1;
  std::string text = "Text";
};

// One message of a packet, as the packet maker's text copy lists it.
struct PacketMsg {
  std::uint16_t conf = 0;
  std::string number, ref, subject;
};

class ViewerTest : public ::testing::Test {
 protected:
  // network: the engine runs on the MS-Net compatible network, so bases are shared.
  explicit ViewerTest(bool network = false);
  ~ViewerTest() override;

  // Creates BASE.DAT in the scratch directory with the messages, added in order.
  void MakeBase(const std::vector<Msg>& messages);
  // Adds one more message through the base (the other station's work, in the same process).
  std::int32_t AddOne(const Msg& m);
  MessageBase& Base() { return *base_; }
  // Runs the viewer with one step per wait for input; the shots are the screens those steps saw.
  void RunViewer(std::vector<testing::KitScreen::Step> steps, bool searchResults = false,
                 const std::string& caption = "");
  // The field at row 2, column 13: the message number the viewer shows in shot i.
  std::string NumberIn(std::size_t shot) const;
  // The numbers of every message in the base, in the order of a key (1: conference and number).
  std::vector<std::string> Numbers(int key = 1);
  // Every message of the base as conference and number, sorted.
  std::vector<std::pair<std::uint16_t, std::string>> Messages();
  // Every key holds one entry per message, each entry's record reads and carries that key, and
  // the base opens again: an empty string, else what is wrong.
  std::string CheckClean();

  // Makes a packet in the scratch directory with the packet maker (args before its name) and
  // returns its DOS name; the messages it holds, as its text copy lists them, go to `copy`.
  std::string MakePacket(const std::string& name, const std::string& args, std::vector<PacketMsg>* copy = nullptr);
  // Imports the whole packet into the open base, answering the import's dialogs as a user does
  // (every conference, no criteria, the count box).
  void ImportWhole(const std::string& packet);
  // True when the shot holds the text.
  bool ShotHas(std::size_t shot, const std::string& text) const;

  static testing::KitScreen::Step Keys(std::vector<kit::KeyWord> keys);
  static testing::KitScreen::Step Type(std::string text);

  testing::KitScreen screen_{25};
  testing::ScratchDir dir_;
  std::string dosName_;
  MessageBasePtr base_;
  MessageScreen* running_ = nullptr;   // the screen while RunViewer runs
};

}  // namespace lettrium::app::test
