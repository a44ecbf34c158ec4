// tests/reliability/program_driver.cpp
#include "tests/reliability/program_driver.h"

#include <algorithm>

#include "platform/heap/heap.h"
#include "platform/screen/screen.h"

namespace lettrium::reliability {

namespace {

constexpr int kMaxEscapes = 12;
// Every idle call counts toward this, scripted steps included: call 401 still records the screen
// but types nothing.
constexpr int kMaxAnswers = 400;   // boxes answered in one script: then the script runs dry

bool Has(const std::string& s, const char* t) { return s.find(t) != std::string::npos; }

}  // namespace

ProgramDriver::IdleClock::IdleClock(ProgramDriver& driver)
    : driver_(driver), clock_(rtl::CalendarDate{2026, 12, 31, 4}, rtl::TimeOfDay{10, 0, 0, 0}) {}

// A program that waits by sleeping instead of reading keys gets its input here, but only once the
// queued keys are used up, so a step never overtakes the one before it.
void ProgramDriver::IdleClock::SleepMs(std::uint32_t ms) {
  clock_.Advance(ms);
  if (driver_.screen_.Script().Pending() == 0 && driver_.active_) driver_.Idle();
}

ProgramDriver::ProgramDriver(testing::KitScreen& screen) : screen_(screen) {}

// The idle callback holds this driver's address, so it must go before the driver does; the screen
// outlives it.
ProgramDriver::~ProgramDriver() { screen_.Script().SetIdle(nullptr); }

void ProgramDriver::Script(std::vector<Step> steps) {
  steps_ = std::move(steps);
  next_ = 0;
  escapes_ = 0;
  answers_ = 0;
  reports_.clear();
  firstFree_ = 0;
  leastFree_ = heap::MemAvail();
  active_ = true;
  shots_.clear();
  screen_.Script().SetIdle([this](screen::HeadlessBackend&) { Idle(); });
}

// Boxes are matched before the script is consulted, so an unexpected box gets its own answer and
// the next step waits for a later call. Each call gives at most one answer.
void ProgramDriver::Idle() {
  const std::string text = screen_.Text();
  // Must run before the push below, since an empty shots_ marks the first call.
  if (shots_.empty()) firstFree_ = heap::MemAvail();
  leastFree_ = std::min(leastFree_, heap::MemAvail());
  shots_.push_back(text);
  if (++answers_ > kMaxAnswers) return;
  using namespace screen::keys;
  if (Has(text, "Save Changes?")) {
    screen_.Type(reports_.empty() ? "y" : "n");   // after a failure the changes are given up
  } else if (Has(text, "Rebuild it?") || Has(text, "Delete the current message?") ||
             Has(text, "Are you sure you want to import")) {
    screen_.Type("y");
  } else if (Has(text, " Error! ") || Has(text, "Isam Error") || Has(text, "Out Of Memory") || Has(text, "Error # ") ||
             Has(text, "Insufficient")) {
    // A box still showing at the next call is recorded again.
    reports_.push_back(text);
    screen_.Keys({kEnter});
  } else if (Has(text, " Information ")) {
    screen_.Keys({kEnter});
  } else if (next_ < steps_.size()) {
    steps_[next_++](screen_);
  } else if (escapes_++ < kMaxEscapes) {
    // With the script used up, Esc backs out of whatever is open, at most 12 times.
    screen_.Keys({kEsc});
  }
}

bool ProgramDriver::Reported(const std::string& text) const {
  for (const std::string& r : reports_)
    if (r.find(text) != std::string::npos) return true;
  return false;
}

std::string ProgramDriver::Trace() const {
  std::string all;
  for (std::size_t i = 0; i < shots_.size(); ++i) all += "--- screen " + std::to_string(i) + "\n" + shots_[i];
  return all;
}

ProgramDriver::Step ProgramDriver::Keys(std::vector<std::uint16_t> keys) {
  // The keys are captured by copy because the step runs long after this call returns.
  return [keys](testing::KitScreen& s) {
    for (std::uint16_t k : keys) s.Script().PushKey(k);
  };
}

ProgramDriver::Step ProgramDriver::Type(std::string text) {
  return [text](testing::KitScreen& s) { s.Type(text); };
}

}  // namespace lettrium::reliability
