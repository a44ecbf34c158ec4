// app/import/qwk_messages.cpp: the message file's blocks, its header fields and the walk over them.
#include "app/import/qwk_messages.h"

#include <algorithm>
#include <string>

#include "platform/dos/dos.h"

namespace lettrium::app {

// ---- The DOS message file -----------------------------------------------------------------------

namespace {

// Reads a message file as numbered blocks and steps from header to header. OpenQwkFile hands out a
// source that reads bytes at an offset; QwkMessageWalk reads one header block through it, takes
// the block count from QwkBlockCount and works out where the next header lies.
// ScanMessageConferences drives such a walk and collects the number QwkConference finds in each
// whole message. Blocks count from 1, so block b starts at byte (b - 1) * kQwkBlock.
class DosQwkFile final : public QwkSource {
 public:
  ~DosQwkFile() override { (void)dos::Close(handle_); }
  bool Open(std::string_view path) {
    if (dos::Open(path, dos::kOpenRead | dos::kShareDenyWrite, handle_) != dos::kErrNone) return false;
    std::uint32_t end = 0;
    if (dos::Seek(handle_, 0, dos::SeekFrom::kEnd, end) != dos::kErrNone) {
      (void)dos::Close(handle_);
      return false;
    }
    size_ = end;
    return true;
  }
  std::uint64_t Size() const override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buf, std::size_t n) override {
    std::uint32_t at = 0;
    if (offset >= size_ || dos::Seek(handle_, static_cast<std::int64_t>(offset), dos::SeekFrom::kStart, at) != dos::kErrNone) {
      return 0;
    }
    std::size_t got = 0;
    // One read may deliver less than asked, so reading goes on until n bytes, an error or the end
    // of the file; callers must compare the result with n.
    while (got < n) {
      std::size_t r = 0;
      if (dos::Read(handle_, {buf + got, n - got}, r) != dos::kErrNone || r == 0) break;
      got += r;
    }
    return got;
  }

 private:
  dos::Handle handle_ = 0;
  std::uint64_t size_ = 0;
};

}  // namespace

std::unique_ptr<QwkSource> OpenQwkFile(std::string_view dosPath) {
  auto f = std::make_unique<DosQwkFile>();
  if (!f->Open(dosPath)) return nullptr;
  return f;
}

// ---- Header fields -----------------------------------------------------------------------------

std::int32_t QwkBlockCount(const std::uint8_t* header) {
  std::string t;
  // Blanks are dropped wherever they stand, so "12 3" gives 123; any other non-digit after the
  // optional sign gives 0, which the walk passes over.
  for (std::size_t i = 116; i < 122; ++i) {
    if (header[i] != ' ') t += static_cast<char>(header[i]);
  }
  std::size_t i = 0;
  bool negative = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    i = 1;
  }
  if (i >= t.size()) return 0;
  std::int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return 0;
    v = v * 10 + (t[i] - '0');
  }
  return static_cast<std::int32_t>(negative ? -v : v);   // six characters always fit
}

std::uint16_t QwkConference(const std::uint8_t* header, std::uint16_t maxConfNumber) {
  const std::uint16_t n = static_cast<std::uint16_t>(header[123] | header[124] << 8);
  // A blank high byte may be padding: bytes 5 and 32 make 8197, which with a highest number of 100
  // is read as 5.
  if (n > maxConfNumber && header[124] == ' ') return header[123];
  return n;
}

// ---- The walk ----------------------------------------------------------------------------------

QwkMessageWalk::QwkMessageWalk(QwkSource& file, std::uint64_t first)
    : file_(file), blocks_(file.Size() / kQwkBlock), next_(first) {}

QwkMessageWalk::Step QwkMessageWalk::Next() {
  if (AtEnd()) return Step::kEnd;
  block_ = next_;
  count_ = 1;
  // Block 0 is refused first, since block_ - 1 would wrap around.
  if (block_ < 1 || file_.ReadAt((block_ - 1) * kQwkBlock, header_.data(), kQwkBlock) != kQwkBlock) {
    ended_ = true;
    return Step::kUnreadable;
  }
  const std::int32_t stated = QwkBlockCount(header_.data());
  if (stated < 1) {
    next_ = block_ + 1;
    return Step::kPassedOver;
  }
  count_ = static_cast<std::uint64_t>(stated);
  // With 10 blocks, a header at 8 stating 3 ends at 10 and fits; stating 4 it would end at 11.
  if (block_ + count_ - 1 > blocks_) {
    ended_ = true;
    return Step::kPastEnd;
  }
  next_ = block_ + count_;
  return Step::kMessage;
}

std::vector<std::uint16_t> ScanMessageConferences(QwkSource& file, std::uint16_t maxConfNumber) {
  std::vector<std::uint16_t> seen;
  QwkMessageWalk walk(file);
  for (QwkMessageWalk::Step step = walk.Next(); step != QwkMessageWalk::Step::kEnd; step = walk.Next()) {
    if (step == QwkMessageWalk::Step::kPassedOver) continue;
    // A damaged end keeps the numbers gathered so far.
    if (step != QwkMessageWalk::Step::kMessage) break;
    seen.push_back(QwkConference(walk.Header(), maxConfNumber));
  }
  // Sorted first because unique drops only neighbouring duplicates.
  std::sort(seen.begin(), seen.end());
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  return seen;
}

}  // namespace lettrium::app
