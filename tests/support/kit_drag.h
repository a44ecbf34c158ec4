// tests/support/kit_drag.h: mouse drags and whole-screen pictures for the kit's window tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/kit/raw_window.h"
#include "platform/kit/video.h"
#include "tests/support/kit_screen.h"

namespace lettrium::testing {

// Each row a letter of its own in an attribute of its own, so that a cell put back in the
// wrong place or colour shows.
inline void Backdrop(int rows = 25) {
  for (int row = 1; row <= rows; ++row)
    kit::PutText(1, row, std::string(80, static_cast<char>('a' + row % 26)), static_cast<std::uint8_t>(row));
}

// Every cell of the screen: its character (UTF-8) and attribute, row by row from (1, 1).
struct Picture {
  std::vector<std::string> chars;
  std::vector<std::uint8_t> attrs;
};

inline Picture TakePicture(const KitScreen& s, int rows = 25) {
  Picture p;
  for (int row = 1; row <= rows; ++row)
    for (int col = 1; col <= 80; ++col) {
      p.chars.push_back(s.Cells(col, row, 1));
      p.attrs.push_back(s.Attr(col, row));
    }
  return p;
}

// The cells (outside `skip`) that differ between two pictures, "" when none do; at most a few
// are named.
inline std::string Changes(const Picture& a, const Picture& b, kit::Rect skip = kit::Rect{0, 0, -1, -1}) {
  std::string out;
  int named = 0;
  for (std::size_t i = 0; i < a.chars.size() && i < b.chars.size(); ++i) {
    const int col = static_cast<int>(i % 80) + 1, row = static_cast<int>(i / 80) + 1;
    if (skip.Contains(col, row) || (a.chars[i] == b.chars[i] && a.attrs[i] == b.attrs[i])) continue;
    if (named++ < 5)
      out += "(" + std::to_string(col) + "," + std::to_string(row) + ") '" + a.chars[i] + "' " +
             std::to_string(a.attrs[i]) + " -> '" + b.chars[i] + "' " + std::to_string(b.attrs[i]) + "; ";
  }
  if (named > 5) out += std::to_string(named) + " cells in all";
  return out;
}

// Scripts the left button pressed at a cell (column, row from 1), moved through others and
// released at the last.
inline void PushDrag(KitScreen& s, std::pair<int, int> from, const std::vector<std::pair<int, int>>& path) {
  using screen::MouseAction;
  s.Script().PushMouse({MouseAction::kPress, screen::kLeftButton, 1, false, from.second - 1, from.first - 1});
  for (const auto& [col, row] : path)
    s.Script().PushMouse({MouseAction::kMove, screen::kLeftButton, 1, false, row - 1, col - 1});
  const auto [col, row] = path.empty() ? from : path.back();
  s.Script().PushMouse({MouseAction::kRelease, screen::kLeftButton, 0, false, row - 1, col - 1});
}

}  // namespace lettrium::testing
