// platform/zip/byte_streams.h: the byte sources and sinks the decoders and the reader work on.
//
// The decoders pull a member's compressed bytes from an InputStream and push its output to an
// OutputSink in blocks, so that memory does not grow with the member's size. The directory reader
// reads the archive through a RandomAccessFile: a DOS file in the program, memory in tests and
// fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/zip/zip_status.h"

namespace lettrium::zip {

// A sequential source of compressed bytes.
class InputStream {
 public:
  virtual ~InputStream() = default;
  // Reads up to `want` bytes into `buf`, sets `got`; got < want only at the end of the stream.
  virtual ZipStatus Read(std::uint8_t* buf, std::size_t want, std::size_t& got) = 0;
};

// Where decoded bytes go.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Takes one block of output; a non-kOk result stops the decoder, which returns it.
  virtual ZipStatus Write(std::span<const std::uint8_t> block) = 0;
};

// Random access to the archive file.
class RandomAccessFile {
 public:
  virtual ~RandomAccessFile() = default;
  virtual std::uint64_t Size() const = 0;
  // Reads up to `want` bytes at `offset`; got < want only at the end of the file.
  virtual ZipStatus ReadAt(std::uint64_t offset, std::uint8_t* buf, std::size_t want,
                           std::size_t& got) = 0;
};

// A RandomAccessFile over bytes the caller keeps alive.
class MemoryFile final : public RandomAccessFile {
 public:
  explicit MemoryFile(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  ZipStatus ReadAt(std::uint64_t offset, std::uint8_t* buf, std::size_t want,
                   std::size_t& got) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// An InputStream over a byte range [offset, offset + length) of a RandomAccessFile.
class RangeStream final : public InputStream {
 public:
  RangeStream(RandomAccessFile& file, std::uint64_t offset, std::uint64_t length)
      : file_(file), next_(offset), left_(length) {}
  ZipStatus Read(std::uint8_t* buf, std::size_t want, std::size_t& got) override;

 private:
  RandomAccessFile& file_;
  std::uint64_t next_;
  std::uint64_t left_;   // bytes of the range not yet read
};

}  // namespace lettrium::zip
