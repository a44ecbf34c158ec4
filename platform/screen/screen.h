// platform/screen/screen.h: the text screen, keyboard and mouse as the program sees them.
//
// The screen is a buffer of cells, 80 columns by 25, 28, 43 or 50 rows, each a CP437 character
// and an attribute byte, which the window kit writes directly as it wrote text-screen memory.
// Coordinates here are counted from 0 (row 0 is the top line, column 0 the left one), as the
// BIOS counts them; the kit's 1-based corners convert at its edge.
//
// Attribute byte (as on a colour text adapter):
//   bits 0-3  foreground colour 0..15 (bit 3: intensity)
//   bits 4-6  background colour 0..7
//   bit  7    blink
//
// Keys arrive as BIOS key words: the scan code in the high byte, the character in the low one
// (F1 is 3B00h, Enter 1C0Dh, Alt-C 2E00h, Ctrl-C 2E03h, 'a' 1E61h). See the constants in `keys`.
// Mouse events are reported in cells.
//
// A back end (`Backend`) shows the buffer and produces input events: the terminal back end
// (terminal.h) on a real terminal, the headless one (headless.h) in tests. `Screen` owns the
// buffer, the cursor and the queue of input events, and hands the frame to its back end when
// the program waits for input (or calls `Update`). The program has one active screen
// (`Current`), set by whoever opened it (the terminal session in `main`, a test fixture).
//
// Invariants:
//   (1) Rows() is one of kValidRows; the buffer holds exactly Rows() * kColumns cells.
//   (2) The cursor position lies inside the buffer.
//   (3) The event queue holds at most kMaxQueuedEvents events; older mouse events are dropped
//       first when it is full, so that keys typed ahead are kept.
//
// No threads. A signal handler touches only the back end's own flags (see terminal.h).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lettrium::screen {

constexpr int kColumns = 80;
constexpr std::array<int, 4> kValidRows = {25, 28, 43, 50};
constexpr int kMaxQueuedEvents = 128;

// True for 25, 28, 43 and 50.
bool IsValidRows(int rows);

// ---- Cells and attributes -------------------------------------------------------------------

struct Cell {
  std::uint8_t ch = ' ';      // CP437 character
  std::uint8_t attr = 0x07;   // attribute byte, layout above
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The sixteen colours in the adapter's order.
enum class Colour : std::uint8_t {
  kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4, kMagenta = 5, kBrown = 6,
  kLightGrey = 7, kDarkGrey = 8, kLightBlue = 9, kLightGreen = 10, kLightCyan = 11,
  kLightRed = 12, kLightMagenta = 13, kYellow = 14, kWhite = 15,
};

constexpr std::uint8_t kBlinkBit = 0x80;
constexpr std::uint8_t kNormalAttr = 0x07;   // light grey on black

constexpr std::uint8_t MakeAttr(Colour fg, Colour bg, bool blink = false) {
  return static_cast<std::uint8_t>((static_cast<unsigned>(fg) & 0x0F) |
                                   ((static_cast<unsigned>(bg) & 0x07) << 4) |
                                   (blink ? kBlinkBit : 0));
}
constexpr int Foreground(std::uint8_t attr) { return attr & 0x0F; }
constexpr int Background(std::uint8_t attr) { return (attr >> 4) & 0x07; }
constexpr bool Blinks(std::uint8_t attr) { return (attr & kBlinkBit) != 0; }

// ---- Keys -----------------------------------------------------------------------------------

using KeyWord = std::uint16_t;

constexpr std::uint8_t ScanCode(KeyWord k) { return static_cast<std::uint8_t>(k >> 8); }
constexpr std::uint8_t KeyChar(KeyWord k) { return static_cast<std::uint8_t>(k & 0xFF); }

namespace keys {
constexpr KeyWord kEsc = 0x011B;
constexpr KeyWord kEnter = 0x1C0D;
constexpr KeyWord kCtrlEnter = 0x1C0A;
constexpr KeyWord kBackspace = 0x0E08;
constexpr KeyWord kTab = 0x0F09;
constexpr KeyWord kShiftTab = 0x0F00;
constexpr KeyWord kSpace = 0x3920;

constexpr KeyWord kUp = 0x4800, kDown = 0x5000, kLeft = 0x4B00, kRight = 0x4D00;
constexpr KeyWord kHome = 0x4700, kEnd = 0x4F00, kPgUp = 0x4900, kPgDn = 0x5100;
constexpr KeyWord kIns = 0x5200, kDel = 0x5300;

constexpr KeyWord kCtrlLeft = 0x7300, kCtrlRight = 0x7400;
constexpr KeyWord kCtrlHome = 0x7700, kCtrlEnd = 0x7500;
constexpr KeyWord kCtrlPgUp = 0x8400, kCtrlPgDn = 0x7600;
constexpr KeyWord kCtrlUp = 0x8D00, kCtrlDown = 0x9100;
constexpr KeyWord kCtrlIns = 0x9200, kCtrlDel = 0x9300;
constexpr KeyWord kAltUp = 0x9800, kAltDown = 0xA000, kAltLeft = 0x9B00, kAltRight = 0x9D00;
constexpr KeyWord kCtrlTab = 0x9400;

// A pasted text arrives as typed characters (`Typed`), its line ends as Ctrl-Enter and its
// Tabs as Ctrl-Tab, each event marked `pasted`: a text control takes them as text, and no
// dialog binds them to a command.
constexpr KeyWord kPastedLineEnd = kCtrlEnter;
constexpr KeyWord kPastedTab = kCtrlTab;

// Ctrl-Break as the BIOS stores it. A terminal has no such key (Ctrl-C is the key 2E03h);
// scripts may push it.
constexpr KeyWord kCtrlBreak = 0x0000;

// F1..F12 (n = 1..12) plain, with Shift, with Ctrl, with Alt. n outside 1..12 gives 0.
KeyWord F(int n);
KeyWord ShiftF(int n);
KeyWord CtrlF(int n);
KeyWord AltF(int n);

// Alt with a letter (either case) or digit: Alt-C is 2E00h, Alt-1 7800h. 0 for other characters.
KeyWord Alt(char c);
// Ctrl with a letter (either case): Ctrl-C is 2E03h, Ctrl-Z 2C1Ah. 0 for other characters.
KeyWord Ctrl(char c);
// The key word of a typed CP437 character: US-keyboard scan code for ASCII ('a' 1E61h,
// 'A' 1E41h, '1' 0231h), scan code 0 for characters above 127 (as typed on the numeric pad).
// Control characters give their Ctrl/Enter/Tab/Backspace/Esc key words.
KeyWord ForChar(std::uint8_t cp437);
// The key word of a character typed as a character (a terminal's UTF-8 or Latin-1 text, a
// paste): as ForChar for 20h..7Eh, scan code 0 for every other character, 01h..1Fh included,
// as the BIOS gives a character typed with Alt and the numeric pad. So the character 19h (a
// down arrow) is 0019h, while the key Ctrl-Y is 1519h. 0 gives 0.
KeyWord Typed(std::uint8_t cp437);
// True for a word that carries a character to insert: a character with scan code 0, or a
// printable one (20h..FEh but 7Fh) with a scan code.
constexpr bool IsCharacter(KeyWord k) {
  const std::uint8_t ch = KeyChar(k);
  return ch != 0 && (ScanCode(k) == 0 || (ch >= 0x20 && ch != 0x7F));
}
}  // namespace keys

// ---- Mouse ----------------------------------------------------------------------------------

enum class MouseAction : std::uint8_t {
  kPress,     // a button went down
  kRelease,   // a button went up
  kMove,      // the pointer moved while a button is held (a drag)
};

enum MouseButtonBits : std::uint8_t {   // as the mouse driver reports them
  kLeftButton = 1,
  kRightButton = 2,
  kMiddleButton = 4,
};

struct MouseEvent {
  MouseAction action = MouseAction::kPress;
  std::uint8_t button = kLeftButton;   // the button that changed (kMove: the one held)
  std::uint8_t held = 0;               // buttons down after the event
  bool doubleClick = false;            // a press soon after a press on the same cell
  int row = 0;                         // cell, from 0
  int col = 0;
  friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

// ---- Events ---------------------------------------------------------------------------------

enum class EventKind : std::uint8_t {
  kNone,        // nothing arrived in the time given
  kKey,         // `key` holds the key word
  kMouse,       // `mouse` holds the event
  kResize,      // the device size changed: redraw everything
  kTerminate,   // the program was asked to end (SIGINT, SIGTERM, SIGHUP, or a finished script)
};

struct Event {
  EventKind kind = EventKind::kNone;
  KeyWord key = 0;
  MouseEvent mouse{};
  bool pasted = false;   // a key of a pasted text (the terminal's bracketed paste)
};

// ---- The back end ---------------------------------------------------------------------------

enum class CursorShape : std::uint8_t {
  kHidden,
  kNormal,   // the underline cursor
  kBlock,    // the full block (insert mode)
};

// What the back end is asked to show.
struct Frame {
  int rows = 25;
  std::span<const Cell> cells;   // rows * kColumns, row by row
  int cursorRow = 0;
  int cursorCol = 0;
  CursorShape cursorShape = CursorShape::kNormal;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Rows and columns the device can show now.
  virtual int DeviceRows() const = 0;
  virtual int DeviceColumns() const = 0;
  // False on a device without colours: the program uses monochrome attributes.
  virtual bool HasColours() const = 0;
  virtual bool HasMouse() const = 0;

  // Shows the frame. Only cells that differ from the last frame shown need be sent; after a
  // resize the whole frame is sent.
  virtual void Present(const Frame& frame) = 0;

  // Waits up to timeoutMs (0: do not wait; negative: until something arrives) for one input
  // event. Unknown keys and escape sequences are dropped here, never returned as text.
  virtual Event Poll(int timeoutMs) = 0;

  // Rings the device's bell (the terminal's; a test back end counts the rings).
  virtual void Bell() = 0;
};

// ---- The screen -----------------------------------------------------------------------------

class Screen {
 public:
  // A 25-row screen of blanks in kNormalAttr, the normal cursor at the top left.
  // REQUIRES: backend outlives the screen.
  explicit Screen(Backend& backend);
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  Backend& GetBackend() const { return backend_; }

  // ---- Line modes
  int Rows() const { return rows_; }
  static constexpr int Columns() { return kColumns; }
  // True when rows is a valid line mode and the device has at least that many rows and 80
  // columns. A mode the device cannot show is treated as one the adapter cannot show.
  bool CanShowRows(int rows) const;
  // Switches to the line mode, as the BIOS mode set does: the buffer is cleared to blanks in
  // kNormalAttr, the cursor goes to the top left with the normal shape. Returns false and
  // changes nothing when CanShowRows(rows) is false.
  bool SetRows(int rows);

  // ---- Cells (coordinates from 0; out-of-range writes are clipped, reads give a blank)
  Cell At(int row, int col) const;
  void Put(int row, int col, Cell cell);
  // Writes CP437 text from (row, col) to the right, clipped at the right edge.
  void PutText(int row, int col, std::string_view cp437, std::uint8_t attr);
  // Fills the rectangle (clipped) with the cell.
  void Fill(int row, int col, int height, int width, Cell cell);
  // Whole buffer, row by row (Rows() * kColumns cells).
  std::span<const Cell> Cells() const { return cells_; }
  std::span<Cell> MutableCells() { return cells_; }

  // ---- Cursor
  void SetCursor(int row, int col);     // clipped into the buffer, keeps (2)
  int CursorRow() const { return cursorRow_; }
  int CursorCol() const { return cursorCol_; }
  void SetCursorShape(CursorShape shape) { cursorShape_ = shape; }
  CursorShape GetCursorShape() const { return cursorShape_; }

  // ---- Output
  // Hands the current frame to the back end. Input waits call it; call it before a delay
  // that must show what was drawn (the explode animation).
  void Update();

  // ---- Input
  // True when a key waits (does not wait; mouse events are queued meanwhile).
  bool KeyPressed();
  // Waits for a key and returns it; mouse events arriving meanwhile stay queued in order.
  // While termination is requested, returns kEsc at once.
  KeyWord ReadKey();
  // Drops one waiting key, if any (the "flush a typed-ahead key" of the dialogs).
  void FlushKey();
  // The next event, waiting up to timeoutMs (negative: until one arrives). A resize re-reads
  // the device size (the line mode stays; rows the device cannot show are simply not seen).
  Event NextEvent(int timeoutMs = -1);
  // Puts an event at the front of the queue (the next one NextEvent returns).
  void PushFront(const Event& ev);

  // True once a terminate event has arrived (it stays set).
  bool TerminationRequested() const { return terminate_; }

  // Rings the bell of the back end.
  void Bell() { backend_.Bell(); }

  bool HasColours() const { return backend_.HasColours(); }
  bool HasMouse() const { return backend_.HasMouse(); }

  // Where the mouse was last reported and which buttons are held.
  int MouseRow() const { return mouseRow_; }
  int MouseCol() const { return mouseCol_; }
  std::uint8_t MouseButtons() const { return mouseHeld_; }

 private:
  void Pump(int timeoutMs);      // reads what the back end has into the queue
  void Enqueue(const Event& ev); // keeps (3)

  Backend& backend_;
  int rows_ = 25;
  std::vector<Cell> cells_;
  int cursorRow_ = 0;
  int cursorCol_ = 0;
  CursorShape cursorShape_ = CursorShape::kNormal;
  std::deque<Event> queue_;
  bool terminate_ = false;
  static constexpr int kMaxEscapesAfterTerminate = 100000;
  int escapesAfterTerminate_ = 0;
  int mouseRow_ = 0;
  int mouseCol_ = 0;
  std::uint8_t mouseHeld_ = 0;
};

// The active screen: the one the kit draws on. Null until one is set.
Screen* Current();
// REQUIRES: Current() is not null.
Screen& Video();
// Sets the active screen (null to clear it); returns the previous one.
Screen* SetCurrent(Screen* screen);

// ---- CP437 text -----------------------------------------------------------------------------

// The Unicode code point shown for a CP437 character (0 shows as a blank).
char32_t Cp437ToUnicode(std::uint8_t ch);
// The CP437 character for a code point; false when CP437 has none.
bool UnicodeToCp437(char32_t cp, std::uint8_t& out);
// CP437 text as UTF-8.
std::string Cp437ToUtf8(std::string_view cp437);
// UTF-8 text as CP437 (for tests and literals); characters CP437 lacks become '?'.
std::string Utf8ToCp437(std::string_view utf8);
// The plain-ASCII stand-in for a CP437 character, used where the terminal cannot show
// Unicode: line-drawing characters become '+', '-', '|', '=', shades and blocks '#', ':'
// and the like, accented letters their base letter, other characters '?'.
char Cp437ToAscii(std::uint8_t ch);

}  // namespace lettrium::screen
