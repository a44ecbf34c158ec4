// tests/engine/file_layout_test.cpp: the bytes a fileblock's files hold.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "engine/isam.h"
#include "tests/engine/engine_fixture.h"

namespace lettrium::engine {
namespace {

using test::TempDir;

void Le32(std::vector<std::uint8_t>& v, std::size_t at, std::int32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(x) >> (8 * i));
}
void Le16(std::vector<std::uint8_t>& v, std::size_t at, std::uint16_t x) {
  v[at] = x & 0xFF;
  v[at + 1] = x >> 8;
}

std::vector<std::uint8_t> Record(const char* text) {
  std::vector<std::uint8_t> r(30, 0);
  std::memcpy(r.data() + 4, text, std::strlen(text));
  return r;
}

TEST(FileLayout, MatchesTheHandBuiltBytesOfHeadersRecordsChainsAndPages) {
  test::EnsureEngine();
  TempDir dir;
  const std::string name = dir.Dos("LAYOUT");
  const KeySpec keys[] = {{3, false}, {2, true}};
  IsamCreate(name, 30, 2, keys);
  ASSERT_TRUE(IsamOK) << IsamError;
  FileBlockHandle fb = nullptr;
  IsamOpen(fb, name, false, false, false, false);
  ASSERT_TRUE(IsamOK) << IsamError;
  std::int32_t refs[3];
  const char* texts[] = {"ONE", "TWO", "SIX"};
  for (int i = 0; i < 3; ++i) {
    const std::vector<std::uint8_t> r = Record(texts[i]);
    IsamAddRec(fb, refs[i], r.data());
    ASSERT_TRUE(IsamOK) << IsamError;
    IsamAddKey(fb, 1, refs[i], texts[i]);
    ASSERT_TRUE(IsamOK) << IsamError;
  }
  IsamAddKey(fb, 2, refs[2], "ZZ");
  IsamAddKey(fb, 2, refs[0], "ZZ");   // duplicates are kept in reference order
  ASSERT_TRUE(IsamOK) << IsamError;
  IsamDeleteRec(fb, refs[1]);
  ASSERT_TRUE(IsamOK) << IsamError;
  IsamClose(fb);
  ASSERT_TRUE(IsamOK) << IsamError;

  // Data file: header record, three records, record 2 on the free chain.
  std::vector<std::uint8_t> data(4 * 30, 0);
  Le32(data, 0, 2);    // first free record
  Le32(data, 4, 1);    // free records
  Le32(data, 8, 3);    // records allocated
  Le32(data, 12, 30);  // record length
  Le32(data, 16, 2);   // keys; dirty byte at 20 stays 0
  for (int i = 0; i < 3; ++i) {
    const std::vector<std::uint8_t> r = Record(texts[i]);
    std::copy(r.begin(), r.end(), data.begin() + 30 * (i + 1));
  }
  Le32(data, 60, -1);  // record 2: the end of the free chain
  EXPECT_EQ(test::ReadHostFile(dir.HostFile("LAYOUT.DAT")), data);

  // Index file: S = 750 + 688; record 0 holds the key headers, record 1 each key's page 1.
  const std::size_t s = 750 + 688;
  std::vector<std::uint8_t> index(2 * s, 0);
  Le32(index, 0, -1);
  Le32(index, 8, 1);     // pages allocated
  Le32(index, 12, 750);  // page size
  Le32(index, 16, 1);    // root
  Le32(index, 22, 3);    // keys stored
  Le16(index, 26, 62);
  Le32(index, 750 + 0, -1);
  Le32(index, 750 + 8, 1);
  Le32(index, 750 + 12, 688);
  Le32(index, 750 + 16, 1);
  index[750 + 20] = 1;   // duplicates
  Le32(index, 750 + 22, 2);
  Le16(index, 750 + 26, 62);
  // Key 1's root: "ONE" 1, "SIX" 3, "TWO" 2, packed as 12-byte items.
  const std::size_t p1 = s;
  Le16(index, p1, 3);
  const std::pair<const char*, int> items[] = {{"ONE", 1}, {"SIX", 3}, {"TWO", 2}};
  for (int i = 0; i < 3; ++i) {
    const std::size_t at = p1 + 6 + 12 * i;
    Le32(index, at, items[i].second);
    index[at + 8] = 3;
    std::memcpy(&index[at + 9], items[i].first, 3);
  }
  // Key 2's root: "ZZ" 1, "ZZ" 3, 11-byte items.
  const std::size_t p2 = s + 750;
  Le16(index, p2, 2);
  for (int i = 0; i < 2; ++i) {
    const std::size_t at = p2 + 6 + 11 * i;
    Le32(index, at, i == 0 ? 1 : 3);
    index[at + 8] = 2;
    index[at + 9] = 'Z';
    index[at + 10] = 'Z';
  }
  EXPECT_EQ(test::ReadHostFile(dir.HostFile("LAYOUT.IX")), index);
  // Not in save mode and closed: no journal file is left.
  EXPECT_TRUE(test::ReadHostFile(dir.HostFile("LAYOUT.DIA")).empty());
}

TEST(FileLayout, NewFilesHoldOnlyTheirHeaderRecords) {
  test::EnsureEngine();
  TempDir dir;
  IsamCreate(dir.Dos("SHORT"), 21, 0, {});
  ASSERT_TRUE(IsamOK) << IsamError;
  std::vector<std::uint8_t> header(21, 0);
  Le32(header, 0, -1);
  Le32(header, 12, 21);
  EXPECT_EQ(test::ReadHostFile(dir.HostFile("SHORT.DAT")), header);
  EXPECT_TRUE(test::ReadHostFile(dir.HostFile("SHORT.IX")).empty());   // no keys: no index file

  IsamCreate(dir.Dos("LONG"), 100, 0, {});
  std::vector<std::uint8_t> longer(100, 0);
  Le32(longer, 0, -1);
  Le32(longer, 12, 100);
  EXPECT_EQ(test::ReadHostFile(dir.HostFile("LONG.DAT")), longer);

  // Save mode creates the one-byte journal at open.
  FileBlockHandle fb = nullptr;
  IsamOpen(fb, dir.Dos("LONG"), false, false, true, false);
  ASSERT_TRUE(IsamOK) << IsamError;
  EXPECT_EQ(test::ReadHostFile(dir.HostFile("LONG.DIA")).size(), 1u);
  EXPECT_EQ(IsamFileLen(fb), 1);
  EXPECT_EQ(IsamUsedRecs(fb), 0);
  IsamClose(fb);
}

}  // namespace
}  // namespace lettrium::engine
