// tests/reliability/program_driver.h: the program's screens driven headless by a script that
// copes with whatever box comes up.
//
// Each time the program waits for input, the driver looks at the screen: a box that reports a
// failure (an error, "Out Of Memory", an engine error) is noted and closed with Enter; an
// information box is closed; the index rebuild question, the delete question and the import's
// confirmation are answered Yes, the "Save Changes?" question Yes until a failure has been
// reported and No after (a save that failed is given up, not tried again and again); otherwise
// the next step of the script is typed. When the script is done, Escape is pressed (bounded,
// so a screen that will not close ends on the headless back end's terminate event, and the
// test sees it as Starved()).
//
// Screens that poll for a key between sleeps (the browser waiting for its refresh) wait as
// well: while the driver lives, the clock is its own, and a sleep with no key pending counts
// as a wait for input.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/clock.h"
#include "tests/support/kit_screen.h"

namespace lettrium::reliability {

class ProgramDriver {
 public:
  using Step = std::function<void(testing::KitScreen&)>;

  explicit ProgramDriver(testing::KitScreen& screen);
  ~ProgramDriver();
  ProgramDriver(const ProgramDriver&) = delete;
  ProgramDriver& operator=(const ProgramDriver&) = delete;

  // Starts a new script (and forgets what the last one saw). Give it with the heap the run
  // is to have, so that LeastFree starts from it.
  void Script(std::vector<Step> steps);

  // The screens of the failure boxes met, in order.
  const std::vector<std::string>& Reports() const { return reports_; }
  // Whether any report holds the text.
  bool Reported(const std::string& text) const;
  // Every screen the program waited on.
  const std::vector<std::string>& Shots() const { return shots_; }
  // Whether the script's steps all went in.
  bool ScriptDone() const { return next_ >= steps_.size(); }
  bool Starved() const { return screen_.Script().Starved(); }
  // The heap free when the program first waited, and the least free at any wait.
  std::size_t FirstFree() const { return firstFree_; }
  // The least heap free at any wait, or when the script was given.
  std::size_t LeastFree() const { return leastFree_; }
  // The shots as one text (for a failure message).
  std::string Trace() const;

  static Step Keys(std::vector<std::uint16_t> keys);
  static Step Type(std::string text);

 private:
  class IdleClock final : public rtl::ClockSource {
   public:
    explicit IdleClock(ProgramDriver& driver);
    std::uint64_t MonotonicMs() override { return clock_.MonotonicMs(); }
    void Now(rtl::CalendarDate& date, rtl::TimeOfDay& time) override { clock_.Now(date, time); }
    void SleepMs(std::uint32_t ms) override;

   private:
    ProgramDriver& driver_;
    rtl::ManualClock clock_;
  };

  void Idle();

  testing::KitScreen& screen_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  int escapes_ = 0;
  int answers_ = 0;
  std::size_t firstFree_ = 0;
  std::size_t leastFree_ = 0;
  bool active_ = false;   // a script was given
  std::vector<std::string> reports_;
  std::vector<std::string> shots_;
  IdleClock clock_{*this};
  rtl::ScopedClock scopedClock_{clock_};
};

}  // namespace lettrium::reliability
