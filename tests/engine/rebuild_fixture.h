// tests/engine/rebuild_fixture.h: bases of variable-length records for the reorganise and the
// reindex, and the check of a rebuilt base against the records it must hold.
//
// A record is four zero bytes, a 6-digit id (key 1, no duplicates), a group letter (key 2,
// duplicates allowed) and filler up to its length.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "engine/fileblock_open.h"
#include "engine/isam.h"
#include "engine/records.h"
#include "engine/reindex.h"
#include "engine/scan_buffers.h"
#include "engine/var_records.h"
#include "tests/engine/engine_fixture.h"

namespace lettrium::engine::test {

inline constexpr std::int32_t kSection = 64;
inline constexpr std::array<KeySpec, 2> kRebuildKeys{{{6, false}, {1, true}}};

inline std::string MakeRecord(int id, std::size_t length) {
  char head[16];
  std::snprintf(head, sizeof head, "%06d", id % 1000000);
  std::string r(4, '\0');
  r += head;
  r += static_cast<char>('A' + id % 5);
  while (r.size() < length) r += static_cast<char>('a' + (r.size() * 7 + static_cast<std::size_t>(id)) % 26);
  r.resize(std::max<std::size_t>(length, 11));
  return r;
}

inline std::string RecordKey(const void* record, int key) {
  const char* p = static_cast<const char*>(record);
  return key == 1 ? std::string(p + 4, 6) : std::string(p + 10, 1);
}

// Adds a variable-length record and its keys to an open fileblock; returns its reference.
inline std::int32_t AddVarRecord(Fileblock& fb, const std::string& r, bool keys = true) {
  const std::int32_t ref = fb.Data().allocated + 1;
  EXPECT_TRUE(Ok(AddVarRecBuffered(fb, r.data(), static_cast<std::int32_t>(r.size()))));
  for (int k = 1; keys && k <= fb.numKeys; ++k) EXPECT_TRUE(Ok(AddKey(fb, k, ref, RecordKey(r.data(), k))));
  return ref;
}

// The record whose chain starts at ref, read by the variable-length layer; "" with ok false
// when it is not one in use.
inline std::string ReadVarRecord(Fileblock& fb, std::int32_t ref, bool& ok) {
  ok = false;
  std::uint8_t status[4];
  if (ref < 1 || ref > fb.Data().allocated || !Ok(ReadAt(fb.dataFile, SlotPos(fb, 0, ref), status, 4)) ||
      status[0] | status[1] | status[2] | status[3]) {
    return {};
  }
  std::int32_t length = 0;
  if (!Ok(VarRecLength(fb, ref, length))) return {};
  std::string r(static_cast<std::size_t>(length), '\0');
  if (!Ok(GetVarRec(fb, ref, r.data(), length)) || length != static_cast<std::int32_t>(r.size())) return {};
  ok = true;
  return r;
}

// Creates a base and adds the records; `deleted` of them are deleted afterwards (record and
// keys). Returns the records left, by id.
inline std::map<int, std::string> MakeVarBase(const std::string& name, int count, const std::vector<int>& deleted,
                                              std::size_t (*lengthOf)(int)) {
  std::map<int, std::string> live;
  EXPECT_TRUE(Ok(CreateFileBlock(name, kSection, kRebuildKeys)));
  Fileblock* fb = nullptr;
  EXPECT_TRUE(Ok(OpenFileBlock(fb, name, OpenFlags{})));
  std::map<int, std::int32_t> refs;
  for (int id = 1; id <= count; ++id) {
    live[id] = MakeRecord(id, lengthOf(id));
    refs[id] = AddVarRecord(*fb, live[id]);
  }
  for (int id : deleted) {
    for (int k = 1; k <= 2; ++k) EXPECT_TRUE(Ok(DeleteKeyEntry(*fb, k, refs[id], RecordKey(live[id].data(), k))));
    EXPECT_TRUE(Ok(DeleteRec(*fb, refs[id])));   // the first section: the tail is left unreferenced
    live.erase(id);
  }
  EXPECT_TRUE(Ok(CloseFileBlock(fb)));
  return live;
}

// Opens the base and checks it holds exactly `expected`: every key 1 entry leads to a live
// record with that key, key 2 agrees, and the counts match. Empty when it does.
inline std::string CheckVarBase(const std::string& name, const std::map<int, std::string>& expected) {
  Fileblock* fb = nullptr;
  if (IsamCode c = OpenFileBlock(fb, name, OpenFlags{}); !Ok(c)) return "open gives " + std::to_string(Num(c));
  std::string why;
  std::map<int, std::string> found;
  for (int k = 1; k <= 2 && why.empty(); ++k) {
    ResetKey(*fb, k);
    std::int32_t ref = 0, entries = 0;
    std::string key;
    while (why.empty() && Ok(NextKey(*fb, k, ref, key))) {
      ++entries;
      bool ok = false;
      const std::string r = ReadVarRecord(*fb, ref, ok);
      if (!ok) why = "key " + key + " leads to no record (" + std::to_string(ref) + ")";
      else if (RecordKey(r.data(), k) != key) why = "key " + key + " leads to a record of another key";
      else if (k == 1) found[std::stoi(key)] = r;
    }
    if (why.empty() && entries != static_cast<std::int32_t>(expected.size())) {
      why = "key " + std::to_string(k) + " holds " + std::to_string(entries) + " entries";
    }
  }
  if (why.empty() && found != expected) why = "the records differ from those expected";
  (void)CloseFileBlock(fb);
  return why;
}

}  // namespace lettrium::engine::test
