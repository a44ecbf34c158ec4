// tests/reliability/base_check.h: what a message base holds, and whether its files agree.
//
// Opens the base through the engine (a journal left behind is replayed as at any open) and
// checks: every key's B-tree (order, fill, depth, count), every free chain, as many entries
// in each of the eleven keys as key 1 has messages, and for each message of key 1 that it
// reads back and carries all eleven of its keys. The messages found are returned as short texts
// ("conf/number subject|text length"), so a test compares them with what it put in.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace lettrium::reliability {

struct BaseContents {
  bool opened = false;
  std::int16_t openError = 0;      // the engine's code when it could not be opened
  std::string problems;            // "" when the files agree
  std::multiset<std::string> messages;
  std::multiset<std::string> numbers;   // "conf/number" of each message
  std::vector<std::string> keyOrder;    // the same, in key 1 order
};

// REQUIRES: the engine has been started.
BaseContents CheckBase(const std::string& dosName);

// The text CheckBase gives a message with these fields.
std::string MessageText(std::uint16_t conf, const std::string& number, const std::string& subject,
                        std::size_t textLength);

// Ends the run as the program's exit does: the exit chain (the engine closes its fileblocks
// and gives its page pool back), then the run's buffers. A test suite's last step, so that the
// leak check finds nothing; the next suite starts the engine again.
void EndProgram();

// Runs the packet maker with `args` for the packet at hostPath (its text copy beside it, as
// hostPath + ".TXT"); false when it failed.
bool MakePacket(const std::string& hostPath, const std::string& args);
// The "conf/number" of every message of the text copy, in the packet's order (which is the
// order an import of every conference adds them in).
std::vector<std::string> PacketOrder(const std::string& textCopyPath);

// Whether `present` is the first k entries of `order` for some k in [least, most].
bool IsPrefix(const std::multiset<std::string>& present, const std::vector<std::string>& order, std::size_t least,
              std::size_t most);

}  // namespace lettrium::reliability
