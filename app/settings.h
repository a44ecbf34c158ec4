// app/settings.h: the user's settings for one run (`SettingsRec`), mirrored by LETTRIUM.INI.
//
// One instance lives for the whole run (ProgramState::settings); the defaults are the member
// initialisers, except the log file name, which depends on the program directory. Reading and
// writing LETTRIUM.INI belong with this record (declared here as they are built).
#pragma once

#include <cstdint>

#include "common/colour_set.h"
#include "platform/rtl/pstring.h"

namespace lettrium::app {

enum BrowserType : std::uint8_t { kBrowserStandard = 0, kBrowserEnhanced = 1, kBrowserPrompt = 2 };
enum DateFormatType : std::uint8_t { kDateMmDdYy = 0, kDateDdMmYy = 1, kDateDdNnnYy = 2 };
enum NetworkKind : std::uint8_t { kNetNone = 0, kNetNovell = 1, kNetMsNet = 2 };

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

}  // namespace lettrium::app
