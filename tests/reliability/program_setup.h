// tests/reliability/program_setup.h: what the whole-program tests share to run `lettrium`.
//
// The test's own process makes and checks the bases: StartTestProcess gives it the run's
// buffers, the engine and default settings (no activity log, no explode delay). Each copy of
// the program runs in its own terminal (tmux, 80 x 25) in a work directory, with its program
// directory (LETTRIUM) holding the LETTRIUM.INI that WriteProgramIni writes, on MAIL.DAT.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "app/state/settings.h"
#include "tests/reliability/base_check.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tmux_session.h"

namespace lettrium::reliability {

// The names every test of the program uses.
namespace fs = std::filesystem;
using testing::TmuxSession;

// The run's buffers, the engine (once per process) and the default settings in this process.
::testing::AssertionResult StartTestProcess();

// Writes dir/LETTRIUM.INI: the defaults for that program directory with the standard browser,
// no explode delay and no activity log, then what `edit` changes.
::testing::AssertionResult WriteProgramIni(const std::filesystem::path& dir,
                                           const std::function<void(app::SettingsRec&)>& edit = {});

// The fixture of a test that runs the program: skipped without tmux; a scratch directory with
// the work directory in it (Work()), the program directory's place (Prog()), and this process
// started. A SetUp of its own calls this one first and returns when it skipped or failed.
template <class Base = ::testing::Test>
class ProgramTest : public Base {
 protected:
  static void TearDownTestSuite() { EndProgram(); }
  void SetUp() override {
    if (!testing::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(dir_.Ok());
    ASSERT_TRUE(StartTestProcess());
    std::error_code ec;
    std::filesystem::create_directories(Work(), ec);
  }
  bool Stopped() const { return ::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure(); }
  // SetUp, then the program directory's LETTRIUM.INI as WriteProgramIni writes it with `edit`.
  void SetUpWithProgramIni(const std::function<void(app::SettingsRec&)>& edit = {}) {
    ProgramTest::SetUp();
    if (Stopped()) return;
    ASSERT_TRUE(WriteProgramIni(Prog(), edit));
  }

  std::filesystem::path Prog() const { return dir_.Path() / "prog"; }
  std::filesystem::path Work() const { return dir_.Path() / "work"; }

  testing::ScratchDir dir_;
};

// A copy of the program in a new detached terminal of 80 x 25 (check Started()), in `work`
// (where MAIL.DAT is) with the program directory `prog`, and more variables in `environment`
// ("LETTRIUM_HEAP=64") if any. Without a pidFile the pane shows "exit=<status>" when the
// program ends, and stays; with one, the shell writes its process number there and becomes the
// program (which then has that number), and the pane ends with it.
std::unique_ptr<testing::TmuxSession> StartProgram(const std::filesystem::path& work, const std::filesystem::path& prog,
                                                   const std::string& environment = {},
                                                   const std::filesystem::path& pidFile = {});

// Answers the About box every start shows, waiting up to `waitMs` for it.
::testing::AssertionResult PassTheAboutBox(testing::TmuxSession& t, int waitMs);

// How a copy of the program shows that it ended: its pane shows "exit=<status>", or (started
// with a pidFile) the pane ends with it.
enum class Ending { kStatusShown, kPaneEnds };

// From the viewer or the main menu, out of the program: Alt-Q unless the menu is up, the menu's
// Exit item, Yes to the exit question; then "exit=0" shows, or the program's screens are gone
// (kPaneEnds). Each step waits up to `waitMs`.
::testing::AssertionResult LeaveProgram(testing::TmuxSession& t, Ending ending, int waitMs);

// From the viewer: the import of MAIL.QWK (the first in the file list) up to its start, every
// conference, no criteria. `sees` waits for a text in the pane: true when it came.
::testing::AssertionResult StartImport(testing::TmuxSession& t, const std::function<bool(const std::string&)>& sees);

// Removes the temporary directories (TEMP...) an import that was cut short left in `prog`.
void RemoveImportTemps(const std::filesystem::path& prog);

}  // namespace lettrium::reliability
