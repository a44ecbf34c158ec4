// tests/fuzz/fuzz_qwk_scan.cpp: a packet's CONTROL.DAT and MESSAGES.DAT over arbitrary bytes:
// the conference list, the conferences of the message file, the count and every message read
// as the import reads it. The input is a packet (seeds: the packet maker's, members stored, so
// that mutations reach the files); members are decoded to memory whatever their CRC says.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/import/conference_select.h"
#include "app/import/qwk_import.h"
#include "platform/zip/zip_reader.h"

namespace {

using namespace lettrium;

constexpr std::uint64_t kMaxMember = 4u << 20;

class BytesSink final : public zip::OutputSink {
 public:
  zip::ZipStatus Write(std::span<const std::uint8_t> block) override {
    bytes.insert(bytes.end(), block.begin(), block.end());
    return zip::ZipStatus::kOk;
  }
  std::vector<std::uint8_t> bytes;
};

class BytesSource final : public app::QwkSource {
 public:
  explicit BytesSource(const std::vector<std::uint8_t>& b) : b_(b) {}
  std::uint64_t Size() const override { return b_.size(); }
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buf, std::size_t n) override {
    if (offset >= b_.size()) return 0;
    const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, b_.size() - offset));
    std::copy(b_.begin() + static_cast<std::ptrdiff_t>(offset), b_.begin() + static_cast<std::ptrdiff_t>(offset + k), buf);
    return k;
  }

 private:
  const std::vector<std::uint8_t>& b_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zip::MemoryFile file({data, size});
  zip::ZipReader reader;
  std::vector<std::uint8_t> control, messages;
  if (reader.Open(file) == zip::ZipStatus::kOk) {
    for (std::size_t i = 0; i < reader.Members().size(); ++i) {
      const zip::Member& m = reader.Members()[i];
      std::vector<std::uint8_t>* to = m.dosName == "CONTROL.DAT" ? &control : m.dosName == "MESSAGES.DAT" ? &messages : nullptr;
      if (to == nullptr || m.usize > kMaxMember) continue;
      BytesSink sink;
      (void)reader.Decode(i, sink);
      *to = std::move(sink.bytes);
    }
  } else {
    messages.assign(data, data + size);   // not a packet: the bytes as a message file
  }

  std::string bbs;
  app::ConferenceCollection listed;
  std::uint16_t maxConf = 0;
  (void)app::ParseControlFile(std::string_view(reinterpret_cast<const char*>(control.data()), control.size()), bbs,
                              listed, maxConf);
  BytesSource source(messages);
  const std::vector<std::uint16_t> seen = app::ScanMessageConferences(source, maxConf);
  // Every conference the files name, chosen.
  app::ConferenceCollection chosen;
  for (std::size_t i = 0; i < listed.Count(); ++i) chosen.Insert(listed.At(i));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (i > 0 && seen[i] <= seen[i - 1]) __builtin_trap();   // increasing, each once
    chosen.Insert({seen[i], "C"});
  }
  app::ImportCriteriaRec criteria;
  criteria.importSelected = size % 2 == 1;
  criteria.from1On = criteria.to1On = true;
  criteria.from1 = "ANN LEE";
  criteria.to1 = "BOB";
  criteria.orMode = size % 3 == 0;
  app::QwkScan scan{source, chosen, criteria, maxConf};
  bool pastEnd = false;
  const std::uint32_t counted = app::CountMatchingMessages(scan, pastEnd);
  // One record for every input (a fresh one of 16 KiB per input costs more than the scan),
  // cleared so that no input sees what another left.
  auto rec = std::make_unique<app::MessageRec>();
  std::uint32_t read = 0;
  for (std::uint64_t block = 2; block <= scan.Blocks();) {
    std::uint64_t count = 1;
    const app::QwkRead r = app::ReadQwkMessage(scan, block, *rec, count);
    if (r == app::QwkRead::kPastEnd) break;
    if (count < 1) __builtin_trap();   // the scan must move on
    block += count;
    if (r == app::QwkRead::kAccepted) {
      ++read;
      const std::string_view text = rec->Text();
      if (text.size() > app::kMessageTextMax || rec->textLength != text.size() + 1) __builtin_trap();
    }
  }
  if (read != counted) __builtin_trap();   // the count and the import agree
  return 0;
}
