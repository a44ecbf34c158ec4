// app/state/program_state.cpp: the run's shared values.
#include "app/state/program_state.h"

namespace lettrium::app {

ProgramState& Program() {
  static ProgramState state;
  return state;
}

}  // namespace lettrium::app
