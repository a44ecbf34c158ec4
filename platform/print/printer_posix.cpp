// platform/print/printer_posix.cpp: printer port targets on a POSIX host.
//
// A path is opened for appending (created 0666 less the umask when missing); a named pipe is
// opened and written without blocking, a full one waited on for at most the write limit. A
// command runs as "/bin/sh -c command" in a process group of its own, reading a pipe; SIGPIPE
// is ignored while any command or named pipe is open, so a reader that goes away early shows
// as a failed write, not a dead program; an inherited ignored SIGCHLD is set to the default
// while a command runs, so that its exit status can be waited for.
#include "platform/print/host_target.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace lettrium::print {
namespace {

std::string ExpandHome(std::string_view path) {
  if (path == "~" || path.starts_with("~/")) {
    const char* home = std::getenv("HOME");
    if (home != nullptr) return std::string(home) + std::string(path.substr(1));
  }
  return std::string(path);
}

// Never retried on EINTR: on Linux the descriptor is gone either way.
void CloseFd(int fd) { ::close(fd); }

// SIGPIPE stays ignored while at least one command or named-pipe target is open.
int pipeUsers = 0;
struct sigaction savedPipeAction;

void HoldSigpipe() {
  if (pipeUsers++ > 0) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &savedPipeAction);
}

void ReleaseSigpipe() {
  if (--pipeUsers > 0) return;
  sigaction(SIGPIPE, &savedPipeAction, nullptr);
}

// An ignored SIGCHLD (inherited from the parent) makes the kernel reap commands by itself, so
// their exit status would be lost; while a command runs it is the default instead.
int childUsers = 0;
bool childRestore = false;
struct sigaction savedChildAction;

void HoldSigchld() {
  if (childUsers++ > 0) return;
  childRestore = false;
  if (sigaction(SIGCHLD, nullptr, &savedChildAction) != 0) return;
  const bool ignored = (savedChildAction.sa_flags & SA_SIGINFO) == 0 &&
                       savedChildAction.sa_handler == SIG_IGN;
  if (!ignored && (savedChildAction.sa_flags & SA_NOCLDWAIT) == 0) return;
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  childRestore = sigaction(SIGCHLD, &dfl, nullptr) == 0;
}

void ReleaseSigchld() {
  if (--childUsers > 0) return;
  if (childRestore) sigaction(SIGCHLD, &savedChildAction, nullptr);
  childRestore = false;
}

void SleepMs(int ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

// Writes one byte to a descriptor that may be non-blocking: a full pipe is waited on for at
// most `limit`.
WriteResult WriteByte(int fd, std::uint8_t ch, std::chrono::milliseconds limit) {
  for (;;) {
    const ssize_t n = ::write(fd, &ch, 1);
    if (n == 1) return WriteResult::kDelivered;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(limit.count()));
      if (ready == 0) return WriteResult::kTimedOut;
      if (ready < 0 && errno != EINTR) return WriteResult::kFailed;
      continue;
    }
    return WriteResult::kFailed;   // an error, a full disk (a short write), or EPIPE: no reader
  }
}

// A file or a device; a named pipe is written without blocking (bounded by the write limit),
// with SIGPIPE held off while it is open, as for a command.
class FileTarget final : public HostTarget {
 public:
  FileTarget(int fd, bool pipe, const CommandLimits& limits) : fd_(fd), pipe_(pipe), limits_(limits) {
    if (pipe_) HoldSigpipe();
  }
  ~FileTarget() override {
    if (fd_ >= 0) CloseFd(fd_);
    if (pipe_) ReleaseSigpipe();
  }

  WriteResult Write(std::uint8_t ch) override { return WriteByte(fd_, ch, limits_.write); }

  bool Close() override {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
  bool pipe_;
  CommandLimits limits_;
};

class CommandTarget final : public HostTarget {
 public:
  CommandTarget(int fd, pid_t pid, const CommandLimits& limits)
      : fd_(fd), pid_(pid), limits_(limits) {}
  ~CommandTarget() override {
    if (pid_ > 0) {
      if (fd_ >= 0) CloseFd(fd_);
      Stop();
    }
  }

  WriteResult Write(std::uint8_t ch) override { return WriteByte(fd_, ch, limits_.write); }

  bool Close() override {
    CloseFd(fd_);
    fd_ = -1;
    int status = 0;
    const bool exited = WaitFor(limits_.wait.count(), status);
    if (!exited) {
      Stop();
      return false;
    }
    pid_ = -1;
    ReleaseSigpipe();
    ReleaseSigchld();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  // Waits up to `ms` for the command; true when it has been reaped (its status in `status`).
  bool WaitFor(long ms, int& status) {
    constexpr int kStepMs = 5;
    for (long waited = 0;; waited += kStepMs) {
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) return true;
      if (r < 0 && errno != EINTR) return true;   // already reaped elsewhere: nothing to wait for
      if (waited >= ms) return false;
      SleepMs(kStepMs);
    }
  }

  // Ends the command's process group: asked first, then forced.
  void Stop() {
    int status = 0;
    ::kill(-pid_, SIGTERM);
    if (!WaitFor(1000, status)) {
      ::kill(-pid_, SIGKILL);
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    }
    pid_ = -1;
    ReleaseSigpipe();
    ReleaseSigchld();
  }

  int fd_;
  pid_t pid_;                  // -1 once reaped
  CommandLimits limits_;
};

std::unique_ptr<HostTarget> StartCommand(const std::string& command, const CommandLimits& limits) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  // posix_spawn reports a failed exec (no /bin/sh) as its result, so such a command "cannot
  // start"; a command that the shell cannot find shows later, as its exit status 127.
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_init(&attr);
  sigset_t none, pipeOnly;
  sigemptyset(&none);
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &pipeOnly);   // an ignored SIGPIPE would survive exec
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                      POSIX_SPAWN_SETSIGDEF);
  char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                  const_cast<char*>(command.c_str()), nullptr};
  pid_t pid = -1;
  HoldSigchld();
  const int rc = ::posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  CloseFd(fds[0]);
  if (rc != 0) {
    ReleaseSigchld();
    CloseFd(fds[1]);
    return nullptr;
  }
  HoldSigpipe();
  ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  return std::make_unique<CommandTarget>(fds[1], pid, limits);
}

}  // namespace

std::unique_ptr<HostTarget> OpenHostTarget(std::string_view setting, const CommandLimits& limits) {
  if (setting.starts_with('|')) {
    std::string command(setting.substr(1));
    if (command.find_first_not_of(" \t") == std::string::npos) return nullptr;
    return StartCommand(command, limits);
  }
  const std::string path = ExpandHome(setting);
  // A named pipe is opened without waiting for a reader: with none, the open fails (ENXIO) and
  // the printer is off, instead of the program hanging in the open.
  struct stat st {};
  const bool pipe = ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
  int fd;
  do {
    fd = ::open(path.c_str(),
                O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | (pipe ? O_NONBLOCK : 0), 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  return std::make_unique<FileTarget>(fd, pipe, limits);
}

}  // namespace lettrium::print
