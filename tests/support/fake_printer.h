// tests/support/fake_printer.h: a printer port whose status the test sets.
//
// Attach it in place of a port with AttachFakePrinter; it keeps every byte written and answers
// the status the test chose, or, once `outOfPaperAfter` bytes have come, the status of a
// printer out of paper (30h). `writeStatus` is what a write answers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/print/printer.h"

namespace lettrium::testing {

struct FakePrinterState {
  std::string received;
  std::uint8_t status = print::kStatusReady;
  std::uint8_t writeStatus = print::kStatusReady;
  std::size_t outOfPaperAfter = static_cast<std::size_t>(-1);
  std::uint8_t endRunStatus = 0;
  int endRuns = 0;
};

class FakePrinter final : public print::PrinterPort {
 public:
  explicit FakePrinter(FakePrinterState& state) : s_(state) {}
  std::uint8_t WriteChar(std::uint8_t ch) override {
    s_.received += static_cast<char>(ch);
    return s_.writeStatus;
  }
  std::uint8_t Status() override {
    return s_.received.size() >= s_.outOfPaperAfter ? print::kStatusSwitchedOff : s_.status;
  }
  std::uint8_t Reset() override { return Status(); }
  std::uint8_t EndRun() override {
    ++s_.endRuns;
    return s_.endRunStatus;
  }

 private:
  FakePrinterState& s_;
};

// Puts a fake printer on `port` (0..2) until the object goes; the state stays with the test.
class AttachFakePrinter {
 public:
  AttachFakePrinter(int port, FakePrinterState& state) : port_(port) {
    print::AttachPort(port, std::make_unique<FakePrinter>(state));
  }
  ~AttachFakePrinter() { print::AttachPort(port_, nullptr); }
  AttachFakePrinter(const AttachFakePrinter&) = delete;
  AttachFakePrinter& operator=(const AttachFakePrinter&) = delete;

 private:
  int port_;
};

}  // namespace lettrium::testing
