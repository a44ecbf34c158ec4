// app/import/qwk_messages.h: the message file of a QWK packet, MESSAGES.DAT, block by block.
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
// alone (old doors wrote it so).
//
// Every reader of the file goes through its headers with QwkMessageWalk, which holds what
// damaged files get: the walk is bounded by the file's size in whole blocks and reads the last
// block too; a block count below 1 is passed over as one block; a message that runs past the end
// of the file, or a block that cannot be read, ends the walk there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace lettrium::app {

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

// A message file through the DOS world, opened read-only; nullptr when it cannot be opened.
std::unique_ptr<QwkSource> OpenQwkFile(std::string_view dosPath);

// The block count field of a header (offset 116): blanks removed, a signed decimal number;
// 0 when it is none.
std::int32_t QwkBlockCount(const std::uint8_t* header);
// The conference of a header, with the blank high byte rule.
std::uint16_t QwkConference(const std::uint8_t* header, std::uint16_t maxConfNumber);

// The walk over the message headers of a file: each step reads the block where the next
// message starts, then moves on by the blocks of that message.
class QwkMessageWalk {
 public:
  enum class Step : std::uint8_t {
    kMessage,      // a header whose message lies within the file
    kPassedOver,   // a header whose block count is below 1: passed over as one block
    kPastEnd,      // a header whose message runs past the end of the file: the walk ends
    kUnreadable,   // a block that cannot be read: the walk ends
    kEnd,          // no block left
  };

  // Starts at block `first` (counted from 1; the messages begin at 2).
  explicit QwkMessageWalk(QwkSource& file, std::uint64_t first = 2);

  Step Next();
  // Whether Next would give kEnd.
  bool AtEnd() const { return ended_ || next_ > blocks_; }

  // The header the last step read, its block and the blocks of its message, header included
  // (as stated, or 1 for a header passed over or a block that could not be read).
  const std::uint8_t* Header() const { return header_.data(); }
  std::uint64_t Block() const { return block_; }
  std::uint64_t Count() const { return count_; }
  // The whole blocks of the file.
  std::uint64_t Blocks() const { return blocks_; }
  QwkSource& File() { return file_; }

 private:
  QwkSource& file_;
  std::uint64_t blocks_;
  std::uint64_t next_;
  std::uint64_t block_ = 0;
  std::uint64_t count_ = 1;
  bool ended_ = false;
  std::array<std::uint8_t, kQwkBlock> header_{};
};

// Every conference number that has a message in the file, in increasing order, each once.
std::vector<std::uint16_t> ScanMessageConferences(QwkSource& file, std::uint16_t maxConfNumber);

}  // namespace lettrium::app
