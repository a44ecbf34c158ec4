// tests/fuzz/fuzz_autoexec.cpp: the installer's edit of C:\AUTOEXEC.BAT over arbitrary old
// contents.
//
// The new file starts with the SET line, holds only whole CR LF lines, sets the variable
// nowhere else, and editing it once more changes nothing.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "install/autoexec_edit.h"

namespace {

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lettrium::install;
  constexpr std::string_view kPrefix = "SET LETTRIUM=";
  constexpr std::string_view kLine = "SET LETTRIUM=C:\\LETTRIUM";
  const std::string_view old(reinterpret_cast<const char*>(data), size);
  const std::string edited = EditedAutoexec(old, kPrefix, kLine);

  if (edited.rfind(std::string(kLine) + "\r\n", 0) != 0) std::abort();
  if (edited.find('\x1A') != std::string::npos) std::abort();
  std::size_t lines = 0;
  for (std::size_t at = 0; at < edited.size();) {
    const std::size_t cr = edited.find_first_of("\r\n", at);
    if (cr == std::string::npos || edited[cr] != '\r' || cr + 1 >= edited.size() || edited[cr + 1] != '\n')
      std::abort();   // a bare CR or LF, or a last line without its end
    if (lines > 0 && Upper(edited.substr(at, cr - at)).find(kPrefix) != std::string::npos) std::abort();
    ++lines;
    at = cr + 2;
  }
  if (EditedAutoexec(edited, kPrefix, kLine) != edited) std::abort();
  return 0;
}
