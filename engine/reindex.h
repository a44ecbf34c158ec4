// engine/reindex.h: rebuilding every index of a fileblock from its data file alone, and the
// two rebuilds that reorganise the data file first.
//
// ReindexFileBlock checks the data file's header against the file, replaces the index file by
// an empty one, and reads the data file once per key (through the read-ahead buffer), entering
// key i of every record in use as the build-key function gives it. A key the index refuses as a
// duplicate is written to the log X.MSG beside the data file:
//   Key:<key> KeyNr: i Ref: r not added
// and, with delete-duplicates, "Data record deleted - Dump follows", the record's bytes and two
// line ends; the log is committed before the record loses its keys and is deleted.
//
// The data file carries its dirty mark from before the old index is replaced until the final
// close of a reindex that succeeded, so a reindex that fails or is interrupted leaves a base
// that asks for the rebuild again (10010) rather than a partial index that opens cleanly.
//
// With RebuildRecordCheck set, a record in use that it refuses (one that cannot be a record of
// this file: a zeroed or foreign section) gets no key: "Ref: r Length: n not a record of this
// file", "Data record deleted - Dump follows", its bytes and two line ends go to the log, the
// record is deleted, and RebuildRecordsDropped counts it.
//
// The two rebuilds build beside the old index: the reorganise and the reindex work on the data
// file and an index named as the old one with its last character (of eight) made '~' (or '~'
// appended); only a whole new index replaces the old one, in one step, and then the data file
// loses its dirty mark. A rebuild that fails (a full disk) removes the new index and leaves the
// old one, and the data file's mark, as they were; the reorganise puts the data file back
// itself (engine/reorganize.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/fileblock_open.h"
#include "engine/isam.h"
#include "engine/isam_error.h"
#include "engine/reorganize.h"

namespace lettrium::engine {

// Builds key `key` (1..key count) of a record; a function that leaves IsamOK false fails the
// reindex (10470).
using BuildKeyFunc = std::function<std::string(const void* record, int key)>;

// Whether a record a reindex reads can be one of the fileblock's records (empty: every record
// in use can); set by the caller around a rebuild, like RebuildProgressProc.
using RecordCheckFunc = std::function<bool(const void* record, std::int32_t length)>;
extern RecordCheckFunc RebuildRecordCheck;
extern std::int32_t RebuildRecordsDropped;   // records the last reindex dropped for the check

// logWritten: set when the log file was made. Result in IsamOK / IsamError.
void ReindexFileBlock(std::string_view name, std::int16_t keyCount, std::span<const KeySpec> keys, bool varLength,
                      const BuildKeyFunc& buildKey, bool deleteDuplicates, bool& logWritten,
                      const RecordProc& recordProc, void* user);
IsamCode Reindex(std::string_view name, std::int16_t keyCount, std::span<const KeySpec> keys, bool varLength,
                 const BuildKeyFunc& buildKey, bool deleteDuplicates, bool& logWritten, const RecordProc& recordProc,
                 void* user);

// Reorganise (copying the records in use, variable-length) and then reindex with
// delete-duplicates.
void RebuildFileBlock(std::string_view name, std::int32_t recordLength, std::int16_t keyCount,
                      std::span<const KeySpec> keys, const BuildKeyFunc& buildKey);
void RebuildFileBlockEx(std::string_view name, std::int32_t newLength, std::int16_t keyCount,
                        std::span<const KeySpec> keys, std::int32_t oldLength, std::uint16_t growth,
                        const BuildKeyFunc& buildKey, const ConvertRecordFunc& convert);

// Fills a fileblock of variable-length records that holds no record yet, for a caller that adds
// many at once (the whole-message search's result base): Add appends a record as a chain of
// consecutive sections through the write-behind buffer and gathers its keys; Finish writes out
// what is buffered and loads each key's tree from its entries in key order with the reindex's
// sorting loader, instead of one B-tree insert per key and record. A key without duplicates
// takes its entries one by one (an equal key fails the load with 10230). The keys are whole only
// after Finish: until then the fileblock must not be read or changed otherwise, and the entries
// of a key the sort could not hold in the heap spill to X.SRT beside the data file (removed at
// Finish and by the destructor). Each call sets IsamOK / IsamError as an entry point does and
// returns IsamOK; after a failure the load is over (later calls fail with the same code) and the
// fileblock holds what was written, its keys incomplete (the caller discards it).
// REQUIRES: fb open with write access and locked when shared, no record, every key empty.
class BulkLoad {
 public:
  BulkLoad(FileBlockHandle fb, BuildKeyFunc buildKey, bool indexEmptyKeys);
  ~BulkLoad();
  BulkLoad(const BulkLoad&) = delete;
  BulkLoad& operator=(const BulkLoad&) = delete;

  bool Add(const void* record, std::int32_t length);
  bool Finish();
  std::int32_t Added() const;   // records appended

 private:
  struct State;
  // The state checks Add and Finish share, then step(state) when they pass; the result goes to
  // the engine's error variable and stays as the load's failure.
  template <class Step>
  bool Run(Step&& step);
  std::unique_ptr<State> state_;
};

}  // namespace lettrium::engine
