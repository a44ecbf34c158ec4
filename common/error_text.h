// common/error_text.h: the text of an error code that can end the program.
//
// DOS function and network errors, the run time's input/output and run-time errors, critical
// (hardware) errors, and the serial-port and memory-swap errors, each looked up exactly: a code
// that is not in the table, 0 included, gives "Unknown Error!". Texts keep their capitals and
// trailing blanks. The engine's codes have their own table in the engine.
#pragma once

#include <cstdint>
#include <string_view>

namespace lettrium::common {

inline constexpr std::string_view kUnknownErrorText = "Unknown Error!";

std::string_view ErrorText(std::int16_t code);

}  // namespace lettrium::common
