// platform/screen/headless.cpp: the scripted back end for tests.
#include "platform/screen/headless.h"

#include <cstdio>
#include <cstdlib>

#include "platform/screen/input_decoder.h"

namespace lettrium::screen {

HeadlessBackend::HeadlessBackend(int deviceRows, int deviceColumns, bool colours, bool mouse)
    : deviceRows_(deviceRows),
      deviceColumns_(deviceColumns),
      colours_(colours),
      mouse_(mouse),
      frame_(25 * kColumns) {}

void HeadlessBackend::PushKey(KeyWord key) {
  Scripted s;
  s.event.kind = EventKind::kKey;
  s.event.key = key;
  script_.push_back(s);
}

void HeadlessBackend::PushKeys(std::initializer_list<KeyWord> keys) {
  for (KeyWord k : keys) PushKey(k);
}

void HeadlessBackend::PushText(std::string_view cp437) {
  for (char c : cp437) PushKey(keys::ForChar(static_cast<std::uint8_t>(c)));
}

// Each byte gives at most one entry: a key, a refusal's bells, or both. A byte that only extends a
// sequence adds nothing.
void HeadlessBackend::PushInput(std::string_view bytes) {
  InputDecoder decoder(/*utf8=*/true);
  auto take = [&](std::optional<KeyWord> k) {
    Scripted s;
    s.bells = decoder.TakeRefusals();
    if (k) {
      s.event.kind = EventKind::kKey;
      s.event.key = *k;
      s.event.pasted = decoder.Pasting();
    }
    // An entry with bells alone keeps its default event; Poll rings the bells when it hands the
    // entry out.
    if (k || s.bells > 0) script_.push_back(s);
  };
  for (char c : bytes) take(decoder.FeedByte(static_cast<std::uint8_t>(c)));
  // The pause settles what the decoder still holds: a final lone Escape becomes the Esc key, and a
  // paste without its end is closed.
  take(decoder.Timeout());
}

void HeadlessBackend::PushMouse(const MouseEvent& ev) {
  Scripted s;
  s.event.kind = EventKind::kMouse;
  s.event.mouse = ev;
  script_.push_back(s);
}

void HeadlessBackend::PushClick(int row, int col) {
  MouseEvent ev;
  ev.row = row;
  ev.col = col;
  ev.action = MouseAction::kPress;
  ev.button = kLeftButton;
  ev.held = kLeftButton;
  PushMouse(ev);
  ev.action = MouseAction::kRelease;
  // The held buttons are those after the action, so the release reports none.
  ev.held = 0;
  PushMouse(ev);
}

void HeadlessBackend::PushResize(int rows, int columns) {
  Scripted s;
  s.event.kind = EventKind::kResize;
  s.resizeRows = rows;
  s.resizeColumns = columns;
  script_.push_back(s);
}

void HeadlessBackend::PushTerminate() {
  Scripted s;
  s.event.kind = EventKind::kTerminate;
  script_.push_back(s);
}

void HeadlessBackend::Present(const Frame& frame) {
  ++presents_;
  changed_ = 0;
  // A change of size replaces the whole picture and counts every cell as changed, even those that
  // look the same.
  const bool sameSize = frame.rows == frameRows_ && frame_.size() == frame.cells.size();
  if (!sameSize) {
    frameRows_ = frame.rows;
    frame_.assign(frame.cells.begin(), frame.cells.end());
    changed_ = static_cast<int>(frame_.size());
  } else {
    for (std::size_t i = 0; i < frame_.size(); ++i) {
      if (frame_[i] != frame.cells[i]) {
        frame_[i] = frame.cells[i];
        ++changed_;
      }
    }
  }
  cursorRow_ = frame.cursorRow;
  cursorCol_ = frame.cursorCol;
  cursorShape_ = frame.cursorShape;
  // Runs last, so the hook sees the new cells, cursor and counts.
  if (presentHook_) presentHook_(*this);
}

Event HeadlessBackend::Poll(int timeoutMs) {
  // A zero timeout is a mere look at the queue and does not run the idle hook.
  if (script_.empty() && timeoutMs != 0 && idle_) idle_(*this);
  if (script_.empty()) {
    // A blocking wait ends at once. Other empty polls are counted, and the one that reaches
    // kStarvedPolls gets the terminate event; the count then starts over, as it does after any
    // scripted entry.
    if (timeoutMs < 0 || ++emptyPolls_ >= kStarvedPolls) {
      starved_ = true;
      emptyPolls_ = 0;
      Event ev;
      ev.kind = EventKind::kTerminate;
      return ev;
    }
    return Event{};
  }
  emptyPolls_ = 0;
  // Copied, because pop_front destroys the entry.
  const Scripted s = script_.front();
  script_.pop_front();
  bells_ += s.bells;
  // The device size changes only now, so the program never sees the new size before its resize
  // event is handed out.
  if (s.event.kind == EventKind::kResize) {
    deviceRows_ = s.resizeRows;
    deviceColumns_ = s.resizeColumns;
  }
  return s.event;
}

Cell HeadlessBackend::CellAt(int row, int col) const {
  if (row < 0 || row >= frameRows_ || col < 0 || col >= kColumns) return Cell{};
  return frame_[static_cast<std::size_t>(row) * kColumns + col];
}

std::string HeadlessBackend::RowText(int row) const {
  std::string cp437;
  for (int c = 0; c < kColumns; ++c) cp437 += static_cast<char>(CellAt(row, c).ch);
  // Blanks are trimmed after the conversion; a space is a single byte in UTF-8, so no character is
  // split.
  std::string text = Cp437ToUtf8(cp437);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string HeadlessBackend::Text() const {
  std::string all;
  for (int r = 0; r < frameRows_; ++r) all += RowText(r) + '\n';
  return all;
}

// Searches row by row in trimmed text: a match cannot span two rows or include a row's trailing
// blanks.
bool HeadlessBackend::Contains(std::string_view utf8) const {
  for (int r = 0; r < frameRows_; ++r)
    if (RowText(r).find(utf8) != std::string::npos) return true;
  return false;
}

}  // namespace lettrium::screen
