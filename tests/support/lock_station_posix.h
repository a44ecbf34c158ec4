// tests/support/lock_station_posix.h: another station, a process of its own, that takes and
// lets go of a message base's write or read lock when the test tells it to.
#pragma once

#include <string>

namespace lettrium::testing {

class LockingStation {
 public:
  // Starts this test binary again as a station that opens the base (a DOS name, ".DAT" cut off)
  // in network mode. Started() tells whether it opened the base.
  explicit LockingStation(const std::string& base);
  // Lets go of the lock and waits for the station to end.
  ~LockingStation();
  LockingStation(const LockingStation&) = delete;
  LockingStation& operator=(const LockingStation&) = delete;

  bool Started() const { return started_; }
  // Takes the write lock or the read lock (true once it holds it) / lets go of it (true once
  // it has).
  bool Lock();
  bool ReadLock();
  bool Unlock();

 private:
  bool Tell(char command);

  int pid_ = -1;
  int toStation_ = -1, fromStation_ = -1;
  bool started_ = false;
};

}  // namespace lettrium::testing
