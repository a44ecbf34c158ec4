// common/text_device.cpp: the device base and the printer port device.
#include "common/text_device.h"

#include "platform/print/printer.h"

namespace lettrium::common {

TextDevice::TextDevice(std::string_view name, DevType type) : devType_(type), name_(name) {
  for (std::size_t i = 0; i < xlatTable_.size(); ++i)
    xlatTable_[i] = static_cast<std::uint8_t>(i);
}

void TextDevice::WriteBlock(std::string_view text) {
  charsWritten_ = 0;
  for (char c : text) {
    WriteChar(static_cast<std::uint8_t>(c));
    if (errorCode_ != 0) return;
    ++charsWritten_;
  }
}

void TextDevice::SetResult(std::uint16_t status, DevOp op) {
  lastStatus_ = status;
  lastOp_ = op;
  errorCode_ = MapStatus(op, status);
}

std::uint16_t TextDevice::TextDeviceTakeError() {
  const std::uint16_t e = errorCode_;
  errorCode_ = 0;
  return e;
}

// ---- PortDevice ------------------------------------------------------------------------------

PortDevice::PortDevice(std::string_view name, DevType type, const PortProcs& procs,
                       MapStatusProc map)
    : TextDevice(name, type), procs_(procs), mapStatusProc_(map) {}

PortDevice::~PortDevice() {
  if (open_) Close();
}

void PortDevice::WriteChar(std::uint8_t ch) {
  if (Status() != 0) return;   // the status error stays; nothing is written
  SetResult(procs_.writeChar(Translate(ch), handle_), DevOp::kWrite);
}

bool PortDevice::Open() {
  SetResult(procs_.open(Name(), devType_, handle_), DevOp::kOpen);
  open_ = errorCode_ == 0;
  return open_;
}

void PortDevice::Close() {
  open_ = false;
  SetResult(procs_.close(handle_), DevOp::kClose);
}

std::uint16_t PortDevice::Status() {
  SetResult(procs_.status(handle_), DevOp::kStatus);
  return errorCode_;
}

void PortDevice::Reset() { SetResult(procs_.reset(handle_), DevOp::kReset); }

void PortDevice::Flush() { SetResult(procs_.flush(handle_), DevOp::kFlush); }

std::uint16_t PortDevice::MapStatus(DevOp op, std::uint16_t status) {
  if (mapStatusProc_ != nullptr) return mapStatusProc_(op, status);
  constexpr std::uint16_t kDeliveryFailed = print::kStatusIoError | print::kStatusTimeOut;
  switch (op) {
    case DevOp::kWrite:
    case DevOp::kClose:
      return (status & kDeliveryFailed) != 0 ? kErrPortNotReady : 0;
    case DevOp::kStatus:
      break;
    default:
      return 0;
  }
  bool ready;
  switch (statusMode_) {
    case 0: ready = true; break;
    case 1: ready = ((status ^ 0x80) & 0xA9) == 0; break;
    case 2: ready = (status & 0x29) == 0; break;
    case 3: ready = (status & 0xA0) == 0x80; break;
    case 4: ready = (status & readyMask_) == readyMask_; break;
    default: return kErrStatusModeUnknown;
  }
  return ready ? 0 : kErrPortNotReady;
}

HeapPtr<PortDevice> PortDeviceInitProcs(std::string_view name, DevType type,
                                        const PortProcs& procs, MapStatusProc mapStatus,
                                        std::uint16_t& initStatus) {
  return OpenDevice(HeapNew<PortDevice>(name, type, procs, mapStatus), initStatus);
}

namespace {

// The port number is the device type (0..2); a port needs no opening.
std::uint8_t BiosOpen(std::string_view, DevType type, std::int16_t& handle) {
  handle = static_cast<std::int16_t>(type);
  return print::kStatusReady;
}
std::uint8_t BiosWrite(std::uint8_t ch, int port) { return print::BiosPrinterWrite(ch, port); }
std::uint8_t BiosStatus(int port) { return print::BiosPrinterStatus(port); }
std::uint8_t BiosReset(int port) { return print::BiosPrinterReset(port); }
std::uint8_t BiosFlush(int) { return 0; }
// The close ends the port's print run: a file target is closed, a command waited for.
std::uint8_t BiosClose(int port) { return print::EndPrintRun(port); }

constexpr PortProcs kBiosProcs = {BiosWrite, BiosOpen, BiosClose, BiosStatus, BiosReset, BiosFlush};

}  // namespace

HeapPtr<PortDevice> PortDeviceInit(int port, std::uint16_t& initStatus) {
  static constexpr std::string_view kNames[] = {"LPT1", "LPT2", "LPT3"};
  if (port < 0 || port > 2) {
    initStatus = 8400;
    return nullptr;
  }
  return PortDeviceInitProcs(kNames[port], static_cast<DevType>(port), kBiosProcs, nullptr,
                             initStatus);
}

}  // namespace lettrium::common
