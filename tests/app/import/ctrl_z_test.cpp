// tests/app/import/ctrl_z_test.cpp: a Ctrl-Z inside an imported text (the memo's end mark) is a
// character of the text in the viewer, and an edit of the message saves the text whole.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/viewer/message_viewer.h"
#include "app/state/program_state.h"
#include "app/import/qwk_import.h"
#include "platform/kit/keys.h"
#include "tests/app/import/import_fixture.h"

namespace lettrium::app::test {
namespace {

using lettrium::testing::KitScreen;
namespace key = kit::key;
constexpr kit::KeyWord kF10 = 0x4400, kCtrlY = key::kCtrlY;

class CtrlZ : public ImportFixture {};

TEST_F(CtrlZ, InsideATextItIsShownAndSavedWithTheRest) {
  PacketCopy copy;
  const std::string packet = MakePacket("Z.QWK", "--seed 41 --messages 60", &copy);
  // The text with a Ctrl-Z that has the fewest lines: all of it shows in the viewer's memo.
  const ExpectedMessage* withZ = nullptr;
  const auto lines = [](const ExpectedMessage& m) { return std::count(m.text.begin(), m.text.end(), '\n'); };
  for (const ExpectedMessage& m : copy.messages) {
    if (m.text.find('\x1A') != std::string::npos && (withZ == nullptr || lines(m) < lines(*withZ))) withZ = &m;
  }
  ASSERT_NE(withZ, nullptr) << "the packet holds no text with a Ctrl-Z";
  ASSERT_LE(lines(*withZ), 7);
  {
    KitScreen screen;
    screen.Steps({[](KitScreen& s) { s.Keys({key::Alt('A'), key::Alt('K')}); },
                  [](KitScreen& s) { s.Keys({key::Alt('K')}); }, [](KitScreen& s) { s.Keys({key::kEnter}); }});
    ASSERT_TRUE(ImportDriverInit(*base_, packet));
  }
  EXPECT_EQ(Stored().at({withZ->conf, withZ->number}).Text(), withZ->text);

  // The viewer, gone to that message: its text goes on past the Ctrl-Z (shown as its CP437
  // arrow); then an edit of the subject, saved with F10.
  const std::string number = withZ->number;
  KitScreen screen;
  screen.Steps({[](KitScreen& s) { s.Keys({key::Alt('G')}); },
                [&](KitScreen& s) {
                  s.Type(number);
                  s.Keys({key::Alt('K')});
                },
                [](KitScreen& s) { s.Keys({key::Alt('E')}); },
                [](KitScreen& s) {
                  s.Keys({key::Alt('J'), kCtrlY});
                  s.Type("Edited");
                },
                [](KitScreen& s) { s.Keys({kF10}); }, [](KitScreen& s) { s.Keys({key::Alt('Q')}); }});
  auto viewer = MessageScreenInit(*base_, " TEST.DAT ", false);
  ASSERT_TRUE(viewer);
  viewer->Process();
  ASSERT_GE(screen.Shots().size(), 3u);
  EXPECT_NE(screen.Shots()[2].find("A Ctrl-Z \xE2\x86\x92 stays inside."), std::string::npos) << screen.Shots()[2];

  const StoredMessages after = Stored();
  const MessageRec& saved = after.at({withZ->conf, withZ->number});
  EXPECT_EQ(saved.subject.View(), "Edited");
  EXPECT_EQ(saved.Text(), withZ->text);
  EXPECT_EQ(ReopenAndCheck(), static_cast<std::int32_t>(copy.messages.size()));
}

}  // namespace
}  // namespace lettrium::app::test
