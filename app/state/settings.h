// app/state/settings.h: the user's settings for one run (`SettingsRec`), mirrored by LETTRIUM.INI.
//
// One instance lives for the whole run (ProgramState::settings); the defaults are the member
// initialisers, except the log file name, which depends on the program directory.
//
// LETTRIUM.INI (text, CR LF lines), as written, always whole and in this order:
//   INIVersion=1.05 / (empty) / [OPTIONS] / Browser= / ExplodeDelay= / DateFormat= /
//   FastSearch= / LogFileName= / NetworkType= / RefreshDelay= / StartupFile= /
//   UseActivityLog= / UseSaveMode= / VideoMode=
// The reader takes the file line by line, trims blanks and control characters at both ends,
// and applies a line that begins with a key text exactly (case included); the rest of the
// line is the value. Sections, unknown keys and other lines are skipped.
//
// What bad input gets: a line of any length, binary bytes, no final line end, unknown keys and
// values that cannot be read all leave the setting concerned at its default (or at its value
// from an earlier line); numbers out of range are brought into range (ExplodeDelay 0..999,
// RefreshDelay 1..9999); a file name longer than a DOS path or holding control characters is
// not taken. Such a file is rewritten whole at the end of the run.
//
// Writing never leaves the file half-written: the new text goes to LETTRIUM.$$$ beside it,
// is committed and closed, then the old file is erased and the new one renamed over it. A
// failure before the erase leaves the old file as it was; a crash between the erase and the
// rename leaves LETTRIUM.$$$ complete, and the next read takes it.
//
// Sharing (stations with one program directory): the end-of-run write happens only when the
// settings differ from what this station last read or wrote, or when the file is not in its
// whole, canonical form, so a station does not overwrite a change another saved meanwhile.
// After a failed write the settings in memory are kept: the next re-read does not undo them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/colour_set.h"
#include "platform/rtl/pstring.h"

namespace lettrium::app {

enum BrowserType : std::uint8_t { kBrowserStandard = 0, kBrowserEnhanced = 1, kBrowserPrompt = 2 };
enum DateFormatType : std::uint8_t { kDateMmDdYy = 0, kDateDdMmYy = 1, kDateDdNnnYy = 2 };
enum NetworkKind : std::uint8_t { kNetNone = 0, kNetNovell = 1, kNetMsNet = 2 };

inline constexpr std::uint16_t kMaxExplodeDelay = 999;
inline constexpr std::uint16_t kMinRefreshDelay = 1, kMaxRefreshDelay = 9999;

struct SettingsRec {
  std::uint8_t browser = kBrowserPrompt;
  common::ColorSetRec colors{};            // not stored in the file
  std::uint8_t dateFormat = kDateMmDdYy;
  std::uint16_t explodeDelay = 3;          // 0..999
  bool fastSearch = false;
  rtl::PString<255> logFileName;           // program directory + "LETTRIUM.LOG" by default
  std::uint8_t networkType = kNetNone;
  std::uint16_t refreshDelay = 5;          // seconds, 1..9999
  rtl::PString<255> startupFile;
  bool useActivityLog = true;
  bool useSaveMode = false;
  std::uint8_t videoMode = 0;              // 0 = 25, 1 = 28, 2 = 43, 3 = 50 lines
};

// Every field compared, the colours included (the dialogs' test for a change).
bool SameSettings(const SettingsRec& a, const SettingsRec& b);

// The program's colour sets: the main set (menus and the program's own dialogs; the default of
// `colors`) and the dialog set (duplicate question, file dialogs, Choose Browser). The
// status-window set is app/base/db_screens.h's; the browser, backdrop and progress sets are the
// library's (common/colour_set.h).
const common::ColorSetRec& MainColours();
const common::ColorSetRec& DialogSetColours();

// Fills s with the defaults; the log file is programDir + "LETTRIUM.LOG".
void SetDefaultSettings(SettingsRec& s, const rtl::ShortString& programDir);

// The whole file's text for s.
std::string SettingsFileText(const SettingsRec& s);
// Applies every line of `text` to s, in order (no defaults first).
void ApplySettingsText(std::string_view text, SettingsRec& s);

// What ReadSettingsFile found.
enum class SettingsRead : std::uint8_t {
  kRead,         // the file was read
  kCreated,      // there was none: the information box, then a file with the defaults
  kNotCreated,   // there was none and it could not be created (the defaults are in use)
  kUnreadable,   // it exists but cannot be read: the error box, the defaults, and the file is
                 // left alone for the rest of the run
};

// Defaults first, then the file's values. A missing file: " Information " "The file " + path +
// " could not be found!  Lettrium will create a new one for you." and the file is written.
// A file that exists but cannot be read: " Error! " "The file " + path + " could not be read.
// Lettrium will use its default settings." Remembers what it read (see the sharing note).
SettingsRead ReadSettingsFile(SettingsRec& s, const rtl::ShortString& programDir, const rtl::ShortString& path);

// Reads the file again before a settings dialog: as ReadSettingsFile, except that the
// settings in memory are kept (and nothing is shown) when the last write failed or the file
// was unreadable; a file that has gone is written again from memory.
void RereadSettingsFile(SettingsRec& s, const rtl::ShortString& programDir, const rtl::ShortString& path);

// Writes the whole file from s (see the file comment). Returns 0, or the DOS error code of the
// step that failed (creating, writing, erasing the old file, renaming), showing nothing; the old
// file is then as it was and the settings in memory stay as they are.
std::uint16_t WriteSettingsFile(const SettingsRec& s, const rtl::ShortString& path);

// The end-of-run write: writes s when it differs from what was last read or written, or when
// the file is missing or not in its whole form (then from the file's own values, so another
// station's saved change is kept); nothing for a file that was unreadable. Returns as
// WriteSettingsFile (0 when nothing needed writing).
std::uint16_t WriteSettingsFileAtExit(const SettingsRec& s, const rtl::ShortString& programDir,
                                      const rtl::ShortString& path);

}  // namespace lettrium::app
