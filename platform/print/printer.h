// platform/print/printer.h: the BIOS printer services for LPT1..LPT3.
//
// Each port is served as the BIOS printer interrupt served it: write a character, read the
// status byte, reset the port, each answering a status byte. Behind a port stands a host target
// named by the environment variable LETTRIUM_LPT1, LETTRIUM_LPT2 or LETTRIUM_LPT3:
//   - a device or file path ("/dev/usb/lp0", "~/printout.txt"), opened for appending;
//   - a command after '|' ("|lp -d office -o raw"), run by /bin/sh with its standard input fed
//     and its standard output and error sent to /dev/null (the screen belongs to the program).
//
// Status byte (bit: meaning): 80h not busy, 40h acknowledge, 20h out of paper, 10h selected,
// 08h I/O error, 01h time-out.
//   90h  the target accepts output (not busy, selected);
//   30h  no target, a path that cannot be opened or a command that cannot start: the status of
//        a printer that is switched off (out of paper and selected);
//   98h  a write to the target failed (I/O error); 99h it stalled past the write limit.
//
// A print run: the first status query or write on a port opens its target (reading the
// variable then), every later call of the run goes to that target, and EndPrintRun closes it:
// the file is closed, the command's input is closed and its exit status waited for. A command
// that neither reads nor ends is bounded: a stalled write gives up after the write limit, and
// the close waits at most the wait limit before it stops the command's process group.
//
// A failed write is sticky for the rest of the run: every later status shows the error and
// nothing more goes to the target. A write to a port that is not ready sends nothing and
// answers its status with the time-out bit added. No threads; a port is used by one caller at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace lettrium::print {

constexpr int kPortCount = 3;                     // LPT1..LPT3 are ports 0..2

constexpr std::uint8_t kStatusTimeOut = 0x01;
constexpr std::uint8_t kStatusIoError = 0x08;
constexpr std::uint8_t kStatusSelected = 0x10;
constexpr std::uint8_t kStatusOutOfPaper = 0x20;
constexpr std::uint8_t kStatusAcknowledge = 0x40;
constexpr std::uint8_t kStatusNotBusy = 0x80;
constexpr std::uint8_t kStatusReady = kStatusNotBusy | kStatusSelected;           // 90h
constexpr std::uint8_t kStatusSwitchedOff = kStatusOutOfPaper | kStatusSelected;  // 30h

// What stands behind one port. The host mapping is the default; tests attach their own.
class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  virtual std::uint8_t WriteChar(std::uint8_t ch) = 0;   // the status after the write
  virtual std::uint8_t Status() = 0;
  virtual std::uint8_t Reset() = 0;
  // Ends the print run: 0 when everything written was delivered and the target closed
  // cleanly (a command exited with status 0), else a status byte with the error bits.
  virtual std::uint8_t EndRun() = 0;
};

// The BIOS services. A port number outside 0..2 answers 30h and does nothing.
std::uint8_t BiosPrinterWrite(std::uint8_t ch, int port);
std::uint8_t BiosPrinterStatus(int port);
std::uint8_t BiosPrinterReset(int port);
// Ends the port's print run (see above); a port with no run open answers 0.
std::uint8_t EndPrintRun(int port);
// Ends the run of every port; the program calls it on its way out.
void EndAllPrintRuns();

// Puts `port` in place of what serves port `index` (0..2); nullptr restores the host mapping.
// The replaced port's run is ended first.
void AttachPort(int index, std::unique_ptr<PrinterPort> port);

// The bounds on a command target: how long one write may stall, how long the close waits for
// the command to exit. Defaults: 30 s each.
void SetCommandLimits(std::chrono::milliseconds writeLimit, std::chrono::milliseconds waitLimit);

}  // namespace lettrium::print
