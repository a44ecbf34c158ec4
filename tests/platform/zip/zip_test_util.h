// tests/platform/zip/zip_test_util.h: byte helpers for the ZIP tests: fixture files, sinks,
// an LSB-first bit writer, a test-only reduce encoder, raw deflate and an archive builder.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/zip/byte_streams.h"
#include "tests/support/zip_builder.h"

namespace lettrium::zip::test {

Bytes ReadHostFile(const std::string& path);           // empty when missing
std::string FixturePath(const std::string& relative);  // under the shared zip fixtures
// Empty when the shared zip fixtures are there; else a message naming the missing directory
// (a checkout without the shared folder beside it has none; CI lays them there).
std::string MissingFixtures();

// Skips the test, with the message, when the shared zip fixtures are not there.
#define LETTRIUM_NEED_ZIP_FIXTURES()                                                          \
  if (const std::string missing_ = ::lettrium::zip::test::MissingFixtures(); !missing_.empty()) \
  GTEST_SKIP() << missing_
Bytes ToBytes(std::string_view text);

// Collects everything written; can fail the n-th write.
class VectorSink final : public OutputSink {
 public:
  ZipStatus Write(std::span<const std::uint8_t> block) override;
  Bytes bytes;
  std::size_t blocks = 0;
};

// An InputStream over bytes, handing them out in pieces of `piece` bytes.
class MemoryStream final : public InputStream {
 public:
  explicit MemoryStream(std::span<const std::uint8_t> bytes, std::size_t piece = 1 << 20)
      : bytes_(bytes), piece_(piece) {}
  ZipStatus Read(std::uint8_t* buf, std::size_t want, std::size_t& got) override;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0, piece_;
};

class BitWriter {
 public:
  void Put(std::uint32_t value, int bits);   // lowest bit first
  Bytes Finish();                            // pads the last byte with zeros

 private:
  Bytes out_;
  std::uint32_t buf_ = 0;
  int have_ = 0;
};

// Encodes `data` as a reduce stream of `factor` 1..4: greedy matches, follower sets of varying
// sizes so that every index width and the raw-byte escape both occur. Leading zero bytes are
// coded as copies from before the start of the output, which read as zeros.
Bytes ReduceEncode(int factor, std::span<const std::uint8_t> data);

// A deflate stream whose first symbol copies from before the start of the output.
Bytes DeflateCopyBeforeStart();

}  // namespace lettrium::zip::test
