// tests/engine/base_model.h: a two-key base, the calls that change it, and its checker.
//
// Records of 32 bytes: four zero bytes, the 8-character name (key 1, unique), the 3-character
// group (key 2, duplicates), a counter. A workload is a series of compound operations (add,
// change, delete), each a few engine calls; every call is atomic in save mode, so after a crash
// the files hold the effect of every call that returned, plus perhaps the call in flight.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "engine/btree.h"
#include "engine/isam.h"

namespace lettrium::engine::test {

inline constexpr std::int32_t kRecLen = 32;
inline const KeySpec kBaseKeys[] = {{8, false}, {3, true}};

using Bytes = std::array<std::uint8_t, kRecLen>;

inline Bytes MakeRecord(const std::string& name, const std::string& group, std::uint32_t counter) {
  Bytes b{};
  std::memcpy(b.data() + 4, name.data(), std::min<std::size_t>(name.size(), 8));
  std::memcpy(b.data() + 12, group.data(), std::min<std::size_t>(group.size(), 3));
  std::memcpy(b.data() + 16, &counter, 4);
  return b;
}
inline std::string NameOf(const Bytes& b) { return std::string(reinterpret_cast<const char*>(b.data() + 4), 8); }
inline std::string GroupOf(const Bytes& b) { return std::string(reinterpret_cast<const char*>(b.data() + 12), 3); }

enum class CallKind : std::uint8_t { kAddRec, kPutRec, kDeleteRec, kAddKey, kDeleteKey };

// One engine call, as a fixed-size message (it crosses a pipe).
struct Call {
  CallKind kind{};
  std::uint8_t key = 0;
  std::int32_t ref = 0;
  std::array<char, 9> str{};
  Bytes rec{};
  std::uint8_t step = 0;   // place in its compound operation (0, 1, 2)
  bool done = false;       // false: announced, not yet returned
  std::int16_t code = 0;

  std::string Str() const { return std::string(str.data()); }
  void SetStr(const std::string& s) {
    str.fill(0);
    std::memcpy(str.data(), s.data(), std::min<std::size_t>(s.size(), 8));
  }
};

struct BaseState {
  std::map<std::int32_t, Bytes> records;
  std::set<std::pair<std::string, std::int32_t>> keys[3];
  bool operator==(const BaseState&) const = default;
};

inline void Apply(BaseState& s, const Call& c) {
  switch (c.kind) {
    case CallKind::kAddRec: case CallKind::kPutRec: s.records[c.ref] = c.rec; break;
    case CallKind::kDeleteRec: s.records.erase(c.ref); break;
    case CallKind::kAddKey: s.keys[c.key].insert({c.Str(), c.ref}); break;
    case CallKind::kDeleteKey: s.keys[c.key].erase({c.Str(), c.ref}); break;
  }
}

// Runs a call on the engine; fills in the reference of an add and the code.
inline void Run(FileBlockHandle fb, Call& c) {
  switch (c.kind) {
    case CallKind::kAddRec: IsamAddRec(fb, c.ref, c.rec.data()); break;
    case CallKind::kPutRec: IsamPutRec(fb, c.ref, c.rec.data()); break;
    case CallKind::kDeleteRec: IsamDeleteRec(fb, c.ref); break;
    case CallKind::kAddKey: IsamAddKey(fb, c.key, c.ref, c.Str()); break;
    case CallKind::kDeleteKey: IsamDeleteKey(fb, c.key, c.ref, c.Str()); break;
  }
  c.code = IsamError;
  c.done = true;
}

// The compound operations of the workload, as calls; add's keys get its reference when run.
inline std::vector<Call> AddOp(const std::string& name, const std::string& group, std::uint32_t counter) {
  Call rec{CallKind::kAddRec};
  rec.rec = MakeRecord(name, group, counter);
  Call k1{CallKind::kAddKey, 1};
  k1.SetStr(name);
  Call k2{CallKind::kAddKey, 2};
  k2.SetStr(group);
  k1.step = 1;
  k2.step = 2;
  return {rec, k1, k2};
}
inline std::vector<Call> ChangeOp(std::int32_t ref, const Bytes& old, const std::string& group,
                                  std::uint32_t counter) {
  Call del{CallKind::kDeleteKey, 2, ref};
  del.SetStr(GroupOf(old));
  Call add{CallKind::kAddKey, 2, ref};
  add.SetStr(group);
  Call put{CallKind::kPutRec, 0, ref};
  put.rec = MakeRecord(NameOf(old), group, counter);
  add.step = 1;
  put.step = 2;
  return {del, add, put};
}
inline std::vector<Call> DeleteOp(std::int32_t ref, const Bytes& old) {
  Call k1{CallKind::kDeleteKey, 1, ref};
  k1.SetStr(NameOf(old));
  Call k2{CallKind::kDeleteKey, 2, ref};
  k2.SetStr(GroupOf(old));
  Call rec{CallKind::kDeleteRec, 0, ref};
  k2.step = 1;
  rec.step = 2;
  return {k1, k2, rec};
}

// Picks the next compound operation for a state.
inline std::vector<Call> NextOp(std::mt19937& rng, const BaseState& s, std::uint32_t& counter) {
  const int pick = static_cast<int>(rng() % 10);
  ++counter;
  char name[16];
  std::snprintf(name, sizeof name, "N%07u", static_cast<unsigned>(rng() % 10000000));
  const std::string group(3, static_cast<char>('A' + rng() % 6));
  if (s.records.empty() || pick < 5) return AddOp(name, group, counter);
  auto it = s.records.begin();
  std::advance(it, rng() % s.records.size());
  if (pick < 8) return ChangeOp(it->first, it->second, group, counter);
  return DeleteOp(it->first, it->second);
}

// Reads what the files hold, checking the structures on the way. Empty on a failure.
// `leaksAllowed`: records neither in use nor on the free chain that may be left (a record
// delete interrupted after it wrote the record's link: the header comes back from the journal,
// the record stays out of use).
inline std::optional<BaseState> ReadBase(FileBlockHandle fb, std::string& why, int leaksAllowed = 0,
                                         int* leaks = nullptr) {
  BaseState s;
  for (int k = 0; k <= 2; ++k) {
    if (!Ok(CheckFreeChain(*fb, k))) {
      why = "free chain " + std::to_string(k);
      return std::nullopt;
    }
  }
  for (int k = 1; k <= 2; ++k) {
    int height = 0;
    std::int32_t pages = 0;
    if (IsamCode c = CheckTree(*fb, k, height, pages); !Ok(c)) {
      why = "tree " + std::to_string(k) + ": " + std::to_string(Num(c));
      return std::nullopt;
    }
  }
  std::int32_t ref = 0;
  for (;;) {
    IsamNextRec(fb, ref);
    if (IsamError == 10275) break;
    if (!IsamOK) {
      why = "scan " + std::to_string(IsamError);
      return std::nullopt;
    }
    Bytes b{};
    IsamGetRec(fb, ref, b.data());
    s.records[ref] = b;
  }
  const std::int32_t leaked = IsamUsedRecs(fb) - static_cast<std::int32_t>(s.records.size());
  if (leaks) *leaks = leaked;
  if (leaked < 0 || leaked > leaksAllowed) {
    why = "used records";
    return std::nullopt;
  }
  for (int k = 1; k <= 2; ++k) {
    std::string key;
    IsamSearchKey(fb, k, ref, key);
    while (IsamOK) {
      s.keys[k].insert({key, ref});
      IsamNextKey(fb, k, ref, key);
    }
    if (IsamError != 10250 && IsamError != 10210) {
      why = "keys " + std::to_string(IsamError);
      return std::nullopt;
    }
  }
  return s;
}

// Every key points to a live record holding it, every live record has all its keys; the
// record of `except` (a compound operation in flight) may be part-way.
inline std::string CheckInvariants(const BaseState& s, std::int32_t except) {
  for (int k = 1; k <= 2; ++k) {
    for (const auto& [key, ref] : s.keys[k]) {
      if (ref == except) continue;
      auto it = s.records.find(ref);
      if (it == s.records.end()) return "key " + key + " points to no live record";
      if ((k == 1 ? NameOf(it->second) : GroupOf(it->second)) != key) return "key " + key + " does not match";
    }
  }
  for (const auto& [ref, b] : s.records) {
    if (ref == except) continue;
    if (!s.keys[1].count({NameOf(b), ref}) || !s.keys[2].count({GroupOf(b), ref}))
      return "record " + std::to_string(ref) + " lacks a key";
  }
  return {};
}

// Whether the files match the completed calls, allowing the one in flight to have happened.
// On a match `model` becomes what the files hold.
// `appliedRef` is the reference of the call in flight when it had happened.
inline std::string MatchBase(const BaseState& disk, BaseState& model, const std::optional<Call>& pending,
                             std::int32_t* appliedRef = nullptr) {
  if (disk == model) return {};
  if (pending) {
    BaseState with = model;
    Call c = *pending;
    if (c.kind == CallKind::kAddRec) {
      for (const auto& [ref, b] : disk.records)
        if (!model.records.count(ref) && b == c.rec) c.ref = ref;
    }
    Apply(with, c);
    if (disk == with) {
      model = with;
      if (appliedRef) *appliedRef = c.ref;
      return {};
    }
  }
  std::string why = "files differ from the completed calls:";
  why += " records " + std::to_string(disk.records.size()) + " vs " + std::to_string(model.records.size());
  for (int k = 1; k <= 2; ++k)
    why += " key" + std::to_string(k) + " " + std::to_string(disk.keys[k].size()) + " vs " +
           std::to_string(model.keys[k].size());
  return why;
}

}  // namespace lettrium::engine::test
