// platform/kit/pick_list.h: a scrolling list of items to pick from, one or many.
//
// Items are counted from 1; their texts come from ItemText, which a derived list replaces to
// show its own data (the default serves texts given with SetItems). The list shows as many
// items as it has rows, scrolling to keep the current one in view. Up, Down, PgUp, PgDn,
// Home and End move; a typed letter moves to the next item whose text starts with it (either
// case, wrapping); Enter or a click on the current item accepts (3), Escape quits (4). In a
// multiple-choice list Space marks or unmarks the current item (a mark before it: 251 unless
// set). F1 calls the help procedure with the list's help topic (PickList's own; a
// PickListControl's is its control topic, which the dialog passes on).
//
// PickList is the list as its own window, run by Process (the drop-down of an entry field);
// PickListControl puts a list among the controls of a dialog. Both draw through PickView.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/colours.h"
#include "platform/kit/command_processor.h"
#include "platform/kit/control.h"
#include "platform/kit/raw_window.h"

namespace lettrium::kit {

// The state of a list and its keys, drawn through a cell writer (row and column from 1).
class PickView {
 public:
  using Writer = std::function<void(int row, int col, std::string_view text, std::uint8_t attr)>;

  PickView(int rows, int width, bool multiple) : rows_(rows), width_(width), multiple_(multiple) {}
  virtual ~PickView() = default;

  virtual std::string ItemText(int item) const;
  // What an empty list shows from its first row, broken at blanks to its width (a list's own
  // word for why it is empty).
  virtual std::string EmptyText() const { return {}; }
  void SetItems(std::vector<std::string> items);
  void SetItemCount(int count);
  int ItemCount() const { return count_; }
  int Current() const { return current_; }
  void SetCurrent(int item);
  int Top() const { return top_; }
  bool Multiple() const { return multiple_; }
  // The character shown before a marked item (251 unless set).
  void SetMarker(char c) { marker_ = c; }
  bool IsMarked(int item) const;
  void SetMarked(int item, bool on);
  void MarkAll(bool on);
  int MarkedCount() const;

  void Draw(const Writer& put, const WindowColours& colours, bool focused) const;
  // A command for the list: kNone when taken and the list goes on, kAccept or kQuit when it
  // ends, kChar/other when the list does not use it (returned as given).
  Command Handle(const CommandEvent& ev, bool& taken);
  // A click on a visible row (from 1); true when it accepts (a click on the current item).
  bool ClickRow(int row);
  int Rows() const { return rows_; }
  int Width() const { return width_; }

 private:
  void Keep();   // keeps the current item in view

  int rows_, width_;
  bool multiple_;
  std::vector<std::string> items_;
  std::vector<bool> marks_;
  int count_ = 0;
  int current_ = 1;
  int top_ = 1;
  char marker_ = '\xFB';
};

class PickList : public RawWindow {
 public:
  PickList(Rect client, const WindowColours& colours, bool multiple);
  PickView& View() { return *view_; }
  // Replaces the view (a derived view with its own ItemText).
  void SetView(std::unique_ptr<PickView> view) { view_ = std::move(view); }
  void Draw() override;
  // Runs the list until accept (3), quit (4) or error (5); returns that command.
  Command Process();
  CommandProcessor& Commands() { return commands_; }
  // Moves the list to new client corners of the same size.
  void MoveTo(int left, int top);
  // The topic F1 asks the help procedure for while the list runs (0: none).
  void SetHelpTopic(int topic) { helpTopic_ = topic; }
  int HelpTopic() const { return helpTopic_; }

 private:
  std::unique_ptr<PickView> view_;
  CommandProcessor commands_;
  int helpTopic_ = 0;
};

class PickListControl final : public Control {
 public:
  // The list at (row, col) of the dialog, rows by width cells.
  PickListControl(int row, int col, std::unique_ptr<PickView> view);
  PickView& View() { return *view_; }
  // Enter on the list: the hook may act on the current item and take the key (true), else
  // Enter goes to the dialog. The move hook runs after every command the list took.
  void SetEnterHook(std::function<bool(PickView&)> hook) { enterHook_ = std::move(hook); }
  void SetMoveHook(std::function<void(PickView&)> hook) { moveHook_ = std::move(hook); }
  // A vertical scroll bar in the column right of the list: arrows at its ends (a click moves
  // one item), the slider at the current item's place.
  void SetScrollBar(bool on) { scrollBar_ = on; }
  // A frame one cell outside the list, its right edge in the scroll bar's column (the bar, when
  // there is one, stands on it): the top and left edges and the bottom-left corner in `lit`,
  // the rest in `shade`, a frame that looks raised as the program's windows do. A prompt meant
  // to stand on the frame's top line is added after the list, so that it is drawn over it.
  void SetFrame(const FrameChars& chars, const ColourPair& lit, const ColourPair& shade);
  void Draw(Dialog& dlg, bool current) const override;
  Offer Handle(Dialog& dlg, const CommandEvent& ev) override;
  Offer Click(Dialog& dlg, int row, int col) override;
  Rect Bounds() const override;
  bool CursorAt(int& row, int& col) const override;

 private:
  std::unique_ptr<PickView> view_;
  std::function<bool(PickView&)> enterHook_;
  std::function<void(PickView&)> moveHook_;
  bool scrollBar_ = false;
  bool framed_ = false;
  FrameChars frameChars_;
  ColourPair lit_, shade_;
};

}  // namespace lettrium::kit
