// tests/app/base/station_child.h: another station, as a process of its own, on a message base.
#pragma once

#include <string>

namespace lettrium::app::test {

// Runs this test binary as a station that opens base, finds the message numbered `number` and
// modifies ("modify": keyword "OTHER") or deletes ("delete") it. Its exit status: 0 done.
int RunOtherStation(const std::string& op, const std::string& base, const std::string& number);

}  // namespace lettrium::app::test
