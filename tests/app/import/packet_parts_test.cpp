// tests/app/import/packet_parts_test.cpp: the parts of a packet as the import reads them, on
// hand-made bytes: CONTROL.DAT, the offered conferences, the header fields, one message's text
// and the criteria.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/import/conference_select.h"
#include "app/state/program_state.h"
#include "app/import/qwk_import.h"
#include "platform/dos/dos.h"
#include "platform/kit/date_time.h"
#include "tests/support/scratch_dir.h"

namespace lettrium::app::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns the collection into plain pairs, in its own order, so that one comparison checks numbers,
// names and sequence.
std::vector<std::pair<int, std::string>> Entries(const ConferenceCollection& c) {
  std::vector<std::pair<int, std::string>> out;
  for (std::size_t i = 0; i < c.Count(); ++i) out.emplace_back(c.At(i).number, std::string(c.At(i).name.View()));
  return out;
}

TEST(ControlFile, LinesConferencesAndTheirOrder) {
  using E = std::vector<std::pair<int, std::string>>;
  const std::string head = "My BBS\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n";
  const struct Case {
    const char* what;
    std::string bytes;
    bool list;
    E entries;   // in collection order: by name, then number
    // The highest conference number in the list, or 0 when there is no list. It need not belong to
    // the last entry: in the first case it is Apple's 100.
    int maxConf;
  } kCases[] = {
      {"line 11 holds 2: three pairs, later lines ignored",
       head + "2\r\n10\r\nZebra\r\n100\r\nApple\r\n7\r\nMiddle\r\n8\r\nIgnored\r\n", true,
       {{100, "Apple"}, {7, "Middle"}, {10, "Zebra"}}, 100},
      {"LF line ends", "My BBS\n2\n3\n4\n5\n6\n7\n8\n9\n10\n1\n1\nOne\n2\nTwo\n", true, {{1, "One"}, {2, "Two"}}, 2},
      {"CR line ends", "My BBS\r2\r3\r4\r5\r6\r7\r8\r9\r10\r0\r300\rHigh\r", true, {{300, "High"}}, 300},
      {"equal names and names equal in 13 characters all stay, cut to 13",
       head + "4\r\n2\r\nChat\r\n300\r\nChat\r\n3\r\nCHAT\r\n7\r\nProgramming Languages\r\n12\r\nProgramming Lounge\r\n",
       true, {{3, "CHAT"}, {2, "Chat"}, {300, "Chat"}, {7, "Programming L"}, {12, "Programming L"}}, 300},
      {"a number line that is no number passes its name over",
       head + "2\r\n1\r\nOne\r\nabc\r\nSkipped\r\n3\r\nThree\r\n", true, {{1, "One"}, {3, "Three"}}, 3},
      {"blanks and control codes around lines are trimmed", head + "  0 \t\r\n  42\r\n\t Answers  \r\n", true,
       {{42, "Answers"}}, 42},
      {"line 11 no number: no list", head + "many\r\n1\r\nOne\r\n", false, {}, 0},
      {"too few lines: no list", "My BBS\r\n2\r\n3\r\n", false, {}, 0},
      {"empty file", "", false, {}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string bbs;
    ConferenceCollection list;
    // The start value of 99 is no case's expected result, so a parse that leaves the variable
    // alone is noticed, also when there is no list.
    std::uint16_t maxConf = 99;
    EXPECT_EQ(ParseControlFile(c.bytes, bbs, list, maxConf), c.list);
    // The name is expected whenever there is a first line, even if the file is too short to hold a
    // list.
    EXPECT_EQ(bbs, c.bytes.empty() ? "" : "My BBS");
    EXPECT_EQ(Entries(list), c.entries);
    EXPECT_EQ(maxConf, c.maxConf);
  }
}

// ScanIndexFiles is given no path, so the fixture makes its scratch directory the current DOS
// directory and drive before the files are looked for.
class Offered : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.Ok());
    ASSERT_EQ(dos::HostPathToDos(scratch_.Path().string(), dir_), dos::kErrNone);
    ASSERT_EQ(dos::ChangeDir(dir_), dos::kErrNone);
    dos::SetCurrentDrive(static_cast<std::uint8_t>(dir_[0] - 'A'));
  }
  void Write(const std::string& name, const Bytes& b) {
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the scan. Binary mode keeps the bytes as given.
    std::ofstream(scratch_ / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                           static_cast<std::streamsize>(b.size()));
  }
  lettrium::testing::ScratchDir scratch_;
  std::string dir_;
};

// A header of `blocks` blocks (the header included) in conference `conf`, then its text blocks.
Bytes Message(std::uint16_t conf, int blocks, const std::string& text = "") {
  // All bytes start as blanks, so fields that are not set read as empty. There must be at least
  // one block, because the header is written into it and the room for text is the size less one
  // block.
  Bytes m(static_cast<std::size_t>(blocks) * kQwkBlock, ' ');
  std::memcpy(m.data() + 1, "1", 1);
  const std::string count = std::to_string(blocks);
  // The digits go to the left of the count field and the blanks after them stay. Tests that need a
  // wrong count overwrite this field later.
  std::memcpy(m.data() + 116, count.data(), count.size());
  // The conference number is stored low byte first: 0x105 becomes 5 and then 1.
  m[123] = static_cast<std::uint8_t>(conf);
  m[124] = static_cast<std::uint8_t>(conf >> 8);
  // Text that does not fit is cut to the blocks after the header; with one block nothing is
  // copied.
  std::memcpy(m.data() + kQwkBlock, text.data(), std::min(text.size(), m.size() - kQwkBlock));
  return m;
}

Bytes MessageFile(const std::vector<Bytes>& messages) {
  // The blank first block stands before the messages, so with blocks counted from 1 the first
  // message header is in block 2.
  Bytes out(kQwkBlock, ' ');
  for (const Bytes& m : messages) out.insert(out.end(), m.begin(), m.end());
  return out;
}

TEST_F(Offered, IndexFilesNamedByNumberAndConferencesWithMessages) {
  std::string bbs;
  ConferenceCollection listed;
  std::uint16_t maxConf = 0;
  ASSERT_TRUE(ParseControlFile("B\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n5\r\n0\r\nMain\r\n7\r\nSeven\r\n120\r\n"
                               "Hundred Twenty\r\n10\r\nTen\r\n100\r\nHundred\r\n555\r\nNo Index\r\n",
                               bbs, listed, maxConf));
  // Four of these name a listed conference in three digits: 000, 007, 010 and 120, the last in
  // lower case. PERSONAL is no number, 999 is not listed and 00000 has too many digits.
  for (const char* n : {"000.NDX", "007.NDX", "120.ndx", "010.NDX", "PERSONAL.NDX", "999.NDX", "00000.NDX"}) Write(n, {1});
  // Conference 100 has no index file but messages; 555 neither (not offered).
  Write("MESSAGES.DAT", MessageFile({Message(100, 2, "text"), Message(7, 1)}));
  ConferenceCollection offered;
  // The four conferences with index files and conference 100 make five. Conference 7 has both an
  // index file and a message but appears once.
  EXPECT_EQ(ScanIndexFiles(listed, maxConf, offered), 5u);
  using E = std::vector<std::pair<int, std::string>>;
  // The order is by name, not number, and "Hundred Twenty" is cut to its first 13 characters.
  EXPECT_EQ(Entries(offered), (E{{100, "Hundred"}, {120, "Hundred Twent"}, {0, "Main"}, {7, "Seven"}, {10, "Ten"}}));}

TEST(QwkHeader, FieldsAsTheImportTakesThem) {
  Bytes h(kQwkBlock, ' ');
  const auto put = [&](std::size_t at, const std::string& s) { std::memcpy(h.data() + at, s.data(), s.size()); };
  // The block count: blanks removed, then a signed number; anything else counts as 0.
  const struct {
    const char* field;
    std::int32_t count;
  } kCounts[] = {{"     3", 3}, {"3     ", 3}, {" 1 2  ", 12}, {"-5    ", -5}, {"      ", 0}, {"x1    ", 0}, {"+7    ", 7},
                 {"999999", 999999}};
  for (const auto& c : kCounts) {
    // Each field is exactly six characters, so nothing of the previous case is left behind.
    put(116, c.field);
    EXPECT_EQ(QwkBlockCount(h.data()), c.count) << '"' << c.field << '"';
  }
  // The conference number: a blank high byte above the highest listed number is no high byte.
  h[123] = 5;
  h[124] = ' ';
  EXPECT_EQ(QwkConference(h.data(), 7), 5);
  EXPECT_EQ(QwkConference(h.data(), 0x2005), 0x2005);
  h[124] = 1;
  // Only a blank is dropped: a high byte of 1 counts even though 0x105 is far above 7.
  EXPECT_EQ(QwkConference(h.data(), 7), 0x105);
}

// One message file in memory.
class Source final : public QwkSource {
 public:
  explicit Source(Bytes b) : b_(std::move(b)) {}
  std::uint64_t Size() const override { return b_.size(); }
  // Gives fewer bytes than asked for at the end of the data, and 0 from the end onwards. The
  // offset is tested first, so the subtraction cannot wrap.
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buf, std::size_t n) override {
    if (offset >= b_.size()) return 0;
    const std::size_t k = std::min<std::size_t>(n, b_.size() - offset);
    std::memcpy(buf, b_.data() + offset, k);
    return k;
  }

 private:
  Bytes b_;
};

class ReadMessage : public ::testing::Test {
 protected:
  void SetUp() override {
    // These two are the chosen conferences; a message in any other, such as 9 in the tests below,
    // is skipped.
    conferences_.Insert({3, "Three"});
    conferences_.Insert({0x105, "Big"});
    // One record serves all reads, so after ReadAll it holds what the last read left there. The
    // header test relies on this when it looks at the record's fields.
    rec_ = std::make_unique<MessageRec>();
  }
  // Reads every message of the file: what each read gave, with the record's text.
  struct Got {
    QwkRead read;
    std::uint64_t count;
    std::string text;
  };
  // What CountMatchingMessages finds in a file, without criteria; whether it stopped early.
  std::pair<std::uint32_t, bool> CountAll(QwkSource& source) {
    const ImportCriteriaRec all;
    // The scan gets the fixture's conferences and 0x105, the highest of their numbers, which
    // decides whether a blank high byte counts.
    QwkScan scan{source, conferences_, all, 0x105};
    bool stopped = false;
    const std::uint32_t n = CountMatchingMessages(scan, stopped);
    return {n, stopped};
  }
  std::vector<Got> ReadAll(const Bytes& file, const ImportCriteriaRec& criteria = {}) {
    Source source(file);
    QwkScan scan{source, conferences_, criteria, 0x105};
    std::vector<Got> out;
    // Blocks count from 1, so the last block is included and a header standing there is still
    // read.
    for (std::uint64_t block = 2; block <= scan.Blocks();) {
      std::uint64_t count = 0;
      const QwkRead r = ReadQwkMessage(scan, block, *rec_, count);
      // The text is copied out at once, because the next read reuses the record; for a message
      // that was not accepted it stays empty.
      out.push_back({r, count, r == QwkRead::kAccepted ? std::string(rec_->Text()) : std::string()});
      // A message past the end gives no place to go on from, so the walk stops after noting it.
      if (r == QwkRead::kPastEnd) break;
      // The count must be at least 1 or the loop would not move on; the tests below expect 1 even
      // where the header says 0 or -3.
      block += count;
    }
    return out;
  }
  ConferenceCollection conferences_;
  std::unique_ptr<MessageRec> rec_;
};

TEST_F(ReadMessage, HeaderFieldsIntoTheRecord) {
  Bytes m = Message(0x105, 2, "Hi\xE3");
  const auto put = [&](std::size_t at, const std::string& s) { std::memcpy(m.data() + at, s.data(), s.size()); };
  // The first byte is the status flag, not part of the number, so the record gets "123" without
  // the blanks between them.
  put(0, "-   123");
  put(8, "02-29-00");
  put(16, "23:59");
  put(21, "Bob Smith");
  put(46, "  Ann Lee");
  put(71, "Re: lunch");
  // All eight characters of the field are filled, but the record keeps seven.
  put(108, "12345678");
  const std::vector<Got> got = ReadAll(MessageFile({m}));
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].read, QwkRead::kAccepted);
  const MessageRec& r = *rec_;
  EXPECT_EQ(r.msgNumber.View(), "123");
  EXPECT_EQ(static_cast<std::int32_t>(r.msgDate), kit::DmyToDate(29, 2, 2000));
  EXPECT_EQ(static_cast<std::int32_t>(r.msgTime), 23 * 3600 + 59 * 60);
  EXPECT_EQ(r.msgTo.View(), "Bob Smith");
  EXPECT_EQ(r.msgFrom.View(), "Ann Lee");
  EXPECT_EQ(r.subject.View(), "Re: lunch");
  EXPECT_EQ(r.refNumber.View(), "1234567");
  EXPECT_EQ(static_cast<std::uint16_t>(r.confNumber), 0x105);
  EXPECT_EQ(r.confName.View(), "Big");
  EXPECT_EQ(r.received.View(), "YES");
  // The byte 0xE3 ends a line and becomes CR LF; the blanks that fill up the block after it are
  // dropped.
  EXPECT_EQ(r.Text(), "Hi\r\n");

  // Status flags, references and dates on both sides of the century window.
  const struct {
    // The flags '*' and blank give NO, the other three YES. A reference of 0 or blanks is stored
    // as NONE. Years from 80 belong to the 1900s and up to 79 to the 2000s, so 80 is 1980 and 79
    // is 2079. Month 13 with day 45 is no date and gives -1.
    char flag;
    const char* ref;
    const char* date;
    const char* received;
    const char* refStored;
    std::int32_t day;
  } kCases[] = {
      {'*', "0       ", "01-01-80", "NO", "NONE", kit::DmyToDate(1, 1, 1980)},
      {'#', "        ", "12-31-79", "YES", "NONE", kit::DmyToDate(31, 12, 2079)},
      {'^', "     42 ", "06-15-99", "YES", "42", kit::DmyToDate(15, 6, 1999)},
      {'`', "7       ", "13-45-99", "YES", "7", -1},
      {' ', "0       ", "01-01-00", "NO", "NONE", kit::DmyToDate(1, 1, 2000)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.date);
    m[0] = static_cast<std::uint8_t>(c.flag);
    // Both the reference and the date are eight characters long, so each case fully replaces the
    // one before in the shared message.
    put(108, c.ref);
    put(8, c.date);
    ASSERT_EQ(ReadAll(MessageFile({m}))[0].read, QwkRead::kAccepted);
    EXPECT_EQ(rec_->received.View(), c.received);
    EXPECT_EQ(rec_->refNumber.View(), c.refStored);
    EXPECT_EQ(static_cast<std::int32_t>(rec_->msgDate), c.day);
  }
}

TEST_F(ReadMessage, TextsAndBlockCounts) {
  // A text of 200 blocks keeps 16,384 characters; the next message still reads from its block.
  std::string longText;
  while (longText.size() < 199 * kQwkBlock) longText += "0123456789abcdef";
  Bytes blank = Message(3, 2, "Last line\xE3");
  // The nine letters of "Last line" and the line end take ten bytes, so the blanks begin right
  // after them.
  std::fill(blank.begin() + kQwkBlock + 10, blank.end(), ' ');
  const std::vector<Got> got = ReadAll(MessageFile({
      Message(3, 200, longText),
      blank,                                          // blanks after the text
      Message(3, 3, std::string("A\0B\x1A" "C\xE3\xE3 \xE3", 9)),   // NUL dropped, Ctrl-Z kept
      Message(3, 1),                                  // header only: an empty text
      Message(9, 2, "not chosen"),                    // conference not chosen: skipped whole
      Message(3, 2, std::string(kQwkBlock, ' ')),     // all blank
      Message(3, 1),                                  // a header in the file's last block
  }));
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[0].read, QwkRead::kAccepted);
  EXPECT_EQ(got[0].count, 200u);
  // The text is cut at the limit, with no line end added after it. The count is still 200, which
  // is what takes the walk to the next header.
  EXPECT_EQ(got[0].text, longText.substr(0, kMessageTextMax));
  EXPECT_EQ(got[1].text, "Last line\r\n");
  // The lengths are given because the literals hold bytes such as NUL that would otherwise cut
  // them short. The line ends and the blank at the end of the text shrink to a single CR LF.
  EXPECT_EQ(got[2].text, std::string("AB\x1A" "C\r\n", 6));
  // A message without text blocks still gets one line end, the same as one whose text is all
  // blank.
  EXPECT_EQ(got[3].text, "\r\n");
  EXPECT_EQ(got[4].read, QwkRead::kSkipped);
  // A skipped message reports its full size, so the walk lands on the next header and not in its
  // text.
  EXPECT_EQ(got[4].count, 2u);
  EXPECT_EQ(got[5].text, "\r\n");
  EXPECT_EQ(got[6].read, QwkRead::kAccepted);
  EXPECT_EQ(got[6].count, 1u);

  // Counts below 1 move on by one block; a count past the end ends the scan.
  Bytes zero = Message(3, 1);
  // The message really takes one block, so moving on by one lands on the next header.
  std::memcpy(zero.data() + 116, "0     ", 6);
  Bytes negative = Message(3, 1);
  std::memcpy(negative.data() + 116, "-3    ", 6);
  Bytes pastEnd = Message(3, 2, "x");
  // Two blocks are there but three are claimed, and as the last message it runs one block past the
  // end of the file.
  std::memcpy(pastEnd.data() + 116, "3     ", 6);
  const std::vector<Got> bad = ReadAll(MessageFile({zero, negative, Message(3, 2, "kept"), pastEnd}));
  ASSERT_EQ(bad.size(), 4u);
  EXPECT_EQ(bad[0].read, QwkRead::kSkipped);
  EXPECT_EQ(bad[0].count, 1u);
  EXPECT_EQ(bad[1].read, QwkRead::kSkipped);
  EXPECT_EQ(bad[1].count, 1u);
  EXPECT_EQ(bad[2].text, "kept\r\n");
  EXPECT_EQ(bad[3].read, QwkRead::kPastEnd);
  Source source(MessageFile({zero, Message(3, 2, "kept"), pastEnd}));
  // The count agrees with the reads: the message with count 0 is passed over, one is counted, and
  // the last one ends the scan early.
  EXPECT_EQ(CountAll(source), std::make_pair(1u, true));
}

// Every reader of a message file walks it alike: passed over, stopped at a message past the end
// or at a block that cannot be read; the conference scan lists only what the import would read.
TEST_F(ReadMessage, EveryReaderStopsWhereTheWalkStops) {
  using Step = QwkMessageWalk::Step;
  Bytes zero = Message(3, 1);
  std::memcpy(zero.data() + 116, "0     ", 6);
  Bytes pastEnd = Message(0x105, 2, "x");
  std::memcpy(pastEnd.data() + 116, "9     ", 6);
  // The messages start at blocks 2, 4, 5 and 6. The last claims 9 blocks, which would reach block
  // 14 of a file that has 7.
  const Bytes file = MessageFile({Message(3, 2, "a"), zero, Message(9, 1), pastEnd});
  Source source(file);
  QwkMessageWalk walk(source);
  std::vector<std::pair<Step, std::uint64_t>> steps;   // with the header's block
  for (Step s = walk.Next(); s != Step::kEnd; s = walk.Next()) steps.emplace_back(s, walk.Block());
  EXPECT_EQ(steps, (std::vector<std::pair<Step, std::uint64_t>>{
                       {Step::kMessage, 2}, {Step::kPassedOver, 4}, {Step::kMessage, 5}, {Step::kPastEnd, 6}}));
  // A message past the end leaves the walk at its end, although a block of the file still follows
  // the header.
  EXPECT_TRUE(walk.AtEnd());
  // Conference 0x105 occurs only in the message past the end, so it is not listed. Conference 9
  // is, because this scan is not given the chosen conferences.
  EXPECT_EQ(ScanMessageConferences(source, 0x105), (std::vector<std::uint16_t>{3, 9}));

  // A block that cannot be read ends the walk where it is, as the end of a message file does.
  class ShortRead final : public QwkSource {
   public:
    explicit ShortRead(const Bytes& b) : inner_(b) {}
    // The full size is still reported, so the walk must notice the failure from the read itself
    // and not from the length.
    std::uint64_t Size() const override { return inner_.Size(); }
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buf, std::size_t n) override {
      // Three blocks can be read: the first one and the two of the first message. The next header,
      // in block 4, gives 0 bytes.
      return offset >= 3 * kQwkBlock ? 0 : inner_.ReadAt(offset, buf, n);
    }

   private:
    Source inner_;
  } unreadable(MessageFile({Message(3, 2, "a"), Message(9, 1), Message(3, 1)}));
  QwkMessageWalk cut(unreadable);
  EXPECT_EQ(cut.Next(), Step::kMessage);
  // The failure is reported once; after that the walk gives kEnd, so a loop that waits for kEnd
  // finishes.
  EXPECT_EQ(cut.Next(), Step::kUnreadable);
  EXPECT_EQ(cut.Next(), Step::kEnd);
  // Conference 9 is missing because its header could not be read, and the message behind it is not
  // reached either. The count below likewise stops at 1 and says that it stopped early.
  EXPECT_EQ(ScanMessageConferences(unreadable, 0x105), (std::vector<std::uint16_t>{3}));
  EXPECT_EQ(CountAll(unreadable), std::make_pair(1u, true));
}

TEST(Criteria, WholeNamesWithAndOr) {
  const auto header = [](const std::string& from, const std::string& to) {
    Bytes h(kQwkBlock, ' ');
    // The sender is at 46 and the addressee at 21. Shorter names leave blanks behind them, which
    // the comparison must ignore.
    std::memcpy(h.data() + 46, from.data(), from.size());
    std::memcpy(h.data() + 21, to.data(), to.size());
    return h;
  };
  ImportCriteriaRec c;
  c.importSelected = true;
  c.from1On = c.to1On = true;
  c.from1 = "ANN LEE";
  c.to1 = "BOB";
  // "Ann Leeds" shows that a name must match whole and not just at its start. The last case has
  // Ann Lee as the addressee, where the From name does not count. Letter case and blanks around a
  // name make no difference.
  const struct {
    const char* from;
    const char* to;
    bool andMode, orMode;
  } kCases[] = {
      {"Ann Lee", "Bob", true, true},     {"Ann Lee", "Carl", false, true}, {"Ann Leeds", "Carl", false, false},
      {"Ann Leeds", "bob", false, true},  {"  ann lee  ", "BOB", true, true}, {"Carl", "Ann Lee", false, false},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(std::string(k.from) + " to " + k.to);
    const Bytes h = header(k.from, k.to);
    c.orMode = false;
    EXPECT_EQ(MatchesCriteria(h.data(), c), k.andMode);
    c.orMode = true;
    EXPECT_EQ(MatchesCriteria(h.data(), c), k.orMode);
  }
  // Names of one kind only: any of them will do, also in And mode.
  ImportCriteriaRec from;
  from.importSelected = from.from1On = from.from2On = true;
  from.from1 = "ANN LEE";
  from.from2 = "CARL";
  // The header is a temporary, but it lives until the end of the full expression, so the pointer
  // stays valid during the call.
  EXPECT_TRUE(MatchesCriteria(header("Carl", "x").data(), from));
  // Carl is one of the From names but is the addressee here, so he does not match.
  EXPECT_FALSE(MatchesCriteria(header("Bob", "Carl").data(), from));
  // Criteria left at their defaults accept every message, whatever its names.
  EXPECT_TRUE(MatchesCriteria(header("Bob", "Carl").data(), ImportCriteriaRec{}));
}

}  // namespace
}  // namespace lettrium::app::test
