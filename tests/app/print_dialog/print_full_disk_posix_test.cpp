// Printing to a file on a disk that really fills up (a small tmpfs; needs root).
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/base/message_base.h"
#include "app/base/message_rec.h"
#include "app/print/print_dialog.h"
#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "common/colour_set.h"
#include "engine/isam.h"
#include "platform/dos/dos.h"
#include "platform/kit/keys.h"
#include "platform/rtl/run_error.h"
#include "tests/app/print_dialog/print_fixtures.h"
#include "tests/support/fake_printer.h"
#include "tests/support/kit_screen.h"
#include "tests/support/scratch_dir.h"

namespace lettrium::app {
namespace {

namespace fs = std::filesystem;
using testing::KitScreen;

// Prints one long message twice: to a fake port for the reference bytes, then to a file on a 64
// KiB tmpfs with too little room left. The file must hold a beginning of the reference, and the
// user must see one error box. The base lies beside the mount, not on it, so its own writes take
// none of the scarce room. Without root or the mount the test is skipped.
class PrintFullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.Ok());
    if (::geteuid() != 0) GTEST_SKIP() << "a real full disk needs root to mount a tmpfs";
    fs::create_directory(disk_);
    if (::mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "mounting a 64 KiB tmpfs was refused: " << std::strerror(errno);
    }
    mounted_ = true;
    engine::IsamInit(0, 0x40000000);
    ASSERT_TRUE(engine::IsamInitialised()) << engine::IsamError;
    ASSERT_TRUE(AllocateProgramBuffers());
    Program().settings->colors = common::ScreenColours();
    ClearMessageBuffers();
    base_ = MessageBaseCreate(Dos(scratch_.Path() / "PRINT.DAT"));
    ASSERT_TRUE(base_);
    FillShortMessage(*Program().currentMessage);
    ASSERT_TRUE(base_->AddMessage());
  }
  void TearDown() override {
    base_.reset();
    // TearDown also runs after a skip in SetUp, when the engine was not started and nothing was
    // mounted; hence both conditions. The base is closed first, while the engine still runs.
    if (engine::IsamInitialised()) rtl::RunExitChain();
    if (mounted_) ::umount2(disk_.c_str(), MNT_DETACH);
  }
  static std::string Dos(const fs::path& host) {
    std::string dos;
    EXPECT_EQ(dos::HostPathToDos(host.string(), dos), dos::kErrNone);
    return dos;
  }

  testing::ScratchDir scratch_;
  fs::path disk_ = scratch_.Path() / "DISK";
  bool mounted_ = false;
  MessageBasePtr base_;
};

TEST_F(PrintFullDiskTest, TheRunStopsWithOneBoxAndTheFileHoldsWhatFitted) {
  // A message longer than the room left on the disk.
  std::string text;
  while (text.size() + 66 <= kMessageTextMax) text += std::string(64, 'a' + text.size() % 26) + "\r\n";
  // The text is made of whole 66-byte lines, 248 of them (16,368 bytes) in a maximum of 16,384.
  // The letter moves on by 14 from line to line, so lost or swapped lines would show in the
  // comparison.
  Program().currentMessage->SetText(text);
  std::string page;
  {
    testing::FakePrinterState state;
    testing::AttachFakePrinter fake(0, state);
    KitScreen screen;
    // Accepting the dialog as it opens prints the current message to the first port, where the
    // fake printer collects it.
    screen.Steps({[](KitScreen& k) { k.Keys({kit::key::Alt('K')}); }});
    RunPrintDialog(*base_, nullptr);
    page = state.received;
  }
  // The page must be well over the 8 KiB freed below, or the second print would fit and no error
  // would come.
  ASSERT_GT(page.size(), 16000u);

  // Fill the disk, then give back 8 KiB.
  const fs::path filler = disk_ / "FILLER";
  {
    std::ofstream out(filler, std::ios::binary);
    // Flushing each 4 KiB block keeps the file size current and lets a full disk end the loop at
    // the next write. The 1 MiB limit ends it if the disk never fills.
    const std::string block(4096, 'x');
    while (out.write(block.data(), block.size()) && fs::file_size(filler) < (1u << 20)) out.flush();
  }
  // The 8,192 bytes given back let the print start and then fail partway through its 16,000 and
  // more.
  fs::resize_file(filler, fs::file_size(filler) - 8192);

  KitScreen screen;
  screen.Steps({[&](KitScreen& k) {
                  k.Type("fn");
                  k.Type(Dos(disk_ / "OUT.PRN"));
                  k.Keys({kit::key::Alt('K')});
                },
                [](KitScreen& k) { k.Keys({kit::key::kEnter}); }});
  RunPrintDialog(*base_, nullptr);
  // One shot belongs to each step: the dialog, then the error box that Enter closes.
  ASSERT_EQ(screen.Shots().size(), 2u) << "one box, then the dialog is gone";
  EXPECT_NE(screen.Shots()[1].find("Printing to the file"), std::string::npos) << screen.Shots()[1];
  EXPECT_NE(screen.Shots()[1].find("OUT.PRN"), std::string::npos) << screen.Shots()[1];
  const std::string printed = testing::ReadHostFile(disk_ / "OUT.PRN");
  EXPECT_GT(printed.size(), 0u);
  EXPECT_LT(printed.size(), page.size());
  EXPECT_EQ(printed, page.substr(0, printed.size())) << "what fitted, as it would have printed";
}

}  // namespace
}  // namespace lettrium::app
