// common/runtime_error_window.h: the program's box for a run-time error, and its exit handler.
//
// ExitProcHandler is the program's exit procedure: installed by the main block ahead of the
// ones installed before it, it runs at every end of the program. After a run-time error it
// shows a shaded screen with a " Error! " box asking the user to note the error's address,
// code and text; then it clears the error (the run time prints no message of its own), keeps
// the exit code (the run-time error's code, or the halt's: the process's exit status; 0 only
// for a normal end), puts the previous exit procedure back (the chain goes on) and leaves a
// plain screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lettrium::common {

// The second string of the box: the request to call the maker's support.
inline constexpr const char* kSupportRequest =
    "following information and call Lettrium Software support at 023 9200 0000.";

// The six strings of the box for an address and a code.
std::vector<std::string> RunTimeErrorStrings(std::uint16_t segment, std::uint16_t offset, std::uint16_t code);

// Shows the box for the current error address and the code; returns when it is closed.
void RunTimeErrorWindow(std::uint16_t code);

// Keeps the exit procedure installed now and puts ExitProcHandler in its place.
void InstallExitProcHandler();
void ExitProcHandler();

}  // namespace lettrium::common
