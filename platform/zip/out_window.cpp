// platform/zip/out_window.cpp: the output ring of the legacy decoders.
#include "platform/zip/out_window.h"

#include <cassert>
#include <cstring>

namespace lettrium::zip {

OutWindow::OutWindow(OutputSink& sink, std::uint64_t usize)
    : sink_(sink), ring_(kRingBytes), usize_(usize) {}

void OutWindow::Flush() {
  if (pos_ == flushed_) return;
  const std::uint32_t start = static_cast<std::uint32_t>(flushed_ & kMask);
  const std::uint64_t n = pos_ - flushed_;   // never more than the ring: flushed when it fills
  assert(n <= kRingBytes && start + n <= kRingBytes);
  if (status_ == ZipStatus::kOk) {
    status_ = sink_.Write({ring_.Data() + start, static_cast<std::size_t>(n)});
  }
  flushed_ = pos_;
}

void OutWindow::Copy(std::uint32_t dist, std::uint32_t len) {
  assert(dist >= 1 && dist <= 32768 && len <= Remaining());
  // Bytes before the start of the output read as zero.
  while (len > 0 && dist > pos_) {
    Put(0);
    --len;
  }
  std::uint8_t* const ring = ring_.Data();
  while (len > 0) {
    const std::uint32_t dst = static_cast<std::uint32_t>(pos_ & kMask);
    const std::uint32_t src = (dst - dist) & kMask;
    // A run that wraps neither end of the ring, nor reaches the next flush.
    std::uint32_t run = len;
    if (run > kRingBytes - dst) run = kRingBytes - dst;
    if (run > kRingBytes - src) run = kRingBytes - src;
    if (dist >= run) {
      std::memcpy(ring + dst, ring + src, run);
    } else {
      for (std::uint32_t i = 0; i < run; ++i) ring[dst + i] = ring[src + i];  // overlapping
    }
    pos_ += run;
    len -= run;
    if ((pos_ & kMask) == 0) Flush();
  }
}

void OutWindow::PutBytesSlow(const std::uint8_t* bytes, std::uint32_t len) {
  assert(len <= Remaining());
  while (len > 0) {
    const std::uint32_t dst = static_cast<std::uint32_t>(pos_ & kMask);
    std::uint32_t run = kRingBytes - dst;
    if (run > len) run = len;
    std::memcpy(ring_.Data() + dst, bytes, run);
    bytes += run;
    len -= run;
    pos_ += run;
    if ((pos_ & kMask) == 0) Flush();
  }
}

ZipStatus OutWindow::Finish() {
  Flush();
  return status_;
}

}  // namespace lettrium::zip
