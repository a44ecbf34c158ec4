// engine/records.h: record and key operations behind the public entry points.
//
// Each runs inside the entry guard (engine/isam.h): the fileblock is open and the key number
// checked. Every update is one bracket of engine/update.h (alone, or inside a caller's): in save
// mode success commits it and a failure replays the journal and reports 10001 (add or rewrite a
// record), 10002 (delete record), 10003 (add key) or 10004 (delete key). Outside save mode a key update that fails part-way sets the fileblock's
// damaged latch, so its data header is never again written clean and the next open asks for a
// rebuild (10010) instead of trusting a half-changed index.
//
// Records: the caller's buffer holds the record length L bytes and begins with four zero bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/fileblock.h"
#include "engine/isam_error.h"

namespace lettrium::engine {

IsamCode AddRec(Fileblock& fb, std::int32_t& ref, const void* record);
IsamCode PutRec(Fileblock& fb, std::int32_t ref, const void* record);
IsamCode GetRec(Fileblock& fb, std::int32_t ref, void* record);
IsamCode DeleteRec(Fileblock& fb, std::int32_t ref);
// Deletes a later section of a variable-length record (its first byte is 1, not 0).
IsamCode DeleteRecSection(Fileblock& fb, std::int32_t ref);
// Finds a record in use from ref in direction dir (>0 up, <0 down, 0 ref alone), within
// 1..records allocated; ref is left at the last record tested. None: 10275.
IsamCode ScanRec(Fileblock& fb, std::int32_t& ref, int dir);
IsamCode RecRelPos(Fileblock& fb, std::uint16_t& position, std::uint16_t scale, std::int32_t ref);
IsamCode RecAtRelPos(Fileblock& fb, std::uint16_t position, std::uint16_t scale, std::int32_t& ref);

// Positions the key before its first key (toEnd false) or after its last.
void ResetKey(Fileblock& fb, int key);
IsamCode NextKey(Fileblock& fb, int key, std::int32_t& ref, std::string& keyString);
IsamCode PrevKey(Fileblock& fb, int key, std::int32_t& ref, std::string& keyString);
IsamCode FindKey(Fileblock& fb, int key, std::int32_t& ref, std::string_view keyString);
IsamCode SearchKey(Fileblock& fb, int key, std::int32_t& ref, std::string& keyString);
IsamCode FindKeyStep(Fileblock& fb, int key, std::int32_t& ref, std::string& keyString, int dir);
IsamCode KeyExists(Fileblock& fb, int key, std::int32_t ref, std::string_view keyString, bool& exists);
IsamCode AddKey(Fileblock& fb, int key, std::int32_t ref, std::string_view keyString);
IsamCode DeleteKeyEntry(Fileblock& fb, int key, std::int32_t ref, std::string_view keyString);
IsamCode KeyRelPos(Fileblock& fb, int key, std::uint16_t& position, std::uint16_t scale,
                   std::string_view keyString, std::int32_t ref);
IsamCode KeyAtRelPos(Fileblock& fb, int key, std::uint16_t position, std::uint16_t scale,
                     std::int32_t& ref, std::string& keyString);

}  // namespace lettrium::engine
