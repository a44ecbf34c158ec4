// tests/support/tmux_session.h: a program run in a detached tmux session of a given size.
//
// Each session runs on its own tmux server (a socket name unique to the process and the
// session), so tests can run in parallel; the server is killed and its socket file removed
// when the object goes, or, when the test process ends without that (a crash, a timeout's
// kill), within a second after it ends. Keys go
// in with `tmux send-keys`, the pane comes out with `tmux capture-pane -p` as UTF-8 text.
// Waiting is by polling the pane, bounded by a deadline: no sleeps stand in for assertions.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lettrium::testing {

class TmuxSession {
 public:
  // True when a tmux binary can be run.
  static bool Available();

  // Starts `command` (run by /bin/sh) in a detached session of columns x rows, in a UTF-8
  // locale with TERM set to `term`. Started() tells whether tmux took it.
  TmuxSession(const std::string& command, int columns, int rows,
              const std::string& term = "tmux-256color");
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool Started() const { return started_; }

  // Key names as tmux knows them ("F1", "Up", "Enter", "Escape", "C-c", "M-x", "BTab").
  void SendKeys(const std::vector<std::string>& keys);
  // Text typed literally.
  void SendText(std::string_view text);

  // The visible pane, one line per row, trailing blanks dropped by tmux.
  std::string Capture();
  // A tmux format evaluated for the pane ("#{alternate_on}", "#{cursor_flag}").
  std::string Display(std::string_view format);
  // Polls until the pane holds `text` or `timeoutMs` passes; true when it appeared.
  bool WaitForText(std::string_view text, int timeoutMs = 30000);
  // Polls until `done` is true for the pane's text or `timeoutMs` passes.
  bool WaitFor(const std::function<bool(const std::string&)>& done, int timeoutMs = 30000);

  // Runs `tmux <args>` on this session's server; returns its standard output.
  std::string Tmux(const std::string& args);

 private:
  void RemoveServer();

  std::string socket_;
  std::string socketPath_;
  bool started_ = false;
};

// Quotes a string for /bin/sh.
std::string ShellQuote(std::string_view s);

// Whether the process `pid` (a program a pane ran) has ended: gone, or a zombie not yet reaped
// (its files are closed by then; the reaping can take a second or more on a busy machine).
bool ProcessEnded(const std::string& pid);

}  // namespace lettrium::testing
