// platform/kit/memo.h: the memo editor, a multi-line text control of a dialog.
//
// The memo edits a text held in a buffer its owner provides (the message text: 16,385
// bytes): the characters, lines ended by CR LF, then one Ctrl-Z (26). The buffer always holds
// the text as edited so far; an edit that would not leave room for the text and its Ctrl-Z
// is refused whole: the text stays as it was and the dialog's error procedure gets
// kErrMemoFull with the limit message (MemoFullMessage). The text ends at the last Ctrl-Z
// before the buffer's first NUL (a text holds no NUL), so that a Ctrl-Z inside a text is a
// character of it; the memo writes a NUL behind its Ctrl-Z where there is room. A buffer
// without such a Ctrl-Z is read up to its first NUL, or up to its last byte but one, which
// takes the Ctrl-Z when the text is next stored.
//
// Place: the control covers `height` rows and `width` columns of its dialog from (row, col);
// framed, its edge holds the frame with a vertical scroll bar on the right and a horizontal
// one on the bottom, and the text shows inside. The view scrolls to keep the cursor in it.
// A click in the text puts the cursor there; on a scroll bar's arrow it moves the cursor by
// a line or a column, on its track by a page.
//
// Options (SetMemoOptions):
//   01h auto-indent: a new line starts with the blanks that start the line above
//   04h read-only: the cursor moves and the view scrolls, nothing is changed
//   08h word wrap: a line that grows past the right margin is broken at its last blank
//       before the margin (else at the margin), the rest going to a new line below
//   10h insert (else overwrite); Ins switches
//   80h blanks at the end of a line are dropped when the cursor leaves the line
// A line never grows past the maximum line length (a character that would make it longer is
// refused, unless word wrap makes room). Tab inserts blanks up to the next tab stop.
//
// Typed text: every character, whatever its CP437 value (the character 19h, a down arrow, is
// typed text; the key Ctrl-Y deletes the line). A paste (keys marked `pasted`) is text only:
// its characters, its line ends (keys::kPastedLineEnd, a new line) and Tabs
// (keys::kPastedTab); what does not fit is refused with the bell instead of the limit
// message, and a memo read only rings for it.
//
// Keys (the memo's own key table, which the dialog reads through while the memo is
// current): the cursor keys, Home, End, PgUp, PgDn, Ctrl-Left and Ctrl-Right, Ctrl-PgUp and
// Ctrl-PgDn (start and end of the text), Ctrl-Home and Ctrl-End (top and bottom of the
// window), Enter, Backspace, Del, Ins, Tab, Ctrl-Y (delete the line), Ctrl-T (delete the word
// to the right), and the two-key sequences of a WordStar keyboard:
//   ^K^B block begins at the cursor's line    ^K^K block ends at the cursor's line
//   ^K^H hide or show the block               ^K^Y delete the block's lines
//   ^K^C copy the block's lines above the cursor's line, the copy becoming the block
//   ^K^V move the block's lines above the cursor's line
//   ^O^I switch auto-indent                   ^O^W switch word wrap
//   ^Q^S start of the line     ^Q^D end of the line     ^Q^R start of the text
//   ^Q^C end of the text       ^Q^E top of the window   ^Q^X bottom of the window
//   ^Q^Y delete to the end of the line        ^Q^L restore the line as it was when the
//                                             cursor came to it
// The second key counts with or without Ctrl and in either case (^K^B, ^KB, ^Kb). A program
// changes the table through Commands() and AddKeys/RemoveKeys; commands the memo does not
// know (Escape, Tab bound to a program command, Alt-letters) go on to the dialog.
// A block is a range of whole lines, shown in the block colour.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/heap/heap.h"
#include "platform/kit/colours.h"
#include "platform/kit/command_processor.h"
#include "platform/kit/control.h"
#include "platform/kit/raw_window.h"

namespace lettrium::kit {

inline constexpr int kErrMemoFull = 8501;

namespace memo {
inline constexpr std::uint8_t kAutoIndent = 0x01;
inline constexpr std::uint8_t kReadOnly = 0x04;
inline constexpr std::uint8_t kWordWrap = 0x08;
inline constexpr std::uint8_t kInsert = 0x10;
inline constexpr std::uint8_t kTrimBlanks = 0x80;
inline constexpr std::uint8_t kDefaults = kInsert | kWordWrap | kTrimBlanks;
inline constexpr char kCtrlZ = 26;
// The length of the text in a memo buffer (see the file comment).
std::size_t TextLength(std::span<const char> buffer);
}  // namespace memo

namespace cmd {
inline constexpr Command kMemoTextStart = 70, kMemoTextEnd = 71, kMemoWindowTop = 72, kMemoWindowBottom = 73;
inline constexpr Command kMemoDeleteLine = 74, kMemoDeleteToEnd = 75, kMemoDeleteWord = 76;
inline constexpr Command kMemoBlockBegin = 77, kMemoBlockEnd = 78, kMemoBlockHide = 79;
inline constexpr Command kMemoBlockDelete = 80, kMemoBlockCopy = 81, kMemoBlockMove = 82;
inline constexpr Command kMemoRestoreLine = 83, kMemoSwitchWrap = 84, kMemoSwitchIndent = 85;
inline constexpr Command kMemoTab = 86, kMemoPrefix = 87;
}  // namespace cmd

class Memo final : public Control {
 public:
  // REQUIRES: the buffer outlives the memo and holds at least one byte. A framed memo
  // smaller than 3 by 3 cells shows no frame. The memo's copy of the text counts against the
  // heap's budget as the buffer's size; when the budget cannot hold it, InitStatus() is
  // kErrOutOfMemory (8, raw_window.h) and the memo shows and takes nothing.
  Memo(int row, int col, int width, int height, std::span<char> buffer, const WindowColours& colours,
       bool framed = true);
  int InitStatus() const { return charge_.Ok() ? 0 : kErrOutOfMemory; }

  // Reads the text from the buffer again; cursor and view go back to line 1, column 1.
  void Load();

  void SetMemoOptions(std::uint8_t options) { memoOptions_ = options; }
  void SetMemoOption(std::uint8_t bits, bool on);
  std::uint8_t MemoOptions() const { return memoOptions_; }
  bool ReadOnly() const { return (memoOptions_ & memo::kReadOnly) != 0; }
  void SetTabSize(int n) { tabSize_ = n < 1 ? 1 : n; }
  void SetRightMargin(int n) { rightMargin_ = n < 1 ? 1 : n; }
  void SetMaxLineLength(int n) { maxLineLen_ = n < 1 ? 1 : n; }

  // The key table; two-key sequences are kept beside it.
  CommandProcessor& Commands() { return commands_; }
  void AddKeys(KeyWord first, KeyWord second, Command command);
  void RemoveKeys(KeyWord first, KeyWord second);

  // --- what the memo holds ---
  int LineCount() const { return static_cast<int>(lines_.size()); }
  const std::string& Line(int index) const { return lines_[static_cast<std::size_t>(index)]; }
  int CursorLine() const { return curLine_; }   // from 0
  int CursorColumn() const { return curCol_; }  // from 0
  // The characters of the text (without the Ctrl-Z).
  std::size_t TextSize() const { return size_; }
  bool Modified() const { return modified_; }
  // The message for a full buffer.
  std::string MemoFullMessage() const;

  // --- Control ---
  void Draw(Dialog& dlg, bool current) const override;
  bool IsTextField() const override { return true; }
  Offer Handle(Dialog& dlg, const CommandEvent& ev) override;
  Offer Click(Dialog& dlg, int row, int col) override;
  bool CanFocus() const override { return InitStatus() == 0 && Control::CanFocus(); }
  Rect Bounds() const override { return Rect{col_, row_, col_ + width_ - 1, row_ + height_ - 1}; }
  bool CursorAt(int& row, int& col) const override;
  bool OnLeave(Dialog& dlg) override;
  CommandProcessor* OwnCommands() override { return &commands_; }

 private:
  int TextRows() const { return std::max(1, height_ - (framed_ ? 2 : 0)); }
  int TextCols() const { return std::max(1, width_ - (framed_ ? 2 : 0)); }
  bool HasBlock() const { return blockBegin_ >= 0 && blockEnd_ >= blockBegin_ && !blockHidden_; }
  // Whether `more` characters more fit; posts the limit message when not.
  bool Room(Dialog& dlg, std::size_t more);
  void Store();
  void Changed();
  void GoTo(int line, int col);
  void LeaveLine();
  void InsertLineAt(int at, std::string text);
  void EraseLineAt(int at);
  bool TypeChar(Dialog& dlg, char c);
  bool Wrap(Dialog& dlg);
  bool NewLine(Dialog& dlg);
  void Backspace();
  void DeleteChar();
  void WordLeft();
  void WordRight();
  bool Edit(Dialog& dlg, Command c, KeyWord key);
  bool Move(Command c);
  bool BlockCommand(Dialog& dlg, Command c);
  void Reveal();
  Command SecondKey(KeyWord prefix);

  std::span<char> buffer_;
  heap::Block charge_;   // the text copy's share of the heap budget
  WindowColours colours_;
  bool framed_;
  int height_;
  std::vector<std::string> lines_;
  std::size_t size_ = 0;                  // characters, CR LF counted as two
  int curLine_ = 0, curCol_ = 0;          // cursor, from 0
  int top_ = 0, left_ = 0;                // first line and column shown, from 0
  std::string lineAsFound_;               // the cursor's line as it was when the cursor came
  int blockBegin_ = -1, blockEnd_ = -1;   // lines, from 0; -1: not marked
  bool blockHidden_ = false;
  bool modified_ = false;
  bool pasting_ = false;   // the command being handled is a key of a paste
  std::uint8_t memoOptions_ = memo::kDefaults;
  int tabSize_ = 8, rightMargin_ = 76, maxLineLen_ = 255;
  CommandProcessor commands_;
  std::map<std::pair<KeyWord, char>, Command> twoKeys_;   // prefix key, second letter (upper)
};

}  // namespace lettrium::kit
