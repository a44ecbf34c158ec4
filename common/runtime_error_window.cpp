// common/runtime_error_window.cpp: the " Error! " box of a run-time error and the exit handler.
#include "common/runtime_error_window.h"

#include <cstdio>

#include "common/error_text.h"
#include "common/message_boxes.h"
#include "common/screen_modes.h"
#include "platform/heap/heap.h"
#include "platform/rtl/run_error.h"
#include "platform/screen/screen.h"

namespace lettrium::common {
namespace {

rtl::ExitProcedure previousExitProc = nullptr;

// What the box and the windows it opens need of the heap, granted on top of the budget: the
// error may have struck because the budget was spent (a heap overflow), and the box must
// still be seen.
constexpr std::size_t kBoxReserveBytes = 64 * 1024;

}  // namespace

std::vector<std::string> RunTimeErrorStrings(std::uint16_t segment, std::uint16_t offset, std::uint16_t code) {
  return {
      "A run-time error has occurred.  Please write down the ",
      kSupportRequest,
      "\r\r",
      "Address = " + std::to_string(segment) + ":" + std::to_string(offset) + "\r",
      "Code = " + std::to_string(code) + "\r\r",
      "Message = " + std::string(ErrorText(static_cast<std::int16_t>(code))) + "\r\r",
  };
}

void RunTimeErrorWindow(std::uint16_t code) {
  const rtl::ErrorAddress at = rtl::ErrorAddr().value_or(rtl::ErrorAddress{});
  const std::vector<std::string> lines = RunTimeErrorStrings(at.segment, at.offset, code);
  if (screen::Current() == nullptr) {
    // No screen yet (or any more): the same lines go to stderr, so the error is not lost.
    for (const std::string& s : lines)
      for (char c : s) std::fputc(c == '\r' ? '\n' : c, stderr);
    return;
  }
  const heap::ScopedBudget reserve(heap::MemAvail() + kBoxReserveBytes);
  ScreenFillChar(176, 7, 0);
  DlgShowStringList(" Error! ", lines, 'L');
  RestoreScreen();
}

void InstallExitProcHandler() {
  // Once only: installed twice, it would hand the chain back to itself and never end.
  if (rtl::ExitProc() == ExitProcHandler) return;
  previousExitProc = rtl::ExitProc();
  rtl::ExitProc() = ExitProcHandler;
}

void ExitProcHandler() {
  if (rtl::ErrorAddr().has_value()) RunTimeErrorWindow(static_cast<std::uint16_t>(rtl::ExitCode()));
  // The box took the run time's message's place; the exit code stays, so that a run-time
  // error or a halt with a code ends the process with a status other than 0.
  rtl::ErrorAddr().reset();
  rtl::ExitProc() = previousExitProc;
  if (screen::Current() != nullptr) RestoreScreen();
}

}  // namespace lettrium::common
