// app/state/program_state.h: the values the whole program shares for one run.
//
// The main routine fills these at start (paths, settings, the three message buffers) and frees
// them at the end; every screen reads them through Program(). Tests set them up the same way
// (AllocateProgramBuffers, app/base/message_rec.h) before they build a screen. No threads: one
// instance, plain fields.
#pragma once

#include <cstdint>

#include "common/heap_object.h"
#include "platform/rtl/pstring.h"

namespace lettrium::app {

struct MessageRec;   // app/base/message_rec.h
struct SettingsRec;  // app/state/settings.h

inline constexpr char kVersionText[] = "Version 1.05";    // About box, progress windows
inline constexpr char kProductText[] = "Lettrium v1.05";  // the viewer
inline constexpr char kVersionNumber[] = "1.05";          // INIVersion=

inline constexpr std::size_t kMemoTextSize = 16385;       // the memo's text and its Ctrl-Z

struct ProgramState {
  rtl::PString<255> programDir;    // ends in "\"
  rtl::PString<255> settingsPath;  // programDir + "LETTRIUM.INI"
  rtl::PString<255> helpPath;      // programDir + "LETTRIUM.HLP"
  std::uint16_t lockWaitLimit = 1500;  // milliseconds a lock is waited out before asking

  // The run's buffers, from the accounting heap; null until AllocateProgramBuffers.
  SettingsRec* settings = nullptr;
  MessageRec* currentMessage = nullptr;  // the message shown, edited or about to be added
  MessageRec* savedMessage = nullptr;    // its unchanged copy, compared at a save
  char* memoText = nullptr;              // kMemoTextSize bytes: the text the memo edits

  ProgramState() = default;
  ProgramState(const ProgramState&) = delete;
  ProgramState& operator=(const ProgramState&) = delete;
};

ProgramState& Program();

}  // namespace lettrium::app
