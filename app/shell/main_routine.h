// app/shell/main_routine.h: the program's start-up and main routine, apart from the process entry.
//
// The main routine: the screen cleared; the program's paths; the run's buffers; LETTRIUM.INI
// read (created with the defaults when missing); the command line; the desktop; the record
// engine started with its reserve; F1 help installed; the About box; the base named on the
// command line or by StartupFile opened and viewed; the main menu until the user leaves; the
// settings written back (see settings.h for when); the buffers freed; the screen put back to
// 25 lines.
//
// The program directory is the one LETTRIUM names, else the program file's (common's
// GetHomeDir); it may hold at most kMaxProgramDirLen characters so that every file the
// program keeps there (TEMPnnnn\MESSAGES.DAT the longest) has a DOS path: a longer one stops
// the start with " Error! " "The program directory <dir> is too long for Lettrium's files."
// (so does a host directory in LETTRIUM whose DOS form would exceed a DOS path).
// The help file is the program directory's LETTRIUM.HLP, else the one beside the program file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/state/settings.h"

namespace lettrium::app {

inline constexpr std::size_t kMaxProgramDirLen = 79 - 21;   // "TEMP0001\MESSAGES.DAT" must fit

// The engine start's reserve: the heap that stays free for the program after the page pool is
// made, from the largest free block F: F - large when F exceeds small + large, else F - small;
// but never less than kProgramReserve (or half of F when F is smaller than twice that), so that
// a small heap still leaves the program room for its windows and dialogs.
inline constexpr std::int32_t kSmallReserve = 500000, kLargeReserve = 1000000;
inline constexpr std::int32_t kProgramReserve = 100000;
std::int32_t EngineKeepFree(std::size_t largestFree, std::int32_t small, std::int32_t large);

// Sets Program()'s directory, settings and help paths. False when the directory is too long.
bool SetProgramPaths();

// Reads the command line (dos::ParamStr): "/V=" with 25, 28, 43 or 50 switches the screen to
// that many lines at once (any other number: the setting VideoMode decides); the first
// argument that is not that switch names the base (StartupFile when there is none), returned
// as a full upper-case path with its name part cut to 8 and ".DAT" as its extension; "" for
// none. Arguments are trimmed and upper-cased first. One beginning with "/" is a host path,
// taken in the DOS form of the drive that holds it; when no drive holds it (or its DOS form
// would be too long) "" is returned and the path, as given, is left in `unreachable`.
std::string ParseCommandLine(const SettingsRec& settings, std::string* unreachable = nullptr);

// The full-screen backdrop with its notice line; called again after a change of lines, it
// replaces the one before. ReleaseDesktop takes it away (nothing when there is none); the
// program calls it at every end, before the screen goes.
void DrawDesktop();
void ReleaseDesktop();

// Starts the engine with the setting NetworkType behind a "Initializing database manager...
// Please wait." window. False after the database error box when it cannot start; when the
// heap is too small for its page buffer, the box is BudgetTooSmallText's instead.
bool StartEngine(std::int32_t small, std::int32_t large);

// What the start says when the memory budget (LETTRIUM_HEAP) cannot hold the run's buffers or
// the engine's page buffer; the run then ends with status 1.
std::string BudgetTooSmallText(std::size_t budgetBytes);

// The whole main routine; returns when the user has left (a budget too small for the run's
// buffers or the engine failing to start ends the program through the halt with code 1).
void MainRoutine();

}  // namespace lettrium::app
