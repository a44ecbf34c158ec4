// platform/screen/screen.cpp: the cell buffer, the cursor and the event queue.
#include "platform/screen/screen.h"

#include "platform/rtl/run_error.h"

#include <algorithm>
#include <cassert>

namespace lettrium::screen {

bool IsValidRows(int rows) {
  return std::find(kValidRows.begin(), kValidRows.end(), rows) != kValidRows.end();
}

// Starts at 25 rows without asking the device; the 25 * 80 = 2000 blanks match the default of
// rows_, which is what first makes (1) hold.
Screen::Screen(Backend& backend) : backend_(backend), cells_(25 * kColumns) {}

// The device size is asked for on each call, so the answer for the same rows may change after a
// resize.
bool Screen::CanShowRows(int rows) const {
  return IsValidRows(rows) && backend_.DeviceRows() >= rows &&
         backend_.DeviceColumns() >= kColumns;
}

bool Screen::SetRows(int rows) {
  if (!CanShowRows(rows)) return false;
  rows_ = rows;
  // Changed together with rows_, or (1) would break: 43 rows need 3440 cells. The assignment may
  // reallocate, so spans taken earlier from Cells() or MutableCells() must not be used afterwards.
  cells_.assign(static_cast<std::size_t>(rows) * kColumns, Cell{});
  cursorRow_ = 0;
  cursorCol_ = 0;
  cursorShape_ = CursorShape::kNormal;
  return true;
}

Cell Screen::At(int row, int col) const {
  if (row < 0 || row >= rows_ || col < 0 || col >= kColumns) return Cell{};
  return cells_[static_cast<std::size_t>(row) * kColumns + col];
}

void Screen::Put(int row, int col, Cell cell) {
  if (row < 0 || row >= rows_ || col < 0 || col >= kColumns) return;
  cells_[static_cast<std::size_t>(row) * kColumns + col] = cell;
}

// Only the right edge ends the loop. Characters left of column 0 are skipped one by one by Put, so
// "ABC" at column -2 shows just the C, in column 0.
void Screen::PutText(int row, int col, std::string_view cp437, std::uint8_t attr) {
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    const int c = col + static_cast<int>(i);
    if (c >= kColumns) break;
    Put(row, c, Cell{static_cast<std::uint8_t>(cp437[i]), attr});
  }
}

void Screen::Fill(int row, int col, int height, int width, Cell cell) {
  // The end is computed from the unclipped start, so a rectangle partly above the screen loses its
  // hidden part: row -1 with height 3 fills rows 0 and 1. A zero or negative size leaves the loops
  // empty.
  const int r0 = std::max(row, 0), r1 = std::min(row + height, rows_);
  const int c0 = std::max(col, 0), c1 = std::min(col + width, kColumns);
  for (int r = r0; r < r1; ++r)
    for (int c = c0; c < c1; ++c) cells_[static_cast<std::size_t>(r) * kColumns + c] = cell;
}

void Screen::SetCursor(int row, int col) {
  cursorRow_ = std::clamp(row, 0, rows_ - 1);
  cursorCol_ = std::clamp(col, 0, kColumns - 1);
}

void Screen::Update() {
  assert(cells_.size() == static_cast<std::size_t>(rows_) * kColumns);   // (1)
  Frame frame;
  frame.rows = rows_;
  // A view of the live buffer, not a copy: later writes to the cells show through it.
  frame.cells = cells_;
  frame.cursorRow = cursorRow_;
  frame.cursorCol = cursorCol_;
  frame.cursorShape = cursorShape_;
  backend_.Present(frame);
}

void Screen::Enqueue(const Event& ev) {
  if (ev.kind == EventKind::kNone) return;
  // Recorded before the room check below, so that the request is kept even when a full queue drops
  // the event itself.
  if (ev.kind == EventKind::kTerminate) terminate_ = true;
  if (ev.kind == EventKind::kMouse) {
    // Follows the newest report received, which may be ahead of the mouse events the program has
    // taken from the queue.
    mouseRow_ = ev.mouse.row;
    mouseCol_ = ev.mouse.col;
    mouseHeld_ = ev.mouse.held;
  }
  if (queue_.size() >= static_cast<std::size_t>(kMaxQueuedEvents)) {
    // Keeps (3): the oldest mouse event goes first; with none, the new event is dropped.
    auto it = std::find_if(queue_.begin(), queue_.end(),
                           [](const Event& e) { return e.kind == EventKind::kMouse; });
    if (it == queue_.end()) return;
    queue_.erase(it);
  }
  queue_.push_back(ev);
}

// Draws first, so that the user sees the current screen while the program waits. Only the first
// poll may wait; its event goes through Enqueue even when the queue is full, so a key can still
// push out an old mouse event.
void Screen::Pump(int timeoutMs) {
  Update();
  Enqueue(backend_.Poll(timeoutMs));
  // Take whatever else is already there, without waiting, while the queue has room: what
  // does not fit stays with the back end (a long paste) instead of being dropped.
  while (queue_.size() < static_cast<std::size_t>(kMaxQueuedEvents)) {
    const Event ev = backend_.Poll(0);
    if (ev.kind == EventKind::kNone) break;
    Enqueue(ev);
  }
}

bool Screen::KeyPressed() {
  auto hasKey = [this] {
    return std::any_of(queue_.begin(), queue_.end(),
                       [](const Event& e) { return e.kind == EventKind::kKey; });
  };
  // A key already queued answers without a Pump, hence without redrawing. A terminate request does
  // not count as a key here.
  if (hasKey()) return true;
  Pump(0);
  return hasKey();
}

// Takes the first key from wherever it stands in the queue and leaves the other events in their
// order.
KeyWord Screen::ReadKey() {
  for (;;) {
    auto it = std::find_if(queue_.begin(), queue_.end(),
                           [](const Event& e) { return e.kind == EventKind::kKey; });
    if (it != queue_.end()) {
      const KeyWord k = it->key;
      queue_.erase(it);
      return k;
    }
    // Tested only after the search, so keys typed before the request are still delivered ahead of
    // the Escapes.
    if (terminate_) {
      // Every read after the request answers Escape, which ends each window and dialog in
      // turn. A program that keeps reading long after that has a loop that Escape does not
      // end: it is stopped through the exit chain rather than left running on nothing.
      if (++escapesAfterTerminate_ > kMaxEscapesAfterTerminate) rtl::Halt(1);
      return keys::kEsc;
    }
    // What arrives may be a mouse or resize event, so the loop searches again.
    Pump(-1);
  }
}

void Screen::FlushKey() {
  // Also guarantees that the search below finds a key; erasing end() would be undefined.
  if (!KeyPressed()) return;
  auto it = std::find_if(queue_.begin(), queue_.end(),
                         [](const Event& e) { return e.kind == EventKind::kKey; });
  queue_.erase(it);
}

Event Screen::NextEvent(int timeoutMs) {
  // Pumps only when nothing is queued, so the screen is not redrawn while events are being worked
  // off.
  if (queue_.empty()) Pump(timeoutMs);
  if (queue_.empty()) return Event{};
  const Event ev = queue_.front();
  queue_.pop_front();
  return ev;
}

// Bypasses Enqueue: the termination flag and mouse state stay as they are, and a full queue loses
// its last event, whatever its kind.
void Screen::PushFront(const Event& ev) {
  if (ev.kind == EventKind::kNone) return;
  queue_.push_front(ev);
  if (queue_.size() > static_cast<std::size_t>(kMaxQueuedEvents)) queue_.pop_back();
}

namespace {
Screen* g_current = nullptr;
}

Screen* Current() { return g_current; }

Screen& Video() {
  assert(g_current != nullptr);
  return *g_current;
}

// The caller keeps ownership of both screens and can restore the returned one later.
Screen* SetCurrent(Screen* screen) {
  Screen* old = g_current;
  g_current = screen;
  return old;
}

// ---- Key words ------------------------------------------------------------------------------

namespace keys {
namespace {
// US-keyboard scan codes of the ASCII characters 20h..7Eh.
constexpr std::uint8_t kAsciiScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,   //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,   // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,   // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,   // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,   // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,   // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,   // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,   // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,   // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,   // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,   // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,         // xyz{|}~
};

KeyWord Word(int scan, int ch) { return static_cast<KeyWord>((scan << 8) | ch); }

// 0 can mean "not a letter" because the table holds no zero. Example: 'c' becomes 'C' (43h), index
// 35, scan code 2Eh.
int LetterScan(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c < 'A' || c > 'Z') return 0;
  return kAsciiScan[c - 0x20];
}
}  // namespace

KeyWord F(int n) {
  if (n >= 1 && n <= 10) return Word(0x3A + n, 0);
  // F11 and F12 do not continue the first range: F10 is 44h, F11 85h.
  if (n == 11 || n == 12) return Word(0x85 + n - 11, 0);
  return 0;
}
KeyWord ShiftF(int n) {
  if (n >= 1 && n <= 10) return Word(0x53 + n, 0);
  if (n == 11 || n == 12) return Word(0x87 + n - 11, 0);
  return 0;
}
KeyWord CtrlF(int n) {
  if (n >= 1 && n <= 10) return Word(0x5D + n, 0);
  if (n == 11 || n == 12) return Word(0x89 + n - 11, 0);
  return 0;
}
KeyWord AltF(int n) {
  if (n >= 1 && n <= 10) return Word(0x67 + n, 0);
  if (n == 11 || n == 12) return Word(0x8B + n - 11, 0);
  return 0;
}

KeyWord Alt(char c) {
  if (c >= '1' && c <= '9') return Word(0x78 + (c - '1'), 0);
  // Zero comes after nine, as on the keyboard's digit row: '9' gives 80h, '0' 81h.
  if (c == '0') return Word(0x81, 0);
  const int scan = LetterScan(c);
  return scan ? Word(scan, 0) : 0;
}

KeyWord Ctrl(char c) {
  const int scan = LetterScan(c);
  if (!scan) return 0;
  // LetterScan has already ruled out everything but letters, so this test is enough to tell the
  // case.
  const int upper = (c >= 'a') ? c - 'a' + 'A' : c;
  return Word(scan, upper - 'A' + 1);
}

KeyWord ForChar(std::uint8_t ch) {
  // Must come before the range test below: 08h would otherwise become Ctrl-H (2308h) instead of
  // Backspace (0E08h).
  switch (ch) {
    case 0x08: return kBackspace;
    case 0x09: return kTab;
    case 0x0A: return kCtrlEnter;
    case 0x0D: return kEnter;
    case 0x1B: return kEsc;
    case 0x1C: return 0x2B1C;   // Ctrl-backslash
    case 0x1D: return 0x1B1D;   // Ctrl-]
    case 0x1E: return 0x071E;   // Ctrl-^
    case 0x1F: return 0x0C1F;   // Ctrl-_
    default: break;
  }
  if (ch >= 1 && ch <= 26) return Ctrl(static_cast<char>('A' + ch - 1));
  if (ch >= 0x20 && ch <= 0x7E) return Word(kAsciiScan[ch - 0x20], ch);
  // Reached by 0, 7Fh and everything from 80h up: E9h gives 00E9h.
  return Word(0, ch);
}

// Unlike ForChar it has no control-key cases, so 1Bh gives 001Bh and not kEsc (011Bh).
KeyWord Typed(std::uint8_t ch) {
  if (ch >= 0x20 && ch <= 0x7E) return Word(kAsciiScan[ch - 0x20], ch);
  return Word(0, ch);
}
}  // namespace keys

}  // namespace lettrium::screen
