// common/about_box.cpp: building and running the About box.
#include "common/about_box.h"

#include "common/dialog_box.h"
#include "common/raw_windows.h"
#include "platform/kit/video.h"

namespace lettrium::common {

// Rows are laid out by hand from 1 to 13 inside the 14-row box, so a sixth maker's line would land
// on the separator at row 11.
void DlgAboutBox(std::string_view line1, std::string_view line2, std::string_view line3, const ColorSetRec& colours,
                 int delayMs) {
  std::unique_ptr<DlgBox> dlg = DlgInitCentered(14, 40, colours, "", true, delayMs, false, false);
  if (!dlg) return;
  dlg->AddCentredText(1, line1);
  dlg->AddCentredText(2, line2);
  DlgDrawSeparator(*dlg, 3, colours);
  // White on blue; a mono screen takes the caller's own text attribute instead.
  const std::uint8_t blueAttr = kit::MonoScreen() ? colours.window[kit::WinColour::kText].mono : 0x1F;
  auto addBlue = [&](int row, std::string_view text) {
    // The cast is unchecked, so the index must be that of the label just added.
    const int index = dlg->AddCentredText(row, text);
    static_cast<kit::Label&>(dlg->ControlAt(index)).SetAttr(blueAttr);
  };
  addBlue(4, line3);
  addBlue(5, "by");
  for (int i = 0; i < 5; ++i) addBlue(6 + i, kMakerLines[i]);
  DlgDrawSeparator(*dlg, 11, colours);
  dlg->AddButton(13, 17, 8, "O&k", dlgcmd::kAccept, true);
  // The controls are added without testing each one; this single check stops a box that failed
  // from being run.
  if (DlgFailedToCreate(*dlg)) return;
  (void)DlgRun(*dlg);
}

}  // namespace lettrium::common
