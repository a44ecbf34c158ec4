// tests/support/lock_station_posix.cpp: this test binary as a station that holds the write or
// the read lock of a base.
//
// Started with LETTRIUM_LOCK_STATION set to "<read fd> <write fd> <base>", the binary
// opens the base in network mode, says 'o' (or 'e' when it cannot), then obeys one-letter
// commands: 'L' takes the write lock, 'R' the read lock, 'U' lets go of it (each answered 'l',
// 'r' / 'u', or 'e'); end of input lets go and ends the process, before any test runs.
#include "tests/support/lock_station_posix.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "engine/isam.h"
#include "engine/isam_error.h"

namespace lettrium::testing {
namespace {

void Say(int fd, char c) { (void)!::write(fd, &c, 1); }

int RunStation(const std::string& spec) {
  std::istringstream in(spec);
  int from = -1, to = -1;
  std::string base;
  in >> from >> to;
  std::getline(in >> std::ws, base);
  ::signal(SIGPIPE, SIG_IGN);
  engine::IsamInit(2, 0x40000000);
  engine::FileBlockHandle fb = nullptr;
  if (engine::IsamOK) engine::IsamOpen(fb, base, false, false, false, true);
  if (!engine::IsamOK) {
    Say(to, 'e');
    return 1;
  }
  Say(to, 'o');
  bool locked = false;
  char c = 0;
  while (::read(from, &c, 1) == 1) {
    if ((c == 'L' || c == 'R') && !locked) {
      if (c == 'L') engine::IsamLock(fb);
      else engine::IsamReadLock(fb);
      locked = engine::IsamOK;
      Say(to, locked ? static_cast<char>(c - 'A' + 'a') : 'e');
    } else if (c == 'U' && locked) {
      engine::IsamUnlock(fb);
      locked = !engine::IsamOK;
      Say(to, locked ? 'e' : 'u');
    } else {
      Say(to, 'e');
    }
  }
  if (locked) engine::IsamUnlock(fb);
  engine::IsamClose(fb);
  return 0;
}

class StationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (const char* spec = std::getenv("LETTRIUM_LOCK_STATION")) std::_Exit(RunStation(spec));
  }
};
[[maybe_unused]] ::testing::Environment* const kStation = ::testing::AddGlobalTestEnvironment(new StationEnvironment);

}  // namespace

LockingStation::LockingStation(const std::string& base) {
  int down[2], up[2];
  if (::pipe(down) != 0) return;
  if (::pipe(up) != 0) {
    ::close(down[0]);
    ::close(down[1]);
    return;
  }
  std::string name = base;
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".DAT") == 0) name.resize(name.size() - 4);
  const std::string spec = std::to_string(down[0]) + " " + std::to_string(up[1]) + " " + name;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only the two pipes go with it: a descriptor of this process's own open base would keep
    // this station's locks alive in the other.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != down[0] && fd != up[1]) ::close(fd);
    const int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet >= 0) ::dup2(quiet, 1);
    ::setenv("LETTRIUM_LOCK_STATION", spec.c_str(), 1);
    // Every test: the environment runs (and ends the process) before the first (it does not
    // run at all where no test is chosen).
    ::execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=*", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(down[0]);
  ::close(up[1]);
  toStation_ = down[1];
  fromStation_ = up[0];
  pid_ = pid;
  char c = 0;
  started_ = pid > 0 && ::read(fromStation_, &c, 1) == 1 && c == 'o';
}

LockingStation::~LockingStation() {
  if (toStation_ >= 0) ::close(toStation_);   // the station lets go and ends
  if (pid_ > 0) {
    int status = 0;
    (void)::waitpid(pid_, &status, 0);
  }
  if (fromStation_ >= 0) ::close(fromStation_);
}

bool LockingStation::Tell(char command) {
  if (!started_ || ::write(toStation_, &command, 1) != 1) return false;
  char c = 0;
  return ::read(fromStation_, &c, 1) == 1 && c == command - 'A' + 'a';
}

bool LockingStation::Lock() { return Tell('L'); }
bool LockingStation::ReadLock() { return Tell('R'); }
bool LockingStation::Unlock() { return Tell('U'); }

}  // namespace lettrium::testing
