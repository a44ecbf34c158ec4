// tests/fuzz/fuzz_install_ref.cpp: INSTALL.REF as the installer reads it from the source
// directory, over arbitrary bytes on a memory disk.
//
// The file always selects one of the table's rows, the same one its text selects when read in
// memory, and a key a line names is never longer than a line may be.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "install/product_table.h"
#include "platform/dos/dos.h"
#include "platform/dos/host_files.h"
#include "tests/support/memory_host_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lettrium;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const install::ProductTable table(install::StandardProducts());

  dos::MemoryHostFiles disk;
  dos::ScopedHost scoped(disk);
  (void)dos::ConfigureDrives("C=/");
  disk.PutFile("/SRC/INSTALL.REF", std::string(text));
  std::uint8_t row = 0;
  if (install::ChooseProduct(table, "C:\\SRC", row) != 0) std::abort();
  if (row != install::ChooseFromRefText(table, text)) std::abort();
  if (table.Row(row).index != row) std::abort();
  if (row != install::kGenericRow && table.FindKey(table.Row(row).key) == nullptr) std::abort();
  if (disk.OpenHandles() != 0) std::abort();

  // Each line on its own: a key that counts is what stood between the brackets.
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string key = install::RefLineKey(text.substr(start, end - start));
    if (!key.empty() && (key.size() + 2 > end - start || key.size() > 4096)) std::abort();
    start = end + 1;
  }
  return 0;
}
