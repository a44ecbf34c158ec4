// platform/print/printer_posix.cpp: printer port targets on a POSIX host.
//
// A path is opened for appending (created 0666 less the umask when missing). A command runs as
// "/bin/sh -c command" in a process group of its own, reading a pipe; SIGPIPE is ignored while
// any command runs, so a command that exits early shows as a failed write, not a dead program.
#include "platform/print/host_target.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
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

class FileTarget final : public HostTarget {
 public:
  explicit FileTarget(int fd) : fd_(fd) {}
  ~FileTarget() override { if (fd_ >= 0) CloseFd(fd_); }

  WriteResult Write(std::uint8_t ch) override {
    for (;;) {
      const ssize_t n = ::write(fd_, &ch, 1);
      if (n == 1) return WriteResult::kDelivered;
      if (n < 0 && errno == EINTR) continue;
      return WriteResult::kFailed;       // an error, or a full disk (a short write)
    }
  }

  bool Close() override {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// SIGPIPE stays ignored while at least one command target is open.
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

void SleepMs(int ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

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

  WriteResult Write(std::uint8_t ch) override {
    for (;;) {
      const ssize_t n = ::write(fd_, &ch, 1);
      if (n == 1) return WriteResult::kDelivered;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        pollfd p{fd_, POLLOUT, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(limits_.write.count()));
        if (ready == 0) return WriteResult::kTimedOut;
        if (ready < 0 && errno != EINTR) return WriteResult::kFailed;
        continue;
      }
      return WriteResult::kFailed;       // EPIPE: the command has gone
    }
  }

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
  const int rc = ::posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  CloseFd(fds[0]);
  if (rc != 0) {
    CloseFd(fds[1]);
    return nullptr;
  }
  HoldSigpipe();
  ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  return std::make_unique<CommandTarget>(fds[1], pid, limits);
}

}  // namespace

std::unique_ptr<HostTarget> OpenHostTarget(std::string_view spec, const CommandLimits& limits) {
  if (spec.starts_with('|')) {
    std::string command(spec.substr(1));
    if (command.find_first_not_of(" \t") == std::string::npos) return nullptr;
    return StartCommand(command, limits);
  }
  const std::string path = ExpandHome(spec);
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  return std::make_unique<FileTarget>(fd);
}

}  // namespace lettrium::print
