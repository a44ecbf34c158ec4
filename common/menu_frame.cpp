// common/menu_frame.cpp: menu look, line-mode switch under the menu, text colours.
#include "common/menu_frame.h"

#include "common/dialog_box.h"
#include "common/message_boxes.h"
#include "common/raw_windows.h"
#include "common/screen_modes.h"
#include "platform/kit/video.h"
#include "platform/screen/text_output.h"

namespace lettrium::common {
namespace {

void MoveWindowBy(kit::RawWindow& w, int dy) {
  // Moving happens off the screen: the caller redraws the whole desktop afterwards.
  const bool shown = w.IsShown();
  // The erase has to come before the move, while the window still stands where it was drawn; a
  // hidden window skips both the erase and the draw and only changes its position.
  if (shown) w.Erase();
  // The limits are set afresh from the present screen size, as the number of rows may just have
  // changed.
  w.SetMoveLimits(kit::Rect{1, 1, kit::ScreenCols(), kit::ScreenRows()});
  w.MoveBy(0, dy);
  if (shown) w.Draw();
}

}  // namespace

void MenuApplyStdStyle(kit::Menu& menu, std::string_view title, int explodeDelayMs) {
  // The two masks share no bit, so every option bit outside them keeps the value the menu already
  // had.
  menu.SetOptions((menu.Options() | 0xBB) & ~0x844u);
  menu.SetFrameChars(kit::FrameChars{218, 192, 191, 217, 196, 196, 179, 179});
  menu.SetExplode(true, explodeDelayMs);
  menu.AddShadow();
  if (!title.empty()) menu.AddHeader(title, kit::HeaderPos::kTopCentre, menu.Colours()[kit::WinColour::kHeader]);
}

void MenuApplyStdFrame(kit::Menu& menu, const ColorSetRec& colours) {
  DlgDrawStdFrame(menu, colours);
  // The call goes down through submenus of submenus, so the whole menu tree gets the same frame.
  for (kit::Menu* sub : menu.SubMenus()) MenuApplyStdFrame(*sub, colours);
}

void ChangeVideoLines(kit::Menu& menu, int mode, const std::function<void()>& redraw) {
  static constexpr std::uint8_t kLines[4] = {25, 28, 43, 50};
  // A mode outside 0..3 is checked as 25 lines. The check comes before anything is erased, so a
  // refusal leaves the menu as it was.
  if (!VgaPresent(kLines[mode >= 0 && mode <= 3 ? mode : 0])) {
    DlgMessageBox(" Error! ",
                  "Your monitor is not capable of a different video mode.  You must have a VGA monitor to use the "
                  "selected video mode.");
    return;
  }
  const kit::Rect before = menu.FrameRect();
  if (mode >= 0 && mode <= 3) {
    // The switch clears the screen: what the windows saved under them is gone with it.
    const bool shown = menu.IsShown();
    if (shown) menu.Erase();
    SetVideoLines(kLines[mode]);
    if (redraw) redraw();
    if (shown) menu.Draw();
  } else if (redraw) {
    redraw();
  }
  const kit::Rect centred = DlgCenterOnScreen(before.Height(), before.Width() - 1, true);
  // Only the top row of the centred place is used, which is why the columns stay; submenus move by
  // the same dy and keep their place relative to the menu.
  const int dy = centred.top - before.top;
  MoveWindowBy(menu, dy);
  for (kit::Menu* sub : menu.SubMenus()) {
    sub->SetMoveLimits(kit::Rect{1, 1, kit::ScreenCols(), kit::ScreenRows()});
    if (!sub->IsShown()) sub->MoveBy(0, dy);
    else MoveWindowBy(*sub, dy);
  }
}

void SetTextColors(int foreground, int background) {
  screen::TextColor(foreground);
  screen::TextBackground(background);
}

}  // namespace lettrium::common
