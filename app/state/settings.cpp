// app/state/settings.cpp: the settings' defaults, and reading and writing LETTRIUM.INI.
#include "app/state/settings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>

#include "app/state/program_state.h"
#include "common/file_routines.h"
#include "common/message_boxes.h"
#include "common/path_helpers.h"
#include "platform/dos/dos.h"
#include "platform/kit/text_format.h"
#include "platform/rtl/country.h"
#include "platform/rtl/run_error.h"

namespace lettrium::app {
namespace {

using common::ColorSetRec;
using kit::ColourPair;
using kit::DlgColour;
using kit::WinColour;

constexpr std::size_t kMaxSettingsFileBytes = 1u << 20;   // more is not a settings file: the rest is not read

// A window set of one text colour on a light grey dialog look.
ColorSetRec MakeSet(ColourPair text, ColourPair frame, ColourPair shade, ColourPair header) {
  ColorSetRec c;
  // Fills every window pair first, so that the ones not named below are defined too. It has to
  // stay ahead of the single assignments, which it would otherwise overwrite.
  for (ColourPair& p : c.window.pairs) p = text;
  c.window[WinColour::kFrame] = frame;
  c.window[WinColour::kHeader] = header;
  c.window[WinColour::kShadow] = {0x08, 0x07};
  c.window[WinColour::kHighlight] = header;
  c.window[WinColour::kSelPrompt] = header;
  // The high half of a text attribute is its background. The mask keeps that of the window and
  // replaces only the foreground, so text 0x70 gives 0x7E and text 0x30 gives 0x3E; the other
  // masked entries work the same way.
  c.window[WinColour::kHotSpot] = {static_cast<std::uint8_t>((text.colour & 0xF0) | 0x0E), 0x0F};
  c.window[WinColour::kField] = {0x1F, 0x07};
  c.window[WinColour::kSelField] = {0x1E, 0x70};
  c.window[WinColour::kProField] = {0x17, 0x07};
  c.window[WinColour::kSelItem] = {0x1F, 0x70};
  c.window[WinColour::kHighItem] = {static_cast<std::uint8_t>((text.colour & 0xF0) | 0x04), 0x0F};
  c.window[WinColour::kProItem] = {static_cast<std::uint8_t>((text.colour & 0xF0) | 0x08), 0x07};
  auto& d = c.dialog;
  d[DlgColour::kCluster] = text;
  d[DlgColour::kProCluster] = {static_cast<std::uint8_t>((text.colour & 0xF0) | 0x08), 0x07};
  d[DlgColour::kHotCluster] = {static_cast<std::uint8_t>((text.colour & 0xF0) | 0x0E), 0x0F};
  d[DlgColour::kSelCluster] = header;
  d[DlgColour::kButton] = {0x20, 0x07};
  d[DlgColour::kDefButton] = {0x2F, 0x0F};
  d[DlgColour::kHotButton] = {0x2E, 0x0F};
  d[DlgColour::kSelButton] = {0x1F, 0x70};
  d[DlgColour::kProButton] = {0x28, 0x07};
  d[DlgColour::kButtonShadow] = text;
  d[DlgColour::kFieldBracket] = text;
  c.spare = text;
  c.frame = frame;
  c.shade = shade;
  // The close mark sits on the frame, so its background comes from the frame pair and not from the
  // text: 0x7F gives 0x7A.
  c.closeMark = {static_cast<std::uint8_t>((frame.colour & 0xF0) | 0x0A), 0x0F};
  return c;
}

// ---- Reading ---------------------------------------------------------------------------------

// A 16-bit number as the settings file has it: blanks around it ignored, hexadecimal after
// "$" or "0X" or before a trailing "H"; one too large for 16 bits counts as 65,535. False
// (nothing stored) for anything else.
bool ParseWord(std::string_view text, std::uint16_t& out) {
  const std::string trimmed = kit::TrimBlanksAndControls(text);
  // From here on `text` is a view into `trimmed`, which must live as long as the parsing does.
  text = trimmed;
  int base = 10;
  // At most one hexadecimal mark is taken off. "$1F", "0x1F" and "1FH" all give 31, but "0x1FH"
  // fails below because its H is left over and is no digit.
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'X' || text[1] == 'x')) {
    base = 16;
    text.remove_prefix(2);
  } else if (!text.empty() && (text.back() == 'H' || text.back() == 'h')) {
    base = 16;
    text.remove_suffix(1);
  }
  // Catches blank input and a mark with nothing beside it, such as "$" or "H".
  if (text.empty()) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return false;
    // Holding the sum at 0x10000 keeps any number of digits from overflowing, while the loop still
    // checks the remaining characters. "70000" stops at 65,536 here and is stored as 65,535.
    value = std::min<std::uint64_t>(value * static_cast<unsigned>(base) + static_cast<unsigned>(digit), 0x10000);
  }
  out = static_cast<std::uint16_t>(std::min<std::uint64_t>(value, 0xFFFF));
  return true;
}

// A file name that a DOS path can hold; false keeps the setting as it was.
bool UsableFileName(std::string_view value) {
  if (value.size() > dos::kMaxPathLen) return false;
  // Control characters are refused. The cast is needed where char is signed: characters from 0x80
  // up would be negative there and be taken for control characters.
  return std::none_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < ' '; });
}

// Applies one line directly to `s`, so when a key appears twice the later usable value wins. Lines
// that match no key, such as blank ones, "[OPTIONS]" and "INIVersion=", change nothing, and a key
// counts whatever section it stands in.
void ApplyLine(std::string_view line, SettingsRec& s) {
  const std::string trimmed = kit::TrimBlanksAndControls(line);
  line = trimmed;
  auto value = [&line](std::string_view key, std::string& out) {
    // The key must stand at the start of the trimmed line in exactly this case. `out` is written
    // only on a match, so the chain below can share one string.
    if (line.substr(0, key.size()) != key) return false;
    out = std::string(line.substr(key.size()));
    return true;
  };
  std::string v;
  if (value("Browser=", v)) {
    if (v.empty()) return;
    v = rtl::UpCaseString(v);
    // An unknown word means Prompt, while an empty value has already returned and keeps the
    // setting as it was.
    s.browser = v == "STANDARD" ? kBrowserStandard : v == "ENHANCED" ? kBrowserEnhanced : kBrowserPrompt;
  } else if (value("DateFormat=", v)) {
    if (v.empty()) return;
    s.dateFormat = v == "dd-mm-yy" ? kDateDdMmYy : v == "dd-nnn-yy" ? kDateDdNnnYy : kDateMmDdYy;
  } else if (value("ExplodeDelay=", v)) {
    std::uint16_t n = 0;
    // Text that is no number keeps the setting; a number that is too large is brought down to the
    // limit.
    if (ParseWord(rtl::UpCaseString(v), n)) s.explodeDelay = std::min(n, kMaxExplodeDelay);
  } else if (value("FastSearch=", v)) {
    s.fastSearch = v == "TRUE";
  } else if (value("LogFileName=", v)) {
    if (!v.empty() && UsableFileName(v)) s.logFileName = std::string_view(v);
  } else if (value("NetworkType=", v)) {
    v = rtl::UpCaseString(v);
    s.networkType = v == "NOVELL" ? kNetNovell : v == "MSNET" ? kNetMsNet : kNetNone;
  } else if (value("RefreshDelay=", v)) {
    std::uint16_t n = 0;
    if (ParseWord(rtl::UpCaseString(v), n)) s.refreshDelay = std::clamp(n, kMinRefreshDelay, kMaxRefreshDelay);
  } else if (value("StartupFile=", v)) {
    if (!v.empty() && UsableFileName(v)) s.startupFile = std::string_view(rtl::UpCaseString(v));
  } else if (value("UseActivityLog=", v)) {
    // The two flags fall to opposite sides on a damaged value: the activity log is on unless the
    // word is FALSE, save mode is off unless it is TRUE.
    s.useActivityLog = rtl::UpCaseString(v) != "FALSE";
  } else if (value("UseSaveMode=", v)) {
    s.useSaveMode = rtl::UpCaseString(v) == "TRUE";
  } else if (value("VideoMode=", v)) {
    v = rtl::UpCaseString(v);
    // "25-LINE" needs no test of its own, since it shares 0 with every unknown value.
    s.videoMode = v == "28-LINE" ? 1 : v == "43-LINE" ? 2 : v == "50-LINE" ? 3 : 0;
  }
}

// ---- Files -----------------------------------------------------------------------------------

bool FileExists(const rtl::ShortString& path, bool* isDir = nullptr) {
  dos::ResolvedPath r;
  // Any error in resolving the path counts as absent, and `isDir` is set only when something was
  // found.
  if (dos::ResolvePath(path.View(), r) != dos::kErrNone || !r.exists) return false;
  if (isDir != nullptr) *isDir = r.isDir;
  return true;
}

// The whole file (at most kMaxSettingsFileBytes of it), or a DOS error code.
std::uint16_t ReadWholeFile(const rtl::ShortString& path, std::string& out) {
  return common::ReadWholeFile(path.View(), dos::kShareCompat, kMaxSettingsFileBytes, out);
}

rtl::ShortString TempPathFor(const rtl::ShortString& path) {
  // LETTRIUM.INI gives LETTRIUM.$$$ in the same directory, so the later rename need not move the
  // file. LoadFile looks for the same name when the settings file is gone.
  return rtl::ShortString(common::PathWithoutExt(path).Str() + ".$$$");
}

// A new file that the write finished and committed: its text is whole.
bool IsWholeSettingsText(std::string_view text) {
  // Relies on the line order of SettingsFileText: INIVersion first, VideoMode last. Text broken
  // off before VideoMode lacks that key, and text broken off within its line lacks the closing CR
  // LF. A change of the first or last line there has to be made here too.
  return text.substr(0, 11) == "INIVersion=" && text.size() >= 2 && text.substr(text.size() - 2) == "\r\n" &&
         text.find("\r\nVideoMode=") != std::string_view::npos;
}

// What this station last read from or wrote to the file.
struct SyncState {
  std::string path;
  bool known = false;         // `last` mirrors the file as it was read or written
  SettingsRec last;
  bool writeFailed = false;   // the last write failed: memory is ahead of the file
  bool unreadable = false;    // the file exists but cannot be read: left alone
};

SyncState FreshSync(const rtl::ShortString& path) {
  SyncState st;
  st.path = path.Str();
  return st;
}

SyncState& Sync() {
  static SyncState state;
  return state;
}

SyncState& SyncFor(const rtl::ShortString& path) {
  SyncState& st = Sync();
  // There is one record for the run, so turning to another path drops what was known about the
  // earlier one, including its failure flags.
  if (st.path != path.View()) st = FreshSync(path);
  return st;
}

// The file's settings over the defaults; false when it exists but cannot be read (or when it
// is missing: `missing` tells). A missing file left whole by an interrupted write is taken.
bool LoadFile(SettingsRec& s, const rtl::ShortString& programDir, const rtl::ShortString& path, bool& missing,
              std::string* textOut = nullptr) {
  missing = false;
  bool isDir = false;
  // WriteSettingsFile erases the old file before it renames the new one, so a stop between the two
  // steps leaves only the temporary file. When its text is whole it gets the proper name and is
  // read; otherwise the settings count as missing.
  if (!FileExists(path, &isDir)) {
    const rtl::ShortString temp = TempPathFor(path);
    std::string text;
    if (FileExists(temp) && ReadWholeFile(temp, text) == dos::kErrNone && IsWholeSettingsText(text) &&
        dos::Rename(temp.View(), path.View()) == dos::kErrNone) {
      // taken below like any other file
    } else {
      missing = true;
      return false;
    }
  } else if (isDir) {
    return false;
  }
  std::string text;
  if (ReadWholeFile(path, text) != dos::kErrNone) return false;
  // The file is applied to a copy that starts from the defaults. Keys absent from the file
  // therefore get default values and not the caller's, and `s` stays untouched when reading fails.
  SettingsRec read = s;
  SetDefaultSettings(read, programDir);
  ApplySettingsText(text, read);
  s = read;
  if (textOut != nullptr) *textOut = std::move(text);
  return true;
}

void ShowUnreadable(const rtl::ShortString& path) {
  common::DlgMessageBox(" Error! ", "The file " + path.Str() + " could not be read.  Lettrium will use its default settings.");
}

}  // namespace

bool SameSettings(const SettingsRec& a, const SettingsRec& b) {
  // Colours are compared in their encoded form, the other settings value by value. A field added
  // to the record must be added here, or a change to it alone will not count as a change.
  return a.browser == b.browser && a.colors.Encode() == b.colors.Encode() && a.dateFormat == b.dateFormat &&
         a.explodeDelay == b.explodeDelay && a.fastSearch == b.fastSearch && a.logFileName == b.logFileName &&
         a.networkType == b.networkType && a.refreshDelay == b.refreshDelay && a.startupFile == b.startupFile &&
         a.useActivityLog == b.useActivityLog && a.useSaveMode == b.useSaveMode && a.videoMode == b.videoMode;
}

const ColorSetRec& MainColours() {
  // Built at the first call and kept for the run, so callers may hold the reference.
  static const ColorSetRec set = MakeSet({0x70, 0x70}, {0x7F, 0x0F}, {0x78, 0x07}, {0x7F, 0x0F});
  return set;
}

const ColorSetRec& DialogSetColours() {
  static const ColorSetRec set = MakeSet({0x30, 0x70}, {0x3F, 0x0F}, {0x38, 0x07}, {0x3F, 0x0F});
  return set;
}

void SetDefaultSettings(SettingsRec& s, const rtl::ShortString& programDir) {
  // Starts from a fresh record, so no value of an earlier use of `s` survives.
  s = SettingsRec{};
  s.colors = MainColours();
  s.logFileName = std::string_view(programDir.Str() + "LETTRIUM.LOG");
}

std::string SettingsFileText(const SettingsRec& s) {
  static constexpr std::array<const char*, 3> kBrowser = {"STANDARD", "ENHANCED", "PROMPT"};
  static constexpr std::array<const char*, 3> kDate = {"mm-dd-yy", "dd-mm-yy", "dd-nnn-yy"};
  static constexpr std::array<const char*, 3> kNet = {"NONET", "NOVELL", "MSNET"};
  static constexpr std::array<const char*, 4> kVideo = {"25-Line", "28-Line", "43-Line", "50-Line"};
  auto flag = [](bool b) { return b ? "TRUE" : "FALSE"; };
  std::string t;
  auto line = [&t](std::string_view l) {
    t += l;
    t += "\r\n";
  };
  line(std::string("INIVersion=") + kVersionNumber);
  line("");
  line("[OPTIONS]");
  // The bounds checks keep a value out of range from indexing past the table. The fallback is the
  // one ApplyLine uses for an unknown word, here PROMPT.
  line(std::string("Browser=") + kBrowser[s.browser <= 1 ? s.browser : 2]);
  line("ExplodeDelay=" + std::to_string(s.explodeDelay));
  line(std::string("DateFormat=") + kDate[s.dateFormat <= 2 ? s.dateFormat : 0]);
  line(std::string("FastSearch=") + flag(s.fastSearch));
  line("LogFileName=" + rtl::UpCaseString(s.logFileName.View()));
  line(std::string("NetworkType=") + kNet[s.networkType <= 2 ? s.networkType : 0]);
  line("RefreshDelay=" + std::to_string(s.refreshDelay));
  line("StartupFile=" + rtl::UpCaseString(s.startupFile.View()));
  line(std::string("UseActivityLog=") + flag(s.useActivityLog));
  line(std::string("UseSaveMode=") + flag(s.useSaveMode));
  line(std::string("VideoMode=") + kVideo[s.videoMode <= 3 ? s.videoMode : 0]);
  return t;
}

void ApplySettingsText(std::string_view text, SettingsRec& s) {
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    ApplyLine(text.substr(0, end), s);
    // The last line may lack a line end. In CR LF text the split at CR leaves an empty piece
    // before each LF, which ApplyLine ignores, so lone CR and lone LF work as well.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

SettingsRead ReadSettingsFile(SettingsRec& s, const rtl::ShortString& programDir, const rtl::ShortString& path) {
  SyncState& st = SyncFor(path);
  // Forgets the record even for the same path, so an earlier failed write or unreadable file does
  // not carry over into a full read.
  st = FreshSync(path);
  SetDefaultSettings(s, programDir);
  bool missing = false;
  if (LoadFile(s, programDir, path, missing)) {
    st.known = true;
    st.last = s;
    return SettingsRead::kRead;
  }
  if (!missing) {
    st.unreadable = true;
    ShowUnreadable(path);
    return SettingsRead::kUnreadable;
  }
  common::DlgMessageBox(" Information ", "The file " + path.Str() + " could not be found!  " +
                                             "Lettrium will create a new one for you.");
  // `s` already holds the defaults, so the run can go on with them even when the file cannot be
  // created.
  return WriteSettingsFile(s, path) == 0 ? SettingsRead::kCreated : SettingsRead::kNotCreated;
}

void RereadSettingsFile(SettingsRec& s, const rtl::ShortString& programDir, const rtl::ShortString& path) {
  SyncState& st = SyncFor(path);
  // After a failed write the memory holds changes that the file lacks, and reading the file again
  // would lose them.
  if (st.writeFailed || st.unreadable) return;
  SettingsRec read = s;
  bool missing = false;
  if (LoadFile(read, programDir, path, missing)) {
    s = read;
    st.known = true;
    st.last = s;
  } else if (missing) {
    (void)WriteSettingsFile(s, path);
  }
  // A file that has become unreadable: the settings in memory stay.
}

std::uint16_t WriteSettingsFile(const SettingsRec& s, const rtl::ShortString& path) {
  SyncState& st = SyncFor(path);
  // Set before the first step that can fail, so that each early return leaves it standing.
  // RereadSettingsFile then keeps its hands off the settings in memory.
  st.writeFailed = true;   // until the new file is in place
  const rtl::ShortString temp = TempPathFor(path);
  const std::string text = SettingsFileText(s);
  dos::Handle h = 0;
  if (dos::DosError e = dos::Create(temp.View(), 0, h); e != dos::kErrNone) return e;
  std::size_t written = 0;
  std::uint16_t result = dos::Write(h, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), written);
  if (result == dos::kErrNone && written != text.size()) result = rtl::kErrDiskWrite;   // a short write
  // The new text is committed before the old file is erased below; otherwise a stop could leave
  // neither of them whole.
  if (result == dos::kErrNone) result = dos::Commit(h);
  // The handle is closed whatever happened before, but an earlier error is the one reported.
  if (const dos::DosError e = dos::Close(h); result == dos::kErrNone) result = e;
  if (result == dos::kErrNone && FileExists(path)) {
    common::EraseFileChecked(path);
    // The existence test, not the erase itself, decides whether the name is free for the rename.
    if (FileExists(path)) result = dos::kErrAccessDenied;
  }
  if (result == dos::kErrNone) result = dos::Rename(temp.View(), path.View());
  if (result != dos::kErrNone) {
    // The old file (or, after an erase that went through, the whole new one) stays.
    if (FileExists(path)) (void)dos::Delete(temp.View());
    // `last` is left as it was, so a changed setting still differs from it at exit and is written
    // again then.
    return result;
  }
  st.writeFailed = false;
  st.known = true;
  st.last = s;
  return 0;
}

std::uint16_t WriteSettingsFileAtExit(const SettingsRec& s, const rtl::ShortString& programDir,
                                      const rtl::ShortString& path) {
  SyncState& st = SyncFor(path);
  // A file that could not be read at the start is not replaced by the defaults the run used in its
  // place.
  if (st.unreadable) return 0;
  // Covers a first file that was never created as well as changes in memory that did not reach the
  // file.
  if (!st.known || !SameSettings(s, st.last)) return WriteSettingsFile(s, path);
  SettingsRec current = s;
  bool missing = false;
  std::string text;
  // This run has nothing of its own to save, so the file is read again and another station's newer
  // settings are kept. A missing file is written anew from `s`; one that cannot be read is left
  // alone.
  if (!LoadFile(current, programDir, path, missing, &text)) return missing ? WriteSettingsFile(s, path) : 0;
  if (text == SettingsFileText(current)) return 0;   // whole: this station's or another's
  // The file's settings are written back, not those of this run. This puts a file edited by hand
  // into the standard form: a delay above its limit, for example, is replaced by the limit.
  return WriteSettingsFile(current, path);
}

}  // namespace lettrium::app
