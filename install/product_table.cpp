// install/product_table.cpp: the product rows and the reading of INSTALL.REF.
#include "install/product_table.h"

#include <array>

#include "platform/rtl/country.h"

namespace lettrium::install {
namespace {

bool IsBlankOrControl(char c) { return static_cast<std::uint8_t>(c) <= 32; }

}  // namespace

std::vector<ProductRow> StandardProducts() {
  ProductRow lettrium;
  lettrium.index = kLettriumRow;
  lettrium.key = "LETTRIUM";
  lettrium.displayName = "Lettrium";
  lettrium.defaultDir = "C:\\LETTRIUM";
  // The delivered files in the order the installer copies them. The program file is
  // "LETTRIUM" on this host (no .EXE); the DOS run-time manager and its DPMI host have no
  // counterpart here, nor has the DOS batch file that showed READ_ME.1ST.
  lettrium.files = {"DESC.SDI",     "FILE_ID.DIZ",  "LETTRIUM.DOC", "LETTRIUM",
                    "LETTRIUM.HLP", "LETTRIUM.INI", "LETTRIUM.REV", "READ_ME.1ST",
                    "VENDINFO.DIZ", "VENDOR.DOC",   "WHATSNEW.DOC"};
  lettrium.settingsFile = "LETTRIUM.INI";
  lettrium.setPrefix = "SET LETTRIUM=";
  lettrium.setWanted = false;   // the program finds its directory from its own file

  ProductRow generic;
  generic.index = kGenericRow;
  generic.displayName = "SHAREWARE";
  generic.defaultDir = "C:\\SHARE";
  return {lettrium, generic};
}

ProductTable::ProductTable(std::vector<ProductRow> rows) : rows_(std::move(rows)) {
  bool hasGeneric = false;
  for (const ProductRow& r : rows_) hasGeneric = hasGeneric || r.index == kGenericRow;
  if (!hasGeneric) rows_.push_back(StandardProducts().back());
}

const ProductRow& ProductTable::Row(std::uint8_t index) const {
  for (const ProductRow& r : rows_) {
    if (r.index == index) return r;
  }
  return Row(kGenericRow);
}

const ProductRow* ProductTable::FindKey(std::string_view key) const {
  for (const ProductRow& r : rows_) {
    if (r.index != kGenericRow && r.key == key) return &r;
  }
  return nullptr;
}

std::string ProductTable::ProductName(std::uint8_t index) const {
  for (const ProductRow& r : rows_) {
    if (r.index == index) return r.displayName;
  }
  return {};
}

std::string RefLineKey(std::string_view line) {
  while (!line.empty() && IsBlankOrControl(line.front())) line.remove_prefix(1);
  while (!line.empty() && IsBlankOrControl(line.back())) line.remove_suffix(1);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return {};
  return rtl::UpCaseString(line.substr(1, line.size() - 2));
}

namespace {

// Reads lines as they come; a line longer than kMaxRefLine never counts (no key is that long),
// so that a file of any size and shape is read in bounded memory.
constexpr std::size_t kMaxRefLine = 4096;

class RefReader {
 public:
  explicit RefReader(const ProductTable& table) : table_(table) {}
  void Feed(std::string_view bytes) {
    for (char c : bytes) {
      if (c == '\r' || c == '\n') {
        EndLine();
      } else if (line_.size() < kMaxRefLine) {
        line_ += c;
      } else {
        tooLong_ = true;
      }
    }
  }
  std::uint8_t Finish() {
    EndLine();
    return chosen_;
  }

 private:
  void EndLine() {
    if (!tooLong_) {
      const std::string key = RefLineKey(line_);
      if (!key.empty()) {
        if (const ProductRow* row = table_.FindKey(key)) chosen_ = row->index;
      }
    }
    line_.clear();
    tooLong_ = false;
  }

  const ProductTable& table_;
  std::string line_;
  bool tooLong_ = false;
  std::uint8_t chosen_ = kGenericRow;
};

}  // namespace

std::uint8_t ChooseFromRefText(const ProductTable& table, std::string_view text) {
  RefReader reader(table);
  reader.Feed(text);
  return reader.Finish();
}

dos::DosError ChooseProduct(const ProductTable& table, std::string_view source, std::uint8_t& row) {
  std::string path(source);
  if (path.empty() || path.back() != '\\') path += '\\';
  path += "INSTALL.REF";
  std::uint8_t attributes = 0;
  if (dos::GetAttributes(path, attributes) != dos::kErrNone || (attributes & dos::kAttrDirectory) != 0) {
    row = kGenericRow;
    return dos::kErrNone;
  }
  dos::Handle h = 0;
  if (dos::DosError e = dos::Open(path, dos::kOpenRead | dos::kShareDenyWrite, h); e != dos::kErrNone) {
    return e;
  }
  RefReader reader(table);
  std::array<std::uint8_t, 4096> buffer{};
  dos::DosError result = dos::kErrNone;
  for (;;) {
    std::size_t got = 0;
    if (dos::DosError e = dos::Read(h, buffer, got); e != dos::kErrNone) {
      result = e;
      break;
    }
    if (got == 0) break;
    reader.Feed(std::string_view(reinterpret_cast<const char*>(buffer.data()), got));
  }
  (void)dos::Close(h);
  if (result != dos::kErrNone) return result;
  row = reader.Finish();
  return dos::kErrNone;
}

}  // namespace lettrium::install
