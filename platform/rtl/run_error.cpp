// platform/rtl/run_error.cpp
#include "platform/rtl/run_error.h"

#include <cstdio>
#include <new>

namespace lettrium::rtl {

namespace {

// Thrown by Halt and caught in RunRecordingEnd. It does not derive from std::exception, so a
// handler for that type in the program's body lets it through.
struct HaltRequest {
  int exitCode;
};

ExitProcedure gExitProc = nullptr;
int gExitCode = 0;
std::optional<ErrorAddress> gErrorAddr;

// Keeps the low 32 bits of the address: 12345678h becomes 1234:5678, and higher bits are dropped.
ErrorAddress AddressOf(const void* code) {
  const auto bits = reinterpret_cast<std::uintptr_t>(code);
  return {static_cast<std::uint16_t>(bits >> 16), static_cast<std::uint16_t>(bits)};
}

}  // namespace

void RaiseRunError(std::uint16_t code) {
  throw RunError(code, AddressOf(__builtin_extract_return_addr(__builtin_return_address(0))));
}

void RaiseRunErrorAt(std::uint16_t code, ErrorAddress at) { throw RunError(code, at); }

void Halt(int exitCode) { throw HaltRequest{exitCode}; }

ExitProcedure& ExitProc() { return gExitProc; }
int& ExitCode() { return gExitCode; }
std::optional<ErrorAddress>& ErrorAddr() { return gErrorAddr; }

// Runs one piece of the program and records how it ended in the termination state.
template <class Body>
void RunRecordingEnd(const Body& body) {
  try {
    body();
  } catch (const RunError& e) {
    gExitCode = e.Code();
    gErrorAddr = e.Address();
  } catch (const HaltRequest& h) {
    // The error address stays as it was, so a Halt inside an exit procedure changes the code but
    // not whether the message is printed.
    gExitCode = h.exitCode;
  } catch (const std::bad_alloc&) {
    gExitCode = kErrHeapOverflow;
    // bad_alloc carries no address; a zero one still counts as set, so the message shows
    // 0000:0000.
    gErrorAddr = ErrorAddress{};
  }
}

void RunExitChain() {
  // An exit procedure that fails still lets the rest of the chain run.
  while (ExitProcedure p = gExitProc) {
    // Cleared before the call, so the procedure can install a successor; otherwise the loop would
    // never end.
    gExitProc = nullptr;
    RunRecordingEnd(p);
  }
}

int RunProgram(const std::function<void()>& body) {
  gExitCode = 0;
  gErrorAddr.reset();
  RunRecordingEnd(body);
  RunExitChain();
  if (gErrorAddr) {
    std::fprintf(stderr, "Runtime error %d at %04X:%04X.\n", gExitCode, gErrorAddr->segment,
                 gErrorAddr->offset);
  }
  return gExitCode;
}

}  // namespace lettrium::rtl
