// tests/support/kit_screen.h: a headless screen made active for one test, with a still clock.
//
// Construct one at the top of a test: the kit then draws on it and reads its keys from the
// script (`Script()`); delays (the explode animation) advance the manual clock instead of
// waiting. Rows are read back as UTF-8 text, counted from 1 as the kit counts them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/clock.h"
#include "platform/screen/headless.h"
#include "platform/screen/screen.h"

namespace lettrium::testing {

class KitScreen {
 public:
  explicit KitScreen(int rows = 25, bool colours = true);
  ~KitScreen();
  KitScreen(const KitScreen&) = delete;
  KitScreen& operator=(const KitScreen&) = delete;

  screen::HeadlessBackend& Script() { return backend_; }
  screen::Screen& Screen() { return screen_; }
  // Row (from 1) of the screen buffer as UTF-8, trailing blanks dropped.
  std::string Row(int row) const;
  // n cells from (col, row), counted from 1, as UTF-8 (blanks kept).
  std::string Cells(int col, int row, int n) const;
  // The whole screen, one line per row.
  std::string Text() const;
  bool Contains(std::string_view utf8) const;
  // The attribute of a cell (column and row from 1).
  std::uint8_t Attr(int col, int row) const;
  // Types the text: each character as its key word.
  void Type(std::string_view text) { backend_.PushText(text); }
  void Keys(std::initializer_list<screen::KeyWord> keys) { backend_.PushKeys(keys); }
  // A left click on a cell (column and row from 1).
  void Click(int col, int row) { backend_.PushClick(row - 1, col - 1); }

  // Feeds one step each time the program waits for input with the script empty, and keeps
  // the screen as it was at that moment: Shots()[i] is the screen step i answered. (Boxes
  // drop a key typed ahead when they open, so input for a box must come once it waits.)
  using Step = std::function<void(KitScreen&)>;
  void Steps(std::vector<Step> steps);
  const std::vector<std::string>& Shots() const { return shots_; }
  // Shot i's row (from 1).
  std::string ShotRow(std::size_t shot, int row) const;

 private:
  std::vector<Step> steps_;
  std::size_t nextStep_ = 0;
  std::vector<std::string> shots_;
  screen::HeadlessBackend backend_;
  screen::Screen screen_;
  screen::Screen* previous_;
  rtl::ManualClock clock_;
  rtl::ScopedClock scoped_;
};

}  // namespace lettrium::testing
