// tests/reliability/program_setup.cpp
#include "tests/reliability/program_setup.h"

#include <fstream>
#include <system_error>

#include "app/base/message_rec.h"
#include "app/state/program_state.h"
#include "engine/isam.h"
#include "platform/dos/dos.h"
#include "platform/heap/heap.h"

namespace lettrium::reliability {

using testing::ShellQuote;

::testing::AssertionResult StartTestProcess() {
  // A failure here returns before the settings pointer is dereferenced further down.
  if (!app::AllocateProgramBuffers()) return ::testing::AssertionFailure() << "no room for the run's buffers";
  // Tests in one process call this again and again. The engine is started only the first time,
  // while the settings below are reset on each call, so what one test changed in them does not
  // reach the next.
  if (!engine::IsamInitialised()) {
    // The engine is given the largest free block less 2,000,000 bytes: with 10,000,000 free it is
    // passed 8,000,000.
    engine::IsamInit(0, static_cast<std::int32_t>(heap::MaxAvail() - 2000000));
    if (!engine::IsamOK)
      return ::testing::AssertionFailure() << "the engine could not start (error " << engine::IsamError << ")";
  }
  app::SettingsRec& s = *app::Program().settings;
  app::SetDefaultSettings(s, rtl::ShortString(""));
  s.explodeDelay = 0;
  s.useActivityLog = false;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult WriteProgramIni(const fs::path& dir, const std::function<void(app::SettingsRec&)>& edit) {
  // The error code is not looked at: a directory that could not be made shows up below, when the
  // file cannot be written.
  std::error_code ec;
  fs::create_directories(dir, ec);
  std::string dos;
  if (dos::HostPathToDos(dir.string(), dos) != 0) return ::testing::AssertionFailure() << "no DOS name for " << dir;
  app::SettingsRec ini;
  app::SetDefaultSettings(ini, rtl::ShortString(dos + "\\"));
  ini.browser = app::kBrowserStandard;
  ini.explodeDelay = 0;
  ini.useActivityLog = false;
  // Runs last, so it can override the three fields above, as a test wanting the enhanced browser
  // does. An empty function is skipped, since calling one throws.
  if (edit) edit(ini);
  std::ofstream out(dir / "LETTRIUM.INI", std::ios::binary);
  out << app::SettingsFileText(ini);
  // Closing flushes what is still buffered, so the check of the stream has to come after it to
  // catch a late write error.
  out.close();
  if (!out) return ::testing::AssertionFailure() << "LETTRIUM.INI could not be written in " << dir;
  return ::testing::AssertionSuccess();
}

std::unique_ptr<testing::TmuxSession> StartProgram(const fs::path& work, const fs::path& prog,
                                                   const std::string& environment, const fs::path& pidFile) {
  // The parts are chained with &&, so the program is not started in the wrong directory when cd
  // fails.
  std::string script = "cd " + ShellQuote(work.string()) + " && ";
  if (!pidFile.empty()) script += "echo $$ > " + ShellQuote(pidFile.string()) + " && ";
  script += "LETTRIUM=" + ShellQuote(prog.string()) + " ";
  // Goes in unquoted so that it can hold several assignments; a value with spaces must come
  // already quoted.
  if (!environment.empty()) script += environment + " ";
  if (!pidFile.empty()) {
    script += "exec " + ShellQuote(LETTRIUM_PROGRAM) + " MAIL.DAT";
  } else {
    // The sleep keeps the pane open for 300 seconds, so the status can still be read after the
    // program is gone.
    script += ShellQuote(LETTRIUM_PROGRAM) + std::string(" MAIL.DAT; echo exit=$?; exec sleep 300");
  }
  // Quoted a second time because the whole script is one argument of sh -c.
  return std::make_unique<testing::TmuxSession>("sh -c " + ShellQuote(script), 80, 25);
}

::testing::AssertionResult PassTheAboutBox(testing::TmuxSession& t, int waitMs) {
  if (!t.WaitForText("Version 1.05", waitMs)) return ::testing::AssertionFailure() << t.Capture();
  t.SendKeys({"Enter"});
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult LeaveProgram(testing::TmuxSession& t, Ending ending, int waitMs) {
  if (t.Capture().find("Exit Lettrium") == std::string::npos) t.SendKeys({"M-q"});
  if (!t.WaitForText("Exit Lettrium", waitMs)) return ::testing::AssertionFailure() << t.Capture();
  t.SendKeys({"x"});
  if (!t.WaitForText("Are you sure you want to exit Lettrium?", waitMs))
    return ::testing::AssertionFailure() << t.Capture();
  t.SendKeys({"y"});
  // Only status 0 counts: with any other, the wait runs out and the call fails. The exit question
  // itself contains the name looked for, so the second test cannot pass while that box is still
  // up.
  const bool ended = ending == Ending::kStatusShown
                         ? t.WaitForText("exit=0", waitMs)
                         : t.WaitFor([](const std::string& p) { return p.find("Lettrium") == std::string::npos; }, waitMs);
  if (!ended) return ::testing::AssertionFailure() << t.Capture();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult StartImport(testing::TmuxSession& t, const std::function<bool(const std::string&)>& sees) {
  t.SendKeys({"M-i"});
  if (!sees("File Import")) return ::testing::AssertionFailure() << t.Capture();
  t.SendKeys({"Tab"});
  t.SendKeys({"Enter"});
  if (!sees("Are you sure you want to import")) return ::testing::AssertionFailure() << t.Capture();
  t.SendKeys({"y"});
  if (!sees("Select Conference(s):")) return ::testing::AssertionFailure() << t.Capture();
  t.SendKeys({"M-a"});
  t.SendKeys({"M-k"});
  if (!sees("Import Criteria")) return ::testing::AssertionFailure() << t.Capture();
  t.SendKeys({"M-k"});
  return ::testing::AssertionSuccess();
}

void RemoveImportTemps(const fs::path& prog) {
  // rfind from position 0 matches only at the start of the name: TEMP1 goes, MYTEMP stays.
  for (const auto& e : fs::directory_iterator(prog))
    if (e.path().filename().string().rfind("TEMP", 0) == 0) fs::remove_all(e.path());
}

}  // namespace lettrium::reliability
