// tests/app/print_dialog/print_fixtures.cpp
#include "tests/app/print_dialog/print_fixtures.h"

#include <cstring>
#include <string_view>

#include "tests/support/scratch_dir.h"

namespace lettrium::app {

namespace {

// Builds the message records that the print tests lay out, and reads the hand-written pages they
// are compared with. Each filler first assigns a fresh record, so nothing of an earlier message
// stays, and then stores its text through this helper. It clears the whole text area, copies the
// bytes and counts the closing NUL in the length: "Hello\r\nWorld\r\n" is 14 bytes and gets 15, an
// empty text gets 1. The text must be shorter than the area.
void SetText(MessageRec& m, std::string_view text) {
  std::memset(m.text, 0, sizeof(m.text));
  std::memcpy(m.text, text.data(), text.size());
  m.textLength = static_cast<std::uint16_t>(text.size() + 1);
}

std::string Repeat(std::string_view s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

}  // namespace

void FillShortMessage(MessageRec& m) {
  m = MessageRec{};
  m.msgNumber = "1234";
  m.refNumber = "NONE";
  m.confName = "GENERAL";
  m.bbsName = "LETTRIUM BBS";
  m.confNumber = 7;
  m.subject = "Hello there";
  m.received = "NO";
  m.msgFrom = "JOHN DOE";
  m.msgDate = 155958;   // 12-31-26
  m.msgTime = 49500;    // 13:45
  m.msgTo = "ALL";
  m.keyword = "";
  SetText(m, "Hello\r\nWorld\r\n");
}

void FillEmptyMessage(MessageRec& m) {
  m = MessageRec{};
  m.msgDate = -1;
  m.msgTime = -1;
  SetText(m, "");
}

void FillCp437Message(MessageRec& m) {
  m = MessageRec{};
  m.msgNumber = "42";
  m.refNumber = "41";
  m.confName = "DEUTSCH";
  m.bbsName = "M\x9aNCHEN BOX";
  m.confNumber = 258;
  // The literal is split before "e" because a hex escape takes every hex digit that follows it.
  m.subject = "Gr\x81\xe1" "e aus K\x94ln";
  m.received = "YES";
  m.msgFrom = "J\x9aRGEN M\x9aLLER";
  m.msgDate = 146156;   // 02-29-00
  m.msgTime = 0;
  m.msgTo = "ALL";
  m.keyword = "K\x8eSE";
  SetText(m, "\xc9\xcd\xcd\xbb\r\n\xba\x01\x02\xba\r\n\xc8\xcd\xcd\xbc");
}

void FillLongMessage(MessageRec& m) {
  FillShortMessage(m);
  // With printed lines of at most 255 characters, the first line breaks into 255 and 45, while the
  // second, 25 * 10 + 5 = 255, just fits.
  SetText(m, Repeat("0123456789", 30) + "\r\n" + Repeat("abcdefghij", 25) + "abcde\r\nend\r\n");
}

std::string ExpectedFile(const std::string& name) {
  return testing::ReadHostFile(std::string(LETTRIUM_SOURCE_DIR) + "/tests/app/print_dialog/expected/" + name);
}

}  // namespace lettrium::app
