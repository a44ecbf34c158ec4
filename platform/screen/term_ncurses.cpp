// platform/screen/term_ncurses.cpp: the terminal back end on ncursesw, and the terminal session.
//
// The only unit that includes ncurses and the terminal's OS headers. See terminal.h for what is
// shown and how the terminal is put back on every exit path.
#include "platform/screen/terminal.h"

#define NCURSES_WIDECHAR 1
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

#include "platform/screen/input_decoder.h"

namespace lettrium::screen {
namespace {

// The one wait after an Escape: the terminal library's, for the rest of a key's sequence or
// the key of an Alt combination (Escape and the key arrive together). When the library hands
// an Escape over alone it has already waited, and what followed it is in its buffer: the
// decoder then only takes what is there, without waiting again.
constexpr int kEscDelayMs = 25;
// Milliseconds to wait for the rest of a sequence or character the decoder holds.
constexpr int kSequenceFollowMs = 30;
// A paste whose end marker does not come within this long of its last byte has ended.
constexpr int kPasteQuietMs = 1000;
// Bells closer together than this ring once (a long refused paste must not flood the terminal).
constexpr std::uint64_t kBellGapMs = 100;

// The mouse reports, and the bracketed paste (the terminal marks a pasted text).
const char kTerminalOn[] = "\033[?1002h\033[?2004h";
const char kMouseOff[] = "\033[?1002l\033[?1000l\033[?1006l";
const char kPasteOn[] = "\033[?2004h";
const char kPasteOff[] = "\033[?2004l";

// ---- What the signal handlers may touch ----------------------------------------------------
// Prepared before the handlers go in; read-only for them, apart from the flags.
struct termios g_savedModes;          // the terminal as we found it
struct termios g_programModes;        // raw mode, for the return from a stop
char g_reset[512];                    // bytes that put the terminal's screen back
std::size_t g_resetLen = 0;
volatile sig_atomic_t g_active = 0;   // a session is open
volatile sig_atomic_t g_terminate = 0;       // the program is asked to end
volatile sig_atomic_t g_userRequest = 0;     // a SIGINT or SIGTERM came while that is pending
volatile sig_atomic_t g_resumed = 0;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_oldStop[std::size(kStopSignals)];
struct sigaction g_oldFatal[std::size(kFatalSignals)];
struct sigaction g_oldTstp, g_oldCont;

void RestoreFromSignal() {
  if (!g_active) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &g_savedModes);
  std::size_t done = 0;
  while (done < g_resetLen) {
    const ssize_t n = write(STDOUT_FILENO, g_reset + done, g_resetLen - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

// The terminal's input reports a hangup or an error: no key will come from it again.
bool TerminalHungUp() {
  struct pollfd in {};
  in.fd = STDIN_FILENO;
  in.events = POLLIN;
  return poll(&in, 1, 0) == 1 && (in.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void OnStopRequest(int sig) {
  g_terminate = 1;
  // A hang-up asks once, however often it comes (the kernel's SIGHUP after a failed read of
  // the lost terminal, a second one to the process group): the program ends by its normal
  // path and closes its files.
  if (sig == SIGHUP) return;
  if (!g_userRequest) {
    g_userRequest = 1;
    return;
  }
  // A second interrupt or terminate request: the program did not end by its normal path in
  // time. Put the terminal back and end by the signal's default action.
  RestoreFromSignal();
  g_active = 0;
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}

void OnFatal(int sig) {
  RestoreFromSignal();
  g_active = 0;
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i)
    if (kFatalSignals[i] == sig) sigaction(sig, &g_oldFatal[i], nullptr);
  raise(sig);
}

void OnTstp(int) {
  const int savedErrno = errno;
  RestoreFromSignal();
  struct sigaction dfl {}, ours {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);   // stops here until SIGCONT
  sigaction(SIGTSTP, &ours, nullptr);
  if (g_active) tcsetattr(STDIN_FILENO, TCSANOW, &g_programModes);
  g_resumed = 1;
  errno = savedErrno;
}

void OnCont(int) { g_resumed = 1; }

void Install(int sig, void (*handler)(int), struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;   // no SA_RESTART: a waiting read returns, and the flag is seen
  sigaction(sig, &sa, old);
}

void InstallHandlers() {
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
    Install(kStopSignals[i], OnStopRequest, &g_oldStop[i]);
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i)
    Install(kFatalSignals[i], OnFatal, &g_oldFatal[i]);
  Install(SIGTSTP, OnTstp, &g_oldTstp);
  Install(SIGCONT, OnCont, &g_oldCont);
}

void RemoveHandlers() {
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
    sigaction(kStopSignals[i], &g_oldStop[i], nullptr);
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i)
    sigaction(kFatalSignals[i], &g_oldFatal[i], nullptr);
  sigaction(SIGTSTP, &g_oldTstp, nullptr);
  sigaction(SIGCONT, &g_oldCont, nullptr);
}

void AppendReset(const char* s) {
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return;
  const std::size_t n = std::strlen(s);
  if (g_resetLen + n > sizeof g_reset) return;
  std::memcpy(g_reset + g_resetLen, s, n);
  g_resetLen += n;
}

std::uint64_t NowMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch()).count());
}

// The adapter's colour numbers in the terminal library's order.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// With eight colours: light grey on black is pair 0, every other pair has a number below 64.
int EightColourPair(int fg, int bg) { return bg * 8 + (fg ^ 7); }

}  // namespace

// ---- The back end ---------------------------------------------------------------------------

class TerminalBackend final : public Backend {
 public:
  TerminalBackend(SCREEN* term, bool utf8) : term_(term), utf8_(utf8), decoder_(utf8) {}
  ~TerminalBackend() override = default;

  void SetUp();
  void Close();
  bool Utf8() const { return utf8_; }

  int DeviceRows() const override { return LINES; }
  int DeviceColumns() const override { return COLS; }
  bool HasColours() const override { return colourMode_ != ColourMode::kNone; }
  bool HasMouse() const override { return mouse_; }
  void Present(const Frame& frame) override;
  Event Poll(int timeoutMs) override;
  void Bell() override;

 private:
  enum class ColourMode : std::uint8_t { kNone, kEight, kSixteen };

  void InitColours();
  void MapKeys();
  void Resume();
  void SendModes();
  void RingRefusals();
  void Style(std::uint8_t attr, attr_t& style, short& pair) const;
  std::optional<Event> DecodeMouse();

  SCREEN* term_;
  bool utf8_;
  InputDecoder decoder_;
  MouseTracker mouseTracker_;
  ColourMode colourMode_ = ColourMode::kNone;
  bool mouse_ = false;
  std::unordered_map<int, std::pair<HostKey, std::uint8_t>> keyMap_;
  std::vector<Cell> last_;     // the frame on the terminal
  int lastRows_ = 0;
  bool forceFull_ = true;
  int lastCursor_ = -1;        // curs_set value last used
  std::uint64_t lastBellMs_ = 0;
  bool rang_ = false;
};

void TerminalBackend::Bell() {
  const std::uint64_t now = NowMs();
  if (rang_ && now - lastBellMs_ < kBellGapMs) return;
  rang_ = true;
  lastBellMs_ = now;
  ::beep();
}

void TerminalBackend::RingRefusals() {
  if (decoder_.TakeRefusals() > 0) Bell();
}

// The terminal modes we ask for with sequences of our own: the mouse reports (when the
// library found a mouse) and the bracketed paste.
void TerminalBackend::SendModes() {
  std::fflush(stdout);
  const char* modes = mouse_ ? kTerminalOn : kPasteOn;
  const std::size_t n = mouse_ ? sizeof kTerminalOn - 1 : sizeof kPasteOn - 1;
  [[maybe_unused]] ssize_t w = write(STDOUT_FILENO, modes, n);
}

void TerminalBackend::SetUp() {
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(kEscDelayMs);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  InitColours();
  MapKeys();
  mouseinterval(0);
  const mmask_t want = BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON2_PRESSED | BUTTON2_RELEASED |
                       BUTTON3_PRESSED | BUTTON3_RELEASED | REPORT_MOUSE_POSITION;
  mouse_ = mousemask(want, nullptr) != 0;
  erase();
  refresh();
  SendModes();
}

void TerminalBackend::InitColours() {
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS > 128) {
    colourMode_ = ColourMode::kSixteen;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg)
        init_pair(static_cast<short>(1 + bg * 16 + fg),
                  static_cast<short>(kCursesColour[fg & 7] + (fg & 8)), kCursesColour[bg]);
  } else if (COLOR_PAIRS >= 64) {
    // 64 pairs fit only with pair 0, the default colours, standing for light grey on black.
    colourMode_ = ColourMode::kEight;
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 8; ++fg)
        if (const int pair = EightColourPair(fg, bg); pair != 0)
          init_pair(static_cast<short>(pair), kCursesColour[fg], kCursesColour[bg]);
  }
}

void TerminalBackend::Style(std::uint8_t attr, attr_t& style, short& pair) const {
  const int fg = Foreground(attr), bg = Background(attr);
  style = Blinks(attr) ? A_BLINK : A_NORMAL;
  pair = 0;
  switch (colourMode_) {
    case ColourMode::kSixteen:
      pair = static_cast<short>(1 + bg * 16 + fg);
      break;
    case ColourMode::kEight:
      pair = static_cast<short>(EightColourPair(fg & 7, bg));
      if (fg & 8) style |= A_BOLD;
      break;
    case ColourMode::kNone:
      // The monochrome adapter's reading of the byte: a background lighter than the
      // foreground is inverse video, 01h underlined, the intensity bit bold.
      if (bg > (fg & 7)) style |= A_REVERSE;
      else if ((attr & 0x77) == 0x01) style |= A_UNDERLINE;
      if (fg & 8) style |= A_BOLD;
      break;
  }
}

void TerminalBackend::MapKeys() {
  struct Named { int code; HostKey key; std::uint8_t mods; };
  const Named named[] = {
      {KEY_UP, HostKey::kUp, 0},          {KEY_DOWN, HostKey::kDown, 0},
      {KEY_LEFT, HostKey::kLeft, 0},      {KEY_RIGHT, HostKey::kRight, 0},
      {KEY_HOME, HostKey::kHome, 0},      {KEY_END, HostKey::kEnd, 0},
      {KEY_PPAGE, HostKey::kPgUp, 0},     {KEY_NPAGE, HostKey::kPgDn, 0},
      {KEY_IC, HostKey::kIns, 0},         {KEY_DC, HostKey::kDel, 0},
      {KEY_A1, HostKey::kHome, 0},        {KEY_C1, HostKey::kEnd, 0},
      {KEY_A3, HostKey::kPgUp, 0},        {KEY_C3, HostKey::kPgDn, 0},
      {KEY_SR, HostKey::kUp, kShift},     {KEY_SF, HostKey::kDown, kShift},
      {KEY_SLEFT, HostKey::kLeft, kShift}, {KEY_SRIGHT, HostKey::kRight, kShift},
      {KEY_SHOME, HostKey::kHome, kShift}, {KEY_SEND, HostKey::kEnd, kShift},
      {KEY_SPREVIOUS, HostKey::kPgUp, kShift}, {KEY_SNEXT, HostKey::kPgDn, kShift},
      {KEY_SIC, HostKey::kIns, kShift},   {KEY_SDC, HostKey::kDel, kShift},
      {KEY_ENTER, HostKey::kEnter, 0},    {KEY_BACKSPACE, HostKey::kBackspace, 0},
      {KEY_BTAB, HostKey::kBackTab, 0},
  };
  for (const Named& n : named) keyMap_[n.code] = {n.key, n.mods};
  // F1..F12, then with Shift, Ctrl, Ctrl+Shift and Alt, as xterm-like descriptions number them.
  const std::uint8_t fMods[5] = {0, kShift, kCtrl, kCtrl | kShift, kAlt};
  for (int group = 0; group < 5; ++group)
    for (int n = 1; n <= 12; ++n)
      keyMap_[KEY_F(group * 12 + n)] = {
          static_cast<HostKey>(static_cast<int>(HostKey::kF1) + n - 1), fMods[group]};
  // The extended names of modified cursor keys: kUP5 is Ctrl-Up, kUP3 Alt-Up, and so on.
  struct Ext { const char* name; HostKey key; };
  const Ext ext[] = {{"kUP", HostKey::kUp},    {"kDN", HostKey::kDown}, {"kLFT", HostKey::kLeft},
                     {"kRIT", HostKey::kRight}, {"kHOM", HostKey::kHome}, {"kEND", HostKey::kEnd},
                     {"kPRV", HostKey::kPgUp},  {"kNXT", HostKey::kPgDn}, {"kIC", HostKey::kIns},
                     {"kDC", HostKey::kDel}};
  const std::pair<int, std::uint8_t> suffixes[] = {
      {2, kShift}, {3, kAlt}, {4, kAlt | kShift}, {5, kCtrl}, {6, kCtrl | kShift}, {7, kCtrl | kAlt}};
  for (const Ext& e : ext) {
    for (const auto& [suffix, mods] : suffixes) {
      char name[16];
      std::snprintf(name, sizeof name, "%s%d", e.name, suffix);
      const char* def = tigetstr(name);
      if (def == nullptr || def == reinterpret_cast<const char*>(-1)) continue;
      const int code = key_defined(def);
      if (code > 0) keyMap_[code] = {e.key, mods};
    }
  }
}

void TerminalBackend::Present(const Frame& frame) {
  const std::size_t size = frame.cells.size();
  if (forceFull_ || frame.rows != lastRows_ || last_.size() != size) {
    erase();   // rows the frame no longer covers go blank
    last_.assign(size, Cell{});
    lastRows_ = frame.rows;
    forceFull_ = false;
    for (std::size_t i = 0; i < size; ++i) last_[i].attr = static_cast<std::uint8_t>(~frame.cells[i].attr);
  }
  const int rows = std::min(frame.rows, LINES);
  const int cols = std::min(kColumns, COLS);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * kColumns + c;
      const Cell cell = frame.cells[i];
      if (cell == last_[i]) continue;
      last_[i] = cell;
      attr_t style;
      short pair;
      Style(cell.attr, style, pair);
      if (utf8_) {
        wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), 0};
        if (cell.ch == 0xFF) text[0] = L' ';
        cchar_t cc;
        setcchar(&cc, text, style, pair, nullptr);
        mvadd_wch(r, c, &cc);
      } else {
        mvaddch(r, c, static_cast<chtype>(static_cast<unsigned char>(Cp437ToAscii(cell.ch))) |
                          style | COLOR_PAIR(pair));
      }
    }
  }
  const int visibility = frame.cursorShape == CursorShape::kHidden ? 0
                         : frame.cursorShape == CursorShape::kBlock ? 2 : 1;
  if (visibility != lastCursor_) {
    if (curs_set(visibility) == ERR && visibility == 2) curs_set(1);
    lastCursor_ = visibility;
  }
  if (frame.cursorRow < LINES && frame.cursorCol < COLS) move(frame.cursorRow, frame.cursorCol);
  refresh();
}

std::optional<Event> TerminalBackend::DecodeMouse() {
  MEVENT m;
  if (getmouse(&m) != OK) return std::nullopt;
  if (m.y < 0 || m.y >= lastRows_ || m.x < 0 || m.x >= kColumns) return std::nullopt;
  struct Bit { mmask_t mask; MouseAction action; std::uint8_t button; };
  const Bit bits[] = {
      {BUTTON1_PRESSED, MouseAction::kPress, kLeftButton},
      {BUTTON1_RELEASED, MouseAction::kRelease, kLeftButton},
      {BUTTON3_PRESSED, MouseAction::kPress, kRightButton},
      {BUTTON3_RELEASED, MouseAction::kRelease, kRightButton},
      {BUTTON2_PRESSED, MouseAction::kPress, kMiddleButton},
      {BUTTON2_RELEASED, MouseAction::kRelease, kMiddleButton},
  };
  const std::uint64_t now = NowMs();
  for (const Bit& b : bits) {
    if (m.bstate & b.mask) {
      if (auto ev = mouseTracker_.Report(b.action, b.button, m.y, m.x, now)) {
        Event e;
        e.kind = EventKind::kMouse;
        e.mouse = *ev;
        return e;
      }
      return std::nullopt;
    }
  }
  if (m.bstate & REPORT_MOUSE_POSITION) {
    if (auto ev = mouseTracker_.Report(MouseAction::kMove, 0, m.y, m.x, now)) {
      Event e;
      e.kind = EventKind::kMouse;
      e.mouse = *ev;
      return e;
    }
  }
  return std::nullopt;   // wheel and what else the terminal reports
}

void TerminalBackend::Resume() {
  // After a stop the terminal was put back; the library sets it up again on the next refresh
  // after an endwin, and repaints the whole screen.
  endwin();
  refresh();
  clearok(curscr, TRUE);
  forceFull_ = true;
  SendModes();
}

Event TerminalBackend::Poll(int timeoutMs) {
  const std::uint64_t start = NowMs();
  auto remaining = [&]() -> int {
    if (timeoutMs < 0) return -1;
    const std::uint64_t spent = NowMs() - start;
    return spent >= static_cast<std::uint64_t>(timeoutMs) ? 0
                                                         : timeoutMs - static_cast<int>(spent);
  };
  auto keyEvent = [this](KeyWord k) {
    Event e;
    e.kind = EventKind::kKey;
    e.key = k;
    e.pasted = decoder_.Pasting();
    return e;
  };
  for (;;) {
    if (g_terminate) {
      Event e;
      e.kind = EventKind::kTerminate;
      return e;
    }
    if (g_resumed) {
      g_resumed = 0;
      Resume();
      Event e;
      e.kind = EventKind::kResize;
      return e;
    }
    const bool pending = decoder_.Pending();
    const int left = remaining();
    const int follow = decoder_.LoneEscape() ? 0
                       : decoder_.Pasting()  ? kPasteQuietMs
                                             : kSequenceFollowMs;
    wtimeout(stdscr, pending ? follow : left);
    errno = 0;
    const int ch = wgetch(stdscr);
    if (ch == ERR) {
      if (errno == EINTR) continue;   // a signal: its flag is looked at above
      // A read that fails on a terminal that has hung up (its pane closed, the hangup signal
      // not delivered): the program is asked to end, as on SIGHUP, instead of asking the lost
      // terminal again and again.
      if (!pending && TerminalHungUp()) {
        g_terminate = 1;
        continue;
      }
      if (pending) {
        const auto k = decoder_.Timeout();
        RingRefusals();
        if (k) return keyEvent(*k);
        continue;
      }
      if (left == 0 || remaining() == 0) return Event{};
      continue;
    }
    if (ch == KEY_RESIZE) {
      forceFull_ = true;
      Event e;
      e.kind = EventKind::kResize;
      return e;
    }
    if (ch == KEY_MOUSE) {
      if (auto e = DecodeMouse()) return *e;
    } else if (ch >= KEY_MIN) {
      const auto it = keyMap_.find(ch);
      if (it != keyMap_.end()) {
        const auto k = decoder_.FeedKey(it->second.first, it->second.second);
        RingRefusals();
        if (k) return keyEvent(*k);
      }
      // A key the table does not know: dropped.
    } else if (ch >= 0 && ch < 256) {
      const auto k = decoder_.FeedByte(static_cast<std::uint8_t>(ch));
      RingRefusals();
      if (k) return keyEvent(*k);
    }
    if (timeoutMs >= 0 && remaining() == 0 && !decoder_.Pending()) return Event{};
  }
}

void TerminalBackend::Close() {
  {
    std::fflush(stdout);
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, kPasteOff, sizeof kPasteOff - 1);
  }
  if (mouse_) {
    std::fflush(stdout);
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, kMouseOff, sizeof kMouseOff - 1);
    mousemask(0, nullptr);
  }
  attrset(A_NORMAL);
  curs_set(1);
  endwin();
  delscreen(term_);
  term_ = nullptr;
}

// ---- The session ----------------------------------------------------------------------------

namespace {
TerminalSession* g_session = nullptr;
bool g_atexitInstalled = false;

void RestoreAtExit() {
  if (g_session != nullptr) g_session->Restore();
}
}  // namespace

std::unique_ptr<TerminalSession> TerminalSession::Open(std::string& error) {
  if (g_session != nullptr) {
    error = "the terminal is already in use";
    return nullptr;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "standard input and output must be a terminal";
    return nullptr;
  }
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) {
    error = "cannot read the size of the terminal";
    return nullptr;
  }
  if (ws.ws_col < kColumns || ws.ws_row < 25) {
    error = "the terminal has " + std::to_string(ws.ws_col) + " columns and " +
            std::to_string(ws.ws_row) + " rows; at least 80 columns and 25 rows are needed";
    return nullptr;
  }
  if (tcgetattr(STDIN_FILENO, &g_savedModes) != 0) {
    error = "cannot read the terminal's modes";
    return nullptr;
  }
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  const bool utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;

  // Our handlers go in first, so that the terminal library leaves these signals to us.
  InstallHandlers();
  SCREEN* term = newterm(nullptr, stdout, stdin);
  if (term == nullptr) {
    RemoveHandlers();
    error = "the terminal type is unknown (TERM)";
    return nullptr;
  }
  set_term(term);

  g_resetLen = 0;
  AppendReset(kMouseOff);
  AppendReset(kPasteOff);
  AppendReset(tigetstr("sgr0"));
  AppendReset(tigetstr("cnorm"));
  AppendReset(tigetstr("rmcup"));
  AppendReset(tigetstr("rmkx"));

  std::unique_ptr<TerminalSession> session(new TerminalSession());
  session->backend_ = std::make_unique<TerminalBackend>(term, utf8);
  session->backend_->SetUp();
  tcgetattr(STDIN_FILENO, &g_programModes);
  session->screen_ = std::make_unique<Screen>(*session->backend_);
  session->previous_ = SetCurrent(session->screen_.get());
  session->open_ = true;
  g_terminate = 0;
  g_userRequest = 0;
  g_resumed = 0;
  g_active = 1;
  g_session = session.get();
  if (!g_atexitInstalled) {
    std::atexit(RestoreAtExit);
    g_atexitInstalled = true;
  }
  return session;
}

TerminalSession::~TerminalSession() { Restore(); }

bool TerminalSession::Utf8() const { return backend_ && backend_->Utf8(); }

void TerminalSession::Restore() {
  if (!open_) return;
  open_ = false;
  g_active = 0;
  if (Current() == screen_.get()) SetCurrent(previous_);
  backend_->Close();
  RemoveHandlers();
  tcsetattr(STDIN_FILENO, TCSANOW, &g_savedModes);
  if (g_session == this) g_session = nullptr;
}

std::unique_ptr<TerminalSession> OpenTerminalOrExit(const char* programName) {
  std::string error;
  auto session = TerminalSession::Open(error);
  if (!session) {
    std::fprintf(stderr, "%s: %s\n", programName, error.c_str());
    std::exit(1);
  }
  return session;
}

}  // namespace lettrium::screen
