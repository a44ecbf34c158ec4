// engine/update.cpp: the save-mode update: held writes, commit, rollback.
#include "engine/update.h"

#include <algorithm>

#include "engine/journal.h"
#include "engine/page_pool.h"
#include "engine/tree_checks.h"

namespace lettrium::engine {

namespace {

// Journals the before-image of every record that existed when the update began and that a held
// write changes (records appended by the update need none: the restored header drops them).
IsamCode JournalRewrittenRecords(Fileblock& fb) {
  const std::int64_t length = fb.Data().size;
  for (const PendingWrite& w : fb.pendingWrites) {
    const std::int64_t last = w.pos + static_cast<std::int64_t>(w.bytes.size()) - 1;
    for (std::int64_t ref = w.pos / length; ref <= last / length; ++ref) {
      if (ref < 1 || ref > fb.updateRecordsAtStart) continue;
      if (IsamCode c = JournalDataOnce(fb, static_cast<std::int32_t>(ref)); !Ok(c)) return c;
    }
  }
  return IsamCode::kOk;
}

IsamCode Commit(Fileblock& fb) {
  if (IsamCode c = JournalRewrittenRecords(fb); !Ok(c)) return c;
  // Write-ahead: every before-image is on the disk before anything it protects is written.
  if (IsamCode c = FlushJournalFile(fb); !Ok(c)) return c;
  ClearJournalledFlags();
  bool dataWritten = false;
  for (const PendingWrite& w : fb.pendingWrites) {
    if (IsamCode c = WriteAt(fb.dataFile, w.pos, w.bytes.data(), w.bytes.size()); !Ok(c)) return c;
    dataWritten = true;
  }
  fb.pendingWrites.clear();
  if (fb.updateTouchedIndex) {
    if (IsamCode c = FlushAll(fb, false); !Ok(c)) return c;
  }
  KeyDescriptor& d = fb.Data();
  if (d.headerDirty) {
    d.headerDirty = false;
    if (IsamCode c = WriteHeader(fb, 0, fb.damaged ? 1 : 0); !Ok(c)) {
      d.headerDirty = true;
      return c;
    }
    dataWritten = true;
  }
  if (dataWritten) {
    if (IsamCode c = FlushDataFile(fb); !Ok(c)) return c;
  }
  if (fb.updateTouchedIndex) {
    if (IsamCode c = FlushIndexFile(fb); !Ok(c)) return c;
  }
  return CutJournal(fb);
}

// Cuts a file back to the size it had when the update began: what a failed update appended
// (a record or an index record torn by a full disk) does not stay behind the last one.
void CutBack(DosFileRec& file, std::int64_t sizeAtStart) {
  std::int64_t size = 0;
  if (Ok(FileSize(file, size)) && size > sizeAtStart) (void)WriteAt(file, sizeAtStart, nullptr, 0);
}

IsamCode RollBack(Fileblock& fb, IsamCode rolledBack) {
  fb.pendingWrites.clear();
  if (fb.journalWritten == 1) {
    // None of the journal reached the file, so nothing it protects did: the update is taken
    // back in memory, with no write that a full disk could refuse.
    TakeBackHeldJournal(fb);
  } else if (const IsamCode r = RecoverFileBlock(fb); !Ok(r)) {
    return r;
  }
  CutBack(fb.dataFile, fb.updateDataBytesAtStart);
  if (fb.numKeys > 0) {
    CutBack(fb.indexFile, fb.updateIndexBytesAtStart);
    fb.indexRecordsPresent = fb.updateIndexRecordsAtStart;
  }
  // Damage the update met is what the caller must hear of: the rebuild mends it.
  return fb.damaged ? IsamCode::kFileDefect : rolledBack;
}

}  // namespace

IsamCode BeginUpdate(Fileblock& fb) {
  if (fb.saveMode && fb.updateDepth == 0) {
    if (IsamCode c = CheckRepairPending(fb); !Ok(c)) return c;
    CheckTreesBeforeUpdate(fb);
    BeginJournalledOperation(fb);
    fb.pendingWrites.clear();
    fb.updateFailed = false;
    fb.updateFailure = IsamCode::kOk;
    fb.updateRolledBack = IsamCode::kOk;
    fb.updateTouchedIndex = false;
    fb.updateRecordsAtStart = fb.Data().allocated;
    fb.updateIndexRecordsAtStart = fb.indexRecordsPresent;
    if (IsamCode c = FileSize(fb.dataFile, fb.updateDataBytesAtStart); !Ok(c)) return c;
    fb.updateIndexBytesAtStart = 0;
    if (fb.numKeys > 0) {
      if (IsamCode c = FileSize(fb.indexFile, fb.updateIndexBytesAtStart); !Ok(c)) return c;
    }
  }
  ++fb.updateDepth;
  return IsamCode::kOk;
}

IsamCode EndUpdate(Fileblock& fb, IsamCode result, IsamCode rolledBack) {
  --fb.updateDepth;
  if (!fb.saveMode) return result;
  if (!Ok(result) && !fb.updateFailed) {
    fb.updateFailed = true;
    fb.updateFailure = result;
    fb.updateRolledBack = rolledBack;
  }
  if (fb.updateDepth > 0) return result;
  if (fb.updateFailed) {
    // A step refused before anything was journalled or held has nothing to take back.
    if (fb.journalEnd == 1 && fb.pendingWrites.empty()) return fb.updateFailure;
    return RollBack(fb, fb.updateRolledBack);
  }
  // A commit that failed before any of the journal was in the file changed nothing on disk:
  // the caller hears the failure itself (a full disk, a write error).
  if (IsamCode c = Commit(fb); !Ok(c)) return RollBack(fb, fb.journalWritten == 1 ? c : rolledBack);
  // The update is complete; only its commit of the empty journal can still fail.
  const IsamCode flushed = FlushJournalFile(fb);
  if (Ok(flushed)) CheckTreesAfterUpdate(fb);
  return flushed;
}

}  // namespace lettrium::engine
