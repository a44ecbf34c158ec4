// platform/print/printer.cpp: the port table and the status rules of the host mapping.
#include "platform/print/printer.h"

#include <array>
#include <cstdlib>

#include "platform/print/host_target.h"

namespace lettrium::print {
namespace {

CommandLimits limits;

// A port served by the host target that its environment variable names.
class HostPort final : public PrinterPort {
 public:
  explicit HostPort(int index) : index_(index) {}
  ~HostPort() override { EndRun(); }

  std::uint8_t WriteChar(std::uint8_t ch) override {
    const std::uint8_t status = Status();
    // Nothing goes out to a printer that is off or failed: the write times out, as it would.
    if (status != kStatusReady) return status | kStatusTimeOut;
    switch (target_->Write(ch)) {
      case WriteResult::kDelivered: break;
      case WriteResult::kFailed: failure_ = kStatusIoError; break;
      case WriteResult::kTimedOut: failure_ = kStatusIoError | kStatusTimeOut; break;
    }
    return Status();
  }

  std::uint8_t Status() override {
    BeginRun();
    if (!target_) return kStatusSwitchedOff;
    return kStatusReady | failure_;
  }

  std::uint8_t Reset() override { return Status(); }

  std::uint8_t EndRun() override {
    if (!begun_) return 0;
    begun_ = false;
    std::uint8_t result = failure_;
    failure_ = 0;
    if (target_) {
      if (!target_->Close()) result |= kStatusIoError;
      target_.reset();
    }
    return result;
  }

 private:
  void BeginRun() {
    if (begun_) return;
    begun_ = true;
    static constexpr std::array<const char*, kPortCount> kVariables = {
        "LETTRIUM_LPT1", "LETTRIUM_LPT2", "LETTRIUM_LPT3"};
    const char* setting = std::getenv(kVariables[index_]);
    if (setting != nullptr && *setting != '\0') target_ = OpenHostTarget(setting, limits);
  }

  int index_;
  bool begun_ = false;                  // a run is open: the variable has been read for it
  std::unique_ptr<HostTarget> target_;  // none: no target, or it could not be opened
  std::uint8_t failure_ = 0;            // the error bits of the run's first failed write
};

std::array<std::unique_ptr<PrinterPort>, kPortCount> ports;

PrinterPort* PortAt(int index) {
  if (index < 0 || index >= kPortCount) return nullptr;
  if (!ports[index]) ports[index] = std::make_unique<HostPort>(index);
  return ports[index].get();
}

}  // namespace

std::uint8_t BiosPrinterWrite(std::uint8_t ch, int port) {
  PrinterPort* p = PortAt(port);
  return p ? p->WriteChar(ch) : kStatusSwitchedOff;
}

std::uint8_t BiosPrinterStatus(int port) {
  PrinterPort* p = PortAt(port);
  return p ? p->Status() : kStatusSwitchedOff;
}

std::uint8_t BiosPrinterReset(int port) {
  PrinterPort* p = PortAt(port);
  return p ? p->Reset() : kStatusSwitchedOff;
}

std::uint8_t EndPrintRun(int port) {
  if (port < 0 || port >= kPortCount || !ports[port]) return 0;
  return ports[port]->EndRun();
}

void EndAllPrintRuns() {
  for (int i = 0; i < kPortCount; ++i) EndPrintRun(i);
}

void AttachPort(int index, std::unique_ptr<PrinterPort> port) {
  if (index < 0 || index >= kPortCount) return;
  EndPrintRun(index);
  ports[index] = std::move(port);
}

void SetCommandLimits(std::chrono::milliseconds writeLimit, std::chrono::milliseconds waitLimit) {
  limits.write = writeLimit;
  limits.wait = waitLimit;
}

}  // namespace lettrium::print
