// tests/fuzz/make_base_seeds.cpp: writes the seeds of fuzz_base_files: message bases made by
// the program's own access object (empty, a few messages, enough for two index levels, one
// with deleted messages on the free chain, one with a journal to replay), each packed as
// base_files_input.h says.
//
// Usage: make_base_seeds <output directory>. Exit status 0 when every seed was written.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/base/message_base.h"
#include "app/base/message_rec.h"
#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "engine/isam.h"
#include "platform/dos/dos.h"
#include "platform/heap/heap.h"
#include "platform/rtl/run_error.h"
#include "platform/screen/headless.h"
#include "platform/screen/screen.h"
#include "tests/fuzz/base_files_input.h"

namespace {

using namespace lettrium;
namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool AddMessage(app::MessageBase& base, int n) {
  app::MessageRec& r = *app::Program().currentMessage;
  std::memset(static_cast<void*>(&r), 0, sizeof r);
  const std::string number = std::to_string(100 + n);
  r.msgNumber = std::string_view(number);
  r.refNumber = n % 3 == 0 ? std::string_view(std::to_string(99 + n)) : std::string_view("NONE");
  r.subject = std::string_view("Subject " + std::to_string(n % 7));
  r.msgFrom = std::string_view(n % 2 ? "Ann Example" : "Bob Sample");
  r.msgTo = "All";
  r.msgDate = 155000 + n;
  r.msgTime = 3600 + n;
  r.confName = n % 4 ? "MAIN" : "TECH";
  r.confNumber = static_cast<std::uint16_t>(n % 4 ? 1 : 2);
  r.received = "NO";
  r.bbsName = "SEED BBS";
  r.SetText("Line one of the text " + std::to_string(n) + "\r\nand the second line\r\n");
  return base.AddMessage();
}

// A journal as an update interrupted after its first step leaves it: the first byte, the data
// header's before-image (type 1000, key 0, the 21 header bytes and 7 more, no link to restore),
// the end record.
std::string JournalOfHeader(const std::string& dat) {
  std::string j(1, '\0');
  auto u16 = [&j](unsigned v) { j += static_cast<char>(v & 0xFF); j += static_cast<char>(v >> 8 & 0xFF); };
  u16(1000);
  u16(0);
  std::string image = dat.substr(0, 21);
  image.resize(28, '\0');
  image[20] = 0;   // the image's dirty byte
  j += image;
  j += std::string("\xFE\xFF\xFF\xFF", 4);   // -2: none
  u16(2000);
  return j;
}

bool WriteSeed(const fs::path& dir, const std::string& dosDir, const std::string& name, int messages,
               int deleteEvery, bool journal = false) {
  const std::string dosName = dosDir + "\\" + name + ".DAT";
  {
    app::MessageBasePtr base = app::MessageBaseCreate(dosName);
    if (!base) return false;
    base->SetDuplicateMode(app::DuplicateMode::kYesAll);
    for (int n = 1; n <= messages; ++n)
      if (!AddMessage(*base, n)) return false;
    if (deleteEvery > 0) {
      base->SetCurrentKeyNr(1);
      base->GoFirst();
      for (int n = 1; n <= messages; ++n) {
        if (n % deleteEvery == 0 && !base->DeleteCurrent()) return false;
        if (!base->GoNext(1, false)) break;
      }
    }
  }
  fuzz::BaseFiles files{ReadAll(dir / (name + ".DAT")), ReadAll(dir / (name + ".IX")),
                        ReadAll(dir / (name + ".DIA"))};
  if (journal) files.dia = JournalOfHeader(files.dat);
  std::ofstream out(dir / (name + ".seed"), std::ios::binary);
  out << fuzz::JoinBaseFiles(files);
  for (const char* ext : {".DAT", ".IX", ".DIA"}) fs::remove(dir / (name + ext));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_base_seeds <output directory>\n");
    return 2;
  }
  const fs::path dir = fs::absolute(argv[1]);
  fs::create_directories(dir);
  std::string dosDir;
  if (dos::HostPathToDos(dir.string(), dosDir) != 0) return 1;
  screen::HeadlessBackend backend(25, 80);
  screen::Screen screen(backend);
  screen::SetCurrent(&screen);
  bool ok = false;
  // As the program does: the exit chain gives the engine's pages back at the end.
  (void)rtl::RunProgram([&] {
    if (!app::AllocateProgramBuffers()) return;
    app::Program().settings->explodeDelay = 0;
    (void)engine::IsamInit(0, static_cast<std::int32_t>(heap::MaxAvail() - 400000));
    if (engine::IsamOK)
      ok = WriteSeed(dir, dosDir, "EMPTY", 0, 0) && WriteSeed(dir, dosDir, "FEW", 5, 0) &&
           WriteSeed(dir, dosDir, "LEVELS", 90, 0) && WriteSeed(dir, dosDir, "HOLES", 24, 5) &&
           WriteSeed(dir, dosDir, "JOURNAL", 7, 0, true);
    app::FreeProgramBuffers();
  });
  std::printf("%s\n", ok ? "base seeds written" : "a base seed could not be written");
  return ok ? 0 : 1;
}
