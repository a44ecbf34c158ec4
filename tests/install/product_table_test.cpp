// Tests of the product table and of reading INSTALL.REF.
#include "install/product_table.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/install/install_fixture.h"
#include "tests/support/faulty_host_files.h"

namespace lettrium::install {
namespace {

using testing::InstallFixture;
namespace fs = std::filesystem;

// This system's rows and one more product, as new rows are added.
ProductTable TableWithOtherProduct() {
  std::vector<ProductRow> rows = StandardProducts();
  ProductRow other;
  // The choosing functions give back this index, so the cases below expect 2 when [OTHER] is
  // selected.
  other.index = 2;
  other.key = "OTHER";
  other.displayName = "Other";
  rows.push_back(other);
  return ProductTable(rows);
}

TEST(RefText, SelectsTheRowOfTheLastBracketedKeyAndTheGenericRowOtherwise) {
  const ProductTable table = TableWithOtherProduct();
  struct Case { const char* what; std::string text; std::uint8_t row; };
  // The strings with a NUL are built with an explicit length, since a plain literal would end
  // there. The byte 0x1A, the DOS end-of-file mark, does not stop the reading: the key line after
  // it still counts. The first overlong line ends in "x" so that cutting it short and trimming the
  // blanks would wrongly leave [LETTRIUM].
  const Case cases[] = {
      {"trimmed and upper-cased first", "   [lettrium]  \t\r\n", kLettriumRow},
      {"a word after the bracket", "[LETTRIUM] now\r\n", kGenericRow},
      {"the later key wins", "[LETTRIUM]\r\nnotes\r\n[OTHER]\r\n", 2},
      {"an unknown key selects nothing", "[NOSUCH]\r\n", kGenericRow},
      {"an empty file", "", kGenericRow},
      {"blanks inside the brackets count", "[ LETTRIUM ]", kGenericRow},
      {"lone LF and CR end lines, no final end", "x\n[OTHER]\rjunk\r[LETTRIUM]", kLettriumRow},
      {"binary bytes around the key line", std::string("\x00\xff\x1a\x80[", 5) + "\r\n[LETTRIUM]\r\n\x1a", kLettriumRow},
      {"a NUL inside the line", std::string("[LETT\0RIUM]", 11), kGenericRow},
      {"an overlong line never counts", "[LETTRIUM]" + std::string(5000, ' ') + "x\r\n", kGenericRow},
      {"an overlong line, then a good one", std::string(9000, 'x') + "\n[LETTRIUM]", kLettriumRow},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseFromRefText(table, c.text), c.row) << c.what;
}

// The program is delivered here as "lettrium", without an extension, so LETTRIUM.EXE must not be
// listed: a listed file that is missing from the source makes the installation report an error.
TEST(ProductRows, LettriumRowListsOnlyFilesThisSystemDelivers) {
  const ProductTable table(StandardProducts());
  const ProductRow& row = table.Row(kLettriumRow);
  EXPECT_EQ(row.defaultDir, "C:\\LETTRIUM");
  EXPECT_EQ(row.settingsFile, "LETTRIUM.INI");
  EXPECT_FALSE(row.setWanted);
  for (const char* dosOnly : {"RTM.EXE", "DPMI16BI.OVL", "LETTRIUM.EXE"}) {
    EXPECT_EQ(std::count(row.files.begin(), row.files.end(), dosOnly), 0) << dosOnly;
  }
  EXPECT_EQ(table.Row(kGenericRow).defaultDir, "C:\\SHARE");
  EXPECT_EQ(table.ProductName(kGenericRow), "SHAREWARE");
  EXPECT_EQ(table.Row(99).index, kGenericRow);   // an unknown index reads as the generic row
}

// Adds nothing to the fixture; it gives these tests their own suite name along with the scratch
// drives.
class ChooseProductTest : public InstallFixture {};

TEST_F(ChooseProductTest, ReadsInstallRefFromTheSourceAndRereadsItForEachSource) {
  const ProductTable table(StandardProducts());
  Put(A() / "ONE" / "INSTALL.REF", "[LETTRIUM]\r\n");
  fs::create_directories(A() / "TWO");
  // The same variable is used for all four sources, so a call that failed to set it would leave
  // the row of the source before. The paths come with and without a closing backslash, and even a
  // missing directory gives the generic row and no error.
  std::uint8_t row = 0;
  ASSERT_EQ(ChooseProduct(table, "A:\\ONE", row), dos::kErrNone);
  EXPECT_EQ(row, kLettriumRow);
  ASSERT_EQ(ChooseProduct(table, "A:\\TWO\\", row), dos::kErrNone);   // no INSTALL.REF
  EXPECT_EQ(row, kGenericRow);
  ASSERT_EQ(ChooseProduct(table, "A:\\ONE\\", row), dos::kErrNone);
  EXPECT_EQ(row, kLettriumRow);
  ASSERT_EQ(ChooseProduct(table, "A:\\MISSING", row), dos::kErrNone);
  EXPECT_EQ(row, kGenericRow);
}

TEST_F(ChooseProductTest, AnInstallRefThatCannotBeReadGivesItsErrorAndKeepsTheRow) {
  const ProductTable table(StandardProducts());
  Put(A() / "INSTALL.REF", "[LETTRIUM]\r\n");
  // Starts at 2 so that a row written on the error path would show: INSTALL.REF names Lettrium,
  // and a fallback would give the generic row.
  std::uint8_t row = 2;
  {
    // The first read fails although the file exists and can be opened. That is an error for the
    // caller, unlike a file that is not there.
    dos::FaultyHostFiles faulty(dos::RealHost(), {dos::Fault{dos::FaultOp::kRead, 1, dos::kErrReadFault}});
    dos::ScopedHost use(faulty);
    EXPECT_EQ(ChooseProduct(table, "A:\\", row), dos::kErrReadFault);
  }
  EXPECT_EQ(row, 2);
  fs::remove(A() / "INSTALL.REF");
  fs::create_directories(A() / "INSTALL.REF");   // a directory of that name is no file
  EXPECT_EQ(ChooseProduct(table, "A:\\", row), dos::kErrNone);
  EXPECT_EQ(row, kGenericRow);
}

}  // namespace
}  // namespace lettrium::install
