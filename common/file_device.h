// common/file_device.h: the text device that writes through a DOS file handle.
//
// Type 3 writes to the DOS standard printer handle (4, which goes to LPT1) and never closes
// it; type 4 creates the file Name (attribute 0; an existing file is truncated) and closes it
// when the device goes. Each character is one DOS write of one byte; a failed write, or one
// that DOS reports as short (a full disk), stops the block at that character with the DOS
// error code; a short write, which DOS reports as success, gives 29 (write fault) so that a
// full disk does not pass for a printed page. See text_device.h for the common contract.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/text_device.h"

namespace lettrium::common {

class FileDevice final : public TextDevice {
 public:
  // Not yet open: FileDeviceInit builds and opens one.
  FileDevice(std::string_view name, DevType type);
  ~FileDevice() override;

  void WriteChar(std::uint8_t ch) override;
  bool Open() override;
  void Close() override;
  // 0 when the handle is ready for output (a file or a device that says so), else 1.
  std::uint16_t Status() override;
  void Reset() override {}
  // 0 when the handle's data reached DOS (a duplicate of it closed), else 4.
  void Flush() override;
  std::uint16_t MapStatus(DevOp, std::uint16_t status) override { return status; }
};

// A file device of type 3 or 4, opened. nullptr when the heap cannot hold it (initStatus 8),
// when the type is not 3 or 4 (8400), or when the file cannot be created (the DOS error code;
// Handle would have been 0).
HeapPtr<FileDevice> FileDeviceInit(std::string_view name, DevType type, std::uint16_t& initStatus);

}  // namespace lettrium::common
