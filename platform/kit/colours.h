// platform/kit/colours.h: the kit's colour sets.
//
// Every colour is a pair: the attribute used on a colour screen and the one used on a
// monochrome screen; `Pick` chooses by the screen. An attribute byte is the text-mode one:
// bits 0-3 foreground, 4-6 background, 7 blink.
//
// WindowColours (31 pairs, 62 bytes) serves raw windows, frames and fields; DialogColours
// (11 pairs, 22 bytes) the controls of a dialog. Both are plain arrays of pairs in the order
// of their index enums, so a 92-byte colour record can hold them byte for byte.
#pragma once

#include <array>
#include <cstdint>

namespace lettrium::kit {

struct ColourPair {
  std::uint8_t colour = 0x07;
  std::uint8_t mono = 0x07;
  friend bool operator==(const ColourPair&, const ColourPair&) = default;
};

enum class WinColour : int {
  kText = 0, kCtrl, kFrame, kHeader, kShadow, kHighlight, kPrompt, kSelPrompt, kProPrompt,
  kField, kSelField, kProField, kScrollBar, kSlider, kHotSpot, kBlock, kMarker, kDelim,
  kSelDelim, kProDelim, kSelItem, kProItem, kHighItem, kAltItem, kAltSelItem, kHelpA, kHelpB,
  kHelpC, kXref, kSelXref, kMouse,
};
inline constexpr int kWinColourCount = 31;

enum class DlgColour : int {
  kCluster = 0, kProCluster, kHotCluster, kSelCluster, kButton, kDefButton, kHotButton,
  kSelButton, kProButton, kButtonShadow, kFieldBracket,
};
inline constexpr int kDlgColourCount = 11;

struct WindowColours {
  std::array<ColourPair, kWinColourCount> pairs{};
  ColourPair& operator[](WinColour c) { return pairs[static_cast<int>(c)]; }
  const ColourPair& operator[](WinColour c) const { return pairs[static_cast<int>(c)]; }
};

struct DialogColours {
  std::array<ColourPair, kDlgColourCount> pairs{};
  ColourPair& operator[](DlgColour c) { return pairs[static_cast<int>(c)]; }
  const ColourPair& operator[](DlgColour c) const { return pairs[static_cast<int>(c)]; }
};

// The kit's defaults: light grey on black windows, black on cyan controls.
WindowColours DefaultWindowColours();
DialogColours DefaultDialogColours();

// The attribute of a pair for the current screen.
std::uint8_t Pick(const ColourPair& pair);

// Text attribute from a foreground (values above 15 blink) and a background colour (0..7).
std::uint8_t MakeAttr(int foreground, int background);

}  // namespace lettrium::kit
