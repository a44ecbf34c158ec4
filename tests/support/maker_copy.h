// tests/support/maker_copy.h: the packet maker's plain-text copy (qwkmake --text) read back.
//
// One line a record, the fields tab-separated, bytes outside printable ASCII and '%' written as
// %XX: "BBS" name; "CONF" number, name, 1 when the packet has its index file; "MSG" conference
// number, conference name, message number, reference, from, to, subject, date (yyyy-mm-dd or
// "-"), time (hh:mm or "-"), Received, text (with its CR LF line ends).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lettrium::testing {

// The fields of one line, each with its escapes undone.
std::vector<std::string> MakerCopyFields(const std::string& line);

struct MakerCopyMsg {
  std::uint16_t conf = 0;
  std::string confName, number, ref, from, to, subject, date, time, received, text;
};
struct MakerCopyConf {
  std::uint16_t number = 0;
  std::string name;
  bool index = false;
};
struct MakerCopy {
  std::string bbs;
  std::vector<MakerCopyConf> conferences;
  std::vector<MakerCopyMsg> messages;   // in the order of the copy
};

// The whole copy; lines it does not know, or too short, are passed over.
MakerCopy ReadMakerCopyFile(const std::string& hostPath);

}  // namespace lettrium::testing
