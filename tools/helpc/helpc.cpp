// tools/helpc/helpc.cpp: the help compiler: helpc SOURCE... OUTPUT.
//
// Turns one or more help sources (see help_source.h), taken in the order given, into one help
// file (see platform/kit/help_file.h). A fault in a source is reported as
// "helpc: SOURCE: line N: ..." with exit status 1, and no output file is written; an existing
// output is left as it was. The file is written under a temporary name and renamed at the end,
// so a failed write never leaves a file that looks good.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/kit/help_file.h"
#include "tools/helpc/help_source.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "helpc: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Fail("usage: helpc SOURCE... OUTPUT");
  const std::string output = argv[argc - 1];
  std::vector<lettrium::tools::NamedSource> sources;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string source = argv[i];
    std::ifstream in(source, std::ios::binary);
    if (!in) return Fail(source + ": cannot be read");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return Fail(source + ": cannot be read");
    sources.push_back({source, std::move(text)});
  }

  lettrium::tools::HelpSource parsed;
  if (const std::string fault = lettrium::tools::ParseHelpSources(sources, parsed); !fault.empty())
    return Fail(fault);
  const std::vector<std::uint8_t> bytes = lettrium::kit::EncodeHelpFile(parsed.topics, parsed.scrolling);

  const std::string temp = output + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      return Fail(output + ": cannot be written");
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, output, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return Fail(output + ": cannot be written");
  }
  return 0;
}
