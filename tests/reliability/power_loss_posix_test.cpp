// tests/reliability/power_loss_posix_test.cpp: the import in save mode, the power lost at a
// random write.
//
// Each round imports the same packet into a new, empty base opened in save mode, in a child
// process whose files go through the fault layer: every write waits in memory until its
// file is flushed, and at the chosen write the power goes: each write still waiting is kept,
// dropped or torn at random (the round's seed), and the child ends. The child tells the
// parent, through a pipe, of each message whose add had returned (the base reads it back
// after every add). Afterwards the base must open, replay its journal and hold exactly the
// first messages of the packet: every one whose add returned, perhaps the one in flight, each
// with all eleven keys, and the files must check clean.
//
// LETTRIUM_POWER_ROUNDS sets the number of rounds (100 unless given).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/base/message_base.h"
#include "app/base/message_rec.h"
#include "app/state/program_state.h"
#include "app/import/qwk_import.h"
#include "app/state/settings.h"
#include "engine/isam.h"
#include "platform/dos/dos.h"
#include "platform/dos/host_files.h"
#include "platform/screen/screen.h"
#include "tests/reliability/base_check.h"
#include "tests/reliability/program_driver.h"
#include "tests/reliability/program_setup.h"
#include "tests/support/faulty_host_files.h"
#include "tests/support/kit_screen.h"
#include "tests/support/scratch_dir.h"

namespace lettrium::reliability {
namespace {

namespace fs = std::filesystem;
using namespace screen::keys;
using screen::keys::Alt;

constexpr int kMessages = 30;
constexpr std::uint32_t kSeed = 20261231;

int Rounds() {
  if (const char* v = std::getenv("LETTRIUM_POWER_ROUNDS")) {
    const int n = std::atoi(v);
    if (n > 0) return n;
  }
  return 100;
}

// The base that tells of every record it reads (after each add, the one just added).
class TellingBase final : public app::MessageBase {
 public:
  TellingBase(std::string_view name, int fd) : MessageBase(name), fd_(fd) {}

 protected:
  void GetRecordAt(std::int32_t ref, void* record, std::uint16_t& length) override {
    MessageBase::GetRecordAt(ref, record, length);
    if (!engine::IsamOK || fd_ < 0) return;
    auto copy = std::make_unique<app::MessageRec>();
    std::memcpy(static_cast<void*>(copy.get()), record, length < sizeof *copy ? length : sizeof *copy);
    app::SanitizeMessage(*copy, length);
    const std::string line = std::to_string(copy->confNumber) + "/" + copy->msgNumber.Str() + "\n";
    if (write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(3);
  }

 private:
  int fd_;
};

class PowerLoss : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { EndProgram(); }
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    ASSERT_TRUE(StartTestProcess());
    app::SettingsRec& s = *app::Program().settings;
    s.colors = app::MainColours();
    s.useSaveMode = true;
    ASSERT_EQ(dos::HostPathToDos(dir_.Path().string(), dosDir_), 0);
    dosDir_ += "\\";
    ASSERT_TRUE(MakePacket(dir_ / "MAIL.QWK", "--seed 11 --messages " + std::to_string(kMessages)));
    order_ = PacketOrder(dir_ / "MAIL.QWK.TXT");
    ASSERT_EQ(order_.size(), static_cast<std::size_t>(kMessages));
  }

  // A new program directory and an empty base in it; the base's DOS name.
  std::string FreshRound(int round) {
    const std::string name = "R" + std::to_string(round);
    fs::create_directories(dir_.Path() / name);
    app::Program().programDir = std::string_view(dosDir_ + name + "\\");
    const std::string base = dosDir_ + name + "\\MAIL.DAT";
    EXPECT_TRUE(app::MessageBaseCreate(base)) << "the base could not be made";
    return base;
  }

  // The import as the viewer runs it: every conference, no criteria, the count box closed.
  static std::vector<ProgramDriver::Step> ImportSteps() {
    return {ProgramDriver::Keys({Alt('A'), Alt('K')}), ProgramDriver::Keys({Alt('K')})};
  }

  // Imports into base through `host`; returns whether the import ran to its end.
  bool Import(const std::string& base, int tellFd) {
    testing::KitScreen screen(25);
    ProgramDriver driver(screen);
    driver.Script(ImportSteps());
    TellingBase b(base, tellFd);
    if (!b.OpenBase()) return false;
    return app::ImportDriverInit(b, dosDir_ + "MAIL.QWK");
  }

  testing::ScratchDir dir_;
  std::string dosDir_;
  std::vector<std::string> order_;
};

TEST_F(PowerLoss, AnImportKeepsEveryMessageWhoseAddReturned) {
  // A round without faults: the whole packet, and how many writes it takes.
  int writes = 0;
  {
    const std::string base = FreshRound(0);
    dos::FaultyHostFiles counting(dos::RealHost());
    {
      dos::ScopedHost use(counting);
      ASSERT_TRUE(Import(base, -1));
    }
    writes = counting.Count(dos::FaultOp::kWrite);
    const BaseContents c = CheckBase(base);
    ASSERT_TRUE(c.opened);
    ASSERT_EQ(c.problems, "");
    ASSERT_TRUE(IsPrefix(c.numbers, order_, order_.size(), order_.size())) << "the import does not store the packet";
  }
  ASSERT_GT(writes, kMessages);

  std::mt19937 rng(kSeed);
  const int rounds = Rounds();
  int lostMidway = 0;
  for (int round = 1; round <= rounds; ++round) {
    const int nth = std::uniform_int_distribution<int>(1, writes)(rng);
    const std::uint32_t seed = static_cast<std::uint32_t>(rng());
    SCOPED_TRACE("round " + std::to_string(round) + ": power lost at write " + std::to_string(nth) + " of " +
                 std::to_string(writes) + ", seed " + std::to_string(seed));
    const std::string base = FreshRound(round);
    int tell[2];
    ASSERT_EQ(pipe(tell), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(tell[0]);
      dos::FaultyHostFiles faulty(dos::RealHost());
      faulty.HoldUnflushed(seed);
      faulty.PowerLossAt(dos::FaultOp::kWrite, nth);
      dos::ScopedHost use(faulty);
      (void)Import(base, tell[1]);
      faulty.PowerFail();   // after the end: what was never flushed is at risk all the same
    }
    close(tell[1]);
    std::string told;
    char buf[512];
    for (ssize_t n; (n = read(tell[0], buf, sizeof buf)) > 0;) told.append(buf, static_cast<std::size_t>(n));
    close(tell[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == dos::kPowerLossExitCode) << "child status " << status;

    std::multiset<std::string> acknowledged;
    for (std::size_t at = 0, nl; (nl = told.find('\n', at)) != std::string::npos; at = nl + 1)
      acknowledged.insert(told.substr(at, nl - at));
    const BaseContents c = CheckBase(base);
    ASSERT_TRUE(c.opened) << "the base does not open (error " << c.openError << ")";
    EXPECT_EQ(c.problems, "");
    EXPECT_TRUE(IsPrefix(c.numbers, order_, acknowledged.size(), acknowledged.size() + 1))
        << c.numbers.size() << " messages stored, " << acknowledged.size() << " acknowledged";
    if (::testing::Test::HasFailure()) return;
    lostMidway += acknowledged.size() < order_.size() ? 1 : 0;
  }
  std::printf("%d rounds, %d with the power lost before the import's end\n", rounds, lostMidway);
}

}  // namespace
}  // namespace lettrium::reliability
