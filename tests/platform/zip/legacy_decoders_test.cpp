// tests/platform/zip/legacy_decoders_test.cpp: the shrink, reduce and implode decoders on raw
// streams: real streams from other tools, the reduce factors no fixture has, and damaged streams.
#include "platform/zip/legacy_decoders.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/zip/zip_test_util.h"

namespace lettrium::zip::test {
namespace {

// Runs the shrink, reduce and implode decoders on bare compressed data, with no archive around it.
// DecodeRaw is the single way in: it wraps the input in a stream, picks the decoder by Method and
// returns the status together with the bytes written. Streams come from fixture files, from
// ReduceEncode or from shrink codes spelled out with their bit widths. Good streams must give
// exact bytes; damaged ones must stop with a given status and never write more than the stated
// size.
struct Decoded {
  ZipStatus status;
  Bytes out;
};

enum class Method { kShrink, kReduce1, kReduce2, kReduce3, kReduce4, kImplode4k2, kImplode8k3 };

// piece limits how much input the stream hands over at a time. The default of 1 MiB gives each of
// these inputs in one go, while 1 forces a refill at every byte.
Decoded DecodeRaw(Method m, std::span<const std::uint8_t> in, std::uint64_t usize, std::size_t piece = 1 << 20) {
  MemoryStream stream(in, piece);
  VectorSink sink;
  ZipStatus s = ZipStatus::kOk;
  switch (m) {
    case Method::kShrink: s = Unshrink(stream, in.size(), usize, sink); break;
    case Method::kReduce1: s = Unreduce(1, stream, in.size(), usize, sink); break;
    case Method::kReduce2: s = Unreduce(2, stream, in.size(), usize, sink); break;
    case Method::kReduce3: s = Unreduce(3, stream, in.size(), usize, sink); break;
    case Method::kReduce4: s = Unreduce(4, stream, in.size(), usize, sink); break;
    case Method::kImplode4k2: s = Explode(false, false, stream, in.size(), usize, sink); break;
    case Method::kImplode8k3: s = Explode(true, true, stream, in.size(), usize, sink); break;
  }
  return {s, sink.bytes};
}

struct RawCase {
  const char* stream;
  Method method;
  const char* expected;
  std::size_t zeros;    // zero bytes that follow the expected file's bytes
};
constexpr RawCase kRawStreams[] = {
    {"zip2/implode_hamlet_256.bin", Method::kImplode4k2, "zip2/hamlet_256.expected", 0},
    {"zip2/reduce_hamlet_2048.bin", Method::kReduce4, "zip2/hamlet_2048.expected", 0},
    {"zip2/reduce_zero_reduced.bin", Method::kReduce4, "zip2/hamlet_2048.expected", 1024},
};

TEST(LegacyDecoders, DecodeRawStreamsFromOtherEncoders) {
  LETTRIUM_NEED_ZIP_FIXTURES();
  for (const RawCase& c : kRawStreams) {
    SCOPED_TRACE(c.stream);
    const Bytes in = ReadHostFile(FixturePath(c.stream));
    Bytes want = ReadHostFile(FixturePath(c.expected));
    ASSERT_FALSE(in.empty());
    ASSERT_FALSE(want.empty());
    // The extra zeros count towards the size given to the decoder too, so it has to produce them
    // itself.
    want.resize(want.size() + c.zeros, 0);
    // Input handed over in 1-byte pieces too, so refills land at every bit position.
    for (std::size_t piece : {std::size_t{1}, std::size_t{1} << 20}) {
      const Decoded d = DecodeRaw(c.method, in, want.size(), piece);
      EXPECT_EQ(d.status, ZipStatus::kOk);
      EXPECT_EQ(d.out, want);
    }
  }
}

Bytes SampleText() {
  std::string s;
  for (int i = 0; i < 60; ++i) {
    // The number changes from line to line, which mixes short copies with literals. 90h is the
    // byte that reduce uses to mark a copy, so as plain text it must be escaped by the encoder and
    // restored by the decoder.
    s += "Line " + std::to_string(i * 7919 % 1000) + ": the quick brown fox \x90 jumps\r\n";
    if (i % 9 == 0) s += std::string(300, static_cast<char>('a' + i % 26));   // long matches
  }
  return ToBytes(std::string(40, '\0') + s);   // leading zeros: copies from before the start
}

TEST(LegacyDecoders, ReduceDecodesEveryCompressionFactor) {
  const Bytes data = SampleText();
  constexpr Method kFactors[] = {Method::kReduce1, Method::kReduce2, Method::kReduce3, Method::kReduce4};
  for (int factor = 1; factor <= 4; ++factor) {
    SCOPED_TRACE("factor " + std::to_string(factor));
    const Bytes stream = ReduceEncode(factor, data);
    const Decoded d = DecodeRaw(kFactors[factor - 1], stream, data.size());
    EXPECT_EQ(d.status, ZipStatus::kOk);
    EXPECT_EQ(d.out, data);
    // Decoding with the neighbouring factor must not give the same bytes back.
    const Decoded other = DecodeRaw(kFactors[factor % 4], stream, data.size());
    EXPECT_NE(other.out, data);
  }
}

// Shrink codes, written at the width the stream has reached.
struct ShrinkCode {
  // The width has to be given with each code, since nothing here works it out: it grows by one bit
  // only after the control code 256 followed by 1, and that pair is still written at the old
  // width.
  std::uint32_t code;
  int width;
};
Bytes ShrinkStream(std::initializer_list<ShrinkCode> codes) {
  BitWriter w;
  for (const ShrinkCode& c : codes) w.Put(c.code, c.width);
  return w.Finish();
}

TEST(LegacyDecoders, ShrinkHandlesKwKwKWidthIncreaseAndPartialClear) {
  // A B | 257 "AB" | 259: the entry being made (KwKwK) "ABA" | width 10 | 259 | partial clear
  // frees 258 and 259 (leaves), keeps 257 | B: adds 258 = {259 freed, 'B'} = "ABAB" | 258.
  const Bytes stream = ShrinkStream({{'A', 9}, {'B', 9}, {257, 9}, {259, 9}, {256, 9}, {1, 9},
                                     {259, 10}, {256, 10}, {2, 10}, {'B', 10}, {258, 10}});
  // The first seven characters are the codes A, B, 257 and 259, giving A, B, AB and ABA. The
  // second 259, now 10 bits wide, repeats ABA; after the partial clear come B and then the new
  // entry 258, ABAB. That makes 15 characters.
  const std::string want = "ABABABA" "ABA" "B" "ABAB";
  const Decoded d = DecodeRaw(Method::kShrink, stream, want.size());
  EXPECT_EQ(d.status, ZipStatus::kOk);
  EXPECT_EQ(std::string(d.out.begin(), d.out.end()), want);

  // Codes of 13 bits, the widest the method allows.
  const Bytes wide = ShrinkStream({{'A', 9}, {256, 9}, {1, 9}, {256, 10}, {1, 10}, {256, 11}, {1, 11},
                                   {256, 12}, {1, 12}, {'B', 13}, {257, 13}});
  // Four increases take the width from 9 to 13 bits and must not disturb the remembered A. The B
  // then defines 257 as "AB", so the output is A, B and AB, four characters.
  const Decoded w = DecodeRaw(Method::kShrink, wide, 4);
  EXPECT_EQ(w.status, ZipStatus::kOk);
  EXPECT_EQ(std::string(w.out.begin(), w.out.end()), "ABAB");
}

struct BadStream {
  const char* what;
  Bytes stream;
  Method method;
  // The output size the decoder is told to expect, which is also the most it may write.
  std::uint64_t usize;
  ZipStatus status;
};

TEST(LegacyDecoders, DamagedStreamsStopWithTheirStatus) {
  Bytes widthPast13;
  {
    BitWriter w;
    w.Put('A', 9);
    // Five increases, the last one asked for at 13 bits. Four are allowed, so only the fifth makes
    // the stream bad.
    for (int width = 9; width <= 13; ++width) {
      w.Put(256, width);
      w.Put(1, width);
    }
    widthPast13 = w.Finish();
  }
  // Implode trees: one run of 64 symbols of length 1 is oversubscribed; 64 of length 16 is
  // incomplete.
  const Bytes oversubscribed = {0x03, 0xF0, 0xF0, 0xF0, 0xF0};
  // A code of length 1 takes half of the code space, so 64 of them claim it 32 times over. 64
  // codes of length 16 fill only 64 of 65536 places, which leaves bit patterns without a symbol.
  const Bytes incomplete = {0x03, 0xFF, 0xFF, 0xFF, 0xFF};
  const Bytes reduceBig = ReduceEncode(4, SampleText());
  // After a single A the next entry to be made is 257, so code 300 is neither known nor about to
  // be. In the row with size 3, A and B are written and the string for 257 would bring the total
  // to 4, so it is refused. The same stream without 257 and with size 5 is sound but runs out
  // after two characters.
  const BadStream cases[] = {
      {"shrink starts with a dictionary code", ShrinkStream({{300, 9}}), Method::kShrink, 10, ZipStatus::kBadData},
      {"shrink code neither defined nor next", ShrinkStream({{'A', 9}, {300, 9}}), Method::kShrink, 10, ZipStatus::kBadData},
      {"shrink control sub-code 3", ShrinkStream({{'A', 9}, {256, 9}, {3, 9}}), Method::kShrink, 10, ZipStatus::kBadData},
      {"shrink width past 13", widthPast13, Method::kShrink, 10, ZipStatus::kBadData},
      {"shrink string past the size", ShrinkStream({{'A', 9}, {'B', 9}, {257, 9}}), Method::kShrink, 3, ZipStatus::kExpandsPastSize},
      {"shrink stream ends early", ShrinkStream({{'A', 9}, {'B', 9}}), Method::kShrink, 5, ZipStatus::kDataEndsEarly},
      {"reduce follower count above 32", Bytes{0x3F}, Method::kReduce4, 1, ZipStatus::kBadData},
      {"reduce stream ends early", Bytes(reduceBig.begin(), reduceBig.end() - 40), Method::kReduce4, SampleText().size(), ZipStatus::kDataEndsEarly},
      {"reduce copy past the size", reduceBig, Method::kReduce4, 100, ZipStatus::kExpandsPastSize},
      {"implode oversubscribed tree", oversubscribed, Method::kImplode4k2, 1, ZipStatus::kBadData},
      {"implode incomplete tree", incomplete, Method::kImplode4k2, 1, ZipStatus::kBadData},
      {"implode trees cut short", Bytes{0x03, 0xF5}, Method::kImplode4k2, 1, ZipStatus::kDataEndsEarly},
  };
  for (const BadStream& c : cases) {
    const Decoded d = DecodeRaw(c.method, c.stream, c.usize);
    EXPECT_EQ(d.status, c.status) << c.what;
    // Holds for every failure: what was written before the error still stays within the stated
    // size.
    EXPECT_LE(d.out.size(), c.usize) << c.what;
  }
}

TEST(LegacyDecoders, EveryTruncationOfARealStreamIsReportedNotDecoded) {
  LETTRIUM_NEED_ZIP_FIXTURES();
  const Bytes full = ReadHostFile(FixturePath("zip2/implode_hamlet_256.bin"));
  ASSERT_FALSE(full.empty());
  // Starts with an empty stream and ends at full.size() - 2, so each cut lacks at least two bytes.
  for (std::size_t len = 0; len + 1 < full.size(); ++len) {
    const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(len));
    // The stated size stays at 256 whatever the cut, so the decoder can tell that output is still
    // owed when the input runs out.
    const Decoded d = DecodeRaw(Method::kImplode4k2, cut, 256);
    EXPECT_NE(d.status, ZipStatus::kOk) << "cut to " << len;
  }
}

}  // namespace
}  // namespace lettrium::zip::test
