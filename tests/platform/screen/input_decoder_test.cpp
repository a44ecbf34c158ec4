// Tests of the terminal input decoder: bytes and named keys to BIOS key words.
#include "platform/screen/input_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace lettrium::screen {
namespace {

// The key words the bytes give, the input ended by a timeout (as when nothing more arrives).
std::vector<KeyWord> Decode(std::string_view bytes, bool utf8 = true) {
  // A new decoder for each call, so that no half-read sequence or paste carries over from one case
  // to the next.
  InputDecoder d(utf8);
  std::vector<KeyWord> out;
  for (char c : bytes)
    if (auto k = d.FeedByte(static_cast<std::uint8_t>(c))) out.push_back(*k);
  // A lone Escape shows up only here, because until the pause it could still begin a sequence. For
  // two Escapes the second byte releases the first key and this call releases the second.
  if (auto k = d.Timeout()) out.push_back(*k);
  return out;
}

struct ByteCase { const char* bytes; std::vector<KeyWord> want; const char* what; };

TEST(InputDecoder, DecodesTypedTextControlsAndXtermSequences) {
  // A key word has the scan code in its high byte and the character in its low byte: 'a' is
  // 0x1E61, scan code 1Eh and character 61h. In the xterm sequences the number after the semicolon
  // is one more than the modifier bits, so 2 is Shift, 3 is Alt and 5 is Ctrl. Literals such as
  // "\x1b" "c" are split because a hex escape takes in every hex digit that follows it.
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
  // The bytes are read as a C string, so a case cannot contain a zero byte.
  for (const ByteCase& c : cases) EXPECT_EQ(Decode(c.bytes), c.want) << c.what;
}

TEST(InputDecoder, DropsWhatItDoesNotKnowWithoutLeakingText) {
  // The x at the end of most rows is the probe: 0x2D78 alone shows that the whole sequence was
  // swallowed and that decoding of plain text resumed right after it. In the SS3 row the x is
  // itself the unknown final byte, so only the y (0x1579) comes through.
  const ByteCase cases[] = {
      {"\x1b[99~x", {0x2D78}, "unknown ~ number"},
      {"\x1b[?1049hx", {0x2D78}, "private mode sequence"},
      {"\x1b[<0;12;5Mx", {0x2D78}, "SGR mouse report"},
      {"\x1b[1;2;3;4Ax", {0x2D78}, "too many parameters"},
      {"\x1bOxy", {0x1579}, "unknown SS3 final"},
      {"\x1b[12", {}, "sequence cut off by the timeout"},
      {"\xe2\x82\xac" "x", {0x2D78}, "a character CP437 lacks"},
      {"\x80\xff" "x", {0x2D78}, "stray bytes"},
      {"\xc3x", {0x2D78}, "broken UTF-8"},
      {"\x1b~", {}, "Alt with a character without a key word"},
  };
  for (const ByteCase& c : cases) EXPECT_EQ(Decode(c.bytes), c.want) << c.what;
  // A parameter of 200 digits must neither end the sequence early nor spill digits as typed text.
  // The A still closes it, and only the x is left.
  std::string longSeq = "\x1b[";
  longSeq += std::string(200, '1');
  longSeq += "Ax";
  EXPECT_EQ(Decode(longSeq), (std::vector<KeyWord>{0x2D78}));
}

TEST(InputDecoder, ReadsSingleByteLocalesAsLatin1) {
  // E9h is e-acute in Latin-1, which is 82h in the code page. Read as UTF-8 the same byte would
  // open a three-byte character and give no key yet.
  EXPECT_EQ(Decode("\xe9", /*utf8=*/false), (std::vector<KeyWord>{0x0082}));
}

// Every CP437 character is typed text, whatever its value: sent as UTF-8 (and as Latin-1
// where that has it) it arrives as the character, with scan code 0 below 20h, so that the
// kit inserts it; the same bytes as control keys arrive as those keys.
TEST(InputDecoder, EveryCodePageCharacterArrivesAsThatCharacter) {
  int latin1 = 0;
  // Zero is outside the range: Cp437ToUtf8 writes it as a space, so it could not arrive as itself.
  for (int ch = 0x01; ch <= 0xFE; ++ch) {
    const auto c = static_cast<std::uint8_t>(ch);
    const std::string utf8 = Cp437ToUtf8(std::string(1, static_cast<char>(c)));
    const std::vector<KeyWord> got = Decode(utf8);
    ASSERT_EQ(got.size(), 1u) << std::hex << ch;
    EXPECT_EQ(KeyChar(got[0]), c) << std::hex << ch;
    EXPECT_TRUE(keys::IsCharacter(got[0])) << std::hex << ch;
    // These codes are also control codes. The zero scan code tells the typed character from the
    // key: the down arrow character is 0x0019, while Ctrl-Y has the same low byte and a scan code
    // above it.
    if (ch < 0x20 || ch == 0x7F) {
      EXPECT_EQ(ScanCode(got[0]), 0) << std::hex << ch;
    }
    const char32_t cp = Cp437ToUnicode(c);
    // From A0h to FFh a Unicode code point equals its Latin-1 byte, so the cast below gives the
    // byte such a locale would send. The whole key word must match, scan code included.
    if (cp >= 0xA0 && cp <= 0xFF) {
      ++latin1;
      EXPECT_EQ(Decode(std::string(1, static_cast<char>(cp)), /*utf8=*/false), got) << std::hex << ch;
    }
  }
  // The lower bound keeps the Latin-1 branch from passing unnoticed by hardly ever running.
  EXPECT_GT(latin1, 50);   // the accented letters, the currency signs, the fractions, the paragraph sign
  // The control bytes are the keys they stand for, none of them a character.
  for (int b = 0x01; b <= 0x1F; ++b) {
    // 1Bh is in this range too; its key comes from the timeout at the end of Decode, not from the
    // byte.
    const std::vector<KeyWord> got = Decode(std::string(1, static_cast<char>(b)));
    ASSERT_EQ(got.size(), 1u) << b;
    EXPECT_FALSE(keys::IsCharacter(got[0])) << std::hex << b;
    EXPECT_NE(ScanCode(got[0]), 0) << std::hex << b;
  }
  // The first two rows set the same four codes side by side: sent raw, 19h 14h 07h 01h are Ctrl
  // keys; sent as the UTF-8 of the characters the code page has at those codes, they are text with
  // scan code 0.
  const ByteCase controls[] = {
      {"\x19\x14\x07\x01", {keys::Ctrl('Y'), keys::Ctrl('T'), keys::Ctrl('G'), keys::Ctrl('A')}, "Ctrl-Y, T, G, A"},
      {"\xe2\x86\x93\xc2\xb6\xe2\x80\xa2\xe2\x98\xba", {0x0019, 0x0014, 0x0007, 0x0001}, "the characters of those bytes"},
      {"\r\t\x08\x1b", {keys::kEnter, keys::kTab, keys::kBackspace, keys::kEsc}, "Enter, Tab, Backspace, Escape"},
  };
  for (const ByteCase& c : controls) EXPECT_EQ(Decode(c.bytes), c.want) << c.what;
}

// What the decoder gives for some bytes: keys (with a P for a pasted one) and the refusals.
struct Decoded {
  // The flag is what Pasting() said just after the key was delivered.
  std::vector<std::pair<KeyWord, bool>> keys;
  int refusals = 0;
  friend bool operator==(const Decoded&, const Decoded&) = default;
  // GoogleTest prints a failed comparison through this operator; without it the values would show
  // as raw bytes.
  friend std::ostream& operator<<(std::ostream& os, const Decoded& d) {
    for (const auto& [k, pasted] : d.keys) os << std::hex << k << (pasted ? "P " : " ");
    return os << "refusals " << std::dec << d.refusals;
  }
};
Decoded DecodeMarked(std::string_view bytes, bool timeout = true) {
  InputDecoder d(true);
  Decoded out;
  // Runs after each byte and after the timeout. The sum is right only if TakeRefusals hands over
  // what is new since the last call: the dash is refused at its third byte, and a count that
  // stayed would be added again at the timeout.
  auto take = [&](std::optional<KeyWord> k) {
    if (k) out.keys.emplace_back(*k, d.Pasting());
    out.refusals += d.TakeRefusals();
  };
  for (char c : bytes) take(d.FeedByte(static_cast<std::uint8_t>(c)));
  if (timeout) take(d.Timeout());
  return out;
}

TEST(InputDecoder, RefusesCharactersTheCodePageLacksAndBrokenOnes) {
  struct Case { const char* bytes; Decoded want; const char* what; };
  // A refusal counts characters, not bytes: the three bytes of the euro sign make one. In "\xc3x"
  // the x breaks off the character that C3h began, yet is still delivered as a key. A character
  // cut short is refused once the timeout shows that the rest is not coming.
  const Case cases[] = {
      {"\xe2\x82\xac" "x", {{{0x2D78, false}}, 1}, "the euro sign"},
      {"\xe2\x80\x94", {{}, 1}, "a dash"},
      {"\xc3x", {{{0x2D78, false}}, 1}, "a broken character"},
      {"\x80", {{}, 1}, "a stray continuation byte"},
      {"\xc1\x99", {{}, 1}, "an overlong control byte"},
      {"\xe2\x86", {{}, 1}, "a character cut off by the pause"},
      {"\x1b[12", {{}, 0}, "a cut sequence is dropped, not refused"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeMarked(c.bytes), c.want) << c.what;
}

TEST(InputDecoder, ABracketedPasteIsTextAndRunsNoCommand) {
  const KeyWord line = keys::kPastedLineEnd, tab = keys::kPastedTab;
  struct Case { std::string bytes; Decoded want; const char* what; };
  // A line feed right after a carriage return belongs to the same line end, so the decoder has to
  // remember the return from one byte to the next. "\r\r\n\n" therefore reads as CR, CR LF, LF and
  // gives three ends. In the row with seven refusals the d goes with its Escape as Alt-d, so only
  // a, b, c and e remain as text.
  const Case cases[] = {
      {"\x1b[200~ab\r\nc\td\x1b[201~x",
       {{{0x1E61, true}, {0x3062, true}, {line, true}, {0x2E63, true}, {tab, true}, {0x2064, true}, {0x2D78, false}}, 0},
       "characters, a CR LF line end and a Tab; after the end a key is a key"},
      {"\x1b[200~\r\r\n\n\x1b[201~", {{{line, true}, {line, true}, {line, true}}, 0}, "CR, CR LF, LF: three ends"},
      {"\x1b[200~\xe2\x86\x93\xc2\xb6\x1b[201~", {{{0x0019, true}, {0x0014, true}}, 0}, "arrow and paragraph sign"},
      {"\x1b[200~a\x1b[Ab\x1bOPc\x1b" "d\x03\x7f\xe2\x82\xac\xff" "e\x1b[201~",
       {{{0x1E61, true}, {0x3062, true}, {0x2E63, true}, {0x1265, true}}, 7},
       "a cursor key, F1, an Alt key, Ctrl-C, Delete, a euro and a stray byte are each refused"},
      {"\x1b[200~ab", {{{0x1E61, true}, {0x3062, true}}, 0}, "a paste whose end never comes ends at the pause"},
      {"\x1b[200~a\x1b", {{{0x1E61, true}}, 1}, "a paste cut off in a sequence"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeMarked(c.bytes), c.want) << c.what;
  // After a pause has ended a paste, keys are keys again; named keys inside a paste are refused.
  InputDecoder d(true);
  // The start marker puts the decoder in paste mode, and the single a leaves the paste open for
  // the calls below.
  for (char c : std::string_view("\x1b[200~a")) d.FeedByte(static_cast<std::uint8_t>(c));
  EXPECT_TRUE(d.Pasting());
  // A named key inside a paste gives no key word but is counted, so the two calls here make the
  // two refusals taken below.
  EXPECT_FALSE(d.FeedKey(HostKey::kUp, 0));
  EXPECT_FALSE(d.FeedKey(HostKey::kBackspace, 0));
  EXPECT_EQ(d.TakeRefusals(), 2);
  // The pause has no key to deliver, yet it closes the paste. A lost end marker would otherwise
  // turn all later keys into text or refusals.
  EXPECT_FALSE(d.Timeout());
  EXPECT_FALSE(d.Pasting());
  EXPECT_EQ(d.FeedKey(HostKey::kUp, 0), keys::kUp);
  EXPECT_EQ(d.FeedByte(0x19), keys::Ctrl('Y'));
}

TEST(InputDecoder, NamedKeysTakeAPendingEscapeAsAlt) {
  InputDecoder d(true);
  EXPECT_EQ(d.FeedKey(HostKey::kF1, 0), 0x3B00);
  // The Escape is held back and reported by Pending, since what follows decides its meaning. The
  // named key then uses it up: Up becomes Alt-Up, and nothing is left for a timeout to release.
  EXPECT_FALSE(d.FeedByte(0x1B));
  EXPECT_TRUE(d.Pending());
  EXPECT_EQ(d.FeedKey(HostKey::kUp, 0), keys::kAltUp);
  EXPECT_FALSE(d.Pending());
  // A host may report Shift-Tab as a key of its own or as Tab with the Shift modifier; both must
  // give the same key word.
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
  // The move itself names no button (the 0), so the button in the drag event comes from the press
  // the tracker remembers.
  auto drag = t.Report(MouseAction::kMove, 0, 3, 5, 1020);
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag->button, kLeftButton);
  EXPECT_EQ(t.Report(MouseAction::kRelease, kLeftButton, 3, 5, 1030)->held, 0);
  EXPECT_FALSE(t.Report(MouseAction::kRelease, kLeftButton, 3, 5, 1040));  // not held
  EXPECT_FALSE(t.Report(MouseAction::kMove, 0, 9, 9, 1050));              // nothing held

  struct PressCase { int row, col; std::uint64_t ms; bool dbl; const char* what; };
  // The presses on one cell at 5000 and 5300 are 300 ms apart and pair up. The one at 5400 is
  // nearer still but stays single, because a double click uses up both of its presses. At 5500 the
  // column differs, and 6000 comes 500 ms after that, so the limit lies somewhere from 300 to 500
  // ms.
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
    // The button goes up 10 ms after each press, so every row starts with nothing held.
    t.Report(MouseAction::kRelease, kLeftButton, p.row, p.col, p.ms + 10);
  }
}

}  // namespace
}  // namespace lettrium::screen
