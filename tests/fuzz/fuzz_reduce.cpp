// tests/fuzz/fuzz_reduce.cpp: the reduce decoder over arbitrary streams (see fuzz_input.h); the
// factor comes from a reduce method in the header, else from the flag byte.
#include "platform/zip/legacy_decoders.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lettrium::zip;
  const fuzz::DecoderInput in = fuzz::ParseDecoderInput(data, size);
  const int factor = in.method >= 2 && in.method <= 5 ? in.method - 1 : (in.flags & 3) + 1;
  MemoryFile file(in.stream);
  RangeStream stream(file, 0, in.stream.size());
  fuzz::NullSink sink;
  (void)Unreduce(factor, stream, in.stream.size(), in.usize, sink);
  return 0;
}
