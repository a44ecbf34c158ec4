// tests/engine/fileblock_open_test.cpp: create, open, close, erase, and what damaged files get.
#include "engine/fileblock_open.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include <sys/stat.h>

#include "engine/isam.h"
#include "tests/engine/engine_fixture.h"

namespace lettrium::engine {
namespace {

using test::TempDir;

// Stores the low byte first, as the file headers do: 400 becomes 90 01 00 00 in hex. The shift
// works on the unsigned value, so negative numbers keep their bit pattern. The vector must already
// reach at + 4.
void Le32(std::vector<std::uint8_t>& v, std::size_t at, std::int32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(x) >> (8 * i));
}

TEST(IsamCreate, RefusesLimitsAndLeavesNoFiles) {
  test::EnsureEngine();
  TempDir dir;
  // Every one of the 101 keys is valid by itself, so only their number can be the reason for the
  // refusal.
  std::vector<KeySpec> many(101, KeySpec{5, false});
  struct Case {
    const char* what;
    std::int32_t recordLength;
    std::vector<KeySpec> keys;
    std::int16_t code;
  };
  const Case cases[] = {
      {"record length 20", 20, {}, 10020},
      {"negative record length", -5, {}, 10020},
      {"record length past 65535", 65536, {}, 10020},
      {"101 keys", 100, many, 10050},
      {"key length 0", 100, {{0, false}}, 10055},
      {"key length 31", 100, {{10, false}, {31, false}}, 10055},
  };
  for (const Case& c : cases) {
    IsamCreate(dir.Dos("BAD"), c.recordLength, static_cast<std::int16_t>(c.keys.size()), c.keys);
    EXPECT_EQ(IsamError, c.code) << c.what;
    EXPECT_TRUE(test::ReadHostFile(dir.HostFile("BAD.DAT")).empty()) << c.what;
    EXPECT_TRUE(test::ReadHostFile(dir.HostFile("BAD.IX")).empty()) << c.what;
  }
  // One byte above the refused length of 20, and without keys: the smallest record length that is
  // accepted.
  IsamCreate(dir.Dos("GOOD"), 21, 0, {});
  EXPECT_TRUE(IsamOK);
}

TEST(IsamCreate, NamesTheDataAndIndexFilesApartAndRefusesLongNames) {
  test::EnsureEngine();
  TempDir dir;
  const KeySpec key[] = {{4, false}};
  // The part before the semicolon names the data file and the part after it the index file.
  IsamCreate(dir.Dos("A") + ";" + dir.Dos("B"), 30, 1, key);
  ASSERT_TRUE(IsamOK) << IsamError;
  // A new data file is exactly one record length long: its header fills slot 0, and records start
  // at the next slot.
  EXPECT_EQ(test::ReadHostFile(dir.HostFile("A.DAT")).size(), 30u);
  EXPECT_FALSE(test::ReadHostFile(dir.HostFile("B.IX")).empty());
  FileBlockHandle fb = nullptr;
  IsamOpen(fb, dir.Dos("A") + ";" + dir.Dos("B"), false, false, true, false);
  ASSERT_TRUE(IsamOK) << IsamError;
  EXPECT_EQ(test::ReadHostFile(dir.HostFile("A.DIA")).size(), 1u);   // the journal belongs to A
  // While it is open its files are not erased or made again.
  IsamErase(dir.Dos("A") + ";" + dir.Dos("B"));
  EXPECT_EQ(IsamError, 10140);
  IsamClose(fb);
  // A name that would have to be cut to 64 characters names another file: refused.
  IsamCreate(dir.Dos(std::string(70, 'N')), 30, 0, {});
  EXPECT_EQ(IsamError, 9900);
}

TEST(IsamCreate, RefusesNamesWithAnEmptyDataOrIndexPart) {
  test::EnsureEngine();
  TempDir dir;
  const KeySpec key[] = {{4, false}};
  const std::string d = dir.Dos("");   // the directory with its trailing backslash
  // Each would name a file with no name before its extension (".DAT" or ".IX").
  for (const std::string& name : {d + "A;" + d, d + ";" + d + "B", d, d + ".", d + "A;" + d + "."}) {
    // The names cover an empty index part, an empty data part, both empty, and a part made of a
    // lone dot. Create, open and erase must all refuse them, since an erase that accepted one
    // would look for the same nameless files.
    IsamCreate(name, 30, 1, key);
    EXPECT_EQ(IsamError, 9900) << name;
    FileBlockHandle fb = nullptr;
    IsamOpen(fb, name, false, false, false, false);
    EXPECT_EQ(IsamError, 9900) << name;
    EXPECT_EQ(fb, nullptr);
    IsamErase(name);
    EXPECT_EQ(IsamError, 9900) << name;
  }
  // Checked after all the names, so a file left by any of the refused creates would show here.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Host()));
}

TEST(IsamErase, NamesWithForwardSlashesReachOnlyTheirOwnFiles) {
  test::EnsureEngine();
  TempDir dir;
  // The dot belongs to the directory. If the name were cut at its last dot without regard for "/",
  // "DB.V2/MSGS" would shrink to "DB", and erasing the inner base would hit DB.DAT.
  ASSERT_EQ(::mkdir(dir.HostFile("DB.V2").c_str(), 0755), 0);
  // A fileblock DB beside the directory DB.V2, and one inside it named with "/".
  IsamCreate(dir.Dos("DB"), 30, 0, {});
  ASSERT_TRUE(IsamOK) << IsamError;
  // Built with backslashes first and then changed throughout, so the directory part carries
  // forward slashes too.
  std::string inner = dir.Dos("DB.V2\\MSGS");
  for (char& c : inner)
    if (c == '\\') c = '/';
  const KeySpec key[] = {{4, false}};
  IsamCreate(inner, 30, 1, key);
  ASSERT_TRUE(IsamOK) << IsamError;
  EXPECT_EQ(test::ReadHostFile(dir.HostFile("DB.V2/MSGS.DAT")).size(), 30u);
  EXPECT_FALSE(test::ReadHostFile(dir.HostFile("DB.V2/MSGS.IX")).empty());
  EXPECT_EQ(test::ReadHostFile(dir.HostFile("DB.DAT")).size(), 30u);
  IsamErase(inner);
  EXPECT_TRUE(IsamOK) << IsamError;
  EXPECT_TRUE(test::ReadHostFile(dir.HostFile("DB.V2/MSGS.DAT")).empty());
  EXPECT_EQ(test::ReadHostFile(dir.HostFile("DB.DAT")).size(), 30u);   // the other base is untouched
}

TEST(IsamOpen, ChecksFlagsAndTheJournalFile) {
  test::EnsureEngine();
  TempDir dir;
  const std::string name = dir.Dos("BASE");
  IsamCreate(name, 40, 0, {});
  FileBlockHandle fb = nullptr;
  // A journal file left beside a base opened without save mode is erased.
  test::WriteHostFile(dir.HostFile("BASE.DIA"), {0});
  // The flags after the name are read-only, one that stays off in all these tests, save mode and
  // network mode.
  IsamOpen(fb, name, false, false, false, false);
  ASSERT_TRUE(IsamOK) << IsamError;
  EXPECT_FALSE(std::filesystem::exists(dir.HostFile("BASE.DIA")));
  IsamClose(fb);
  IsamClose(fb);
  EXPECT_EQ(IsamError, 10445);   // the handle is gone
  // Read-only with save mode needs no journal file, and makes none.
  FileBlockHandle ro = nullptr;
  IsamOpen(ro, name, true, false, true, false);
  ASSERT_TRUE(IsamOK) << IsamError;
  EXPECT_FALSE(std::filesystem::exists(dir.HostFile("BASE.DIA")));
  std::int32_t ref = 0;
  std::vector<std::uint8_t> rec(40, 0);
  IsamAddRec(ro, ref, rec.data());
  EXPECT_EQ(IsamError, 10065);
  IsamClose(ro);
  // Network mode without locks on a read-only open: fine; with a journal to replay: 10440.
  test::WriteHostFile(dir.HostFile("BASE.DIA"), {0, 5, 0, 1, 2});
  IsamOpen(ro, name, true, false, false, false);
  EXPECT_EQ(IsamError, 10440);
  // A read-only open can neither replay the journal nor throw it away, so its bytes must still be
  // there for a later open that may write.
  EXPECT_EQ(test::ReadHostFile(dir.HostFile("BASE.DIA")), (std::vector<std::uint8_t>{0, 5, 0, 1, 2}));
}

// Damages one file of a small base (two keys, some records) and opens it.
struct Damage {
  // Names the case in failure messages.
  const char* what;
  std::function<void(const TempDir&)> apply;
  // Several codes are allowed where random bytes decide which check fails first.
  std::vector<std::int16_t> codes;   // what the open may answer (or the first call after it)
};

// Makes 300 records with a unique key "R00000" to "R00299" and a second key of five letters, each
// shared by 60 records. The damage cases below rely on these numbers and on record length 32.
void MakeBase(const TempDir& dir) {
  const KeySpec keys[] = {{8, false}, {3, true}};
  IsamCreate(dir.Dos("DMG"), 32, 2, keys);
  FileBlockHandle fb = nullptr;
  IsamOpen(fb, dir.Dos("DMG"), false, false, false, false);
  std::vector<std::uint8_t> rec(32, 0);
  for (int i = 0; i < 300; ++i) {
    std::int32_t ref = 0;
    // The text starts at byte 4 and leaves the first four bytes zero. A deleted record keeps its
    // free chain link there, so other values would make a live record look deleted.
    std::snprintf(reinterpret_cast<char*>(rec.data()) + 4, 20, "R%05d", i);
    IsamAddRec(fb, ref, rec.data());
    IsamAddKey(fb, 1, ref, reinterpret_cast<char*>(rec.data()) + 4);
    IsamAddKey(fb, 2, ref, std::string(1, char('A' + i % 5)));
  }
  // Puts record 7 on the free chain, which gives the chain cases a link to damage at byte 7 * 32 =
  // 224 of the data file.
  IsamDeleteRec(fb, 7);
  IsamClose(fb);
  ASSERT_TRUE(IsamOK) << IsamError;
}

// Overwrites bytes in place and lengthens the file with zeros if the patch reaches past its end.
// It bypasses the engine, so the base must be closed.
void Patch(const std::string& path, std::size_t at, std::vector<std::uint8_t> bytes) {
  std::vector<std::uint8_t> all = test::ReadHostFile(path);
  if (all.size() < at + bytes.size()) all.resize(at + bytes.size());
  std::copy(bytes.begin(), bytes.end(), all.begin() + static_cast<std::ptrdiff_t>(at));
  test::WriteHostFile(path, all);
}

std::vector<std::uint8_t> Le(std::int32_t x) {
  std::vector<std::uint8_t> v(4);
  Le32(v, 0, x);
  return v;
}

// Walks every key in both directions and scans the records: a damaged file must give codes.
std::int16_t UseEverything(FileBlockHandle fb) {
  // Returns the first unexpected code, or 0 when the base holds up. Codes that mark a normal end
  // are let through.
  for (int key = 1; key <= 2; ++key) {
    std::int32_t ref = 0;
    std::string k;
    IsamSearchKey(fb, key, ref, k);
    // A healthy walk ends after 300 entries. The limit of 1000 stops the test from hanging if
    // damaged pages lead in a circle.
    for (int n = 0; IsamOK && n < 1000; ++n) IsamNextKey(fb, key, ref, k);
    if (!IsamOK && IsamError != 10250) return IsamError;
    // Adds a key under a reference that no record has and takes it out again, so that damaged
    // pages also meet the code that changes an index.
    IsamAddKey(fb, key, 999, "ZZ");
    if (!IsamOK && IsamError != 10230) return IsamError;
    IsamDeleteKey(fb, key, 999, "ZZ");
    if (!IsamOK) return IsamError;
  }
  std::int32_t ref = 0;
  std::vector<std::uint8_t> rec(32, 0);
  IsamAddRec(fb, ref, rec.data());
  if (!IsamOK) return IsamError;
  for (ref = 0; IsamOK;) IsamNextRec(fb, ref);
  // 10275 is how the scan says there are no more records, so it counts as success.
  return IsamError == 10275 ? 0 : IsamError;
}

TEST(IsamOpen, DamagedFilesGiveCodesNeverACrashOrAHang) {
  test::EnsureEngine();
  // Page size of both keys together: 1060 bytes for key length 8 and 750 for key length 3, 1810 in
  // all. Pages with the same number lie side by side, so page n starts at n * 1810 with the part
  // of key 1.
  constexpr std::size_t s = (62 * 8 + 564) + (62 * 3 + 564);
  const std::vector<Damage> damages = {
      {"data file truncated to 10 bytes",
       [](const TempDir& d) { std::filesystem::resize_file(d.HostFile("DMG.DAT"), 10); }, {10070}},
      {"dirty byte set", [](const TempDir& d) { Patch(d.HostFile("DMG.DAT"), 20, {1}); }, {10010}},
      {"record length 0", [](const TempDir& d) { Patch(d.HostFile("DMG.DAT"), 12, Le(0)); }, {10010}},
      {"key count 200", [](const TempDir& d) { Patch(d.HostFile("DMG.DAT"), 16, {200}); }, {10060}},
      {"records allocated past the file",
       [](const TempDir& d) { Patch(d.HostFile("DMG.DAT"), 8, Le(5000)); }, {10010}},
      {"free chain head past allocated", [](const TempDir& d) { Patch(d.HostFile("DMG.DAT"), 0, Le(400)); }, {10010}},
      {"free chain link to itself",
       [](const TempDir& d) { Patch(d.HostFile("DMG.DAT"), 7 * 32, Le(7)); }, {10010}},   // refused as damage
      {"index missing", [](const TempDir& d) { std::filesystem::remove(d.HostFile("DMG.IX")); }, {10010}},
      {"index truncated to 100 bytes",
       [](const TempDir& d) { std::filesystem::resize_file(d.HostFile("DMG.IX"), 100); }, {10070}},
      {"index truncated after the headers",
       [](const TempDir& d) { std::filesystem::resize_file(d.HostFile("DMG.IX"), s + 50); }, {10010}},
      {"page size not 62 K + 564", [](const TempDir& d) { Patch(d.HostFile("DMG.IX"), 12, Le(1061)); }, {10120}},
      {"page size for key length 31",
       [](const TempDir& d) { Patch(d.HostFile("DMG.IX"), 12, Le(62 * 31 + 564)); }, {10121}},
      {"items per page 40", [](const TempDir& d) { Patch(d.HostFile("DMG.IX"), 26, {40, 0}); }, {10122}},
      {"root past pages allocated", [](const TempDir& d) { Patch(d.HostFile("DMG.IX"), 16, Le(999)); }, {10010}},
      {"page count past the file",
       [](const TempDir& d) { Patch(d.HostFile("DMG.IX"), 8, Le(100000)); }, {10010}},
      {"root page points to itself",
       [](const TempDir& d) {
         std::vector<std::uint8_t> all = test::ReadHostFile(d.HostFile("DMG.IX"));
         // Reads the root's page number from bytes 16 and 17, low byte first. Two of its four
         // bytes are enough for a base this small.
         const std::int32_t root = static_cast<std::int32_t>(all[16] | all[17] << 8);
         // Skips the page's two-byte count and overwrites the reference behind it with the page's
         // own number. With root 5 that is byte 5 * 1810 + 2 = 9052. A descent would then return
         // to the same page for ever.
         Patch(d.HostFile("DMG.IX"), static_cast<std::size_t>(root) * s + 2, Le(root));
       },
       {10170}},
      {"a page's count 0xFFFF", [](const TempDir& d) { Patch(d.HostFile("DMG.IX"), s, {0xFF, 0xFF}); }, {10170}},
      {"journal of random bytes",
       [](const TempDir& d) {
         std::vector<std::uint8_t> junk(3000);
         // A fixed seed gives the same bytes on each run, so a failure can be repeated.
         std::mt19937 rng(77);
         for (auto& b : junk) b = static_cast<std::uint8_t>(rng());
         test::WriteHostFile(d.HostFile("DMG.DIA"), junk);
       },
       {0}},   // no record of it fits: nothing is applied
      {"journal of one page record with key number 9",
       [](const TempDir& d) { test::WriteHostFile(d.HostFile("DMG.DIA"), {0, 1, 0, 9, 0, 0, 0}); }, {0}},
      {"journal cut inside its first record",
       [](const TempDir& d) { test::WriteHostFile(d.HostFile("DMG.DIA"), {0, 5, 0, 1}); }, {0}},
      {"journal of two bytes", [](const TempDir& d) { test::WriteHostFile(d.HostFile("DMG.DIA"), {0, 0}); }, {0}},
      {"index of random bytes",
       [](const TempDir& d) {
         std::vector<std::uint8_t> all = test::ReadHostFile(d.HostFile("DMG.IX"));
         std::mt19937 rng(99);
         // Leaves the first 1468 bytes as they were, so that the open gets past them, and turns
         // the rest random, including page 1 at byte 1810. The damage then shows when pages are
         // read.
         for (std::size_t i = 1438 + 30; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(rng());
         test::WriteHostFile(d.HostFile("DMG.IX"), all);
       },
       {10170, 10070}},
  };
  for (const Damage& damage : damages) {
    // Every case starts from a fresh base, so no damage carries over to the next.
    TempDir dir;
    MakeBase(dir);
    damage.apply(dir);
    // Taken after the damage and before the open, to tell later whether the open itself changed
    // the index.
    const std::vector<std::uint8_t> indexBefore = test::ReadHostFile(dir.HostFile("DMG.IX"));
    FileBlockHandle fb = nullptr;
    // Opened in save mode, so the cases with a damaged DMG.DIA go through the journal check.
    IsamOpen(fb, dir.Dos("DMG"), false, false, true, false);
    std::int16_t code = IsamError;
    if (IsamOK) {
      // Some damage shows only on use, so a base that opens is worked through and the code found
      // there is judged instead.
      code = UseEverything(fb);
      IsamClose(fb);
    } else {
      EXPECT_EQ(fb, nullptr) << damage.what;
      // A refused open writes nothing to the files it refused.
      EXPECT_EQ(test::ReadHostFile(dir.HostFile("DMG.IX")), indexBefore) << damage.what;
    }
    EXPECT_NE(std::find(damage.codes.begin(), damage.codes.end(), code), damage.codes.end())
        << damage.what << ": " << code << " " << IsamErrorMessage(code);
  }
}

}  // namespace
}  // namespace lettrium::engine
