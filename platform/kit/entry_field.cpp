// platform/kit/entry_field.cpp: the picture-mask editor of entry fields.
#include "platform/kit/entry_field.h"

#include <algorithm>

#include "platform/kit/dialog.h"
#include "platform/kit/text_search.h"

namespace lettrium::kit {

// Edits a value through a picture in which mask characters mark the cells that can be typed in and
// all others are literals. OnEnter loads the value into text_, Handle changes it, Draw shows it,
// and OnLeave validates it before FromText stores it. text_ is as long as the picture, so one
// index serves both. end_ counts the cells in use, typed blanks included, and the cursor may stand
// one past the last cell.
EntryField::EntryField(int row, int col, int width, int length, std::string_view picture)
    : Control(row, col, width) {
  length = std::max(length, 1);
  // A single picture character is repeated: '9' with length 4 gives "9999". A longer picture sets
  // the field's length itself and the length argument is not used.
  if (picture.size() == 1) picture_.assign(static_cast<std::size_t>(length), picture[0]);
  else if (picture.empty()) picture_.assign(static_cast<std::size_t>(length), 'X');
  else picture_ = picture;
  if (width_ <= 0) width_ = static_cast<int>(picture_.size());
  text_ = Merge("");
}

bool EntryField::IsMaskChar(char p) const {
  return p == 'X' || p == '!' || p == '9' || p == '#' || p == 'A' || p == 'L';
}

// May change c: '!' and 'L' turn it to upper case, so the caller must store c as it is after the
// call. Codes from 80h up count as letters for 'A'.
bool EntryField::Fits(char p, char& c) const {
  const unsigned char u = static_cast<unsigned char>(c);
  const bool letter = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0x80;
  switch (p) {
    case 'X': return u != 0;   // every character, 01h..1Fh included
    case '!': c = UpcaseChar(c); return u != 0;
    case '9': return c >= '0' && c <= '9';
    case '#': return (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '+' || c == '.';
    case 'A': return letter;
    case 'L': c = UpcaseChar(c); return c == 'Y' || c == 'N';
    default: return false;
  }
}

FieldCheck EntryField::Validate(const std::string&) const { return FieldCheck{}; }

// Spreads text over the mask cells only: "1234" in "99/99" gives "12/34", and "12" gives "12/"
// with two blanks. Characters beyond the last mask cell are dropped.
std::string EntryField::Merge(std::string_view text) const {
  std::string out(picture_);
  std::size_t k = 0;
  for (std::size_t i = 0; i < picture_.size(); ++i) {
    if (!IsMaskChar(picture_[i])) continue;
    out[i] = k < text.size() ? text[k++] : ' ';
  }
  return out;
}

std::string EntryField::Strip(std::string_view text) const {
  std::string out;
  for (std::size_t i = 0; i < picture_.size() && i < text.size(); ++i)
    if (IsMaskChar(picture_[i])) out += text[i];
  return out;
}

// Takes text laid out cell by cell, unlike Merge: a character standing on a literal's cell is
// replaced by the literal, so "12-34" in "99/99" becomes "12/34".
void EntryField::SetEditText(std::string_view text) {
  std::string t(text.substr(0, picture_.size()));
  end_ = static_cast<int>(t.size());
  t.resize(picture_.size(), ' ');
  for (std::size_t i = 0; i < picture_.size(); ++i)
    if (!IsMaskChar(picture_[i])) t[i] = picture_[i];
  text_ = t;
}

int EntryField::NextPos(int from) const {
  for (int i = std::max(from, 0); i < Length(); ++i)
    if (IsMaskChar(picture_[i])) return i;
  return -1;
}

int EntryField::PrevPos(int from) const {
  for (int i = std::min(from, Length() - 1); i >= 0; --i)
    if (IsMaskChar(picture_[i])) return i;
  return -1;
}

bool EntryField::HasLiterals() const {
  return std::any_of(picture_.begin(), picture_.end(), [this](char p) { return !IsMaskChar(p); });
}

// With literals the cell is only blanked, since closing the gap would pull characters across them.
// Without them, "ABCD" at 1 becomes "ACD" and a blank, which keeps the length.
void EntryField::ShiftLeft(int at) {
  if (HasLiterals()) {
    text_[at] = ' ';
    return;
  }
  text_.erase(static_cast<std::size_t>(at), 1);
  text_ += ' ';
  if (at < end_) --end_;
}

bool EntryField::ShiftRight(int at) {
  // With literals the mask positions do not move: the character is overwritten.
  if (HasLiterals()) return true;
  // The last cell must be blank because it is dropped to make room for the gap.
  if (text_.back() != ' ') return false;   // full: nothing may fall off the end
  text_.pop_back();
  text_.insert(static_cast<std::size_t>(at), 1, ' ');
  // Only a gap inside the text lengthens it here; for a character typed at the end, Handle moves
  // end_ itself.
  if (at < end_) end_ = std::min(end_ + 1, Length());
  return true;
}

void EntryField::OnEnter(Dialog&) {
  SetEditText(ToText());
  // Must follow SetEditText, which counts the padding from ToText as text; this brings end_ back
  // to the value's own length.
  end_ = std::min(ValueLength(), Length());
  cursor_ = std::max(NextPos(0), 0);
  scroll_ = 0;
  fresh_ = true;
  insert_ = Has(opt::kInsert);
}

// A refused value returns false with text_ and the stored value untouched, so the user can go on
// editing. Without trimming, the text is cut at end_: "AB" and one typed blank store three
// characters, not the padding. A picture with literals passes all its cells.
bool EntryField::OnLeave(Dialog& dlg) {
  const FieldCheck check = Validate(text_);
  if (check.code != 0) {
    dlg.PostError(check.code, check.message);
    return false;
  }
  // Without the trim option the text keeps the blanks typed at its end, and only those.
  FromText(Has(opt::kTrimBlanks) || HasLiterals() ? text_ : text_.substr(0, static_cast<std::size_t>(end_)));
  return true;
}

Offer EntryField::Handle(Dialog&, const CommandEvent& ev) {
  const bool wasFresh = fresh_;
  // Any command the field handles ends the fresh state, so moving the cursor first keeps the old
  // text when typing starts. The default case puts the flag back for commands the field does not
  // take.
  fresh_ = false;
  switch (ev.command) {
    case cmd::kChar: {
      char c = key::CharOf(ev.key);
      if (cursor_ >= Length() || !IsMaskChar(picture_[cursor_])) return Offer{true, cmd::kNone};
      if (!Fits(picture_[cursor_], c)) return Offer{true, cmd::kNone};
      // Comes after the Fits check, so a refused character does not wipe the text, and before
      // ShiftRight, so a full field can still be typed over.
      if (wasFresh && Has(opt::kClearFirst)) {
        text_ = Merge("");
        cursor_ = std::max(NextPos(0), 0);
        end_ = 0;
      }
      if (insert_ && !ShiftRight(cursor_)) return Offer{true, cmd::kNone};   // full: nothing falls off
      text_[cursor_] = c;
      end_ = std::max(end_, cursor_ + 1);
      // Steps over literals: in "99/99" a digit typed at 1 moves the cursor to 3.
      const int next = NextPos(cursor_ + 1);
      if (next >= 0) {
        cursor_ = next;
      } else {
        cursor_ = Length();   // after the last position: a further character is refused
        if (Has(opt::kAutoAdvance)) return Offer{true, cmd::kNone};
      }
      return Offer{true, cmd::kNone};
    }
    case cmd::kLeft: {
      const int p = PrevPos(cursor_ - 1);
      if (p >= 0) cursor_ = p;
      return Offer{true, cmd::kNone};
    }
    case cmd::kRight: {
      const int p = NextPos(cursor_ + 1);
      cursor_ = p >= 0 ? p : Length();   // past the last position: after the text
      return Offer{true, cmd::kNone};
    }
    case cmd::kHome:
      cursor_ = std::max(NextPos(0), 0);
      return Offer{true, cmd::kNone};
    case cmd::kEnd: {
      // Looks for the last cell that is not blank, not for end_, so End goes in front of blanks
      // typed at the end.
      int last = -1;
      for (int i = 0; i < Length(); ++i)
        if (IsMaskChar(picture_[i]) && text_[i] != ' ') last = i;
      const int p = last < 0 ? NextPos(0) : NextPos(last + 1);
      cursor_ = p >= 0 ? p : Length();
      return Offer{true, cmd::kNone};
    }
    case cmd::kBackspace: {
      // Steps back over literals, and also works from the place after the last cell because
      // PrevPos limits its start.
      const int p = PrevPos(cursor_ - 1);
      if (p < 0) return Offer{true, cmd::kNone};
      cursor_ = p;
      ShiftLeft(p);
      return Offer{true, cmd::kNone};
    }
    case cmd::kDel:
      if (cursor_ < Length() && IsMaskChar(picture_[cursor_])) ShiftLeft(cursor_);
      return Offer{true, cmd::kNone};
    case cmd::kClearField:
      text_ = Merge("");
      cursor_ = std::max(NextPos(0), 0);
      end_ = 0;
      return Offer{true, cmd::kNone};
    case cmd::kIns:
      insert_ = !insert_;
      return Offer{true, cmd::kNone};
    case cmd::kWordLeft: {
      // Skips blanks to the left, then goes to the start of the word: in "AB CD", 5 goes to 3 and
      // 3 goes to 0.
      int p = cursor_ - 1;
      while (p > 0 && text_[p] == ' ') --p;
      while (p > 0 && text_[p - 1] != ' ') --p;
      cursor_ = std::max(NextPos(std::max(p, 0)), 0);
      return Offer{true, cmd::kNone};
    }
    case cmd::kWordRight: {
      // Leaves the current word, then skips the blanks after it: in "AB CD", 0 goes to 3. With no
      // mask cell from there on, the cursor goes after the text.
      int p = cursor_;
      while (p < Length() && text_[p] != ' ') ++p;
      while (p < Length() && text_[p] == ' ') ++p;
      const int n = NextPos(p);
      cursor_ = n >= 0 ? n : Length();
      return Offer{true, cmd::kNone};
    }
    default:
      fresh_ = wasFresh;
      return Offer{};
  }
}

void EntryField::Draw(Dialog& dlg, bool current) const {
  const WindowColours& c = dlg.Colours();
  const WinColour look = Has(opt::kProtected) ? WinColour::kProField : current ? WinColour::kSelField : WinColour::kField;
  // Only the current field shows its edit text; the others show the stored value, so a change made
  // to it elsewhere appears at the next draw.
  const std::string shown = current ? text_ : ToText();
  if (!current) scroll_ = 0;
  if (current) {
    if (cursor_ < scroll_) scroll_ = cursor_;
    // Scrolls just enough to show the cursor: with width 5 and cursor 7 the first cell shown is 3.
    if (cursor_ >= scroll_ + width_) scroll_ = cursor_ - width_ + 1;
    // After the last position of a full field the cursor stands on the last cell: the text
    // does not scroll for it (only a field longer than its width scrolls).
    scroll_ = std::min(scroll_, std::max(0, Length() - width_));
  }
  // The start is limited to the text's size because substr throws beyond it.
  std::string cells = shown.substr(std::min<std::size_t>(static_cast<std::size_t>(scroll_), shown.size()),
                                   static_cast<std::size_t>(width_));
  cells.resize(static_cast<std::size_t>(width_), ' ');
  dlg.Put(row_, col_, cells, Pick(c[look]));
}

bool EntryField::CursorAt(int& row, int& col) const {
  row = row_;
  // With 5 cells, width 5 and the cursor after the last one, this gives offset 4, the last cell.
  col = col_ + std::min(cursor_ - scroll_, width_ - 1);
  return true;
}

StringField::StringField(int row, int col, int width, int length, std::string_view picture, std::string& value)
    : EntryField(row, col, width, length, picture), value_(value) {}

int StringField::ValueLength() const { return static_cast<int>(value_.size()); }

std::string StringField::ToText() const {
  // Cut and padded to the picture's size, because the editor and Draw index it cell by cell.
  std::string t = value_.substr(0, Picture().size());
  t.resize(Picture().size(), ' ');
  return t;
}

void StringField::FromText(const std::string& text) {
  std::string v = text;
  // A value of blanks only becomes empty. Without the option the text is stored as OnLeave cut it.
  if (Has(opt::kTrimBlanks)) {
    while (!v.empty() && v.back() == ' ') v.pop_back();
  }
  value_ = v;
}

}  // namespace lettrium::kit
