// tests/fuzz/fuzz_help_file.cpp: the help file reader over arbitrary bytes. A file it accepts
// must keep the promises of help_file.h, and must read back the same after writing it again.
#include <cstdint>
#include <cstdlib>

#include "platform/kit/help_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lettrium::kit;
  HelpFile file;
  if (file.Parse({data, size}) != 0) return 0;
  std::vector<HelpTopic> topics;
  for (int i = 0; i < file.TopicCount(); ++i) {
    const HelpTopic& t = file.TopicAt(i);
    for (const HelpXref& x : t.xrefs)
      if (x.line < 1 || x.line > static_cast<int>(t.lines.size()) || file.IndexOf(x.target) < 0 ||
          x.col + x.length - 1 > static_cast<int>(t.lines[x.line - 1].size()))
        std::abort();
    topics.push_back(t);
  }
  HelpFile again;
  if (again.Parse(EncodeHelpFile(topics, file.Scrolling())) != 0 || again.TopicCount() != file.TopicCount())
    std::abort();
  for (int i = 0; i < file.TopicCount(); ++i)
    if (!(again.TopicAt(i) == file.TopicAt(i))) std::abort();
  return 0;
}
