// platform/kit/command_processor.cpp: key tables and the pushed-event queue.
#include "platform/kit/command_processor.h"

#include <cctype>
#include <utility>

namespace lettrium::kit {
namespace {

// Scan codes of Alt+A .. Alt+Z.
constexpr std::uint8_t kAltScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                       0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                       0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The function-local static is built at the first call, so a help procedure can be set even during
// another file's static initialisation.
HelpProc& HelpProcedure() {
  static HelpProc proc;
  return proc;
}

}  // namespace

// Scan codes of Alt+1 .. Alt+9, then Alt+0.
constexpr std::uint8_t kAltDigitScan = 0x78, kAltZeroScan = 0x81;

// The scan code goes in the high byte and the low byte stays 0: 'a' gives 0x1E00 and '3' gives
// 0x7A00. Other characters give 0.
KeyWord key::Alt(char letter) {
  if (letter >= '1' && letter <= '9') return static_cast<KeyWord>((kAltDigitScan + (letter - '1')) << 8);
  if (letter == '0') return static_cast<KeyWord>(kAltZeroScan << 8);
  // The cast matters because std::toupper is undefined for negative values, which a plain char
  // above 7Fh can hold.
  const int up = std::toupper(static_cast<unsigned char>(letter));
  if (up < 'A' || up > 'Z') return 0;
  return static_cast<KeyWord>(kAltScan[up - 'A'] << 8);
}

// The inverse of Alt, with letters returned in upper case: 0x1E00 gives 'A'. A nonzero low byte
// means the key is no Alt combination.
char key::AltLetter(KeyWord k) {
  if ((k & 0xFF) != 0) return 0;
  const int scan = k >> 8;
  if (scan >= kAltDigitScan && scan < kAltDigitScan + 9) return static_cast<char>('1' + (scan - kAltDigitScan));
  if (scan == kAltZeroScan) return '0';
  for (int i = 0; i < 26; ++i)
    if (kAltScan[i] == scan) return static_cast<char>('A' + i);
  return 0;
}

// A second call for the same key replaces its command, so a caller can adjust a ready-made table.
void CommandProcessor::AddKey(KeyWord key, Command command) { table_[key] = command; }
void CommandProcessor::RemoveKey(KeyWord key) { table_.erase(key); }

Command CommandProcessor::Lookup(KeyWord key) const {
  const auto it = table_.find(key);
  return it == table_.end() ? cmd::kNone : it->second;
}

// Pushed events skip Translate, so the command must already be set in them.
void CommandProcessor::Push(const CommandEvent& ev) { pending_.push_back(ev); }

// The order of the tests decides: pasted characters first, then the table, then plain characters,
// then Alt keys. A typed character that is bound thus arrives as its command, not as text.
CommandEvent CommandProcessor::Translate(const InputEvent& in) const {
  CommandEvent ev;
  ev.kind = in.kind;
  ev.col = in.col;
  ev.row = in.row;
  switch (in.kind) {
    case InputKind::kMousePress:
      ev.key = key::kMouseClick;
      ev.command = cmd::kMouseSel;
      return ev;
    case InputKind::kMouseRelease:
      ev.command = cmd::kMouseUp;
      return ev;
    case InputKind::kMouseMove:
    case InputKind::kNone:
      return ev;
    case InputKind::kKey:
      break;
  }
  ev.key = in.key;
  ev.pasted = in.pasted;
  if (in.pasted && screen::keys::IsCharacter(in.key)) {
    ev.command = cmd::kChar;   // a pasted character is text, whatever the table binds its key to
  } else if (const Command bound = Lookup(in.key); bound != cmd::kNone) {
    ev.command = bound;
  } else if (screen::keys::IsCharacter(in.key)) {
    ev.command = cmd::kChar;   // CP437 characters above 7Fh and below 20h are characters too
  } else if (key::AltLetter(in.key) != 0) {
    // Only an Alt key without a binding gets here; ev.key keeps the key word, from which AltLetter
    // can recover the letter.
    ev.command = cmd::kHotKey;
  }
  return ev;
}

// Pushed events go out before new input, in the order they were pushed, and one with no command is
// returned as it is.
CommandEvent CommandProcessor::Next() {
  CommandEvent ev;
  if (!pending_.empty()) {
    ev = pending_.front();
    pending_.pop_front();
  } else {
    // Waits until input means something: unbound keys are dropped here, but mouse moves pass
    // although they carry no command.
    do ev = Translate(WaitInput());
    while (ev.command == cmd::kNone && ev.kind != InputKind::kMouseMove);
  }
  // Applies to pushed help commands too, and the event is still returned after the procedure has
  // run.
  if (ev.command == cmd::kHelp && callsHelp_) {
    // A copy: the procedure may replace the installed one while it runs.
    const HelpProc proc = ownHelp_ ? ownHelp_ : GetHelpProc();
    if (proc) proc(helpTopic_);
  }
  return ev;
}

// Empties both sources that Next draws on; clearing just one would let old events through.
void CommandProcessor::FlushPending() {
  pending_.clear();
  FlushInput();
}

void CommandProcessor::AddCursorKeys() {
  AddKey(key::kUp, cmd::kUp);
  AddKey(key::kDown, cmd::kDown);
  AddKey(key::kLeft, cmd::kLeft);
  AddKey(key::kRight, cmd::kRight);
  AddKey(key::kHome, cmd::kHome);
  AddKey(key::kEnd, cmd::kEnd);
  AddKey(key::kPgUp, cmd::kPageUp);
  AddKey(key::kPgDn, cmd::kPageDown);
}

CommandProcessor CommandProcessor::DialogTable() {
  CommandProcessor cp;
  cp.AddKey(key::kEsc, cmd::kQuit);
  cp.AddKey(key::kEnter, cmd::kEnter);
  cp.AddKey(key::kTab, cmd::kNextField);
  cp.AddKey(key::kShiftTab, cmd::kPrevField);
  cp.AddCursorKeys();
  cp.AddKey(key::kBackspace, cmd::kBackspace);
  cp.AddKey(key::kDel, cmd::kDel);
  cp.AddKey(key::kIns, cmd::kIns);
  cp.AddKey(key::kCtrlY, cmd::kClearField);
  cp.AddKey(key::kCtrlLeft, cmd::kWordLeft);
  cp.AddKey(key::kCtrlRight, cmd::kWordRight);
  cp.AddKey(key::kF1, cmd::kHelp);
  return cp;
}

void SetHelpProc(HelpProc proc) { HelpProcedure() = std::move(proc); }
const HelpProc& GetHelpProc() { return HelpProcedure(); }

void FlushInput() {
  // Mouse events are discarded along with the keys.
  while (PollInput().kind != InputKind::kNone) {
  }
}

// Returns without waiting. The key found stays at the front of the input, but mouse events ahead
// of it are lost.
bool KeyWaiting() {
  for (;;) {
    const InputEvent ev = PeekInput();
    if (ev.kind == InputKind::kKey) return true;
    if (ev.kind == InputKind::kNone) return false;
    PollInput();   // a mouse event in front of the keys is of no use here
  }
}

KeyWord ReadKeyIfWaiting() {
  if (!KeyWaiting()) return 0;
  // KeyWaiting has left a key in front, so this poll takes that key. The 0 above stands for no
  // key.
  return PollInput().key;
}

}  // namespace lettrium::kit

