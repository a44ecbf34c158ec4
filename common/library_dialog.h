// common/library_dialog.h: the library's dialog class, its drop-down text field, and the frame
// look that every dialog and message box of the library shares.
//
// DlgBox is the kit's dialog given the library's colours: a drop-down list for its
// DlgEntryField fields (command 254 or a click on the field's button), optional brackets around
// text fields. The message boxes build on this unit; the dialog set-up that reports its failures
// in a message box (common/dialog_box.h) builds on both.
//
// Lifetime: a dialog belongs to the routine that makes it and is destroyed (erased first)
// before that routine returns.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "common/colour_set.h"
#include "common/dialog_run.h"
#include "platform/kit/dialog.h"
#include "platform/kit/pick_list.h"
#include "platform/kit/raw_window.h"

namespace lettrium::common {

class DlgBox;

// A text field with a pick list that drops down under it: command 254 (bound to a key by the
// caller) or a click on the button of three characters right of the field (222, 31, 221)
// opens the list; the chosen item's text goes into the field. The hooks run before the list
// opens and after it closes.
class DlgEntryField final : public kit::EntryField {
 public:
  using Hook = std::function<void(DlgEntryField& field, DlgBox& dlg)>;
  // The list is placed at the dialog's left column + colOffset, top row + rowOffset.
  DlgEntryField(int row, int col, int width, int length, std::string_view picture, std::string& value,
                std::unique_ptr<kit::PickList> list, int colOffset, int rowOffset);
  void Draw(kit::Dialog& dlg, bool current) const override;
  std::string ToText() const override;
  void FromText(const std::string& text) override;
  void Snapshot() override { saved_ = value_; }
  void Restore() override { value_ = saved_; }
  kit::PickList& List() { return *list_; }
  void SetHooks(Hook before, Hook after) { before_ = std::move(before); after_ = std::move(after); }
  // Whether a screen cell is on the field's button.
  bool ButtonHit(const kit::Dialog& dlg, int col, int row) const;

 private:
  friend void DlgRunDropDown(DlgBox& dlg, DlgEntryField& field);
  std::string& value_;
  std::string saved_;
  std::unique_ptr<kit::PickList> list_;
  int colOffset_, rowOffset_;
  Hook before_, after_;
};

class DlgBox : public kit::Dialog {
 public:
  DlgBox(kit::Rect client, const ColorSetRec& colours, bool framed = true);

  const ColorSetRec& Colours() const { return colours_; }
  void SetBrackets(char left, char right) { leftBracket_ = left; rightBracket_ = right; }
  void DrawControls() override;
  // The kit's loop, opening a drop-down list whenever it ends with 254.
  kit::Command Process() override;
  DlgEntryField* DropDownField() const { return dropDownField_; }

 protected:
  kit::Command HandleMouse(const kit::CommandEvent& ev) override;

 private:
  ColorSetRec colours_;
  DlgEntryField* dropDownField_ = nullptr;
  char leftBracket_ = 0;
  char rightBracket_ = 0;
};

// Runs the field's list under it (see DlgEntryField).
void DlgRunDropDown(DlgBox& dlg, DlgEntryField& field);


// The standard frame: single lines, the top and left edges in the frame colour, the bottom and
// right edges in the shade colour.
void DlgDrawStdFrame(kit::RawWindow& w, const ColorSetRec& colours);
// "[ ]" with the ■ two columns into the top frame line, the kit's close spot on the ■.
void DlgAddCloseMark(kit::RawWindow& w, const ColorSetRec& colours);
// The whole top frame line drags the window.
void DlgAddMoveBar(kit::RawWindow& w);

// The text of the box that says a dialog could not be created, for the kit's error number.
std::string DlgCreateErrorText(int error);

}  // namespace lettrium::common
