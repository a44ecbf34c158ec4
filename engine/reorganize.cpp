// engine/reorganize.cpp: the reorganise of a data file through X.SAV.
#include "engine/reorganize.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/fileblock_open.h"
#include "engine/isam.h"
#include "engine/var_records.h"
#include "platform/dos/dos.h"
#include "platform/heap/heap.h"
#include "platform/rtl/country.h"

namespace lettrium::engine {

// Rewrites a data file record by record into a fresh fileblock without keys. Reorganize splits the
// name and hands it to Reorganizer, whose Run moves the old data file aside, creates the new
// fileblock under the old name and copies the records across through a conversion function. The
// old file is deleted only after the new one is flushed and closed; an earlier failure goes
// through CleanUp, which undoes the steps taken so far. ReorganizeFileBlock turns the returned
// code into IsamOK and IsamError, while WriteDirtyMark works alone on a data file that is not
// opened as a fileblock.
RebuildProgress RebuildProgressProc;
bool RebuildIndexEmptyKeys = true;

namespace {

constexpr std::uint16_t kFnRename = 0x5600;
constexpr std::size_t kCopyBuffer = 32766;


struct ReorgNames {
  std::string fileblock;   // "data;index", what create and open are given
  std::string data, index, save;
  bool saveNamed = false;
};

// Cuts the name at its semicolons after dropping spaces. "A;B;C" gives data A, index B, save C and
// the fileblock "A;B"; "A;B" saves under A, and a lone "A" serves for all three. saveNamed is set
// only when the third part is present.
ReorgNames SplitNames(std::string_view name) {
  std::string n;
  for (char ch : name.substr(0, kMaxFileBlockNameLen)) {
    if (ch != ' ') n.push_back(ch);
  }
  ReorgNames out;
  std::string dataPart = n, indexPart = n, savePart = n;
  if (const auto first = n.find(';'); first != std::string::npos) {
    dataPart = n.substr(0, first);
    indexPart = n.substr(first + 1);
    savePart = dataPart;
    if (const auto second = indexPart.find(';'); second != std::string::npos) {
      savePart = indexPart.substr(second + 1);
      indexPart = indexPart.substr(0, second);
      out.saveNamed = true;
    }
  }
  out.fileblock = dataPart + ";" + indexPart;
  out.data = ForceExtension(dataPart, "DAT");
  out.index = ForceExtension(indexPart, "IX");
  out.save = ForceExtension(savePart, "SAV");
  return out;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (rtl::UpCase(a[i]) != rtl::UpCase(b[i])) return false;
  }
  return true;
}

// Keeps the DOS error through RecordDosError, then narrows it to three codes. MoveAside depends on
// the split: kAccessUndefined means to it that the file is held, while the other two let it look
// for a save file or copy instead.
IsamCode RenameFile(const std::string& from, const std::string& to) {
  const dos::DosError e = dos::Rename(from, to);
  if (e == 0) return IsamCode::kOk;
  RecordDosError(e, kFnRename);
  if (e == dos::kErrFileNotFound) return IsamCode::kFileNotFound;
  if (e == dos::kErrPathNotFound || e == dos::kErrNotSameDevice) return IsamCode::kInvalidPath;
  return IsamCode::kAccessUndefined;
}

// Copies a file (committing the copy) and deletes the source when asked.
IsamCode CopyFile(const std::string& from, const std::string& to, bool deleteSource) {
  DosFileRec src, dst;
  if (IsamCode c = FileInit(src, from); !Ok(c)) return c;
  if (IsamCode c = FileInit(dst, to); !Ok(c)) return c;
  if (IsamCode c = FileOpen(src, false, true); !Ok(c)) return c;
  if (IsamCode c = FileCreate(dst); !Ok(c)) {
    (void)FileClose(src);
    return c;
  }
  std::size_t size = std::min(heap::MaxAvail(), kCopyBuffer);
  // A buffer below the full size is rounded down to whole kilobytes: 5000 bytes free give 4096,
  // and 900 give 0, which the next check refuses.
  if (size < kCopyBuffer) size -= size % 1024;
  heap::Block buffer(size);
  IsamCode c = (size < 1024 || !buffer.Ok()) ? IsamCode::kPositionInvalid : IsamCode::kOk;
  std::int64_t total = 0;
  if (Ok(c)) c = FileSize(src, total);
  for (std::int64_t at = 0; Ok(c) && at < total;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(total - at, static_cast<std::int64_t>(size)));
    c = ReadAt(src, at, buffer.Data(), n);
    if (Ok(c)) c = WriteAt(dst, at, buffer.Data(), n);
    at += static_cast<std::int64_t>(n);
  }
  if (Ok(c)) c = FileFlush(dst);
  const IsamCode closedSrc = FileClose(src);
  const IsamCode closedDst = FileClose(dst);
  // The first failure wins: reading or writing, then the source's close, then the copy's close.
  // The source is deleted only when all of them succeeded.
  if (Ok(c)) c = Ok(closedSrc) ? closedDst : closedSrc;
  if (Ok(c) && deleteSource) c = FileDelete(src);
  return c;
}

struct DataHeader {
  std::int64_t fileSize = 0;
  bool read = false;          // the 21 bytes were there
  std::int32_t allocated = 0;
  std::int32_t recordLength = 0;
  std::uint8_t keyCount = 0;
  std::uint8_t dirty = 0;
};

IsamCode ReadDataHeader(DosFileRec& file, DataHeader& h) {
  if (IsamCode c = FileSize(file, h.fileSize); !Ok(c)) return c;
  // A file too short for a header is no error: read stays false and the fields stay zero, so
  // callers can tell a create cut short from a failed read.
  if (h.fileSize < static_cast<std::int64_t>(kDataHeaderBytes)) return IsamCode::kOk;
  std::uint8_t b[kDataHeaderBytes];
  if (IsamCode c = ReadAt(file, 0, b, sizeof b); !Ok(c)) return c;
  h.read = true;
  h.allocated = Get32(b + 8);
  h.recordLength = Get32(b + 12);
  h.keyCount = b[16];
  h.dirty = b[20];
  return IsamCode::kOk;
}

// Whether X.SAV beside X.DAT is the source of an interrupted reorganise: X.SAV can be had alone
// (no other reorganise is running on it) and is as long as its header says, and X.DAT is the
// new, keyless file (or a create cut short).
bool InterruptedRun(const ReorgNames& n) {
  DosFileRec sav, dat;
  if (!Ok(FileInit(sav, n.save)) || !Ok(FileInit(dat, n.data))) return false;
  if (!Ok(FileOpen(sav, false, true))) return false;
  DataHeader s;
  // Section 0 is the header, hence the +1: with a record length of 100 and 5 records allocated,
  // the file must have at least 600 bytes and be a multiple of 100 long.
  const bool savWhole = Ok(ReadDataHeader(sav, s)) && s.read && s.recordLength >= kMinRecordLength &&
                        s.allocated >= 0 && s.fileSize % s.recordLength == 0 &&
                        s.fileSize >= (static_cast<std::int64_t>(s.allocated) + 1) * s.recordLength;
  (void)FileClose(sav);
  if (!savWhole) return false;
  if (!Ok(FileOpen(dat, false, true))) return false;
  DataHeader d;
  const bool datNew = Ok(ReadDataHeader(dat, d)) && (!d.read || d.keyCount == 0);
  (void)FileClose(dat);
  return datNew;
}

// One run of the reorganise. The names, the conversion and the record procedure are held by
// reference and must outlive the object; growth counts only for variable-length files.
class Reorganizer {
 public:
  Reorganizer(const ReorgNames& names, std::int32_t newLength, std::int32_t oldLength, bool varLength,
              std::int32_t growth, const ConvertRecordFunc& convert, const RecordProc& recordProc, void* user)
      : n_(names), newLength_(newLength), oldLength_(oldLength), var_(varLength), growth_(varLength ? growth : 0),
        convert_(convert), recordProc_(recordProc), user_(user) {}

  ~Reorganizer() { FreeBuffers(); }

  // The number passed to CleanUp says how far the run has come: 1 the old file is aside, 2 the new
  // fileblock is open, 3 the scan buffer is open, 4 the save file is open. A new step that
  // acquires something needs its place in that order.
  IsamCode Run() {
    const std::int32_t largest = var_ ? kLargestVarRecord : kMaxRecordLength;
    if (oldLength_ > largest || newLength_ > largest) return kSectionTooLong;
    if (oldLength_ < kMinRecordLength || newLength_ < kMinRecordLength) return IsamCode::kBadRecordLength;
    if (var_ && !GrowSectionBuffer(static_cast<std::size_t>(std::max(oldLength_, newLength_)))) return kNoWorkBuffers;
    // The data file is about to be renamed, so the run is refused while this program has it open
    // as a fileblock.
    for (const Fileblock* open : OpenFileBlocks()) {
      if (SameName(open->dataName, n_.data)) return IsamCode::kReadLockPrevents;
    }
    // With both files present, the save file may hold the sole copy of the records or be
    // unrelated. It is taken as the source only if its name was derived and InterruptedRun
    // recognises the pair; otherwise nothing is touched.
    if (FileExists(n_.save) && FileExists(n_.data)) {
      if (n_.saveNamed || !InterruptedRun(n_)) return kDataAndSaveExist;
      saveFound_ = true;
    } else if (IsamCode c = MoveAside(); !Ok(c)) {
      return c;
    }
    // A create that fails (a full disk) puts the data file back too, rather than leaving a base
    // that will not open until the next reorganise.
    if (IsamCode c = CreateFileBlock(n_.fileblock, newLength_, {}); !Ok(c)) return CleanUp(1, c);
    if (IsamCode c = OpenFileBlock(fb_, n_.fileblock, OpenFlags{}); !Ok(c)) return CleanUp(1, c);
    if (IsamCode c = FileInit(save_, n_.save); !Ok(c)) return CleanUp(2, c);
    ScanBufferOpen(oldLength_, fb_);
    if (!Grow(oldLength_)) return CleanUp(3, WorkBufferFailure());
    if (IsamCode c = FileOpen(save_, false, false); !Ok(c)) return CleanUp(3, c);
    if (IsamCode c = SetLimit(); !Ok(c)) return CleanUp(4, c);
    if (IsamCode c = CopyRecords(); !Ok(c)) return CleanUp(4, c);
    FreeBuffers();
    // X.SAV goes only once the new files are written and committed.
    IsamCode c = ScanBufferClose();
    if (Ok(c)) c = FlushDataFile(*fb_);
    if (!Ok(c)) return CleanUp(4, c);
    c = CloseFileBlock(fb_);
    if (!Ok(c)) return CleanUp(4, c);
    // From here the new file is complete, so a failure to close or delete the save file is
    // returned without CleanUp, which would erase the new file.
    c = FileClose(save_);
    if (Ok(c)) c = FileDelete(save_);
    return c;
  }

 private:
  // Run comes here only when the data and save files do not both exist. A save file found after
  // the rename failed therefore means the data file is gone, as after a run stopped between rename
  // and create, and the copy goes on from that save file.
  IsamCode MoveAside() {
    IsamCode c = RenameFile(n_.data, n_.save);
    if (Ok(c)) return c;
    if (c == IsamCode::kAccessUndefined) return IsamCode::kReadLockPrevents;
    if (FileExists(n_.save)) {
      saveFound_ = true;
      return IsamCode::kOk;
    }
    // A save name given by the caller may lie on another drive, where a rename cannot reach; the
    // data file is then copied and deleted after the copy is committed.
    if (n_.saveNamed) {
      DosFileRec index;
      if (Ok(FileInit(index, n_.index))) (void)FileDelete(index);
      return CopyFile(n_.data, n_.save, true);
    }
    return IsamCode::kDataFileNotFound;
  }

  void PutBack() {
    // A save file that was there before this run stays under its own name. With the new fileblock
    // erased, the next run finds it alone and resumes through MoveAside.
    if (saveFound_) return;
    if (!Ok(RenameFile(n_.save, n_.data))) (void)CopyFile(n_.save, n_.data, true);
  }

  // Undoes the steps in reverse order, each stage including those below it. The save file must be
  // closed before PutBack renames it, and the new fileblock closed before it is erased. Failures
  // in here are ignored so that the caller gets the code that stopped the run.
  IsamCode CleanUp(int stage, IsamCode code) {
    FreeBuffers();
    if (stage >= 4 && save_.IsOpen()) (void)FileClose(save_);
    if (stage >= 3) (void)ScanBufferClose();
    if (stage >= 2 && fb_) {
      if (!Ok(CloseFileBlock(fb_))) (void)CloseFileBlock(fb_, true);
      fb_ = nullptr;
    }
    if (stage >= 1) {
      (void)EraseFileBlock(n_.fileblock);
      // Comes after the erase because the new data file occupies the name the old one returns to.
      PutBack();
    }
    return code;
  }

  void FreeBuffers() {
    heap::FreeMem(old_);
    heap::FreeMem(new_);
    old_ = new_ = nullptr;
    oldSize_ = newSize_ = 0;
  }

  IsamCode WorkBufferFailure() const {
    return Ok(LastScanFailure()) ? kNoWorkBuffers : LastScanFailure();
  }

  // For variable-length records a negative growth is a fixed buffer size and any other is added to
  // the record: -500 gives 500 bytes, while 20 gives 120 for a record of 100.
  std::int32_t NewBufferFor(std::int32_t oldLength) const {
    if (!var_) return newLength_;
    return growth_ < 0 ? -growth_ : oldLength + growth_;
  }

  // Work buffers for a record of `oldLength` bytes.
  bool Grow(std::int32_t oldLength) {
    // Both buffers are released before larger ones are requested, so their contents are lost and
    // the caller has to read the record again.
    FreeBuffers();
    // The new buffer holds at least the old record: a conversion that copies it (the default
    // one does) never writes past the buffer, whatever the new length or the growth.
    const std::int32_t newSize = std::max(NewBufferFor(oldLength), oldLength);
    old_ = static_cast<std::uint8_t*>(GetWorkBuffer(static_cast<std::size_t>(oldLength)));
    if (old_) new_ = static_cast<std::uint8_t*>(GetWorkBuffer(static_cast<std::size_t>(newSize)));
    if (!old_ || !new_) {
      FreeBuffers();
      return false;
    }
    oldSize_ = oldLength;
    newSize_ = newSize;
    return true;
  }

  // The records read: those of the header's count when the header was written clean; else the
  // whole file, as the header may lag behind it. The new file lacks the old one's keys: it keeps
  // its dirty mark until a reindex builds them.
  IsamCode SetLimit() {
    DataHeader h;
    if (IsamCode c = ReadDataHeader(save_, h); !Ok(c)) return c;
    // The header takes one section: 1000 bytes at a length of 100 give records 1 to 9. An empty
    // file gives -1, which the next line raises to 0.
    const std::int32_t inFile = static_cast<std::int32_t>(std::min<std::int64_t>(h.fileSize / oldLength_ - 1, kMaxFilePos));
    limit_ = std::max(inFile, 0);
    // The header's count can only lower the limit. If it says 5 where the file has room for 9, a
    // clean header gives 5 and a dirty one 9.
    if (h.read && h.dirty == 0 && h.recordLength == oldLength_ && h.allocated >= 0) {
      limit_ = std::min(limit_, h.allocated);
    }
    if (h.read && h.keyCount > 0) {
      if (IsamCode c = MarkDirty(*fb_); !Ok(c)) return c;
      fb_->damaged = true;
    }
    return IsamCode::kOk;
  }

  IsamCode CopyRecords() {
    std::int32_t ref = 0, read = 0, written = 0;
    for (;;) {
      std::int32_t length = oldLength_;
      if (var_) {
        bool complete = false;
        IsamCode c = ReadNextVarRec(save_, oldLength_, limit_, ref, old_, oldSize_, complete, length);
        // A damaged chain is skipped and the scan goes on; this relies on ReadNextVarRec having
        // moved ref past it, or the loop would not end.
        if (c == kChainDamaged || c == IsamCode::kReadError) continue;
        if (!Ok(c)) return c;
        if (!complete) {
          // An incomplete read of length 0 is the end of the file. Any other length is what the
          // record needs: the buffers grow and the same record is read again.
          if (length == 0) return IsamCode::kOk;
          if (!Grow(length)) return WorkBufferFailure();
          continue;
        }
      } else {
        // Counting starts at 1 because section 0 is the header; record 3 of length 100 is read at
        // offset 300.
        if (++ref > limit_) return IsamCode::kOk;
        IsamCode c = ReadAtBuffered(save_, static_cast<std::int64_t>(ref) * oldLength_,
                                    static_cast<std::size_t>(oldLength_), old_);
        if (c == IsamCode::kReadError) return IsamCode::kOk;
        if (!Ok(c)) return c;
      }
      ++read;
      // Cleared so that the IsamOK test after the conversion reflects only what the callbacks did
      // for this record.
      IsamClearError();
      if (recordProc_) recordProc_(user_, 1, length, old_);
      const std::int32_t oldLength = length;
      std::uint16_t converted = static_cast<std::uint16_t>(length);
      // Bytes the conversion does not write are stored as zeros, for instance the last 20 when
      // records of 100 bytes are copied into a length of 120.
      std::memset(new_, 0, static_cast<std::size_t>(newSize_));
      const bool keep = convert_ ? convert_(old_, new_, converted) : CopyActiveRecord(old_, new_, converted);
      // The length set by the conversion counts only for variable-length records; fixed ones take
      // the new file's length whatever it reports.
      std::int32_t newLength = var_ ? converted : newLength_;
      if (!IsamOK || newLength > newSize_) return kConvertFailed;
      if (keep) {
        if (recordProc_) recordProc_(user_, 0, newLength, new_);
        IsamCode c = var_ ? AddVarRecBuffered(*fb_, new_, newLength) : AddRecordBuffered(*fb_, new_);
        if (!Ok(c)) return c;
        ++written;
      }
      // Called for dropped records too, so read can run ahead of written. A procedure that leaves
      // IsamOK false stops the run, and CleanUp then discards the new file.
      if (RebuildProgressProc) {
        IsamClearError();
        RebuildProgressProc(0, read, written, old_, static_cast<std::uint16_t>(oldLength));
        if (!IsamOK) return kRebuildAborted;
      }
    }
  }

  const ReorgNames& n_;
  std::int32_t newLength_, oldLength_;
  bool var_;
  std::int32_t growth_;
  const ConvertRecordFunc& convert_;
  const RecordProc& recordProc_;
  void* user_;
  // Set when the save file existed before this run; PutBack then leaves it alone.
  bool saveFound_ = false;
  Fileblock* fb_ = nullptr;
  DosFileRec save_;
  std::uint8_t* old_ = nullptr;
  std::uint8_t* new_ = nullptr;
  // Capacities of the two buffers, not the length of the current record, which may be shorter.
  std::int32_t oldSize_ = 0, newSize_ = 0;
  std::int32_t limit_ = 0;
};

}  // namespace

// A record is in use when its first four bytes are zero; any other is left out of the new file.
// The length is unchanged, so newRecord must have room for the whole old record, which Grow sees
// to.
bool CopyActiveRecord(const void* oldRecord, void* newRecord, std::uint16_t& length) {
  const auto* p = static_cast<const std::uint8_t*>(oldRecord);
  if (p[0] != 0 || p[1] != 0 || p[2] != 0 || p[3] != 0) return false;
  std::memcpy(newRecord, oldRecord, length);
  return true;
}

IsamCode Reorganize(std::string_view name, std::int32_t newLength, std::int32_t oldLength, bool varLength,
                    std::int32_t growth, const ConvertRecordFunc& convert, const RecordProc& recordProc, void* user) {
  if (!IsamInitialised()) return IsamCode::kNotInitialised;
  const ReorgNames names = SplitNames(name);
  // "A;" or "C:\DB\" would name ".IX" or ".DAT", a file of no fileblock, and the run deletes
  // the index file before it creates the new one.
  if (!HasBaseName(names.data) || !HasBaseName(names.index) || !HasBaseName(names.save))
    return IsamCode::kInvalidPath;
  Reorganizer r(names, newLength, oldLength, varLength, growth, convert, recordProc, user);
  return r.Run();
}

void ReorganizeFileBlock(std::string_view name, std::int32_t newLength, std::int32_t oldLength, bool varLength,
                         std::int32_t growth, const ConvertRecordFunc& convert, const RecordProc& recordProc,
                         void* user) {
  IsamClearError();
  const IsamCode c = Reorganize(name, newLength, oldLength, varLength, growth, convert, recordProc, user);
  // The callbacks may have left an error set during the run; clearing it again makes the result
  // depend on the returned code alone.
  IsamClearError();
  IsamSetResult(c);
}

IsamCode WriteDirtyMark(std::string_view dataFileName, std::uint8_t mark) {
  DosFileRec f;
  if (IsamCode c = FileInit(f, dataFileName); !Ok(c)) return c;
  if (IsamCode c = FileOpen(f, false, false); !Ok(c)) return c;
  // Offset 20 is the byte ReadDataHeader reads as dirty; the rest of the header is untouched. The
  // flush commits the mark before the close, and a write error takes precedence over a close
  // error.
  IsamCode c = WriteAt(f, 20, &mark, 1);
  if (Ok(c)) c = FileFlush(f);
  const IsamCode closed = FileClose(f);
  return Ok(c) ? closed : c;
}

}  // namespace lettrium::engine
