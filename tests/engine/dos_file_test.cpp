// tests/engine/dos_file_test.cpp: fileblock names and extensions.
#include "engine/dos_file.h"

#include <gtest/gtest.h>

namespace lettrium::engine {
namespace {

TEST(FileBlockNames, SplitIntoDataAndIndexNames) {
  struct Case {
    const char* name;
    const char* data;
    const char* index;
  };
  for (const Case& c : {Case{"A.DAT; B.IX", "A.DAT", "B.IX"}, Case{"C:\\MSGS", "C:\\MSGS", "C:\\MSGS"},
                        Case{"A;B;C", "A", "B"}, Case{" M S G ", "MSG", "MSG"}}) {
    std::string data, index;
    SplitFileBlockName(c.name, data, index);
    EXPECT_EQ(data, c.data) << c.name;
    EXPECT_EQ(index, c.index) << c.name;
  }
}

TEST(FileBlockNames, ForceTheExtensionOnlyAfterTheLastDirectory) {
  EXPECT_EQ(ForceExtension("C:\\DB.V2\\MSGS", "DAT"), "C:\\DB.V2\\MSGS.DAT");
  EXPECT_EQ(ForceExtension("MSGS.OLD", "DAT"), "MSGS.DAT");
  EXPECT_EQ(ForceExtension("C:\\X\\MSGS.", "IX"), "C:\\X\\MSGS.IX");
  // DOS takes "/" as a directory separator too: the dot before it is no extension either.
  EXPECT_EQ(ForceExtension("C:/DB.V2/MSGS", "DAT"), "C:/DB.V2/MSGS.DAT");
  EXPECT_EQ(ForceExtension("C:\\DB.V2/MSGS.OLD", "DAT"), "C:\\DB.V2/MSGS.DAT");
}

}  // namespace
}  // namespace lettrium::engine
