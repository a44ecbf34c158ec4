// tests/support/kit_screen.cpp: the headless screen fixture of the kit and dialog tests.
#include "tests/support/kit_screen.h"

namespace lettrium::testing {

// Makes its own headless screen current while the object lives and reads the cell buffer back as
// text. Members are built in the order the class declares them, which matters: the screen takes
// the backend, SetCurrent the screen, and the scoped clock the manual clock.
KitScreen::KitScreen(int rows, bool colours)
    : backend_(50, 80, colours, true),
      screen_(backend_),
      previous_(screen::SetCurrent(&screen_)),
      clock_(rtl::CalendarDate{2026, 12, 31, 4}, rtl::TimeOfDay{10, 0, 0, 0}),
      scoped_(clock_) {
  screen_.SetRows(rows);
}

void KitScreen::Steps(std::vector<Step> steps) {
  steps_ = std::move(steps);
  nextStep_ = 0;
  shots_.clear();
  backend_.SetIdle([this](screen::HeadlessBackend&) {
    if (nextStep_ >= steps_.size()) return;
    // The picture comes before the step, so shot i shows what step i answers. Once the steps run
    // out, no more shots are taken.
    shots_.push_back(Text());
    steps_[nextStep_++](*this);
  });
}

std::string KitScreen::ShotRow(std::size_t shot, int row) const {
  if (shot >= shots_.size()) return "(no shot " + std::to_string(shot) + ")";
  const std::string& t = shots_[shot];
  std::size_t a = 0;
  for (int r = 1; r < row; ++r) {
    // Row 3 starts after the second newline; a row past the end gives an empty string.
    a = t.find('\n', a);
    if (a == std::string::npos) return {};
    ++a;
  }
  const std::size_t b = t.find('\n', a);
  return t.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

// Puts back the screen found at construction, so nested fixtures must end in reverse order.
KitScreen::~KitScreen() { screen::SetCurrent(previous_); }

std::string KitScreen::Row(int row) const {
  std::string s;
  for (int col = 0; col < screen::kColumns; ++col) s += static_cast<char>(screen_.At(row - 1, col).ch);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return screen::Cp437ToUtf8(s);
}

std::string KitScreen::Cells(int col, int row, int n) const {
  std::string s;
  for (int c = col; c < col + n; ++c) s += static_cast<char>(screen_.At(row - 1, c - 1).ch);
  return screen::Cp437ToUtf8(s);
}

std::string KitScreen::Text() const {
  std::string all;
  for (int r = 1; r <= screen_.Rows(); ++r) all += Row(r) + "\n";
  return all;
}

bool KitScreen::Contains(std::string_view utf8) const { return Text().find(utf8) != std::string::npos; }

std::uint8_t KitScreen::Attr(int col, int row) const { return screen_.At(row - 1, col - 1).attr; }

}  // namespace lettrium::testing
