// engine/browse_input.cpp
#include "engine/browse_input.h"

#include <cctype>

namespace lettrium::engine {

namespace {

// Turns the next event into a command number. The event's kind is tested first, then its command,
// and only the Ctrl-Q command reads a second event; the caller's `ev` still holds the first one
// then.
constexpr kit::Command kNone = 0, kHome = 8, kEnd = 9, kFirst = 22, kLast = 23, kMousePress = 134;

// The second key of a Ctrl-Q pair.
kit::Command CtrlQCommand(kit::KeyWord key) {
  // Setting bit 40h folds control codes onto letters: r, R (52h) and Ctrl-R (12h) all become 52h.
  switch (std::toupper(key & 0xFF) | 0x40) {
    case 'R': return kFirst;
    case 'C': return kLast;
    case 'S': return kHome;
    case 'D': return kEnd;
    default: return kNone;
  }
}

}  // namespace

kit::Command ReadBrowseCommand(kit::CommandProcessor& commands, kit::CommandEvent& ev,
                               kit::Command onMove, kit::Command onRelease) {
  ev = commands.Next();
  if (ev.kind == kit::InputKind::kMouseMove) return onMove;
  if (ev.kind == kit::InputKind::kMouseRelease) return onRelease;
  if (ev.command == kit::cmd::kMouseSel) return kMousePress;
  if (ev.command == kBrowseCtrlQ) {
    const kit::CommandEvent second = commands.Next();
    return second.kind == kit::InputKind::kKey ? CtrlQCommand(second.key) : kNone;
  }
  if (ev.command == kit::cmd::kHotKey) return kNone;
  return ev.command;
}

}  // namespace lettrium::engine
