// app/base/message_rec.cpp: the message record's buffers, keys and equality.
#include "app/base/message_rec.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "common/message_boxes.h"
#include "platform/heap/heap.h"
#include "platform/rtl/country.h"

namespace lettrium::app {
namespace {

// Builds index keys from message records, checks and compares records, and allocates and frees the
// run's shared buffers. Numbers and dates become fixed-length byte strings whose byte order is
// their numeric order, and texts become upper-case strings, so the index can sort plain bytes. A
// record's textLength counts the closing zero, so an empty text has length 1; the setters and
// SanitizeMessage keep that rule, and StoredLength and EqualRec build on it.
// AllocateProgramBuffers has to succeed before the message buffers are used.
constexpr std::string_view kKeyNames[kMessageKeyCount] = {
    "Conference / Message Number", "Conference / Reference Number", "Message Number", "Reference Number",
    "Conference Name", "Message Subject", "Message From", "Message To", "Message Date", "BBS Name", "Keyword"};

// Entry n describes key n + 1 and must stay in step with kKeyNames and BuildMessageKey. A length
// of 6 is a two-byte conference number plus a four-byte number, and 4 is a number or date alone.
constexpr std::array<engine::KeySpec, kMessageKeyCount> kKeyDefs = {{
    {6, true}, {6, true}, {4, true}, {4, true}, {13, true}, {25, true},
    {25, true}, {25, true}, {4, true}, {25, true}, {25, true}}};

template <std::size_t N>
void ClampLength(rtl::PString<N>& s) {
  s.SetLength(s.Length());   // SetLength cuts a length byte above N
}

template <std::size_t N>
bool SameString(const rtl::PString<N>& a, const rtl::PString<N>& b) {
  return a.Length() == b.Length() && a.View() == b.View();
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Parses into a 64-bit magnitude; false when not a number or above limit.
bool ParseMagnitude(std::string_view digits, int base, std::uint64_t limit, std::uint64_t& out) {
  if (digits.empty()) return false;
  std::uint64_t v = 0;
  for (char c : digits) {
    const int d = DigitValue(c);
    if (d < 0 || d >= base) return false;
    v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    // Testing after each digit keeps v at or below a 32-bit limit, so the next multiplication
    // cannot overflow 64 bits however long the text is.
    if (v > limit) return false;
  }
  out = v;
  return true;
}

// The common part of the kit's conversions: sign, base and magnitude of a trimmed text.
bool ParseNumber(std::string_view text, bool& negative, bool& hex, std::uint64_t& magnitude, std::uint64_t decLimit,
                 std::uint64_t hexLimit) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // The sign comes before the base mark, so "-$10" is -16. Spaces after the sign are not skipped
  // and make the text invalid.
  negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  hex = false;
  // "$1F", "0x1F" and "1Fh" all give 31. A mark with no digits, such as "$" or "h", fails in
  // ParseMagnitude.
  if (!text.empty() && text.front() == '$') {
    hex = true;
    text.remove_prefix(1);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'X' || text[1] == 'x')) {
    hex = true;
    text.remove_prefix(2);
  } else if (text.size() > 1 && (text.back() == 'H' || text.back() == 'h')) {
    hex = true;
    text.remove_suffix(1);
  }
  return ParseMagnitude(text, hex ? 16 : 10, hex ? hexLimit : decLimit, magnitude);
}

}  // namespace

std::string_view MessageRec::Text() const {
  return std::string_view(text, strnlen(text, kMessageTextMax));
}

// Longer text is cut to kMessageTextMax. Setting "abcd" gives a textLength of 5. The source must
// not overlap rec.text, because memcpy does not allow it.
void MessageRec::SetText(std::string_view s) {
  const std::size_t n = std::min(s.size(), kMessageTextMax);
  std::memcpy(text, s.data(), n);
  text[n] = '\0';
  textLength = static_cast<std::uint16_t>(n + 1);
}

std::uint16_t StoredLength(const MessageRec& rec) {
  // A textLength of 0 counts as 1, so a stored record has at least one text byte, as
  // CouldBeMessage requires.
  const std::uint16_t len = std::clamp<std::uint16_t>(rec.textLength, 1, kMessageTextSize);
  return static_cast<std::uint16_t>(kMessageFixedSize + len);
}

// Judges raw bytes before they are treated as a record. The length test must stay first, since the
// later tests read bytes of the fixed part.
bool CouldBeMessage(const void* record, std::int32_t length) {
  if (length <= static_cast<std::int32_t>(kMessageFixedSize) || length > static_cast<std::int32_t>(kMessageRecSize))
    return false;
  const auto* b = static_cast<const std::uint8_t*>(record);
  struct Field { std::size_t offset, width; };
  // Offset of each string's length byte and the most characters it may hold. A 25-character string
  // takes 26 bytes, so the one at 20 ends just before 46.
  static constexpr Field kStrings[] = {{4, 7}, {12, 7}, {20, 25}, {46, 25}, {72, 25},
                                       {106, 25}, {132, 13}, {148, 3}, {152, 25}};
  for (const Field& f : kStrings)
    if (b[f.offset] > f.width) return false;
  // The low byte comes first: bytes 2C 01 give 300.
  const std::size_t textLength = b[178] | (static_cast<std::size_t>(b[179]) << 8);
  return textLength <= kMessageTextSize && b[length - 1] == 0;
}

void ClearMessageBuffers() {
  ProgramState& p = Program();
  for (MessageRec* rec : {p.currentMessage, p.savedMessage}) {
    if (rec == nullptr) continue;
    std::memset(static_cast<void*>(rec), 0, sizeof(MessageRec));
    rec->textLength = 1;
  }
  if (p.memoText != nullptr) {
    p.memoText[0] = kMemoEnd;
    p.memoText[1] = '\0';   // the memo's text ends at the last Ctrl-Z before a NUL
  }
}

void SetTextLength(MessageRec& rec) {
  const std::size_t n = strnlen(rec.text, kMessageTextMax);
  rec.text[n] = '\0';
  rec.textLength = static_cast<std::uint16_t>(n + 1);
}

void SetTextLength() {
  if (Program().currentMessage != nullptr) SetTextLength(*Program().currentMessage);
}

// Makes a record read from the file fit to use, whatever its bytes. False means that the stored
// record had no text part; the fixed fields are still usable and the text is empty.
bool SanitizeMessage(MessageRec& rec, std::size_t storedLength) {
  const bool whole = storedLength > kMessageFixedSize;
  auto* bytes = reinterpret_cast<std::uint8_t*>(&rec);
  // Bytes beyond a short record are left over from earlier use of the buffer and must not pass for
  // its fields.
  if (storedLength < kMessageFixedSize) std::memset(bytes + storedLength, 0, kMessageFixedSize - storedLength);
  ClampLength(rec.msgNumber);
  ClampLength(rec.refNumber);
  ClampLength(rec.subject);
  ClampLength(rec.msgFrom);
  ClampLength(rec.msgTo);
  ClampLength(rec.keyword);
  ClampLength(rec.confName);
  ClampLength(rec.received);
  ClampLength(rec.bbsName);
  // With 10 stored text bytes, text[9] is forced to zero. If a zero already stands at text[3], the
  // text is 3 characters long and textLength becomes 4.
  std::size_t textBytes = whole ? std::min(storedLength - kMessageFixedSize, kMessageTextSize) : 1;
  rec.text[textBytes - 1] = '\0';
  textBytes = strnlen(rec.text, textBytes) + 1;
  rec.textLength = static_cast<std::uint16_t>(textBytes);
  return whole;
}

void TextToMemo(const MessageRec& rec, char* memo) {
  const std::string_view t = rec.Text();
  std::memcpy(memo, t.data(), t.size());
  memo[t.size()] = kMemoEnd;
  if (t.size() + 1 < kMessageTextSize) memo[t.size() + 1] = '\0';   // a Ctrl-Z inside the text stays text
}

bool KitStrToLong(std::string_view text, std::int32_t& value) {
  bool negative = false, hex = false;
  std::uint64_t m = 0;
  // The decimal limit admits 2147483648 because -2147483648 is valid; without the minus sign the
  // range test below refuses it.
  if (!ParseNumber(text, negative, hex, m, 0x80000000ull, 0xFFFFFFFFull)) return false;
  std::int64_t v;
  if (hex) {
    // Hex digits are taken as a 32-bit pattern, so "$FFFFFFFF" is -1 and "-$FFFFFFFF" is 1.
    v = static_cast<std::int32_t>(static_cast<std::uint32_t>(m));
    if (negative) v = -v;
  } else {
    v = negative ? -static_cast<std::int64_t>(m) : static_cast<std::int64_t>(m);
  }
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

bool KitStrToWord(std::string_view text, std::uint16_t& value) {
  bool negative = false, hex = false;
  std::uint64_t m = 0;
  if (!ParseNumber(text, negative, hex, m, 65535, 0xFFFF)) return false;
  // Negative numbers wrap to 16 bits: -1 gives 65535 and -32768 gives 32768, while -32769 is
  // refused.
  if (negative) {
    if (m > 32768) return false;
    value = static_cast<std::uint16_t>(0x10000 - m);
    if (m == 0) value = 0;
  } else {
    value = static_cast<std::uint16_t>(m);
  }
  return true;
}

// High byte first, so that byte order equals numeric order: 258 becomes 01 02.
std::string WordToKey(std::uint16_t value) {
  return std::string{static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

std::string LongToKey(std::int32_t value) {
  // Flipping the sign bit puts negative numbers first: -1 becomes 7F FF FF FF and 0 becomes 80 00
  // 00 00.
  const std::uint32_t v = static_cast<std::uint32_t>(value) ^ 0x80000000u;
  return std::string{static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF),
                     static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

std::string NumTextToKey(std::string_view text) {
  const std::string up = rtl::UpCaseString(text.substr(0, kMaxKeyLength));
  std::int32_t v = 0;
  // Text that is not a number shares the key of 0, so such messages are still indexed.
  if (!KitStrToLong(up, v)) v = 0;
  return LongToKey(v);
}

std::string TextToKey(std::string_view text) {
  return rtl::UpCaseString(text.substr(0, kMaxKeyLength));
}

// Conference 1 with message number "5" gives 00 01 80 00 00 05 for key 1. An unknown key number
// gives an empty string.
std::string BuildMessageKey(const MessageRec& rec, int key) {
  switch (key) {
    case 1: return WordToKey(rec.confNumber) + NumTextToKey(rec.msgNumber);
    case 2: return WordToKey(rec.confNumber) + NumTextToKey(rec.refNumber);
    case 3: return NumTextToKey(rec.msgNumber);
    case 4: return NumTextToKey(rec.refNumber);
    case 5: return TextToKey(rec.confName);
    case 6: return TextToKey(rec.subject);
    case 7: return TextToKey(rec.msgFrom);
    case 8: return TextToKey(rec.msgTo);
    case 9: return LongToKey(rec.msgDate);
    case 10: return TextToKey(rec.bbsName);
    case 11: return TextToKey(rec.keyword);
    default: return {};
  }
}

std::string_view KeyName(int key) {
  if (key < 1 || key > kMessageKeyCount) return {};
  return kKeyNames[key - 1];
}

const std::array<engine::KeySpec, kMessageKeyCount>& MessageKeyDefs() { return kKeyDefs; }

// Compares field by field, because bytes behind a string's length may differ between equal
// records.
bool EqualRec(const MessageRec& a, const MessageRec& b) {
  if (a.engineLink != b.engineLink) return false;
  if (!SameString(a.msgNumber, b.msgNumber) || !SameString(a.refNumber, b.refNumber)) return false;
  if (!SameString(a.subject, b.subject) || !SameString(a.msgTo, b.msgTo) || !SameString(a.msgFrom, b.msgFrom))
    return false;
  if (a.msgDate != b.msgDate || a.msgTime != b.msgTime) return false;
  if (!SameString(a.keyword, b.keyword) || !SameString(a.confName, b.confName)) return false;
  if (a.confNumber != b.confNumber || !SameString(a.received, b.received)) return false;
  if (!SameString(a.bbsName, b.bbsName) || a.textLength != b.textLength) return false;
  // The cap keeps a damaged textLength from reading past the text.
  const std::size_t n = std::min<std::size_t>(a.textLength, kMessageTextSize);
  return std::memcmp(a.text, b.text, n) == 0;
}

// ---- The run's buffers

namespace {

// Null when the heap is exhausted, and then no constructor runs. Pair it with HeapDestroy, which
// runs the destructor and clears the caller's pointer.
template <class T>
T* HeapConstruct() {
  void* block = heap::GetMem(sizeof(T));
  return block == nullptr ? nullptr : ::new (block) T();
}

template <class T>
void HeapDestroy(T*& p) {
  if (p == nullptr) return;
  p->~T();
  heap::FreeMem(p);
  p = nullptr;
}

}  // namespace

bool AllocateProgramBuffers() {
  ProgramState& p = Program();
  // The settings pointer marks the buffers as allocated, so a repeated call leaves their contents
  // alone.
  if (p.settings != nullptr) return true;
  p.settings = HeapConstruct<SettingsRec>();
  p.currentMessage = static_cast<MessageRec*>(heap::GetMem(sizeof(MessageRec)));
  p.savedMessage = static_cast<MessageRec*>(heap::GetMem(sizeof(MessageRec)));
  p.memoText = static_cast<char*>(heap::GetMem(kMemoTextSize));
  if (p.settings == nullptr || p.currentMessage == nullptr || p.savedMessage == nullptr || p.memoText == nullptr) {
    // Also clears the settings pointer, so a later call tries again instead of reporting success.
    FreeProgramBuffers();
    return false;
  }
  p.settings->logFileName = p.programDir + "LETTRIUM.LOG";
  // The message and memo blocks come from GetMem without a constructor, so this gives them their
  // first defined contents.
  ClearMessageBuffers();
  (void)common::HoldBoxReserve();   // the boxes that tell of a failure need it
  return true;
}

// Copes with a partial allocation and with a second call, since null pointers are skipped and
// freed ones are cleared.
void FreeProgramBuffers() {
  ProgramState& p = Program();
  common::ReleaseBoxReserve();
  HeapDestroy(p.settings);
  for (MessageRec** rec : {&p.currentMessage, &p.savedMessage}) {
    if (*rec != nullptr) heap::FreeMem(*rec);
    *rec = nullptr;
  }
  if (p.memoText != nullptr) heap::FreeMem(p.memoText);
  p.memoText = nullptr;
}

}  // namespace lettrium::app
