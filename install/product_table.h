// install/product_table.h: the products the installer knows, and INSTALL.REF.
//
// One installer serves several products of one maker. The source directory tells which one it
// holds through the text file INSTALL.REF: a line holding a product key between square brackets
// selects that product's row. A row gives the names shown to the user, the destination proposed,
// the files to copy (in order), the product's settings file (never overwritten unasked) and the
// SET line the product wants in C:\AUTOEXEC.BAT. Without INSTALL.REF, or when no line of it
// names a known key, the generic row copies every file of the source directory.
//
// INSTALL.REF: lines end at CR, LF or CR LF. Each line is trimmed of characters of code 32 or
// below at both ends and upper-cased (the country table); it counts only when it starts with
// "[" and ends with "]", and its key (the text between) is compared exactly with the rows'
// keys. Every line is read; the last matching line wins; what matches no key is ignored, binary
// bytes included. A line longer than 4096 characters never counts (no key is that long).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

namespace lettrium::install {

inline constexpr std::uint8_t kLettriumRow = 5;
inline constexpr std::uint8_t kGenericRow = 7;

struct ProductRow {
  std::uint8_t index = kGenericRow;
  std::string key;                  // upper case, as INSTALL.REF names it; empty for the generic row
  std::string displayName;
  std::string defaultDir;           // proposed destination, no trailing backslash
  std::vector<std::string> files;   // copied in this order; empty for the generic row
  std::string settingsFile;         // "" when the product has none
  std::string setPrefix;            // "SET NAME=", "" when none
  bool setWanted = false;           // offer the AUTOEXEC.BAT edit
};

// The rows of this system: Lettrium (row 5) and the generic row (7). New rows are added with
// their own values (tests add a row that wants its SET line).
std::vector<ProductRow> StandardProducts();

class ProductTable {
 public:
  explicit ProductTable(std::vector<ProductRow> rows);

  // The row with this index; the generic row when there is none.
  const ProductRow& Row(std::uint8_t index) const;
  // The row whose key is exactly `key`; nullptr when none.
  const ProductRow* FindKey(std::string_view key) const;
  // InstProductName: the row's display name ("" for an unknown index).
  std::string ProductName(std::uint8_t index) const;

 private:
  std::vector<ProductRow> rows_;
};

// The key a line of INSTALL.REF names after trimming and upper-casing; "" when the line does
// not count.
std::string RefLineKey(std::string_view line);

// The row the text of an INSTALL.REF selects: the last line naming a known key wins; the
// generic row when none does.
std::uint8_t ChooseFromRefText(const ProductTable& table, std::string_view text);

// InstChooseProduct: the row source\INSTALL.REF selects (a backslash is put between only when
// source does not end in one). No such file: the generic row, and 0. A file that exists but
// cannot be read: its DOS error code, `row` unchanged.
dos::DosError ChooseProduct(const ProductTable& table, std::string_view source, std::uint8_t& row);

}  // namespace lettrium::install
