// tests/app/base/station_child.cpp: this test binary as a second station.
//
// Started by StartStation (station_child.h) with LETTRIUM_BASE_STATION set to
// "<operation> <base> <message number>", the binary opens the base, finds the message by its
// number and changes ("modify": the keyword becomes "OTHER") or deletes it ("delete"), then
// ends with 0 on success, 1 on failure, before any test runs.
#include "tests/app/base/station_child.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/app/base/base_fixture.h"

namespace lettrium::app::test {
namespace {

int RunStation(const std::string& spec) {
  std::istringstream in(spec);
  std::string op, base, number;
  in >> op >> base >> number;
  testing::KitScreen screen;
  EnsureNetworkEngine();
  if (!AllocateProgramBuffers()) return 1;
  int result = 1;
  {
    MessageBasePtr b = MessageBaseOpen(base);
    if (b && b->FindKeyExact(3, NumTextToKey(number))) {
      if (op == "modify") {
        *Program().savedMessage = Cur();
        Cur().keyword = "OTHER";
        result = b->SaveCurrent() ? 0 : 1;
      } else if (op == "delete") {
        result = b->DeleteCurrent() ? 0 : 1;
      }
    }
  }
  FreeProgramBuffers();
  return result;
}

class StationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (const char* spec = std::getenv("LETTRIUM_BASE_STATION")) std::_Exit(RunStation(spec));
  }
};
[[maybe_unused]] ::testing::Environment* const kStation = ::testing::AddGlobalTestEnvironment(new StationEnvironment);

}  // namespace

int RunOtherStation(const std::string& op, const std::string& base, const std::string& number) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::string spec = op + " " + base + " " + number;
    ::setenv("LETTRIUM_BASE_STATION", spec.c_str(), 1);
    const int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet >= 0) ::dup2(quiet, 1);
    // Any one test: the environment runs (and ends the process) before it.
    ::execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=MessageKeys.KeyTableAndNames",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid < 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace lettrium::app::test
