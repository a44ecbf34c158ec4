// common/text_device.h: text output devices, the end of the print path.
//
// A device accepts characters and delivers them to a printer port (PortDevice) or through a
// DOS file handle (FileDevice, file_device.h), translating each through XlatTable on the way
// out, and keeps the result of its last operation: LastOp, LastStatus (the raw DOS error code
// or printer status byte) and ErrorCode (the status mapped to an error, 0 = success).
//
// Device types: 0, 1, 2 the ports "LPT1", "LPT2", "LPT3" (PortDevice); 3 the DOS standard
// printer handle and 4 a file created by name (FileDevice).
//
// Lifetime: a constructor function opens the device and returns nothing when the open fails;
// the owner writes blocks, takes the error after each, and destroys the device, which closes
// it (once). Errors: 152 a port that is not ready; 255 a port whose status mode is unknown;
// DOS error codes from a file device.
//
// A port device checks the port's status before every character and writes nothing once the
// status says not ready. A write or a close whose returned status carries the I/O error or
// time-out bit also gives 152, so that a character the port failed to deliver is not counted
// and a print command that failed at its close does not pass for success.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/heap_object.h"
#include "platform/rtl/pstring.h"

namespace lettrium::common {

enum class DevType : std::uint8_t { kLpt1 = 0, kLpt2 = 1, kLpt3 = 2, kStdPrinter = 3, kFile = 4 };
enum class DevOp : std::uint8_t { kOpen = 0, kWrite = 1, kClose = 2, kFlush = 3, kStatus = 4,
                                  kReset = 5 };

inline constexpr std::uint16_t kErrPortNotReady = 152;
inline constexpr std::uint16_t kErrStatusModeUnknown = 255;
inline constexpr std::size_t kDeviceNameLen = 79;

class TextDevice {
 public:
  TextDevice(const TextDevice&) = delete;
  TextDevice& operator=(const TextDevice&) = delete;
  virtual ~TextDevice() = default;

  virtual void WriteChar(std::uint8_t ch) = 0;
  // Writes `text` character by character, stopping at the first error; CharsWritten counts the
  // characters delivered.
  virtual void WriteBlock(std::string_view text);
  virtual bool Open() = 0;             // true when ErrorCode is 0 afterwards
  virtual void Close() = 0;
  virtual std::uint16_t Status() = 0;  // the ErrorCode of the status operation
  virtual void Reset() = 0;
  virtual void Flush() = 0;
  virtual std::uint16_t MapStatus(DevOp op, std::uint16_t status) = 0;
  virtual std::uint8_t Translate(std::uint8_t ch) const { return xlatTable_[ch]; }

  // LastStatus := status; LastOp := op; ErrorCode := MapStatus(op, status).
  void SetResult(std::uint16_t status, DevOp op);
  // The ErrorCode, which is then cleared.
  std::uint16_t TextDeviceTakeError();
  std::uint16_t CharsWrittenOf() const { return charsWritten_; }

  DevType Type() const { return devType_; }
  std::int16_t Handle() const { return handle_; }
  std::uint16_t ErrorCode() const { return errorCode_; }
  std::uint16_t LastStatus() const { return lastStatus_; }
  DevOp LastOp() const { return lastOp_; }
  std::string_view Name() const { return name_.View(); }

 protected:
  // Name cut to 79 characters, identity translation; the caller opens the device afterwards.
  TextDevice(std::string_view name, DevType type);

  DevType devType_;
  std::int16_t handle_ = 0;           // DOS handle (file device) or BIOS port 0..2
  std::uint16_t errorCode_ = 0;
  std::uint16_t lastStatus_ = 0;
  std::uint16_t charsWritten_ = 0;
  DevOp lastOp_ = DevOp::kOpen;
  std::array<std::uint8_t, 256> xlatTable_;
  rtl::PString<kDeviceNameLen> name_;
  bool open_ = false;                 // opened and not yet closed: the destructor closes
};

// The primitive operations of a port, as the BIOS printer services give them: each answers a
// status byte. `open` may set the handle.
struct PortProcs {
  std::uint8_t (*writeChar)(std::uint8_t ch, int port);
  std::uint8_t (*open)(std::string_view name, DevType type, std::int16_t& handle);
  std::uint8_t (*close)(int port);
  std::uint8_t (*status)(int port);
  std::uint8_t (*reset)(int port);
  std::uint8_t (*flush)(int port);
};
using MapStatusProc = std::uint16_t (*)(DevOp op, std::uint16_t status);

// How a status byte (80h not busy, 20h out of paper, 10h selected, 08h I/O error, 01h
// time-out) is judged at the status test:
//   0 always ready;  1 not busy and none of 20h, 08h, 01h;  2 none of 20h, 08h, 01h;
//   3 not busy and not out of paper;  4 every bit of ReadyMask set;  other: never (255).
class PortDevice final : public TextDevice {
 public:
  // Not yet open: PortDeviceInitProcs builds and opens one.
  PortDevice(std::string_view name, DevType type, const PortProcs& procs, MapStatusProc map);
  ~PortDevice() override;

  void WriteChar(std::uint8_t ch) override;
  bool Open() override;
  void Close() override;
  std::uint16_t Status() override;
  void Reset() override;
  void Flush() override;
  std::uint16_t MapStatus(DevOp op, std::uint16_t status) override;

  std::uint8_t StatusMode() const { return statusMode_; }
  void SetStatusMode(std::uint8_t mode) { statusMode_ = mode; }
  std::uint8_t ReadyMask() const { return readyMask_; }
  void SetReadyMask(std::uint8_t mask) { readyMask_ = mask; }

 private:
  PortProcs procs_;
  MapStatusProc mapStatusProc_;       // nullptr: the built-in judgement
  std::uint8_t statusMode_ = 2;
  std::uint8_t readyMask_ = 0x90;
};

// Opens a device just made by HeapNew: nullptr with initStatus 8 when there was no memory for
// it, or with the open's ErrorCode when the open failed.
template <class Device>
HeapPtr<Device> OpenDevice(HeapPtr<Device> device, std::uint16_t& initStatus) {
  if (!device) {
    initStatus = 8;
    return nullptr;
  }
  if (!device->Open()) {
    initStatus = device->ErrorCode();
    return nullptr;
  }
  return device;
}

// The general constructor: a port device over `procs`, opened. nullptr when the heap cannot
// hold it (initStatus 8) or the open fails (initStatus the ErrorCode of the open).
HeapPtr<PortDevice> PortDeviceInitProcs(std::string_view name, DevType type,
                                        const PortProcs& procs, MapStatusProc mapStatus,
                                        std::uint16_t& initStatus);
// A device on printer port `port` (0..2, "LPT1".."LPT3") over the BIOS printer services. Its
// close ends the port's print run (see platform/print/printer.h). Port outside 0..2: nullptr
// with initStatus 8400.
HeapPtr<PortDevice> PortDeviceInit(int port, std::uint16_t& initStatus);

}  // namespace lettrium::common
