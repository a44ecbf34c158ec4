// common/colour_set.h: the 92-byte colour record of every library window, and the fixed sets.
//
// Layout (byte offsets; every pair is colour attribute, then monochrome attribute):
//   0-61   the kit's window colour set, 31 pairs in kit::WinColour order (text 0-1, control
//          2-3, frame 4-5, header 6-7, ...)
//   62-83  the kit's dialog colour set, 11 pairs in kit::DlgColour order
//   84-85  a pair the library does not use
//   86-87  the close mark's ■
//   88-89  shade: bottom and right frame edges, the right end of separators
//   90-91  frame: top and left frame edges, separators
// Every constructor copies the record it is given.
#pragma once

#include <array>
#include <cstdint>

#include "platform/kit/colours.h"

namespace lettrium::common {

struct ColorSetRec {
  kit::WindowColours window;
  kit::DialogColours dialog;
  kit::ColourPair spare;
  kit::ColourPair closeMark;
  kit::ColourPair shade;
  kit::ColourPair frame;

  static constexpr std::size_t kSize = 92;
  std::array<std::uint8_t, kSize> Encode() const;
  static ColorSetRec Decode(const std::array<std::uint8_t, kSize>& bytes);
};

// The message boxes' fixed set: black on light grey (70h), frame top and left 7Fh, bottom and
// right 70h, the ■ light green on the frame's background.
const ColorSetRec& MessageBoxColours();
// The start-up backdrop's frame set.
const ColorSetRec& BackdropColours();
// The library's fixed screen set: text yellow on blue (1Eh).
const ColorSetRec& ScreenColours();
// The progress window's upper box (red) and the browser set of its lower box (blue).
const ColorSetRec& ProgressColours();
const ColorSetRec& BrowserColours();

}  // namespace lettrium::common
