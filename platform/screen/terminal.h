// platform/screen/terminal.h: the real terminal as the program's screen.
//
// `TerminalSession` is the one owner of the terminal (RAII, made in `main`). Opening it checks
// that standard input and output are a terminal of at least 80 columns and 25 rows before
// anything is sent to it; then it sets the locale, puts the terminal into raw mode on the
// alternate screen with the mouse on, and makes its screen the current one (screen::Current).
//
// What it shows: CP437 through its Unicode mapping when the locale is UTF-8, else ASCII
// stand-ins (line drawing in '+', '-', '|'); the attribute's 16 colours with blink, or on a
// terminal without colours bold, reverse, underline and blink for intensity, a light
// background, the underline attribute and blink; only the cells that changed since the last
// frame; the cursor at its place in its shape.
//
// The terminal is put back (raw mode off, the normal screen, cursor and attributes, the mouse
// off) by Restore, by the destructor, at process exit, and on signals:
//   - SIGINT, SIGTERM, SIGHUP set a flag; the next input wait returns a terminate event, and
//     the program leaves by its normal path. A second SIGINT or SIGTERM, while the first is
//     still pending, restores the terminal and ends the process by the signal's default
//     action. A hang-up (SIGHUP, or a read that fails because the terminal is gone) never
//     does, however many signals come: the program still closes its files by its normal path.
//   - SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT: the handler restores the terminal with
//     async-signal-safe calls only (the saved terminal modes through tcsetattr, a reset
//     sequence prepared in advance through write), puts back the previous handler and raises
//     the signal again, so core dumps and sanitizers still see it.
//   - SIGTSTP restores the terminal and stops; SIGCONT sets it up again and repaints everything.
//   - A resize (the terminal library's SIGWINCH) is a resize event; the screen is repainted.
// Signal handlers touch only their own flags and the prepared modes and bytes.
#pragma once

#include <memory>
#include <string>

#include "platform/screen/screen.h"

namespace lettrium::screen {

class TerminalBackend;

class TerminalSession {
 public:
  // Opens the terminal. On failure returns null with the reason in `error` (not a terminal,
  // smaller than 80 x 25, an unknown terminal type), having sent nothing to the terminal.
  // REQUIRES: no other session is open.
  static std::unique_ptr<TerminalSession> Open(std::string& error);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  Screen& GetScreen() { return *screen_; }
  // True when the locale is UTF-8 (CP437 shown through Unicode).
  bool Utf8() const;

  // Puts the terminal back and clears the current screen; idempotent. The session's screen
  // is not used afterwards.
  void Restore();

 private:
  TerminalSession() = default;

  std::unique_ptr<TerminalBackend> backend_;
  std::unique_ptr<Screen> screen_;
  Screen* previous_ = nullptr;
  bool open_ = false;
};

// For `main`: opens the session, or writes the reason to stderr and ends the process with
// exit status 1 (before the screen is touched).
std::unique_ptr<TerminalSession> OpenTerminalOrExit(const char* programName);

}  // namespace lettrium::screen
