// tests/platform/zip/zipcheck_test.cpp: the zipcheck tool on sound and damaged archives.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/platform/zip/zip_test_util.h"
#include "tests/support/scratch_dir.h"

namespace lettrium::zip::test {
namespace {

// Runs the built zipcheck program through the shell and judges it by its exit status and printed
// text. One test passes it the whole fixture set in a single run; the other writes an archive with
// one wrong CRC and a plain text file to a scratch directory. Arguments reach the shell unchanged,
// so callers quote each path.
struct ToolRun {
  int exitCode;
  std::string output;
};

ToolRun Zipcheck(const std::string& args) {
  const std::string command = std::string(LETTRIUM_BINARY_DIR) + "/tools/zipcheck/zipcheck " + args + " 2>&1";
  ToolRun r{-1, {}};
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) r.output.append(buf, n);
  const int status = pclose(p);
  // A tool ended by a signal has no exit status and gives -1, as does a pipe that did not open.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(Zipcheck, PassesEveryFixtureArchive) {
  LETTRIUM_NEED_ZIP_FIXTURES();
  std::string args;
  for (const auto& e : std::filesystem::recursive_directory_iterator(FixturePath(""))) {
    const std::string ext = e.path().extension().string();
    if (ext == ".zip" || ext == ".ZIP") args += " '" + e.path().string() + "'";
  }
  // If no archive was found, args is empty and the tool exits with 2, as the next test expects, so
  // this run fails too.
  const ToolRun r = Zipcheck(args);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("TEST.EXE"), std::string::npos);
  EXPECT_NE(r.output.find("Imploded"), std::string::npos);
  EXPECT_EQ(r.output.find("CRC"), std::string::npos) << r.output;
}

TEST(Zipcheck, ReportsEachBadMemberAndFails) {
  lettrium::testing::ScratchDir scratch;
  ASSERT_TRUE(scratch.Ok());
  const std::filesystem::path& dir = scratch.Path();
  const Bytes text = ToBytes("some text, some text, some text");
  BuildMember bad = Deflated("BAD.TXT", text);
  bad.crc = 99;
  const Bytes zip = BuildZip({Deflated("GOOD.TXT", text), bad});
  // The unnamed stream closes at the end of the statement, so the file is complete before the tool
  // reads it.
  std::ofstream(dir / "two.zip", std::ios::binary).write(reinterpret_cast<const char*>(zip.data()),
                                                         static_cast<std::streamsize>(zip.size()));
  // Longer than the 22 bytes of a ZIP end record, so size alone does not rule it out.
  std::ofstream(dir / "text.zip") << "not an archive, only a text long enough for an end record";

  const ToolRun r = Zipcheck("'" + (dir / "two.zip").string() + "' '" + (dir / "text.zip").string() + "'");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("GOOD.TXT"), std::string::npos);
  EXPECT_NE(r.output.find("  ok"), std::string::npos);
  EXPECT_NE(r.output.find("CRC error."), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Not a ZIP archive."), std::string::npos) << r.output;
  EXPECT_EQ(Zipcheck("").exitCode, 2);
}

}  // namespace
}  // namespace lettrium::zip::test
