// platform/kit/command_processor.h: turns keys and mouse events into commands.
//
// A command processor holds a key table (key word -> command) and a queue of pushed events,
// which it hands out before it reads new input. A key the table does not know is a kChar when
// it carries a character (screen::keys::IsCharacter: a printable one, or any character typed
// as a character, with scan code 0, such as 19h the down arrow, where Ctrl-Y is 1519h),
// kHotKey when it is an Alt-letter, and is dropped otherwise (an unknown key is never shown
// as text). A pasted key keeps its `pasted` mark, and a pasted character is a kChar whatever
// the table binds its key to (a pasted blank is no Space command). A mouse press is kMouseSel with key word
// E800h and the cell; releases and moves are passed as kMouseUp and kNone with their cells, for
// dragging. F1 gives kHelp. A processor whose window has given it a help topic (SetHelpTopic,
// the topic of whatever has the cursor) or a help procedure of its own calls the help
// procedure (its own, else the one installed with SetHelpProc) with that topic before Next
// hands the kHelp out; a window that calls the help procedure itself on kHelp gives its
// processor neither, so that one F1 asks for help once.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <utility>

#include "platform/kit/keys.h"
#include "platform/kit/video.h"

namespace lettrium::kit {

// The help procedure F1 reaches (topic number; 0: no topic); empty: F1 does nothing.
using HelpProc = std::function<void(int topic)>;

struct CommandEvent {
  Command command = cmd::kNone;
  KeyWord key = 0;
  InputKind kind = InputKind::kNone;
  int col = 0, row = 0;   // the mouse cell
  bool pasted = false;    // a key of a pasted text: text for a text control, never a command
};

class CommandProcessor {
 public:
  CommandProcessor() = default;

  void AddKey(KeyWord key, Command command);
  // The arrows, Home, End, PgUp and PgDn as the movement commands every table shares.
  void AddCursorKeys();
  void RemoveKey(KeyWord key);
  // The command a key is bound to, cmd::kNone when unbound.
  Command Lookup(KeyWord key) const;

  // Queues an event to be handed out before new input.
  void Push(const CommandEvent& ev);
  void Push(Command command, KeyWord key) { Push(CommandEvent{command, key, InputKind::kKey, 0, 0}); }

  // The next pushed event, else the next input event turned into a command. Waits for input.
  // A kHelp event has called the help procedure by the time it is returned.
  CommandEvent Next();
  // Drops the pushed events and every waiting key and mouse event.
  void FlushPending();
  bool HasPending() const { return !pending_.empty(); }

  // The topic F1 passes to the help procedure; from then on the processor calls it.
  void SetHelpTopic(int topic) {
    helpTopic_ = topic;
    callsHelp_ = true;
  }
  int HelpTopic() const { return helpTopic_; }
  // This processor's own help procedure (empty: the installed one, SetHelpProc); from then on
  // the processor calls it.
  void SetHelpProc(HelpProc proc) {
    ownHelp_ = std::move(proc);
    callsHelp_ = true;
  }

  // The table dialogs start from: Escape, Enter, Tab, Shift-Tab, the cursor keys, F1.
  static CommandProcessor DialogTable();

 private:
  CommandEvent Translate(const InputEvent& in) const;

  std::map<KeyWord, Command> table_;
  std::deque<CommandEvent> pending_;
  int helpTopic_ = 0;
  HelpProc ownHelp_;
  bool callsHelp_ = false;   // F1 calls the help procedure in Next
};

// The help procedure of every command processor that has none of its own.
void SetHelpProc(HelpProc proc);
const HelpProc& GetHelpProc();

// Reads and drops every waiting key and mouse event (no command processor involved).
void FlushInput();
// True when a key event is waiting; reads nothing.
bool KeyWaiting();
// Reads one key word if one is waiting (dropping mouse events before it), else 0.
KeyWord ReadKeyIfWaiting();

}  // namespace lettrium::kit
