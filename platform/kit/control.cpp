// platform/kit/control.cpp: captions, the control defaults and labels.
#include "platform/kit/control.h"

#include "platform/kit/dialog.h"

namespace lettrium::kit {

// Splits a marked caption into its text and hot letter, gives controls their neutral default
// answers, and draws labels and passes on their letters. Dialog::Dispatch asks OwnsHotKey first
// and calls HotKey after a yes; Label::HotKey relies on that order, since it does not check for a
// negative target itself.
Caption::Caption(std::string_view marked) {
  for (std::size_t i = 0; i < marked.size(); ++i) {
    // The first '&' with a character after it is the mark; later ones and a closing one stay as
    // text, so "A&b&c" gives "Ab&c" with hot_ 1.
    if (marked[i] == '&' && i + 1 < marked.size() && hot_ < 0) {
      hot_ = static_cast<int>(text_.size());
      text_ += marked[++i];
      continue;
    }
    text_ += marked[i];
  }
}

char Caption::HotLetter() const { return hot_ < 0 ? '\0' : UpcaseChar(text_[hot_]); }

bool Caption::Matches(char letter) const { return hot_ >= 0 && letter != 0 && UpcaseChar(letter) == HotLetter(); }

Offer Control::Handle(Dialog&, const CommandEvent&) { return Offer{}; }
bool Control::OwnsHotKey(char) const { return false; }
Offer Control::HotKey(Dialog&, char) { return Offer{}; }
Offer Control::Click(Dialog&, int, int) { return Offer{true, cmd::kNone}; }
bool Control::CursorAt(int&, int&) const { return false; }

Label::Label(int row, int col, std::string_view marked, int target, bool centred)
    : Control(row, col, 0), caption_(marked), target_(target), centred_(centred) {
  // Measured on the text without its mark, so the '&' adds no cell to Bounds.
  width_ = static_cast<int>(caption_.Text().size());
}

void Label::Draw(Dialog& dlg, bool) const {
  const std::string& text = caption_.Text();
  int col = col_;
  if (centred_) {
    const int w = dlg.ClientWidth();
    const int len = static_cast<int>(text.size());
    // 40 columns and 10 characters give column 16; text as wide as the client or wider starts at
    // 1.
    col = len >= w ? 1 : (w - len) / 2 + 1;
  }
  const WindowColours& c = dlg.Colours();
  const std::uint8_t attr = hasAttr_ ? attr_ : Pick(target_ >= 0 ? c[WinColour::kPrompt] : c[WinColour::kText]);
  dlg.Put(row_, col, text, attr);
  if (caption_.HotIndex() >= 0 && target_ >= 0)
    dlg.Put(row_, col + caption_.HotIndex(), text.substr(caption_.HotIndex(), 1), Pick(c[WinColour::kHighlight]));
}

bool Label::OwnsHotKey(char letter) const { return target_ >= 0 && caption_.Matches(letter); }

Offer Label::HotKey(Dialog& dlg, char) {
  // The label's letter enters its target. A target that cannot be entered (protected,
  // hidden) leaves the letter to the controls after it: a button may carry it too.
  if (target_ >= dlg.ControlCount() || !dlg.ControlAt(target_).CanFocus()) return Offer{};
  (void)dlg.EnterControl(target_);
  // Taken even if the current control refused to be left, so Dispatch looks no further for the
  // letter.
  return Offer{true, cmd::kNone};
}

}  // namespace lettrium::kit
