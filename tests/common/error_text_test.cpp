// tests/common/error_text_test.cpp: the texts of the codes that can end the program.
#include <gtest/gtest.h>

#include "common/error_text.h"

namespace lettrium::common {
namespace {

struct TextCase {
  std::int16_t code;
  std::string_view text;
};

TEST(ErrorText, EveryListedCodeHasItsTextToTheLetter) {
  constexpr TextCase kListed[] = {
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
  static_assert(std::size(kListed) == 103);
  for (const TextCase& c : kListed) EXPECT_EQ(ErrorText(c.code), c.text) << c.code;
}

TEST(ErrorText, SharedTextsTrailingBlanksAndTheDefault) {
  EXPECT_EQ(ErrorText(2), "File not found ");
  EXPECT_EQ(ErrorText(207), "Invalid floating point operation ");
  EXPECT_EQ(ErrorText(14), ErrorText(20));
  EXPECT_EQ(ErrorText(94), ErrorText(1008));
  EXPECT_NE(ErrorText(151), ErrorText(14));  // capitals differ
  for (std::int16_t code : {0, 37, 49, 73, 81, 91, 95, 99, 107, 149, 164, 208, 300, 391, 1007,
                            1009, -1, 32767})
    EXPECT_EQ(ErrorText(code), "Unknown Error!") << code;
}

}  // namespace
}  // namespace lettrium::common
