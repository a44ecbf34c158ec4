// Whole installations with the real programs from the distribution directory, in tmux (80 x
// 25, each session on its own tmux server): drives A: (a copy of the distribution) and C: map
// to scratch directories. A new user installs, then starts the installed program; changes the
// source after Destination was proposed; installs over an existing settings file; runs out of disk; is stopped in the middle of a file; and
// installs a product that wants its SET line in AUTOEXEC.BAT.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "tests/install/install_fixture.h"
#include "tests/support/tmux_session.h"

namespace lettrium::install {
namespace {

using lettrium::testing::ShellQuote;
using lettrium::testing::TmuxSession;
using testing::InstallFixture;
namespace fs = std::filesystem;

// The files the installer copies for Lettrium and does not (it and its INSTALL.REF).
bool Delivered(const std::string& name) { return name != "lettrium-install" && name != "INSTALL.REF"; }

class InstallTerminal : public InstallFixture {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(fs::exists(fs::path(LETTRIUM_DIST_DIR) / "lettrium-install")) << "build the dist target";
    // The distribution as a user received it: files of last year, one of them read-only.
    fs::copy(LETTRIUM_DIST_DIR, A(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(24 * 300);
    for (const auto& e : fs::directory_iterator(A())) fs::last_write_time(e.path(), stamp);
    fs::permissions(A() / "LETTRIUM.DOC", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  void TearDown() override {
    session_.reset();
    for (const fs::path& p : mounted_) ::umount2(p.c_str(), MNT_DETACH);
    InstallFixture::TearDown();
  }
  // Runs the program in `dir` (the source) with the drives mapped and LETTRIUM not set; its
  // exit status goes to the pane.
  void Start(const std::string& program = "./lettrium-install", const fs::path& dir = {}) {
    const std::string drives = "C=" + C().string() + ";A=" + A().string();
    const std::string script = "cd " + ShellQuote((dir.empty() ? A() : dir).string()) +
                               " && export LETTRIUM_DRIVES=" + ShellQuote(drives) + " && unset LETTRIUM; " + program +
                               "; echo exit=$?; exec sleep 120";
    session_ = std::make_unique<TmuxSession>("sh -c " + ShellQuote(script), 80, 25);
    ASSERT_TRUE(session_->Started());
  }
  // Waits for the text, then sends the keys.
  void At(const std::string& text, const std::vector<std::string>& keys) {
    ASSERT_TRUE(session_->WaitForText(text, 30000)) << "waiting for " << text << "\n" << session_->Capture();
    session_->SendKeys(keys);
  }
  void ExpectExit(const std::string& code) {
    ASSERT_TRUE(session_->WaitForText("exit=" + code, 30000)) << session_->Capture();
  }
  // Every delivered file is in dir with its bytes, date, time and permissions.
  void ExpectInstalled(const fs::path& dir, const std::string& except = "") {
    for (const auto& e : fs::directory_iterator(A())) {
      const std::string name = e.path().filename();
      if (!Delivered(name) || name == except) continue;
      SCOPED_TRACE(name);
      const fs::path copy = dir / name;
      ASSERT_TRUE(fs::exists(copy));
      EXPECT_TRUE(Get(copy) == Get(e.path()));
      const auto diff = fs::last_write_time(copy) - fs::last_write_time(e.path());
      EXPECT_LE(std::chrono::abs(std::chrono::duration_cast<std::chrono::seconds>(diff)).count(), 2);
      EXPECT_EQ(fs::status(copy).permissions(), fs::status(e.path()).permissions());
    }
  }

  std::unique_ptr<TmuxSession> session_;
  std::vector<fs::path> mounted_;
};

TEST_F(InstallTerminal, InstallsTheDistributionIntoANewDirectory) {
  Start();
  At("Enter the source drive and path", {"Tab"});
  At("Total Files:", {"Enter", "Enter"});                    // Destination, then O&k
  At("does not exist.  Create it?", {"y"});
  At("The installation process is complete.", {"Enter"});
  ExpectExit("0");
  ExpectInstalled(C() / "LETTRIUM");
  EXPECT_EQ(Get(C() / "LETTRIUM" / "LETTRIUM.INI").substr(0, 17), "INIVersion=1.05\r\n");
  ASSERT_TRUE(fs::exists(A() / "lettrium")) << "the distribution holds the program";
  EXPECT_NE(fs::status(C() / "LETTRIUM" / "lettrium").permissions() & fs::perms::owner_exec, fs::perms::none);

  // The installed program starts from its directory with the delivered settings and help.
  Start("./lettrium", C() / "LETTRIUM");
  At("Archive for QWK Mail Packets", {"Enter"});
  EXPECT_EQ(session_->Capture().find("could not be"), std::string::npos);
  At("Create Message Base", {"F1"});
  At("The main menu is where Lettrium starts", {"Escape"});
  ASSERT_TRUE(session_->WaitFor([](const std::string& p) { return p.find("Topic Index") == std::string::npos; }));
  At("Exit Lettrium", {"x"});
  At("Are you sure you want to exit Lettrium?", {"y"});
  ExpectExit("0");
  // It took its directory as the program directory: the log goes there.
  EXPECT_NE(Get(C() / "LETTRIUM" / "LETTRIUM.INI").find("LogFileName=C:\\LETTRIUM\\LETTRIUM.LOG\r\n"),
            std::string::npos);
}

TEST_F(InstallTerminal, SourceLeftAgainForAnotherProductProposesItsDirectory) {
  // First a directory without INSTALL.REF (C:\SHARE proposed, the cursor goes to Destination),
  // then back to Source for the distribution: Destination follows it to C:\LETTRIUM.
  Put(C() / "GEN" / "ONE.TXT", "one");
  Start();
  At("Enter the source drive and path", {"C-y"});
  session_->SendText("C:\\GEN");
  session_->SendKeys({"Tab"});
  At("Installing A New Shareware Program", {"BTab", "C-y"});
  session_->SendText("A:\\");
  session_->SendKeys({"Tab"});
  At("Total Files:", {});
  ASSERT_TRUE(session_->WaitForText("Enter the destination drive and path...:  C:\\LETTRIUM")) << session_->Capture();
  session_->SendKeys({"Enter", "Enter"});
  At("does not exist.  Create it?", {"y"});
  At("The installation process is complete.", {"Enter"});
  ExpectExit("0");
  ExpectInstalled(C() / "LETTRIUM");
  EXPECT_FALSE(fs::exists(C() / "SHARE"));
}

TEST_F(InstallTerminal, AnInterruptedCopyLeavesNoPartOfAFileUnderItsNameAndAgainInstallsWhole) {
  // The run is ended by the system in the middle of the program's copy: no file may grow past
  // 1 MiB (ulimit -f counts 512-byte blocks), and the program is larger.
  const fs::path dest = C() / "LETTRIUM";
  ASSERT_GT(fs::file_size(A() / "lettrium"), 1u << 20);
  Start("sh -c 'ulimit -f 2048 && exec ./lettrium-install'");
  At("Enter the source drive and path", {"Tab"});
  At("Total Files:", {"Enter", "Enter"});
  At("does not exist.  Create it?", {"y"});
  ASSERT_TRUE(session_->WaitForText("exit=153")) << session_->Capture();   // SIGXFSZ
  EXPECT_FALSE(fs::exists(dest / "lettrium"));
  std::uintmax_t part = 0;
  for (const auto& e : fs::directory_iterator(dest)) {
    if (e.path().extension() == ".$$$") part = fs::file_size(e.path());
  }
  EXPECT_EQ(part, 1u << 20) << "the part written goes under a name of its own";
  for (const char* before : {"DESC.SDI", "FILE_ID.DIZ", "LETTRIUM.DOC"}) {
    EXPECT_TRUE(Get(dest / before) == Get(A() / before)) << before;
  }

  // Run again over the same directory: every file whole. The read-only copy of the first run
  // is not replaced, as DOS would not create a file over it, and says so.
  Start();
  At("Enter the source drive and path", {"Tab"});
  At("Total Files:", {"Enter", "Enter"});
  At("Unable to open the file C:\\LETTRIUM\\LETTRIUM.DOC.", {"Enter"});
  At("The installation process is complete.", {"Enter"});
  ExpectExit("2");
  ExpectInstalled(dest);
}

TEST_F(InstallTerminal, KeepsAnExistingSettingsFileWhenTheUserSaysNo) {
  Put(C() / "LETTRIUM" / "LETTRIUM.INI", "INIVersion=1.05\r\n\r\n[OPTIONS]\r\nBrowser=ENHANCED\r\n");
  Start();
  At("Enter the source drive and path", {"Tab"});
  At("Total Files:", {"Enter", "Enter"});
  At("Overwrite existing LETTRIUM.INI file?", {"n"});
  At("The installation process is complete.", {"Enter"});
  ExpectExit("0");
  EXPECT_EQ(Get(C() / "LETTRIUM" / "LETTRIUM.INI"), "INIVersion=1.05\r\n\r\n[OPTIONS]\r\nBrowser=ENHANCED\r\n");
  ExpectInstalled(C() / "LETTRIUM", "LETTRIUM.INI");
}

TEST_F(InstallTerminal, ACopyThatRunsOutOfDiskIsReportedAndLeavesNoPartialFile) {
  if (::geteuid() != 0 || (fs::create_directories(C() / "SMALL"),
                           ::mount("tmpfs", (C() / "SMALL").c_str(), "tmpfs", 0, "size=128k") != 0)) {
    GTEST_SKIP() << "mounting a 128 KiB tmpfs was refused: " << std::strerror(errno);
  }
  mounted_.push_back(C() / "SMALL");
  // A help file larger than the disk: its copy fails part-way.
  Put(A() / "LETTRIUM.HLP", std::string(1024 * 1024, 'h'));
  fs::remove(A() / "lettrium");   // the program would not fit either
  Start();
  At("Enter the source drive and path", {"Tab"});
  At("Total Files:", {"C-y"});
  session_->SendText("C:\\SMALL");
  session_->SendKeys({"Enter", "Enter"});
  At("The file A:\\LETTRIUM does not exist!", {"Enter"});
  ASSERT_TRUE(session_->WaitForText("An unknown error has occurred while copying the file"));
  At("A:\\LETTRIUM.HLP to C:\\SMALL\\LETTRIUM.HLP.", {"Enter"});
  At("The installation process is complete.", {"Enter"});
  ExpectExit("2");
  EXPECT_FALSE(fs::exists(C() / "SMALL" / "LETTRIUM.HLP"));
  for (const auto& e : fs::directory_iterator(C() / "SMALL")) EXPECT_NE(e.path().extension(), ".$$$");
  EXPECT_EQ(Get(C() / "SMALL" / "WHATSNEW.DOC"), Get(A() / "WHATSNEW.DOC"));
}

TEST_F(InstallTerminal, ARowThatWantsItsSetLinePutsItAtTheTopOfAutoexecBat) {
  fs::copy_file(LETTRIUM_SETLINE_DRIVER, A() / "install_setline_driver");
  Put(A() / "INSTALL.REF", "[SETDEMO]\r\n");
  Put(A() / "SETDEMO.TXT", "demo\r\n");
  Put(C() / "AUTOEXEC.BAT", "@ECHO OFF\r\nSET SETDEMO=C:\\OLD\r\nPATH=C:\\DOS");
  Start("./install_setline_driver");
  At("Enter the source drive and path", {"Tab"});
  At("Installing: Set Demo", {"End"});
  session_->SendText("2");
  session_->SendKeys({"Enter", "Enter"});
  At("does not exist.  Create it?", {"y"});
  At("SET SETDEMO=C:\\SETDEMO2", {"y"});
  At("The modifications to your C:\\AUTOEXEC.BAT", {"Enter"});
  At("The installation process is complete.", {"Enter"});
  ExpectExit("0");
  EXPECT_EQ(Get(C() / "AUTOEXEC.BAT"), "SET SETDEMO=C:\\SETDEMO2\r\n@ECHO OFF\r\nPATH=C:\\DOS\r\n");
  EXPECT_EQ(Get(C() / "AUTOEXEC.OLD"), "@ECHO OFF\r\nSET SETDEMO=C:\\OLD\r\nPATH=C:\\DOS");
  EXPECT_EQ(Get(C() / "SETDEMO2" / "SETDEMO.TXT"), "demo\r\n");
}

}  // namespace
}  // namespace lettrium::install
