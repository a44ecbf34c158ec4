// install/copy_step.h: copying the product's files, with the progress bar.
//
// Each file is copied from Source to Destination keeping the source's date, time and
// attributes. A copy never leaves a partial file under the destination's name: the bytes go to
// a new file beside it ("INSTnnnn.$$$"), which is written to the disk and only then takes the
// destination's name; any failure removes it and leaves an existing destination file as it
// was. A destination that is the same file as the source (found by flipping the read-only bit
// of the destination and reading the source back, so that the source is never written) is not
// copied. An existing read-only destination is not replaced, except the settings file after the
// user's Yes.
//
// Copy results (CopyResult): 0 done; 1 the source cannot be opened; 2 the destination cannot be
// created or replaced; 3 a read failed; 4 a write failed or was short (a full disk); 5 the
// source's date and time cannot be read; 6 they cannot be set; 7 the new file cannot be written
// to the disk, closed or named; 99 the same file. Same-file codes: 1 the source's attributes
// cannot be read, 2 the destination's, 3 the test could not flip or restore them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "install/installer.h"

namespace lettrium::install {

inline constexpr std::uint16_t kCopySameFile = 99;
inline constexpr std::size_t kCopyBufferBytes = 16384;

// InstCopyFile. `replaceReadOnly`: a read-only destination may be replaced (the settings file
// after Yes). Returns CopyResult; sameFileCode as above.
std::uint16_t InstCopyFile(const std::string& srcPath, const std::string& dstPath, std::uint16_t& sameFileCode,
                           bool replaceReadOnly = false);

// The text InstReportCopyError shows: by the same-file code first, then by CopyResult.
std::string CopyErrorText(const std::string& srcPath, const std::string& dstPath, std::uint16_t copyResult,
                          std::uint16_t sameFileCode);
void InstReportCopyError(const std::string& srcPath, const std::string& dstPath, std::uint16_t copyResult,
                         std::uint16_t sameFileCode);

// The percentage InstShowPercent shows: done * 100 / total in 32 bits, 0 for no total, at most 100.
std::uint32_t CopyPercent(std::uint32_t done, std::uint32_t total);
void InstProgressSetup(InstallState& state);
void InstShowPercent(InstallState& state, std::uint32_t done, std::uint32_t total);

// InstAskWindowsDir / InstAskWindowsSystemDir: the Windows directory (or its SYSTEM
// subdirectory) for a file of the Windows sets; true when the user cancelled.
bool InstAskWindowsDir(InstallState& state, std::string& dir, bool systemDir);

// InstCopyStep: the whole copy step, the AUTOEXEC.BAT step and the closing message; the
// destination becomes the current directory (a failure ends the run with its DOS error).
void InstCopyStep(InstallState& state);

}  // namespace lettrium::install
