// Tests of the terminal input decoder: bytes and named keys to BIOS key words.
#include "platform/screen/input_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace lettrium::screen {
namespace {

// The key words the bytes give, the input ended by a timeout (as when nothing more arrives).
std::vector<KeyWord> Decode(std::string_view bytes, bool utf8 = true) {
  InputDecoder d(utf8);
  std::vector<KeyWord> out;
  for (char c : bytes)
    if (auto k = d.FeedByte(static_cast<std::uint8_t>(c))) out.push_back(*k);
  if (auto k = d.Timeout()) out.push_back(*k);
  return out;
}

struct ByteCase { const char* bytes; std::vector<KeyWord> want; const char* what; };

TEST(InputDecoder, DecodesTypedTextControlsAndXtermSequences) {
  const ByteCase cases[] = {
      {"aZ1 ", {0x1E61, 0x2C5A, 0x0231, 0x3920}, "plain characters"},
      {"\r\t\x7f\x08", {keys::kEnter, keys::kTab, keys::kBackspace, keys::kBackspace}, "controls"},
      {"\x03\x1a", {0x2E03, 0x2C1A}, "Ctrl-C, Ctrl-Z"},
      {"\x1b", {keys::kEsc}, "lone Escape after the timeout"},
      {"\x1b\x1b", {keys::kEsc, keys::kEsc}, "two Escapes"},
      {"\x1b" "c\x1bY\x1b" "5", {0x2E00, 0x1500, 0x7C00}, "Alt-c, Alt-Y, Alt-5"},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {keys::kUp, keys::kDown, keys::kRight, keys::kLeft}, "arrows"},
      {"\x1bOA\x1bOH\x1bOF\x1bOP", {keys::kUp, keys::kHome, keys::kEnd, 0x3B00}, "SS3 keys"},
      {"\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~", {0x7700, 0x7500, 0x8400, 0x7600}, "Ctrl keys"},
      {"\x1b[1;3A\x1b[1;2A", {0x9800, keys::kUp}, "Alt-Up; Shift-Up is Up"},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[1~\x1b[4~",
       {keys::kIns, keys::kDel, keys::kPgUp, keys::kPgDn, keys::kHome, keys::kEnd}, "~ keys"},
      {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[24~", {0x3B00, 0x3F00, 0x4000, 0x4400, 0x8600},
       "F1 F5 F6 F10 F12"},
      {"\x1b[1;2P\x1b[15;5~\x1b[21;3~", {0x5400, 0x6200, 0x7100}, "Shift-F1 Ctrl-F5 Alt-F10"},
      {"\x1b[[A\x1b[[E", {0x3B00, 0x3F00}, "Linux console F1, F5"},
      {"\x1b[Z", {keys::kShiftTab}, "back tab"},
      {"\xc3\xa9\xe2\x95\x94", {0x0082, 0x00C9}, "UTF-8 e-acute and a box corner"},
  };
  for (const ByteCase& c : cases) EXPECT_EQ(Decode(c.bytes), c.want) << c.what;
}

TEST(InputDecoder, DropsWhatItDoesNotKnowWithoutLeakingText) {
  const ByteCase cases[] = {
      {"\x1b[99~x", {0x2D78}, "unknown ~ number"},
      {"\x1b[?1049hx", {0x2D78}, "private mode sequence"},
      {"\x1b[<0;12;5Mx", {0x2D78}, "SGR mouse report"},
      {"\x1b[200~x", {0x2D78}, "paste start"},
      {"\x1b[1;2;3;4Ax", {0x2D78}, "too many parameters"},
      {"\x1bOxy", {0x1579}, "unknown SS3 final"},
      {"\x1b[12", {}, "sequence cut off by the timeout"},
      {"\xe2\x82\xac" "x", {0x2D78}, "a character CP437 lacks"},
      {"\x80\xff" "x", {0x2D78}, "stray bytes"},
      {"\xc3x", {0x2D78}, "broken UTF-8"},
      {"\x1b~", {}, "Alt with a character without a key word"},
  };
  for (const ByteCase& c : cases) EXPECT_EQ(Decode(c.bytes), c.want) << c.what;
  std::string longSeq = "\x1b[";
  longSeq += std::string(200, '1');
  longSeq += "Ax";
  EXPECT_EQ(Decode(longSeq), (std::vector<KeyWord>{0x2D78}));
}

TEST(InputDecoder, ReadsSingleByteLocalesAsLatin1) {
  EXPECT_EQ(Decode("\xe9", /*utf8=*/false), (std::vector<KeyWord>{0x0082}));
}

TEST(InputDecoder, NamedKeysTakeAPendingEscapeAsAlt) {
  InputDecoder d(true);
  EXPECT_EQ(d.FeedKey(HostKey::kF1, 0), 0x3B00);
  EXPECT_FALSE(d.FeedByte(0x1B));
  EXPECT_TRUE(d.Pending());
  EXPECT_EQ(d.FeedKey(HostKey::kUp, 0), keys::kAltUp);
  EXPECT_FALSE(d.Pending());
  EXPECT_EQ(d.FeedKey(HostKey::kBackTab, 0), keys::kShiftTab);
  EXPECT_EQ(d.FeedKey(HostKey::kTab, kShift), keys::kShiftTab);
  EXPECT_EQ(d.FeedKey(HostKey::kEnter, kCtrl), keys::kCtrlEnter);
  EXPECT_EQ(d.FeedKey(HostKey::kDel, kCtrl), keys::kCtrlDel);
}

TEST(MouseTracker, TracksButtonsDragsAndDoubleClicks) {
  MouseTracker t;
  auto press = t.Report(MouseAction::kPress, kLeftButton, 3, 4, 1000);
  ASSERT_TRUE(press);
  EXPECT_FALSE(press->doubleClick);
  EXPECT_EQ(press->held, kLeftButton);
  // A move to the same cell is no news; to another cell it is a drag of the held button.
  EXPECT_FALSE(t.Report(MouseAction::kMove, 0, 3, 4, 1010));
  auto drag = t.Report(MouseAction::kMove, 0, 3, 5, 1020);
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag->button, kLeftButton);
  EXPECT_EQ(t.Report(MouseAction::kRelease, kLeftButton, 3, 5, 1030)->held, 0);
  EXPECT_FALSE(t.Report(MouseAction::kRelease, kLeftButton, 3, 5, 1040));  // not held
  EXPECT_FALSE(t.Report(MouseAction::kMove, 0, 9, 9, 1050));              // nothing held

  struct PressCase { int row, col; std::uint64_t ms; bool dbl; const char* what; };
  const PressCase presses[] = {
      {7, 7, 5000, false, "first press"},
      {7, 7, 5300, true, "second press soon on the same cell"},
      {7, 7, 5400, false, "a third press starts afresh"},
      {7, 8, 5500, false, "another cell"},
      {7, 8, 6000, false, "too late"},
  };
  for (const PressCase& p : presses) {
    auto ev = t.Report(MouseAction::kPress, kLeftButton, p.row, p.col, p.ms);
    ASSERT_TRUE(ev);
    EXPECT_EQ(ev->doubleClick, p.dbl) << p.what;
    t.Report(MouseAction::kRelease, kLeftButton, p.row, p.col, p.ms + 10);
  }
}

}  // namespace
}  // namespace lettrium::screen
