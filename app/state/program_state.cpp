// app/state/program_state.cpp: the run's shared values and their buffers.
#include "app/state/program_state.h"

#include <new>

#include "app/base/message_rec.h"
#include "app/state/settings.h"
#include "common/message_boxes.h"
#include "platform/heap/heap.h"

namespace lettrium::app {
namespace {

template <class T>
T* HeapConstruct() {
  void* block = heap::GetMem(sizeof(T));
  return block == nullptr ? nullptr : ::new (block) T();
}

template <class T>
void HeapDestroy(T*& p) {
  if (p == nullptr) return;
  p->~T();
  heap::FreeMem(p);
  p = nullptr;
}

}  // namespace

ProgramState& Program() {
  static ProgramState state;
  return state;
}

bool AllocateProgramBuffers() {
  ProgramState& p = Program();
  if (p.settings != nullptr) return true;
  p.settings = HeapConstruct<SettingsRec>();
  p.currentMessage = static_cast<MessageRec*>(heap::GetMem(sizeof(MessageRec)));
  p.savedMessage = static_cast<MessageRec*>(heap::GetMem(sizeof(MessageRec)));
  p.memoText = static_cast<char*>(heap::GetMem(kMemoTextSize));
  if (p.settings == nullptr || p.currentMessage == nullptr || p.savedMessage == nullptr || p.memoText == nullptr) {
    FreeProgramBuffers();
    return false;
  }
  p.settings->logFileName = p.programDir + "LETTRIUM.LOG";
  ClearMessageBuffers();
  (void)common::HoldBoxReserve();   // the boxes that tell of a failure need it
  return true;
}

void FreeProgramBuffers() {
  ProgramState& p = Program();
  common::ReleaseBoxReserve();
  HeapDestroy(p.settings);
  for (MessageRec** rec : {&p.currentMessage, &p.savedMessage}) {
    if (*rec != nullptr) heap::FreeMem(*rec);
    *rec = nullptr;
  }
  if (p.memoText != nullptr) heap::FreeMem(p.memoText);
  p.memoText = nullptr;
}

}  // namespace lettrium::app
