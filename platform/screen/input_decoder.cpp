// platform/screen/input_decoder.cpp: terminal bytes and named keys to BIOS key words.
#include "platform/screen/input_decoder.h"

#include <array>
#include <charconv>
#include <optional>

namespace lettrium::screen {
namespace {

constexpr std::size_t kMaxParams = 32;   // longer sequences are no key: dropped

// Plain, Ctrl and Alt words of Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del.
// Shift gives the plain word, as on the grey keys.
constexpr std::array<KeyWord, 10> kCursorPlain = {0x4800, 0x5000, 0x4B00, 0x4D00, 0x4700,
                                                  0x4F00, 0x4900, 0x5100, 0x5200, 0x5300};
constexpr std::array<KeyWord, 10> kCursorCtrl = {0x8D00, 0x9100, 0x7300, 0x7400, 0x7700,
                                                 0x7500, 0x8400, 0x7600, 0x9200, 0x9300};
constexpr std::array<KeyWord, 10> kCursorAlt = {0x9800, 0xA000, 0x9B00, 0x9D00, 0x9700,
                                                0x9F00, 0x9900, 0xA100, 0xA200, 0xA300};

// The modifier parameter of xterm's sequences: 1 + (Shift 1, Alt 2, Ctrl 4).
std::uint8_t ModifiersFromParam(int m) {
  return m >= 2 ? static_cast<std::uint8_t>((m - 1) & 7) : 0;
}

// The keys that CSI and SS3 sequences name by their final letter (ESC [ A, ESC O P, ...).
std::optional<HostKey> FinalLetterKey(std::uint8_t final) {
  switch (final) {
    case 'A': return HostKey::kUp;
    case 'B': return HostKey::kDown;
    case 'C': return HostKey::kRight;
    case 'D': return HostKey::kLeft;
    case 'H': return HostKey::kHome;
    case 'F': return HostKey::kEnd;
    case 'P': return HostKey::kF1;
    case 'Q': return HostKey::kF2;
    case 'R': return HostKey::kF3;
    case 'S': return HostKey::kF4;
    default: return std::nullopt;
  }
}

}  // namespace

KeyWord KeyWordFor(HostKey key, std::uint8_t mods) {
  const int k = static_cast<int>(key);
  if (key <= HostKey::kDel) {
    if (mods & kAlt) return kCursorAlt[k];
    if (mods & kCtrl) return kCursorCtrl[k];
    return kCursorPlain[k];
  }
  if (key >= HostKey::kF1) {
    const int n = k - static_cast<int>(HostKey::kF1) + 1;
    if (mods & kAlt) return keys::AltF(n);
    if (mods & kCtrl) return keys::CtrlF(n);
    if (mods & kShift) return keys::ShiftF(n);
    return keys::F(n);
  }
  switch (key) {
    case HostKey::kEnter:
      return (mods & kAlt) ? 0x1C00 : (mods & kCtrl) ? keys::kCtrlEnter : keys::kEnter;
    case HostKey::kBackspace:
      return (mods & kAlt) ? 0x0E00 : (mods & kCtrl) ? 0x0E7F : keys::kBackspace;
    case HostKey::kTab:
      if (mods & kAlt) return 0xA500;
      if (mods & kCtrl) return 0x9400;
      return (mods & kShift) ? keys::kShiftTab : keys::kTab;
    case HostKey::kBackTab:
      return keys::kShiftTab;
    case HostKey::kEsc:
      return (mods & kAlt) ? 0x0100 : keys::kEsc;
    default:
      return 0;
  }
}

void InputDecoder::Reset() {
  state_ = State::kGround;
  afterCr_ = false;
  params_.clear();
  codePoint_ = 0;
  utf8More_ = 0;
}

std::optional<KeyWord> InputDecoder::FeedKey(HostKey key, std::uint8_t modifiers) {
  // A named key ends whatever was held: an Escape before it is Alt.
  if (state_ == State::kEscape) modifiers |= kAlt;
  Reset();
  // Inside a paste a key's sequence (or the Backspace byte the terminal library names) is no
  // text and runs no command.
  if (pasting_) return Refuse();
  const KeyWord w = KeyWordFor(key, modifiers);
  if (w == 0) return std::nullopt;
  return w;
}

std::optional<KeyWord> InputDecoder::Timeout() {
  const bool lone = state_ == State::kEscape;
  const bool held = state_ != State::kGround;
  const bool partialChar = state_ == State::kUtf8;
  Reset();
  if (pasting_) {
    // The paste's end never came: what was held is refused, and keys are keys again.
    pasting_ = false;
    if (held) return Refuse();
    return std::nullopt;
  }
  if (lone) return keys::kEsc;
  if (partialChar) return Refuse();
  return std::nullopt;   // a partial sequence: dropped
}

std::optional<KeyWord> InputDecoder::Refuse() {
  ++refusals_;
  return std::nullopt;
}

// The first byte of a character sent as text (UTF-8 or Latin-1): a character at once, or the
// start of a UTF-8 one.
std::optional<KeyWord> InputDecoder::Ground(std::uint8_t b) {
  if (b == 0x1B) {
    state_ = State::kEscape;
    return std::nullopt;
  }
  if (pasting_) return PasteGround(b);
  if (b == 0x7F || b == 0x08) return keys::kBackspace;
  if (b == 0x00) return static_cast<KeyWord>(0x0300);   // Ctrl-@ (Ctrl-2)
  if (b < 0x80) return keys::ForChar(b);   // a control key or an ASCII character
  std::uint8_t ch = 0;
  if (!utf8_) {
    // A single-byte locale: take the byte as Latin-1.
    if (UnicodeToCp437(b, ch)) return keys::Typed(ch);
    return Refuse();
  }
  if ((b & 0xE0) == 0xC0) { codePoint_ = b & 0x1F; utf8More_ = 1; }
  else if ((b & 0xF0) == 0xE0) { codePoint_ = b & 0x0F; utf8More_ = 2; }
  else if ((b & 0xF8) == 0xF0) { codePoint_ = b & 0x07; utf8More_ = 3; }
  else return Refuse();   // a stray continuation byte
  state_ = State::kUtf8;
  return std::nullopt;
}

// A byte of a paste that starts no escape sequence.
std::optional<KeyWord> InputDecoder::PasteGround(std::uint8_t b) {
  const bool afterCr = afterCr_;
  afterCr_ = b == 0x0D;
  if (b == 0x0D) return keys::kPastedLineEnd;
  if (b == 0x0A) return afterCr ? std::nullopt : std::optional<KeyWord>(keys::kPastedLineEnd);
  if (b == 0x09) return keys::kPastedTab;
  if (b < 0x20 || b == 0x7F) return Refuse();   // a control byte runs no command here
  if (b < 0x80) return keys::Typed(b);
  afterCr_ = false;
  pasting_ = false;   // the character's first byte reads as outside a paste
  const auto k = Ground(b);
  pasting_ = true;
  return k;
}

std::optional<KeyWord> InputDecoder::FeedByte(std::uint8_t b) {
  switch (state_) {
    case State::kGround:
      return Ground(b);

    case State::kEscape:
      state_ = State::kGround;
      if (b == '[') { state_ = State::kCsi; params_.clear(); return std::nullopt; }
      if (pasting_) {
        // Only a CSI sequence can be the paste's end; an SS3 one is read to its end and
        // refused, Escape with anything else is refused.
        if (b == 'O') { state_ = State::kSs3; params_.clear(); return std::nullopt; }
        if (b == 0x1B) state_ = State::kEscape;
        return Refuse();
      }
      if (b == 'O') { state_ = State::kSs3; params_.clear(); return std::nullopt; }
      if (b == 0x1B) { state_ = State::kEscape; return keys::kEsc; }
      if (b == 0x0D) return static_cast<KeyWord>(0x1C00);              // Alt-Enter
      if (b == 0x7F || b == 0x08) return static_cast<KeyWord>(0x0E00); // Alt-Backspace
      if (b > 0x20 && b < 0x7F) {
        const KeyWord w = keys::Alt(static_cast<char>(b));
        if (w != 0) return w;
        return std::nullopt;   // Alt with a character the BIOS gives no word for
      }
      if (b >= 0x80) return Ground(b);   // Alt with a non-ASCII character: the character
      return std::nullopt;

    case State::kCsi:
      if (b >= 0x20 && b <= 0x3F) {
        if (params_.size() <= kMaxParams) params_ += static_cast<char>(b);
        return std::nullopt;
      }
      if (b >= 0x40 && b <= 0x7E) {
        // Linux console F1..F5 are ESC [ [ A..E: the second '[' is a final byte by the
        // rules, so it is kept as a parameter here.
        if (b == '[' && params_.empty()) { params_.push_back('['); return std::nullopt; }
        if (pasting_) {
          const bool end = params_ == "201" && b == '~';
          const bool start = params_ == "200" && b == '~';
          Reset();
          if (end) pasting_ = false;
          if (end || start) return std::nullopt;
          return Refuse();   // an escape sequence inside a paste
        }
        if (params_ == "200" && b == '~') {   // a paste begins
          Reset();
          pasting_ = true;
          return std::nullopt;
        }
        const auto w = params_.size() <= kMaxParams ? FinishCsi(b) : std::nullopt;
        Reset();
        return w;
      }
      Reset();   // a control byte breaks the sequence off
      if (pasting_) Refuse();
      return Ground(b);

    case State::kSs3: {
      if (b >= '0' && b <= '9' && params_.size() < 2) {
        params_ += static_cast<char>(b);
        return std::nullopt;
      }
      const std::uint8_t mods = params_.empty() ? 0 : ModifiersFromParam(params_[0] - '0');
      Reset();
      if (pasting_) return Refuse();
      if (b == 'M') return KeyWordFor(HostKey::kEnter, mods);   // the keypad's Enter
      const std::optional<HostKey> key = FinalLetterKey(b);
      if (!key) return std::nullopt;
      return KeyWordFor(*key, mods);
    }

    case State::kUtf8: {
      if ((b & 0xC0) != 0x80) {   // broken character: refused, the byte starts afresh
        Reset();
        Refuse();
        return Ground(b);
      }
      codePoint_ = (codePoint_ << 6) | (b & 0x3F);
      if (--utf8More_ > 0) return std::nullopt;
      const char32_t cp = codePoint_;
      Reset();
      std::uint8_t ch = 0;
      // An overlong form of an ASCII byte (a control byte in disguise) or a character CP437
      // lacks: refused.
      if (cp < 0x80 || !UnicodeToCp437(cp, ch) || ch == 0) return Refuse();
      return keys::Typed(ch);
    }
  }
  return std::nullopt;
}

std::optional<KeyWord> InputDecoder::FinishCsi(std::uint8_t final) {
  if (params_ == "[") {   // Linux console F1..F5
    if (final >= 'A' && final <= 'E')
      return KeyWordFor(static_cast<HostKey>(static_cast<int>(HostKey::kF1) + final - 'A'), 0);
    return std::nullopt;
  }
  // Only plain numeric parameters: "n" or "n;m". Private sequences ('<', '?', '>') are not keys.
  int nums[2] = {0, 0};
  int count = 0;
  const char* p = params_.data();
  const char* end = p + params_.size();
  while (p < end) {
    if (count == 2) return std::nullopt;
    int v = 0;
    auto [next, ec] = std::from_chars(p, end, v);
    if (ec != std::errc{}) {
      if (p != end && *p == ';') v = 0;   // an empty parameter
      else return std::nullopt;
      next = p;
    }
    nums[count++] = v;
    p = next;
    if (p < end) {
      if (*p != ';') return std::nullopt;
      ++p;
    }
  }
  const std::uint8_t mods = count == 2 ? ModifiersFromParam(nums[1]) : 0;
  if (final == 'Z') return keys::kShiftTab;
  if (final != '~') {
    const std::optional<HostKey> key = FinalLetterKey(final);
    if (!key) return std::nullopt;
    return KeyWordFor(*key, mods);
  }
  HostKey key;
  switch (nums[0]) {
    case 1: case 7: key = HostKey::kHome; break;
    case 2: key = HostKey::kIns; break;
    case 3: key = HostKey::kDel; break;
    case 4: case 8: key = HostKey::kEnd; break;
    case 5: key = HostKey::kPgUp; break;
    case 6: key = HostKey::kPgDn; break;
    case 11: case 12: case 13: case 14: case 15:
      key = static_cast<HostKey>(static_cast<int>(HostKey::kF1) + nums[0] - 11);
      break;
    case 17: case 18: case 19: case 20: case 21:
      key = static_cast<HostKey>(static_cast<int>(HostKey::kF6) + nums[0] - 17);
      break;
    case 23: key = HostKey::kF11; break;
    case 24: key = HostKey::kF12; break;
    default: return std::nullopt;
  }
  return KeyWordFor(key, mods);
}

std::optional<MouseEvent> MouseTracker::Report(MouseAction action, std::uint8_t button,
                                               int row, int col, std::uint64_t nowMs) {
  MouseEvent ev;
  ev.action = action;
  ev.row = row;
  ev.col = col;
  switch (action) {
    case MouseAction::kPress:
      held_ |= button;
      ev.button = button;
      ev.doubleClick = !pressWasDouble_ && button == pressButton_ && row == pressRow_ &&
                       col == pressCol_ && nowMs - pressMs_ <= kDoubleClickMs;
      pressButton_ = button;
      pressRow_ = row;
      pressCol_ = col;
      pressMs_ = nowMs;
      pressWasDouble_ = ev.doubleClick;
      break;
    case MouseAction::kRelease:
      if (!(held_ & button)) return std::nullopt;
      held_ &= static_cast<std::uint8_t>(~button);
      ev.button = button;
      break;
    case MouseAction::kMove:
      if (held_ == 0 || (row == row_ && col == col_)) return std::nullopt;
      ev.button = (held_ & kLeftButton) ? kLeftButton
                  : (held_ & kRightButton) ? kRightButton : kMiddleButton;
      break;
  }
  ev.held = held_;
  row_ = row;
  col_ = col;
  return ev;
}

}  // namespace lettrium::screen
