// platform/kit/raw_window.h: a framed window that saves and restores what it covers.
//
// Coordinates: the window is placed by its client corners (screen columns and rows from 1);
// a framed window's frame lies one column and one row outside them. "Frame coordinates"
// count from the frame's top-left corner as (1, 1), so the client's first cell is (2, 2) of
// a framed window; client coordinates count from the client's top-left cell as (1, 1).
//
// The window keeps its own picture of every cell it owns (frame and client), so it can be
// drawn again after a move. Drawn the first time, it saves the screen cells under it (shadow
// included); erased, it puts them back. Windows are opened and closed in stack order, as the
// program's modal boxes are.
//
// Frame texts (headers, marks, side lines) are kept in a list and drawn over the frame each
// time the frame is drawn; hot spots are rectangles in frame coordinates with a code that a
// mouse click reports (see keys.h, namespace hot). The window's error state holds the last
// error code the kit posted for it; the error procedure, when set, is told of every error.
//
// Moving, zooming and resizing all go through one virtual operation, MoveResize, which a
// derived window replaces to re-lay its contents: it calls RawWindow::MoveResize first and,
// when that returned true, lays out and redraws what depends on the size. The kit's size is
// bounded below by a minimum (MinimumFrame: the frame, its top line with the headers on it,
// one client row and a few columns; SetSizeLimits raises it) and above by the size limits,
// the screen and the move limits. When the size changes, what stands on the frame follows
// the edges: headers are placed again; a frame text or hot spot whose end lies within two
// cells of the right or bottom edge (and nearer to it than to the left or top edge, judged
// when it was added) keeps its distance from that edge, the rest keep theirs from the left
// and top; a frame text that ran along a whole edge (a side line) is drawn along the new one,
// its first and last characters kept and its second repeated between them. The client keeps
// its cells from the top-left corner; cells it gains are blank.
//
// The modal loops (dialog, command window, help window) handle the frame's spots with
// DragMove (the move bar), Zoom (the zoom spot: to the whole screen within the move limits
// and back to the size and place it had) and DragResize (the resize spot: the lower-right
// corner follows the mouse until the button is released).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/heap/heap.h"
#include "platform/kit/colours.h"
#include "platform/kit/command_processor.h"
#include "platform/kit/video.h"

namespace lettrium::kit {

struct Rect {
  int left = 1, top = 1, right = 1, bottom = 1;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
  bool Contains(int col, int row) const { return col >= left && col <= right && row >= top && row <= bottom; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Top-left, bottom-left, top-right, bottom-right, top, bottom, left, right.
struct FrameChars {
  std::uint8_t tl = 218, bl = 192, tr = 191, br = 217, top = 196, bottom = 196, left = 179, right = 179;
};
inline constexpr FrameChars kSingleFrame{};
inline constexpr FrameChars kDoubleFrame{201, 200, 187, 188, 205, 205, 186, 186};

// Where a header stands: a row of frame coordinates is given by the frame line.
enum class HeaderPos { kTopCentre, kTopLeft, kTopRight, kBottomCentre, kBottomLeft, kBottomRight };

// Kit error codes a window may post.
inline constexpr int kErrOutOfMemory = 8;
inline constexpr int kErrBadCoordinates = 8001;
inline constexpr int kErrInvalidNumber = 7001;
inline constexpr int kErrOutOfRange = 7002;

// A frame's size in columns and rows.
struct FrameSize {
  int width = 0, height = 0;
};

// The kit's smallest frame: a few client columns and one client row inside the frame.
inline constexpr int kMinClientCols = 8;
inline constexpr int kMinClientRows = 1;

// Called with the error code and its message (may be empty).
using ErrorProc = std::function<void(int code, std::string_view message)>;

class RawWindow {
 public:
  // Places the window at client corners. Corners that leave no room, or a frame off the
  // screen, post kErrBadCoordinates; a heap that cannot hold the window's cell buffers (its
  // own picture and what it covers, counted against the heap's budget as the kit's memory
  // was) posts kErrOutOfMemory. Either way the window is not usable (see PendingError).
  RawWindow(Rect client, const WindowColours& colours, bool framed);
  virtual ~RawWindow();
  RawWindow(const RawWindow&) = delete;
  RawWindow& operator=(const RawWindow&) = delete;

  // --- look ---
  void SetFrameChars(const FrameChars& chars) { frameChars_ = chars; }
  void SetFramed(bool framed);
  void SetFrameColour(const ColourPair& pair) { frameColour_ = pair; }
  void SetTextColour(const ColourPair& pair) { colours_[WinColour::kText] = pair; }
  const WindowColours& Colours() const { return colours_; }
  // A header in a frame line; returns its index (for ChangeHeader).
  int AddHeader(std::string_view text, HeaderPos pos, const ColourPair& pair, int offset = 0);
  void ChangeHeader(int index, std::string_view text);
  // A frame text at frame coordinates (row, col), across or downwards; returns its index.
  int AddFrameText(int row, int col, std::string_view text, const ColourPair& pair, bool down = false);
  void ChangeFrameText(int index, std::string_view text);
  void AddHotSpot(Rect inFrame, int code);
  void AddShadow() { shadow_ = true; }
  bool HasShadow() const { return shadow_; }
  void SetExplode(bool on, int delayMs) { explode_ = on; explodeDelayMs_ = delayMs; }
  // The rectangle (screen coordinates) the frame must stay inside when the window is moved.
  void SetMoveLimits(Rect limits) { moveLimits_ = limits; }
  Rect MoveLimits() const { return moveLimits_; }
  // A vertical scroll bar on the right frame edge showing pos within min..max.
  void SetScrollBar(std::int32_t min, std::int32_t max);
  void SetScrollPos(std::int32_t pos);
  bool HasScrollBar() const { return scrollBar_; }

  // --- geometry ---
  Rect Client() const { return client_; }
  Rect FrameRect() const;
  bool IsFramed() const { return framed_; }
  int ClientWidth() const { return client_.Width(); }
  int ClientHeight() const { return client_.Height(); }

  // --- drawing ---
  // Draws the window (opening stepwise the first time when the explode option is on).
  virtual void Draw();
  // Puts back what the window covered (closing stepwise with the explode option).
  virtual void Erase();
  bool IsShown() const { return shown_; }
  // Draws the frame and its texts again.
  void DrawFrame();
  // Clears the client to blanks in the text colour.
  void Clear();
  // Writes text at client coordinates; the rest of the client row is left as it was.
  void WriteClient(int row, int col, std::string_view text, std::uint8_t attr);
  // Writes text at frame coordinates (on the frame or inside), across or downwards.
  void WriteFrame(int row, int col, std::string_view text, std::uint8_t attr, bool down = false);
  // The cell of the window's own picture at frame coordinates.
  Cell CellAt(int row, int col) const;
  // The text attribute of the current screen.
  std::uint8_t TextAttr() const { return Pick(colours_[WinColour::kText]); }

  // --- moving, resizing and mouse ---
  // Moves by (dx, dy) through MoveResize; true when it moved.
  bool MoveBy(int dx, int dy);
  // Gives the window new client corners, shown or not; true when it has them. Refused (false,
  // nothing changed): corners that leave the frame off the screen or outside the move limits,
  // a width or height that changes to below MinimumFrame or above the size limits. A window
  // that grows first gets its larger cell buffers from the heap; when the budget cannot hold
  // them it posts kErrOutOfMemory and stays as it was. A shown window puts back what it
  // covered, saves what it covers at its new place and draws itself there.
  virtual bool MoveResize(Rect client);
  // The smallest frame a size change may reach; derived windows may raise it.
  virtual FrameSize MinimumFrame() const;
  // Frame sizes the window may be resized within; 0 leaves a bound at the kit's (the minimum
  // never goes below the kit's, the maximum is the screen's).
  void SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight);
  // The zoom spot: to the whole screen within the move limits (and the size limits), or, when
  // zoomed and still there, back to the corners it had. True when the window changed.
  bool Zoom();
  bool IsZoomed() const { return zoomed_; }
  // Mouse drags for the modal loops, reading the rest of the drag from `commands` after the
  // press: the frame follows the mouse (DragMove) or the lower-right corner does, within the
  // sizes allowed (DragResize; a refused step, out of memory, ends the resize). A key typed
  // while the button is down ends the drag and is pushed back for the loop.
  void DragMove(CommandProcessor& commands, const CommandEvent& press);
  void DragResize(CommandProcessor& commands, const CommandEvent& press);
  // Reads events until the mouse button is released (a key is pushed back and ends the wait).
  static void WaitRelease(CommandProcessor& commands);
  // The hot-spot code under a screen cell, hot::kNone when there is none; where spots overlap
  // the smallest wins.
  int HotSpotAt(int col, int row) const;
  bool ContainsScreen(int col, int row) const { return FrameRect().Contains(col, row); }

  // --- errors ---
  int PendingError() const { return error_; }
  // Returns the pending error and clears it.
  int TakeError();
  void PostError(int code, std::string_view message = {});
  void SetErrorProc(ErrorProc proc) { errorProc_ = std::move(proc); }

 protected:
  WindowColours colours_;

 private:
  // Which edge a frame item keeps its distance from when the frame is resized.
  struct Anchor {
    bool right = false, bottom = false;
  };
  struct FrameText {
    int row, col;
    std::string text;
    ColourPair pair;
    bool down;
    HeaderPos pos;
    bool header;
    int offset;
    Anchor anchor;
    bool sideLine = false;   // runs along a whole edge
  };
  struct HotSpot {
    Rect inFrame;
    int code;
    Anchor leftTop, rightBottom;   // of its two corners
  };

  Rect SavedRect() const;   // frame plus shadow, in screen coordinates
  Rect FrameOf(Rect client) const;
  Rect ClientOf(Rect frame) const;
  FrameSize MaximumFrame() const;
  Rect ZoomedClient() const;
  // A client rectangle with the lower-right corner moved to follow the mouse, kept to the
  // sizes and places allowed.
  Rect ResizedClient(Rect start, int dx, int dy) const;
  Anchor AnchorOf(int col, int row) const;
  void Reanchor(int dw, int dh);
  void SaveUnder();
  void RestoreUnder();
  void Blit() const;
  void ComposeFrame();
  void PutOwn(int row, int col, Cell cell);   // frame coordinates, own picture only
  void PlaceHeader(FrameText& t) const;
  void DrawShadow() const;
  void DrawStep(Rect r) const;
  // The explode animation: how many steps, and the rectangle of step 1..steps-1 (centred,
  // growing with the step, inside the frame).
  int ExplodeSteps() const;
  Rect ExplodeRect(int step, int steps) const;

  Rect client_;
  bool framed_;
  FrameChars frameChars_;
  ColourPair frameColour_;
  std::vector<Cell> cells_;   // own picture, frame rect row by row
  std::vector<Cell> under_;   // what the window covers, SavedRect row by row
  Rect underRect_;
  std::vector<FrameText> frameTexts_;
  std::vector<HotSpot> hotSpots_;
  bool shadow_ = false;
  bool explode_ = false;
  int explodeDelayMs_ = 0;
  bool shown_ = false;
  bool scrollBar_ = false;
  std::int32_t scrollMin_ = 0, scrollMax_ = 0, scrollPos_ = 0;
  Rect moveLimits_;
  FrameSize minLimit_, maxLimit_;   // 0: the kit's bound
  bool zoomed_ = false;
  Rect unzoomed_;             // the client corners before the zoom
  heap::Block charge_;        // the cell buffers' share of the heap budget
  int error_ = 0;
  ErrorProc errorProc_;
};

}  // namespace lettrium::kit
