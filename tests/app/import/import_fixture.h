// tests/app/import/import_fixture.h: a program directory with a new base, packets from the
// packet maker, its plain-text copy read back, and the base's messages read out.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/base/message_base.h"
#include "app/base/message_rec.h"
#include "tests/support/kit_screen.h"
#include "tests/support/scratch_dir.h"

namespace lettrium::app::test {

// One message as the maker's text copy says an import stores it.
struct ExpectedMessage {
  std::uint16_t conf = 0;
  std::string confName, number, ref, from, to, subject;
  std::int32_t date = -1, time = -1;
  std::string received, text;
};

struct PacketCopy {
  std::string bbs;
  struct Conf {
    std::uint16_t number;
    std::string name;
    bool index;
  };
  std::vector<Conf> conferences;
  std::vector<ExpectedMessage> messages;
};

// What the base holds, keyed by conference and message number.
using StoredMessages = std::map<std::pair<std::uint16_t, std::string>, MessageRec>;

class ImportFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the packet maker: `args` before the packet's name; the packet's DOS name. The text
  // copy goes to <name>.TXT beside it when text is set.
  std::string MakePacket(const std::string& name, const std::string& args, PacketCopy* text = nullptr);
  // Every message of the open base, read through key 1.
  StoredMessages Stored();
  // Reopens the base and checks that every key holds one entry per message and every message
  // reads: the count.
  std::int32_t ReopenAndCheck();
  // Host names in the program directory that begin with TEMP.
  std::vector<std::string> TempDirs() const;
  std::string Log() const;

  lettrium::testing::ScratchDir scratch_;
  std::string dosDir_;    // the program directory, with a trailing backslash
  std::string baseName_;
  MessageBasePtr base_;
};

// Compares a stored record with what the text copy says, field by field.
void ExpectSame(const MessageRec& got, const ExpectedMessage& want, const std::string& bbs);

}  // namespace lettrium::app::test
