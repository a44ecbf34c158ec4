// tests/app/search/search_fixture.h: a message base of designed messages in a scratch directory,
// the run's buffers, the engine and a headless screen, for the search tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/base/message_base.h"
#include "app/base/message_rec.h"
#include "app/search/message_search.h"
#include "app/viewer/message_viewer.h"
#include "tests/support/kit_screen.h"
#include "tests/support/maker_copy.h"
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

// One message of the packet maker's plain-text copy (qwkmake --text), as an import stores it.
using CopyMsg = lettrium::testing::MakerCopyMsg;
using Found = std::set<std::pair<std::uint16_t, std::string>>;   // conference, message number

// Reads the maker's copy: the BBS name (cut to 25, as stored) and the messages in order.
void ReadMakerCopy(const std::string& hostPath, std::string& bbs, std::vector<CopyMsg>& out);
// Whether the whole-message search must find `text` in the message, by a plain search: the
// text, or the text with one inner blank turned into a line break, in one of the shown fields
// or the message text, both sides upper-cased with the country table when case does not count.
bool PlainMatch(const CopyMsg& m, const std::string& bbs, const std::string& text, bool caseSensitive);

// The searches' caller as the message viewer is one: the matches shown in a viewer of search
// results.
struct ResultsViewer final : SearchCaller {
  void EraseForSearch() override {}
  void ViewSearchResults(MessageBase& results, std::string_view pattern) override {
    RunMessageViewer(results, 1, pattern);
  }
};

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
  // Removes the files of the base `stem`.DAT (its .DAT, .IX and .DIA) from the scratch directory.
  void RemoveBase(const std::string& stem) const;

  testing::KitScreen screen_;
  ResultsViewer viewer_;   // for the searches run without a viewer of their own
  testing::ScratchDir dir_;
  std::string dosDir_;   // ends in "\"
  std::uint8_t networkType_ = 0;   // the engine's network (set before SetUp)
};

}  // namespace lettrium::app::test
