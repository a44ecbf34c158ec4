// platform/print/dos_printers.cpp: the DOS layer's printer devices over the BIOS services.
#include "platform/print/dos_printers.h"

#include "platform/dos/dos.h"
#include "platform/print/printer.h"

namespace lettrium::print {
namespace {

constexpr dos::DosError kErrPrinterOutOfPaper = 28;
constexpr std::uint8_t kNotReadyBits = kStatusOutOfPaper | kStatusIoError | kStatusTimeOut;

class DosPrinter final : public dos::PrinterPort {
 public:
  explicit DosPrinter(int port) : port_(port) {}

  dos::DosError Write(std::span<const std::uint8_t> from, std::size_t& written) override {
    std::size_t n = 0;
    for (std::uint8_t ch : from) {
      std::uint8_t status = BiosPrinterStatus(port_);
      if ((status & kNotReadyBits) == 0) status = BiosPrinterWrite(ch, port_);
      if ((status & kNotReadyBits) != 0) {
        if (n > 0) break;   // what got out is a short write
        return (status & kStatusOutOfPaper) != 0 ? kErrPrinterOutOfPaper : dos::kErrWriteFault;
      }
      ++n;
    }
    written = n;
    return dos::kErrNone;
  }

  std::uint8_t Status() override { return BiosPrinterStatus(port_); }

 private:
  int port_;
};

}  // namespace

void InstallDosPrinters() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // Never freed: the DOS layer may write to PRN until the very end of the program.
  for (int i = 0; i < kPortCount; ++i) dos::SetPrinterDevice(i, new DosPrinter(i));
}

}  // namespace lettrium::print
