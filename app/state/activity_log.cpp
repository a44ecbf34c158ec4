// app/state/activity_log.cpp: appending entries to the activity log.
#include "app/state/activity_log.h"

#include <array>
#include <cstdio>
#include <span>

namespace lettrium::app {
namespace {

constexpr std::uint8_t kCtrlZ = 0x1A;

// Opens the log for appending at its end (over a final Ctrl-Z); false when it cannot be.
bool OpenForAppend(std::string_view name, dos::Handle& h, std::uint32_t& at) {
  dos::ResolvedPath r;
  const dos::DosError found = dos::ResolvePath(name, r);
  // A missing file can show up as a file-not-found error or as a path that resolves but does not
  // exist. Both start a new log at offset 0, while other errors go on to the refusal below, so
  // nothing is created for them.
  if (found == dos::kErrFileNotFound || (found == dos::kErrNone && !r.exists)) {
    at = 0;
    return dos::Create(name, 0, h) == dos::kErrNone;
  }
  if (found != dos::kErrNone || r.isDir || r.isDevice) return false;
  if (dos::Open(name, dos::kOpenReadWrite | dos::kShareCompat, h) != dos::kErrNone) return false;
  if (dos::Seek(h, 0, dos::SeekFrom::kEnd, at) != dos::kErrNone) {
    (void)dos::Close(h);
    return false;
  }
  // An empty log has no last byte to look at. In a 100-byte log ending in Ctrl-Z, `at` becomes 99
  // and the entry starts on that byte; otherwise it stays 100.
  if (at > 0) {
    std::uint32_t pos = 0;
    std::array<std::uint8_t, 1> last{};
    std::size_t got = 0;
    if (dos::Seek(h, -1, dos::SeekFrom::kEnd, pos) == dos::kErrNone && dos::Read(h, last, got) == dos::kErrNone &&
        got == 1 && last[0] == kCtrlZ)
      at = pos;
    // The one-byte read moved the file pointer, so it is set to `at` again whether or not a Ctrl-Z
    // was found.
    if (dos::Seek(h, at, dos::SeekFrom::kStart, pos) != dos::kErrNone) {
      (void)dos::Close(h);
      return false;
    }
  }
  return true;
}

}  // namespace

std::string StampedLogLine(const dos::DosDate& date, const dos::DosTime& time, std::string_view text) {
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "%02u/%02u/%04u at %02u:%02u:%02u -> ", unsigned{date.month},
                unsigned{date.day}, unsigned{date.year}, unsigned{time.hour}, unsigned{time.minute},
                unsigned{time.second});
  return std::string(stamp) + std::string(text);
}

bool AppendActivity(const SettingsRec& settings, std::string_view text, bool stamped) {
  if (!settings.useActivityLog || settings.logFileName.Empty()) return false;
  std::string line = stamped ? StampedLogLine(dos::GetDate(), dos::GetTime(), text) : std::string(text);
  // The cut comes before the CR LF, so a long entry still ends its line: at most 255 + 2 = 257
  // bytes are written.
  if (line.size() > kMaxLogLine) line.resize(kMaxLogLine);
  line += "\r\n";

  dos::Handle h = 0;
  std::uint32_t at = 0;
  if (!OpenForAppend(settings.logFileName.View(), h, at)) return false;
  std::size_t written = 0;
  const dos::DosError e =
      dos::Write(h, std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()), written);
  // DOS reports a full disk as a short count without an error, so both are checked.
  bool ok = e == dos::kErrNone && written == line.size();
  if (!ok) {
    // Take back the part of the entry that went in (an empty write cuts the file there).
    std::uint32_t pos = 0;
    std::size_t none = 0;
    // Only after a successful seek: an empty write cuts the file wherever the pointer stands.
    if (dos::Seek(h, at, dos::SeekFrom::kStart, pos) == dos::kErrNone) (void)dos::Write(h, {}, none);
  }
  if (dos::Close(h) != dos::kErrNone) ok = false;
  return ok;
}

}  // namespace lettrium::app
