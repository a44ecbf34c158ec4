// platform/zip/mask_list.cpp: DOS 8.3 patterns and mask matching.
#include "platform/zip/mask_list.h"

#include "platform/rtl/country.h"

namespace lettrium::zip {
namespace {

// Masks and names are laid out in the same 11-character pattern, so matching is a comparison
// position by position. Add stores each accepted mask already expanded; Matches converts the name
// once and tries the stored patterns until one fits.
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

char DosUpCase(char c) { return rtl::UpCase(c); }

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
    // Only the mask's '?' is a wildcard; one in the name needs a '?' opposite it. An empty list
    // matches nothing.
    for (std::size_t i = 0; i < m.size() && all; ++i) all = m[i] == '?' || m[i] == n[i];
    if (all) return true;
  }
  return false;
}

}  // namespace lettrium::zip
