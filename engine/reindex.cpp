// engine/reindex.cpp: the reindex, its log of keys not added, and the two rebuilds.
#include "engine/reindex.h"

#include <cstring>
#include <string>

#include "engine/isam.h"
#include "engine/records.h"
#include "engine/scan_buffers.h"
#include "engine/var_records.h"
#include "platform/heap/heap.h"

namespace lettrium::engine {

namespace {

constexpr int kDiskWriteError = 101;   // the I/O result of a text file that could not be written


IsamCode LogFailure(IsamCode c) {
  if (c == IsamCode::kWriteError || IsamDosError() == 0) return DosCode(kDiskWriteError);
  return DosCode(IsamDosError());
}

// The data file must agree with its header before the index is thrown away.
IsamCode CheckDataFile(const std::string& dataFile, std::int32_t& recordLength) {
  recordLength = 0;
  DosFileRec f;
  if (IsamCode c = FileInit(f, dataFile); !Ok(c)) return c;
  if (IsamCode c = FileOpen(f, false, false); !Ok(c)) return c;
  std::int64_t size = 0;
  std::uint8_t h[kDataHeaderBytes];
  IsamCode c = FileSize(f, size);
  if (Ok(c)) c = ReadAt(f, 0, h, sizeof h);
  std::int32_t length = 0;
  if (Ok(c)) {
    const std::int32_t head = Get32(h), allocated = Get32(h + 8);
    length = Get32(h + 12);
    if (length <= 0 || size % length != 0 || size / length - 1 != allocated) {
      c = IsamCode::kReindexFailed;
    } else if (head != -1) {
      std::uint8_t link[4];
      if (head <= 0) {
        c = IsamCode::kReindexFailed;
      } else if (c = ReadAt(f, static_cast<std::int64_t>(head) * length, link, 4); Ok(c) && Get32(link) == 0) {
        c = IsamCode::kReindexFailed;
      }
    }
  }
  const IsamCode closed = FileClose(f);
  if (Ok(c)) c = closed;
  if (Ok(c)) recordLength = length;
  return c;
}

IsamCode SetKeyCount(const std::string& dataFile, std::int16_t keyCount) {
  DosFileRec f;
  if (IsamCode c = FileInit(f, dataFile); !Ok(c)) return c;
  if (IsamCode c = FileOpen(f, false, false); !Ok(c)) return c;
  std::uint8_t h[kDataHeaderBytes];
  IsamCode c = ReadAt(f, 0, h, sizeof h);
  if (Ok(c)) {
    const auto n = static_cast<std::uint32_t>(keyCount);
    h[16] = static_cast<std::uint8_t>(n);
    h[17] = static_cast<std::uint8_t>(n >> 8);
    h[18] = static_cast<std::uint8_t>(n >> 16);
    h[19] = static_cast<std::uint8_t>(n >> 24);
    h[20] = 1;   // still being rebuilt
    c = WriteAt(f, 0, h, sizeof h);
  }
  if (Ok(c)) c = FileFlush(f);
  const IsamCode closed = FileClose(f);
  return Ok(c) ? closed : c;
}

class Reindexer {
 public:
  Reindexer(std::int16_t keyCount, std::span<const KeySpec> keys, bool varLength, const BuildKeyFunc& buildKey,
            bool deleteDuplicates, const RecordProc& recordProc, void* user)
      : keyCount_(keyCount), keys_(keys), var_(varLength), buildKey_(buildKey), deleteDuplicates_(deleteDuplicates),
        recordProc_(recordProc), user_(user) {}

  ~Reindexer() { heap::FreeMem(record_); }

  IsamCode Run(std::string_view name, bool& logWritten) {
    std::string dataName, indexName;
    SplitFileBlockName(name.substr(0, kMaxFileBlockNameLen), dataName, indexName);
    const std::string fileblock = dataName + ";" + indexName;
    const std::string dataFile = ForceExtension(dataName, "DAT");
    if (keyCount_ < 0 || static_cast<std::size_t>(keyCount_) > keys_.size()) return IsamCode::kBadKeyCount;
    if (IsamCode c = CheckDataFile(dataFile, length_); !Ok(c)) return c;
    if (length_ > (var_ ? kLargestVarRecord : kMaxRecordLength)) return kSectionTooLong;
    if (var_ && !GrowSectionBuffer(static_cast<std::size_t>(length_))) return kNoWorkBuffers;
    if (IsamCode c = FileInit(log_, ForceExtension(dataName, "MSG")); !Ok(c)) return c;

    // From here until the final close the data file says it is being rebuilt.
    if (IsamCode c = WriteDirtyMark(dataFile, 1); !Ok(c)) return c;
    SetDataExtension("MSG");
    IsamCode c = CreateFileBlock(fileblock, length_, keys_.subspan(0, static_cast<std::size_t>(keyCount_)));
    SetDataExtension("DAT");
    if (!Ok(c)) return c;
    (void)FileDelete(log_);
    if (IsamCode e = SetKeyCount(dataFile, keyCount_); !Ok(e)) return e;
    OpenFlags flags;
    flags.acceptDirtyMark = true;
    if (IsamCode e = OpenFileBlock(fb_, fileblock, flags); !Ok(e)) return e;

    ScanBufferOpen(length_, nullptr);
    c = Passes();
    if (Ok(c)) c = Finish();
    if (!Ok(c)) Fail();
    logWritten = logCreated_;
    return c;
  }

 private:
  IsamCode Passes() {
    recordSize_ = length_;
    record_ = static_cast<std::uint8_t*>(GetWorkBuffer(static_cast<std::size_t>(recordSize_)));
    if (!record_) return kNoWorkBuffers;
    for (int key = 1; key <= keyCount_; ++key) {
      RewindReadBuffer();
      std::int32_t ref = 0, read = 0, added = 0;
      for (;;) {
        std::int32_t length = length_;
        if (var_) {
          bool complete = false;
          IsamCode c = ReadNextVarRec(fb_->dataFile, length_, fb_->Data().allocated, ref, record_, recordSize_,
                                      complete, length);
          if (c == kChainDamaged || c == IsamCode::kReadError) continue;
          if (!Ok(c)) return c;
          if (!complete) {
            if (length == 0) break;
            heap::FreeMem(record_);
            recordSize_ = length;
            record_ = static_cast<std::uint8_t*>(GetWorkBuffer(static_cast<std::size_t>(length)));
            if (!record_) return Ok(LastScanFailure()) ? kNoWorkBuffers : LastScanFailure();
            continue;
          }
        } else {
          ++ref;
          IsamCode c = ReadAtBuffered(fb_->dataFile, static_cast<std::int64_t>(ref) * length_,
                                      static_cast<std::size_t>(length_), record_);
          if (c == IsamCode::kReadError) break;
          if (!Ok(c)) return c;
          if (Get32(record_) != 0) continue;
        }
        ++read;
        IsamClearError();
        if (recordProc_) recordProc_(user_, 1, length, record_);
        std::string k;
        if (IsamCode c = BuildKey(key, k); !Ok(c)) return c;
        if (RebuildIndexEmptyKeys || !k.empty()) {
          IsamCode c = AddKey(*fb_, key, ref, k);
          if (Ok(c)) {
            ++added;
          } else if (c == IsamCode::kDuplicateKey) {
            if (IsamCode e = NotAdded(key, ref, k); !Ok(e)) return e;
          } else {
            return c;
          }
        }
        if (RebuildProgressProc) {
          IsamClearError();
          RebuildProgressProc(static_cast<std::uint16_t>(key), read, added, record_, static_cast<std::uint16_t>(length));
          if (!IsamOK) return kRebuildAborted;
        }
      }
    }
    return IsamCode::kOk;
  }

  IsamCode BuildKey(int key, std::string& out) {
    IsamClearError();
    out = buildKey_ ? buildKey_(record_, key) : std::string();
    if (!IsamOK) return kBuildKeyFailed;
    if (out.size() > kMaxKeyLen) out.resize(kMaxKeyLen);
    return IsamCode::kOk;
  }

  IsamCode WriteLog(const void* bytes, std::size_t count) {
    if (IsamCode c = WriteAt(log_, logPos_, bytes, count); !Ok(c)) return LogFailure(c);
    logPos_ += static_cast<std::int64_t>(count);
    return IsamCode::kOk;
  }
  IsamCode WriteLog(const std::string& s) { return WriteLog(s.data(), s.size()); }

  // A key the index refused: its log line, and with delete-duplicates the record's dump, its
  // other keys removed and the record deleted, in that order, the log committed first.
  IsamCode NotAdded(int key, std::int32_t ref, const std::string& k) {
    if (!logCreated_) {
      if (IsamCode c = FileCreate(log_); !Ok(c)) return LogFailure(c);
      logCreated_ = true;
      logPos_ = 0;
    }
    std::string line = "Key:<" + k + "> KeyNr: " + std::to_string(key) + " Ref: " + std::to_string(ref) + " not added\r\n";
    if (IsamCode c = WriteLog(line); !Ok(c)) return c;
    if (!deleteDuplicates_) return IsamCode::kOk;
    if (IsamCode c = WriteLog(std::string("Data record deleted - Dump follows\r\n")); !Ok(c)) return c;
    std::string dump(static_cast<std::size_t>(length_), '\0');
    std::memcpy(dump.data(), record_, static_cast<std::size_t>(std::min(length_, recordSize_)));
    if (IsamCode c = WriteLog(dump + "\r\n\r\n"); !Ok(c)) return c;
    if (IsamCode c = FileFlush(log_); !Ok(c)) return LogFailure(c);
    for (int j = 1; j < key; ++j) {
      std::string earlier;
      if (IsamCode c = BuildKey(j, earlier); !Ok(c)) return c;
      if (!RebuildIndexEmptyKeys && earlier.empty()) continue;
      if (IsamCode c = DeleteKeyEntry(*fb_, j, ref, earlier); !Ok(c)) return c;
    }
    if (IsamCode c = var_ ? DeleteVarRec(*fb_, ref) : DeleteRec(*fb_, ref); !Ok(c)) return c;
    MarkBufferedDeleted(ref);
    return IsamCode::kOk;
  }

  IsamCode Finish() {
    heap::FreeMem(record_);
    record_ = nullptr;
    IsamCode c = ScanBufferClose();
    if (logCreated_) {
      IsamCode f = FileFlush(log_);
      const IsamCode closed = FileClose(log_);
      if (Ok(f)) f = closed;
      if (Ok(c) && !Ok(f)) c = LogFailure(f);
    }
    if (!Ok(c)) return c;
    return CloseFileBlock(fb_);
  }

  // The data file keeps its dirty mark: the next open asks for the rebuild again.
  void Fail() {
    heap::FreeMem(record_);
    record_ = nullptr;
    if (log_.IsOpen()) (void)FileClose(log_);
    (void)ScanBufferClose();
    if (fb_) {
      fb_->damaged = true;
      if (!Ok(CloseFileBlock(fb_))) (void)CloseFileBlock(fb_, true);
      fb_ = nullptr;
    }
  }

  std::int16_t keyCount_;
  std::span<const KeySpec> keys_;
  bool var_;
  const BuildKeyFunc& buildKey_;
  bool deleteDuplicates_;
  const RecordProc& recordProc_;
  void* user_;
  std::int32_t length_ = 0;
  Fileblock* fb_ = nullptr;
  std::uint8_t* record_ = nullptr;
  std::int32_t recordSize_ = 0;
  DosFileRec log_;
  std::int64_t logPos_ = 0;
  bool logCreated_ = false;
};

const RecordProc kNoRecordProc;

}  // namespace

IsamCode Reindex(std::string_view name, std::int16_t keyCount, std::span<const KeySpec> keys, bool varLength,
                 const BuildKeyFunc& buildKey, bool deleteDuplicates, bool& logWritten, const RecordProc& recordProc,
                 void* user) {
  logWritten = false;
  if (!IsamInitialised()) return IsamCode::kNotInitialised;
  Reindexer r(keyCount, keys, varLength, buildKey, deleteDuplicates, recordProc, user);
  return r.Run(name, logWritten);
}

void ReindexFileBlock(std::string_view name, std::int16_t keyCount, std::span<const KeySpec> keys, bool varLength,
                      const BuildKeyFunc& buildKey, bool deleteDuplicates, bool& logWritten,
                      const RecordProc& recordProc, void* user) {
  IsamClearError();
  const IsamCode c = Reindex(name, keyCount, keys, varLength, buildKey, deleteDuplicates, logWritten, recordProc, user);
  IsamClearError();
  IsamSetResult(c);
}

namespace {

IsamCode Rebuild(std::string_view name, std::int32_t newLength, std::int16_t keyCount, std::span<const KeySpec> keys,
                 std::int32_t oldLength, std::int32_t growth, const BuildKeyFunc& buildKey,
                 const ConvertRecordFunc& convert) {
  if (IsamCode c = Reorganize(name, newLength, oldLength, true, growth, convert, kNoRecordProc, nullptr); !Ok(c)) {
    return c;
  }
  if (keyCount <= 0) {
    // No keys to build: the reorganised file is whole as it is.
    std::string dataName, indexName;
    SplitFileBlockName(name.substr(0, kMaxFileBlockNameLen), dataName, indexName);
    return WriteDirtyMark(ForceExtension(dataName, "DAT"), 0);
  }
  bool logWritten = false;
  return Reindex(name.substr(0, kMaxFileBlockNameLen), keyCount, keys, true, buildKey, true, logWritten,
                 kNoRecordProc, nullptr);
}

void SetFrom(IsamCode c) {
  IsamClearError();
  IsamSetResult(c);
}

}  // namespace

void RebuildFileBlock(std::string_view name, std::int32_t recordLength, std::int16_t keyCount,
                      std::span<const KeySpec> keys, const BuildKeyFunc& buildKey) {
  IsamClearError();
  SetFrom(Rebuild(name, recordLength, keyCount, keys, recordLength, 0, buildKey, CopyActiveRecord));
}

void RebuildFileBlockEx(std::string_view name, std::int32_t newLength, std::int16_t keyCount,
                        std::span<const KeySpec> keys, std::int32_t oldLength, std::uint16_t growth,
                        const BuildKeyFunc& buildKey, const ConvertRecordFunc& convert) {
  IsamClearError();
  SetFrom(Rebuild(name, newLength, keyCount, keys, oldLength, growth, buildKey, convert));
}

}  // namespace lettrium::engine
