// tests/platform/zip/zip_reader_test.cpp: the central directory reader and member decoding, on
// the fixture archives read in place and on archives built here with one fault each.
#include "platform/zip/zip_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/heap/heap.h"
#include "platform/zip/inflate.h"
#include "platform/zip/legacy_decoders.h"
#include "tests/platform/zip/zip_test_util.h"

namespace lettrium::zip::test {
namespace {

// Paths are relative to the fixture directory and go to the host as written, so their case
// matters. A new fixture is decoded by the test below only once it is listed here.
constexpr const char* kFixtureArchives[] = {
    "commons-compress/SHRUNK.ZIP",
    "commons-compress/imploding-4Kdict-2trees.zip",
    "commons-compress/imploding-8Kdict-3trees.zip",
    "commons-compress/lorem-ipsum-implode.zip",
    "generated/generated-deflate-stored.zip",
    "oldunzip/example-i.zip",
    "oldunzip/example-r.zip",
    "oldunzip/example-s.zip",
    "sharpcompress/Zip.implode.zip",
    "sharpcompress/Zip.shrink.zip",
    "synthetic/synthetic-implode-4K-2trees.zip",
    "synthetic/synthetic-implode-4K-3trees.zip",
    "synthetic/synthetic-implode-8K-2trees.zip",
    "synthetic/synthetic-implode-8K-3trees.zip",
    "zip2/implode.zip",
    "zip2/reduce.zip",
    "zip2/shrink.zip",
};

TEST(ZipReader, EveryFixtureMemberDecodesWithItsCrc) {
  LETTRIUM_NEED_ZIP_FIXTURES();
  for (const char* name : kFixtureArchives) {
    SCOPED_TRACE(name);
    const Bytes zip = ReadHostFile(FixturePath(name));
    // Stops here when a fixture could not be read, so that this is not taken for a failure of the
    // reader.
    ASSERT_FALSE(zip.empty());
    // Declared before the reader, so it outlives it.
    MemoryFile file(zip);
    ZipReader reader;
    ASSERT_EQ(reader.Open(file), ZipStatus::kOk);
    ASSERT_FALSE(reader.Members().empty());
    for (std::size_t i = 0; i < reader.Members().size(); ++i) {
      const Member& m = reader.Members()[i];
      VectorSink sink;
      EXPECT_EQ(reader.Decode(i, sink), ZipStatus::kOk) << m.name;
      // Size and CRC are checked again on what the sink received: kOk alone would not show that
      // every decoded byte was handed over, once and in order.
      EXPECT_EQ(sink.bytes.size(), m.usize) << m.name;
      EXPECT_EQ(Crc(sink.bytes), m.crc) << m.name;
    }
  }
}

// The three archives hold the same file under different methods, so the output is compared with
// the file itself and not just with a CRC stored in the archive.
TEST(ZipReader, ShrunkReducedAndImplodedCopiesOfOneFileGiveItsBytes) {
  LETTRIUM_NEED_ZIP_FIXTURES();
  const Bytes want = ReadHostFile(FixturePath("zip2/first.txt"));
  ASSERT_FALSE(want.empty());
  for (const char* name : {"zip2/shrink.zip", "zip2/reduce.zip", "zip2/implode.zip"}) {
    const Bytes zip = ReadHostFile(FixturePath(name));
    MemoryFile file(zip);
    ZipReader reader;
    ASSERT_EQ(reader.Open(file), ZipStatus::kOk) << name;
    VectorSink sink;
    EXPECT_EQ(reader.Decode(0, sink), ZipStatus::kOk) << name;
    EXPECT_EQ(sink.bytes, want) << name;
  }
}

// Each of the four archives is decoded under all four settings, 16 runs in all, of which exactly
// four must come out right.
TEST(ZipReader, ImplodeFlagsDecideTheDecoding) {
  LETTRIUM_NEED_ZIP_FIXTURES();
  // Each synthetic member decodes only under its own dictionary size and tree count.
  const struct {
    const char* name;
    bool dict8k, literalTree;
  } kSynthetic[] = {
      {"synthetic/synthetic-implode-4K-2trees.zip", false, false},
      {"synthetic/synthetic-implode-4K-3trees.zip", false, true},
      {"synthetic/synthetic-implode-8K-2trees.zip", true, false},
      {"synthetic/synthetic-implode-8K-3trees.zip", true, true},
  };
  for (const auto& c : kSynthetic) {
    const Bytes zip = ReadHostFile(FixturePath(c.name));
    MemoryFile file(zip);
    ZipReader reader;
    ASSERT_EQ(reader.Open(file), ZipStatus::kOk) << c.name;
    const Member& m = reader.Members()[0];
    for (bool dict8k : {false, true}) {
      for (bool literalTree : {false, true}) {
        // Reads the compressed bytes straight from the member's place in the file and calls
        // Explode directly, because reader.Decode takes no settings and could not be made to use
        // the wrong ones.
        RangeStream in(file, m.dataOffset, m.csize);
        VectorSink sink;
        const ZipStatus s = Explode(dict8k, literalTree, in, m.csize, m.usize, sink);
        // Wrong settings need not end in an error; they may also run to the stated size and give
        // other bytes. So a run counts as right only if both the status and the CRC agree.
        const bool right = s == ZipStatus::kOk && Crc(sink.bytes) == m.crc;
        EXPECT_EQ(right, dict8k == c.dict8k && literalTree == c.literalTree)
            << c.name << " as " << (dict8k ? "8K " : "4K ") << (literalTree ? "3 trees" : "2 trees");
      }
    }
  }
}

// 56 bytes with a repeated phrase, so deflate has earlier text to copy from. Its length is also
// the most that a damaged archive may put out in the tests below.
const Bytes kText = ToBytes("Hello, packet world. Hello, packet world. Hello again.\r\n");

// Opens the archive and decodes member `index`: the open status, or the member's.
ZipStatus OpenAndDecode(const Bytes& zip, std::size_t index, Bytes* out = nullptr) {
  MemoryFile file(zip);
  ZipReader reader;
  if (ZipStatus s = reader.Open(file); s != ZipStatus::kOk) return s;
  // An index past the end counts as success, so an archive without members can be tested with
  // index 0 like the others. A caller that expects a member must therefore look at `out` too.
  if (index >= reader.Members().size()) return ZipStatus::kOk;
  VectorSink sink;
  const ZipStatus s = reader.Decode(index, sink);
  // Filled on failure as well, so callers can check how much came out before the error.
  if (out) *out = sink.bytes;
  return s;
}

// Sets the name and data only; method, sizes and CRC are left to the defaults of BuildMember and
// to BuildZip.
BuildMember Stored(const std::string& name, const Bytes& data) {
  BuildMember m;
  m.name = name;
  m.data = data;
  return m;
}

TEST(ZipReader, ContainerVariantsThatAreSound) {
  BuildMember described = Deflated("DESC.TXT", kText);
  described.flags = 0x0008;   // sizes and CRC only in the directory and the descriptor
  BuildOptions stub;
  // The stub is 28 bytes long and the stored offsets do not count it: a local header recorded at 0
  // really lies at 28. The reader has to find this shift by itself and add it to every offset.
  stub.prefix = ToBytes("MZ self-extractor stub bytes");
  stub.offsetsIncludePrefix = false;
  BuildOptions comment;
  // A search from the end of the file meets this signature before the real one. With the 18
  // characters after it, it makes 22 bytes, the size of an end record without a comment, so its
  // length does not give it away. Its last two bytes, "re", would however state a comment where
  // the file has already ended.
  comment.comment = "a comment holding PK\x05\x06 the end signature";
  // 65,535 entries fill the end record's count field without making the archive ZIP64.
  std::vector<BuildMember> most{Deflated("A.TXT", kText)};
  // Starts at 1 because A.TXT is already in the list, which gives 65,535 in all. The names E1 to
  // E65534 fit into eight characters, so none is cut and no two become the same DOS name.
  for (int i = 1; i < 65535; ++i) most.push_back(Stored("E" + std::to_string(i), {}));
  const struct {
    const char* what;
    Bytes zip;
  } kCases[] = {
      {"data descriptor", BuildZip({described})},
      {"prepended stub, offsets from the archive", BuildZip({Deflated("A.TXT", kText)}, stub)},
      {"comment with a false end signature", BuildZip({Deflated("A.TXT", kText)}, comment)},
      {"empty member", BuildZip({Stored("EMPTY.TXT", {})})},
      {"65,535 members without a ZIP64 locator", BuildZip(most)},
  };
  for (const auto& c : kCases) {
    Bytes out;
    EXPECT_EQ(OpenAndDecode(c.zip, 0, &out), ZipStatus::kOk) << c.what;
    // The empty member has no text to compare; for it the status alone is checked.
    if (std::string(c.what) != "empty member") {
      EXPECT_EQ(out, kText) << c.what;
    }
  }
  EXPECT_EQ(OpenAndDecode(BuildZip({}), 0), ZipStatus::kOk) << "empty archive";
}

TEST(ZipReader, DamagedArchivesAndMembersGetTheirOwnStatus) {
  const Bytes good = BuildZip({Deflated("A.TXT", kText)});
  // Builds an archive from a fresh, sound A.TXT with one change, so the status can come only from
  // that change. The cases with a bad name set the local name to the same text, or the reader
  // would report kHeaderMismatch and the name check would go untested.
  auto with = [&](auto change) {
    BuildMember m = Deflated("A.TXT", kText);
    change(m);
    return BuildZip({m});
  };
  BuildOptions multiDisk;
  multiDisk.diskNumber = 1;
  BuildOptions zip64;
  zip64.zip64Locator = true;
  BuildOptions tooMany;
  // The end record promises two entries where the directory holds one.
  tooMany.entries = 2;
  // The archive ends with the directory and a 22-byte end record. Leaving out the last 32 bytes
  // drops that record and the ten before it; the next line puts the record back, so it still
  // states the directory's full size.
  Bytes truncatedCd(good.begin(), good.end() - 32);   // ten bytes cut out of the directory
  truncatedCd.insert(truncatedCd.end(), good.end() - 22, good.end());
  Bytes badLocal = good;
  // The first byte of the file belongs to the signature of the first local header.
  badLocal[0] = 'X';
  BuildMember second = Deflated("B.TXT", kText);
  // Member 0 is sound by itself, yet asking for it must give kOverlap: sharing a header counts
  // against the archive or both entries, not just the second.
  second.localOffset = 0;   // points at the first member's header too

  const struct {
    const char* what;
    Bytes zip;
    ZipStatus status;
  } kCases[] = {
      {"not a ZIP", ToBytes("just some text that is long enough to hold an end record"), ZipStatus::kNotZip},
      {"too short to be a ZIP", ToBytes("PK"), ZipStatus::kNotZip},
      {"end record cut off", Bytes(good.begin(), good.end() - 5), ZipStatus::kNotZip},
      {"directory truncated", truncatedCd, ZipStatus::kBadDirectory},
      {"entry count past the directory", BuildZip({Deflated("A.TXT", kText)}, tooMany), ZipStatus::kBadDirectory},
      {"split over disks", BuildZip({Deflated("A.TXT", kText)}, multiDisk), ZipStatus::kMultiDisk},
      {"ZIP64 locator", BuildZip({Deflated("A.TXT", kText)}, zip64), ZipStatus::kZip64},
      {"two entries over one local header", BuildZip({Deflated("A.TXT", kText), second}), ZipStatus::kOverlap},
      {"local header signature missing", badLocal, ZipStatus::kBadLocalHeader},
      {"local header past the directory", with([](BuildMember& m) { m.localOffset = 5000; }), ZipStatus::kBadLocalHeader},
      {"local name differs", with([](BuildMember& m) { m.localName = "EVIL.EXE"; }), ZipStatus::kHeaderMismatch},
      {"local method differs", with([](BuildMember& m) { m.localMethod = 0; }), ZipStatus::kHeaderMismatch},
      {"ZIP64 extra block", with([](BuildMember& m) { m.centralExtra = {1, 0, 0, 0}; }), ZipStatus::kZip64},
      {"drive in the name", with([](BuildMember& m) { m.name = m.localName.emplace("C:EVIL.TXT"); }), ZipStatus::kUnsafeName},
      {"leading backslash", with([](BuildMember& m) { m.name = m.localName.emplace("\\EVIL.TXT"); }), ZipStatus::kUnsafeName},
      {"leading slash", with([](BuildMember& m) { m.name = m.localName.emplace("/etc/EVIL"); }), ZipStatus::kUnsafeName},
      {"dot-dot component", with([](BuildMember& m) { m.name = m.localName.emplace("A/../../EVIL.TXT"); }), ZipStatus::kUnsafeName},
      {"device name", with([](BuildMember& m) { m.name = m.localName.emplace("CON.TXT"); }), ZipStatus::kUnsafeName},
      {"control byte in the name", with([](BuildMember& m) { m.name = m.localName.emplace("A\x01.TXT"); }), ZipStatus::kUnsafeName},
      {"encrypted", with([](BuildMember& m) { m.flags = 1; }), ZipStatus::kEncrypted},
      {"unknown method", with([](BuildMember& m) { m.method = 12; }), ZipStatus::kUnknownMethod},
      {"bad CRC", with([](BuildMember& m) { m.crc = 0x12345678; }), ZipStatus::kBadCrc},
      {"stored sizes differ", with([&](BuildMember& m) { m = Stored("A.TXT", kText); m.usize = 3; }), ZipStatus::kSizeMismatch},
      {"data reaches into the directory", with([](BuildMember& m) { m.csize = *m.csize + 100; }), ZipStatus::kSizeMismatch},
      {"stream shorter than stated", with([](BuildMember& m) { m.usize = *m.usize + 1; }), ZipStatus::kSizeMismatch},
      {"expands past the stated size", with([](BuildMember& m) { m.usize = 10; }), ZipStatus::kExpandsPastSize},
      {"compressed stream ends early", with([&](BuildMember& m) {
         // Half of the stream is missing while usize still states all 56 bytes.
         m.data.resize(m.data.size() / 2);
         // csize would otherwise keep the uncut length, and the case would end as a size mismatch.
         m.csize.reset();
       }), ZipStatus::kDataEndsEarly},
      {"deflate copy from before the start", with([](BuildMember& m) {
         m.data = DeflateCopyBeforeStart();
         m.csize.reset();
       }), ZipStatus::kCopyBeforeStart},
  };
  for (const auto& c : kCases) {
    Bytes out;
    // The status may come from Open or from Decode; the table does not tell which of them finds
    // the fault.
    EXPECT_EQ(OpenAndDecode(c.zip, 0, &out), c.status) << c.what;
    // Even a member that fails may not hand on more than the 56 bytes of the true text.
    EXPECT_LE(out.size(), kText.size()) << c.what;
  }
}

struct NameCase {
  const char* name;
  // Compared only in rows where `safe` is true.
  const char* dosName;
  bool safe;
};
constexpr NameCase kNames[] = {
    {"CONTROL.DAT", "CONTROL.DAT", true},
    {"messages.dat", "MESSAGES.DAT", true},
    {"EXE/TEST.EXE", "TEST.EXE", true},           // directory parts are dropped
    {"dir\\000.ndx", "000.NDX", true},
    {"lorem-ipsum-long.text", "LOREM-IP.TEX", true},   // cut to 8.3
    {"\xE2\xA5\xE1\xE2.txt", "\xE2\xA5\xE1\xE2.TXT", true},   // CP437 letters kept
    {"..\\X.DAT", "X.DAT", false},
    {"A.B.C", "A.B", false},
    {"NUL", "NUL", false},
    {"lpt1.txt", "LPT1.TXT", false},
    {"A*.TXT", "A???????.TXT", false},
    {".hidden", "", false},
    {"", "", false},
};

TEST(ZipReader, MemberNamesBecomeSafeDosNames) {
  for (const NameCase& c : kNames) {
    std::string dos;
    // Calls the name check directly, so names can be tried without building an archive for each.
    const ZipStatus s = CheckMemberName(c.name, dos);
    EXPECT_EQ(s == ZipStatus::kOk, c.safe) << c.name;
    if (c.safe) {
      EXPECT_EQ(dos, c.dosName) << c.name;
    }
  }
}

// A counting sink: the output is not kept, so only the decoder's own memory counts.
class CrcSink final : public OutputSink {
 public:
  // Carries the CRC from block to block, starting at 0, so the result is that of the whole output
  // however the decoder splits it. Returning kOk each time lets the decoder run to the end.
  ZipStatus Write(std::span<const std::uint8_t> block) override {
    crc = Crc32(crc, block);
    bytes += block.size();
    return ZipStatus::kOk;
  }
  std::uint32_t crc = 0;
  std::uint64_t bytes = 0;
};

TEST(ZipReader, MemoryDoesNotGrowWithTheMemberSize) {
  // 25,165,824 equal bytes, 96 times the memory allowed below. A decoder that gathered its output
  // before writing it could not finish.
  const Bytes big(24u << 20, 'Q');   // 24 MiB that deflate to a few KiB
  const Bytes zip = BuildZip({Deflated("BIG.DAT", big)});
  MemoryFile file(zip);
  ZipReader reader;
  ASSERT_EQ(reader.Open(file), ZipStatus::kOk);
  // Set only after the archive is built and opened, so it limits the decoding and not the test
  // data or the member list.
  heap::ScopedBudget low(256u << 10);
  CrcSink sink;
  EXPECT_EQ(reader.Decode(0, sink), ZipStatus::kOk);
  EXPECT_EQ(sink.bytes, big.size());
  EXPECT_EQ(sink.crc, Crc(big));
}

// Without their folders and in upper case both names are INFO.TXT, so the second would overwrite
// the first. The archive still opens: the fault is noted on the second member alone and is known
// before anything is decoded.
TEST(ZipReader, SecondMemberWithTheSameDosNameIsRefused) {
  const Bytes zip = BuildZip({Deflated("A/INFO.TXT", kText), Deflated("b/info.txt", kText)});
  MemoryFile file(zip);
  ZipReader reader;
  ASSERT_EQ(reader.Open(file), ZipStatus::kOk);
  EXPECT_EQ(reader.Members()[0].problem, ZipStatus::kOk);
  EXPECT_EQ(reader.Members()[1].problem, ZipStatus::kDuplicateName);
}


// A file whose reads fail when they touch bytes before `failBelow` (a bad sector under the
// members), while the end record and the directory read fine.
class FailingFile final : public RandomAccessFile {
 public:
  FailingFile(const Bytes& bytes, std::uint64_t failBelow) : inner_(bytes), failBelow_(failBelow) {}
  std::uint64_t Size() const override { return inner_.Size(); }
  ZipStatus ReadAt(std::uint64_t offset, std::uint8_t* buf, std::size_t want, std::size_t& got) override {
    // Only the start of a read is looked at: one that begins below the limit fails as a whole,
    // even if it runs past it. `got` is set to 0 so the caller is not left with an old count.
    if (offset < failBelow_) {
      got = 0;
      return ZipStatus::kReadError;
    }
    return inner_.ReadAt(offset, buf, want, got);
  }

 private:
  MemoryFile inner_;
  std::uint64_t failBelow_;
};

TEST(ZipReader, AReadThatFailsIsAnIoErrorNotADamagedArchive) {
  const Bytes zip = BuildZip({Stored("A.TXT", kText), Stored("B.TXT", kText)});
  // Failing under the local headers only, and under the directory as well.
  const std::uint64_t directory = zip.size() - 22 - 2 * (46 + 5);
  // A limit of 1 fails only reads that begin at offset 0, where the first local header lies;
  // directory + 1 also fails a read that begins at the directory.
  for (std::uint64_t failBelow : {std::uint64_t{1}, directory + 1}) {
    SCOPED_TRACE(failBelow);
    FailingFile file(zip, failBelow);
    ZipReader reader;
    // Even with the smaller limit it is Open that fails, so it reads the local headers too. It
    // must report the failed read as such and not as a bad header noted on one member.
    EXPECT_EQ(reader.Open(file), ZipStatus::kReadError);
    // A failed Open leaves no half-filled list behind.
    EXPECT_TRUE(reader.Members().empty());
  }
}

TEST(ZipReader, DecodingAMemberThatIsNotThereIsNotOpen) {
  const Bytes zip = BuildZip({Stored("A.TXT", kText)});
  MemoryFile file(zip);
  ZipReader reader;
  VectorSink sink;
  // No Open has been made yet, so there is no member 0.
  EXPECT_EQ(reader.Decode(0, sink), ZipStatus::kNotOpen);
  ASSERT_EQ(reader.Open(file), ZipStatus::kOk);
  // With one member, 1 is the first index past the end. It gets the same status as a reader that
  // was never opened.
  EXPECT_EQ(reader.Decode(1, sink), ZipStatus::kNotOpen);
}

}  // namespace
}  // namespace lettrium::zip::test
