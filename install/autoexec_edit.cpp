// install/autoexec_edit.cpp: the AUTOEXEC.BAT edit (see autoexec_edit.h).
#include "install/autoexec_edit.h"

#include <array>
#include <limits>

#include "common/colour_set.h"
#include "common/file_routines.h"
#include "common/message_boxes.h"
#include "install/copy_step.h"
#include "platform/rtl/country.h"

namespace lettrium::install {
namespace {

constexpr char kAutoexecNew[] = "C:\\AUTOEXEC.$$$";
constexpr char kCtrlZ = '\x1A';

bool Exists(const char* path, std::uint8_t& attributes) {
  return dos::GetAttributes(path, attributes) == dos::kErrNone && (attributes & dos::kAttrDirectory) == 0;
}

std::string ManualText(std::string_view why, const std::string& line) {
  return "The file C:\\AUTOEXEC.BAT " + std::string(why) +
         ".  You will have to modify your AUTOEXEC.BAT file manually.  Add the following line to your "
         "AUTOEXEC.BAT file:\r\r" + line;
}

void TellManual(std::string_view title, std::string_view why, const std::string& line) {
  common::DlgTextBox(title, ManualText(why, line), common::MessageBoxColours(), 'L', 1, true, 5, false, true);
}

// Reads the whole of a file; false when it cannot be opened or read.
bool ReadWhole(const char* path, std::string& text) {
  return common::ReadWholeFile(path, dos::kShareCompat, std::numeric_limits<std::size_t>::max(), text) ==
         dos::kErrNone;
}

// Writes text into a new file, on the disk and closed; false (and no file) on any failure.
bool WriteNew(const char* path, std::string_view text) {
  (void)dos::SetAttributes(path, 0);
  (void)dos::Delete(path);
  dos::Handle h = 0;
  if (dos::CreateNew(path, 0, h) != dos::kErrNone) return false;
  std::size_t put = 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  bool ok = dos::Write(h, std::span<const std::uint8_t>(bytes, text.size()), put) == dos::kErrNone &&
            put == text.size();
  ok = ok && dos::Commit(h) == dos::kErrNone;
  ok = dos::Close(h) == dos::kErrNone && ok;
  if (!ok) (void)dos::Delete(path);
  return ok;
}

}  // namespace

std::string EditedAutoexec(std::string_view oldText, std::string_view setPrefix, std::string_view line) {
  if (const std::size_t z = oldText.find(kCtrlZ); z != std::string_view::npos) oldText = oldText.substr(0, z);
  const std::string prefix = rtl::UpCaseString(setPrefix);
  std::string out(line);
  out += "\r\n";
  std::size_t at = 0;
  while (at < oldText.size()) {
    std::size_t end = oldText.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = oldText.size();
    const std::string_view l = oldText.substr(at, end - at);
    // CR LF, a lone CR and a lone LF each end one line.
    if (end < oldText.size() && oldText[end] == '\r' && end + 1 < oldText.size() && oldText[end + 1] == '\n') ++end;
    at = end + 1;
    if (!prefix.empty() && rtl::UpCaseString(l).find(prefix) != std::string::npos) continue;
    out += l;
    out += "\r\n";
  }
  return out;
}

void InstAutoexecStep(InstallState& state) {
  const std::string line = state.row.setPrefix + state.destination;
  ShowInfoText(state, "A SET statement must be placed in your AUTOEXEC.BAT file in order for " +
                          state.row.displayName + " to run correctly.");
  const std::string question = "The following statement must be added to your \rC:\\AUTOEXEC.BAT file:\r\r" + line +
                               "\r\rDo you want me to make this change?";
  if (common::DlgTextBox(" Information ", question, common::MessageBoxColours(), 'L', 2, true, 5, false, true) != 1) {
    return;
  }
  std::uint8_t batAttr = 0, oldAttr = 0;
  if (!Exists(kAutoexecBat, batAttr)) {
    TellManual(" Information ", "could not be found", line);
    return;
  }
  // The backup replaces an older AUTOEXEC.OLD only once it is whole (see copy_step.h), so a
  // failed copy leaves the older one as it was.
  const bool hadOld = Exists(kAutoexecOld, oldAttr);
  std::uint16_t sameFile = 0;
  if (const std::uint16_t result = InstCopyFile(kAutoexecBat, kAutoexecOld, sameFile, /*replaceReadOnly=*/true);
      result != 0 || sameFile != 0) {
    if (hadOld && result == 2 && sameFile == 0) {
      common::DlgMessageBox(" Error! ", std::string("Could not erase the file ") + kAutoexecOld + ".");
    } else {
      InstReportCopyError(kAutoexecBat, kAutoexecOld, result, sameFile);
    }
    TellManual(" Information ", "was not changed", line);
    return;
  }
  // The old text is read back from the backup, as the new file is built from it.
  std::string oldText;
  bool done = (batAttr & dos::kAttrReadOnly) == 0 && ReadWhole(kAutoexecOld, oldText) &&
              WriteNew(kAutoexecNew, EditedAutoexec(oldText, state.row.setPrefix, line));
  if (done) {
    if (dos::Delete(kAutoexecBat) != dos::kErrNone) {
      done = false;
    } else if (dos::Rename(kAutoexecNew, kAutoexecBat) != dos::kErrNone) {
      // AUTOEXEC.BAT is gone: the backup goes back under its name.
      std::uint16_t ignored = 0;
      (void)InstCopyFile(kAutoexecOld, kAutoexecBat, ignored);
      done = false;
    }
  }
  if (!done) {
    (void)dos::Delete(kAutoexecNew);
    TellManual(" Error! ", "could not be changed", line);
    return;
  }
  common::DlgMessageBox(" Done! ",
                        "The modifications to your C:\\AUTOEXEC.BAT file have been completed.  The old "
                        "AUTOEXEC.BAT file has been saved as AUTOEXEC.OLD.  Reboot your computer before "
                        "attempting to use this program to ensure that these changes have taken effect.");
}

}  // namespace lettrium::install
