// engine/dos_file.cpp: the engine's file operations on the DOS services, with the mapping of
// DOS error codes to engine codes.
#include "engine/dos_file.h"

#include <algorithm>
#include <span>
#include <vector>

#include "engine/record_cache.h"
#include "platform/dos/dos.h"
#include "platform/heap/heap.h"
#include "platform/rtl/clock.h"

namespace lettrium::engine {

namespace {

// DOS function words, recorded with the first failure.
constexpr std::uint16_t kFnCreate = 0x3C00;
constexpr std::uint16_t kFnOpen = 0x3D00;
constexpr std::uint16_t kFnClose = 0x3E00;
constexpr std::uint16_t kFnRead = 0x3F00;
constexpr std::uint16_t kFnWrite = 0x4000;
constexpr std::uint16_t kFnDelete = 0x4100;
constexpr std::uint16_t kFnSeek = 0x4200;
constexpr std::uint16_t kFnSeekEnd = 0x4202;
constexpr std::uint16_t kFnCommit = 0x6800;

// A longer transfer is split into pieces of this size: 100000 bytes go as 65520 and then 34480.
constexpr std::size_t kMaxTransfer = 65520;   // one DOS call moves at most this much

// Only the code for invalid access depends on the caller: with open set it becomes kInvalidAccess,
// otherwise kAccessUndefined. RecordDosError runs first, so the raw DOS error is passed on even
// where several errors fall together in one engine code.
IsamCode Map(dos::DosError e, std::uint16_t function, bool open = false) {
  RecordDosError(e, function);
  switch (e) {
    case dos::kErrPathNotFound: return IsamCode::kInvalidPath;
    case dos::kErrTooManyOpenFiles: return IsamCode::kTooManyOpenFiles;
    case dos::kErrFileNotFound: return IsamCode::kFileNotFound;
    case dos::kErrInvalidHandle: return IsamCode::kInvalidHandle;
    case dos::kErrInvalidAccess: return open ? IsamCode::kInvalidAccess : IsamCode::kAccessUndefined;
    default: return IsamCode::kAccessUndefined;
  }
}

// The functions here do not test IsOpen before they use the handle, so the record must have been
// opened by the caller.
dos::Handle H(const DosFileRec& f) { return static_cast<dos::Handle>(f.handle); }

// The three functions that create or open a file share this counter. It starts at 1, so the 0 of a
// fresh record matches no opening, and a file closed and opened again gets a new number even if
// DOS hands out the same handle.
std::uint32_t NextOpening() {
  static std::uint32_t count = 0;
  return ++count;
}

// Each read and write seeks first, so none depends on the position an earlier call left behind.
// Apart from an invalid handle, every failure here becomes kAccessUndefined, including errors that
// Map would translate more closely.
IsamCode SeekTo(DosFileRec& file, std::int64_t pos) {
  std::uint32_t at = 0;
  if (dos::DosError e = dos::Seek(H(file), pos, dos::SeekFrom::kStart, at); e != 0) {
    if (e == dos::kErrInvalidHandle) return Map(e, kFnSeek);
    RecordDosError(e, kFnSeek);
    return IsamCode::kAccessUndefined;
  }
  return IsamCode::kOk;
}

}  // namespace

// The length is tested before anything is stored, so a refused name leaves the record unchanged.
// The handle is set to -1 without a close: call this only on a record that holds no open file.
IsamCode FileInit(DosFileRec& file, std::string_view name) {
  if (name.size() > kMaxFileNameLen) return IsamCode::kInvalidPath;
  file.name.assign(name);
  file.handle = -1;
  return IsamCode::kOk;
}

// Asks for the attributes and opens nothing. Any failure reads as "does not exist", a bad path
// included, and no DOS error is recorded.
bool FileExists(std::string_view name) {
  std::uint8_t attributes = 0;
  return dos::GetAttributes(name, attributes) == 0;
}

// A file that exists already is reported as kOk with existed set and the handle untouched, so a
// caller must look at existed before using the record as open.
IsamCode FileCreateNew(DosFileRec& file, bool& existed) {
  dos::Handle h = 0;
  existed = false;
  if (dos::DosError e = dos::CreateNew(file.name, 0, h); e != 0) {
    // This is an expected outcome, so it is not recorded as a DOS error and cannot take the place
    // of the first real failure.
    if (e == dos::kErrFileExists) {
      existed = true;
      return IsamCode::kOk;
    }
    RecordDosError(e, 0x5B00);
    if (e == dos::kErrPathNotFound) return IsamCode::kInvalidPath;
    if (e == dos::kErrTooManyOpenFiles) return IsamCode::kTooManyOpenFiles;
    return IsamCode::kAccessUndefined;
  }
  file.handle = h;
  file.opening = NextOpening();
  return IsamCode::kOk;
}

// Unlike FileCreateNew, this cuts a file that exists to nothing. The handle and the opening number
// are stored only after DOS has succeeded.
IsamCode FileCreate(DosFileRec& file) {
  dos::Handle h = 0;
  if (dos::DosError e = dos::Create(file.name, 0, h); e != 0) {
    RecordDosError(e, kFnCreate);
    if (e == dos::kErrPathNotFound) return IsamCode::kInvalidPath;
    if (e == dos::kErrTooManyOpenFiles) return IsamCode::kTooManyOpenFiles;
    return IsamCode::kAccessUndefined;
  }
  file.handle = h;
  file.opening = NextOpening();
  return IsamCode::kOk;
}

IsamCode FileOpen(DosFileRec& file, bool shared, bool readOnly) {
  // The mode byte joins three independent choices: not inherited by child processes, the access
  // wanted, and what other openers are denied.
  const std::uint8_t mode = dos::kOpenNoInherit | (readOnly ? dos::kOpenRead : dos::kOpenReadWrite) |
                            (shared ? dos::kShareDenyNone : dos::kShareDenyAll);
  dos::Handle h = 0;
  // The one call that passes open as true, so an invalid access mode comes back as kInvalidAccess.
  if (dos::DosError e = dos::Open(file.name, mode, h); e != 0) return Map(e, kFnOpen, true);
  file.handle = h;
  file.opening = NextOpening();
  return IsamCode::kOk;
}

IsamCode FileClose(DosFileRec& file) {
  // The cached blocks go before the handle does. If the close then fails, the cache has been
  // dropped but the handle stays in the record, so IsOpen remains true and the close can be tried
  // again.
  DropCachedFile(file);
  if (dos::DosError e = dos::Close(H(file)); e != 0) {
    RecordDosError(e, kFnClose);
    return e == dos::kErrInvalidHandle ? IsamCode::kInvalidHandle : IsamCode::kAccessUndefined;
  }
  file.handle = -1;
  return IsamCode::kOk;
}

// Works by name alone and neither looks at the handle nor changes it.
IsamCode FileDelete(const DosFileRec& file) {
  if (dos::DosError e = dos::Delete(file.name); e != 0) {
    RecordDosError(e, kFnDelete);
    if (e == dos::kErrFileNotFound) return IsamCode::kFileNotFound;
    if (e == dos::kErrPathNotFound) return IsamCode::kInvalidPath;
    return IsamCode::kAccessUndefined;
  }
  return IsamCode::kOk;
}

IsamCode FileSize(DosFileRec& file, std::int64_t& length) {
  std::uint32_t at = 0;
  // Seeking 0 bytes from the end yields the length as the new position. The moved file position
  // does no harm, because every transfer seeks for itself. On failure length keeps its old value.
  if (dos::DosError e = dos::Seek(H(file), 0, dos::SeekFrom::kEnd, at); e != 0) {
    RecordDosError(e, kFnSeekEnd);
    return e == dos::kErrInvalidHandle ? IsamCode::kInvalidHandle : IsamCode::kAccessUndefined;
  }
  length = at;
  return IsamCode::kOk;
}

IsamCode ReadAt(DosFileRec& file, std::int64_t pos, void* buffer, std::size_t count) {
  // The test is on the last byte touched, hence the - 1: one byte at 0x7FFFFFFF is still allowed,
  // two bytes there are not.
  if (pos < 0 || pos + static_cast<std::int64_t>(count) - 1 > kMaxFilePos) return IsamCode::kReadError;
  if (IsamCode c = SeekTo(file, pos); !Ok(c)) return c;
  auto* p = static_cast<std::uint8_t*>(buffer);
  while (count > 0) {
    const std::size_t piece = std::min(count, kMaxTransfer);
    std::size_t got = 0;
    if (dos::DosError e = dos::Read(H(file), {p, piece}, got); e != 0) {
      RecordDosError(e, kFnRead);
      return e == dos::kErrInvalidHandle ? IsamCode::kInvalidHandle : IsamCode::kAccessUndefined;
    }
    // Pieces read before the short one are already in the buffer, so after an error its contents
    // are partly new and must not be used.
    if (got < piece) return IsamCode::kReadError;
    p += piece;
    count -= piece;
  }
  return IsamCode::kOk;
}

// Unlike ReadAt, reaching the end of the file is no error here: the result is kOk and got may be
// anything from 0 to count.
IsamCode ReadUpTo(DosFileRec& file, std::int64_t pos, void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  if (pos < 0 || pos > kMaxFilePos) return IsamCode::kReadError;
  // The count is cut to what lies below the limit instead of being refused: at 0x7FFFFFFE at most
  // 2 bytes are asked for.
  count = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), kMaxFilePos - pos + 1));
  if (IsamCode c = SeekTo(file, pos); !Ok(c)) return c;
  auto* p = static_cast<std::uint8_t*>(buffer);
  while (got < count) {
    const std::size_t piece = std::min(count - got, kMaxTransfer);
    std::size_t read = 0;
    if (dos::DosError e = dos::Read(H(file), {p + got, piece}, read); e != 0) {
      RecordDosError(e, kFnRead);
      return e == dos::kErrInvalidHandle ? IsamCode::kInvalidHandle : IsamCode::kAccessUndefined;
    }
    got += read;
    // A short piece means the end of the file, so another read would bring nothing.
    if (read < piece) break;
  }
  return IsamCode::kOk;
}

namespace {

// Writes to the file only and leaves the cache alone; WriteAt is the entry that keeps both in
// step.
IsamCode WriteThrough(DosFileRec& file, std::int64_t pos, const void* buffer, std::size_t count) {
  if (pos < 0 || pos + static_cast<std::int64_t>(count) - 1 > kMaxFilePos) return IsamCode::kWriteError;
  if (IsamCode c = SeekTo(file, pos); !Ok(c)) return c;
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  // The test stands at the end so that a count of 0 still makes one empty write, which DOS takes
  // as the order to cut the file at the current position. A count of exactly 65520 makes one write
  // and no empty one after it.
  do {
    const std::size_t piece = std::min(count, kMaxTransfer);
    std::size_t put = 0;
    if (dos::DosError e = dos::Write(H(file), {p, piece}, put); e != 0) {
      RecordDosError(e, kFnWrite);
      return e == dos::kErrInvalidHandle ? IsamCode::kInvalidHandle : IsamCode::kAccessUndefined;
    }
    // DOS reports a full disk as a short count without an error. The bytes written up to then stay
    // in the file.
    if (put < piece) return IsamCode::kWriteError;
    p += piece;
    count -= piece;
  } while (count > 0);
  return IsamCode::kOk;
}

}  // namespace

IsamCode WriteAt(DosFileRec& file, std::int64_t pos, const void* buffer, std::size_t count) {
  // The file is written first and the cache follows the result, so the cache never takes over
  // bytes that the file refused.
  const IsamCode c = WriteThrough(file, pos, buffer, count);
  if (file.cached) {
    // The cached blocks follow the file: what a failed write left there is not known.
    if (!Ok(c)) DropCachedFile(file);
    else if (count == 0) CacheCut(file, pos);
    else CacheWritten(file, pos, buffer, count);
  }
  return c;
}

IsamCode ZeroFill(DosFileRec& file, std::int64_t pos, std::int64_t count) {
  // One block of zeros, made at the first call and reused by all later ones.
  static const std::vector<std::uint8_t> zeros(kMaxTransfer, 0);
  // This return also protects the file: a count of 0 passed on to WriteAt would cut it at pos.
  if (count <= 0) return IsamCode::kOk;
  if (pos < 0 || pos + count - 1 > kMaxFilePos) return IsamCode::kWriteError;
  while (count > 0) {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::int64_t>(count, kMaxTransfer));
    // Going through WriteAt keeps cached blocks right. A failure part of the way leaves the
    // earlier pieces in the file.
    if (IsamCode c = WriteAt(file, pos, zeros.data(), piece); !Ok(c)) return c;
    pos += static_cast<std::int64_t>(piece);
    count -= static_cast<std::int64_t>(piece);
  }
  return IsamCode::kOk;
}

IsamCode FileFlush(DosFileRec& file) {
  if (dos::DosError e = dos::Commit(H(file)); e != 0) {
    RecordDosError(e, kFnCommit);
    return e == dos::kErrInvalidHandle ? IsamCode::kInvalidHandle : IsamCode::kAccessUndefined;
  }
  return IsamCode::kOk;
}

void SplitFileBlockName(std::string_view name, std::string& dataName, std::string& indexName) {
  std::string clean;
  // The limit counts the characters as given, blanks included, because the name is cut before the
  // blanks are dropped.
  for (char c : name.substr(0, kMaxFileBlockNameLen))
    if (c != ' ') clean += c;
  const std::size_t semi = clean.find(';');
  if (semi == std::string::npos) {
    dataName = clean;
    indexName = clean;
  } else {
    // The index name ends at a second ";" (what follows names the rebuild's save file).
    dataName = clean.substr(0, semi);
    const std::size_t second = clean.find(';', semi + 1);
    // For "A;B;C" semi is 1 and second is 3, so one character from position 2 is taken: "B". For
    // "A;" the index name comes out empty.
    indexName = clean.substr(semi + 1, second == std::string::npos ? std::string::npos : second - semi - 1);
  }
}

// Looks at the first character after the last separator: in "C:\DB\.DAT" that is the dot, so the
// answer is false; in "C:A" it is "A", so it is true.
bool HasBaseName(std::string_view file) {
  const std::size_t cut = file.find_last_of("\\/:");
  const std::size_t start = cut == std::string_view::npos ? 0 : cut + 1;
  return start < file.size() && file[start] != '.';
}

std::string ForceExtension(std::string_view name, std::string_view ext) {
  // DOS takes "/" as a directory separator as well as a backslash: a dot before either is no extension.
  const std::size_t dot = name.rfind('.');
  std::string out;
  // In "C:\DB.1\CUST" the last dot belongs to the directory, so "DAT" is appended and gives
  // "C:\DB.1\CUST.DAT"; "CUST.OLD" becomes "CUST.DAT". The extension is passed without its dot.
  if (dot != std::string_view::npos && name.find_first_of("\\/", dot) == std::string_view::npos) {
    out.assign(name.substr(0, dot));
  } else {
    out.assign(name);
  }
  out += '.';
  out += ext;
  return out;
}

// The value starts again from 0 at midnight, so a plain difference of two readings is an elapsed
// time only within one day.
std::uint32_t ClockMs() { return rtl::MsSinceMidnight(); }

// The run time's delay waits without spinning; an hour is the longest wait.
void IsamDelay(std::int32_t ms) {
  // A negative value must not get past here: cast to unsigned, -1 would become a wait of over 49
  // days.
  if (ms <= 0) return;
  rtl::Delay(static_cast<std::uint32_t>(ms > 3600000 ? 3600000 : ms));
}

}  // namespace lettrium::engine
