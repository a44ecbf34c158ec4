// tests/engine/browse_fixture.h: a fileblock of numbered records for the browser tests.
//
// Record n (from 1) holds the key "K" + five digits of 10 * n at byte 4 and a text at byte 16;
// key 1 indexes that key (duplicates allowed), so keys lie 10 apart and a key between two rows
// always exists. The model is the list of (key, reference) in key order.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/browse_rows.h"
#include "engine/record_cache.h"
#include "engine/isam.h"
#include "tests/engine/engine_fixture.h"

namespace lettrium::engine::test {

inline constexpr std::int32_t kBrowseRecLen = 64;
inline constexpr std::size_t kVarLen = 100;

// The engine's page pool lives for the process; free it at the end so the leak checker sees
// only what the tests themselves leave behind.
class PoolEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    if (IsamInitialised()) {
      IsamCloseAll();
      FreeRecordCache();
      FreePool();
    }
  }
};
inline ::testing::Environment* const kPoolEnvironment = ::testing::AddGlobalTestEnvironment(new PoolEnvironment);

inline std::string KeyOf(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "K%05d", n);
  return buf;
}

struct Entry {
  std::string key;
  std::int32_t ref;
  friend bool operator<(const Entry& a, const Entry& b) {
    return a.key != b.key ? a.key < b.key : a.ref < b.ref;
  }
  friend bool operator==(const Entry&, const Entry&) = default;
  friend void PrintTo(const Entry& e, std::ostream* os) { *os << e.key << "/" << e.ref; }
};

class BrowseBase {
 public:
  // varLength: the records are variable-length ones of kVarLen bytes (two sections each).
  explicit BrowseBase(int records, int keyCount = 1, bool varLength = false) : varLength_(varLength) {
    EnsureEngine();
    name_ = dir_.Dos("BROWSE");
    std::vector<KeySpec> keys(static_cast<std::size_t>(keyCount), KeySpec{10, true});
    IsamCreate(name_, kBrowseRecLen, static_cast<std::int16_t>(keyCount), keys);
    EXPECT_TRUE(IsamOK) << IsamError;
    IsamOpen(fb, name_, false, false, false, false);
    EXPECT_TRUE(IsamOK) << IsamError;
    for (int n = 1; n <= records; ++n) Add(KeyOf(10 * n), "text " + std::to_string(n));
  }
  ~BrowseBase() {
    if (fb != nullptr) IsamClose(fb);
  }
  BrowseBase(const BrowseBase&) = delete;
  BrowseBase& operator=(const BrowseBase&) = delete;

  std::int32_t Add(const std::string& key, const std::string& text) {
    const std::vector<std::uint8_t> rec = Bytes(key, text);
    std::int32_t ref = 0;
    if (varLength_) IsamAddVarRec(fb, ref, rec.data(), static_cast<std::uint16_t>(rec.size()));
    else IsamAddRec(fb, ref, rec.data());
    EXPECT_TRUE(IsamOK) << IsamError;
    IsamAddKey(fb, 1, ref, key);
    EXPECT_TRUE(IsamOK) << IsamError;
    model.insert(std::upper_bound(model.begin(), model.end(), Entry{key, ref}), Entry{key, ref});
    return ref;
  }
  void Remove(const Entry& e) {
    IsamDeleteKey(fb, 1, e.ref, e.key);
    EXPECT_TRUE(IsamOK) << IsamError;
    if (varLength_) IsamDeleteVarRec(fb, e.ref);
    else IsamDeleteRec(fb, e.ref);
    EXPECT_TRUE(IsamOK) << IsamError;
    model.erase(std::find(model.begin(), model.end(), e));
  }
  void Rewrite(const Entry& e, const std::string& text) {
    const std::vector<std::uint8_t> rec = Bytes(e.key, text);
    if (varLength_) IsamPutVarRec(fb, e.ref, rec.data(), static_cast<std::uint16_t>(rec.size()));
    else IsamPutRec(fb, e.ref, rec.data());
    EXPECT_TRUE(IsamOK) << IsamError;
  }
  // The model's entries whose keys lie in the prefix range.
  std::vector<Entry> InRange(const std::string& low, const std::string& high) const {
    std::vector<Entry> out;
    for (const Entry& e : model)
      if (e.key.compare(0, low.size(), low) >= 0 && (high.empty() || e.key.compare(0, high.size(), high) <= 0))
        out.push_back(e);
    return out;
  }

  std::vector<std::uint8_t> Bytes(const std::string& key, const std::string& text) const {
    std::vector<std::uint8_t> rec(varLength_ ? kVarLen : kBrowseRecLen, 0);
    std::memcpy(rec.data() + 4, key.data(), std::min<std::size_t>(key.size(), 10));
    std::memcpy(rec.data() + 16, text.data(), std::min<std::size_t>(text.size(), 40));
    if (varLength_) rec.back() = '#';   // the second section's last byte
    return rec;
  }
  bool VarLength() const { return varLength_; }

  FileBlockHandle fb = nullptr;
  std::vector<Entry> model;
  std::uint8_t buffer[kMaxVarRead]{};

 private:
  bool varLength_;
  TempDir dir_;
  std::string name_;
};

// Row text: "<key> <text>" from the record, or a locked mark.
inline std::string RecordText(const void* buffer) {
  const char* p = static_cast<const char*>(buffer);
  return std::string(p + 4, strnlen(p + 4, 10)) + " " + std::string(p + 16, strnlen(p + 16, 40));
}

}  // namespace lettrium::engine::test
