// common/colour_set.cpp: encoding the colour record and the library's fixed sets.
#include "common/colour_set.h"

namespace lettrium::common {
namespace {

using kit::ColourPair;
using kit::DlgColour;
using kit::WinColour;

// Push buttons and clusters on a light grey dialog.
kit::DialogColours GreyDialogColours() {
  // Each pair holds the colour attribute first and the mono one second. The high digit is the
  // background, so 0x74 is red on the dialog's light grey.
  kit::DialogColours d;
  d[DlgColour::kCluster] = {0x70, 0x70};
  d[DlgColour::kProCluster] = {0x78, 0x07};
  d[DlgColour::kHotCluster] = {0x74, 0x7F};
  d[DlgColour::kSelCluster] = {0x7F, 0x0F};
  d[DlgColour::kButton] = {0x20, 0x07};
  d[DlgColour::kDefButton] = {0x2F, 0x0F};
  d[DlgColour::kHotButton] = {0x2E, 0x0F};
  d[DlgColour::kSelButton] = {0x1F, 0x70};
  d[DlgColour::kProButton] = {0x28, 0x07};
  d[DlgColour::kButtonShadow] = {0x70, 0x70};
  d[DlgColour::kFieldBracket] = {0x70, 0x70};
  return d;
}

// Derives a whole set from three pairs. Every window entry first gets the text pair, so an entry
// not named below still has a defined colour; the fill must therefore come before the single
// assignments.
ColorSetRec MakeSet(ColourPair text, ColourPair frame, ColourPair shade) {
  ColorSetRec c;
  for (ColourPair& p : c.window.pairs) p = text;
  c.window[WinColour::kFrame] = frame;
  // Keeps the text's background and turns the foreground bright white: text 0x1E gives 0x1F. The
  // mono half is fixed and ignores the text's.
  c.window[WinColour::kHeader] = {static_cast<std::uint8_t>((text.colour & 0xF0) | 0x0F), 0x0F};
  c.window[WinColour::kShadow] = {0x08, 0x07};
  c.window[WinColour::kHighlight] = {static_cast<std::uint8_t>((text.colour & 0xF0) | 0x0F), 0x0F};
  c.window[WinColour::kPrompt] = text;
  // Copies the highlight, so it must follow that assignment.
  c.window[WinColour::kSelPrompt] = c.window[WinColour::kHighlight];
  c.window[WinColour::kField] = {0x1F, 0x07};
  c.window[WinColour::kSelField] = {0x1E, 0x70};
  c.window[WinColour::kProField] = {0x17, 0x07};
  c.window[WinColour::kScrollBar] = text;
  c.window[WinColour::kSlider] = text;
  c.dialog = GreyDialogColours();
  c.spare = text;
  c.frame = frame;
  c.shade = shade;
  // The frame's background with a light green mark: frame 0x1F gives 0x1A, and mono 0x0F stays
  // 0x0F. Clearing the low digit first keeps the addition from carrying into the background.
  c.closeMark = {static_cast<std::uint8_t>((frame.colour & 0xF0) + 0x0A), static_cast<std::uint8_t>((frame.mono & 0xF0) + 0x0F)};
  return c;
}

}  // namespace

// Two bytes per pair, colour then mono, in an order that Decode repeats exactly; change both
// together. kSize must cover every pair put, since the index is not checked.
std::array<std::uint8_t, ColorSetRec::kSize> ColorSetRec::Encode() const {
  std::array<std::uint8_t, kSize> out{};
  std::size_t i = 0;
  auto put = [&](const ColourPair& p) {
    out[i++] = p.colour;
    out[i++] = p.mono;
  };
  for (const ColourPair& p : window.pairs) put(p);
  for (const ColourPair& p : dialog.pairs) put(p);
  put(spare);
  put(closeMark);
  put(shade);
  put(frame);
  return out;
}

ColorSetRec ColorSetRec::Decode(const std::array<std::uint8_t, kSize>& bytes) {
  ColorSetRec c;
  std::size_t i = 0;
  auto get = [&](ColourPair& p) {
    p.colour = bytes[i++];
    p.mono = bytes[i++];
  };
  for (ColourPair& p : c.window.pairs) get(p);
  for (ColourPair& p : c.dialog.pairs) get(p);
  get(c.spare);
  get(c.closeMark);
  get(c.shade);
  get(c.frame);
  return c;
}

const ColorSetRec& MessageBoxColours() {
  // Built at the first call and shared by later ones, so the returned reference stays valid.
  static const ColorSetRec set = MakeSet({0x70, 0x70}, {0x7F, 0x7F}, {0x70, 0x70});
  return set;
}

const ColorSetRec& BackdropColours() {
  static const ColorSetRec set = MakeSet({0x07, 0x07}, {0x07, 0x07}, {0x08, 0x07});
  return set;
}

const ColorSetRec& ScreenColours() {
  static const ColorSetRec set = MakeSet({0x1E, 0x07}, {0x1F, 0x0F}, {0x10, 0x07});
  return set;
}

const ColorSetRec& ProgressColours() {
  static const ColorSetRec set = [] {
    // Only the plain text entry is brightened on mono afterwards; prompt, scroll bar and spare,
    // already copied from the text pair, keep 0x07.
    ColorSetRec c = MakeSet({0x40, 0x07}, {0x4F, 0x0F}, {0x40, 0x07});
    c.window[WinColour::kText] = {0x40, 0x0F};
    return c;
  }();
  return set;
}

const ColorSetRec& BrowserColours() {
  static const ColorSetRec set = MakeSet({0x1B, 0x70}, {0x1F, 0x0F}, {0x10, 0x07});
  return set;
}

}  // namespace lettrium::common
