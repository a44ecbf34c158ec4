// The message record's bytes, its eleven keys, the number conversion and record equality.
#include "app/base/message_rec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/state/program_state.h"

namespace lettrium::app {
namespace {

// Two digits and a blank per byte, the last one included, so the bytes 01 02 give "01 02 ". Key
// bytes with NULs stay readable in a failure.
std::string Hex(std::string_view s) {
  std::string out;
  char buf[4];
  // Unsigned, because a signed char 0x80 would widen to FFFFFF80 and the four-byte buffer would
  // keep only "FFF" of it.
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

// A view, not a copy: it is valid only while the record lives and shows later changes to it.
const std::uint8_t* Bytes(const MessageRec& r) { return reinterpret_cast<const std::uint8_t*>(&r); }

// A length-prefixed field as stored: the length, the characters, zeros to its width.
std::vector<std::uint8_t> Field(std::string_view s, std::size_t width) {
  // One byte more than the width, for the length byte: Field("1234", 7) is 04 31 32 33 34 00 00
  // 00. The text must not be longer than the width, or the copy below runs past the vector.
  std::vector<std::uint8_t> out(width + 1, 0);
  out[0] = static_cast<std::uint8_t>(s.size());
  std::memcpy(out.data() + 1, s.data(), s.size());
  return out;
}

// Overwrites in place and never grows the target, so offset plus size must stay within it.
void Put(std::vector<std::uint8_t>& at, std::size_t offset, const std::vector<std::uint8_t>& bytes) {
  std::copy(bytes.begin(), bytes.end(), at.begin() + static_cast<std::ptrdiff_t>(offset));
}

TEST(MessageRecord, FixedPartHasTheStoredLayout) {
  auto rec = std::make_unique<MessageRec>();
  // Zeroed first because the comparison covers the unused tail of each string field as well, where
  // Field() expects zeros.
  std::memset(static_cast<void*>(rec.get()), 0, sizeof(MessageRec));
  rec->msgNumber = "1234";
  rec->refNumber = "NONE";
  rec->subject = "Hello";
  rec->msgFrom = "ANN";
  rec->msgTo = "BOB";
  rec->msgDate = -1;
  // Four different bytes, so that a wrong byte order shows: stored low byte first they are 04 03
  // 02 01.
  rec->msgTime = 0x01020304;
  rec->keyword = "KW";
  rec->confName = "MAIN";
  // 258 is 0x0102, stored as 02 01. The sort keys hold the same number high byte first.
  rec->confNumber = 258;
  rec->received = "YES";
  rec->bbsName = "BBS";
  rec->SetText("Hi\r\n");

  // The fixed part ends after the two-byte text length at 178. Each string takes its width plus
  // one, so the number at 4 with width 7 puts the reference at 12. Bytes 0 to 3 are set by nothing
  // here and must stay zero.
  std::vector<std::uint8_t> want(180, 0);
  Put(want, 4, Field("1234", 7));
  Put(want, 12, Field("NONE", 7));
  Put(want, 20, Field("Hello", 25));
  Put(want, 46, Field("ANN", 25));
  Put(want, 72, Field("BOB", 25));
  Put(want, 98, {0xFF, 0xFF, 0xFF, 0xFF});
  Put(want, 102, {0x04, 0x03, 0x02, 0x01});
  Put(want, 106, Field("KW", 25));
  Put(want, 132, Field("MAIN", 13));
  Put(want, 146, {0x02, 0x01});
  Put(want, 148, Field("YES", 3));
  Put(want, 152, Field("BBS", 25));
  Put(want, 178, {5, 0});
  EXPECT_EQ(std::vector<std::uint8_t>(Bytes(*rec), Bytes(*rec) + 180), want);
  EXPECT_EQ(std::string(rec->text, 5), std::string("Hi\r\n\0", 5));
  // The text length counts the closing NUL: four characters make 5, and 180 + 5 = 185.
  EXPECT_EQ(StoredLength(*rec), 185);
  EXPECT_EQ(static_cast<std::int32_t>(rec->msgDate), -1);
  EXPECT_EQ(static_cast<std::uint16_t>(rec->confNumber), 258);
}

TEST(MessageRecord, TextLengthsAtTheLimits) {
  ASSERT_TRUE(AllocateProgramBuffers());
  // Refers into the program buffers, so it is valid only between the allocation above and the
  // release at the end of the test.
  MessageRec& cur = *Program().currentMessage;
  ClearMessageBuffers();
  // An empty text still stores its NUL, hence 1 and not 0.
  EXPECT_EQ(static_cast<std::uint16_t>(cur.textLength), 1);
  EXPECT_EQ(StoredLength(cur), 181);
  EXPECT_EQ(Program().memoText[0], kMemoEnd);

  std::memset(cur.text, 'x', kMessageTextMax);
  cur.text[kMessageTextMax] = '\0';
  // Without an argument it measures the program's current message, the same record as cur.
  SetTextLength();
  EXPECT_EQ(static_cast<std::uint16_t>(cur.textLength), 16385);
  // The longest text: 16384 characters and the NUL make 16385, and the 180 bytes of the fixed part
  // bring it to 16565.
  EXPECT_EQ(StoredLength(cur), 16565);
  // A text area without any NUL is cut to its capacity and given one.
  std::memset(cur.text, 'y', kMessageTextSize);
  SetTextLength();
  EXPECT_EQ(static_cast<std::uint16_t>(cur.textLength), 16385);
  EXPECT_EQ(cur.text[kMessageTextMax], '\0');
  FreeProgramBuffers();
}

struct KeyCase {
  const char* what;
  int key;
  std::string want;   // the key's bytes
};

// Number keys are the 32-bit value with its sign bit flipped, high byte first, so 42 becomes 80 00
// 00 2A. Keys 1 and 2 put the two conference bytes in front. Text keys are the upper-cased field
// without its length byte.
TEST(MessageKeys, EachKeyHasItsEncoding) {
  auto rec = std::make_unique<MessageRec>();
  std::memset(static_cast<void*>(rec.get()), 0, sizeof(MessageRec));
  rec->confNumber = 258;
  rec->msgNumber = "  0042 ";
  rec->refNumber = "NONE";
  rec->confName = "Main";
  rec->subject = "r\x82sum\x82 na\xA4o";   // CP437 e acute and n tilde
  rec->msgFrom = "ann";
  rec->msgTo = "Bob";
  rec->msgDate = 5;
  rec->bbsName = "the bbs";
  rec->keyword = "";
  // Binary keys are built with an explicit length, since a plain literal would end at its first
  // NUL. Keys 0 and 12 lie just outside the valid range 1 to 11 and give an empty key.
  const KeyCase cases[] = {
      {"conference 258 then 42", 1, std::string("\x01\x02\x80\x00\x00\x2A", 6)},
      {"NONE is 0", 2, std::string("\x01\x02\x80\x00\x00\x00", 6)},
      {"number with blanks and zeros", 3, std::string("\x80\x00\x00\x2A", 4)},
      {"reference NONE", 4, std::string("\x80\x00\x00\x00", 4)},
      {"conference name", 5, "MAIN"},
      {"country upper-casing", 6, "R\x90SUM\x90 NA\xA5O"},
      {"from", 7, "ANN"},
      {"to", 8, "BOB"},
      {"date", 9, std::string("\x80\x00\x00\x05", 4)},
      {"bbs", 10, "THE BBS"},
      {"empty keyword", 11, ""},
      {"key 0", 0, ""},
      {"key 12", 12, ""},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(Hex(BuildMessageKey(*rec, c.key)), Hex(c.want)) << c.what;
}

// Flipping the sign bit makes plain byte order agree with numeric order: -5 is FFFFFFFB and
// becomes 7FFFFFFB, just below 80000000 for 0. Text that is no number in range shares the key of
// 0.
TEST(MessageKeys, NumberKeysOrderAsTheirValues) {
  struct Case {
    const char* text;
    std::string want;
  };
  const Case cases[] = {
      {"-5", std::string("\x7F\xFF\xFF\xFB", 4)},   // before the key of 0
      {"0", std::string("\x80\x00\x00\x00", 4)},
      {"NONE", std::string("\x80\x00\x00\x00", 4)},
      {"", std::string("\x80\x00\x00\x00", 4)},
      {"12", std::string("\x80\x00\x00\x0C", 4)},
      {" 012 ", std::string("\x80\x00\x00\x0C", 4)},
      {"$ff", std::string("\x80\x00\x00\xFF", 4)},
      {"0x10", std::string("\x80\x00\x00\x10", 4)},
      {"10h", std::string("\x80\x00\x00\x10", 4)},
      {"2147483647", std::string("\xFF\xFF\xFF\xFF", 4)},
      {"-2147483648", std::string("\x00\x00\x00\x00", 4)},
      {"2147483648", std::string("\x80\x00\x00\x00", 4)},   // out of range: 0
      {"12a", std::string("\x80\x00\x00\x00", 4)},          // not a number: 0
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(NumTextToKey(c.text)), Hex(c.want)) << c.text;
  // std::string compares its characters as unsigned bytes, so 7F sorts before 80. As plain text
  // "9" would sort after "10".
  EXPECT_LT(NumTextToKey("-5"), NumTextToKey("0"));
  EXPECT_LT(NumTextToKey("9"), NumTextToKey("10"));
  EXPECT_LT(LongToKey(-1), LongToKey(0));
  EXPECT_EQ(Hex(WordToKey(258)), "01 02 ");
}

TEST(MessageKeys, WordConversionForSixteenBits) {
  struct Case {
    const char* text;
    bool ok;
    std::uint16_t want;
  };
  // The range is uneven: 65536 is refused, yet -1 is accepted and wraps to 65535.
  const Case cases[] = {{"65535", true, 65535}, {"65536", false, 0}, {" 7 ", true, 7},
                        {"-1", true, 65535},   {"$FFFF", true, 65535}, {"x", false, 0}};
  for (const Case& c : cases) {
    std::uint16_t v = 0;
    EXPECT_EQ(KitStrToWord(c.text, v), c.ok) << c.text;
    // On failure only the returned false is checked, not what is left in v.
    if (c.ok) {
      EXPECT_EQ(v, c.want) << c.text;
    }
  }
}

TEST(MessageKeys, KeyTableAndNames) {
  const auto& defs = MessageKeyDefs();
  // Bytes per key: 6 is a two-byte conference and a four-byte number, 4 a number or date alone, 13
  // and 25 the widths of the string fields.
  const int lengths[] = {6, 6, 4, 4, 13, 25, 25, 25, 4, 25, 25};
  // The table counts from 0 and the keys from 1, so entry i describes key i + 1.
  for (int i = 0; i < kMessageKeyCount; ++i) {
    EXPECT_EQ(defs[static_cast<std::size_t>(i)].keyLength, lengths[i]) << i + 1;
    EXPECT_TRUE(defs[static_cast<std::size_t>(i)].duplicates) << i + 1;
  }
  EXPECT_EQ(KeyName(1), "Conference / Message Number");
  EXPECT_EQ(KeyName(9), "Message Date");
  EXPECT_EQ(KeyName(11), "Keyword");
  EXPECT_EQ(KeyName(0), "");
  EXPECT_EQ(KeyName(12), "");
}

TEST(MessageRecord, EqualRecComparesEveryFieldAndTheTextUpToItsLength) {
  auto a = std::make_unique<MessageRec>();
  std::memset(static_cast<void*>(a.get()), 0, sizeof(MessageRec));
  a->subject = "Subject";
  a->SetText("body");
  struct Case {
    const char* what;
    void (*change)(MessageRec&);
    bool equal;
  };
  // "body" and its NUL fill text[0] to text[4], so a change at text[10] must not count. The
  // keyword case alters the length byte alone, its characters staying zero, and must still be
  // seen.
  const Case cases[] = {
      {"same", [](MessageRec&) {}, true},
      {"subject letter case", [](MessageRec& r) { r.subject = "subject"; }, false},
      {"text past its NUL", [](MessageRec& r) { r.text[10] = 'z'; }, true},
      {"text", [](MessageRec& r) { r.text[0] = 'B'; }, false},
      {"length byte only", [](MessageRec& r) { r.keyword.SetLength(1); }, false},
      {"date", [](MessageRec& r) { r.msgDate = 1; }, false},
      {"conference", [](MessageRec& r) { r.confNumber = 1; }, false},
      {"engine link", [](MessageRec& r) { r.engineLink = 1; }, false},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that changes do not add up.
    auto b = std::make_unique<MessageRec>(*a);
    c.change(*b);
    EXPECT_EQ(EqualRec(*a, *b), c.equal) << c.what;
  }
}

TEST(MessageRecord, DamagedRecordsAreMadeSafe) {
  struct Case {
    const char* what;
    std::size_t stored;
    std::uint16_t textLengthField;
    bool whole;
    std::uint16_t wantTextLength;
  };
  // The stored size limits the text: 200 bytes less the fixed 180 leave 20, whatever the length
  // field claims. With no text bytes stored the result is an empty text of length 1.
  const Case cases[] = {
      {"text without NUL", kMessageRecSize, 16385, true, 16385},
      {"text length larger than stored", 200, 5000, true, 20},
      {"shorter than the fixed part", 100, 7, false, 1},
      {"fixed part only", 180, 3, false, 1},
  };
  for (const Case& c : cases) {
    auto rec = std::make_unique<MessageRec>();
    // Filling with 'A' leaves no NUL anywhere and makes every string's length byte 65, past its
    // field.
    std::memset(static_cast<void*>(rec.get()), 'A', sizeof(MessageRec));
    rec->textLength = c.textLengthField;
    auto* bytes = reinterpret_cast<std::uint8_t*>(rec.get());
    bytes[20] = 200;   // a subject length byte past its field
    EXPECT_EQ(SanitizeMessage(*rec, c.stored), c.whole) << c.what;
    EXPECT_EQ(static_cast<std::uint16_t>(rec->textLength), c.wantTextLength) << c.what;
    // The last counted byte must be the NUL, even where the text had to be cut to make room for
    // it.
    EXPECT_EQ(rec->text[rec->textLength - 1], '\0') << c.what;
    EXPECT_LE(rec->subject.Length(), 25u) << c.what;
    if (c.stored < 180) {
      // Zero rather than the 0x4141 of the fill: a record cut off inside its fixed part keeps none
      // of its conference number.
      EXPECT_EQ(static_cast<std::uint16_t>(rec->confNumber), 0) << c.what;
    }
  }
}

TEST(MessageRecord, OnlyWhatCanBeAMessageRecordPassesTheRebuildsCheck) {
  // A message as the program stores it, then the ways a zeroed or foreign section differs.
  auto rec = std::make_unique<MessageRec>();
  rec->msgNumber = "42";
  rec->subject = "Hello";
  rec->SetText("Line\r\n");
  // Must come before StoredLength, which depends on the text length. Here that is 6 characters and
  // the NUL, 187 bytes in all.
  SetTextLength(*rec);
  const auto length = static_cast<std::int32_t>(StoredLength(*rec));
  struct Case {
    const char* what;
    std::int32_t length;
    std::size_t offset;   // a byte changed, or 0 for none
    std::uint8_t value;
    bool message;
  };
  // Each bad value is just past its limit or clearly over it: 26 for a width of 25, 14 for 13.
  // Offset 179 is the high byte of the text length, so 0x41 turns 7 into 0x4107, or 16647, above
  // 16385.
  const Case cases[] = {
      {"as stored", length, 0, 0, true},
      {"a zeroed section: no bytes", 0, 0, 0, false},
      {"the fixed part alone", 180, 0, 0, false},
      {"longer than a message record", static_cast<std::int32_t>(kMessageRecSize) + 1, 0, 0, false},
      {"a subject length past its field", length, 20, 26, false},
      {"a conference name length past its field", length, 132, 14, false},
      {"a text length past the text area", length, 179, 0x41, false},
      {"no NUL at the end of the text", length, static_cast<std::size_t>(length) - 1, 'x', false},
  };
  for (const Case& c : cases) {
    // One byte larger than a record, so the case that claims an overlong length still stays inside
    // the array.
    auto bytes = std::make_unique<std::array<std::uint8_t, kMessageRecSize + 1>>();
    std::memcpy(bytes->data(), rec.get(), sizeof(MessageRec));
    if (c.offset != 0) (*bytes)[c.offset] = c.value;
    EXPECT_EQ(CouldBeMessage(bytes->data(), c.length), c.message) << c.what;
  }
}

}  // namespace
}  // namespace lettrium::app
