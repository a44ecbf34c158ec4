// app/import/qwk_import.cpp: the import driver, the message file scan and the import run.
//
// Map: header fields and the criteria; reading one message; counting; the DOS message file;
// the temporary directory and the extraction; the run; the driver.
#include "app/import/qwk_import.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/state/activity_log.h"
#include "app/base/db_screens.h"
#include "app/base/message_base.h"
#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "common/file_routines.h"
#include "common/message_boxes.h"
#include "common/progress_window.h"
#include "engine/isam.h"
#include "platform/dos/dos.h"
#include "platform/kit/command_processor.h"
#include "platform/kit/date_time.h"
#include "platform/kit/keys.h"
#include "platform/kit/text_format.h"
#include "platform/kit/video.h"
#include "platform/rtl/country.h"
#include "platform/zip/mask_list.h"
#include "platform/zip/zip_archive.h"

namespace lettrium::app {
namespace {

constexpr char kProgramName[] = "Lettrium";

bool IsBlankCode(std::uint8_t c) { return c <= 32; }

// A header field, trimmed of codes up to 32 at both ends.
std::string Field(const std::uint8_t* header, std::size_t at, std::size_t width) {
  std::size_t a = at, b = at + width;
  while (a < b && IsBlankCode(header[a])) ++a;
  while (b > a && IsBlankCode(header[b - 1])) --b;
  return std::string(reinterpret_cast<const char*>(header + a), b - a);
}

// "###,###,###": the number with thousands separators, right-aligned in 11 columns.
std::string Thousands(std::uint64_t n) {
  const std::string out = kit::WithThousands(static_cast<std::int64_t>(n));
  return out.size() > 11 ? std::string(11, '*') : kit::LeftPad(out, 11);
}

std::string RightIn16(std::string_view s) {
  const std::string t(s.substr(0, 16));
  return std::string(16 - t.size(), ' ') + t;
}

}  // namespace

// ---- Header fields and the criteria ------------------------------------------------------------

bool MatchesCriteria(const std::uint8_t* header, const ImportCriteriaRec& c) {
  if (!c.importSelected) return true;
  const std::string from = TextToKey(Field(header, 46, 25));
  const std::string to = TextToKey(Field(header, 21, 25));
  const bool f1 = c.from1On && c.from1 == from, f2 = c.from2On && c.from2 == from;
  const bool t1 = c.to1On && c.to1 == to, t2 = c.to2On && c.to2 == to;
  const bool anyFrom = c.from1On || c.from2On, anyTo = c.to1On || c.to2On;
  if (c.orMode || !anyFrom || !anyTo) return f1 || f2 || t1 || t2;
  return (f1 || f2) && (t1 || t2);
}

// ---- Reading one message ------------------------------------------------------------------------

QwkRead ReadQwkMessage(QwkScan& scan, std::uint64_t block, MessageRec& rec, std::uint64_t& count) {
  QwkMessageWalk walk(scan.file, block);
  const QwkRead read = ReadQwkMessage(scan, walk, rec);
  count = walk.Count();
  return read;
}

QwkRead ReadQwkMessage(QwkScan& scan, QwkMessageWalk& walk, MessageRec& rec) {
  const QwkMessageWalk::Step step = walk.Next();
  if (step == QwkMessageWalk::Step::kPassedOver) return QwkRead::kSkipped;
  if (step != QwkMessageWalk::Step::kMessage) return QwkRead::kPastEnd;
  const std::uint8_t* header = walk.Header();
  const std::uint64_t block = walk.Block(), count = walk.Count();

  const ConferenceEntry* conf = scan.conferences.FindNumber(QwkConference(header, scan.maxConfNumber));
  if (conf == nullptr || !MatchesCriteria(header, scan.criteria)) return QwkRead::kSkipped;

  const std::string bbs(rec.bbsName.View());
  std::memset(static_cast<void*>(&rec), 0, kMessageFixedSize);
  rec.bbsName = std::string_view(bbs);
  rec.confName = conf->name.View();
  rec.confNumber = conf->number;
  rec.engineLink = 0;
  rec.msgNumber = std::string_view(Field(header, 1, 7));
  const std::string ref = Field(header, 108, 8);
  rec.refNumber = ref.empty() || ref == "0" ? std::string_view("NONE") : std::string_view(ref).substr(0, 7);
  rec.msgFrom = std::string_view(Field(header, 46, 25));
  rec.msgTo = std::string_view(Field(header, 21, 25));
  rec.subject = std::string_view(Field(header, 71, 25));
  rec.msgDate = kit::DateStringToDate("mm-dd-yy", Field(header, 8, 8));
  rec.msgTime = kit::TimeStringToTime("hh:mm", Field(header, 16, 5));
  const char flag = static_cast<char>(header[0]);
  rec.received = flag == '#' || flag == '-' || flag == '^' || flag == '`' ? "YES" : "NO";
  rec.keyword = "";

  // The text, read in chunks; what lies past 16,384 characters is read over.
  std::size_t length = 0;
  std::uint8_t chunk[kScanChunkBlocks * kQwkBlock];
  for (std::uint64_t next = block + 1; next < block + count;) {
    const std::uint64_t n = std::min<std::uint64_t>(kScanChunkBlocks, block + count - next);
    if (length >= kMessageTextMax) break;   // the rest would be dropped whole
    const std::size_t want = static_cast<std::size_t>(n * kQwkBlock);
    if (walk.File().ReadAt((next - 1) * kQwkBlock, chunk, want) != want) return QwkRead::kPastEnd;
    for (std::size_t i = 0; i < want && length < kMessageTextMax; ++i) {
      const std::uint8_t c = chunk[i];
      if (c == 0) continue;   // a NUL adds nothing
      if (c == 0xE3) {
        rec.text[length++] = '\r';
        if (length < kMessageTextMax) rec.text[length++] = '\n';
      } else {
        rec.text[length++] = static_cast<char>(c);
      }
    }
    next += n;
  }
  while (length > 0 && static_cast<std::uint8_t>(rec.text[length - 1]) <= 32) --length;
  for (const char* p = "\r\n"; *p != 0 && length < kMessageTextMax; ++p) rec.text[length++] = *p;
  rec.text[length] = 0;
  rec.textLength = static_cast<std::uint16_t>(length + 1);
  return QwkRead::kAccepted;
}

// ---- Counting ----------------------------------------------------------------------------------

std::uint32_t CountMatchingMessages(QwkScan& scan, bool& pastEnd, const std::function<void(std::uint32_t)>& progress) {
  using Step = QwkMessageWalk::Step;
  pastEnd = false;
  std::uint32_t matching = 0, seen = 0;
  QwkMessageWalk walk(scan.file);
  for (Step step = walk.Next(); step != Step::kEnd; step = walk.Next()) {
    if (step == Step::kUnreadable) {
      pastEnd = true;
      break;
    }
    ++seen;
    if (progress) progress(seen);
    if (step == Step::kPassedOver) continue;
    if (step == Step::kPastEnd) {
      pastEnd = true;
      break;
    }
    if (scan.conferences.FindNumber(QwkConference(walk.Header(), scan.maxConfNumber)) != nullptr &&
        MatchesCriteria(walk.Header(), scan.criteria)) {
      ++matching;
    }
  }
  return matching;
}

// ---- The temporary directory and the extraction -------------------------------------------------

namespace {

// A running import holds its temporary directory: the file TEMPLOCK.$$$ in it stays open with
// its first byte locked until the directory's files are deleted. The host drops the lock when
// the process ends, however it ends, so a directory whose lock file can be locked (or that has
// none) belongs to no running import, here or at another station.
constexpr char kTempLockName[] = "TEMPLOCK.$$$";

bool IsTemporaryName(const std::string& name) {
  if (name.size() != 8) return false;
  for (std::size_t i = 0; i < 4; ++i)
    if ((name[i] & ~0x20) != "TEMP"[i]) return false;
  return std::all_of(name.begin() + 4, name.end(), [](char c) {
    return (c >= '0' && c <= '9') || ((c & ~0x20) >= 'A' && (c & ~0x20) <= 'F');
  });
}

// Deletes the files of `dir` but `keep` (a name in it, or ""), quietly; false when one stays.
bool DeleteFilesQuietly(const std::string& dir, const std::string& keep) {
  std::vector<std::string> names;
  dos::FindData found;
  for (dos::DosError e = dos::FindFirst(dir + "\\*.*", dos::kAttrAnyFile, found); e == dos::kErrNone;
       e = dos::FindNext(found))
    if ((found.attributes & dos::kAttrDirectory) == 0) names.push_back(found.name);
  bool all = true;
  for (const std::string& n : names) {
    if (rtl::UpCaseString(n) == keep) continue;
    const std::string full = dir + "\\" + n;
    dos::DosError e = dos::SetAttributes(full, 0);
    if (e == dos::kErrNone) e = dos::Delete(full);
    all = all && (e == dos::kErrNone || e == dos::kErrFileNotFound);
  }
  return all;
}

// Removes the temporary directories under the program directory that no running import holds,
// left by an import that was killed or lost its power. One whose lock file is locked, or that
// cannot be told (its lock file cannot be opened), is left alone; nothing is said either way.
void RemoveAbandonedTemporaryDirectories() {
  const std::string home(Program().programDir.View());
  std::vector<std::string> dirs;
  dos::FindData found;
  for (dos::DosError e = dos::FindFirst(home + "TEMP????", dos::kAttrDirectory, found); e == dos::kErrNone;
       e = dos::FindNext(found))
    if ((found.attributes & dos::kAttrDirectory) != 0 && IsTemporaryName(found.name)) dirs.push_back(found.name);
  for (const std::string& name : dirs) {
    const std::string dir = home + rtl::UpCaseString(name);
    const std::string lockFile = dir + "\\" + kTempLockName;
    dos::Handle h = 0;
    const dos::DosError opened = dos::Open(lockFile, dos::kOpenReadWrite | dos::kShareCompat, h);
    if (opened == dos::kErrNone) {
      // Held while the other files go, so that no import can take the directory meanwhile.
      const bool unheld = dos::LockRegion(h, 0, 1) == dos::kErrNone;
      const bool emptied = unheld && DeleteFilesQuietly(dir, kTempLockName);
      if (unheld) (void)dos::UnlockRegion(h, 0, 1);
      (void)dos::Close(h);
      if (!emptied) continue;
      // Still open elsewhere (an import that has made it and not yet locked it): 32, kept.
      if (dos::Delete(lockFile) != dos::kErrNone) continue;
    } else if (opened != dos::kErrFileNotFound || !DeleteFilesQuietly(dir, "")) {
      continue;
    }
    (void)dos::RemoveDir(dir);
  }
}

// The running import's hold (see kTempLockName): the lock file made in `dir` and locked.
class TemporaryDirectoryHold {
 public:
  TemporaryDirectoryHold() = default;
  TemporaryDirectoryHold(const TemporaryDirectoryHold&) = delete;
  TemporaryDirectoryHold& operator=(const TemporaryDirectoryHold&) = delete;
  ~TemporaryDirectoryHold() { Release(); }

  bool Take(const std::string& dir) {
    path_ = dir + "\\" + kTempLockName;
    if (dos::CreateNew(path_, 0, handle_) != dos::kErrNone) return false;
    open_ = true;
    if (dos::LockRegion(handle_, 0, 1) != dos::kErrNone) {
      Release();
      return false;
    }
    return true;
  }
  // Unlocks, closes and deletes the lock file (quietly: it may be gone already).
  void Release() {
    if (!open_) return;
    (void)dos::UnlockRegion(handle_, 0, 1);
    (void)dos::Close(handle_);
    (void)dos::Delete(path_);
    open_ = false;
  }

 private:
  std::string path_;
  dos::Handle handle_ = 0;
  bool open_ = false;
};

// The first TEMPxxxx under the program directory that does not exist, made and held; "" after
// the box. A name another station's cleanup took away between the making and the hold is
// given up for the next.
std::string MakeTemporaryDirectory(std::string& name, TemporaryDirectoryHold& hold) {
  const std::string dir(Program().programDir.View());
  for (unsigned i = 1; i <= 0xFFFF; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "TEMP%04X", i);
    std::uint8_t attributes = 0;
    if (dos::GetAttributes(dir + text, attributes) == dos::kErrNone && i < 0xFFFF) continue;
    if (dos::MakeDir(dir + text) != dos::kErrNone) {
      if (dos::GetAttributes(dir + text, attributes) == dos::kErrNone && i < 0xFFFF) continue;   // another's now
      break;
    }
    if (!hold.Take(dir + text)) {
      (void)dos::RemoveDir(dir + text);
      continue;
    }
    name = text;
    return dir + text;
  }
  common::DlgMessageBox(" Error! ", "Could not create temporary directory!");
  return {};
}

// Deletes the temporary directory's files (the lock file last, letting go of the hold), goes
// back to `home` and removes the directory.
void RemoveTemporaryDirectory(const std::string& path, const std::string& home, TemporaryDirectoryHold& hold) {
  std::vector<std::string> names;
  dos::FindData found;
  for (dos::DosError e = dos::FindFirst(path + "\\*.*", dos::kAttrArchive, found); e == dos::kErrNone;
       e = dos::FindNext(found))
    if ((found.attributes & dos::kAttrDirectory) == 0 && rtl::UpCaseString(found.name) != kTempLockName)
      names.push_back(found.name);
  for (const std::string& n : names) {
    const std::string full = path + "\\" + n;
    dos::DosError e = dos::SetAttributes(full, 0);
    if (e == dos::kErrNone) e = dos::Delete(full);
    if (e != dos::kErrNone) common::DlgMessageBox(" Error! ", "Could not delete the file " + full + ".");
  }
  hold.Release();
  if (!common::ChangeDir(rtl::ShortString(home))) return;
  std::uint8_t attributes = 0;
  if (!common::RemoveDir(rtl::ShortString(path)) && dos::GetAttributes(path, attributes) == dos::kErrNone) {
    common::DlgMessageBox(" Error! ", "The temporary directory " + path + " could not be removed!");
  }
}

std::string StatusText(zip::ZipStatus s) { return std::string(zip::ZipStatusText(s)); }

// Both passes of the extraction into the current directory; false after the error box.
bool ExtractPacket(MessageBase& base, std::string_view packet) {
  {
    zip::MaskList masks;
    (void)masks.Add("CONTROL.DAT");
    (void)masks.Add("*.NDX");
    zip::ZipArchive zip;
    if (zip::ZipStatus s = zip.Open(packet); s != zip::ZipStatus::kOk) {
      // Said, not passed over in silence: "not a ZIP" is the commonest bad packet.
      common::DlgMessageBox(" Error! ", "Error opening QWK packet.  " + StatusText(s));
      return false;
    }
    if (zip::ZipStatus s = zip.Extract(masks, [](std::uint64_t, std::uint64_t) { return true; });
        s != zip::ZipStatus::kOk) {
      common::DlgMessageBox(" Error! ", "Error decompressing QWK files.  " + StatusText(s));
      return false;
    }
    (void)zip.Close();
  }
  zip::MaskList masks;
  (void)masks.Add("MESSAGES.DAT");
  zip::ZipArchive zip;
  if (zip::ZipStatus s = zip.Open(packet); s != zip::ZipStatus::kOk) {
    common::DlgMessageBox(" Error! ", "Error opening QWK packet.  " + StatusText(s));
    return false;
  }
  zip::ZipStatus s;
  {
    common::ProgressWindow window(" Decompressing Packet ", kProgramName, kVersionText, "Decompressing ", " bytes of ",
                                  " total bytes.");
    window.SetLine("Qwk Packet File.:", RightIn16(kit::JustFilename(packet)), 2);
    window.SetLine("Qwk Packet Size.:", RightIn16(Thousands(common::FileSizeByName(rtl::ShortString(packet)))), 3);
    window.SetLine("Database File...:", RightIn16(kit::JustFilename(base.FileName())), 5);
    s = zip.Extract(masks, [&](std::uint64_t written, std::uint64_t total) {
      return window.Update(static_cast<std::uint32_t>(std::min<std::uint64_t>(written, 0xFFFFFFFF)),
                           static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFF)));
    });
  }
  if (s != zip::ZipStatus::kOk) {
    common::DlgMessageBox(" Error! ", "Error decompressing QWK packet.  " + StatusText(s));
    return false;
  }
  (void)zip.Close();
  return true;
}

}  // namespace

// ---- The run -----------------------------------------------------------------------------------

namespace {

struct RunOutcome {
  std::uint32_t added = 0;
  bool pastEnd = false;
};

// Scans the message file and adds the chosen messages. False when nothing matched.
bool ImportRunInit(MessageBase& base, std::string_view packet, std::string_view chosenName,
                   const std::string& messageFile,
                   const ConferenceCollection& conferences, const std::string& bbsName,
                   const ImportCriteriaRec& criteria, std::uint16_t maxConfNumber) {
  std::unique_ptr<QwkSource> file = OpenQwkFile(messageFile);
  if (!file) {
    common::DlgMessageBox(" Error! ", "The message file " + messageFile + " could not be opened.");
    return false;
  }
  QwkScan scan{*file, conferences, criteria, maxConfNumber};
  bool pastEnd = false;
  std::uint32_t total = 0;
  {
    std::unique_ptr<kit::RawWindow> window;
    OpenMessageWindow(window, "Scanning Messages... Please Wait!", 3, 0);
    if (window) window->WriteClient(2, 14, "Scanning Message #: ", 0x70);
    total = CountMatchingMessages(scan, pastEnd, [&](std::uint32_t seen) {
      if (window && (seen % 256 == 1)) {
        window->WriteClient(2, 34, std::to_string(seen), 0x70);
        kit::Present();
      }
    });
    CloseMessageWindow(window);
  }
  if (total == 0) {
    common::DlgMessageBox(" Error! ", "No messages were found in the selected conference(s).");
    return false;
  }

  RunOutcome out;
  const std::uint64_t size = file->Size();
  {
    common::ProgressWindow window(" Importing Messages ", kProgramName, kVersionText, "Importing message ", " of ",
                                  " total messages.");
    window.SetLine("Database Name...:", RightIn16(kit::JustFilename(base.FileName())), 2);
    window.SetLine("Importing File..:", RightIn16(kit::JustFilename(packet)), 3);
    window.SetLine("Import File Size:", RightIn16(Thousands(size)), 4);
    window.SetLine("Scanning Message:", "", 5);
    base.SetDuplicateMode(DuplicateMode::kAsk);
    bool go = window.Update(0, total);
    std::uint32_t scanned = 0;
    MessageRec& rec = *Program().currentMessage;
    QwkMessageWalk walk(scan.file);
    while (go && !walk.AtEnd()) {
      ClearMessageBuffers();
      const QwkRead r = ReadQwkMessage(scan, walk, rec);
      if (r == QwkRead::kPastEnd) {
        out.pastEnd = true;
        break;
      }
      ++scanned;
      window.WriteAt(RightIn16(Thousands(scanned)), 5, 20);
      if (r != QwkRead::kAccepted) continue;
      rec.bbsName = std::string_view(bbsName).substr(0, 25);
      engine::IsamClearError();
      if (base.AddMessage()) {
        ++out.added;
      } else if (!engine::IsamOK) {
        break;   // a failure the base has shown (a full disk ...): the rest would fail alike
      }
      go = window.Update(out.added, total);
    }
  }
  out.pastEnd = out.pastEnd || pastEnd;

  LogActivity("Imported " + std::to_string(out.added) + " Messages.", true);
  LogActivity("  Database File...: " + base.FileName(), false);
  LogActivity("  Imported File...: " + std::string(chosenName), false);
  std::string sizeText = Thousands(size);
  sizeText.erase(0, sizeText.find_first_not_of(' '));
  LogActivity("  Import File Size: " + sizeText + " Bytes", false);
  std::string box = std::to_string(out.added) + " records were added to the database.";
  if (out.pastEnd) {
    LogActivity("  The message file ends inside a message; the import stopped there.", false);
    box += "  The message file ends inside a message; the import stopped there.";
  }
  common::DlgMessageBox(" Information ", box);
  return true;
}

}  // namespace

// ---- The driver ----------------------------------------------------------------------------

bool ImportDriverInit(MessageBase& base, std::string_view packetFileName) {
  if (Program().settings == nullptr || Program().currentMessage == nullptr) return false;
  std::string home;
  {
    std::string dir;
    if (dos::GetCurrentDir(0, dir) != dos::kErrNone) return false;
    home = std::string(1, static_cast<char>('A' + dos::GetCurrentDrive())) + ":\\" + dir;
  }
  // The packet's full name, taken before the directory changes.
  const std::string packet = dos::FExpand(packetFileName);
  RemoveAbandonedTemporaryDirectories();
  std::string tempName;
  TemporaryDirectoryHold hold;
  const std::string temp = MakeTemporaryDirectory(tempName, hold);
  if (temp.empty()) return false;
  if (!common::ChangeDir(rtl::ShortString(temp))) {
    RemoveTemporaryDirectory(temp, home, hold);
    return false;
  }
  bool ran = false;
  if (ExtractPacket(base, packet)) {
    const std::string messageFile = temp + "\\MESSAGES.DAT";
    std::uint8_t attributes = 0;
    if (dos::GetAttributes(messageFile, attributes) != dos::kErrNone) {
      common::DlgMessageBox(" Error! ", "The QWK packet holds no message file (MESSAGES.DAT).");
    } else {
      std::string bbsName;
      std::uint16_t maxConf = 0;
      ConferenceCollection selected;
      ImportCriteriaRec criteria;
      if (SelectConferences(bbsName, maxConf, selected) && RunImportCriteria(criteria)) {
        ran = ImportRunInit(base, packet, packetFileName, messageFile, selected, bbsName, criteria, maxConf);
      }
    }
  }
  RemoveTemporaryDirectory(temp, home, hold);
  return ran;
}

}  // namespace lettrium::app
