// platform/rtl/run_error.h: run-time errors and the end of the program.
//
// A run-time error (range check, heap overflow, I/O with checking on, division by zero) is
// thrown as RunError, carrying the error code and the address it struck at. Only RunProgram
// catches it: it records the code and address as the run time's termination state, runs the
// exit-procedure chain (which shows the error window and closes open files) and returns the exit
// code. Halt ends the program the same way without an error address.
//
// The exit-procedure chain works as the language's did: ExitProc() holds the newest procedure;
// at the end the run time takes it, clears the slot and calls it, over and over until the slot
// stays empty. A procedure that installs itself keeps the one it replaced and puts it back when
// it runs, so the chain goes on.
//
// Sharing: no threads. Nothing here may be called from a signal handler.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace lettrium::rtl {

// Run-time error codes of the language's run time.
inline constexpr std::uint16_t kErrDiskRead = 100;
inline constexpr std::uint16_t kErrDiskWrite = 101;
inline constexpr std::uint16_t kErrFileNotAssigned = 102;
inline constexpr std::uint16_t kErrFileNotOpen = 103;
inline constexpr std::uint16_t kErrFileNotOpenForInput = 104;
inline constexpr std::uint16_t kErrFileNotOpenForOutput = 105;
inline constexpr std::uint16_t kErrInvalidNumericFormat = 106;
inline constexpr std::uint16_t kErrDivisionByZero = 200;
inline constexpr std::uint16_t kErrRangeCheck = 201;
inline constexpr std::uint16_t kErrStackOverflow = 202;
inline constexpr std::uint16_t kErrHeapOverflow = 203;
inline constexpr std::uint16_t kErrInvalidPointer = 204;

// Where an error struck, as segment and offset (here the low 32 bits of the code address).
struct ErrorAddress {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  bool operator==(const ErrorAddress&) const = default;
};

class RunError final : public std::exception {
 public:
  RunError(std::uint16_t code, ErrorAddress at) : code_(code), at_(at) {}
  std::uint16_t Code() const { return code_; }
  ErrorAddress Address() const { return at_; }
  const char* what() const noexcept override { return "run-time error"; }

 private:
  std::uint16_t code_;
  ErrorAddress at_;
};

// Throws RunError with the caller's address.
[[noreturn]] void RaiseRunError(std::uint16_t code);
[[noreturn]] void RaiseRunErrorAt(std::uint16_t code, ErrorAddress at);

// Ends the program through the exit chain with this exit code (the language's Halt).
[[noreturn]] void Halt(int exitCode = 0);

using ExitProcedure = void (*)();

// The run time's termination state, read and written by exit procedures.
ExitProcedure& ExitProc();
int& ExitCode();
std::optional<ErrorAddress>& ErrorAddr();

// Runs body as the main block: a RunError (or the standard library's bad_alloc, a heap
// overflow) and Halt end it as the run time would; then the exit chain runs. When an error
// address is still set after the chain, prints "Runtime error N at SSSS:OOOO." on stderr as the
// run time did. Returns the exit code. The termination state is reset at entry.
int RunProgram(const std::function<void()>& body);

// Runs the exit chain now (RunProgram calls it; exposed for tests).
void RunExitChain();

}  // namespace lettrium::rtl
