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
// MESSAGES.DAT (its blocks and header fields: app/import/qwk_messages.h). Text blocks: E3h ends
// a line (CR LF in the record), a NUL adds nothing, at most 16,384 characters are kept (the rest
// is read over); codes up to 32 at the end are removed, then one CR LF is appended where it fits.
// A Ctrl-Z inside a text is kept.
//
// What damaged message files get: the scan walks the file as QwkMessageWalk does; a message
// that runs past the end of the file is not added, the scan stops there, and the count box and
// the log say so. Memory: one fixed buffer of kScanChunkBlocks blocks whatever the counts say.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/message_rec.h"
#include "app/import/conference_select.h"
#include "app/import/qwk_messages.h"

namespace lettrium::app {

class MessageBase;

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
// The same for the walk's next message (the walk over scan's file); the walk moves on past it.
QwkRead ReadQwkMessage(QwkScan& scan, QwkMessageWalk& walk, MessageRec& rec);
// The messages ReadQwkMessage would accept, with the number of headers seen; stops at a message
// that runs past the end (pastEnd true). progress (when set) is told the headers seen so far.
std::uint32_t CountMatchingMessages(QwkScan& scan, bool& pastEnd,
                                    const std::function<void(std::uint32_t)>& progress = {});
// Runs the whole import of the packet into the base (see the file comment). True when it ran to
// its end (messages were scanned and the count shown), false after a failure, a cancelled
// dialog or no matching messages.
bool ImportDriverInit(MessageBase& base, std::string_view packetFileName);

}  // namespace lettrium::app
