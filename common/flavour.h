// common/flavour.h: which program the library runs in.
//
// The installer carries its own copy of the message boxes, raw windows and dialog set-up that
// behaves differently in a few places (a smaller text buffer, ending with exit code 1 where
// the program goes on, separators in the header colours). The installer selects its flavour
// once at start; the program keeps the default.
#pragma once

namespace lettrium::common {

enum class Flavour { kProgram, kInstaller };

Flavour LibraryFlavour();
void SetLibraryFlavour(Flavour flavour);

}  // namespace lettrium::common
