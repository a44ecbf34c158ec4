// tests/engine/var_record_object.h: a fileblock object of variable-length records for the
// tests: its record reads and writes go straight to the engine's variable-length calls; the
// tests' own classes add the keys and the answers to the object's questions.
#pragma once

#include <cstdint>

#include "engine/fileblock_object.h"
#include "engine/isam.h"

namespace lettrium::engine {

class VarRecordObject : public FileBlockObject {
 protected:
  std::uint16_t StoredRecLength(std::int32_t ref) override {
    std::uint16_t len = 0;
    IsamVarRecLength(Handle(), ref, len);
    return len;
  }
  void GetRecordAt(std::int32_t ref, void* record, std::uint16_t& length) override {
    IsamGetVarRec(Handle(), ref, record, length);
  }
  void PutRecordAt(std::int32_t ref, const void* record) override {
    IsamPutVarRec(Handle(), ref, record, VarRecLength(record));
  }
  void AddRecordData(std::int32_t& ref, const void* record) override {
    IsamAddVarRec(Handle(), ref, record, VarRecLength(record));
  }
  void DeleteRecordAt(std::int32_t ref) override { IsamDeleteVarRec(Handle(), ref); }
};

}  // namespace lettrium::engine
