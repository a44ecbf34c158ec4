// platform/kit/menu.h: pull-down menus.
//
// A menu is a framed window of items, each at its own row and column of the client, with a
// hot letter (marked by '&' or given by its index), an item key the caller acts on, a help
// topic, and optionally a submenu that opens when the item is chosen. Items can be disabled:
// they are shown dimmed and skipped. Process runs the menu: Up and Down (Left and Right in a
// horizontal menu) move over the enabled items, wrapping; Enter, a hot letter (plain or with
// Alt) or a click chooses; a chosen item with a submenu opens it, and a choice there is the
// menu's choice; Escape closes a submenu, or on the top menu ends Process with quit (4). A
// choice ends Process with select (3) and SelectedKey. The current item stays current between
// calls of Process. F1 calls the help procedure with the current item's topic.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/command_processor.h"
#include "platform/kit/control.h"
#include "platform/kit/raw_window.h"

namespace lettrium::kit {

class Menu : public RawWindow {
 public:
  enum class Orientation { kVertical, kHorizontal };

  Menu(Rect client, const WindowColours& colours, Orientation orientation = Orientation::kVertical);

  // Adds an item; hotIndex >= 0 marks that letter of the caption (a caption with '&' marks its own).
  int AddItem(std::string_view caption, int row, int col, int itemKey, int helpTopic = 0, int hotIndex = -1);
  // A separator line across the client at a row (├──┤ joined to the frame).
  void AddSeparator(int row, const ColourPair& pair);
  // A submenu opened by item `index` (from AddItem); the menu owns it.
  Menu& AddSubMenu(int index, Rect client);
  Menu* SubMenuOf(int index) const;
  std::vector<Menu*> SubMenus() const;

  void SetEnabled(int itemKey, bool on);
  void SetOptions(std::uint32_t options) { options_ = options; }
  std::uint32_t Options() const { return options_; }

  Command Process();
  int SelectedKey() const { return selectedKey_; }
  int CurrentItem() const { return current_; }
  void SetCurrentItem(int index);
  int ItemCount() const { return static_cast<int>(items_.size()); }
  void Draw() override;
  CommandProcessor& Commands() { return commands_; }

 private:
  struct Item {
    Caption caption;
    int row, col, key, helpTopic;
    bool enabled = true;
    std::unique_ptr<Menu> sub;
  };
  void DrawItems();
  int Step(int from, int dir) const;
  int ItemAt(int col, int row) const;   // screen cell; -1 when none
  // Chooses item i: a submenu runs; true when the choice ends Process.
  bool Choose(int i);

  Orientation orientation_;
  std::vector<Item> items_;
  int current_ = 0;
  int selectedKey_ = 0;
  std::uint32_t options_ = 0;
  CommandProcessor commands_;
};

}  // namespace lettrium::kit
