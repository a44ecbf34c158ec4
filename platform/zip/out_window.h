// platform/zip/out_window.h: the output of a legacy decoder, with the history its copies read.
//
// Bytes go into a 64 KiB ring that is handed to the sink each time it fills and at Finish; the
// ring keeps the last 64 KiB, more than the 8 KiB that reduce and implode copy from. A copy that
// reaches before the start of the output reads zero bytes, as those methods' window starts zeroed.
// The window never takes more than the member's stated size: callers ask Remaining() first.
// A sink failure is kept and reported by Status(); callers check Ok() once per step.
#pragma once

#include <cstdint>
#include "platform/heap/heap.h"
#include "platform/zip/byte_streams.h"

namespace lettrium::zip {

class OutWindow {
 public:
  static constexpr std::uint32_t kRingBytes = 65536;

  // The ring comes from the accounting heap: check Allocated() before use.
  OutWindow(OutputSink& sink, std::uint64_t usize);
  OutWindow(const OutWindow&) = delete;
  OutWindow& operator=(const OutWindow&) = delete;

  bool Allocated() const { return ring_.Ok(); }
  std::uint64_t Remaining() const { return usize_ - pos_; }
  std::uint64_t Written() const { return pos_; }
  bool Ok() const { return status_ == ZipStatus::kOk; }
  ZipStatus Status() const { return status_; }

  // REQUIRES: Remaining() >= 1.
  void Put(std::uint8_t b) {
    ring_.Data()[pos_ & kMask] = b;
    if ((++pos_ & kMask) == 0) Flush();
  }
  // Copies `len` bytes starting `dist` bytes back, oldest first, so that a copy may overlap what
  // it produces. REQUIRES: 1 <= dist <= 32768, len <= Remaining().
  void Copy(std::uint32_t dist, std::uint32_t len);
  // REQUIRES: len <= Remaining().
  void PutBytes(const std::uint8_t* bytes, std::uint32_t len) {
    const std::uint32_t dst = static_cast<std::uint32_t>(pos_ & kMask);
    if (dst + len < kRingBytes) {   // the common short string: no wrap, no flush
      std::uint8_t* const ring = ring_.Data() + dst;
      for (std::uint32_t i = 0; i < len; ++i) ring[i] = bytes[i];
      pos_ += len;
      return;
    }
    PutBytesSlow(bytes, len);
  }
  // Hands the rest of the ring to the sink; returns Status().
  ZipStatus Finish();

 private:
  static constexpr std::uint32_t kMask = kRingBytes - 1;
  void Flush();   // the bytes since the last flush
  void PutBytesSlow(const std::uint8_t* bytes, std::uint32_t len);

  OutputSink& sink_;
  heap::Block ring_;
  std::uint64_t pos_ = 0;       // bytes output so far
  std::uint64_t flushed_ = 0;   // bytes handed to the sink
  std::uint64_t usize_;
  ZipStatus status_ = ZipStatus::kOk;
};

}  // namespace lettrium::zip
