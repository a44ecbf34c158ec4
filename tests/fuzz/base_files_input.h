// tests/fuzz/base_files_input.h: the input form of the message base fuzz target, shared with
// the program that writes its seeds.
//
// Three files in one input: two 32-bit little-endian lengths (the data file's, the index
// file's), then the data file, the index file and the journal file (the rest). Lengths that
// run past the end are cut to what is there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lettrium::fuzz {

struct BaseFiles {
  std::string dat, ix, dia;
};

inline BaseFiles SplitBaseFiles(std::string_view in) {
  BaseFiles f;
  if (in.size() < 8) {
    f.dat = std::string(in);
    return f;
  }
  auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(in[at + i]);
    return static_cast<std::size_t>(v);
  };
  std::size_t datLen = u32(0), ixLen = u32(4);
  in.remove_prefix(8);
  datLen = datLen < in.size() ? datLen : in.size();
  f.dat = std::string(in.substr(0, datLen));
  in.remove_prefix(datLen);
  ixLen = ixLen < in.size() ? ixLen : in.size();
  f.ix = std::string(in.substr(0, ixLen));
  f.dia = std::string(in.substr(ixLen));
  return f;
}

inline std::string JoinBaseFiles(const BaseFiles& f) {
  std::string out;
  for (std::size_t len : {f.dat.size(), f.ix.size()})
    for (int i = 0; i < 4; ++i) out += static_cast<char>(len >> (8 * i) & 0xFF);
  return out + f.dat + f.ix + f.dia;
}

}  // namespace lettrium::fuzz
