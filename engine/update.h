// engine/update.h: one update of a fileblock, journalled and committed as one in save mode.
//
// An update is a bracket around one operation: an engine entry point (add a record, a key), or
// one record operation of the object layer (a record and all its keys, engine/fileblock_object.h).
// Brackets nest; the outermost pair is the update. In save mode, inside it:
//   - every page and header is journalled once, before its first change (engine/journal.h);
//   - writes to the data file wait in the fileblock (reads see them, fileblock.h ReadData);
//   - at the end the before-image of every data record the update rewrites is journalled, the
//     journal is flushed once, the held data writes, the changed pages and the headers are
//     written, the data and index files are flushed once each, and the journal is cut;
//   - a failure anywhere (in a step, or in the commit before the cut) replays the journal, so
//     the update leaves everything as it was: the rolled-back code of the step that failed
//     (10001..10004; 10010 when it met damage, fileblock.h), or the replay's failure (10180, with the repairPending latch, or 10010);
//     a step refused before anything was journalled or held reports its own code, and so does
//     a commit whose journal could not be written (nothing reached the files: the update is
//     taken back in memory, engine/journal.h TakeBackHeldJournal).
// Outside save mode the bracket only counts its nesting: each step writes as it goes.
#pragma once

#include "engine/fileblock.h"
#include "engine/isam_error.h"

namespace lettrium::engine {

// Opens an update (the outermost: a pending repair is retried first, 10180 while it fails).
IsamCode BeginUpdate(Fileblock& fb);
// Closes one bracket. `result` is the bracket's outcome; a failing step reports `rolledBack`
// once the update has been taken back. Inner brackets pass `result` on (a failure is kept for
// the outermost); the outermost commits or rolls back and returns the update's result.
IsamCode EndUpdate(Fileblock& fb, IsamCode result, IsamCode rolledBack);

}  // namespace lettrium::engine
