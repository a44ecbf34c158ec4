// common/path_helpers.cpp
#include "common/path_helpers.h"

#include <string>

#include "common/file_routines.h"
#include "platform/dos/dos.h"
#include "platform/rtl/clock.h"

namespace lettrium::common {

namespace {

// The language's generator: a 32-bit linear congruence; Random(n) is the high part of seed * n.
struct Generator {
  std::uint32_t seed = 0;
  void Randomize() {
    const rtl::TimeOfDay t = rtl::TimeNow();
    // One byte for each part, the hour highest: 13:05:09.50 gives 0D050932h.
    seed = static_cast<std::uint32_t>(t.hour) << 24 | static_cast<std::uint32_t>(t.minute) << 16 |
           static_cast<std::uint32_t>(t.second) << 8 | t.hundredths;
  }
  std::uint16_t Random(std::uint16_t below) {
    // The unsigned arithmetic wraps at 32 bits, which is the generator's modulus.
    seed = seed * 134775813u + 1u;
    // The product needs 64 bits; its upper half lies in 0..below-1, and is 0 when below is 0.
    return static_cast<std::uint16_t>((static_cast<std::uint64_t>(seed) * below) >> 32);
  }
};

Generator gRandom;

}  // namespace

ShortString AddTrailingBackslash(const ShortString& path) {
  // Char counts from 1, so Char(Length()) is the last character; the test for an empty string has
  // to come first.
  if (!path.Empty() && path.Char(path.Length()) == '\\') return path;
  return path + "\\";
}

ShortString StripTrailingBackslash(const ShortString& path) {
  if (path.Empty() || path.Char(path.Length()) != '\\') return path;
  return ShortString(path.View().substr(0, path.Length() - 1));
}

ShortString StrLeft(const ShortString& s, std::size_t n) { return ShortString(s.View().substr(0, n)); }

ShortString StrRight(const ShortString& s, std::size_t n) {
  // The test comes first because Length() - n would wrap round to a huge number for a larger n.
  return n >= s.Length() ? s : ShortString(s.View().substr(s.Length() - n));
}

ShortString FixedWidthStr(const ShortString& s, std::size_t n) {
  // Cut first, then padded: "ABCDEF" to 4 gives "ABCD", and "AB" to 4 gives "AB" and two blanks.
  std::string r(s.View().substr(0, n));
  r.resize(n, ' ');
  return ShortString(r);
}

ShortString DeleteSubstr(const ShortString& s, const ShortString& sub) {
  const std::size_t at = sub.Empty() ? std::string_view::npos : s.View().find(sub.View());
  if (at == std::string_view::npos) return s;
  std::string r(s.View());
  r.erase(at, sub.Length());
  return ShortString(r);
}

ShortString DirectoryPart(const ShortString& path) {
  const std::string_view p = path.View();
  const std::size_t cut = p.find_last_of("\\:");
  if (cut == std::string_view::npos) return {};
  std::string_view dir = p.substr(0, cut + 1);
  // "C:\DOS\A.TXT" gives "C:\DOS", while "C:\A.TXT" keeps "C:\" and "C:A.TXT" gives "C:". A lone
  // "\" stays too, as it names the root.
  if (dir.size() >= 2 && dir.back() == '\\' && dir[dir.size() - 2] != ':') dir.remove_suffix(1);
  return ShortString(dir);
}

ShortString PathWithoutExt(const ShortString& path) {
  const std::string_view p = path.View();
  const std::size_t cut = p.find_last_of("\\:");
  const std::string_view namePart = cut == std::string_view::npos ? p : p.substr(cut + 1);
  // Cut at the first dot, so "A.B.C" gives "A"; a name that starts with a dot comes out empty, and
  // the path is returned whole.
  const std::string_view name = namePart.substr(0, namePart.find('.'));
  if (name.empty()) return path;
  ShortString dir = DirectoryPart(path);
  // A bare drive ("C:") stays bare: "C:\" would name the root instead of the drive's current
  // directory.
  if (!dir.Empty() && dir.Char(dir.Length()) != ':') dir = AddTrailingBackslash(dir);
  return dir + name;
}

ShortString BoolToStr(std::uint8_t flag) { return flag == 0 ? "False" : "True"; }

ShortString WordToHex(std::uint16_t w) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char out[4];
  // Filled from the right, the lowest four bits first.
  for (int i = 3; i >= 0; --i, w >>= 4) out[i] = kDigits[w & 0xF];
  return ShortString(std::string_view(out, 4));
}

ShortString MakeUniqueName() {
  // Seeded anew on every call, so the name depends on the clock alone and not on earlier calls.
  gRandom.Randomize();
  const std::uint16_t a = gRandom.Random(65535);
  const std::uint16_t b = gRandom.Random(65535);
  return WordToHex(b) + WordToHex(a);
}

ShortString GetHomeDir(std::string_view variableName) {
  std::string value = dos::GetEnv(variableName);
  ShortString dir;
  if (!value.empty()) {
    std::string dosForm;
    // A leading "/" marks a host path. If it cannot be turned into a DOS path, the value stays as
    // it is and must pass the directory test below.
    if (value.front() == '/' && dos::HostPathToDos(value, dosForm) == dos::kErrNone) value = dosForm;
    dir = ShortString(value);
  } else {
    dir = DirectoryPart(ShortString(dos::ParamStr(0)));
  }
  // This also catches a variable that is set but names no existing directory; the program file's
  // directory is not tried in that case.
  if (dir.Empty() || !DirectoryExists(dir)) {
    std::string current;
    const std::uint8_t drive = dos::GetCurrentDrive();
    // When the current directory cannot be read, the root of the drive is used. Drive 0 is A, so 2
    // gives "C:\", and the last step does not double its backslash.
    if (dos::GetCurrentDir(0, current) != 0) current.clear();
    dir = ShortString(std::string(1, static_cast<char>('A' + drive)) + ":\\" + current);
  }
  return AddTrailingBackslash(dir);
}

}  // namespace lettrium::common
