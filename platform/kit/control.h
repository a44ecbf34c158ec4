// platform/kit/control.h: what every control of a dialog is, and the hot-key caption.
//
// A control owns its place (client coordinates of its dialog, from 1), its options and its
// help topic, and draws itself from its state whenever the dialog asks. It never reads the
// keyboard: the dialog's command processor turns input into commands, and the dialog offers
// them to the current control (and hot keys and clicks to the control they belong to).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/kit/command_processor.h"
#include "platform/kit/keys.h"
#include "platform/kit/raw_window.h"

namespace lettrium::kit {

class Dialog;

// Control and field option bits.
namespace opt {
inline constexpr std::uint32_t kProtected = 0x0001;     // shown, never entered
inline constexpr std::uint32_t kClearFirst = 0x0020;    // the first character typed clears the field
inline constexpr std::uint32_t kAutoAdvance = 0x0040;   // a full field moves on to the next one
inline constexpr std::uint32_t kInsert = 0x0100;        // typing inserts (else overwrites)
inline constexpr std::uint32_t kKitFieldDefaults = 0x01E0;
inline constexpr std::uint32_t kTrimBlanks = 0x2000;    // a text value is kept without trailing blanks
inline constexpr std::uint32_t kHidden = 0x4000;
inline constexpr std::uint32_t kMultiLine = 0x8000;     // moves within itself on Up and Down
}  // namespace opt

// A caption with its hot letter marked by '&' ("O&k": text "Ok", hot letter 'K').
class Caption {
 public:
  Caption() = default;
  explicit Caption(std::string_view marked);
  const std::string& Text() const { return text_; }
  // Index of the hot letter in Text(), -1 when there is none.
  int HotIndex() const { return hot_; }
  // The hot letter upper-cased, 0 when there is none.
  char HotLetter() const;
  bool Matches(char letter) const;

 private:
  std::string text_;
  int hot_ = -1;
};

// The outcome of offering a command to a control.
struct Offer {
  bool taken = false;          // the control used the command
  Command end = cmd::kNone;    // not kNone: end the dialog's Process with this command
};

class Control {
 public:
  Control(int row, int col, int width) : row_(row), col_(col), width_(width) {}
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  virtual void Draw(Dialog& dlg, bool current) const = 0;
  virtual bool CanFocus() const { return (options_ & (opt::kProtected | opt::kHidden)) == 0; }
  virtual bool IsTextField() const { return false; }
  virtual bool IsButton() const { return false; }
  // The command this control ends the dialog with when chosen (buttons), else kNone.
  virtual Command ButtonCommand() const { return cmd::kNone; }
  virtual bool IsDefault() const { return false; }

  // A command while this control is current.
  virtual Offer Handle(Dialog& dlg, const CommandEvent& ev);
  // The hot letter was pressed (Alt+letter, or the letter outside a text field).
  virtual bool OwnsHotKey(char letter) const;
  virtual Offer HotKey(Dialog& dlg, char letter);
  // A click at client coordinates where HitTest is true.
  virtual Offer Click(Dialog& dlg, int row, int col);
  // The rectangle of client cells the control draws on (its row from its column, Width() wide,
  // unless it says otherwise); HitTest is true inside it unless the control says otherwise.
  virtual Rect Bounds() const { return Rect{col_, row_, col_ + width_ - 1, row_}; }
  virtual bool HitTest(int row, int col) const { return Bounds().Contains(col, row); }

  // The control becomes current / stops being current. OnLeave returns false (and reports
  // through the dialog) when the control's value is not acceptable: it stays current.
  virtual void OnEnter(Dialog&) {}
  virtual bool OnLeave(Dialog&) { return true; }
  // Remembers and puts back the bound value, for a dialog that ends without accepting.
  virtual void Snapshot() {}
  virtual void Restore() {}
  // The cursor position (client coordinates) while current; false: hide the cursor.
  virtual bool CursorAt(int& row, int& col) const;
  // The key table the dialog reads through while this control is current (a memo reads
  // keys the dialog's table does not know); nullptr: the dialog's own.
  virtual CommandProcessor* OwnCommands() { return nullptr; }

  int Row() const { return row_; }
  int Col() const { return col_; }
  int Width() const { return width_; }
  std::uint32_t Options() const { return options_; }
  void SetOptions(std::uint32_t o) { options_ = o; }
  void SetOption(std::uint32_t bits, bool on) { options_ = on ? options_ | bits : options_ & ~bits; }
  bool Has(std::uint32_t bits) const { return (options_ & bits) != 0; }
  int HelpTopic() const { return helpTopic_; }
  void SetHelpTopic(int topic) { helpTopic_ = topic; }
  void MoveTo(int row, int col) { row_ = row; col_ = col; }

 protected:
  int row_, col_, width_;
  std::uint32_t options_ = 0;
  int helpTopic_ = 0;
};

// Plain text, or a prompt whose hot letter moves to another control.
class Label final : public Control {
 public:
  Label(int row, int col, std::string_view marked, int target, bool centred);
  void Draw(Dialog& dlg, bool current) const override;
  bool CanFocus() const override { return false; }
  bool OwnsHotKey(char letter) const override;
  Offer HotKey(Dialog& dlg, char letter) override;
  void SetAttr(std::uint8_t attr) { attr_ = attr; hasAttr_ = true; }
  int Target() const { return target_; }

 private:
  Caption caption_;
  int target_;
  bool centred_;
  std::uint8_t attr_ = 0;
  bool hasAttr_ = false;
};

}  // namespace lettrium::kit
