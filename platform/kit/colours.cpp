// platform/kit/colours.cpp: the default colour sets and the pick by screen.
#include "platform/kit/colours.h"

#include "platform/kit/video.h"

namespace lettrium::kit {

// Fills the two default colour sets, chooses between a pair's colour and mono attributes, and
// packs an attribute byte from two colour numbers. The sets hold both variants, and Pick asks for
// the screen type at each call, so a set need not be rebuilt for another screen.
WindowColours DefaultWindowColours() {
  WindowColours c;
  // Gives every entry a readable base first; the lines below replace only the entries that differ.
  for (ColourPair& p : c.pairs) p = ColourPair{0x07, 0x07};
  c[WinColour::kHeader] = {0x0F, 0x0F};
  c[WinColour::kShadow] = {0x08, 0x07};
  c[WinColour::kHighlight] = {0x0F, 0x0F};
  c[WinColour::kSelPrompt] = {0x0F, 0x0F};
  c[WinColour::kProPrompt] = {0x08, 0x07};
  c[WinColour::kField] = {0x1F, 0x70};
  c[WinColour::kSelField] = {0x3F, 0x70};
  c[WinColour::kProField] = {0x17, 0x07};
  c[WinColour::kSelItem] = {0x70, 0x70};
  return c;
}

DialogColours DefaultDialogColours() {
  DialogColours c;
  c[DlgColour::kCluster] = {0x30, 0x07};
  c[DlgColour::kProCluster] = {0x38, 0x07};
  c[DlgColour::kHotCluster] = {0x3E, 0x0F};
  c[DlgColour::kSelCluster] = {0x3F, 0x0F};
  c[DlgColour::kButton] = {0x20, 0x07};
  c[DlgColour::kDefButton] = {0x2B, 0x07};
  c[DlgColour::kHotButton] = {0x2E, 0x0F};
  c[DlgColour::kSelButton] = {0x2F, 0x70};
  c[DlgColour::kProButton] = {0x28, 0x07};
  c[DlgColour::kButtonShadow] = {0x70, 0x07};
  c[DlgColour::kFieldBracket] = {0x70, 0x07};
  return c;
}

std::uint8_t Pick(const ColourPair& pair) { return MonoScreen() ? pair.mono : pair.colour; }

// Foreground 14 on background 1 gives 0x1E, and foreground 30 gives 0x9E, the same colour
// blinking. The background is masked to three bits to stay out of the blink bit.
std::uint8_t MakeAttr(int foreground, int background) {
  const int fg = foreground & 0x0F;
  const bool blink = foreground > 15;
  return static_cast<std::uint8_t>(fg | ((background & 0x07) << 4) | (blink ? 0x80 : 0));
}

}  // namespace lettrium::kit
