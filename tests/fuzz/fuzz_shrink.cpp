// tests/fuzz/fuzz_shrink.cpp: the shrink decoder over arbitrary streams (see fuzz_input.h).
#include "platform/zip/legacy_decoders.h"
#include "tests/fuzz/fuzz_input.h"

// Splits the input into a stream and an output size, runs Unshrink into a null sink and drops its
// status, so a refused stream is no finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lettrium::zip;
  const fuzz::DecoderInput in = fuzz::ParseDecoderInput(data, size);
  MemoryFile file(in.stream);
  RangeStream stream(file, 0, in.stream.size());
  fuzz::NullSink sink;
  (void)Unshrink(stream, in.stream.size(), in.usize, sink);
  return 0;
}
