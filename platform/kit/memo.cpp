// platform/kit/memo.cpp: editing lines of text in the owner's buffer.
#include "platform/kit/memo.h"

#include <algorithm>
#include <cassert>
#include <cctype>

#include "platform/kit/dialog.h"
#include "platform/kit/text_format.h"
#include "platform/kit/video.h"

namespace lettrium::kit {
namespace {

namespace skeys = screen::keys;

// The letter of a second key: Ctrl-letter or the letter itself, upper-cased; 0 for others.
// A character typed as such (scan code 0, such as 02h the face) is no Ctrl key.
char SecondLetter(KeyWord key) {
  const unsigned ch = key & 0xFF;
  if (ch >= 1 && ch <= 26 && (key >> 8) != 0 && key != key::kEnter && key != key::kTab && key != key::kBackspace)
    return static_cast<char>('A' + ch - 1);
  if (std::isalpha(static_cast<unsigned char>(ch))) return static_cast<char>(std::toupper(static_cast<int>(ch)));
  return 0;
}

CommandProcessor MemoTable() {
  CommandProcessor cp;
  cp.AddKey(key::kEsc, cmd::kQuit);
  cp.AddKey(key::kEnter, cmd::kEnter);
  cp.AddKey(key::kTab, cmd::kMemoTab);
  // A paste's line ends and Tabs (bound here only, so that elsewhere they run nothing).
  cp.AddKey(skeys::kPastedLineEnd, cmd::kEnter);
  cp.AddKey(skeys::kPastedTab, cmd::kMemoTab);
  cp.AddKey(key::kShiftTab, cmd::kPrevField);
  cp.AddCursorKeys();
  cp.AddKey(skeys::kCtrlPgUp, cmd::kMemoTextStart);
  cp.AddKey(skeys::kCtrlPgDn, cmd::kMemoTextEnd);
  cp.AddKey(skeys::kCtrlHome, cmd::kMemoWindowTop);
  cp.AddKey(skeys::kCtrlEnd, cmd::kMemoWindowBottom);
  cp.AddKey(key::kCtrlLeft, cmd::kWordLeft);
  cp.AddKey(key::kCtrlRight, cmd::kWordRight);
  cp.AddKey(key::kBackspace, cmd::kBackspace);
  cp.AddKey(key::kDel, cmd::kDel);
  cp.AddKey(key::kIns, cmd::kIns);
  cp.AddKey(key::kF1, cmd::kHelp);
  // The WordStar keys.
  cp.AddKey(skeys::Ctrl('E'), cmd::kUp);
  cp.AddKey(skeys::Ctrl('X'), cmd::kDown);
  cp.AddKey(skeys::Ctrl('S'), cmd::kLeft);
  cp.AddKey(skeys::Ctrl('D'), cmd::kRight);
  cp.AddKey(skeys::Ctrl('A'), cmd::kWordLeft);
  cp.AddKey(skeys::Ctrl('F'), cmd::kWordRight);
  cp.AddKey(skeys::Ctrl('R'), cmd::kPageUp);
  cp.AddKey(skeys::Ctrl('C'), cmd::kPageDown);
  cp.AddKey(skeys::Ctrl('G'), cmd::kDel);
  cp.AddKey(skeys::Ctrl('V'), cmd::kIns);
  cp.AddKey(skeys::Ctrl('Y'), cmd::kMemoDeleteLine);
  cp.AddKey(skeys::Ctrl('T'), cmd::kMemoDeleteWord);
  for (char prefix : {'K', 'O', 'Q'}) cp.AddKey(skeys::Ctrl(prefix), cmd::kMemoPrefix);
  return cp;
}

}  // namespace

Memo::Memo(int row, int col, int width, int height, std::span<char> buffer, const WindowColours& colours, bool framed)
    : Control(row, col, width), buffer_(buffer), charge_(buffer.size()), colours_(colours), framed_(framed),
      height_(height),
      commands_(MemoTable()) {
  options_ |= opt::kMultiLine;
  const KeyWord k = skeys::Ctrl('K'), o = skeys::Ctrl('O'), q = skeys::Ctrl('Q');
  AddKeys(k, 'B', cmd::kMemoBlockBegin);
  AddKeys(k, 'K', cmd::kMemoBlockEnd);
  AddKeys(k, 'H', cmd::kMemoBlockHide);
  AddKeys(k, 'Y', cmd::kMemoBlockDelete);
  AddKeys(k, 'C', cmd::kMemoBlockCopy);
  AddKeys(k, 'V', cmd::kMemoBlockMove);
  AddKeys(o, 'I', cmd::kMemoSwitchIndent);
  AddKeys(o, 'W', cmd::kMemoSwitchWrap);
  AddKeys(q, 'S', cmd::kHome);
  AddKeys(q, 'D', cmd::kEnd);
  AddKeys(q, 'R', cmd::kMemoTextStart);
  AddKeys(q, 'C', cmd::kMemoTextEnd);
  AddKeys(q, 'E', cmd::kMemoWindowTop);
  AddKeys(q, 'X', cmd::kMemoWindowBottom);
  AddKeys(q, 'Y', cmd::kMemoDeleteToEnd);
  AddKeys(q, 'L', cmd::kMemoRestoreLine);
  Load();
}

void Memo::AddKeys(KeyWord first, KeyWord second, Command command) {
  const char letter = SecondLetter(second) != 0 ? SecondLetter(second) : static_cast<char>(second);
  twoKeys_[{first, letter}] = command;
  commands_.AddKey(first, cmd::kMemoPrefix);
}

void Memo::RemoveKeys(KeyWord first, KeyWord second) {
  const char letter = SecondLetter(second) != 0 ? SecondLetter(second) : static_cast<char>(second);
  twoKeys_.erase({first, letter});
}

void Memo::SetMemoOption(std::uint8_t bits, bool on) {
  memoOptions_ = on ? memoOptions_ | bits : static_cast<std::uint8_t>(memoOptions_ & ~bits);
}

std::string Memo::MemoFullMessage() const {
  return "The text is limited to " + WithThousands(static_cast<std::int64_t>(buffer_.size() - 1)) + " characters.";
}

std::size_t memo::TextLength(std::span<const char> buffer) {
  if (buffer.empty()) return 0;
  // The bytes that can hold the text and its Ctrl-Z: up to the first NUL.
  std::size_t used = 0;
  while (used < buffer.size() && buffer[used] != '\0') ++used;
  // The last Ctrl-Z among them ends the text.
  for (std::size_t at = used; at > 0; --at) {
    if (buffer[at - 1] == kCtrlZ) return at - 1;
  }
  // None: the text runs up to the NUL, or up to the last byte but one.
  return std::min(used, buffer.size() - 1);
}

void Memo::Load() {
  const std::size_t end = memo::TextLength(buffer_);
  const std::string_view text(buffer_.data(), end);
  lines_.clear();
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find("\r\n", from);
    if (at == std::string_view::npos) break;
    lines_.emplace_back(text.substr(from, at - from));
    from = at + 2;
  }
  lines_.emplace_back(text.substr(from));
  size_ = end;
  curLine_ = curCol_ = top_ = left_ = 0;
  lineAsFound_ = lines_[0];
  blockBegin_ = blockEnd_ = -1;
  blockHidden_ = false;
  modified_ = false;
}

void Memo::Store() {
  std::size_t at = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) {
      buffer_[at++] = '\r';
      buffer_[at++] = '\n';
    }
    assert(at + lines_[i].size() < buffer_.size());   // Room() kept size_ within the buffer
    std::copy(lines_[i].begin(), lines_[i].end(), buffer_.begin() + static_cast<std::ptrdiff_t>(at));
    at += lines_[i].size();
  }
  assert(at == size_);
  buffer_[at] = memo::kCtrlZ;
  if (at + 1 < buffer_.size()) buffer_[at + 1] = '\0';   // what lies behind is no text
}

void Memo::Changed() {
  modified_ = true;
  Store();
}

bool Memo::Room(Dialog& dlg, std::size_t more) {
  if (size_ + more + 1 <= buffer_.size()) return true;
  // A paste that does not fit is refused with the bell: a message box would take the rest of
  // the paste as its answers.
  if (pasting_) Bell();
  else dlg.PostError(kErrMemoFull, MemoFullMessage());
  return false;
}

void Memo::InsertLineAt(int at, std::string text) {
  lines_.insert(lines_.begin() + at, std::move(text));
  if (blockBegin_ >= at) ++blockBegin_;
  if (blockEnd_ >= at) ++blockEnd_;
}

void Memo::EraseLineAt(int at) {
  lines_.erase(lines_.begin() + at);
  if (blockBegin_ > at) --blockBegin_;
  if (blockEnd_ >= at) --blockEnd_;
  if (blockEnd_ < blockBegin_) blockBegin_ = blockEnd_ = -1;
}

void Memo::LeaveLine() {
  if ((memoOptions_ & memo::kTrimBlanks) == 0 || ReadOnly()) return;
  std::string& s = lines_[static_cast<std::size_t>(curLine_)];
  const std::size_t keep = s.find_last_not_of(' ') + 1;   // npos + 1 == 0: all blanks
  if (keep == s.size()) return;
  size_ -= s.size() - keep;
  s.resize(keep);
  Changed();
}

void Memo::GoTo(int line, int col) {
  line = std::clamp(line, 0, LineCount() - 1);
  if (line != curLine_) {
    LeaveLine();
    curLine_ = line;
    lineAsFound_ = lines_[static_cast<std::size_t>(line)];
  }
  curCol_ = std::clamp(col, 0, static_cast<int>(lines_[static_cast<std::size_t>(curLine_)].size()));
}

void Memo::WordLeft() {
  const std::string* s = &lines_[static_cast<std::size_t>(curLine_)];
  int c = curCol_;
  if (c == 0) {
    if (curLine_ == 0) return;
    GoTo(curLine_ - 1, 1 << 30);
    return;
  }
  while (c > 0 && (*s)[static_cast<std::size_t>(c - 1)] == ' ') --c;
  while (c > 0 && (*s)[static_cast<std::size_t>(c - 1)] != ' ') --c;
  curCol_ = c;
}

void Memo::WordRight() {
  const std::string& s = lines_[static_cast<std::size_t>(curLine_)];
  const int len = static_cast<int>(s.size());
  int c = curCol_;
  if (c >= len) {
    if (curLine_ + 1 < LineCount()) GoTo(curLine_ + 1, 0);
    return;
  }
  while (c < len && s[static_cast<std::size_t>(c)] != ' ') ++c;
  while (c < len && s[static_cast<std::size_t>(c)] == ' ') ++c;
  curCol_ = c;
}

bool Memo::Move(Command c) {
  const int rows = TextRows(), last = LineCount() - 1;
  const int len = static_cast<int>(lines_[static_cast<std::size_t>(curLine_)].size());
  switch (c) {
    case cmd::kLeft:
      if (curCol_ > 0) --curCol_;
      else if (curLine_ > 0) GoTo(curLine_ - 1, 1 << 30);
      return true;
    case cmd::kRight:
      if (curCol_ < len) ++curCol_;
      else if (curLine_ < last) GoTo(curLine_ + 1, 0);
      return true;
    case cmd::kUp: GoTo(curLine_ - 1, curCol_); return true;
    case cmd::kDown: GoTo(curLine_ + 1, curCol_); return true;
    case cmd::kHome: curCol_ = 0; return true;
    case cmd::kEnd: curCol_ = len; return true;
    case cmd::kPageUp:
      top_ = std::max(0, top_ - rows);
      GoTo(curLine_ - rows, curCol_);
      return true;
    case cmd::kPageDown:
      top_ = std::max(0, std::min(top_ + rows, last - rows + 1));
      GoTo(curLine_ + rows, curCol_);
      return true;
    case cmd::kMemoTextStart: GoTo(0, 0); return true;
    case cmd::kMemoTextEnd: GoTo(last, 1 << 30); return true;
    case cmd::kMemoWindowTop: GoTo(top_, curCol_); return true;
    case cmd::kMemoWindowBottom: GoTo(std::min(top_ + rows - 1, last), curCol_); return true;
    case cmd::kWordLeft: WordLeft(); return true;
    case cmd::kWordRight: WordRight(); return true;
    default: return false;
  }
}

bool Memo::Wrap(Dialog& dlg) {
  std::string& s = lines_[static_cast<std::size_t>(curLine_)];
  if (static_cast<int>(s.size()) <= rightMargin_) return true;
  // The last blank at or before the margin breaks the line; without one, the margin does.
  std::size_t cut = s.rfind(' ', static_cast<std::size_t>(rightMargin_));
  const bool atBlank = cut != std::string::npos && cut > 0;
  if (!atBlank) cut = static_cast<std::size_t>(rightMargin_);
  const std::size_t more = atBlank ? 1 : 2;   // CR LF in, the blank out
  if (!Room(dlg, more)) return false;
  std::string tail = s.substr(atBlank ? cut + 1 : cut);
  s.resize(cut);
  size_ += more;
  InsertLineAt(curLine_ + 1, std::move(tail));
  if (curCol_ > static_cast<int>(cut)) {
    const int into = curCol_ - static_cast<int>(cut) - (atBlank ? 1 : 0);
    curLine_ += 1;
    lineAsFound_ = lines_[static_cast<std::size_t>(curLine_)];
    curCol_ = std::max(0, into);
  }
  return true;
}

bool Memo::TypeChar(Dialog& dlg, char c) {
  std::string& s = lines_[static_cast<std::size_t>(curLine_)];
  const int len = static_cast<int>(s.size());
  const bool grows = (memoOptions_ & memo::kInsert) != 0 || curCol_ >= len;
  if (!grows) {
    s[static_cast<std::size_t>(curCol_++)] = c;
    return true;
  }
  const bool wrapping = (memoOptions_ & memo::kWordWrap) != 0 && len + 1 > rightMargin_;
  if (!wrapping && len + 1 > maxLineLen_) {
    if (pasting_) Bell();
    return false;
  }
  if (!Room(dlg, 1)) return false;
  s.insert(static_cast<std::size_t>(curCol_), 1, c);
  ++curCol_;
  ++size_;
  if (wrapping && !Wrap(dlg)) {
    // No room for the line break: the character goes again, the text stays as it was.
    lines_[static_cast<std::size_t>(curLine_)].erase(static_cast<std::size_t>(--curCol_), 1);
    --size_;
    return false;
  }
  return true;
}

bool Memo::NewLine(Dialog& dlg) {
  const bool insert = (memoOptions_ & memo::kInsert) != 0;
  if (!insert) {
    if (curLine_ + 1 < LineCount()) {
      GoTo(curLine_ + 1, 0);
      return false;
    }
    if (!Room(dlg, 2)) return false;
    size_ += 2;
    InsertLineAt(curLine_ + 1, {});
    GoTo(curLine_ + 1, 0);
    return true;
  }
  std::string& s = lines_[static_cast<std::size_t>(curLine_)];
  std::string indent;
  if ((memoOptions_ & memo::kAutoIndent) != 0) indent.assign(std::min(s.find_first_not_of(' '), s.size()), ' ');
  if (!Room(dlg, 2 + indent.size())) return false;
  std::string tail = indent + s.substr(static_cast<std::size_t>(curCol_));
  s.resize(static_cast<std::size_t>(curCol_));
  size_ += 2 + indent.size();
  InsertLineAt(curLine_ + 1, std::move(tail));
  curLine_ += 1;
  lineAsFound_ = lines_[static_cast<std::size_t>(curLine_)];
  curCol_ = static_cast<int>(indent.size());
  return true;
}

void Memo::Backspace() {
  if (curCol_ > 0) {
    lines_[static_cast<std::size_t>(curLine_)].erase(static_cast<std::size_t>(--curCol_), 1);
    --size_;
    return;
  }
  if (curLine_ == 0) return;
  std::string& prev = lines_[static_cast<std::size_t>(curLine_ - 1)];
  const int at = static_cast<int>(prev.size());
  prev += lines_[static_cast<std::size_t>(curLine_)];
  EraseLineAt(curLine_);
  size_ -= 2;
  curLine_ -= 1;
  lineAsFound_ = lines_[static_cast<std::size_t>(curLine_)];
  curCol_ = at;
}

void Memo::DeleteChar() {
  std::string& s = lines_[static_cast<std::size_t>(curLine_)];
  if (curCol_ < static_cast<int>(s.size())) {
    s.erase(static_cast<std::size_t>(curCol_), 1);
    --size_;
    return;
  }
  if (curLine_ + 1 >= LineCount()) return;
  s += lines_[static_cast<std::size_t>(curLine_ + 1)];
  EraseLineAt(curLine_ + 1);
  size_ -= 2;
}

bool Memo::BlockCommand(Dialog& dlg, Command c) {
  switch (c) {
    case cmd::kMemoBlockBegin:
      blockBegin_ = curLine_;
      if (blockEnd_ < blockBegin_) blockEnd_ = -1;
      blockHidden_ = false;
      return false;
    case cmd::kMemoBlockEnd:
      blockEnd_ = curLine_;
      blockHidden_ = false;
      return false;
    case cmd::kMemoBlockHide:
      blockHidden_ = !blockHidden_;
      return false;
    default:
      break;
  }
  if (!HasBlock() || ReadOnly()) return false;
  const int b = blockBegin_, e = blockEnd_, count = e - b + 1;
  std::size_t bytes = 0;
  for (int i = b; i <= e; ++i) bytes += lines_[static_cast<std::size_t>(i)].size() + 2;
  switch (c) {
    case cmd::kMemoBlockDelete: {
      if (count == LineCount()) {
        lines_.assign(1, std::string());
        size_ = 0;
        blockBegin_ = blockEnd_ = -1;
        curLine_ = curCol_ = 0;
      } else {
        lines_.erase(lines_.begin() + b, lines_.begin() + e + 1);
        size_ -= bytes;
        blockBegin_ = blockEnd_ = -1;
        if (curLine_ > e) curLine_ -= count;
        else if (curLine_ >= b) curLine_ = std::min(b, LineCount() - 1), curCol_ = 0;
      }
      lineAsFound_ = lines_[static_cast<std::size_t>(curLine_)];
      curCol_ = std::min(curCol_, static_cast<int>(lines_[static_cast<std::size_t>(curLine_)].size()));
      return true;
    }
    case cmd::kMemoBlockCopy: {
      if (!Room(dlg, bytes)) return false;
      const std::vector<std::string> copy(lines_.begin() + b, lines_.begin() + e + 1);
      const int at = curLine_;
      lines_.insert(lines_.begin() + at, copy.begin(), copy.end());
      size_ += bytes;
      blockBegin_ = at;
      blockEnd_ = at + count - 1;
      curLine_ = at;
      curCol_ = 0;
      lineAsFound_ = lines_[static_cast<std::size_t>(curLine_)];
      return true;
    }
    case cmd::kMemoBlockMove: {
      if (curLine_ >= b && curLine_ <= e + 1) return false;   // already there
      const std::vector<std::string> moved(lines_.begin() + b, lines_.begin() + e + 1);
      int at = curLine_;
      lines_.erase(lines_.begin() + b, lines_.begin() + e + 1);
      if (at > e) at -= count;
      lines_.insert(lines_.begin() + at, moved.begin(), moved.end());
      blockBegin_ = at;
      blockEnd_ = at + count - 1;
      curLine_ = at;
      curCol_ = 0;
      lineAsFound_ = lines_[static_cast<std::size_t>(curLine_)];
      return true;
    }
    default:
      return false;
  }
}

bool Memo::Edit(Dialog& dlg, Command c, KeyWord key) {
  std::string& s = lines_[static_cast<std::size_t>(curLine_)];
  switch (c) {
    case cmd::kChar: return TypeChar(dlg, key::CharOf(key));
    case cmd::kEnter: return NewLine(dlg);
    case cmd::kBackspace: {
      const bool did = curCol_ > 0 || curLine_ > 0;
      Backspace();
      return did;
    }
    case cmd::kDel: {
      const bool did = curCol_ < static_cast<int>(s.size()) || curLine_ + 1 < LineCount();
      DeleteChar();
      return did;
    }
    case cmd::kMemoTab: {
      const int n = tabSize_ - curCol_ % tabSize_;
      if ((memoOptions_ & memo::kInsert) == 0) {
        curCol_ = std::min(curCol_ + n, static_cast<int>(s.size()));
        return false;
      }
      if (static_cast<int>(s.size()) + n > maxLineLen_) {
        if (pasting_) Bell();
        return false;
      }
      if (!Room(dlg, static_cast<std::size_t>(n))) return false;
      s.insert(static_cast<std::size_t>(curCol_), static_cast<std::size_t>(n), ' ');
      curCol_ += n;
      size_ += static_cast<std::size_t>(n);
      return true;
    }
    case cmd::kMemoDeleteLine:
      if (LineCount() == 1) {
        size_ -= s.size();
        s.clear();
      } else {
        size_ -= s.size() + 2;
        EraseLineAt(curLine_);
        curLine_ = std::min(curLine_, LineCount() - 1);
        lineAsFound_ = lines_[static_cast<std::size_t>(curLine_)];
      }
      curCol_ = 0;
      return true;
    case cmd::kMemoDeleteToEnd:
      size_ -= s.size() - static_cast<std::size_t>(curCol_);
      s.resize(static_cast<std::size_t>(curCol_));
      return true;
    case cmd::kMemoDeleteWord: {
      if (curCol_ >= static_cast<int>(s.size())) {
        DeleteChar();   // at the end: the next line comes up
        return true;
      }
      std::size_t end = static_cast<std::size_t>(curCol_);
      while (end < s.size() && s[end] != ' ') ++end;
      while (end < s.size() && s[end] == ' ') ++end;
      size_ -= end - static_cast<std::size_t>(curCol_);
      s.erase(static_cast<std::size_t>(curCol_), end - static_cast<std::size_t>(curCol_));
      return true;
    }
    case cmd::kMemoRestoreLine: {
      if (s == lineAsFound_) return false;
      if (lineAsFound_.size() > s.size() && !Room(dlg, lineAsFound_.size() - s.size())) return false;
      size_ = size_ - s.size() + lineAsFound_.size();
      s = lineAsFound_;
      curCol_ = std::min(curCol_, static_cast<int>(s.size()));
      return true;
    }
    case cmd::kMemoBlockDelete:
    case cmd::kMemoBlockCopy:
    case cmd::kMemoBlockMove:
      return BlockCommand(dlg, c);
    default:
      return false;
  }
}

Command Memo::SecondKey(KeyWord prefix) {
  for (;;) {
    const InputEvent in = WaitInput();
    if (in.kind == InputKind::kMouseMove || in.kind == InputKind::kMouseRelease) continue;
    if (in.kind != InputKind::kKey) return cmd::kNone;   // a click ends the sequence
    const auto it = twoKeys_.find({prefix, SecondLetter(in.key)});
    return it == twoKeys_.end() ? cmd::kNone : it->second;
  }
}

Offer Memo::Handle(Dialog& dlg, const CommandEvent& ev) {
  Command c = ev.command;
  pasting_ = ev.pasted;
  if (c == cmd::kMemoPrefix) {
    c = SecondKey(ev.key);
    if (c == cmd::kNone) return Offer{true, cmd::kNone};
  }
  bool changed = false;
  switch (c) {
    case cmd::kIns:
      SetMemoOption(memo::kInsert, (memoOptions_ & memo::kInsert) == 0);
      break;
    case cmd::kMemoSwitchWrap:
      SetMemoOption(memo::kWordWrap, (memoOptions_ & memo::kWordWrap) == 0);
      break;
    case cmd::kMemoSwitchIndent:
      SetMemoOption(memo::kAutoIndent, (memoOptions_ & memo::kAutoIndent) == 0);
      break;
    case cmd::kMemoBlockBegin:
    case cmd::kMemoBlockEnd:
    case cmd::kMemoBlockHide:
      BlockCommand(dlg, c);
      break;
    default: {
      if (Move(c)) break;
      const bool edit = c == cmd::kChar || c == cmd::kEnter || c == cmd::kBackspace || c == cmd::kDel ||
                        (c >= cmd::kMemoDeleteLine && c <= cmd::kMemoTab);
      if (!edit) return Offer{};   // not the memo's: the dialog decides
      if (!ReadOnly()) changed = Edit(dlg, c, ev.key);
      else if (ev.pasted) Bell();   // a text read only takes no paste
      else if (c == cmd::kEnter) GoTo(curLine_ + 1, 0);   // reading only: Enter moves on
      break;
    }
  }
  if (changed) Changed();
  Reveal();
  return Offer{true, cmd::kNone};
}

void Memo::Reveal() {
  const int rows = TextRows(), cols = TextCols();
  if (curLine_ < top_) top_ = curLine_;
  if (curLine_ >= top_ + rows) top_ = curLine_ - rows + 1;
  if (curCol_ < left_) left_ = curCol_;
  if (curCol_ >= left_ + cols) left_ = curCol_ - cols + 1;
}

Offer Memo::Click(Dialog&, int row, int col) {
  const int right = col_ + width_ - 1, bottom = row_ + height_ - 1;
  if (framed_ && width_ >= 3 && height_ >= 3) {
    // The scroll bars: an arrow moves the cursor by a line or column, the track by a page.
    if (col == right && row > row_ && row < bottom) {
      const bool arrow = row == row_ + 1 || row == bottom - 1;
      const bool up = row == row_ + 1 || (row != bottom - 1 && row < (row_ + bottom) / 2);
      Move(arrow ? (up ? cmd::kUp : cmd::kDown) : (up ? cmd::kPageUp : cmd::kPageDown));
      Reveal();
      return Offer{true, cmd::kNone};
    }
    if (row == bottom && col > col_ && col < right) {
      const bool arrow = col == col_ + 1 || col == right - 1;
      const bool back = col == col_ + 1 || (col != right - 1 && col < (col_ + right) / 2);
      const int step = arrow ? 1 : TextCols();
      GoTo(curLine_, curCol_ + (back ? -step : step));
      Reveal();
      return Offer{true, cmd::kNone};
    }
  }
  const int off = framed_ ? 1 : 0;
  const int r = row - row_ - off, c = col - col_ - off;
  if (r >= 0 && r < TextRows() && c >= 0 && c < TextCols()) {
    GoTo(top_ + r, left_ + c);
    Reveal();
  }
  return Offer{true, cmd::kNone};
}

bool Memo::CursorAt(int& row, int& col) const {
  const int off = framed_ ? 1 : 0;
  row = row_ + off + curLine_ - top_;
  col = col_ + off + curCol_ - left_;
  return true;
}

bool Memo::OnLeave(Dialog&) {
  LeaveLine();
  return true;
}

void Memo::Draw(Dialog& dlg, bool) const {
  if (InitStatus() != 0) return;
  const int off = framed_ ? 1 : 0, rows = TextRows(), cols = TextCols();
  const std::uint8_t text = Pick(colours_[WinColour::kText]);
  const std::uint8_t block = Pick(colours_[WinColour::kBlock]);
  for (int r = 0; r < rows; ++r) {
    const int line = top_ + r;
    std::string shown;
    if (line < LineCount()) {
      const std::string& s = lines_[static_cast<std::size_t>(line)];
      if (left_ < static_cast<int>(s.size())) shown = s.substr(static_cast<std::size_t>(left_));
    }
    shown.resize(static_cast<std::size_t>(cols), ' ');
    const bool inBlock = HasBlock() && line >= blockBegin_ && line <= blockEnd_ && line < LineCount();
    dlg.Put(row_ + off + r, col_ + off, shown, inBlock ? block : text);
  }
  if (!framed_ || width_ < 3 || height_ < 3) return;
  const std::uint8_t frame = Pick(colours_[WinColour::kFrame]);
  const std::uint8_t bar = Pick(colours_[WinColour::kScrollBar]);
  const std::uint8_t slider = Pick(colours_[WinColour::kSlider]);
  const int bottom = row_ + height_ - 1, right = col_ + width_ - 1;
  const FrameChars& f = kSingleFrame;
  dlg.Put(row_, col_, std::string(1, static_cast<char>(f.tl)) + std::string(width_ - 2, static_cast<char>(f.top)) +
                          std::string(1, static_cast<char>(f.tr)), frame);
  dlg.Put(bottom, col_, std::string(1, static_cast<char>(f.bl)), frame);
  dlg.Put(bottom, right, std::string(1, static_cast<char>(f.br)), frame);
  for (int r = row_ + 1; r < bottom; ++r) dlg.Put(r, col_, std::string(1, static_cast<char>(f.left)), frame);
  // Scroll bars: the cursor's line on the right edge, its column on the bottom edge.
  auto track = [](int n, int pos, int span) { return span <= 0 || n <= 1 ? 0 : pos * (n - 1) / span; };
  if (rows >= 3) {
    dlg.Put(row_ + 1, right, std::string(1, static_cast<char>(30)), bar);
    dlg.Put(bottom - 1, right, std::string(1, static_cast<char>(31)), bar);
    for (int r = row_ + 2; r < bottom - 1; ++r) dlg.Put(r, right, std::string(1, static_cast<char>(176)), bar);
    const int at = track(rows - 2, curLine_, LineCount() - 1);
    dlg.Put(row_ + 2 + at, right, std::string(1, static_cast<char>(178)), slider);
  } else {
    for (int r = row_ + 1; r < bottom; ++r) dlg.Put(r, right, std::string(1, static_cast<char>(f.right)), frame);
  }
  if (cols >= 3) {
    const int longest = std::max(maxLineLen_, curCol_);
    dlg.Put(bottom, col_ + 1,
            std::string(1, static_cast<char>(17)) + std::string(cols - 2, static_cast<char>(176)) +
                std::string(1, static_cast<char>(16)),
            bar);
    dlg.Put(bottom, col_ + 2 + track(cols - 2, curCol_, longest), std::string(1, static_cast<char>(178)), slider);
  } else {
    dlg.Put(bottom, col_ + 1, std::string(cols, static_cast<char>(f.bottom)), frame);
  }
}

}  // namespace lettrium::kit
