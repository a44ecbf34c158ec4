// Text output devices on DOS file handles: a created file and the standard printer handle.
#include "common/file_device.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos/dos.h"
#include "tests/support/fake_printer.h"
#include "tests/support/faulty_host_files.h"
#include "tests/support/scratch_dir.h"

namespace lettrium::common {
namespace {

namespace fs = std::filesystem;
using testing::AttachFakePrinter;
using testing::FakePrinterState;

// Every test gets its own fixture object and so a fresh scratch directory: no test finds files
// left by another. FileDeviceInit takes a DOS name while the checks read the host's file, so
// DosPath turns a name under dir_ into the path DOS knows it by.
class FileDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.Ok()); }
  // EXPECT and not ASSERT: a googletest ASSERT returns without a value, which a function returning
  // a string does not allow.
  std::string DosPath(const std::string& name) const {
    std::string dosPath;
    EXPECT_EQ(dos::HostPathToDos((dir_ / name).string(), dosPath), dos::kErrNone);
    return dosPath;
  }
  testing::ScratchDir scratch_;
  // Bound to scratch_, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  const fs::path& dir_ = scratch_.Path();
};

TEST_F(FileDeviceTest, CreatedFileGetsEveryByte) {
  { std::ofstream(dir_ / "OUT.PRN") << "old contents, longer than the new"; }
  std::uint16_t initStatus = 0;
  HeapPtr<FileDevice> d = FileDeviceInit(DosPath("OUT.PRN"), DevType::kFile, initStatus);
  ASSERT_TRUE(d) << initStatus;
  EXPECT_GT(d->Handle(), 4);
  // The length 7 is given because the block holds a zero byte; built from the literal alone, the
  // string would stop there with 5 characters.
  d->WriteBlock(std::string("A\r\n\b\f\0\xFF", 7));
  EXPECT_EQ(d->TextDeviceTakeError(), 0);
  EXPECT_EQ(d->CharsWrittenOf(), 7);
  EXPECT_EQ(d->Status(), 0);
  d->Flush();
  EXPECT_EQ(d->ErrorCode(), 0);
  d->Close();
  EXPECT_EQ(d->ErrorCode(), 0);
  EXPECT_EQ(d->Handle(), -1);
  // Equality also shows that creating the file removed the old, longer contents.
  EXPECT_EQ(testing::ReadHostFile(dir_ / "OUT.PRN"), std::string("A\r\n\b\f\0\xFF", 7));
}

TEST_F(FileDeviceTest, FileThatCannotBeCreatedBuildsNoDevice) {
  std::uint16_t initStatus = 0;
  EXPECT_FALSE(FileDeviceInit(DosPath("NO") + "\\SUCH\\OUT.PRN", DevType::kFile, initStatus));
  EXPECT_EQ(initStatus, dos::kErrPathNotFound);
  initStatus = 0;
  EXPECT_FALSE(FileDeviceInit("X", DevType::kLpt1, initStatus));
  EXPECT_EQ(initStatus, 8400);
}

TEST_F(FileDeviceTest, DiskErrorsStopTheBlockAtTheirCharacter) {
  struct Case { const char* what; dos::Fault fault; std::uint16_t error; };
  // Both faults are set at 3, and the checks below show what that means for "abcdef": a and b
  // arrive, the block stops at c.
  const Case cases[] = {
      // A full disk: DOS reports the short write as success; the device does not.
      {"full disk", {dos::FaultOp::kWrite, 3, 0, true, true}, dos::kErrWriteFault},
      {"write error", {dos::FaultOp::kWrite, 3, dos::kErrAccessDenied, false, false},
       dos::kErrAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint16_t initStatus = 0;
    HeapPtr<FileDevice> d = FileDeviceInit(DosPath("OUT.PRN"), DevType::kFile, initStatus);
    ASSERT_TRUE(d) << initStatus;
    {
      // The faults cover the block alone, as the device was opened on the real host. ScopedHost is
      // declared last and so destroyed first, before the host it refers to.
      dos::FaultyHostFiles faulty(dos::RealHost(), {c.fault});
      dos::ScopedHost use(faulty);
      d->WriteBlock("abcdef");
      EXPECT_EQ(d->CharsWrittenOf(), 2);
      EXPECT_EQ(d->ErrorCode(), c.error);
    }
    d.reset();
    EXPECT_EQ(testing::ReadHostFile(dir_ / "OUT.PRN"), "ab");
  }
}

TEST_F(FileDeviceTest, StandardPrinterHandleGoesToLpt1AndStaysOpen) {
  FakePrinterState state;
  AttachFakePrinter fake(0, state);
  std::uint16_t initStatus = 0;
  HeapPtr<FileDevice> d = FileDeviceInit("PRN", DevType::kStdPrinter, initStatus);
  ASSERT_TRUE(d) << initStatus;
  // The device uses the standard printer handle, which DOS programs start with, and not a new one;
  // that is why Close has to leave it open.
  EXPECT_EQ(d->Handle(), 4);
  EXPECT_EQ(d->Status(), 0);
  d->WriteBlock("page\f");
  EXPECT_EQ(d->TextDeviceTakeError(), 0);
  EXPECT_EQ(state.received, "page\f");
  d->Close();
  EXPECT_EQ(d->ErrorCode(), 0);
  d.reset();
  // Handle 4 is still there for the rest of the program.
  const std::uint8_t more[] = {'x'};
  std::size_t written = 0;
  EXPECT_EQ(dos::Write(dos::kStdPrn, more, written), dos::kErrNone);
  EXPECT_EQ(written, 1u);
  EXPECT_EQ(state.received, "page\fx");
}

TEST_F(FileDeviceTest, StandardPrinterOutOfPaperMidBlock) {
  FakePrinterState state;
  state.outOfPaperAfter = 3;
  AttachFakePrinter fake(0, state);
  std::uint16_t initStatus = 0;
  HeapPtr<FileDevice> d = FileDeviceInit("", DevType::kStdPrinter, initStatus);
  ASSERT_TRUE(d);
  d->WriteBlock("0123456789");
  // The count agrees with what the printer got: 0, 1 and 2 are printed, the other seven characters
  // are not.
  EXPECT_EQ(d->CharsWrittenOf(), 3);
  EXPECT_EQ(d->ErrorCode(), 28);          // printer out of paper
  EXPECT_EQ(state.received, "012");
  EXPECT_EQ(d->Status(), 1);              // not ready for output
}

}  // namespace
}  // namespace lettrium::common
