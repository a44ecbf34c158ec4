// app/import/conference_select.h: what the user takes from a packet: the conferences and the criteria.
//
// Both run while the current directory is the import's temporary directory, after the packet
// was extracted into it.
//
// CONTROL.DAT (text; CR LF, LF or CR line ends; every line cut to 255 characters and trimmed of
// codes up to 32 at both ends; lines counted from 1):
//   1 the bulletin board's name | 11 the number of conferences minus one | then pairs from
//   line 12: conference number (even lines), conference name (odd lines, cut to 13)
// Numbers are 16-bit, read as the kit reads them (KitStrToWord). A line 11 that is no number
// means no conference list; a number line that is no number passes its name over.
//
// The conferences offered are the listed ones that have an index file (a NNN.NDX whose name is
// all digits; PERSONAL.NDX and the like are no conferences) or messages in MESSAGES.DAT (current
// software often sends no index files).
//
// Collections of conferences are unique by number and ordered by name, then number, so two
// conferences that share a name (or whose names agree in their first 13 characters) both stay,
// each with its own messages. The stored name stays cut to 13.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/base/db_screens.h"

namespace lettrium::app {

// Help topics of the two dialogs.
inline constexpr int kHelpConferenceSelect = 30;
inline constexpr int kHelpImportCriteria = 31;

// Inserting and finding by number cost the same however many entries the collection holds
// (a packet may list 65,536 conferences); the order by name is made when At first needs it.
class ConferenceCollection {
 public:
  // False (nothing added) when the number is held already.
  bool Insert(const ConferenceEntry& entry);
  std::size_t Count() const { return items_.size(); }
  // Entry `index` in the order by name, then number.
  const ConferenceEntry& At(std::size_t index) const;
  // The entry of that number, or nullptr.
  const ConferenceEntry* FindNumber(std::uint16_t number) const;
  void Clear();

 private:
  mutable std::vector<ConferenceEntry> items_;   // by name, then number once sorted_
  mutable bool sorted_ = true;
  std::unordered_map<std::uint16_t, ConferenceEntry> byNumber_;
};

// What the criteria dialog hands to the import run. The names are in upper case.
struct ImportCriteriaRec {
  bool importSelected = false;
  bool from1On = false, from2On = false, to1On = false, to2On = false;
  std::string from1, from2, to1, to2;
  bool orMode = false;
};

// Reads CONTROL.DAT of the current directory: line 1 into bbsName, the conference pairs into
// list, the highest listed number into maxConfNumber (0 when none). False when there is no
// usable list (no file, or line 11 is no number); bbsName is set all the same.
bool ReadControlFile(std::string& bbsName, ConferenceCollection& list, std::uint16_t& maxConfNumber);

// The same on the file's bytes.
bool ParseControlFile(std::string_view bytes, std::string& bbsName, ConferenceCollection& list,
                      std::uint16_t& maxConfNumber);

// The conferences offered (see the file comment), from the current directory; the count.
std::size_t ScanIndexFiles(const ConferenceCollection& control, std::uint16_t maxConfNumber,
                           ConferenceCollection& offered);

// The conference selection: reads the packet, shows the dialog, and on O&k fills selected with
// the marked conferences (by their place in the list). False when cancelled, when the packet
// offers no conference (after " Error! " "No conferences were found in this mail packet!") or
// when the dialog could not be made.
bool SelectConferences(std::string& bbsName, std::uint16_t& maxConfNumber, ConferenceCollection& selected);

// The " Import Criteria " dialog; true with the criteria on O&k.
bool RunImportCriteria(ImportCriteriaRec& criteria);

}  // namespace lettrium::app
