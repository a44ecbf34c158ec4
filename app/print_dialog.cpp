// app/print_dialog.cpp: the Print Messages dialog (placeholder until the run is built).
#include "app/print_dialog.h"

namespace lettrium::app {

void RunPrintDialog(MessageBase& /*base*/, kit::RawWindow* /*caller*/) {}

}  // namespace lettrium::app
