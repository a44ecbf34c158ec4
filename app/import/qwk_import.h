// app/import/qwk_import.h: the import of a QWK packet into an open message base.
//
// The packet is a ZIP archive. ImportDriverInit makes a temporary directory TEMPxxxx (four
// hexadecimal digits, the first free name from TEMP0001) under the program directory,
// extracts CONTROL.DAT and the index files, then MESSAGES.DAT (" Decompressing Packet "), lets
// the user choose conferences and criteria (app/import/conference_select.h), counts the matching
// messages, reads MESSAGES.DAT and adds one MessageRec per chosen message through
// MessageBase::AddMessage (" Importing Messages "; Escape stops after the message in hand),
// writes the activity-log lines, shows the count and removes the temporary directory, on every
// path that made it. Member names are matched without regard to case.
//
// MESSAGES.DAT: 128-byte blocks counted from 1; block 1 is not read; from block 2 each message
// is a header block and its text blocks. The header (offsets from 0, ASCII, blank-padded):
//     0   1  status flag: '#', '-', '^', '`' give Received "YES", anything else "NO"
//     1   7  message number          8   8  date "mm-dd-yy"      16   5  time "hh:mm"
//    21  25  addressee              46  25  sender              71  25  subject
//    96  12  (not read)            108   8  reference number ("", "0": NONE; cut to 7)
//   116   6  blocks of the message, header included, decimal (blanks removed; no number: 0)
//   122   1  (not read)            123   2  conference number, little-endian
//   125   3  (not read)
// A conference number above the highest listed one whose high byte is a blank is its low byte
// alone (old doors wrote it so). Text blocks: E3h ends a line (CR LF in the record), a NUL adds
// nothing, at most 16,384 characters are kept (the rest is read over); codes up to 32 at the end
// are removed, then one CR LF is appended where it fits. A Ctrl-Z inside a text is kept.
//
// What damaged message files get: the scan is bounded by the file's size in blocks and reads
// the last block too; a block count below 1 is taken as 1 (the block is passed over); a message
// that runs past the end of the file is not added, the scan stops there, and the count box and
// the log say so. Memory: one fixed buffer of kScanChunkBlocks blocks whatever the counts say.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/import/conference_select.h"
#include "app/base/message_rec.h"

namespace lettrium::app {

class MessageBase;

inline constexpr std::size_t kQwkBlock = 128;
inline constexpr std::size_t kScanChunkBlocks = 64;

// Random access to a message file (a DOS file in the program; bytes in the fuzz target).
class QwkSource {
 public:
  virtual ~QwkSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Reads up to n bytes at offset; fewer only at the end of the file or on a read error.
  virtual std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buf, std::size_t n) = 0;
};

// The block count field of a header (offset 116): blanks removed, a signed decimal number;
// 0 when it is none.
std::int32_t QwkBlockCount(const std::uint8_t* header);
// The conference of a header, with the blank high byte rule.
std::uint16_t QwkConference(const std::uint8_t* header, std::uint16_t maxConfNumber);
// The criteria test of one header (names compared whole, upper-cased, trimmed).
bool MatchesCriteria(const std::uint8_t* header, const ImportCriteriaRec& criteria);

enum class QwkRead : std::uint8_t {
  kAccepted,     // the message is in the record
  kSkipped,      // not chosen, failing the criteria, or a block count below 1
  kPastEnd,      // the message runs past the end of the file: the scan ends
};

// What one scan needs: the file, the chosen conferences and the criteria.
struct QwkScan {
  QwkSource& file;
  const ConferenceCollection& conferences;
  const ImportCriteriaRec& criteria;
  std::uint16_t maxConfNumber = 0;
  std::uint64_t Blocks() const { return file.Size() / kQwkBlock; }
};

// Reads the message whose header is at block (from 2) into rec; count is the number of blocks
// to move on (at least 1). rec is filled only for kAccepted (its BbsName left as it was).
QwkRead ReadQwkMessage(QwkScan& scan, std::uint64_t block, MessageRec& rec, std::uint64_t& count);
// The messages ReadQwkMessage would accept, with the number of headers seen; stops at a message
// that runs past the end (pastEnd true). progress (when set) is told the headers seen so far.
std::uint32_t CountMatchingMessages(QwkScan& scan, bool& pastEnd,
                                    const std::function<void(std::uint32_t)>& progress = {});
// Every conference number that has a message in the file, in increasing order, each once.
std::vector<std::uint16_t> ScanMessageConferences(QwkSource& file, std::uint16_t maxConfNumber);

// A message file through the DOS world, opened read-only; nullptr when it cannot be opened.
std::unique_ptr<QwkSource> OpenQwkFile(std::string_view dosPath);

// Runs the whole import of the packet into the base (see the file comment). True when it ran to
// its end (messages were scanned and the count shown), false after a failure, a cancelled
// dialog or no matching messages.
bool ImportDriverInit(MessageBase& base, std::string_view packetFileName);

}  // namespace lettrium::app
