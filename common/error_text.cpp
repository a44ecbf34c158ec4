// common/error_text.cpp
#include "common/error_text.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace lettrium::common {

namespace {

// Maps an error code to its message through a constant table sorted by code. Compile-time checks
// guard the table's size and order, and ErrorText relies on that order for its binary search,
// falling back to one fixed text when no entry matches exactly.
struct Entry {
  // Same 16-bit signed type as ErrorText's parameter, so the comparisons involve no narrowing.
  std::int16_t code;
  // Views a string literal, which lives as long as the program. ErrorText can therefore hand the
  // view out without copying, and callers may keep it.
  std::string_view text;
};

// In ascending order of code (the lookup is a binary search).
constexpr Entry kTexts[] = {
    {1, "Invalid DOS Function Number"},
    {2, "File not found "},
    {3, "Path not found "},
    {4, "Too many open files "},
    {5, "File access denied "},
    {6, "Invalid file handle "},
    {7, "Memory Control Block Destroyed"},
    {8, "Not Enough Memory"},
    {9, "Invalid Memory Block Address"},
    {10, "Environment Scrambled"},
    {11, "Bad Program EXE File"},
    {12, "Invalid file access mode"},
    {13, "Invalid Data"},
    {14, "Unknown Unit"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {18, "Disk Read/Write Error"},
    {19, "Disk Write-Protected"},
    {20, "Unknown Unit"},
    {21, "Drive Not Ready"},
    {22, "Unknown Command"},
    {23, "Data CRC Error"},
    {24, "Bad Request Structure Length"},
    {25, "Seek Error"},
    {26, "Unknown Media Type"},
    {27, "Sector Not Found"},
    {28, "Printer Out Of Paper"},
    {29, "Disk Write Error"},
    {30, "Disk Read Error"},
    {31, "General Failure"},
    {32, "Sharing Violation"},
    {33, "Lock Violation"},
    {34, "Invalid Disk Change"},
    {35, "File Control Block Gone"},
    {36, "Sharing Buffer Exceeded"},
    {50, "Unsupported Network Request"},
    {51, "Remote Machine Not Listening"},
    {52, "Duplicate Network Name"},
    {53, "Network Name NOT Found"},
    {54, "Network BUSY"},
    {55, "Device No Longer Exists On NETWORK"},
    {56, "NetBIOS Command Limit Exceeded"},
    {57, "Adapter Hardware ERROR"},
    {58, "Incorrect Response From NETWORK"},
    {59, "Unexpected NETWORK Error"},
    {60, "Remote Adapter Incompatible"},
    {61, "Print QUEUE FULL"},
    {62, "No space For Print File"},
    {63, "Print File Cancelled"},
    {64, "Network Name Deleted"},
    {65, "Network Access Denied"},
    {66, "Incorrect Network Device Type"},
    {67, "Network Name Not Found"},
    {68, "Network Name Limit Exceeded"},
    {69, "NetBIOS session limit exceeded"},
    {70, "File Sharing temporarily paused"},
    {71, "Network Request Not Accepted"},
    {72, "Print or Disk File Paused"},
    {80, "File Already Exists"},
    {82, "Cannot Make Directory"},
    {83, "Fail On Critical Error"},
    {84, "Too Many Redirections"},
    {85, "Duplicate Redirection"},
    {86, "Invalid Password"},
    {87, "Invalid Parameter"},
    {88, "Network Device Fault"},
    {89, "Function Not Supported By NETWORK"},
    {90, "Required Component NOT Installed"},
    {94, "EMS Memory Swap Error"},
    {98, "Disk Full"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {150, "Disk is write_protected"},
    {151, "Unknown unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bad drive request structure length"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware Failure"},
    {163, "Sharing Confilct"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Invalid floating point operation "},
    {390, "Serial Port TIMEOUT"},
    {399, "Serial Port NOT Responding"},
    {1008, "EMS Memory Swap Error"},
};

// Adding or removing an entry means changing this number too; it catches a line lost or doubled by
// accident while editing.
static_assert(std::size(kTexts) == 103, "the table holds 103 entries");
// An entry out of order stops the build, since the search could then miss codes that are present.
// Equal neighbours do pass this test, and the search would find only the first of them, so each
// code should appear once.
static_assert(std::is_sorted(std::begin(kTexts), std::end(kTexts),
                             [](const Entry& a, const Entry& b) { return a.code < b.code; }));

}  // namespace

std::string_view ErrorText(std::int16_t code) {
  // Finds the first entry whose code is not below the one asked for, in about seven comparisons.
  // That entry need not be a match: 37 lands on 50, and a negative code lands on 1.
  const auto it = std::lower_bound(std::begin(kTexts), std::end(kTexts), code,
                                   [](const Entry& e, std::int16_t c) { return e.code < c; });
  // The end test must come first: a code above 1008 gives the end position, which must not be
  // read. The equality test then rejects near misses, so 37 gives the unknown text while 36 gives
  // its own.
  return it != std::end(kTexts) && it->code == code ? it->text : kUnknownErrorText;
}

}  // namespace lettrium::common
