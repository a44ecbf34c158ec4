// platform/kit/cluster.cpp: radio clusters and check boxes.
#include "platform/kit/cluster.h"

#include "platform/kit/dialog.h"

namespace lettrium::kit {

// Draws a group of marked items and turns keys, clicks and hot letters into writes through the
// binding. Handle, HotKey and Click find an item and pass its index to Choose, which moves focus_
// and sets the bound value. Draw reads that value afresh each time, so the marks follow the
// variable even when other code changes it. OnEnter brings focus_ back in line with the value.
Cluster::Cluster(Kind kind, int width, IntBinding binding) : Control(0, 0, width), kind_(kind), binding_(std::move(binding)) {}

void Cluster::AddItem(int row, int col, std::string_view caption, int value) {
  if (items_.empty()) MoveTo(row, col);
  items_.push_back(Item{row, col, Caption(caption), value});
}

void Cluster::Draw(Dialog& dlg, bool current) const {
  const DialogColours& c = dlg.DlgColours();
  const int value = binding_.get();
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const Item& it = items_[i];
    const bool on = kind_ == Kind::kRadio ? value == it.value : value != 0;
    // Both marks take four columns, which is the 4 in the hot letter's column and in the hit and
    // bounds sums.
    std::string text = kind_ == Kind::kRadio ? (on ? "(\x07) " : "( ) ") : (on ? "[X] " : "[ ] ");
    text += it.caption.Text();
    // Pads to the width, so the item's colour fills it; a longer text is not cut.
    if (static_cast<int>(text.size()) < width_) text.append(static_cast<std::size_t>(width_) - text.size(), ' ');
    const DlgColour look = Has(opt::kProtected)         ? DlgColour::kProCluster
                           : (current && i == focus_)   ? DlgColour::kSelCluster
                                                        : DlgColour::kCluster;
    dlg.Put(it.row, it.col, text, Pick(c[look]));
    // Redraws the hot letter over the item, keeping the item's background and taking only the
    // foreground from kHotCluster: 0x3F with 0x3E gives 0x3E.
    if (it.caption.HotIndex() >= 0 && !Has(opt::kProtected))
      dlg.Put(it.row, it.col + 4 + it.caption.HotIndex(), it.caption.Text().substr(it.caption.HotIndex(), 1),
              static_cast<std::uint8_t>((Pick(c[look]) & 0xF0) | (Pick(c[DlgColour::kHotCluster]) & 0x0F)));
  }
}

// REQUIRES: index is below the item count. A check box ignores the item's value: any nonzero
// variable becomes 0, and 0 becomes 1.
void Cluster::Choose(std::size_t index) {
  focus_ = index;
  if (kind_ == Kind::kRadio) binding_.set(items_[index].value);
  else binding_.set(binding_.get() != 0 ? 0 : 1);
}

Offer Cluster::Handle(Dialog&, const CommandEvent& ev) {
  if (items_.empty()) return Offer{};
  const bool space = ev.command == cmd::kChar && key::CharOf(ev.key) == ' ';
  if (space || ev.command == cmd::kToggle) {
    // In a radio cluster this matters when the variable matches no item: Space then picks the
    // focused one.
    Choose(focus_);
    return Offer{true, cmd::kNone};
  }
  if (kind_ != Kind::kRadio || items_.size() < 2) return Offer{};
  const bool back = ev.command == cmd::kUp || ev.command == cmd::kLeft;
  const bool ahead = ev.command == cmd::kDown || ev.command == cmd::kRight;
  if (!back && !ahead) return Offer{};
  // At the first or last item the command is not taken: the dialog moves on to another control.
  if (back && focus_ == 0) return Offer{};
  if (ahead && focus_ + 1 == items_.size()) return Offer{};
  Choose(back ? focus_ - 1 : focus_ + 1);
  return Offer{true, cmd::kNone};
}

bool Cluster::OwnsHotKey(char letter) const {
  for (const Item& it : items_)
    if (it.caption.Matches(letter)) return true;
  return false;
}

Offer Cluster::HotKey(Dialog&, char letter) {
  // When two items share a letter, the first one added wins.
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].caption.Matches(letter)) {
      Choose(i);
      return Offer{true, cmd::kNone};
    }
  return Offer{};
}

Rect Cluster::Bounds() const {
  if (items_.empty()) return Control::Bounds();
  Rect b{items_[0].col, items_[0].row, items_[0].col, items_[0].row};
  for (const Item& it : items_) {
    b.left = std::min(b.left, it.col);
    b.top = std::min(b.top, it.row);
    // The right edge is inclusive: at column 5, width 12 and a 10-character caption, the item
    // takes 14 columns and ends at 18.
    b.right = std::max(b.right, it.col + std::max(width_, 4 + static_cast<int>(it.caption.Text().size())) - 1);
    b.bottom = std::max(b.bottom, it.row);
  }
  return b;
}

// Tests each item's own row and columns, so a gap between items inside Bounds is no hit. Click
// repeats this test; keep the two alike.
bool Cluster::HitTest(int row, int col) const {
  for (const Item& it : items_)
    if (row == it.row && col >= it.col && col < it.col + std::max(width_, 4 + static_cast<int>(it.caption.Text().size())))
      return true;
  return false;
}

Offer Cluster::Click(Dialog&, int row, int col) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const Item& it = items_[i];
    if (row == it.row && col >= it.col && col < it.col + std::max(width_, 4 + static_cast<int>(it.caption.Text().size()))) {
      Choose(i);
      return Offer{true, cmd::kNone};
    }
  }
  return Offer{};
}

void Cluster::OnEnter(Dialog&) {
  if (kind_ != Kind::kRadio) return;
  const int value = binding_.get();
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].value == value) focus_ = i;
}

bool Cluster::CursorAt(int& row, int& col) const {
  if (items_.empty()) return false;
  row = items_[focus_].row;
  // One column in, between the brackets, where the mark is drawn.
  col = items_[focus_].col + 1;
  return true;
}

}  // namespace lettrium::kit
