// Text output devices on printer ports.
#include "common/text_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/heap/heap.h"
#include "tests/support/fake_printer.h"

namespace lettrium::common {
namespace {

using testing::AttachFakePrinter;
using testing::FakePrinterState;

HeapPtr<PortDevice> OpenPort(int port) {
  std::uint16_t initStatus = 0;
  HeapPtr<PortDevice> d = PortDeviceInit(port, initStatus);
  EXPECT_TRUE(d) << "init status " << initStatus;
  return d;
}

TEST(PortDevice, OpensOnThePortWithItsName) {
  FakePrinterState state;
  AttachFakePrinter fake(1, state);
  HeapPtr<PortDevice> d = OpenPort(1);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Name(), "LPT2");
  EXPECT_EQ(d->Handle(), 1);
  EXPECT_EQ(d->Type(), DevType::kLpt2);
  EXPECT_EQ(d->StatusMode(), 2);
  EXPECT_EQ(d->ReadyMask(), 0x90);
  d->WriteBlock("Hi\r\n");
  EXPECT_EQ(d->TextDeviceTakeError(), 0);
  EXPECT_EQ(d->CharsWrittenOf(), 4);
  EXPECT_EQ(state.received, "Hi\r\n");
}

TEST(PortDevice, OpensEvenWhenThePrinterIsOff) {
  // A port with no target answers the status of a switched-off printer: the device opens and
  // the first character finds the printer not ready.
  unsetenv("LETTRIUM_LPT3");
  HeapPtr<PortDevice> d = OpenPort(2);
  ASSERT_TRUE(d);
  d->WriteBlock("x");
  EXPECT_EQ(d->CharsWrittenOf(), 0);
  EXPECT_EQ(d->ErrorCode(), kErrPortNotReady);
  EXPECT_EQ(d->LastOp(), DevOp::kStatus);
  EXPECT_EQ(d->LastStatus(), 0x30);
}

TEST(PortDevice, OutOfPaperMidBlockStopsBeforeTheCharacter) {
  FakePrinterState state;
  state.outOfPaperAfter = 3;
  AttachFakePrinter fake(0, state);
  HeapPtr<PortDevice> d = OpenPort(0);
  ASSERT_TRUE(d);
  d->WriteBlock("0123456789");
  EXPECT_EQ(d->CharsWrittenOf(), 3);
  EXPECT_EQ(d->ErrorCode(), kErrPortNotReady);
  EXPECT_EQ(state.received, "012");
  EXPECT_EQ(d->TextDeviceTakeError(), kErrPortNotReady);
  EXPECT_EQ(d->ErrorCode(), 0);
  d->WriteBlock("abc");                   // still out of paper: nothing more goes out
  EXPECT_EQ(d->CharsWrittenOf(), 0);
  EXPECT_EQ(state.received, "012");
}

TEST(PortDevice, StatusModesJudgeTheStatusByte) {
  struct Case { std::uint8_t mode, mask, status; std::uint16_t error; };
  constexpr Case kCases[] = {
      {0, 0x90, 0x29, 0},        // mode 0: always ready
      {1, 0x90, 0x90, 0},
      {1, 0x90, 0x10, 152},      // busy
      {1, 0x90, 0x98, 152},      // I/O error
      {2, 0x90, 0x10, 0},        // busy without error bits counts as ready
      {2, 0x90, 0x30, 152},      // out of paper
      {2, 0x90, 0x91, 152},      // time-out
      {3, 0x90, 0x88, 0},        // I/O error is not looked at
      {3, 0x90, 0xB0, 152},      // out of paper
      {3, 0x90, 0x10, 152},      // busy
      {4, 0x90, 0x90, 0},
      {4, 0x90, 0x80, 152},      // not selected
      {4, 0x11, 0x31, 0},        // the mask alone decides
      {5, 0x90, 0x90, 255},      // an unknown mode is never ready
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << " status " << std::hex
                                      << int(c.status));
    FakePrinterState state;
    state.status = c.status;
    AttachFakePrinter fake(0, state);
    HeapPtr<PortDevice> d = OpenPort(0);
    ASSERT_TRUE(d);
    d->SetStatusMode(c.mode);
    d->SetReadyMask(c.mask);
    EXPECT_EQ(d->Status(), c.error);
    EXPECT_EQ(d->LastStatus(), c.status);
    d->WriteBlock("ab");
    EXPECT_EQ(state.received, c.error == 0 ? "ab" : "");
  }
}

TEST(PortDevice, FailedDeliveryIsAnErrorAndNotCounted) {
  FakePrinterState state;
  AttachFakePrinter fake(0, state);
  HeapPtr<PortDevice> d = OpenPort(0);
  ASSERT_TRUE(d);
  d->WriteBlock("ab");
  state.writeStatus = 0x98;               // the next character does not get through
  d->WriteBlock("cd");
  EXPECT_EQ(d->CharsWrittenOf(), 0);
  EXPECT_EQ(d->ErrorCode(), kErrPortNotReady);
  EXPECT_EQ(d->LastOp(), DevOp::kWrite);
}

TEST(PortDevice, CloseEndsThePrintRunOnceAndReportsItsFailure) {
  FakePrinterState state;
  AttachFakePrinter fake(0, state);
  {
    HeapPtr<PortDevice> d = OpenPort(0);
    ASSERT_TRUE(d);
    state.endRunStatus = 0x08;            // a print command that exited non-zero
    d->Close();
    EXPECT_EQ(d->ErrorCode(), kErrPortNotReady);
    EXPECT_EQ(state.endRuns, 1);
  }
  EXPECT_EQ(state.endRuns, 1);            // destroying a closed device does not close again
  {
    HeapPtr<PortDevice> d = OpenPort(0);
  }
  EXPECT_EQ(state.endRuns, 2);            // destroying an open one closes it
}

TEST(PortDevice, NameIsCutTo79Characters) {
  const std::string name(100, 'N');
  const PortProcs procs = {
      [](std::uint8_t, int) -> std::uint8_t { return 0x90; },
      [](std::string_view, DevType, std::int16_t&) -> std::uint8_t { return 0x90; },
      [](int) -> std::uint8_t { return 0; }, [](int) -> std::uint8_t { return 0x90; },
      [](int) -> std::uint8_t { return 0x90; }, [](int) -> std::uint8_t { return 0; }};
  std::uint16_t initStatus = 0;
  HeapPtr<PortDevice> d = PortDeviceInitProcs(name, DevType::kLpt1, procs, nullptr, initStatus);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Name(), name.substr(0, 79));
}

TEST(PortDevice, ConstructionFailures) {
  std::uint16_t initStatus = 0;
  EXPECT_FALSE(PortDeviceInit(3, initStatus));
  EXPECT_EQ(initStatus, 8400);
  {
    heap::ScopedBudget none(0);
    initStatus = 0;
    EXPECT_FALSE(PortDeviceInit(0, initStatus));
    EXPECT_EQ(initStatus, 8);
  }
  // A map procedure that refuses the open: the device is not built.
  const PortProcs procs = {
      [](std::uint8_t, int) -> std::uint8_t { return 0; },
      [](std::string_view, DevType, std::int16_t&) -> std::uint8_t { return 0x30; },
      [](int) -> std::uint8_t { return 0; }, [](int) -> std::uint8_t { return 0; },
      [](int) -> std::uint8_t { return 0; }, [](int) -> std::uint8_t { return 0; }};
  const MapStatusProc refuse = [](DevOp, std::uint16_t status) -> std::uint16_t {
    return status == 0x30 ? 77 : 0;
  };
  initStatus = 0;
  EXPECT_FALSE(PortDeviceInitProcs("X", DevType::kLpt1, procs, refuse, initStatus));
  EXPECT_EQ(initStatus, 77);
}

}  // namespace
}  // namespace lettrium::common
