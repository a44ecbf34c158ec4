// common/file_device.cpp: the text device on a DOS file handle.
#include "common/file_device.h"

#include <span>

#include "platform/dos/dos.h"
#include "platform/print/dos_printers.h"

namespace lettrium::common {

// Sends a text device's characters one at a time to a DOS handle, either a file it creates or the
// standard printer. Open sets the handle that the other methods use, and each DOS outcome goes
// through SetResult. The destructor closes a device that is still open.
FileDevice::FileDevice(std::string_view name, DevType type) : TextDevice(name, type) {}

FileDevice::~FileDevice() {
  if (open_) Close();
}

bool FileDevice::Open() {
  if (devType_ == DevType::kStdPrinter) {
    print::InstallDosPrinters();   // handle 4 writes to LPT1 through the DOS layer
    handle_ = static_cast<std::int16_t>(dos::kStdPrn);
    open_ = true;
    return true;
  }
  dos::Handle h = 0;
  const dos::DosError e = dos::Create(Name(), 0, h);
  handle_ = e == dos::kErrNone ? static_cast<std::int16_t>(h) : 0;
  SetResult(e, DevOp::kOpen);
  open_ = errorCode_ == 0;
  return open_;
}

void FileDevice::WriteChar(std::uint8_t ch) {
  const std::uint8_t out = Translate(ch);
  std::size_t written = 0;
  dos::DosError e = dos::Write(static_cast<dos::Handle>(handle_), std::span(&out, 1), written);
  // DOS can report success yet write nothing, as on a full disk, so a short count is made an
  // error.
  if (e == dos::kErrNone && written != 1) e = dos::kErrWriteFault;
  SetResult(e, DevOp::kWrite);
}

void FileDevice::Close() {
  // Cleared first, so the destructor does not close the device a second time.
  open_ = false;
  if (devType_ == DevType::kStdPrinter) {
    SetResult(0, DevOp::kClose);   // the standard printer handle stays open
    return;
  }
  SetResult(dos::Close(static_cast<dos::Handle>(handle_)), DevOp::kClose);
  handle_ = -1;
}

std::uint16_t FileDevice::Status() {
  const auto h = static_cast<dos::Handle>(handle_);
  std::uint16_t info = 0;
  bool ready = false;
  if (dos::GetDeviceInfo(h, info) == dos::kErrNone) {
    if ((info & 0x40) == 0) {
      ready = true;
    } else if (dos::OutputReady(h, ready) != dos::kErrNone) {
      ready = false;
    }
  }
  SetResult(ready ? 0 : 1, DevOp::kStatus);
  return errorCode_;
}

void FileDevice::Flush() {
  dos::Handle duplicate = 0;
  // Closing a duplicate handle makes DOS write out the file's buffers and directory entry while
  // the original stays open.
  const bool flushed = dos::Duplicate(static_cast<dos::Handle>(handle_), duplicate) == dos::kErrNone &&
                       dos::Close(duplicate) == dos::kErrNone;
  SetResult(flushed ? 0 : 4, DevOp::kFlush);
}

HeapPtr<FileDevice> FileDeviceInit(std::string_view name, DevType type, std::uint16_t& initStatus) {
  // Other device types are refused before anything is allocated.
  if (type != DevType::kStdPrinter && type != DevType::kFile) {
    initStatus = 8400;
    return nullptr;
  }
  return OpenDevice(HeapNew<FileDevice>(name, type), initStatus);
}

}  // namespace lettrium::common
