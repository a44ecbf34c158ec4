// engine/isam_error.cpp: the global error state, the error classes and the error texts.
#include "engine/isam_error.h"

#include <array>
#include <string_view>

namespace lettrium::engine {

// Holds the engine's single program-wide result state, sorts result codes into classes and turns
// them into text. The state has two halves: the public flag and code, set together by
// IsamSetResult, and a private DOS error and function word that keep the first failure recorded.
// IsamSetResult leaves the DOS half alone, so IsamClearError has to run before a call whose own
// DOS failure is to be recorded. SaveErrorState and RestoreErrorState carry both halves around
// work that would overwrite them. Classification and text lookup depend on the code alone.
bool IsamOK = true;
std::int16_t IsamError = 0;

namespace {
// Zero means nothing is recorded yet, and RecordDosError tests for it. Both words are reachable
// only through the functions below, which keeps the function word paired with its error.
std::uint16_t dosError = 0;
std::uint16_t dosFunction = 0;
}  // namespace

void IsamClearError() {
  IsamOK = true;
  IsamError = 0;
  dosError = 0;
  dosFunction = 0;
}

// The DOS error and function survive this call, even for kOk: a success code resets the flag and
// the number but does not reopen the slot for a new DOS failure.
void IsamSetResult(IsamCode code) {
  IsamError = Num(code);
  IsamOK = Ok(code);
}

std::uint16_t IsamDosError() { return dosError; }
std::uint16_t IsamDosFunction() { return dosFunction; }

// An error of 0 does not fill the slot: the next call still overwrites both words. After 5 is
// recorded, a later 6 is dropped along with its function word.
void RecordDosError(std::uint16_t error, std::uint16_t function) {
  if (dosError != 0) return;   // the first failure of the call is the one worth naming
  dosError = error;
  dosFunction = function;
}

// The values follow the field order of IsamErrorState. The last two share a type, so swapping them
// would compile and exchange error and function.
IsamErrorState SaveErrorState() { return {IsamOK, IsamError, dosError, dosFunction}; }

// Assigns the DOS words directly, because RecordDosError would keep a failure met since the save.
void RestoreErrorState(const IsamErrorState& s) {
  IsamOK = s.ok;
  IsamError = s.error;
  dosError = s.dosError;
  dosFunction = s.dosFunction;
}

// Single codes are tested before the ranges, since two of them lie inside 10200 to 10299: 10205
// gives 2 and 10215 gives 4, while their neighbour 10210 reaches the range and gives 1. A new code
// in that span counts as "not found" unless it gets a case here.
int ErrorClassOf(std::int16_t code) {
  if (code == 0) return 0;
  // A bad path and a write to a read-only fileblock never get better by retrying, and a failed
  // reindex is no "not found": they are failures. A locked record is worth retrying.
  switch (code) {
    case 9900: case 10065: case 10215: return 4;
    case 10205: return 2;
    case 10110: case 10306: case 10330: case 10332: case 10335: case 10355: case 10360:
    case 10390: case 10397: case 10399:
      return 2;
    // Missing files count as "not found" too, but their codes lie outside the 10200 range and need
    // their own case.
    case 9903: case 10410: return 1;
    default: break;
  }
  if (code >= 10200 && code <= 10299) return 1;
  // 10000 and 10010 border this range and fall through to 4, as do the DOS codes from 9500 to
  // 9899.
  if (code >= 10001 && code <= 10009) return 3;
  return 4;
}

// Looks at the number only, not at IsamOK, so the two must be set together.
int IsamErrorClass() { return ErrorClassOf(IsamError); }

namespace {

// Both bounds are inclusive; a row for a single code repeats it.
struct TextRow {
  std::int16_t from, to;
  std::string_view text;
};

// Rows ascend and do not overlap. The array takes its length from the list, so a new row needs no
// count changed.
constexpr std::array kTexts = {
    TextRow{9900, 9900, "Invalid path name"},
    TextRow{9901, 9901, "Too many open files"},
    TextRow{9903, 9903, "File not found"},
    TextRow{9904, 9904, "Invalid handle"},
    TextRow{9908, 9908, "Invalid access code"},
    TextRow{10000, 10000, "Page buffer is smaller than MaxHeight"},
    TextRow{10001, 10009, "Serious I/O error occurred while in save mode"},
    TextRow{10010, 10010, "File defect, that can be corrected by reindexing"},
    TextRow{10020, 10020, "Record length less than 22 or more than 2147483647 bytes"},
    TextRow{10030, 10030, "Insufficient memory"},
    TextRow{10040, 10040, "Insufficient memory"},
    TextRow{10050, 10050, "Invalid number of keys specified"},
    TextRow{10055, 10055, "Key too long"},
    TextRow{10060, 10060, "Too many keys, or file read error"},
    TextRow{10065, 10065, "Attempt to write to read only Fileblock"},
    TextRow{10070, 10070, "File read error"},
    TextRow{10075, 10075, "File write error"},
    TextRow{10080, 10080, "Fileblock not open"},
    TextRow{10090, 10090, "Insufficient memory to allocate Fileblock"},
    TextRow{10100, 10100, "Insufficient memory to allocate Fileblock"},
    TextRow{10110, 10110, "Drive not ready"},
    TextRow{10120, 10120, "PageSize incompatible with Fileblock"},
    TextRow{10121, 10121, "MaxKeyLen too small"},
    TextRow{10122, 10122, "MaxPageSize too small"},
    TextRow{10125, 10125, "Key too long"},
    TextRow{10130, 10130, "Record 0 must not be accessed"},
    TextRow{10135, 10135, "Record 0 must not be accessed"},
    TextRow{10140, 10140, "Access not possible, undefined error"},
    TextRow{10150, 10150, "Insufficient handles for flush of network Fileblock"},
    TextRow{10160, 10160, "Fileblock not correctly closed"},
    TextRow{10164, 10164, "Invalid key number"},
    TextRow{10170, 10170, "Consistency of Fileblock endangered"},
    TextRow{10180, 10180, "Attempt to repair Fileblock failed"},
    TextRow{10190, 10190, "Extend handle function requires DOS 3.3 or later"},
    TextRow{10191, 10191, "Insufficient memory for new file handle table"},
    TextRow{10192, 10192, "Unable to initialize new file handle table"},
    TextRow{10200, 10200, "No matching key found"},
    TextRow{10205, 10205, "Data record is currently locked"},
    TextRow{10210, 10210, "No key found and no larger keys available"},
    TextRow{10215, 10215, "Reindex failed, the data file is inconsistent"},
    TextRow{10220, 10220, "Key to delete was not found"},
    TextRow{10230, 10230, "Cannot add duplicate key"},
    TextRow{10240, 10240, "No larger key found"},
    TextRow{10245, 10245, "No smaller key found"},
    TextRow{10250, 10250, "No larger key found"},
    TextRow{10255, 10255, "Sequential access not allowed"},
    TextRow{10260, 10260, "No smaller key found"},
    TextRow{10265, 10265, "Sequential access not allowed"},
    TextRow{10270, 10270, "No matching key and record number found"},
    TextRow{10275, 10275, "No matching reference found"},
    TextRow{10280, 10280, "Index empty"},
    TextRow{10285, 10285, "Index empty"},
    TextRow{10306, 10306, "Too many Fileblock accesses"},
    TextRow{10310, 10310, "Network initialization error"},
    TextRow{10315, 10315, "Network exit error"},
    TextRow{10322, 10323, "Close of Fileblock not possible because of a non-removeable lock"},
    TextRow{10330, 10330, "Fileblock lock attempt failed"},
    TextRow{10332, 10332, "Fileblock readlock attempt failed"},
    TextRow{10335, 10335, "Record lock attempt failed"},
    TextRow{10337, 10337, "Record lock attempt failed because of insufficient memory"},
    TextRow{10340, 10342, "Fileblock unlock attempt failed"},
    TextRow{10345, 10345, "Record unlock attempt failed"},
    TextRow{10355, 10355, "A lock prevents the operation"},
    TextRow{10356, 10356, "Insufficient memory to allocate Fileblock"},
    TextRow{10360, 10360, "No repair during open, because theFileblock is not exclusively used"},
    TextRow{10390, 10390, "A lock prevents the operation"},
    TextRow{10397, 10397, "A lock prevents the operation"},
    TextRow{10398, 10398, "Fileblock must be locked"},
    TextRow{10399, 10399, "A lock prevents the operation"},
    TextRow{10410, 10410, "Data file not found"},
    TextRow{10411, 10411, "Insufficient heap space for work buffers"},
    TextRow{10412, 10412, "Record section length exceeds 64K"},
    TextRow{10415, 10415, "Too much records"},
    TextRow{10420, 10420, "Relative position or scale invalid"},
    TextRow{10425, 10425, "Relative position or scale invalid"},
    TextRow{10430, 10430, "No repair in read only mode"},
    TextRow{10435, 10435, "Tree page greater than 16k"},
    TextRow{10440, 10440, "No creating of dialog file in read only mode"},
    TextRow{10445, 10445, "Invalid Fileblock"},
    TextRow{10446, 10446, "Recursive call of Brindle"},
    TextRow{10450, 10450, "Initialization already done"},
    TextRow{10455, 10455, "Initialization not yet done"},
    TextRow{10460, 10460, "Reorganization aborted"},
    TextRow{10465, 10465, "Data and save file exist simultaneously"},
    TextRow{10470, 10470, "Error while building a key"},
    TextRow{10475, 10475, "Error while restructing the data record"},
    TextRow{10480, 10480, "Fileblock cannot be opened in net mode"},
};

}  // namespace

std::string IsamErrorMessage(std::int16_t code) {
  // DOS codes are formatted rather than looked up: 9505 gives "DOS error code <5>".
  if (code >= 9500 && code <= 9899) {
    return "DOS error code <" + std::to_string(code - 9500) + ">";
  }
  // The first row that contains the code wins, so an overlapping row placed later would be hidden.
  // 10341 matches the row 10340 to 10342.
  for (const TextRow& row : kTexts) {
    if (code >= row.from && code <= row.to) return std::string(row.text);
  }
  // Reached for 0 as well as for codes in a gap of the table, such as 9902.
  return {};
}

}  // namespace lettrium::engine
