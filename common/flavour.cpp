// common/flavour.cpp: the library's flavour, the program's by default.
#include "common/flavour.h"

namespace lettrium::common {
namespace {
Flavour current = Flavour::kProgram;
}  // namespace

Flavour LibraryFlavour() { return current; }
void SetLibraryFlavour(Flavour flavour) { current = flavour; }

}  // namespace lettrium::common
