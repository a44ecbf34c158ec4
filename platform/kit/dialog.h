// platform/kit/dialog.h: the kit's dialog box, a framed window of controls run modally.
//
// Controls are numbered from 0 in the order they were added; Tab and Shift-Tab (commands 32
// and 33) move through the ones that can be entered, wrapping. Process runs the modal loop:
// it draws the dialog when it is not shown, takes commands from the dialog's command
// processor and offers them to the current control, and returns the command that ended the
// loop, which is also LastCommand. The loop ends on:
//   - accept (3), quit (4, Escape), error (5);
//   - a button's command (Enter or Space on it, its hot key, a click on it);
//   - a click on a frame hot spot the kit does not handle itself: the command is kMouseSel
//     (134) and LastHotSpot tells the code. The kit handles the move bar (7) by dragging the
//     dialog within its move limits and the close spot (10) by ending with quit (4) once the
//     button is released. It handles the resize spot (8) by dragging the lower-right corner
//     and the zoom spot (9) by zooming (see raw_window.h) while the dialog is Resizable: its
//     controls keep their places and the dialog does not shrink below them. A dialog whose
//     layout cannot follow a size change replaces Resizable to return false: a click on
//     either spot then ends the loop with kMouseSel for its caller to decide;
//   - EndProcess called from the per-command hook.
// Before it ends with anything but quit or error, the current control's value is checked
// (see EntryField); a refused value keeps the loop going. Ending with quit or error puts
// the bound variables back as they were when Process was first called.
//
// Enter on a push button chooses it. On another control it moves to the next control in
// select mode (the program's dialogs), else it chooses the default button (accept, 3, when
// there is none). A letter typed outside a text field, and an Alt-letter anywhere, is a hot
// key: a button's hot key chooses it, a prompt's hot key enters its control, a cluster
// item's chooses or toggles that item. F1 calls the help procedure with the current
// control's topic. After every command the per-command hook runs (CommandHook). While a
// control with a key table of its own (OwnCommands, a memo) is current, input is read
// through that table instead of the dialog's.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/cluster.h"
#include "platform/kit/colours.h"
#include "platform/kit/command_processor.h"
#include "platform/kit/control.h"
#include "platform/kit/entry_field.h"
#include "platform/kit/push_button.h"
#include "platform/kit/raw_window.h"

namespace lettrium::kit {

class Dialog : public RawWindow {
 public:
  Dialog(Rect client, const WindowColours& colours, const DialogColours& dialogColours, bool framed);

  // --- building (row and column count inside the dialog from 1) ---
  int Add(std::unique_ptr<Control> control);
  // A text; '&' marks a hot letter that enters control `target` (-1: none).
  int AddText(int row, int col, std::string_view text, int target = -1);
  // A text centred on the row across the dialog's width (from column 1 when it is wider).
  int AddCentredText(int row, std::string_view text);
  int AddButton(int row, int col, int width, std::string_view caption, Command command,
                bool isDefault, int helpTopic = 0);
  // A radio cluster, its prompt at (promptRow, promptCol) when not empty, its items one below
  // the other from (row, col); item i has the value of values[i] (i when values is empty).
  int AddRadioButtons(std::string_view prompt, int promptRow, int promptCol, int row, int col,
                      int width, const std::vector<std::string>& captions, IntBinding value,
                      int helpTopic = 0, const std::vector<int>& values = {});
  int AddCheckBox(int row, int col, int width, std::string_view caption, bool& value, int helpTopic = 0);
  // A text field with its prompt (none when empty); the prompt's hot key enters the field.
  int AddStringField(std::string_view prompt, int promptRow, int promptCol, std::string_view picture,
                     int row, int col, int width, int length, std::string& value, int helpTopic = 0);
  // Any entry field with its prompt; it gets the dialog's field options.
  int AddField(std::string_view prompt, int promptRow, int promptCol, std::unique_ptr<EntryField> field,
               int helpTopic = 0);

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  Control& ControlAt(int index) { return *controls_[index]; }
  const Control& ControlAt(int index) const { return *controls_[index]; }
  int CurrentControl() const { return current_; }
  // Makes a control current (it must be able to be entered); the one left is not checked.
  void SetCurrentControl(int index);
  // Moves the focus to a control, checking the one that is left; false when the index names
  // no control that can be entered, or the control left refused.
  bool EnterControl(int index);
  void SetProtected(int index, bool on);

  // --- options ---
  void SetSelectMode(bool on) { selectMode_ = on; }
  // The options new entry fields get (opt::kKitFieldDefaults at the start).
  void SetFieldDefaults(std::uint32_t options) { fieldDefaults_ = options; }
  std::uint32_t FieldDefaults() const { return fieldDefaults_; }
  const DialogColours& DlgColours() const { return dialogColours_; }
  CommandProcessor& Commands() { return commands_; }

  // --- running ---
  virtual Command Process();
  Command LastCommand() const { return lastCommand_; }
  KeyWord LastKey() const { return lastKey_; }
  // The frame hot spot of the click that ended the loop; kNone after any other command.
  int LastHotSpot() const { return lastHotSpot_; }
  // A command from the key table that ends the loop (as a button's command does).
  void AddExitCommand(Command command) { exitCommands_.push_back(command); }
  // From the per-command hook: ends the loop with this command after the hook returns.
  void EndProcess(Command command) { endWith_ = command; }
  // Draws the window and the controls.
  void Draw() override;
  // Moves or resizes and draws the controls again (on a cleared client when the size changed).
  bool MoveResize(Rect client) override;
  // No smaller than the frame around every control that is not hidden.
  FrameSize MinimumFrame() const override;
  // True: the resize and zoom spots change the dialog's size (see above).
  virtual bool Resizable() const { return true; }
  virtual void DrawControls();
  void DrawControl(int index);

  // --- writing for controls (client coordinates) ---
  void Put(int row, int col, std::string_view text, std::uint8_t attr) { WriteClient(row, col, text, attr); }

 protected:
  // Called after every command of the loop with the command (the hook may call EndProcess,
  // push commands, change controls, or SetLastCommand(kNone) so that a command that would
  // end the loop does not).
  virtual void CommandHook(Command) {}
  // A mouse press inside the dialog that hit no control and no hot spot; a command other than
  // kNone ends the loop with it.
  virtual Command HandleMouse(const CommandEvent&) { return cmd::kNone; }
  void SetLastCommand(Command c) { lastCommand_ = c; }

 private:
  int FirstFocusable() const;
  int NextFocusable(int from, int step) const;
  // Moves the focus, checking the control that is left; false when it refused.
  bool MoveFocus(int to);
  Command DispatchMouse(const CommandEvent& ev);
  Command Dispatch(const CommandEvent& ev);
  Command ApplyOffer(const Offer& o);
  void PlaceCursor();

  DialogColours dialogColours_;
  std::vector<std::unique_ptr<Control>> controls_;
  CommandProcessor commands_;
  int current_ = -1;
  bool selectMode_ = false;
  std::uint32_t fieldDefaults_ = opt::kKitFieldDefaults | opt::kTrimBlanks;
  Command lastCommand_ = cmd::kNone;
  KeyWord lastKey_ = 0;
  int lastHotSpot_ = 0;
  Command endWith_ = cmd::kNone;
  bool snapshotTaken_ = false;
  std::vector<Command> exitCommands_;
};

}  // namespace lettrium::kit
