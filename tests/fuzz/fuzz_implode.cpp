// tests/fuzz/fuzz_implode.cpp: the implode decoder over arbitrary streams (see fuzz_input.h);
// dictionary size and tree count from flag bits 1 and 2.
#include "platform/zip/legacy_decoders.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lettrium::zip;
  const fuzz::DecoderInput in = fuzz::ParseDecoderInput(data, size);
  MemoryFile file(in.stream);
  RangeStream stream(file, 0, in.stream.size());
  fuzz::NullSink sink;
  (void)Explode((in.flags & 2) != 0, (in.flags & 4) != 0, stream, in.stream.size(), in.usize, sink);
  return 0;
}
