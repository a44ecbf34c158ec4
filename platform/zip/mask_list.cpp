// platform/zip/mask_list.cpp: DOS 8.3 patterns and mask matching.
#include "platform/zip/mask_list.h"

namespace lettrium::zip {
namespace {

// CP437 lower-case letters above 127 and their upper-case forms (the US country table).
char UpCaseHigh(unsigned char c) {
  switch (c) {
    case 0x81: return static_cast<char>(0x9A);   // u umlaut
    case 0x82: return static_cast<char>(0x90);   // e acute
    case 0x84: return static_cast<char>(0x8E);   // a umlaut
    case 0x86: return static_cast<char>(0x8F);   // a ring
    case 0x87: return static_cast<char>(0x80);   // c cedilla
    case 0x91: return static_cast<char>(0x92);   // ae
    case 0x94: return static_cast<char>(0x99);   // o umlaut
    case 0xA4: return static_cast<char>(0xA5);   // n tilde
    default: return static_cast<char>(c);
  }
}

void FillPart(std::string_view part, char* out, std::size_t width) {
  std::size_t i = 0;
  for (; i < part.size() && i < width; ++i) {
    if (part[i] == '*') {
      for (; i < width; ++i) out[i] = '?';
      return;
    }
    out[i] = DosUpCase(part[i]);
  }
  for (; i < width; ++i) out[i] = ' ';
}

}  // namespace

char DosUpCase(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 'a' + 'A');
  if (u >= 0x80) return UpCaseHigh(u);
  return c;
}

DosPattern ToDosPattern(std::string_view name) {
  DosPattern p{};
  const std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  ext = ext.substr(0, ext.find('.'));
  FillPart(base, p.data(), 8);
  FillPart(ext, p.data() + 8, 3);
  return p;
}

ZipStatus MaskList::Add(std::string_view mask) {
  if (mask.empty() || mask.size() > kMaxMaskLen ||
      mask.find_first_of("\\/:") != std::string_view::npos) {
    return ZipStatus::kBadMask;
  }
  patterns_.push_back(ToDosPattern(mask));
  return ZipStatus::kOk;
}

bool MaskList::Matches(std::string_view name) const {
  const DosPattern n = ToDosPattern(name);
  for (const DosPattern& m : patterns_) {
    bool all = true;
    for (std::size_t i = 0; i < m.size() && all; ++i) all = m[i] == '?' || m[i] == n[i];
    if (all) return true;
  }
  return false;
}

}  // namespace lettrium::zip
