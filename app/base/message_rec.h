// app/base/message_rec.h: one message of a message base, its eleven keys and record equality.
//
// A message is stored as one variable-length record of the record engine: the 180-byte fixed
// part below, then TextLength bytes of text (the NUL included); the rest of the text area is
// never written. Little-endian; strings are length-prefixed (string[n] takes n + 1 bytes).
//
//   off  width  field        type
//     0      4  engineLink   u32          0 while the record is in use (the engine's)
//     4      8  msgNumber    string[7]    the message number as the packet writes it
//    12      8  refNumber    string[7]    the number replied to; "NONE" for none
//    20     26  subject      string[25]
//    46     26  msgFrom      string[25]
//    72     26  msgTo        string[25]
//    98      4  msgDate      i32          day number, 1 January 1600 = 0; -1 not a valid date
//   102      4  msgTime      i32          seconds since midnight; -1 not a valid time
//   106     26  keyword      string[25]   empty after an import
//   132     14  confName     string[13]
//   146      2  confNumber   u16
//   148      4  received     string[3]    "YES" or "NO"
//   152     26  bbsName      string[25]
//   178      2  textLength   u16          bytes of text up to and including its NUL (1..16,385)
//   180  16385  text         chars        lines ended by CR LF, NUL-terminated
//
// The stored length of a record is 180 + textLength. A record read from a file is made safe by
// SanitizeMessage before anything trusts it (a damaged or foreign record can hold length bytes
// above a field's width, a textLength that disagrees with what was stored, or no NUL).
//
// The keys (every key allows duplicates; the length is what the index reserves):
//   1 "Conference / Message Number"    WordToKey(confNumber) + NumTextToKey(msgNumber)  6
//   2 "Conference / Reference Number"  WordToKey(confNumber) + NumTextToKey(refNumber)  6
//   3 "Message Number"                 NumTextToKey(msgNumber)                          4
//   4 "Reference Number"               NumTextToKey(refNumber)                          4
//   5 "Conference Name"   confName upper-cased                                          13
//   6 "Message Subject"   subject upper-cased                                           25
//   7 "Message From"      msgFrom upper-cased                                           25
//   8 "Message To"        msgTo upper-cased                                             25
//   9 "Message Date"      LongToKey(msgDate)                                            4
//  10 "BBS Name"          bbsName upper-cased                                           25
//  11 "Keyword"           keyword upper-cased                                           25
// Upper-casing is the country-aware one (a-z and the code-page letters through the country
// table). Byte order of number keys equals numeric order, negatives first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/isam.h"
#include "platform/rtl/pstring.h"

namespace lettrium::app {

inline constexpr std::size_t kMessageFixedSize = 180;
inline constexpr std::size_t kMessageTextSize = 16385;              // 16,384 characters + NUL
inline constexpr std::size_t kMessageTextMax = kMessageTextSize - 1;
inline constexpr std::size_t kMessageRecSize = kMessageFixedSize + kMessageTextSize;   // 16,565
inline constexpr int kMessageKeyCount = 11;
inline constexpr int kMaxKeyLength = 30;
inline constexpr char kMemoEnd = 26;                                 // Ctrl-Z ends MemoText

// A little-endian integer stored as bytes, so that the record has no padding and no alignment.
template <class T>
struct LeInt {
  std::array<std::uint8_t, sizeof(T)> bytes{};
  operator T() const {   // NOLINT: reads as the integer it holds
    std::uint32_t v = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) v = (v << 8) | bytes[i];
    return static_cast<T>(v);
  }
  LeInt& operator=(T value) {
    auto v = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i, v >>= 8) bytes[i] = static_cast<std::uint8_t>(v & 0xFF);
    return *this;
  }
};

struct MessageRec {
  LeInt<std::uint32_t> engineLink;
  rtl::PString<7> msgNumber;
  rtl::PString<7> refNumber;
  rtl::PString<25> subject;
  rtl::PString<25> msgFrom;
  rtl::PString<25> msgTo;
  LeInt<std::int32_t> msgDate;
  LeInt<std::int32_t> msgTime;
  rtl::PString<25> keyword;
  rtl::PString<13> confName;
  LeInt<std::uint16_t> confNumber;
  rtl::PString<3> received;
  rtl::PString<25> bbsName;
  LeInt<std::uint16_t> textLength;
  char text[kMessageTextSize];

  // The text up to its NUL (at most kMessageTextMax characters).
  std::string_view Text() const;
  // Sets the text (cut to kMessageTextMax) with its NUL and textLength.
  void SetText(std::string_view s);
};
static_assert(sizeof(MessageRec) == kMessageRecSize, "the message record has no padding");

// 180 + textLength: what the engine stores (textLength taken as 1 when it is 0).
std::uint16_t StoredLength(const MessageRec& rec);

// Whether `length` stored bytes can be a message record, as the index rebuild asks of every
// record in use: 181 to 16,565 bytes, every string's length byte within its field, a
// textLength of at most 16,385 and a NUL as the last byte. A zeroed or foreign section fails.
bool CouldBeMessage(const void* record, std::int32_t length);

// Allocates the run's buffers of Program(): the settings record (at its defaults) and the three
// message buffers (cleared) from the accounting heap. Returns false, with nothing allocated,
// when the budget cannot hold them.
bool AllocateProgramBuffers();
// Frees what AllocateProgramBuffers made; safe to call twice.
void FreeProgramBuffers();

// Fills CurrentMessage and SavedMessage with zero bytes, textLength 1 and an empty text, and
// makes MemoText a single Ctrl-Z (the run's buffers of Program()).
void ClearMessageBuffers();
// textLength of CurrentMessage = the length of its NUL-terminated text + 1 (a text without a
// NUL within the area is cut to kMessageTextMax and given one).
void SetTextLength();
void SetTextLength(MessageRec& rec);

// Makes a record that was just read (storedLength bytes of it) safe to use: zero fixed fields
// past a short record, every string's length byte cut to its field, textLength from the
// stored length (at most kMessageTextSize), a NUL at text[textLength - 1] and textLength cut at
// the first NUL. False when storedLength is below 181 (no room for the NUL: a damaged record);
// the record is made safe all the same.
bool SanitizeMessage(MessageRec& rec, std::size_t storedLength);

// MemoText from a record's text: its characters, then Ctrl-Z, then a NUL where it fits (the
// memo's text ends at the last Ctrl-Z before a NUL). REQUIRES: memo holds kMessageTextSize bytes.
void TextToMemo(const MessageRec& rec, char* memo);

// The window kit's string-to-integer conversion: blanks before and after are ignored, an
// optional sign, then decimal digits, or hexadecimal ones after "$" or "0X" or before "H"
// (letters in either case). False (value unchanged) for text that is not such a number or is
// out of range (decimal: signed 32-bit; hexadecimal: up to FFFFFFFF, taken as its bit pattern).
bool KitStrToLong(std::string_view text, std::int32_t& value);
// The same for 16-bit numbers (0..65535; hexadecimal up to FFFF; -32768..-1 as their pattern).
bool KitStrToWord(std::string_view text, std::uint16_t& value);

// Two characters: the high byte, then the low byte.
std::string WordToKey(std::uint16_t value);
// Four characters: the value with its top bit inverted, most significant byte first.
std::string LongToKey(std::int32_t value);
// The text upper-cased, cut to 30, converted by KitStrToLong (0 when it is not a number),
// through LongToKey. "NONE", "", "  12" and "012" give the keys of 0, 0, 12, 12.
std::string NumTextToKey(std::string_view text);
// The country-aware upper-casing, cut to 30.
std::string TextToKey(std::string_view text);

// Key 1..11 of a record; an empty string for another number. Never longer than 30.
std::string BuildMessageKey(const MessageRec& rec, int key);
// The display name of a key; empty for another number.
std::string_view KeyName(int key);
// The key table handed to the engine: the lengths above, duplicates allowed.
const std::array<engine::KeySpec, kMessageKeyCount>& MessageKeyDefs();

// True when a and b agree in every field, in the order engineLink, msgNumber, refNumber,
// subject, msgTo, msgFrom, msgDate, msgTime, keyword, confName, confNumber, received, bbsName,
// textLength, then the first textLength bytes of text (at most kMessageTextSize). Strings
// compare whole, their length bytes included.
bool EqualRec(const MessageRec& a, const MessageRec& b);

}  // namespace lettrium::app
