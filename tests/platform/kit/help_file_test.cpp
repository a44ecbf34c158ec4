// Tests of the help file: the compiler's output read back, damaged files, faulty sources.
#include "platform/kit/help_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/heap/heap.h"
#include "platform/kit/raw_window.h"
#include "tests/support/scratch_dir.h"

namespace lettrium::kit {
namespace {

using testing::ScratchDir;

// Topic 3's body starts at byte 16: line count (2), line 1 (length byte at 18, 15 characters),
// line 2 (empty), the reference count, then its one reference: line at 37, column at 39,
// length at 40, target at 41. The index (23 bytes) ends the file; topic 3's body offset is
// its bytes 2..5.
constexpr std::size_t kXrefLength = 40, kXrefTarget = 41, kIndexBytes = 23;

// The two topics refer to each other, so both targets exist. A reference holds line, column,
// length and target, with columns counted from 1: "beta" starts at column 7 of "Go to beta now."
// and is 4 long. Changing a text or a name here moves the byte offsets above: the index is 23
// bytes because its entries take 7 bytes besides the names, 12 for Alpha and 11 for Beta.
std::vector<HelpTopic> TwoTopics() {
  return {HelpTopic{3, "Alpha", {"Go to beta now.", ""}, {{1, 7, 4, 9}}},
          HelpTopic{9, "Beta", {"Back to alpha."}, {{1, 9, 5, 3}}}};
}

// Takes a host path, not a DOS one. A failed write is not reported here; it shows up when the test
// opens the file.
void WriteHost(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(HelpFile, EncodedTopicsReadBackWithTheirFlag) {
  // The flag belongs to the whole file, so the topics must read back the same with either setting.
  for (const bool scrolling : {false, true}) {
    const std::vector<std::uint8_t> bytes = EncodeHelpFile(TwoTopics(), scrolling);
    HelpFile f;
    ASSERT_EQ(f.Parse(bytes), 0);
    EXPECT_EQ(f.Scrolling(), scrolling);
    ASSERT_EQ(f.TopicCount(), 2);
    EXPECT_EQ(f.TopicAt(0), TwoTopics()[0]);
    EXPECT_EQ(f.TopicAt(1), TwoTopics()[1]);
    EXPECT_EQ(f.IndexOf(9), 1);
    // A number that no topic has gives -1, not the nearest topic's position.
    EXPECT_EQ(f.IndexOf(4), -1);
  }
}

TEST(HelpFile, EveryShortenedFileIsTruncated) {
  const std::vector<std::uint8_t> bytes = EncodeHelpFile(TwoTopics(), false);
  // Cuts the file at each length from 0 to one byte short. Even a cut inside the header must count
  // as truncated and not as a bad header, and no topics may be left from the part that could be
  // read.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    HelpFile f;
    EXPECT_EQ(f.Parse(std::span(bytes).first(n)), kErrHelpTruncated) << n << " bytes";
    EXPECT_EQ(f.TopicCount(), 0);
  }
}

TEST(HelpFile, DamagedBytesGiveTheirCodes) {
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    int code;
  };
  // Numbers are stored low byte first: bytes 6 and 7 are the topic count, so two FFh make 65535,
  // and byte 11 is the top byte of the index offset. A body offset of 3 points into the 16-byte
  // header. A length of 200 from column 7 runs far past the 15 characters of the line.
  const Case cases[] = {
      {"signature", [](auto& b) { b[0] = 'X'; }, kErrHelpBadHeader},
      {"version", [](auto& b) { b[4] = 2; }, kErrHelpBadHeader},
      {"unknown flag", [](auto& b) { b[5] = 0x02; }, kErrHelpBadHeader},
      {"no topics", [](auto& b) { b[6] = 0; b[7] = 0; }, kErrHelpDamaged},
      {"a huge topic count", [](auto& b) { b[6] = 0xFF; b[7] = 0xFF; }, kErrHelpDamaged},
      {"index offset past the end", [](auto& b) { b[11] = 0x7F; }, kErrHelpDamaged},
      {"bytes after the stated end", [](auto& b) { b.push_back(0); }, kErrHelpDamaged},
      {"body offset into the header", [](auto& b) { b[b.size() - kIndexBytes + 2] = 3; }, kErrHelpDamaged},
      {"a control character in a line", [](auto& b) { b[19] = '\n'; }, kErrHelpDamaged},
      {"cross-reference to a missing topic", [](auto& b) { b[kXrefTarget] = 8; }, kErrHelpDamaged},
      {"cross-reference past its line", [](auto& b) { b[kXrefLength] = 200; }, kErrHelpDamaged},
  };
  // Should the encoding move, the damage below would hit other bytes and the codes would mean
  // nothing, so the test stops here first.
  ASSERT_EQ(EncodeHelpFile(TwoTopics(), false)[kXrefTarget], 9);   // the layout the offsets assume
  for (const Case& c : cases) {
    // Encoded anew for each case, so that one case's damage does not reach the next.
    std::vector<std::uint8_t> bytes = EncodeHelpFile(TwoTopics(), false);
    c.damage(bytes);
    HelpFile f;
    EXPECT_EQ(f.Parse(bytes), c.code) << c.what;
  }
}

TEST(HelpFile, AHeapThatCannotHoldTheTopicsGivesOutOfMemory) {
  const std::vector<std::uint8_t> bytes = EncodeHelpFile(TwoTopics(), false);
  HelpFile f;
  {
    // One byte less than the file's own size is enough to make the parse fail. The inner scope
    // ends the low budget before the second parse, which shows that the same object can be used
    // again after running out.
    heap::ScopedBudget low(bytes.size() - 1);
    EXPECT_EQ(f.Parse(bytes), kErrOutOfMemory);
    EXPECT_EQ(f.TopicCount(), 0);
  }
  EXPECT_EQ(f.Parse(bytes), 0);
}

TEST(HelpFile, OpenReadsThroughTheDosWorldAndReportsDosErrors) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Ok());
  // Maps H: to the scratch directory, so the DOS paths below reach the files that WriteHost puts
  // there.
  ASSERT_EQ(dos::ConfigureDrives("C=/;H=" + dir.Path().string()), 0);
  WriteHost(dir / "LETTRIUM.HLP", EncodeHelpFile(TwoTopics(), true));
  HelpFile f;
  // The lower-case name must find the upper-case host file.
  EXPECT_EQ(f.Open("H:\\lettrium.hlp"), 0);
  EXPECT_EQ(f.TopicCount(), 2);
  bool scrolling = false;
  EXPECT_EQ(ReadHelpFlag("H:\\LETTRIUM.HLP", scrolling), 0);
  EXPECT_TRUE(scrolling);
  EXPECT_EQ(f.Open("H:\\MISSING.HLP"), dos::kErrFileNotFound);
  // A missing directory has its own code, apart from a missing file in a directory that exists.
  EXPECT_EQ(ReadHelpFlag("H:\\NO\\LETTRIUM.HLP", scrolling), dos::kErrPathNotFound);
  EXPECT_EQ(f.TopicCount(), 2);   // a failed open keeps what was read before
  std::vector<std::uint8_t> bad = EncodeHelpFile(TwoTopics(), false);
  // Reading just the flag still checks the header: an unknown flag bit is refused, not passed
  // over.
  bad[5] = 0x80;
  WriteHost(dir / "BAD.HLP", bad);
  EXPECT_EQ(ReadHelpFlag("H:\\BAD.HLP", scrolling), kErrHelpBadHeader);
}

// --- the compiler, run as the build runs it ---

struct CompileResult {
  // The compiler's exit code, or -1 if it did not end by a normal exit; that keeps a crash apart
  // from the 1 it returns for a faulty source.
  int status;
  std::string errors;
};

CompileResult Compile(const ScratchDir& dir, const std::string& source, const std::string& output) {
  // The stream is a temporary that closes at the end of this statement, so the source is
  // completely written before the compiler starts.
  std::ofstream(dir / "topics.txt", std::ios::binary) << source;
  // The quotes keep a path with blanks in one piece in the shell; the error output goes to a file
  // so that its text can be compared.
  const std::string cmd = std::string(LETTRIUM_HELPC) + " '" + (dir / "topics.txt") + "' '" + output + "' 2>'" +
                          (dir / "errors.txt") + "'";
  const int rc = std::system(cmd.c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, testing::ReadHostFile(dir / "errors.txt")};
}

TEST(HelpCompiler, RefusesFaultySourcesAndLeavesTheOutputAlone) {
  struct Case { const char* source; const char* error; };
  const Case cases[] = {
      {"", "line 0: the source has no topic"},
      {"Text first\n.topic 1 A\n", "line 1: text before the first .topic"},
      {".topic 0 Zero\n", "line 1: .topic needs a number from 1 to 65535"},
      {".topic 70000 Big\n", "line 1: .topic needs a number from 1 to 65535"},
      {".topic 5\n", "line 1: a topic name has 1 to 60 characters"},
      {".topic 5 A\n.topic 5 B\n", "line 2: topic 5 is already defined on line 1"},
      {".topic 5 A\nsee {B|6}\n", "line 2: cross-reference to topic 6, which is not defined"},
      {".topic 5 A\nsee {B 6}\n", "line 2: a cross-reference needs {text|topic}"},
      {".topic 5 A\nsee {|5}\n", "line 2: a cross-reference needs a text"},
      {".topic 5 A\n.include x\n", "line 2: unknown directive"},
      {".topic 5 A\n.scrolling\n", "line 2: .scrolling must come before the first topic"},
  };
  ScratchDir dir;
  ASSERT_TRUE(dir.Ok());
  const std::string output = dir / "OUT.HLP";
  // The output exists beforehand with known content, so a compiler that opened it before finding
  // the fault would be caught.
  std::ofstream(output) << "kept";
  for (const Case& c : cases) {
    const CompileResult r = Compile(dir, c.source, output);
    EXPECT_EQ(r.status, 1) << c.source;
    // Looks for the message anywhere in the error text, since the compiler may print more around
    // it, such as the source's name.
    EXPECT_NE(r.errors.find(c.error), std::string::npos) << c.source << " gave " << r.errors;
    EXPECT_EQ(testing::ReadHostFile(output), "kept") << c.source;
  }
  // 256 is the first length that does not fit the single byte that holds a line's length in the
  // help file.
  const CompileResult r = Compile(dir, ".topic 5 A\n" + std::string(256, 'x') + "\n", output);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find("line 2: a text line is longer than 255 characters"), std::string::npos) << r.errors;
}

TEST(HelpCompiler, SourceBecomesTopicsInNumberOrder) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Ok());
  const std::string output = dir / "OUT.HLP";
  // Covers the source rules in one go: the blanks after a line and the empty lines at a topic's
  // end are dropped, a Tab becomes 8 blanks, "{{" gives one brace, and two dots at the start of a
  // line give one. Topic 2 comes first in the file although topic 9 is defined first.
  const CompileResult r = Compile(dir,
                                  "; comment\r\n.scrolling\r\n.topic 9 Later\r\nBack to {first|2}.  \r\n\r\n\r\n"
                                  ".topic 2 First\r\n\tTabbed {{x}\r\n..dot\r\n",
                                  output);
  ASSERT_EQ(r.status, 0) << r.errors;
  const std::string file = testing::ReadHostFile(output);
  HelpFile f;
  ASSERT_EQ(f.Parse(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size())), 0);
  EXPECT_TRUE(f.Scrolling());
  ASSERT_EQ(f.TopicCount(), 2);
  EXPECT_EQ(f.TopicAt(0), (HelpTopic{2, "First", {"        Tabbed {x}", ".dot"}, {}}));
  // "Back to " is 8 characters, so the reference starts at column 9 and covers the 5 of "first";
  // the braces and the target number are gone from the text.
  EXPECT_EQ(f.TopicAt(1), (HelpTopic{9, "Later", {"Back to first."}, {{1, 9, 5, 2}}}));
}

TEST(HelpCompiler, SeveralSourcesMakeOneFile) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Ok());
  const std::string output = dir / "OUT.HLP";
  // Like Compile, but with two sources; the last argument is the output.
  auto compile = [&](const std::string& a, const std::string& b) {
    std::ofstream(dir / "a.txt", std::ios::binary) << a;
    std::ofstream(dir / "b.txt", std::ios::binary) << b;
    const std::string cmd = std::string(LETTRIUM_HELPC) + " '" + (dir / "a.txt") + "' '" + (dir / "b.txt") + "' '" +
                            output + "' 2>'" + (dir / "errors.txt") + "'";
    const int rc = std::system(cmd.c_str());
    return CompileResult{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, testing::ReadHostFile(dir / "errors.txt")};
  };
  // References across the sources; the second asks for the scrolling window; no final line end.
  CompileResult r = compile(".topic 20 Frame\nSee {the viewer|50}.", "; viewer\n.scrolling\n.topic 50 Viewer\nBack: {frame|20}");
  ASSERT_EQ(r.status, 0) << r.errors;
  const std::string file = testing::ReadHostFile(output);
  HelpFile f;
  ASSERT_EQ(f.Parse(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size())), 0);
  // The second source sets the flag after the first has already defined a topic, so "before the
  // first topic" holds within a source, not across them.
  EXPECT_TRUE(f.Scrolling());
  ASSERT_EQ(f.TopicCount(), 2);
  // The first source ends without a line end, yet its last line must not run into the second
  // source. "See " puts the reference at column 5, with a length of 10.
  EXPECT_EQ(f.TopicAt(0), (HelpTopic{20, "Frame", {"See the viewer."}, {{1, 5, 10, 50}}}));
  EXPECT_EQ(f.TopicAt(1), (HelpTopic{50, "Viewer", {"Back: frame"}, {{1, 7, 5, 20}}}));

  // Faults are told with the source and its own line.
  struct Case { const char* a; const char* b; std::string error; };
  const Case cases[] = {
      {".topic 5 A\n", "\n; x\nloose text\n.topic 6 B\n", "b.txt: line 3: text before the first .topic"},
      {".topic 5 A\n\n", ".topic 6 B\n.topic 5 C\n", "b.txt: line 2: topic 5 is already defined in " + (dir / "a.txt") + " on line 1"},
      {".topic 5 A\nsee {x|7}\n", ".topic 6 B\n", "a.txt: line 2: cross-reference to topic 7"},
  };
  for (const Case& c : cases) {
    r = compile(c.a, c.b);
    EXPECT_EQ(r.status, 1) << c.error;
    EXPECT_NE(r.errors.find(c.error), std::string::npos) << r.errors;
  }
}

}  // namespace
}  // namespace lettrium::kit
