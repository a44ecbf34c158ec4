// platform/kit/push_button.cpp: drawing and choosing a push button.
#include "platform/kit/push_button.h"

#include "platform/kit/dialog.h"

namespace lettrium::kit {

PushButton::PushButton(int row, int col, int width, std::string_view caption, Command command, bool isDefault)
    : Control(row, col, width), caption_(caption), command_(command), isDefault_(isDefault) {}

void PushButton::Draw(Dialog& dlg, bool current) const {
  const DialogColours& c = dlg.DlgColours();
  // The order of the tests sets the ranking: a protected button keeps its protected look even
  // while current, and a current default button shows the selected colour.
  const DlgColour look = Has(opt::kProtected) ? DlgColour::kProButton
                         : current            ? DlgColour::kSelButton
                         : isDefault_         ? DlgColour::kDefButton
                                              : DlgColour::kButton;
  const std::string& text = caption_.Text();
  const int len = static_cast<int>(text.size());
  // A 4-letter caption in 10 cells starts after (10 - 4) / 2 = 3 blanks; an odd blank left over
  // falls on the right.
  const int lead = len >= width_ ? 0 : (width_ - len) / 2;
  std::string cells(static_cast<std::size_t>(width_), ' ');
  cells.replace(static_cast<std::size_t>(lead), std::min<std::size_t>(text.size(), cells.size() - lead), text);
  dlg.Put(row_, col_, cells, Pick(c[look]));
  // The hot letter is put over the finished row, keeping the button's background (high four bits)
  // and taking the hot colour's foreground (low four): 0x70 with 0x1E gives 0x7E.
  if (caption_.HotIndex() >= 0 && lead + caption_.HotIndex() < width_ && !Has(opt::kProtected))
    dlg.Put(row_, col_ + lead + caption_.HotIndex(), text.substr(caption_.HotIndex(), 1),
            static_cast<std::uint8_t>((Pick(c[look]) & 0xF0) | (Pick(c[DlgColour::kHotButton]) & 0x0F)));
}

Offer PushButton::Handle(Dialog&, const CommandEvent& ev) {
  if (ev.command == cmd::kEnter || (ev.command == cmd::kChar && key::CharOf(ev.key) == ' '))
    return Offer{true, command_};
  return Offer{};
}

}  // namespace lettrium::kit
