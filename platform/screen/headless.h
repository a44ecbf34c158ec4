// platform/screen/headless.h: the screen back end for tests, without a terminal.
//
// Input is a script of events the test pushes (key words, mouse events, a resize, a terminate
// request), handed out in order. Output is the last frame the screen presented, readable as
// UTF-8 text (CP437 through its Unicode mapping) and as attributes.
//
// When the program waits for input and the script is empty, the idle hook (if any) runs and may
// push more; if the script is still empty, a blocking wait gets a terminate event (so a
// dialog waiting for a key it will never get ends as on SIGTERM, and `Starved()` tells the
// test), and timed or zero waits get nothing. A program that keeps polling an empty script
// gets a terminate event after kStarvedPolls empty polls, so no test hangs.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/screen.h"

namespace lettrium::screen {

class HeadlessBackend final : public Backend {
 public:
  static constexpr int kStarvedPolls = 100000;

  explicit HeadlessBackend(int deviceRows = 50, int deviceColumns = 80, bool colours = true,
                           bool mouse = true);
  HeadlessBackend(const HeadlessBackend&) = delete;
  HeadlessBackend& operator=(const HeadlessBackend&) = delete;

  // ---- Script
  void PushKey(KeyWord key);
  void PushKeys(std::initializer_list<KeyWord> keys);
  // Each character as the key word typed for it (keys::ForChar); the text is CP437.
  void PushText(std::string_view cp437);
  // Bytes as a UTF-8 terminal sends them, decoded as the terminal back end decodes them
  // (InputDecoder: typed characters, control keys, escape sequences, bracketed pastes, whose
  // keys are marked pasted), then a pause; a refused character or sequence rings the bell
  // when the program reaches it.
  void PushInput(std::string_view bytes);
  void PushMouse(const MouseEvent& ev);
  // A left click on a cell: a press and a release.
  void PushClick(int row, int col);
  // The device becomes rows x columns, then a resize event.
  void PushResize(int rows, int columns);
  void PushTerminate();
  std::size_t Pending() const { return script_.size(); }
  // Runs when the program waits for input and the script is empty.
  void SetIdle(std::function<void(HeadlessBackend&)> idle) { idle_ = std::move(idle); }
  // True once the program waited for input after the script ran out.
  bool Starved() const { return starved_; }

  // ---- What was shown (the last frame presented; before any, a blank 25-row screen)
  int FrameRows() const { return frameRows_; }
  Cell CellAt(int row, int col) const;
  // Row as UTF-8 text, trailing blanks dropped.
  std::string RowText(int row) const;
  // Every row, each ended by '\n', trailing blanks dropped.
  std::string Text() const;
  // True when some row holds the UTF-8 text.
  bool Contains(std::string_view utf8) const;
  int CursorRow() const { return cursorRow_; }
  int CursorCol() const { return cursorCol_; }
  CursorShape Cursor() const { return cursorShape_; }
  // Runs after every frame presented, with the back end showing it: a test watches what
  // reached the "terminal" while the program works, between two waits for input.
  void SetPresentHook(std::function<void(const HeadlessBackend&)> hook) { presentHook_ = std::move(hook); }
  // How many frames were presented, and how many cells the last one changed.
  int PresentCount() const { return presents_; }
  int ChangedCells() const { return changed_; }

  // ---- Device settings a test may change
  void SetColours(bool colours) { colours_ = colours; }

  // Backend
  int DeviceRows() const override { return deviceRows_; }
  int DeviceColumns() const override { return deviceColumns_; }
  bool HasColours() const override { return colours_; }
  bool HasMouse() const override { return mouse_; }
  void Present(const Frame& frame) override;
  Event Poll(int timeoutMs) override;
  void Bell() override { ++bells_; }
  // How often the bell was rung.
  int Bells() const { return bells_; }

 private:
  struct Scripted {
    Event event;
    int resizeRows = 0;      // kResize: the new device size
    int resizeColumns = 0;
    int bells = 0;           // rung when the script reaches this entry (no event)
  };

  int deviceRows_;
  int deviceColumns_;
  bool colours_;
  bool mouse_;
  std::deque<Scripted> script_;
  std::function<void(HeadlessBackend&)> idle_;
  std::function<void(const HeadlessBackend&)> presentHook_;
  bool starved_ = false;
  int emptyPolls_ = 0;

  int frameRows_ = 25;
  std::vector<Cell> frame_;
  int cursorRow_ = 0;
  int cursorCol_ = 0;
  CursorShape cursorShape_ = CursorShape::kNormal;
  int presents_ = 0;
  int changed_ = 0;
  int bells_ = 0;
};

}  // namespace lettrium::screen
