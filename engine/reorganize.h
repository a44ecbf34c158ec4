// engine/reorganize.h: rebuilding a fileblock's data file.
//
// ReorganizeFileBlock moves the data file X.DAT aside as X.SAV, creates a new, empty X.DAT and
// index file with no keys, passes every record of X.SAV through a conversion function (which can
// change a record or drop it), appends the records kept in their order and deletes X.SAV once
// the new files are written and committed. Deleted records and the free chain disappear. The
// keys are built by the reindex (engine/reindex.h) afterwards; until then the new data file
// keeps its dirty mark when the old one had keys, so an open asks for the rebuild (10010)
// instead of trusting a base without its index.
//
// Names: "data;index;save" (blanks removed); without a second ";" the save name is the data
// name, without any ";" all three are the whole name.
//
// What is read: the records 1..records allocated of X.SAV's header (records past it are adds
// that were rolled back); when that header carries the dirty mark (a run that ended without
// closing) the whole file, whose header is not up to date. Variable-length chains that are
// damaged or break off are passed over.
//
// Interrupted runs: when X.SAV exists and X.DAT does not, X.SAV is the source. When both exist
// and no save name is given, X.SAV is taken up again only when it is whole (as long as its
// header says) and X.DAT is a reorganise's new, keyless file; otherwise 10465 and nothing is
// changed. Any failure once X.DAT was moved aside erases the new files and puts X.SAV back as
// X.DAT (a X.SAV found at the start stays where it is).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/isam_error.h"
#include "engine/scan_buffers.h"

namespace lettrium::engine {

// Converts the old record into newRecord; for variable-length records `length` comes in as the
// old length and goes out as the new one. True: write the new record.
using ConvertRecordFunc = std::function<bool(const void* oldRecord, void* newRecord, std::uint16_t& length)>;
// Called with (user, 1, length, record) for every record read and (user, 0, length, record)
// for every record kept.
using RecordProc = std::function<void(void* user, int kind, std::int32_t length, const void* record)>;
// Called after every record of a reindex pass (its key number) and of a reorganise (key 0).
using RebuildProgress = std::function<void(std::uint16_t key, std::int32_t recordsRead, std::int32_t added,
                                           const void* record, std::uint16_t length)>;

extern RebuildProgress RebuildProgressProc;   // empty: none
extern bool RebuildIndexEmptyKeys;            // true

// The default conversion: copies a record in use, drops a deleted one.
bool CopyActiveRecord(const void* oldRecord, void* newRecord, std::uint16_t& length);

// Growth: for variable-length records the buffer of a converted record is old length + growth,
// or -growth bytes when growth is negative. Result in IsamOK / IsamError.
void ReorganizeFileBlock(std::string_view name, std::int32_t newLength, std::int32_t oldLength, bool varLength,
                         std::int32_t growth, const ConvertRecordFunc& convert, const RecordProc& recordProc,
                         void* user);
IsamCode Reorganize(std::string_view name, std::int32_t newLength, std::int32_t oldLength, bool varLength,
                    std::int32_t growth, const ConvertRecordFunc& convert, const RecordProc& recordProc, void* user);

// Puts the dirty mark of a data file (1) or takes it away (0), and commits it.
IsamCode WriteDirtyMark(std::string_view dataFileName, std::uint8_t mark);

}  // namespace lettrium::engine
