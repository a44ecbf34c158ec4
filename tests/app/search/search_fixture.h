// tests/app/search/search_fixture.h: a message base of designed messages in a scratch directory,
// the run's buffers, the engine and a headless screen, for the search tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/message_base.h"
#include "app/message_rec.h"
#include "tests/support/kit_screen.h"
#include "tests/support/scratch_dir.h"

namespace lettrium::app::test {

// One message as a test writes it.
struct Msg {
  std::uint16_t conf;
  std::string number;
  std::string from;
  std::string subject;
  std::string text;
  std::string received = "YES";
  std::string date = "01-15-94";
};

MessageRec MakeRec(const Msg& m);

// The designed base: phrases across line breaks, letter case, CP437 letters, a text of the
// longest length with a match in its last bytes, message numbers in two conferences.
const std::vector<Msg>& DesignedMessages();

class SearchFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The DOS path of a file in the scratch directory.
  std::string Dos(const std::string& name) const { return dosDir_ + name; }
  // A new base named name holding the messages (added in order).
  MessageBasePtr MakeBase(const std::string& name, const std::vector<Msg>& msgs);
  // The message numbers of every record of a base (key 1 order), read through the base.
  static std::multiset<std::string> NumbersIn(MessageBase& base);
  // The host names of the files in the scratch directory.
  std::set<std::string> Files() const;

  testing::KitScreen screen_;
  testing::ScratchDir dir_;
  std::string dosDir_;   // ends in "\"
};

}  // namespace lettrium::app::test
