// platform/kit/push_button.h: a push button of a dialog.
//
// One row of `width` cells: the caption centred, its hot letter in the hot colour, the
// default button in its own colour, the current one in the selected colour. Chosen by Enter
// or Space while current, by its hot key anywhere in the dialog, or by a click inside it;
// that ends the dialog's Process with the button's command.
#pragma once

#include "platform/kit/control.h"

namespace lettrium::kit {

class PushButton final : public Control {
 public:
  PushButton(int row, int col, int width, std::string_view caption, Command command, bool isDefault);
  void Draw(Dialog& dlg, bool current) const override;
  bool IsButton() const override { return true; }
  Command ButtonCommand() const override { return command_; }
  bool IsDefault() const override { return isDefault_; }
  Offer Handle(Dialog& dlg, const CommandEvent& ev) override;
  bool OwnsHotKey(char letter) const override { return caption_.Matches(letter); }
  Offer HotKey(Dialog&, char) override { return Offer{true, command_}; }
  Offer Click(Dialog&, int, int) override { return Offer{true, command_}; }
  const Caption& GetCaption() const { return caption_; }

 private:
  Caption caption_;
  Command command_;
  bool isDefault_;
};

}  // namespace lettrium::kit
