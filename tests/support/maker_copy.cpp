// tests/support/maker_copy.cpp: reading the packet maker's plain-text copy.
#include "tests/support/maker_copy.h"

#include <fstream>

namespace lettrium::testing {

namespace {

// Turns each %XX back into the byte it names, read as two hex digits: "a%25b" gives "a%b". A '%'
// with fewer than two characters after it stays as it is; two characters that don't start with a
// hex digit make std::stoi throw.
std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

// Cuts at the tabs first and undoes the escapes afterwards, so a tab written as %09 stays inside
// its field. An empty line still gives one empty field, which is why ReadMakerCopyFile may look at
// f[0] unchecked.
std::vector<std::string> MakerCopyFields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', at);
    out.push_back(Unescape(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at)));
    if (tab == std::string::npos) return out;
    at = tab + 1;
  }
}

MakerCopy ReadMakerCopyFile(const std::string& hostPath) {
  MakerCopy copy;
  std::ifstream in(hostPath, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = MakerCopyFields(line);
    if (f[0] == "BBS" && f.size() >= 2) copy.bbs = f[1];
    if (f[0] == "CONF" && f.size() >= 4)
      copy.conferences.push_back({static_cast<std::uint16_t>(std::stoi(f[1])), f[2], f[3] == "1"});
    // Twelve fields are the tag and the eleven values, given below in the member order of
    // MakerCopyMsg.
    if (f[0] != "MSG" || f.size() < 12) continue;
    copy.messages.push_back(
        {static_cast<std::uint16_t>(std::stoi(f[1])), f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11]});
  }
  return copy;
}

}  // namespace lettrium::testing
