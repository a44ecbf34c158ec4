// platform/kit/cluster.h: radio buttons and check boxes.
//
// A cluster is one control holding items, each at its own place (client coordinates). A
// radio cluster shows "( )" before each caption and "(" 07h ")" before the chosen one; its
// value is the chosen item's value, and moving between its items (Up, Down, Left, Right)
// chooses. A check box is a cluster of one item, "[ ]" or "[X]", toggled by Space, a click
// or its hot key. The bound variable is written as the value changes; the dialog puts it
// back when it ends without accepting.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/kit/control.h"

namespace lettrium::kit {

// Reads and writes the variable a control is bound to.
struct IntBinding {
  std::function<int()> get;
  std::function<void(int)> set;
  template <typename T>
  static IntBinding To(T& var) {
    return IntBinding{[&var] { return static_cast<int>(var); }, [&var](int v) { var = static_cast<T>(v); }};
  }
};

class Cluster final : public Control {
 public:
  enum class Kind { kRadio, kCheck };
  struct Item {
    int row, col;
    Caption caption;
    int value;
  };

  Cluster(Kind kind, int width, IntBinding binding);
  // Adds an item; the cluster's place is its first item's.
  void AddItem(int row, int col, std::string_view caption, int value);

  void Draw(Dialog& dlg, bool current) const override;
  Offer Handle(Dialog& dlg, const CommandEvent& ev) override;
  bool OwnsHotKey(char letter) const override;
  Offer HotKey(Dialog& dlg, char letter) override;
  Offer Click(Dialog& dlg, int row, int col) override;
  Rect Bounds() const override;
  bool HitTest(int row, int col) const override;
  void OnEnter(Dialog&) override;
  void Snapshot() override { saved_ = binding_.get(); }
  void Restore() override { binding_.set(saved_); }
  bool CursorAt(int& row, int& col) const override;

  Kind GetKind() const { return kind_; }
  int Value() const { return binding_.get(); }
  int FocusedItem() const { return focus_; }
  std::size_t ItemCount() const { return items_.size(); }

 private:
  void Choose(std::size_t index);

  Kind kind_;
  IntBinding binding_;
  std::vector<Item> items_;
  std::size_t focus_ = 0;
  int saved_ = 0;
};

}  // namespace lettrium::kit
