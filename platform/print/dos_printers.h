// platform/print/dos_printers.h: the printer ports as the DOS devices PRN and LPT1..LPT3.
//
// Writing to PRN, LPTn or the standard printer handle (4) goes through the DOS layer to the
// printer registered for the port; these are ours, over the BIOS printer services of
// printer.h. A byte goes out only while the port's status shows no paper-out, I/O error or
// time-out (the test DOS makes before each character); a block that stops part-way is a short
// write, one that cannot start gives 28 (printer out of paper) or 29 (write fault).
// Such writes join the port's print run (printer.h), which ends when a port device closes the
// port or when the program ends: the standard printer handle itself is never closed.
#pragma once

namespace lettrium::print {

// Registers the three ports with the DOS layer; calling it again does nothing more. The
// registered devices live as long as the program.
void InstallDosPrinters();

}  // namespace lettrium::print
