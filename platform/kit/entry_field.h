// platform/kit/entry_field.h: a one-line entry field edited through a picture mask.
//
// The field edits a text as long as its picture; the picture's mask characters are the
// editable positions, every other character a literal shown as it is. Text pictures:
//   X any character      ! any character, letters upper-cased (country table)
//   9 a digit            # a digit, blank, sign or point
//   A a letter           L a yes/no letter (Y or N, upper-cased)
// A picture of one mask character stands for that character repeated to the field's length.
// Kinds of field derive and replace the mask (date and time pictures), the conversion of
// the value to and from text, and the validation (code and message, reported through the
// dialog's error procedure; the cursor then stays in the field).
//
// Editing: typed characters that fit their position are placed (inserting with the insert
// option, else overwriting) and the cursor moves to the next editable position; Backspace,
// Del, Home, End, Left, Right, Ctrl-Left, Ctrl-Right, Ctrl-Y (clear) and Ins (insert mode) work
// as usual; a field longer than its width scrolls. Once the last position is typed the
// cursor stands after it (shown on the field's last cell) and the view does not move.
#pragma once

#include <cstdint>
#include <string>

#include "platform/kit/control.h"
#include "platform/kit/text_search.h"

namespace lettrium::kit {

struct FieldCheck {
  int code = 0;            // 0: the text is acceptable
  std::string message;
};

class EntryField : public Control {
 public:
  // REQUIRES: length >= 1. width: cells shown (the text scrolls when it is longer).
  EntryField(int row, int col, int width, int length, std::string_view picture);

  void Draw(Dialog& dlg, bool current) const override;
  bool IsTextField() const override { return true; }
  Offer Handle(Dialog& dlg, const CommandEvent& ev) override;
  void OnEnter(Dialog& dlg) override;
  bool OnLeave(Dialog& dlg) override;
  bool CursorAt(int& row, int& col) const override;

  const std::string& Picture() const { return picture_; }
  int Length() const { return static_cast<int>(picture_.size()); }
  // The text being edited (valid while the field is current).
  const std::string& EditText() const { return text_; }
  // Replaces the text being edited (cut or padded to the picture).
  void SetEditText(std::string_view text);
  // The text the bound value gives now.
  std::string Text() const { return ToText(); }

  // --- what a kind of field replaces ---
  virtual bool IsMaskChar(char p) const;
  // Whether c may stand at a position of mask character p; may change c (upper-casing).
  virtual bool Fits(char p, char& c) const;
  // The value as text under the picture (the picture's length).
  virtual std::string ToText() const = 0;
  // Stores the value a text gives. REQUIRES: Validate(text) accepted it.
  virtual void FromText(const std::string& text) = 0;
  virtual FieldCheck Validate(const std::string& text) const;
  // The characters of the value that count, blanks at its end included (for a field without
  // the trim option, whose text keeps them); the whole picture unless a kind says less.
  virtual int ValueLength() const { return Length(); }

 protected:
  // Merges text into the picture: text characters fill the mask positions in order, the
  // literals stay, blanks fill the rest.
  std::string Merge(std::string_view text) const;
  // The characters at the mask positions of a text, in order.
  std::string Strip(std::string_view text) const;

 private:
  int NextPos(int from) const;   // first editable position >= from, or -1
  int PrevPos(int from) const;   // last editable position <= from, or -1
  bool HasLiterals() const;
  void ShiftLeft(int at);
  bool ShiftRight(int at);

  std::string picture_;
  std::string text_;
  int end_ = 0;                  // positions up to the last one typed or given: the text's end
  int cursor_ = 0;
  mutable int scroll_ = 0;
  bool fresh_ = false;           // no key typed since the field was entered
  bool insert_ = false;
};

// A text field bound to a string (at most `length` characters).
class StringField final : public EntryField {
 public:
  StringField(int row, int col, int width, int length, std::string_view picture, std::string& value);
  std::string ToText() const override;
  void FromText(const std::string& text) override;
  int ValueLength() const override;
  void Snapshot() override { saved_ = value_; }
  void Restore() override { value_ = saved_; }

 private:
  std::string& value_;
  std::string saved_;
};

}  // namespace lettrium::kit
