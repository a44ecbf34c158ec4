// engine_station: one station of the multi-station tests, a process of its own on a shared base.
//
//   engine_station <network type> <save mode 0|1> <base> <station> <rounds> <seed> <log>
//
// Each round adds a record of its own, rereads a record under the read lock and checks it
// against its keys, changes a record and deletes one (its own or another station's, found by a
// random key), each update under the whole-fileblock lock. While it holds the lock it appends
// what it completed to the shared log ("A id owner version", "C id owner version", "D id"), so
// the log's order is the order of the updates. A call that meets another station's lock
// (class 2) is tried again; anything else ends the station with exit code 2 and a message.
// Prints "detected <n>": how often a record read earlier had changed when it was locked.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "engine/isam.h"
#include "engine/record_cache.h"
#include "engine/page_pool.h"
#include "platform/rtl/clock.h"

using namespace lettrium;
using namespace lettrium::engine;

namespace {

constexpr std::int32_t kRecordLength = 64;
int logFd = -1;
int self = 0;
int networkType = 0;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "station %d (network %d): %s failed: %d %s\n", self, networkType, what, IsamError,
               IsamErrorMessage(IsamError).c_str());
  std::exit(2);
}

void Check(const char* what) {
  if (!IsamOK) Fail(what);
}

// Repeats a call while another station's lock refuses it.
template <class F>
void Retry(const char* what, F&& call) {
  for (int i = 0; i < 400; ++i) {
    call();
    if (IsamOK || IsamErrorClass() != 2) break;
    rtl::Delay(1 + static_cast<std::uint32_t>(i % 7));
  }
  Check(what);
}

struct Rec {
  std::string id;
  int owner = 0, version = 0;
};

void Encode(const Rec& r, std::uint8_t (&buf)[kRecordLength]) {
  std::memset(buf, 0, sizeof buf);
  std::snprintf(reinterpret_cast<char*>(buf) + 4, kRecordLength - 4, "%s %d %d", r.id.c_str(), r.owner, r.version);
}

bool Decode(const std::uint8_t (&buf)[kRecordLength], Rec& r) {
  char id[32] = {};
  if (buf[0] || buf[1] || buf[2] || buf[3]) return false;
  if (std::sscanf(reinterpret_cast<const char*>(buf) + 4, "%31s %d %d", id, &r.owner, &r.version) != 3) return false;
  r.id = id;
  return true;
}

std::string OwnerKey(int owner) { return "O" + std::to_string(owner); }

void Log(const std::string& line) {
  const std::string l = line + "\n";
  if (::write(logFd, l.data(), l.size()) != static_cast<ssize_t>(l.size())) {
    std::fprintf(stderr, "station %d: log write failed\n", self);
    std::exit(2);
  }
}

std::string LogLine(char op, const Rec& r) {
  return std::string(1, op) + " " + r.id + " " + std::to_string(r.owner) + " " + std::to_string(r.version);
}

// A live record near a random key: false when the index is empty from there on.
bool PickRecord(FileBlockHandle fb, std::mt19937& rng, std::int32_t& ref, Rec& rec) {
  std::string key = "S" + std::to_string(rng() % 4 + 1) + "-" + std::to_string(rng() % 10);
  IsamSearchKey(fb, 1, ref, key);
  if (!IsamOK && IsamErrorClass() == 1) return false;
  Check("search key");
  std::uint8_t buf[kRecordLength];
  IsamGetRec(fb, ref, buf);
  Check("read record");
  if (!Decode(buf, rec) || rec.id != key) {
    std::fprintf(stderr, "station %d: key %s -> %d holds %02x%02x%02x%02x '%s'\n", self, key.c_str(), ref, buf[0], buf[1],
                 buf[2], buf[3], reinterpret_cast<const char*>(buf) + 4);
    Fail("record and key 1 agree");
  }
  return true;
}

void Lock(FileBlockHandle fb) { Retry("lock", [&] { IsamLock(fb); }); }
void Unlock(FileBlockHandle fb) {
  IsamUnlock(fb);
  Check("unlock");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: engine_station type save base station rounds seed log\n");
    return 64;
  }
  const int type = std::atoi(argv[1]);
  networkType = type;
  const bool save = std::atoi(argv[2]) != 0;
  const std::string base = argv[3];
  self = std::atoi(argv[4]);
  const int rounds = std::atoi(argv[5]);
  std::mt19937 rng(static_cast<unsigned>(std::atoi(argv[6])));
  logFd = ::open(argv[7], O_WRONLY | O_APPEND);
  if (logFd < 0) return 64;

  IsamInit(static_cast<std::uint8_t>(type), kPoolOnlyMinimum);
  Check("init");
  // Eight frames beside a small packed tier, so that the pages another station changes are met
  // in both.
  FreePool();
  int created = 0;
  if (!Ok(CreatePool(0, created, kMinPoolBuffers + 4, kMinPoolBuffers))) return 64;
  FileBlockHandle fb = nullptr;
  Retry("open", [&] { IsamOpen(fb, base, false, false, save, true); });

  int detected = 0, serial = 0;
  std::uint8_t buf[kRecordLength];
  for (int round = 0; round < rounds; ++round) {
    // Add a record of our own.
    {
      Rec r{"S" + std::to_string(self) + "-" + std::to_string(serial++), self, 1};
      Encode(r, buf);
      Lock(fb);
      std::int32_t ref = 0;
      IsamAddRec(fb, ref, buf);
      Check("add record");
      IsamAddKey(fb, 1, ref, r.id);
      Check("add key 1");
      IsamAddKey(fb, 2, ref, OwnerKey(r.owner));
      Check("add key 2");
      Log(LogLine('A', r) + " " + std::to_string(ref));
      Unlock(fb);
    }
    // Reread under the read lock: the record and both its keys agree.
    {
      Retry("read lock", [&] { IsamReadLock(fb); });
      std::int32_t ref = 0;
      Rec r;
      if (PickRecord(fb, rng, ref, r) && !IsamKeyExists(fb, 2, ref, OwnerKey(r.owner))) {
        std::fprintf(stderr, "station %d: %s at %d owner %d version %d\n", self, r.id.c_str(), ref, r.owner, r.version);
        Fail("key 2 of a read record");
      }
      Unlock(fb);
    }
    // Change one: read it first, then lock and see whether it changed meanwhile.
    {
      std::int32_t ref = 0;
      Rec seen;
      Retry("read lock", [&] { IsamReadLock(fb); });
      const bool found = PickRecord(fb, rng, ref, seen);
      Unlock(fb);
      if (found) {
        Lock(fb);
        std::int32_t now = 0;
        IsamFindKey(fb, 1, now, seen.id);
        if (IsamOK) {
          Rec r;
          IsamGetRec(fb, now, buf);
          Check("read record to change");
          if (!Decode(buf, r) || r.id != seen.id) Fail("record to change and its key");
          if (r.owner != seen.owner || r.version != seen.version) ++detected;
          IsamDeleteKey(fb, 2, now, OwnerKey(r.owner));
          Check("delete key 2");
          r.owner = self;
          r.version += 1;
          IsamAddKey(fb, 2, now, OwnerKey(r.owner));
          Check("add key 2 again");
          Encode(r, buf);
          IsamPutRec(fb, now, buf);
          Check("rewrite record");
          Log(LogLine('C', r) + " " + std::to_string(now));
        } else if (IsamErrorClass() != 1) {
          Fail("find key to change");
        }
        Unlock(fb);
      }
    }
    // Delete one every other round, so that the base grows.
    if (round % 2 == 1) {
      Lock(fb);
      std::int32_t ref = 0;
      Rec r;
      if (PickRecord(fb, rng, ref, r)) {
        IsamDeleteKey(fb, 1, ref, r.id);
        Check("delete key 1");
        IsamDeleteKey(fb, 2, ref, OwnerKey(r.owner));
        Check("delete key 2");
        IsamDeleteRec(fb, ref);
        Check("delete record");
        Log("D " + r.id + " 0 0 " + std::to_string(ref));
      }
      Unlock(fb);
    }
  }
  IsamClose(fb);
  Check("close");
  FreeRecordCache();
  FreePool();
  std::printf("detected %d\n", detected);
  return 0;
}
