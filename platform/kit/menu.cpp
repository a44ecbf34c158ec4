// platform/kit/menu.cpp: drawing and running pull-down menus.
#include "platform/kit/menu.h"

#include <algorithm>

namespace lettrium::kit {

// Runs a menu of items that can each open a submenu of the same class. The caller adds the items
// first and then calls Process, which loops: draw the items, wait for an event, then move current_
// or hand the item to Choose. Choose runs a submenu's own Process inside the parent's and copies
// the key chosen there into the parent's selectedKey_, so a choice at any depth climbs to the top
// caller. Moves go through Step, which skips disabled items and wraps.
Menu::Menu(Rect client, const WindowColours& colours, Orientation orientation)
    : RawWindow(client, colours, true), orientation_(orientation), commands_(CommandProcessor::DialogTable()) {
  commands_.AddKey(key::kTab, cmd::kDown);
  commands_.AddKey(key::kShiftTab, cmd::kUp);
}

// The index counts from 0 in the caption's text: "Save" with hotIndex 2 is rebuilt as "Sa&ve". An
// index past the end of the text leaves the item without a hot letter.
int Menu::AddItem(std::string_view caption, int row, int col, int itemKey, int helpTopic, int hotIndex) {
  Item item{Caption(caption), row, col, itemKey, helpTopic, true, nullptr};
  if (hotIndex >= 0 && item.caption.HotIndex() < 0) {
    std::string marked(item.caption.Text());
    if (hotIndex < static_cast<int>(marked.size())) marked.insert(static_cast<std::size_t>(hotIndex), 1, '&');
    item.caption = Caption(marked);
  }
  items_.push_back(std::move(item));
  return ItemCount() - 1;
}

void Menu::AddSeparator(int row, const ColourPair& pair) {
  const int width = FrameRect().Width();
  AddFrameText(row + 1, 1, "\xC3" + std::string(static_cast<std::size_t>(width - 2), '\xC4') + "\xB4", pair);
}

// A bad index throws std::out_of_range. The reference stays good while more items are added, since
// the item holds a pointer to the submenu, but a second call for the same item destroys the first
// submenu.
Menu& Menu::AddSubMenu(int index, Rect client) {
  auto sub = std::make_unique<Menu>(client, colours_, Orientation::kVertical);
  Menu& ref = *sub;
  items_.at(static_cast<std::size_t>(index)).sub = std::move(sub);
  return ref;
}

Menu* Menu::SubMenuOf(int index) const {
  return index >= 0 && index < ItemCount() ? items_[static_cast<std::size_t>(index)].sub.get() : nullptr;
}

std::vector<Menu*> Menu::SubMenus() const {
  std::vector<Menu*> out;
  for (const Item& it : items_)
    if (it.sub) out.push_back(it.sub.get());
  return out;
}

// Acts on every item that has this key, but not on the items of submenus.
void Menu::SetEnabled(int itemKey, bool on) {
  for (Item& it : items_)
    if (it.key == itemKey) it.enabled = on;
  // The bar must not rest on a disabled item, so it goes to the next enabled one; when none is
  // enabled, Step gives back the same index.
  if (!items_.empty() && !items_[static_cast<std::size_t>(current_)].enabled) current_ = Step(current_, 1);
  if (IsShown()) DrawItems();
}

void Menu::SetCurrentItem(int index) {
  if (index >= 0 && index < ItemCount() && items_[static_cast<std::size_t>(index)].enabled) current_ = index;
}

void Menu::Draw() {
  RawWindow::Draw();
  DrawItems();
}

void Menu::DrawItems() {
  for (int i = 0; i < ItemCount(); ++i) {
    const Item& it = items_[static_cast<std::size_t>(i)];
    const bool cur = i == current_;
    const WinColour look = !it.enabled ? WinColour::kProItem : cur ? WinColour::kSelItem : WinColour::kText;
    // A vertical menu's bar runs across the client; a horizontal one's covers the caption.
    std::string text = " " + it.caption.Text() + " ";
    if (orientation_ == Orientation::kVertical) {
      // The bar reaches the client's right edge: with a client 20 wide and an item at column 3, 18
      // cells cover columns 3 to 20.
      const int room = ClientWidth() - it.col + 1;
      if (static_cast<int>(text.size()) < room) text.resize(static_cast<std::size_t>(room), ' ');
    }
    const std::uint8_t attr = Pick(colours_[look]);
    WriteClient(it.row, it.col, text, attr);
    if (it.enabled && it.caption.HotIndex() >= 0) {
      // Takes only the foreground from kHighItem and keeps the item's background, so that the bar
      // has no hole at the hot letter: 70h with 1Eh gives 7Eh.
      const std::uint8_t hot = static_cast<std::uint8_t>((attr & 0xF0) | (Pick(colours_[WinColour::kHighItem]) & 0x0F));
      WriteClient(it.row, it.col + 1 + it.caption.HotIndex(), it.caption.Text().substr(it.caption.HotIndex(), 1), hot);
    }
  }
}

int Menu::Step(int from, int dir) const {
  const int n = ItemCount();
  for (int k = 1; k <= n; ++k) {
    // In C++ the remainder of a negative number is negative, hence the second + n: from 0 upwards
    // among 5 items, -1 becomes 4. The last k comes back to `from` itself.
    const int i = ((from + dir * k) % n + n) % n;
    if (items_[static_cast<std::size_t>(i)].enabled) return i;
  }
  return from;
}

int Menu::ItemAt(int col, int row) const {
  const Rect c = Client();
  if (!c.Contains(col, row)) return -1;
  const int r = row - c.top + 1, cc = col - c.left + 1;
  for (int i = 0; i < ItemCount(); ++i) {
    const Item& it = items_[static_cast<std::size_t>(i)];
    // The same widths as in DrawItems, the horizontal 2 being the blanks around the caption;
    // change both together or clicks miss the bar.
    const int width = orientation_ == Orientation::kVertical ? ClientWidth() - it.col + 1
                                                             : static_cast<int>(it.caption.Text().size()) + 2;
    if (r == it.row && cc >= it.col && cc < it.col + width) return i;
  }
  return -1;
}

// A submenu left without a choice gives false, so the parent's loop goes on with this item still
// current.
bool Menu::Choose(int i) {
  Item& it = items_[static_cast<std::size_t>(i)];
  if (!it.enabled) return false;
  current_ = i;
  if (!it.sub) {
    selectedKey_ = it.key;
    return true;
  }
  // Shows the bar on the chosen item before the submenu takes over the input.
  DrawItems();
  const Command c = it.sub->Process();
  it.sub->Erase();
  if (c == cmd::kAccept) {
    selectedKey_ = it.sub->SelectedKey();
    return true;
  }
  return false;
}

Command Menu::Process() {
  if (items_.empty()) return cmd::kQuit;
  if (!items_[static_cast<std::size_t>(current_)].enabled) current_ = Step(current_, 1);
  // The menu is left on the screen when Process returns; erasing it is up to the caller, as Choose
  // does for a submenu.
  if (!IsShown()) Draw();
  const bool vertical = orientation_ == Orientation::kVertical;
  for (;;) {
    DrawItems();
    HideCursor();
    commands_.SetHelpTopic(items_[static_cast<std::size_t>(current_)].helpTopic);
    const CommandEvent ev = commands_.Next();
    switch (ev.command) {
      case cmd::kQuit:
      case cmd::kError:
        return ev.command;
      case cmd::kUp:
      case cmd::kDown:
        if (vertical) current_ = Step(current_, ev.command == cmd::kDown ? 1 : -1);
        break;
      case cmd::kLeft:
      case cmd::kRight:
        if (!vertical) current_ = Step(current_, ev.command == cmd::kRight ? 1 : -1);
        break;
      case cmd::kHome:
        // Starts at the last index so that the first item tried is 0; End starts at 0 and steps
        // back to the last in the same way.
        current_ = Step(-1 + ItemCount(), 1);
        break;
      case cmd::kEnd:
        current_ = Step(0, -1);
        break;
      case cmd::kEnter:
        if (Choose(current_)) return cmd::kAccept;
        break;
      case cmd::kHelp:   // the command processor has called the help procedure
        break;
      case cmd::kMouseSel: {
        const int i = ItemAt(ev.col, ev.row);
        if (i >= 0 && Choose(i)) return cmd::kAccept;
        if (i < 0 && HotSpotAt(ev.col, ev.row) == hot::kClose) return cmd::kQuit;
        break;
      }
      case cmd::kChar:
      case cmd::kHotKey: {
        if (ev.pasted) {   // a paste chooses nothing
          Bell();
          break;
        }
        const char letter = ev.command == cmd::kHotKey ? key::AltLetter(ev.key) : key::CharOf(ev.key);
        for (int i = 0; i < ItemCount(); ++i) {
          const Item& it = items_[static_cast<std::size_t>(i)];
          if (it.enabled && it.caption.Matches(letter)) {
            if (Choose(i)) return cmd::kAccept;
            // Only the first enabled item with the letter is tried, even when its submenu was
            // closed without a choice.
            break;
          }
        }
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace lettrium::kit
