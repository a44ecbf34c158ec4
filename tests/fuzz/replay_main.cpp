// tests/fuzz/replay_main.cpp: runs a fuzz target over files and directories of inputs (the
// seed corpus), for builds without libFuzzer. Exit status 0 when every input ran; a fault in
// the target ends the process as it would under the fuzzer.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int RunFile(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // "--shared=<dir>": seeds from the shared folder beside the checkout, which a checkout of its
  // own lacks; without them the replay is skipped (exit status 77), saying what is missing.
  constexpr std::string_view kShared = "--shared=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view a(argv[i]);
    if (a.substr(0, kShared.size()) == kShared && !std::filesystem::exists(std::string(a.substr(kShared.size())))) {
      std::printf("skipped: the seed directory %s is missing (the shared folder is not beside this checkout)\n",
                  argv[i] + kShared.size());
      return 77;
    }
  }
  int inputs = 0;
  for (int i = 1; i < argc; ++i) {
    std::string_view a(argv[i]);
    if (a.substr(0, kShared.size()) == kShared) a.remove_prefix(kShared.size());
    const std::filesystem::path p(a);
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(p)) {
        if (e.is_regular_file()) inputs += RunFile(e.path());
      }
    } else if (std::filesystem::is_regular_file(p)) {
      inputs += RunFile(p);
    } else {
      std::fprintf(stderr, "no such input: %s\n", std::string(a).c_str());
      return 1;
    }
  }
  std::printf("%d inputs ran\n", inputs);
  return inputs > 0 ? 0 : 1;
}
