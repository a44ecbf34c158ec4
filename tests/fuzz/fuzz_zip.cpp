// tests/fuzz/fuzz_zip.cpp: the archive reader over arbitrary bytes: the end record, the central
// directory, local headers, names, and every member decoded to nothing.
#include <cstdint>

#include "platform/zip/mask_list.h"
#include "platform/zip/zip_reader.h"
#include "tests/fuzz/fuzz_input.h"

constexpr std::uint64_t kMaxOutput = 1u << 20;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lettrium::zip;
  MemoryFile file({data, size});
  ZipReader reader;
  if (reader.Open(file) != ZipStatus::kOk) return 0;
  MaskList masks;
  (void)masks.Add("*.NDX");
  for (std::size_t i = 0; i < reader.Members().size(); ++i) {
    (void)masks.Matches(reader.Members()[i].dosName);
    // Output is bounded by the stated size; keep one input quick.
    if (reader.Members()[i].usize > kMaxOutput) continue;
    fuzz::NullSink sink;
    (void)reader.Decode(i, sink);
  }
  return 0;
}
