// platform/kit/dir_list.cpp: reading, sorting and entering DOS directories for a pick list.
#include "platform/kit/dir_list.h"

#include <algorithm>
#include <cctype>

#include "platform/dos/dos.h"

namespace lettrium::kit {

// Searches a DOS directory and keeps the result as a sorted pick list of either files or
// directories with drives. SetPath only stores the path and the kind, so it comes before Read,
// which searches with them, refills the entries and sets the error and message. EnterCurrent
// builds a new path from the chosen entry, keeps the mask and calls Read again.
std::string DirPart(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void DirView::SetPath(const std::string& path, std::uint8_t attributes) {
  std::string full = dos::FExpand(path);
  if (!path.empty() && (path.back() == '\\' || path.back() == '/')) full += "\\*.*";
  path_ = full;
  attributes_ = attributes;
}

std::string DirView::MessageFor(int dosError) {
  switch (dosError) {
    case dos::kErrFileNotFound: return "File not found";
    case dos::kErrPathNotFound:
    case dos::kErrInvalidDrive: return "Path not found";
    case kErrTooManyFiles: return "Too many files";
    case dos::kErrNoMoreFiles: return "No matching files";
    default: return "";
  }
}

std::string DirView::Directory() const { return DirPart(path_); }
std::string DirView::Mask() const { return NamePart(path_); }

int DirView::Read() {
  entries_.clear();
  const bool dirs = (attributes_ & dos::kAttrDirectory) != 0;
  // Directories are searched with "*.*" so that the mask does not hide them; the mask stays in
  // path_ for EnterCurrent to carry along.
  const std::string search = dirs ? Directory() + "*.*" : path_;
  dos::FindData found;
  dos::DosError e = dos::FindFirst(search, dirs ? dos::kAttrDirectory : dos::kAttrArchive, found);
  readError_ = e == dos::kErrNoMoreFiles || e == dos::kErrFileNotFound ? 0 : e;
  message_ = e == dos::kErrNoMoreFiles ? "" : MessageFor(e);
  // The mapped drives get their room first, because they are appended after the loop: with memory
  // for 10 entries and 3 drives, 7 directories fit. The min keeps the unsigned subtraction from
  // wrapping when there are more drives than room.
  const std::size_t room = capacity_ == 0 ? 0 : capacity_ - (dirs ? std::min(capacity_, dos::MappedDrives().size()) : 0);
  bool tooMany = false;
  for (; e == dos::kErrNone; e = dos::FindNext(found)) {
    const bool isDir = (found.attributes & dos::kAttrDirectory) != 0;
    // A DOS search for directories returns plain files too, so the kind is tested again here. ".."
    // stays as the way up.
    if (isDir != dirs || found.name == ".") continue;
    // Tested before adding, so a directory that fills the room exactly is not reported; one more
    // entry of the right kind is.
    if (capacity_ != 0 && entries_.size() >= room) {
      tooMany = true;
      break;
    }
    entries_.push_back(Entry{found.attributes, found.date, found.time, found.size, found.name});
  }
  if (tooMany) {
    message_ = "Too many files";
    readError_ = kErrTooManyFiles;
  } else if (message_.empty() && !dirs && entries_.empty() && readError_ == 0) {
    message_ = "No matching files";
  }
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    if ((a.name == "..") != (b.name == "..")) return a.name == "..";
    std::string x = a.name, y = b.name;
    for (char& c : x) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : y) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return x < y;
  });
  // Added after the sort so that the drives stay below the directories.
  if (dirs) {
    for (char letter : dos::MappedDrives())
      entries_.push_back(Entry{kDriveEntry, 0, 0, 0, std::string(1, letter) + ":"});
  }
  SetItemCount(static_cast<int>(entries_.size()));
  SetCurrent(1);
  return readError_;
}

std::string DirView::ItemText(int item) const {
  if (item < 1 || item > static_cast<int>(entries_.size())) return {};
  const Entry& e = EntryAt(item);
  if (e.attributes == kDriveEntry) return " [-" + e.name.substr(0, 1) + "-] ";
  if ((e.attributes & dos::kAttrDirectory) != 0) return " " + e.name + "\\ ";
  return " " + e.name + " ";
}

bool DirView::EnterCurrent() {
  if (ItemCount() == 0) return false;
  const Entry& e = EntryAt(Current());
  std::string dir;
  if (e.attributes == kDriveEntry) {
    std::string current;
    // Drives are numbered from 1: "C:" gives 3.
    const auto drive = static_cast<std::uint8_t>(e.name[0] - 'A' + 1);
    if (dos::GetCurrentDir(drive, current) != dos::kErrNone) current.clear();
    dir = e.name + "\\" + current;
  } else if ((e.attributes & dos::kAttrDirectory) != 0) {
    dir = Directory() + e.name;
  } else {
    return false;
  }
  std::string expanded = dos::FExpand(dir);
  if (expanded.empty() || expanded.back() != '\\') expanded += '\\';
  // Mask() still reads the old path_ here: entering SUB from C:\MAIL\*.QW? gives
  // C:\MAIL\SUB\*.QW?.
  path_ = expanded + Mask();
  // Read clears the entries, so e must not be used after it. The result is true even when the new
  // directory cannot be read; ReadError tells that.
  Read();
  return true;
}

}  // namespace lettrium::kit
