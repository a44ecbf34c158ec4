// End to end: the real program in a terminal of 80 x 25 (tmux), driven as a new user drives it:
// the first start makes the settings, a new message base is created from the main menu, a
// packet of the packet maker is imported, and then the sort and the searches run. The counts
// the program shows are checked against the maker's plain-text copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kit/text_search.h"
#include "tests/app/search/search_fixture.h"
#include "platform/dos/dos.h"
#include "tests/support/lock_station_posix.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tmux_session.h"

namespace lettrium::app::test {
namespace {

namespace fs = std::filesystem;
using lettrium::testing::ShellQuote;
using lettrium::testing::TmuxSession;

constexpr int kMessages = 60;

class SearchTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(dir_.Ok());
    const std::string make = std::string(QWKMAKE) + " --seed 5 --messages " + std::to_string(kMessages) +
                             " --text " + ShellQuote((dir_.Path() / "MAIL.TXT").string()) + " " +
                             ShellQuote((dir_.Path() / "MAIL.QWK").string());
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    ReadMakerCopy((dir_.Path() / "MAIL.TXT").string(), bbs_, copy_);
    ASSERT_EQ(copy_.size(), static_cast<std::size_t>(kMessages));
  }
  void TearDown() override { session_.reset(); }

  // Starts the program in the scratch directory (drive C:, also the program directory; the
  // program and its help file on D:).
  void Start(const std::string& args = "") {
    session_.reset();
    const std::string run = "cd " + ShellQuote(dir_.Path().string()) +
                            " && echo $$ > pid && exec env LANG=C.UTF-8 LC_ALL=C.UTF-8 LETTRIUM_DRIVES=" +
                            ShellQuote("C=" + dir_.Path().string() + ";D=" + fs::path(LETTRIUM_PROGRAM).parent_path().string()) +
                            " 'LETTRIUM=C:\\' " + ShellQuote(LETTRIUM_PROGRAM) +
                            (args.empty() ? "" : " " + args);
    session_ = std::make_unique<TmuxSession>("sh -c " + ShellQuote(run + "; exec sleep 120"), 80, 25);
    ASSERT_TRUE(session_->Started());
  }
  TmuxSession& T() { return *session_; }

  // Waits for text, then sends the keys.
  void At(const std::string& text, const std::vector<std::string>& keys) {
    ASSERT_TRUE(T().WaitForText(text)) << "waiting for: " << text << "\n" << T().Capture();
    T().SendKeys(keys);
  }

  // The first start, a new base MAIL.DAT from the main menu, the packet imported into it
  // (`messages`: how many the packet holds).
  void NewUserImports(int messages = kMessages) {
    Start();
    At("could not be found!", {"Enter"});                 // the settings file is made
    At("Archive for QWK Mail Packets", {"Enter"});        // the about box
    At("Create Message Base", {"Enter"});
    ASSERT_TRUE(T().WaitForText("Database Filename:")) << T().Capture();
    T().SendText("MAIL");
    for (int i = 0; i < 12; ++i) T().SendKeys({"Delete"});
    T().SendKeys({"M-k"});
    At("Messages: 0", {"M-i"});
    At("File Import", {"M-f", "Enter"});
    At("Are you sure you want to import", {"y"});
    At("Select Conference(s):", {"M-a", "M-k"});
    At("Import Criteria", {"M-k"});
    ASSERT_TRUE(T().WaitForText(std::to_string(messages) + " records were added to the database.", 120000))
        << T().Capture();
    T().SendKeys({"Enter"});
    std::string grouped = std::to_string(messages);   // the viewer groups thousands
    for (int at = static_cast<int>(grouped.size()) - 3; at > 0; at -= 3) grouped.insert(static_cast<std::size_t>(at), ",");
    shownCount_ = grouped;
    ASSERT_TRUE(T().WaitForText("Messages: " + grouped)) << T().Capture();
  }

  // Ends the run (the terminal goes), changes settings lines of LETTRIUM.INI ("Name=" to the
  // value) and starts again on MAIL.DAT.
  void RestartWith(const std::vector<std::pair<std::string, std::string>>& settings) {
    session_.reset();
    const fs::path ini = dir_.Path() / "LETTRIUM.INI";
    std::string text = lettrium::testing::ReadHostFile(ini);
    for (const auto& [name, value] : settings) {
      const std::size_t at = text.find(name);
      ASSERT_NE(at, std::string::npos) << name;
      text.replace(at, text.find('\r', at) - at, name + value);
    }
    std::ofstream(ini, std::ios::binary) << text;
    StartOnMail();
  }

  // Starts again on MAIL.DAT after a run that did not end on its own (killed, or its terminal
  // gone): such a run may not have closed the base, whose index is then rebuilt.
  void StartOnMail() {
    Start("C:\\MAIL.DAT");
    At("Archive for QWK Mail Packets", {"Enter"});
    ASSERT_TRUE(T().WaitFor([](const std::string& s) {
      return s.find("Rebuild it?") != std::string::npos || s.find("Database: MAIL.DAT") != std::string::npos;
    })) << T().Capture();
    if (T().Capture().find("Rebuild it?") != std::string::npos) T().SendKeys({"y"});
    ASSERT_TRUE(T().WaitForText("Database: MAIL.DAT")) << T().Capture();
  }

  // The names in the scratch directory of result bases (eight hex digits).
  std::vector<std::string> ResultFiles() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_.Path())) {
      const std::string n = e.path().filename().string();
      if (n.size() >= 10 && n[8] == '.' &&
          std::all_of(n.begin(), n.begin() + 8, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        out.push_back(n);
    }
    return out;
  }

  int Count(const std::string& text, bool caseSensitive, long lo = -1, long hi = -1) const {
    int n = 0;
    for (const CopyMsg& m : copy_) {
      const long number = std::strtol(m.number.c_str(), nullptr, 10);
      if (lo >= 0 && (number < lo || number > hi)) continue;
      if (PlainMatch(m, bbs_, text, caseSensitive)) ++n;
    }
    return n;
  }

  // Runs a whole-message search from the viewer; the dialog is left to `fill`.
  void WholeMessageSearch(const std::string& typed) {
    At("Messages: " + shownCount_, {"M-h"});
    At("Select Search Type", {"M-e", "M-k"});
    ASSERT_TRUE(T().WaitForText("Search String.....:")) << T().Capture();
    T().SendText(typed);
  }

  lettrium::testing::ScratchDir dir_;
  std::string bbs_;
  std::vector<CopyMsg> copy_;
  std::unique_ptr<TmuxSession> session_;
  std::string shownCount_ = std::to_string(kMessages);   // the viewer's count of the base
};

TEST_F(SearchTerminal, WholeMessageSearchShowsTheMatchesAndErasesItsBase) {
  NewUserImports();
  // A phrase across a line break, from the copy.
  std::string phrase;
  for (const CopyMsg& m : copy_) {
    const std::size_t br = m.text.find("\r\n");
    if (br == std::string::npos || br == 0 || m.text[br - 1] == ' ' || br + 2 >= m.text.size() ||
        !std::isalpha(static_cast<unsigned char>(m.text[br + 2])))
      continue;
    const std::size_t s = m.text.rfind(' ', br - 1);
    const std::size_t from = s == std::string::npos ? 0 : s + 1;
    const std::string p =
        m.text.substr(from, br - from) + " " + m.text.substr(br + 2, m.text.find_first_of(" \r", br + 2) - br - 2);
    if (!std::all_of(p.begin(), p.end(), [](char ch) { return ch >= ' ' && ch < 0x7F; })) continue;
    phrase = p;
    break;
  }
  ASSERT_FALSE(phrase.empty());
  struct Case {
    std::string typed;       // as the terminal sends it (UTF-8)
    std::string searched;    // as the program stores it (CP437)
    bool caseSensitive;
    std::string shown;       // the search text on the result viewer's bottom line
  } const cases[] = {
      {"\xC3\xBC" "ber", "\x81" "ber", false, "\xC3\x9C" "BER"},   // über, case off: ÜBER
      {"\xC3\x9C" "ber", "\x9A" "ber", true, "\xC3\x9C" "ber"},    // Über, case on
      {phrase, phrase, false, kit::StUpcase(phrase)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const int expected = Count(c.searched, c.caseSensitive);
    ASSERT_GT(expected, 0);
    WholeMessageSearch(c.typed);
    T().SendKeys(c.caseSensitive ? std::vector<std::string>{"M-a", "M-k"} : std::vector<std::string>{"M-k"});
    At(" Search Results ", {"Enter"});   // the first match
    ASSERT_TRUE(T().WaitForText("Search For: " + c.shown)) << T().Capture();
    EXPECT_TRUE(T().WaitForText("Total: " + std::to_string(expected) + " ")) << T().Capture();
    EXPECT_FALSE(ResultFiles().empty());
    T().SendKeys({"M-q"});
    ASSERT_TRUE(T().WaitForText("Database: MAIL.DAT")) << T().Capture();
    EXPECT_TRUE(ResultFiles().empty());
  }

  // A message-number range: the middle of the numbers.
  std::vector<long> numbers;
  for (const CopyMsg& m : copy_) numbers.push_back(std::strtol(m.number.c_str(), nullptr, 10));
  std::sort(numbers.begin(), numbers.end());
  const long lo = numbers[numbers.size() / 4], hi = numbers[numbers.size() / 2];
  WholeMessageSearch("the");
  T().SendKeys({"M-l", "M-t"});
  T().SendText(std::to_string(lo));
  for (int i = 0; i < 10; ++i) T().SendKeys({"Delete"});
  T().SendKeys({"M-e"});
  T().SendText(std::to_string(hi));
  for (int i = 0; i < 10; ++i) T().SendKeys({"Delete"});
  T().SendKeys({"M-k"});
  At(" Search Results ", {"Escape"});   // left without a choice: the first match
  EXPECT_TRUE(T().WaitForText("Total: " + std::to_string(Count("the", false, lo, hi)) + " ")) << T().Capture();
  T().SendKeys({"M-q"});

  // No match, a blank text, then F1 and Escape.
  WholeMessageSearch("no such words here");
  T().SendKeys({"M-k"});
  At("No records were found with the specified string.", {"Enter"});
  WholeMessageSearch("");
  T().SendKeys({"M-k"});
  At("Search String cannot be blank!", {"Enter"});
  T().SendKeys({"F1"});
  At("Lettrium reads every message", {"Escape"});
  T().SendKeys({"Escape"});
  ASSERT_TRUE(T().WaitForText("Database: MAIL.DAT")) << T().Capture();
  EXPECT_TRUE(ResultFiles().empty());
}

TEST_F(SearchTerminal, SortAndFieldSearchesMoveTheViewer) {
  NewUserImports();
  // Sort by sender: First shows the sender that sorts first.
  std::vector<std::string> senders;
  for (const CopyMsg& m : copy_) senders.push_back(m.from);   // shown as typed: plain ASCII here
  std::sort(senders.begin(), senders.end(), [](const std::string& a, const std::string& b) {
    return kit::StUpcase(a) < kit::StUpcase(b);
  });
  At("Messages: " + std::to_string(kMessages), {"M-t"});
  At(" Sorting Field ", {"M-m", "M-k"});
  // The sort marker stands before the field sorted by.
  ASSERT_TRUE(T().WaitForText("From....:\xE2\x99\xA6[" + senders.front())) << T().Capture();

  // One field: subjects beginning with "re"; the row chosen becomes the viewer's message.
  At("Database: MAIL.DAT", {"M-h"});
  At("Select Search Type", {"M-o", "M-k"});
  ASSERT_TRUE(T().WaitForText("Search String:")) << T().Capture();
  T().SendText("re");
  T().SendKeys({"M-j", "M-k"});
  At(" Search Results ", {"Enter"});
  ASSERT_TRUE(T().WaitFor([](const std::string& s) {
    return s.find("Subject.: [Re:") != std::string::npos || s.find("Subject.: [RE:") != std::string::npos ||
           s.find("Subject.: [re") != std::string::npos;
  })) << T().Capture();

  // A range that holds nothing, then swapped ends: the message box, the viewer unchanged.
  const std::string before = T().Capture();
  At("Database: MAIL.DAT", {"M-h"});
  At("Select Search Type", {"M-r", "M-k"});
  ASSERT_TRUE(T().WaitForText("Starting String:")) << T().Capture();
  T().SendText("c");
  T().SendKeys({"Tab"});
  T().SendText("a");
  T().SendKeys({"M-m", "M-k"});
  At("No records found in search range.", {"Enter"});
  ASSERT_TRUE(T().WaitForText("Database: MAIL.DAT")) << T().Capture();
  EXPECT_EQ(T().Capture(), before);
}

TEST_F(SearchTerminal, WhatAKilledSearchLeftIsErasedByTheNextOne) {
  NewUserImports();
  WholeMessageSearch("the");
  T().SendKeys({"M-k"});
  At(" Search Results ", {"Enter"});
  ASSERT_TRUE(T().WaitForText("Search For: THE")) << T().Capture();
  const std::vector<std::string> left = ResultFiles();
  ASSERT_FALSE(left.empty());
  const std::string pid = lettrium::testing::ReadHostFile(dir_.Path() / "pid");
  ASSERT_FALSE(pid.empty());
  ASSERT_EQ(std::system(("kill -9 " + pid).c_str()), 0);
  session_.reset();
  EXPECT_EQ(ResultFiles(), left);

  StartOnMail();
  WholeMessageSearch("tagline");
  T().SendKeys({"M-k"});
  At(" Search Results ", {"Escape"});
  ASSERT_TRUE(T().WaitForText("Search For: TAGLINE")) << T().Capture();
  for (const std::string& f : left) EXPECT_FALSE(fs::exists(dir_.Path() / f)) << f;
  T().SendKeys({"M-q"});
  ASSERT_TRUE(T().WaitForText("Database: MAIL.DAT")) << T().Capture();
  EXPECT_TRUE(ResultFiles().empty());
}

// On a shared base with FastSearch, another station (a process of its own) holding the write
// lock: the search asks; No leaves the viewer as it was and no result base, Yes once the station
// has let go shows every match.
TEST_F(SearchTerminal, FastSearchOnABaseAnotherStationHoldsAsksFirst) {
  NewUserImports();
  RestartWith({{"FastSearch=", "TRUE"}, {"NetworkType=", "MSNET"}});
  std::string dosBase;
  ASSERT_EQ(dos::HostPathToDos((dir_.Path() / "MAIL.DAT").string(), dosBase), 0);
  lettrium::testing::LockingStation station(dosBase);
  ASSERT_TRUE(station.Started());
  const int expected = Count("the", false);
  ASSERT_GT(expected, 0);

  // The station takes the lock while the dialog is up (the dialog reads the base for its range).
  WholeMessageSearch("the");
  ASSERT_TRUE(station.Lock());
  T().SendKeys({"M-k"});
  At("A lock prevents the operation.  Try operation again?", {"M-n"});
  ASSERT_TRUE(station.Unlock());
  At("Too Many Retries", {"Enter"});
  ASSERT_TRUE(T().WaitFor([](const std::string& s) {
    return s.find("Try operation again?") == std::string::npos && s.find("Too Many Retries") == std::string::npos &&
           s.find("Messages: 60") != std::string::npos;
  })) << T().Capture();
  EXPECT_EQ(T().Capture().find("No records were found"), std::string::npos);
  EXPECT_TRUE(ResultFiles().empty());

  WholeMessageSearch("the");
  ASSERT_TRUE(station.Lock());
  T().SendKeys({"M-k"});
  ASSERT_TRUE(T().WaitForText("Try operation again?")) << T().Capture();
  ASSERT_TRUE(station.Unlock());
  T().SendKeys({"M-y"});
  At(" Search Results ", {"Enter"});
  ASSERT_TRUE(T().WaitForText("Search For: THE")) << T().Capture();
  EXPECT_TRUE(T().WaitForText("Total: " + std::to_string(expected) + " ")) << T().Capture();
  T().SendKeys({"M-q"});
  ASSERT_TRUE(T().WaitForText("Database: MAIL.DAT")) << T().Capture();
  EXPECT_TRUE(ResultFiles().empty());
}

// Escape in the middle of a long search: the loop ends, the matches found so far are shown (some,
// not all), and the result base goes afterwards.
TEST_F(SearchTerminal, EscapeInTheMiddleOfALongSearchShowsTheMatchesSoFar) {
  constexpr int kMany = 30000;
  const std::string make = std::string(QWKMAKE) + " --seed 6 --messages " + std::to_string(kMany) + " " +
                           ShellQuote((dir_.Path() / "MAIL.QWK").string());
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  NewUserImports(kMany);
  // Nearly every message holds an "e", and each is copied. The search is over sooner than the
  // pane can be watched for its window, so Escape is typed with the O&k: it waits until the
  // progress window reads the keyboard.
  WholeMessageSearch("e");
  T().SendKeys({"M-k", "Escape"});
  ASSERT_TRUE(T().WaitForText(" Search Results ", 60000)) << T().Capture();
  T().SendKeys({"Enter"});
  ASSERT_TRUE(T().WaitForText("Search For: E")) << T().Capture();
  const std::string shown = T().Capture();
  const std::size_t at = shown.find("Total: ");
  ASSERT_NE(at, std::string::npos) << shown;
  const long total = std::strtol(shown.c_str() + at + 7, nullptr, 10);
  EXPECT_GT(total, 0) << shown;
  EXPECT_LT(total, kMany) << shown;
  EXPECT_FALSE(ResultFiles().empty());
  T().SendKeys({"M-q"});
  ASSERT_TRUE(T().WaitForText("Database: MAIL.DAT")) << T().Capture();
  EXPECT_TRUE(ResultFiles().empty());
}

}  // namespace
}  // namespace lettrium::app::test
