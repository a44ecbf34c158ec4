// platform/zip/zip_archive.cpp: the archive file through the DOS world, and extraction.
#include "platform/zip/zip_archive.h"

#include <cstdio>
#include <string>

#include "platform/dos/dos.h"

namespace lettrium::zip {

// The archive file, read through a DOS handle. Opened deny-write: the archive must not change
// under the reader.
class ZipArchive::DosArchiveFile final : public RandomAccessFile {
 public:
  ~DosArchiveFile() override {
    if (open_) (void)dos::Close(handle_);
  }
  ZipStatus Open(std::string_view name) {
    dos::Handle h = 0;
    const dos::DosError e = dos::Open(name, dos::kOpenRead | dos::kShareDenyWrite, h);
    if (e == dos::kErrFileNotFound || e == dos::kErrPathNotFound || e == dos::kErrInvalidDrive) {
      return ZipStatus::kArchiveNotFound;
    }
    if (e != dos::kErrNone) return ZipStatus::kOpenFailed;
    handle_ = h;
    open_ = true;
    std::uint32_t end = 0;
    if (dos::Seek(h, 0, dos::SeekFrom::kEnd, end) != dos::kErrNone) return ZipStatus::kReadError;
    size_ = end;
    return ZipStatus::kOk;
  }
  ZipStatus Close() {
    if (!open_) return ZipStatus::kOk;
    open_ = false;
    return dos::Close(handle_) == dos::kErrNone ? ZipStatus::kOk : ZipStatus::kReadError;
  }
  std::uint64_t Size() const override { return size_; }
  ZipStatus ReadAt(std::uint64_t offset, std::uint8_t* buf, std::size_t want, std::size_t& got) override {
    got = 0;
    if (offset >= size_) return ZipStatus::kOk;
    std::uint32_t at = 0;
    if (dos::Seek(handle_, static_cast<std::int64_t>(offset), dos::SeekFrom::kStart, at) != dos::kErrNone) {
      return ZipStatus::kReadError;
    }
    while (got < want) {
      std::size_t n = 0;
      if (dos::Read(handle_, {buf + got, want - got}, n) != dos::kErrNone) return ZipStatus::kReadError;
      if (n == 0) break;
      got += n;
    }
    return ZipStatus::kOk;
  }

 private:
  dos::Handle handle_ = 0;
  bool open_ = false;
  std::uint64_t size_ = 0;
};

namespace {

// Writes the decoded blocks to a DOS file and reports progress after each.
class FileSink final : public OutputSink {
 public:
  FileSink(dos::Handle h, std::uint64_t& written, std::uint64_t total, const ProgressProc& progress)
      : handle_(h), written_(written), total_(total), progress_(progress) {}
  ZipStatus Write(std::span<const std::uint8_t> block) override {
    std::size_t n = 0;
    if (dos::Write(handle_, block, n) != dos::kErrNone) return ZipStatus::kWriteError;
    if (n != block.size()) return ZipStatus::kDiskFull;   // DOS reports a full disk so
    written_ += n;
    if (progress_ && !progress_(written_, total_)) return ZipStatus::kStopped;
    return ZipStatus::kOk;
  }

 private:
  dos::Handle handle_;
  std::uint64_t& written_;
  std::uint64_t total_;
  const ProgressProc& progress_;
};

// Decoded bytes go nowhere; the reader still checks size and CRC.
class NullSink final : public OutputSink {
 public:
  ZipStatus Write(std::span<const std::uint8_t>) override { return ZipStatus::kOk; }
};

// Statuses after which no further member is tried.
bool EndsExtraction(ZipStatus s) {
  return s == ZipStatus::kDiskFull || s == ZipStatus::kWriteError || s == ZipStatus::kCreateError ||
         s == ZipStatus::kStopped || s == ZipStatus::kReadError || s == ZipStatus::kOutOfMemory;
}

// Creates the first free temporary name of the current directory other than `target`, the
// member's own name (which is replaced once the member proved sound).
ZipStatus CreateTemporary(std::string_view target, std::string& name, dos::Handle& h) {
  char text[16];
  for (unsigned i = 0; i <= 0xFFFFF; ++i) {
    std::snprintf(text, sizeof text, "ZIP%05X.$$$", i);
    if (target == text) continue;
    const dos::DosError e = dos::CreateNew(text, 0, h);
    if (e == dos::kErrNone) {
      name = text;
      return ZipStatus::kOk;
    }
    if (e != dos::kErrFileExists) return ZipStatus::kCreateError;
  }
  return ZipStatus::kCreateError;
}

}  // namespace

ZipArchive::ZipArchive() = default;
ZipArchive::~ZipArchive() = default;

bool ZipArchive::IsOpen() const { return file_ != nullptr; }

ZipStatus ZipArchive::Open(std::string_view dosFileName) {
  if (file_) (void)Close();
  if (dosFileName.empty()) return Set(ZipStatus::kArchiveNotFound);
  if (dosFileName.size() > kMaxNameLen) return Set(ZipStatus::kNameTooLong);
  auto file = std::make_unique<DosArchiveFile>();
  if (ZipStatus s = file->Open(dosFileName); s != ZipStatus::kOk) return Set(s);
  if (ZipStatus s = reader_.Open(*file); s != ZipStatus::kOk) return Set(s);
  file_ = std::move(file);
  return Set(ZipStatus::kOk);
}

ZipStatus ZipArchive::Close() {
  if (!file_) return Set(ZipStatus::kNotOpen);
  const ZipStatus s = file_->Close();
  file_.reset();
  reader_.Clear();
  return Set(s);
}

ZipStatus ZipArchive::Test(std::size_t index) {
  if (!file_) return Set(ZipStatus::kNotOpen);
  NullSink sink;
  return Set(reader_.Decode(index, sink));
}

ZipStatus ZipArchive::Extract(const MaskList& masks, const ProgressProc& progress) {
  if (!file_) return Set(ZipStatus::kNotOpen);
  const std::vector<Member>& members = reader_.Members();
  auto selected = [&](const Member& m) { return !m.isDirectory && !m.dosName.empty() && masks.Matches(m.dosName); };
  std::uint64_t total = 0;
  for (const Member& m : members) {
    if (selected(m) && m.problem == ZipStatus::kOk) total += m.usize;
  }
  std::uint64_t written = 0;
  ZipStatus first = ZipStatus::kOk;
  for (std::size_t i = 0; i < members.size(); ++i) {
    // A member without a name to write it under (an empty one, "." ...) matches no mask, but
    // passing it over in silence would report a damaged archive as extracted whole.
    if (!members[i].isDirectory && members[i].dosName.empty() && first == ZipStatus::kOk) {
      first = members[i].problem != ZipStatus::kOk ? members[i].problem : ZipStatus::kUnsafeName;
    }
    if (!selected(members[i])) continue;
    const ZipStatus s = ExtractMember(members[i], i, written, total, progress);
    if (s != ZipStatus::kOk && first == ZipStatus::kOk) first = s;
    if (EndsExtraction(s)) return Set(s);
  }
  return Set(first);
}

ZipStatus ZipArchive::ExtractMember(const Member& member, std::size_t index, std::uint64_t& written,
                                    std::uint64_t total, const ProgressProc& progress) {
  if (member.problem != ZipStatus::kOk) return member.problem;
  // No file of the member's name yet (the import extracts into a directory of its own): the
  // member is written under its name at once and removed again if it proves unsound.
  dos::Handle h = 0;
  if (dos::CreateNewUnshared(member.dosName, 0, h) == dos::kErrNone) {
    FileSink sink(h, written, total, progress);
    ZipStatus s = reader_.Decode(index, sink);
    if (s == ZipStatus::kOk && dos::SetFileTime(h, member.dosTime, member.dosDate) != dos::kErrNone) {
      s = ZipStatus::kWriteError;
    }
    if (dos::Close(h) != dos::kErrNone && s == ZipStatus::kOk) s = ZipStatus::kWriteError;
    if (s != ZipStatus::kOk) (void)dos::Delete(member.dosName);
    return s;
  }
  // A file would be replaced (or the name cannot be made as it is): the member goes to a
  // temporary file first, and over the old one only once it proved sound.
  std::string temp;
  if (ZipStatus s = CreateTemporary(member.dosName, temp, h); s != ZipStatus::kOk) return s;
  FileSink sink(h, written, total, progress);
  ZipStatus s = reader_.Decode(index, sink);
  if (s == ZipStatus::kOk && dos::SetFileTime(h, member.dosTime, member.dosDate) != dos::kErrNone) {
    s = ZipStatus::kWriteError;
  }
  if (s == ZipStatus::kOk) {
    // One step from the proved temporary file to the member's name, over any file of that name.
    bool closeFailed = false;
    if (dos::CloseAndReplace(h, member.dosName, closeFailed) != dos::kErrNone) {
      s = closeFailed ? ZipStatus::kWriteError : ZipStatus::kCreateError;
    }
  } else {
    (void)dos::Close(h);
  }
  if (s != ZipStatus::kOk) (void)dos::Delete(temp);
  return s;
}

}  // namespace lettrium::zip
