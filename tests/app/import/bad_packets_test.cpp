// tests/app/import/bad_packets_test.cpp: what bad packets, a full disk and Escape get: the
// message of the case, the base opens and checks clean, every message whose add returned is
// kept, and the temporary directory is gone.
#include <gtest/gtest.h>

#include <regex>

#include "app/import/qwk_import.h"
#include "platform/dos/host_files.h"
#include "platform/kit/keys.h"
#include "tests/app/import/import_fixture.h"
#include "tests/support/faulty_host_files.h"

namespace lettrium::app::test {
namespace {

using lettrium::testing::KitScreen;
namespace key = kit::key;

// Answers whatever waits: the conference list (all, O&k), the criteria (O&k), any box (Enter).
void Answer(KitScreen& s) {
  if (s.Contains("Select Conference(s):")) {
    s.Keys({key::Alt('A'), key::Alt('K')});
  } else if (s.Contains("Import Criteria")) {
    s.Keys({key::Alt('K')});
  } else {
    s.Keys({key::kEnter});
  }
}

class BadPackets : public ImportFixture {};

TEST_F(BadPackets, EachGetsItsMessageAndLosesNothing) {
  const struct Case {
    const char* damage;
    const char* says;      // a text one of the screens shows
    int added;             // -1: whatever the count box says, checked against the base
    bool escape = false;   // Escape once the import runs
    bool fullDisk = false;
    bool escapeUnpacking = false;   // Escape typed before the packet is unpacked
  } kCases[] = {
      {"not-zip", "Error opening QWK packet.  ", 0},
      {"empty-file", "Error opening QWK packet.  ", 0},
      {"truncated", "Error opening QWK packet.  ", 0},
      {"empty-zip", "The QWK packet holds no message file (MESSAGES.DAT).", 0},
      {"no-messages", "The QWK packet holds no message file (MESSAGES.DAT).", 0},
      {"bad-crc", "Error decompressing QWK packet.  ", 0},
      {"unsafe-name", "Error decompressing QWK files.  ", 0},
      {"no-control", "No conferences were found in this mail packet!", 0},
      {"control-short", "No conferences were found in this mail packet!", 0},
      {"control-nan", "No conferences were found in this mail packet!", 0},
      {"messages-empty", "No messages were found in the selected conference(s).", 0},
      {"count-past-end", "inside a message; the import stopped there.", 2},
      {"conf-unlisted", "records were added to the database.", 29},
      {"count-zero", "records were added to the database.", -1},
      {"count-blank", "records were added to the database.", -1},
      {"count-negative", "records were added to the database.", -1},
      {"count-nan", "records were added to the database.", -1},
      {"", "1 records were added to the database.", 1, true},
      {"", "records were added to the database.", -1, false, true},
      {"", "Error decompressing QWK packet.  ", 0, false, false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.damage) + (c.escape ? " Escape" : "") + (c.fullDisk ? " full disk" : "") +
                 (c.escapeUnpacking ? " Escape while unpacking" : ""));
    const std::string packet =
        MakePacket("BAD.QWK", std::string("--seed 21 --messages 30") + (*c.damage ? " --damage " : "") + c.damage);
    KitScreen screen;
    std::vector<KitScreen::Step> steps(12, Answer);
    if (c.escape) {
      // The import window drops the key before Escape at its start, and stops at Escape after
      // the first message.
      steps[1] = [](KitScreen& s) { s.Keys({key::Alt('K'), 'x', key::kEsc}); };
    }
    screen.Steps(steps);
    if (c.escapeUnpacking) screen.Keys({key::kEsc});
    {
      dos::FaultyHostFiles faulty(dos::RealHost(),
                                  {{dos::FaultOp::kWrite, 60, 0, /*persist=*/true, /*shortWrite=*/true}});
      std::optional<dos::ScopedHost> use;
      if (c.fullDisk) use.emplace(faulty);
      (void)ImportDriverInit(*base_, packet);
      if (c.fullDisk) {
        EXPECT_TRUE(faulty.Fired());
      }
    }
    std::string all;
    for (const std::string& shot : screen.Shots()) all += shot + "\n";
    EXPECT_NE(all.find(c.says), std::string::npos) << all;
    EXPECT_FALSE(screen.Script().Starved()) << all;
    int shown = 0;
    std::smatch m;
    if (std::regex_search(all, m, std::regex("(\\d+) records were added"))) shown = std::stoi(m[1]);
    if (c.added >= 0) {
      EXPECT_EQ(shown, c.added);
    }
    EXPECT_TRUE(TempDirs().empty());
    const std::int32_t kept = ReopenAndCheck();
    if (c.fullDisk) {
      // The add that met the full disk could not be taken back either (8103, shown): it may
      // stay, whole and on every key; every add that returned is there.
      EXPECT_GE(kept, shown);
      EXPECT_LE(kept, shown + 1);
      EXPECT_GT(shown, 0);
    } else {
      EXPECT_EQ(kept, shown) << all;
    }
    base_.reset();
    base_ = MessageBaseCreate(baseName_);
    ASSERT_TRUE(base_ != nullptr);
  }
}

}  // namespace
}  // namespace lettrium::app::test
