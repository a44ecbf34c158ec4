// tests/support/tmux_session.cpp: tmux driven through its command line.
#include "tests/support/tmux_session.h"

#include "tests/support/scratch_dir.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

namespace lettrium::testing {
namespace {

// Runs a shell command and returns its standard output.
std::string Run(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) {
    if (status) *status = -1;
    return out;
  }
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

// A UTF-8 locale for the panes and their capture; TMUX empty, so a test run inside tmux starts
// its own servers without complaint.
const char kEnv[] = "TMUX= LANG=C.UTF-8 LC_ALL=C.UTF-8 ";

// This test process's id and the directory where tmux keeps the sockets of -L names, both as
// the shell sees them (the shell popen runs is this process's child).
struct Host {
  std::string pid;
  std::string socketDir;
};
const Host& ThisHost() {
  static const Host host = [] {
    const std::string out = Run("echo \"$PPID\"; echo \"${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)\"");
    Host h;
    const std::size_t nl = out.find('\n');
    h.pid = out.substr(0, nl);
    if (nl != std::string::npos) {
      h.socketDir = out.substr(nl + 1);
      while (!h.socketDir.empty() && h.socketDir.back() == '\n') h.socketDir.pop_back();
    }
    return h;
  }();
  return host;
}

}  // namespace

std::string ShellQuote(std::string_view s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

bool TmuxSession::Available() {
  int status = 0;
  Run("tmux -V >/dev/null 2>&1", &status);
  return status == 0;
}

TmuxSession::TmuxSession(const std::string& command, int columns, int rows,
                         const std::string& term) {
  static int counter = 0;
  static const unsigned run = std::random_device{}();
  const Host& host = ThisHost();
  socket_ = "lettrium-test-" + host.pid + "-" + std::to_string(run % 100000) + "-" + std::to_string(++counter);
  socketPath_ = host.socketDir + "/" + socket_;
  const std::string inner = std::string("env ") + kEnv + "TERM=" + term + " " + command;
  int status = 0;
  Run(std::string(kEnv) + "tmux -u -f /dev/null -L " + socket_ + " new-session -d -s t -x " +
          std::to_string(columns) + " -y " + std::to_string(rows) + " " + ShellQuote(inner) +
          " 2>&1",
      &status);
  started_ = status == 0;
  if (!started_) {
    RemoveServer();
    return;
  }
  // A test that dies before its destructor runs (a crash, a timeout's kill) leaves its server
  // running and the socket behind: a job of the server's own waits for this process to end
  // and then removes both (deaf to the signals the server's end sends its jobs). It ends by
  // itself once the destructor has removed the socket.
  const std::string sock = ShellQuote(socketPath_);
  const std::string watch = "trap '' HUP TERM; while kill -0 " + host.pid + " 2>/dev/null && [ -S " + sock +
                            " ]; do sleep 1; done; if [ -S " + sock + " ]; then tmux -L " + socket_ +
                            " kill-server; rm -f " + sock + "; fi";
  Tmux("run-shell -b " + ShellQuote("(" + watch + ") >/dev/null 2>&1"));
}

TmuxSession::~TmuxSession() { RemoveServer(); }

void TmuxSession::RemoveServer() {
  Run(std::string(kEnv) + "tmux -L " + socket_ + " kill-server >/dev/null 2>&1");
  // tmux leaves the socket file of a server that ended.
  std::error_code ignored;
  if (!socketPath_.empty()) std::filesystem::remove(socketPath_, ignored);
}

std::string TmuxSession::Tmux(const std::string& args) {
  return Run(std::string(kEnv) + "tmux -u -L " + socket_ + " " + args + " 2>/dev/null");
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::string args = "send-keys -t t";
  for (const std::string& k : keys) args += " " + ShellQuote(k);
  Tmux(args);
}

void TmuxSession::SendText(std::string_view text) {
  Tmux("send-keys -t t -l " + ShellQuote(text));
}

std::string TmuxSession::Capture() { return Tmux("capture-pane -p -t t"); }

std::string TmuxSession::Display(std::string_view format) {
  std::string out = Tmux("display-message -p -t t " + ShellQuote(format));
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

bool TmuxSession::WaitFor(const std::function<bool(const std::string&)>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done(Capture())) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool TmuxSession::WaitForText(std::string_view text, int timeoutMs) {
  return WaitFor([&](const std::string& pane) { return pane.find(text) != std::string::npos; },
                 timeoutMs);
}

bool ProcessEnded(const std::string& pid) {
  const std::string stat = ReadHostFile("/proc/" + pid + "/stat");
  if (stat.empty()) return true;
  const std::size_t close = stat.rfind(')');   // the state follows the command name in brackets
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

}  // namespace lettrium::testing
