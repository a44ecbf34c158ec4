// platform/screen/input_decoder.h: terminal input turned into BIOS key words and mouse events.
//
// The terminal back end reads with the terminal library, which decodes the keys its terminal
// description knows (`FeedKey`: a named key with modifiers). Everything else arrives as bytes
// (`FeedByte`): typed characters (UTF-8 when the locale is, else single bytes), control
// characters, Escape, Alt as an Escape prefix, and escape sequences the library did not know,
// which are decoded here when they are xterm's and dropped otherwise.
//
// An Escape byte may start a sequence: the decoder holds it until the next byte, or until the
// back end reports that nothing followed in time (`Timeout`), when it becomes the Escape key.
//
// Bytes 00h..1Fh and 7Fh are the control keys (Ctrl-A .. Ctrl-Z, Enter, Tab, Backspace).
// A character the terminal sends as text (UTF-8, or Latin-1 in a single-byte locale) is
// typed text whatever its CP437 value: it comes out as keys::Typed gives it, so that the
// arrow character 19h is 0019h and never the key Ctrl-Y (1519h). A character CP437 lacks
// (the euro sign, a dash) or a broken UTF-8 character is refused: counted in Refusals, for
// which the back end rings the bell.
//
// A bracketed paste (ESC [ 200 ~ .. ESC [ 201 ~) is text: while Pasting() the keys that come
// out are the paste's characters (as typed), its line ends (CR, LF or CR LF: one
// keys::kPastedLineEnd) and its Tabs (keys::kPastedTab); an escape sequence, a control byte or
// a broken character inside it is refused whole. A paste whose end marker never comes ends
// at the next Timeout, so that the keyboard cannot stay stuck in text.
//
// Invariant: a byte sequence is either decoded to a key, or dropped whole; nothing of an
// unknown sequence ever comes out as typed text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/screen/screen.h"

namespace lettrium::screen {

enum class HostKey : std::uint8_t {
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel,
  kEnter, kBackspace, kTab, kBackTab, kEsc,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
};

enum ModifierBits : std::uint8_t { kShift = 1, kAlt = 2, kCtrl = 4 };

// The BIOS key word of a named key with modifiers; 0 when the BIOS has none (then dropped).
KeyWord KeyWordFor(HostKey key, std::uint8_t modifiers);

class InputDecoder {
 public:
  explicit InputDecoder(bool utf8) : utf8_(utf8) {}

  // Each returns the key word completed by the input, if any.
  std::optional<KeyWord> FeedByte(std::uint8_t byte);
  std::optional<KeyWord> FeedKey(HostKey key, std::uint8_t modifiers);
  // Nothing more arrived in time: a lone Escape is the Escape key; a partial sequence is
  // dropped.
  std::optional<KeyWord> Timeout();
  // True while bytes are held (an Escape or a partial sequence or character) or a paste is
  // open.
  bool Pending() const { return state_ != State::kGround || pasting_; }
  // True while an Escape alone is held (the terminal library has already waited for what
  // may follow it).
  bool LoneEscape() const { return state_ == State::kEscape; }
  // True inside a bracketed paste: the key a Feed call returned is pasted text.
  bool Pasting() const { return pasting_; }
  // How many characters or sequences were refused since the last call (the count restarts).
  int TakeRefusals() {
    const int n = refusals_;
    refusals_ = 0;
    return n;
  }

 private:
  enum class State : std::uint8_t { kGround, kEscape, kCsi, kSs3, kUtf8 };

  std::optional<KeyWord> Ground(std::uint8_t byte);
  std::optional<KeyWord> PasteGround(std::uint8_t byte);
  std::optional<KeyWord> FinishCsi(std::uint8_t final);
  std::optional<KeyWord> Refuse();
  void Reset();

  bool utf8_;
  State state_ = State::kGround;
  std::string params_;     // CSI parameter and intermediate bytes
  char32_t codePoint_ = 0; // UTF-8 character being collected
  int utf8More_ = 0;       // continuation bytes still expected
  bool pasting_ = false;   // between the paste's start and end markers
  bool afterCr_ = false;   // in a paste: the last byte was CR (an LF after it is the same end)
  int refusals_ = 0;
};

// Turns the terminal library's button reports into mouse events: tracks which buttons are
// held and marks a press as a double click when it follows a press of the same button on the
// same cell within kDoubleClickMs.
class MouseTracker {
 public:
  static constexpr std::uint32_t kDoubleClickMs = 400;

  // button: kLeftButton, kRightButton or kMiddleButton (ignored for kMove); nowMs: a monotonic
  // time. A release of a button not held, or a move with nothing held, gives nothing.
  std::optional<MouseEvent> Report(MouseAction action, std::uint8_t button, int row, int col,
                                   std::uint64_t nowMs);

 private:
  std::uint8_t held_ = 0;
  int row_ = -1;                 // where the last event was reported
  int col_ = -1;
  std::uint8_t pressButton_ = 0; // the last press: button, cell, time, whether it was double
  int pressRow_ = -1;
  int pressCol_ = -1;
  std::uint64_t pressMs_ = 0;
  bool pressWasDouble_ = false;
};

}  // namespace lettrium::screen
