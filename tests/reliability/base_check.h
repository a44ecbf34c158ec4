// tests/reliability/base_check.h: what a message base holds, and whether its files agree.
//
// Opens the base through the engine (a journal left behind is replayed as at any open) and
// checks: every key's B-tree (order, fill, depth, count), every free chain, one entry per
// record in each of the eleven keys, and for each record of key 1 that it reads back and
// carries all eleven of its keys. The messages found are returned as short texts
// ("conf/number subject|text length"), so a test compares them with what it put in.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace lettrium::reliability {

struct BaseContents {
  bool opened = false;
  std::int16_t openError = 0;      // the engine's code when it could not be opened
  std::string problems;            // "" when the files agree
  std::multiset<std::string> messages;
};

// REQUIRES: the engine has been started.
BaseContents CheckBase(const std::string& dosName);

// The text CheckBase gives a message with these fields.
std::string MessageText(std::uint16_t conf, const std::string& number, const std::string& subject,
                        std::size_t textLength);

}  // namespace lettrium::reliability
