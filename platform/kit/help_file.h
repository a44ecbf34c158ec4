// platform/kit/help_file.h: the help file (LETTRIUM.HLP) the help windows read.
//
// The file is written by the help compiler (tools/helpc) from a text source of topics and
// read whole, and checked whole, before a help window shows anything. Every integer is
// little-endian; texts are CP437.
//
// Header, 16 bytes:
//   offset width field
//      0     4   signature "LHLP"
//      4     1   format version, 1
//      5     1   flags: 01h the file asks for the scrolling help window (else the plain
//                one); no other bit may be set
//      6     2   topic count N, 1..kMaxHelpTopics
//      8     4   offset of the topic index from the start of the file
//     12     4   size of the whole file in bytes
// Topic index, N entries in ascending order of topic number, each:
//      0     2   topic number, 1..65535 (numbers are unique)
//      2     4   offset of the topic's body from the start of the file
//      6     1   length L of the topic's name, 1..kMaxTopicName
//      7     L   the name
// Topic body:
//      0     2   line count C, 0..kMaxTopicLines
//      then C lines, each: 1 byte length, then the characters (none below 20h)
//      then 2    cross-reference count X, 0..kMaxTopicXrefs
//      then X cross-references, each 6 bytes:
//            0 2 line, from 1      2 1 column, from 1      3 1 length, from 1
//            4 2 the topic number it leads to (one of the file's topics)
//        A cross-reference covers `length` characters of its line from `column`, all inside
//        the line; cross-references of a topic are in reading order and do not overlap.
//
// What bad input gets: a file that cannot be opened or read gives its DOS error code; one
// shorter than its header or than the size its header states gives kErrHelpTruncated; a
// wrong signature, version or flag byte gives kErrHelpBadHeader; anything else out of place
// (an offset or count outside the file, an unsorted index, a cross-reference outside its
// line or to a missing topic) gives kErrHelpDamaged. The topics read are counted against the
// heap's budget as the file's size; a budget that cannot hold them gives kErrOutOfMemory (8,
// raw_window.h). Nothing is kept from a failed read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/heap/heap.h"

namespace lettrium::kit {

// The kit's error numbers for help files (a DOS error code comes through as it is).
inline constexpr int kErrHelpBadHeader = 9001;
inline constexpr int kErrHelpTruncated = 9002;
inline constexpr int kErrHelpDamaged = 9003;

inline constexpr std::uint8_t kHelpFormatVersion = 1;
inline constexpr std::uint8_t kHelpFlagScrolling = 0x01;
inline constexpr std::size_t kHelpHeaderBytes = 16;
inline constexpr int kMaxHelpTopics = 4096;
inline constexpr int kMaxTopicName = 60;
inline constexpr int kMaxTopicLines = 2000;
inline constexpr int kMaxTopicXrefs = 1000;
inline constexpr std::size_t kMaxHelpFileBytes = 4u << 20;   // larger: damaged

struct HelpXref {
  int line = 1, col = 1, length = 1;   // from 1
  int target = 0;                      // topic number
  friend bool operator==(const HelpXref&, const HelpXref&) = default;
};

struct HelpTopic {
  int number = 0;
  std::string name;
  std::vector<std::string> lines;
  std::vector<HelpXref> xrefs;
  friend bool operator==(const HelpTopic&, const HelpTopic&) = default;
};

class HelpFile {
 public:
  HelpFile() = default;

  // Reads and checks the file at a DOS path. Returns 0, a DOS error code or a kErrHelp*
  // code; on failure the object is left as it was.
  int Open(std::string_view dosPath);
  // The same on bytes already in memory.
  int Parse(std::span<const std::uint8_t> bytes);

  bool Scrolling() const { return scrolling_; }
  int TopicCount() const { return static_cast<int>(topics_.size()); }
  // Topics in ascending order of number. REQUIRES: 0 <= index < TopicCount().
  const HelpTopic& TopicAt(int index) const { return topics_[static_cast<std::size_t>(index)]; }
  // The index of a topic number, -1 when the file has no such topic.
  int IndexOf(int number) const;

 private:
  bool scrolling_ = false;
  std::vector<HelpTopic> topics_;
  heap::Block charge_;   // the topics' share of the heap budget
};

// Reads only the header's flag: 0 and `scrolling` set, or the code Open would give for a
// missing file or a bad header (the rest of the file is not checked).
int ReadHelpFlag(std::string_view dosPath, bool& scrolling);

// The file's bytes for the topics. REQUIRES: the topics keep every limit above, their
// numbers ascend, and every cross-reference lies in its line and names one of them.
std::vector<std::uint8_t> EncodeHelpFile(const std::vector<HelpTopic>& topics, bool scrolling);

}  // namespace lettrium::kit
