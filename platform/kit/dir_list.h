// platform/kit/dir_list.h: a pick list of the files, or the subdirectories and drives, of a
// DOS directory.
//
// The list is set to a full path with a mask ("C:\MAIL\*.QW?") and a kind: files (attribute
// 20h: the entries that match the mask, sorted by name) or directories (attribute 10h: every
// subdirectory, ".." first, then the mapped drives, attribute F0h). Items show with a blank
// each side: files as their names, directories with a trailing "\", drives as "[-C-]".
// Enter on a directory or drive entry changes the list's path into it (EnterCurrent). A
// directory that cannot be read leaves the list empty and keeps the DOS error (ReadError);
// the list stays usable.
//
// The list says why it is empty or short, in its own words (Message): "No matching files"
// (a file list whose mask matches nothing), "Path not found" (a directory that is not there),
// "File not found" (a search the host answers so), "Too many files" (more entries than the
// list's memory holds, 22 bytes an entry: the first ones are kept and Read returns 8). An
// empty list shows its message on its first row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kit/pick_list.h"

namespace lettrium::kit {

inline constexpr std::uint8_t kDriveEntry = 0xF0;

// The parts of a DOS path around its last separator ("\" or "/"): the directory with that
// separator ("" when there is none) and the name after it.
std::string DirPart(const std::string& path);
std::string NamePart(const std::string& path);

class DirView final : public PickView {
 public:
  struct Entry {
    std::uint8_t attributes = 0;
    std::uint16_t date = 0, time = 0;
    std::uint32_t size = 0;
    std::string name;
  };

  // memoryBytes: the list's memory for entries (0: no limit).
  DirView(int rows, int width, std::size_t memoryBytes = 0)
      : PickView(rows, width, false), capacity_(memoryBytes / kEntryBytes) {}
  static constexpr std::size_t kEntryBytes = 22;
  static constexpr int kErrTooManyFiles = 8;

  // Sets the full path (expanded: drive and directory added, upper case) and the kind.
  void SetPath(const std::string& path, std::uint8_t attributes);
  // Reads the entries; returns the DOS error of the search (0 also for no match).
  int Read();
  int ReadError() const { return readError_; }

  const std::string& Path() const { return path_; }        // directory and mask
  std::string Directory() const;                           // with its trailing "\"
  std::string Mask() const;                                // the name part
  const Entry& EntryAt(int item) const { return entries_.at(static_cast<std::size_t>(item - 1)); }
  std::string FullPath(int item) const { return Directory() + EntryAt(item).name; }
  std::string ItemText(int item) const override;
  std::string EmptyText() const override { return ItemCount() == 0 ? Message() : std::string(); }
  // The condition of the last Read in the list's words; "" when there is nothing to say.
  std::string Message() const { return message_; }
  // The list's words for a DOS error of a search (2, 3, 15, 18) or kErrTooManyFiles; "" for
  // any other.
  static std::string MessageFor(int dosError);
  // Changes into the current entry when it is a directory or a drive; true when it did.
  bool EnterCurrent();

 private:
  std::string path_;
  std::uint8_t attributes_ = 0x20;
  std::vector<Entry> entries_;
  int readError_ = 0;
  std::size_t capacity_ = 0;   // entries the list's memory holds; 0: no limit
  std::string message_;
};

}  // namespace lettrium::kit
