// engine/record_browser.cpp: page fills, cursor, scrolling, selection and the loop of the record browser.
#include "engine/record_browser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>


#include "engine/dos_file.h"
#include "platform/kit/video.h"
#include "platform/screen/screen.h"

namespace lettrium::engine {

namespace {

namespace sk = screen::keys;
using namespace browser_cmd;
using namespace browser_opt;

constexpr int kHorizontalTrack = 6;   // hot code of the bottom frame's track

constexpr char kFatal[] = "Fatal error accessing data or index file";
constexpr char kNoRecords[] = "No records found in requested range";
constexpr char kGone[] = "Selected record no longer exists";
constexpr char kLockedRead[] = "Lock error while reading selected record";
constexpr char kFileLocked[] = "File is locked";

std::string Cut30(const std::string& s) { return s.substr(0, std::min<std::size_t>(s.size(), kMaxKeyLen)); }

}  // namespace

RecordBrowser::RecordBrowser(kit::Rect client, const kit::WindowColours& colours, std::uint32_t windowOptions,
                             FileBlockHandle fb, int keyNumber, void* recordBuffer, int displayLines,
                             int linesPerRow, int lineWidth, BrowseEngine& engine)
    : engine_(engine), fb_(fb), recordBuffer_(recordBuffer) {
  (void)windowOptions;
  const IsamErrorState saved = SaveErrorState();
  const int keys = IsamKeyCount(fb);
  const bool ok = IsamOK;
  RestoreErrorState(saved);
  if (!ok || keys < 1) {
    initStatus_ = 6001;
    return;
  }
  window_ = std::make_unique<Frame>(*this, client, colours);
  if (const int e = window_->PendingError(); e != 0) {
    initStatus_ = e;
    return;
  }
  linesPerRow_ = linesPerRow <= 0 ? 1 : linesPerRow;
  displayLinesAsked_ = std::max(displayLines, 0);
  displayLines_ = displayLines <= 0 ? client.Height() : std::min(displayLines, client.Height());
  pageRows_ = displayLines_ / linesPerRow_;
  if (client.Height() < linesPerRow_ || pageRows_ == 0) {
    initStatus_ = 6000;
    return;
  }
  lineWidth_ = std::min(lineWidth <= 0 ? client.Width() : lineWidth, 255);
  if (engine_.IsNetFileBlock(fb)) options_ |= kNetwork;
  IsamClearError();
  textColours_ = colours[kit::WinColour::kText];
  selectedColours_ = colours[kit::WinColour::kHighlight];
  rows_.resize(static_cast<std::size_t>(pageRows_));
  for (RowEntry& r : rows_) {
    heap::Block b(RowBytes());
    if (!b.Ok()) {
      rows_.clear();
      rowMemory_.clear();
      initStatus_ = kit::kErrOutOfMemory;
      return;
    }
    rowMemory_.push_back(std::move(b));
    r.lines.assign(static_cast<std::size_t>(linesPerRow_), std::string());
  }
  const struct {
    kit::KeyWord key;
    kit::Command command;
  } table[] = {
      {sk::kUp, kUp},          {sk::Ctrl('E'), kUp},       {sk::Ctrl('W'), kUp},     {sk::kDown, kDown},
      {sk::Ctrl('X'), kDown},  {sk::Ctrl('Z'), kDown},     {sk::kPgUp, kPageUp},     {sk::Ctrl('R'), kPageUp},
      {sk::kPgDn, kPageDown},  {sk::Ctrl('C'), kPageDown}, {sk::kCtrlPgUp, kFirst},  {sk::kCtrlPgDn, kLast},
      {sk::kLeft, kLeft},      {sk::Ctrl('S'), kLeft},     {sk::kRight, kRight},     {sk::Ctrl('D'), kRight},
      {sk::kHome, kHome},      {sk::kEnd, kEnd},           {sk::kEnter, kSelect},    {sk::kEsc, kQuit},
      {sk::kCtrlBreak, kQuit}, {sk::ForChar('+'), kRefresh}, {0x4E2B, kRefresh},    {sk::F(1), kHelp},
      {sk::Ctrl('Q'), kCtrlQ},
  };
  for (const auto& e : table) commands_.AddKey(e.key, e.command);
  const kit::Rect f = window_->FrameRect();
  window_->SetScrollBar(0, 1);
  window_->AddHotSpot({f.Width(), 2, f.Width(), 2}, 1);
  window_->AddHotSpot({f.Width(), f.Height() - 1, f.Width(), f.Height() - 1}, 2);
  if (f.Height() > 4) window_->AddHotSpot({f.Width(), 3, f.Width(), f.Height() - 2}, 5);
  window_->AddHotSpot({2, f.Height(), 2, f.Height()}, 3);
  window_->AddHotSpot({f.Width() - 1, f.Height(), f.Width() - 1, f.Height()}, 4);
  if (f.Width() > 4) window_->AddHotSpot({3, f.Height(), f.Width() - 2, f.Height()}, kHorizontalTrack);
  SetBrowseKeyNr(keyNumber);
  SetKeyRange("", "");
}

std::size_t RecordBrowser::RowBytes() const {
  return 41 + 4 * static_cast<std::size_t>(linesPerRow_) +
         static_cast<std::size_t>(linesPerRow_) * (static_cast<std::size_t>(lineWidth_) + 1);
}

RecordBrowser::~RecordBrowser() {
  ReleaseReadLock();
  if (window_ && window_->IsShown()) window_->Erase();
}

void RecordBrowser::SetBrowseKeyNr(int key) {
  const IsamErrorState saved = SaveErrorState();
  const int keys = IsamKeyCount(fb_);
  RestoreErrorState(saved);
  if (key >= 1 && key <= keys) browseKeyNr_ = key;
}

void RecordBrowser::SetKeyRange(const std::string& low, const std::string& high) {
  std::string hi = Cut30(high);
  hi.resize(kMaxKeyLen, '\xFF');
  const std::string lo = Cut30(low);
  if (hi < lo || (options_ & kRunning)) return;
  lowKey_ = lo;
  highKey_ = hi;
  currentKey_ = lowKey_;
  currentRef_ = 0;
  scrollBase_ = -1;
  options_ |= kRefill;
}

// ---- Engine steps ---------------------------------------------------------------------------

template <class Call>
void RecordBrowser::Retried(Call&& call) {
  for (int tries = 1;; ++tries) {
    call();
    if (!IsamLockConflict() || tries >= retryCount_) return;
    IsamDelay(kRetryWaitMs);
  }
}

bool RecordBrowser::AcceptKey(std::int32_t ref, const std::string& key) const {
  if (key < lowKey_ || key > highKey_) return true;
  return !keyFilter_ || keyFilter_(ref, key);
}

void RecordBrowser::StepKey(std::string& key, std::int32_t& ref, int direction) {
  const bool forward = direction > 0;
  const IsamCode lostPlace = forward ? IsamCode::kSequentialNext : IsamCode::kSequentialPrev;
  auto step = [&](std::int32_t& r, std::string& k) {
    if (forward) engine_.NextKey(fb_, browseKeyNr_, r, k);
    else engine_.PrevKey(fb_, browseKeyNr_, r, k);
  };
  for (;;) {
    std::string k = key;
    std::int32_t r = ref;
    Retried([&] {
      step(r, k);
      if (!IsamOK && IsamError == Num(lostPlace)) {
        // The key lost its place: find the row's key again, then step from it.
        std::int32_t fr = ref;
        std::string fk = key;
        engine_.FindKeyStep(fb_, browseKeyNr_, fr, fk, forward ? 1 : -1);
        if (IsamOK && fk == key && fr == ref) step(r, k);
        else if (IsamOK) {
          r = fr;
          k = fk;
        }
      }
    });
    if (!IsamOK) return;
    if (forward ? k > highKey_ : k < lowKey_) {
      IsamSetResult(forward ? IsamCode::kNoLargerKey : IsamCode::kNoSmallerKey);
      return;
    }
    key = k;
    ref = r;
    if (AcceptKey(ref, key)) return;
  }
}

void RecordBrowser::FindKey(std::string& key, std::int32_t& ref, int direction) {
  std::string k = Cut30(key);
  std::int32_t r = ref;
  Retried([&] { engine_.FindKeyStep(fb_, browseKeyNr_, r, k, direction); });
  if (!IsamOK) return;
  key = k;
  ref = r;
  if (AcceptKey(ref, key)) return;
  if (direction == 0) IsamSetResult(IsamCode::kNoMatchingKeyRef);
  else if (direction > 0) NextKey(key, ref);
  else PrevKey(key, ref);
}

void RecordBrowser::ReadRecord(std::int32_t ref, void* buffer, std::int32_t& length) {
  std::int32_t read = 0;
  // A record of fewer than four bytes leaves the status unread: it reads as in use.
  std::memset(buffer, 0, 4);
  Retried([&] { engine_.GetVarRec(fb_, ref, buffer, readLimit_, read); });
  if (!IsamOK) return;
  const auto* status = static_cast<const std::uint8_t*>(buffer);
  if (status[0] | status[1] | status[2] | status[3]) {
    IsamSetResult(IsamCode::kNoMatchingRef);   // the slot holds a deleted record
    return;
  }
  length = read;
}

void RecordBrowser::TakeReadLock() {
  if ((options_ & kNetwork) && (options_ & kReadLock) && !readLockHeld_) {
    engine_.ReadLock(fb_);
    readLockHeld_ = IsamOK;
    IsamClearError();
  }
}

void RecordBrowser::ReleaseReadLock() {
  if (!readLockHeld_) return;
  const IsamErrorState saved = SaveErrorState();
  engine_.Unlock(fb_);
  readLockHeld_ = false;
  RestoreErrorState(saved);
}

void RecordBrowser::BrowserError(int code, const char* message) {
  ReleaseReadLock();
  lastError_ = code;
  lastErrorMessage_ = message;
  window_->PostError(code, message);
}

// ---- The page -----------------------------------------------------------------------------

void RecordBrowser::ClearRows() {
  for (RowEntry& r : rows_) {
    r.key.clear();
    r.ref = 0;
    r.length = 0;
    for (std::string& l : r.lines) l.clear();
  }
}

int RecordBrowser::LastFilledRow() const {
  for (int i = pageRows_; i >= 1; --i)
    if (rows_[static_cast<std::size_t>(i - 1)].ref != 0) return i;
  return 0;
}

void RecordBrowser::EmptyPage() {
  options_ |= kEmpty;
  currentRef_ = 0;
  currentRow_ = 1;
  currentKey_ = lowKey_;
  if (!(options_ & kEmptyOk)) BrowserError(6003, kNoRecords);
}

bool RecordBrowser::FillRow(int row, bool locked) {
  RowEntry& e = rows_[static_cast<std::size_t>(row - 1)];
  for (std::string& l : e.lines) l.clear();
  std::int32_t status = locked ? -1 : e.ref;
  if (!locked && !(options_ & kNoRead)) {
    std::int32_t length = 0;
    ReadRecord(e.ref, recordBuffer_, length);
    if (!IsamOK) {
      if (IsamErrorClass() > 2) {
        BrowserError(6002, kFatal);
        return false;
      }
      // Locked, or gone since its key was read: shown as not readable.
      status = -1;
      e.length = -1;
      IsamClearError();
    } else {
      e.length = length;
    }
  } else if (locked) {
    e.length = -1;
  }
  for (int line = 1; line <= linesPerRow_; ++line) {
    std::string text;
    BuildLine(line, recordBuffer_, e.length, status, e, text);
    if (text.size() > static_cast<std::size_t>(lineWidth_)) text.resize(static_cast<std::size_t>(lineWidth_));
    e.lines[static_cast<std::size_t>(line - 1)] = text;
    if (window_->PendingError() != 0 || (!IsamOK && IsamErrorClass() > 2)) break;
  }
  return true;
}

void RecordBrowser::BuildLine(int line, const void* record, std::int32_t length, std::int32_t status,
                              const RowEntry& row, std::string& text) {
  if (buildRow_) buildRow_(line, record, length, status, Cut30(row.key), text);
}

std::string RecordBrowser::GetRowLine(int row, int line) const {
  if (row < 1 || row > pageRows_ || line < 1 || line > linesPerRow_) return {};
  return Row(row).lines[static_cast<std::size_t>(line - 1)];
}

void RecordBrowser::LockedPage() {
  RowEntry& e = rows_[0];
  e.key = currentKey_;
  e.ref = currentRef_ == 0 ? 1 : currentRef_;
  options_ |= kLocked;
  options_ &= ~kRefill;
  FillRow(1, true);
  currentRow_ = 1;
  BrowserError(26006, kFileLocked);
  (void)window_->TakeError();
}

void RecordBrowser::RebuildPage(int row) {
  ClearRows();
  options_ |= kRedraw;
  options_ &= ~(kEmpty | kLocked);
  TakeReadLock();
  std::string key = currentKey_;
  std::int32_t ref = currentRef_;
  FindKey(key, ref, 1);
  bool found = IsamOK;
  auto fromEnd = [&] {
    key = highKey_;
    ref = kLastRef;
    FindKey(key, ref, -1);
    return IsamOK && key >= lowKey_ && key <= highKey_;
  };
  if (found) {
    if (key < lowKey_ || key > highKey_) found = fromEnd();
  } else if (IsamError == Num(IsamCode::kNoLargerKey)) {
    found = fromEnd();
  } else if (IsamErrorClass() == 1) {
    NextKey(key, ref);
    found = IsamOK;
  } else if (IsamLockConflict()) {
    LockedPage();
    return;
  } else {
    options_ &= ~kRefill;
    BrowserError(6002, kFatal);
    return;
  }
  options_ &= ~kRefill;
  if (!found) {
    if (IsamLockConflict()) {
      LockedPage();
      return;
    }
    if (!IsamOK && IsamErrorClass() > 1) {
      BrowserError(6002, kFatal);
      return;
    }
    IsamClearError();
    ReleaseReadLock();
    EmptyPage();
    return;
  }
  // The found key goes into the requested row, rows above by previous steps; when fewer lie
  // above, the page starts at row 1 and the cursor stays on the found record.
  int at = std::clamp(row, 1, pageRows_);
  const bool stepsAbove = at > 1;
  rows_[static_cast<std::size_t>(at - 1)].key = key;
  rows_[static_cast<std::size_t>(at - 1)].ref = ref;
  int first = at;
  bool failed = false;
  {
    std::string k = key;
    std::int32_t r = ref;
    while (first > 1) {
      PrevKey(k, r);
      if (!IsamOK) {
        failed = IsamErrorClass() > 1;
        break;
      }
      --first;
      rows_[static_cast<std::size_t>(first - 1)].key = k;
      rows_[static_cast<std::size_t>(first - 1)].ref = r;
    }
  }
  if (!failed && first > 1) {
    std::rotate(rows_.begin(), rows_.begin() + (first - 1), rows_.end());
    at -= first - 1;
  }
  int last = at;
  if (!failed) {
    std::string k = key;
    std::int32_t r = ref;
    // The previous steps moved the key's place away from the found key (to before the first key
    // when they ran out): stand on it again, or the next steps would repeat the rows above.
    bool placed = true;
    if (stepsAbove) {
      Retried([&] { engine_.FindKeyStep(fb_, browseKeyNr_, r, k, 0); });
      placed = IsamOK;
      if (!placed) failed = IsamErrorClass() > 1;
      k = key;
      r = ref;
    }
    while (placed && last < pageRows_ && window_->PendingError() == 0) {
      NextKey(k, r);
      if (!IsamOK) {
        failed = IsamErrorClass() > 1;
        break;
      }
      ++last;
      rows_[static_cast<std::size_t>(last - 1)].key = k;
      rows_[static_cast<std::size_t>(last - 1)].ref = r;
    }
  }
  if (failed) {
    BrowserError(6002, kFatal);
    return;
  }
  IsamClearError();
  currentRow_ = std::min(at, LastFilledRow());
  currentKey_ = rows_[static_cast<std::size_t>(currentRow_ - 1)].key;
  currentRef_ = rows_[static_cast<std::size_t>(currentRow_ - 1)].ref;
  for (int i = 1; i <= LastFilledRow(); ++i)
    if (!FillRow(i, false)) return;
  const IsamErrorState saved = SaveErrorState();
  ReleaseReadLock();
  RestoreErrorState(saved);
}

void RecordBrowser::ScrollRows(int n) {
  if ((options_ & kEmpty) || n == 0) return;
  const int lastRow = LastFilledRow();
  if (lastRow == 0) return;
  TakeReadLock();
  const bool forward = n > 0;
  const RowEntry& edge = rows_[static_cast<std::size_t>(forward ? lastRow - 1 : 0)];
  std::string key = edge.key;
  std::int32_t ref = edge.ref;
  Retried([&] { engine_.FindKeyStep(fb_, browseKeyNr_, ref, key, 0); });
  if (!IsamOK) {
    const int cls = IsamErrorClass();
    if (cls == 1) {
      ReleaseReadLock();
      IsamClearError();
      RebuildPage(currentRow_);
    } else if (IsamLockConflict()) {
      BrowserError(26006, kFileLocked);
    } else {
      BrowserError(6002, kFatal);
    }
    if (options_ & kFlushKeys) FlushKeys();
    return;
  }
  int moved = 0;
  for (int i = 0; i < std::abs(n); ++i) {
    StepKey(key, ref, forward ? 1 : -1);
    if (!IsamOK) break;
    ++moved;
    if (forward) {
      const int filled = LastFilledRow();
      if (filled < pageRows_) {
        rows_[static_cast<std::size_t>(filled)] = RowEntry{key, ref, 0, rows_[static_cast<std::size_t>(filled)].lines};
        if (!FillRow(filled + 1, false)) return;
        continue;
      }
      std::rotate(rows_.begin(), rows_.begin() + 1, rows_.end());
      rows_.back().key = key;
      rows_.back().ref = ref;
      if (!FillRow(pageRows_, false)) return;
    } else {
      std::rotate(rows_.rbegin(), rows_.rbegin() + 1, rows_.rend());
      rows_.front().key = key;
      rows_.front().ref = ref;
      if (!FillRow(1, false)) return;
    }
  }
  if (!IsamOK && IsamErrorClass() > 1) {
    const bool locked = IsamLockConflict();
    BrowserError(locked ? 26006 : 6002, locked ? kFileLocked : kFatal);
    if (options_ & kFlushKeys) FlushKeys();
    return;
  }
  IsamClearError();
  currentRow_ = std::clamp(currentRow_, 1, std::max(LastFilledRow(), 1));
  currentKey_ = rows_[static_cast<std::size_t>(currentRow_ - 1)].key;
  currentRef_ = rows_[static_cast<std::size_t>(currentRow_ - 1)].ref;
  if (moved > 0) options_ |= kRedraw;
  ReleaseReadLock();
}

void RecordBrowser::CursorUp() {
  if (options_ & kEmpty) return;
  if (currentRow_ >= 2) {
    DrawRow(currentRow_, false);
    --currentRow_;
    currentKey_ = Row(currentRow_).key;
    currentRef_ = Row(currentRow_).ref;
    DrawRow(currentRow_, true);
    return;
  }
  ScrollRows(-((options_ & kPageScroll) ? pageRows_ : rowStep_));
}

void RecordBrowser::CursorDown() {
  if (options_ & kEmpty) return;
  if (currentRow_ < LastFilledRow()) {
    DrawRow(currentRow_, false);
    ++currentRow_;
    currentKey_ = Row(currentRow_).key;
    currentRef_ = Row(currentRow_).ref;
    DrawRow(currentRow_, true);
    return;
  }
  ScrollRows((options_ & kPageScroll) ? pageRows_ : rowStep_);
}

void RecordBrowser::RowDown() { CursorDown(); }

void RecordBrowser::PageMove(int direction) {
  if (options_ & kEmpty) return;
  ScrollRows(direction * std::max(pageRows_ - 1, 1));
}

void RecordBrowser::EndJump(bool last) {
  if (options_ & kEmpty) return;
  const std::uint32_t saved = options_ & kJumpMiddle;
  options_ &= ~kJumpMiddle;
  if (last) JumpTo(highKey_, kLastRef);
  else JumpTo(lowKey_, 1);
  options_ |= saved;
}

void RecordBrowser::JumpTo(const std::string& key, std::int32_t ref) {
  std::string k = Cut30(key);
  if (k < lowKey_) {
    k = lowKey_;
    ref = 1;
  } else if (k > highKey_) {
    k = highKey_;
    ref = kLastRef;
  }
  if (ref == 0) ref = 1;
  for (int i = 1; i <= LastFilledRow(); ++i) {
    if (Row(i).key == k && Row(i).ref == ref) {
      if (i != currentRow_) {
        DrawRow(currentRow_, false);
        currentRow_ = i;
        currentKey_ = k;
        currentRef_ = ref;
        DrawRow(currentRow_, true);
      }
      return;
    }
  }
  if (ref != currentRef_) {
    if (options_ & kJumpMiddle) currentRow_ = pageRows_ / 2 + 1;
    else currentRow_ = k <= currentKey_ ? 1 : pageRows_;
  }
  currentKey_ = k;
  currentRef_ = ref;
  options_ |= kRefill;
  if (window_->IsShown()) DrawPage();
}

void RecordBrowser::ScrollColumns(int delta) {
  const int limit = std::max(lineWidth_ - window_->Client().Width(), 0);
  const int offset = std::clamp(columnOffset_ + delta, 0, limit);
  if (offset == columnOffset_) return;
  columnOffset_ = offset;
  options_ |= kRedraw;
}

bool RecordBrowser::CheckSelectedRecord() {
  if (options_ & kEmpty) return true;
  std::int32_t length = 0;
  ReadRecord(currentRef_, recordBuffer_, length);
  if (IsamOK) return true;
  if (IsamLockConflict()) BrowserError(26005, kLockedRead);
  else BrowserError(26004, kGone);
  (void)window_->TakeError();
  options_ |= kRefill;
  return false;
}

// ---- Drawing ------------------------------------------------------------------------------

void RecordBrowser::DrawRow(int row, bool highlighted) {
  if (!window_->IsShown() || row < 1) return;
  const int width = window_->Client().Width();
  const std::uint8_t attr = kit::Pick(highlighted ? selectedColours_ : textColours_);
  for (int line = 1; line <= linesPerRow_; ++line) {
    const int screenLine = (row - 1) * linesPerRow_ + line;
    if (screenLine > displayLines_) return;
    std::string text;
    if (row <= pageRows_) {
      const std::string l = GetRowLine(row, line);
      if (columnOffset_ < static_cast<int>(l.size())) text = l.substr(static_cast<std::size_t>(columnOffset_));
    }
    text.resize(static_cast<std::size_t>(width), ' ');
    window_->WriteClient(screenLine, 1, text, attr);
  }
}

void RecordBrowser::DrawPage() {
  if ((options_ & kRefill) || (options_ & kLocked)) RebuildPage(currentRow_);
  const int width = window_->Client().Width();
  columnOffset_ = std::clamp(columnOffset_, 0, std::max(lineWidth_ - width, 0));
  if (width != lastWidth_) scrollBase_ = -1;
  lastWidth_ = width;
  lastPageRows_ = pageRows_;
  const bool lit = (options_ & kKeepHighlight) || (options_ & kRunning);
  for (int row = 1; row <= pageRows_; ++row) DrawRow(row, lit && row == currentRow_ && !(options_ & kEmpty));
  const std::string blank(static_cast<std::size_t>(width), ' ');
  for (int line = pageRows_ * linesPerRow_ + 1; line <= window_->Client().Height(); ++line)
    window_->WriteClient(line, 1, blank, kit::Pick(textColours_));
  options_ &= ~kRedraw;
  UpdateScrollBar();
  DrawHorizontalBar();
  AfterDraw();
}

void RecordBrowser::AfterDraw() {
  if (afterDrawHook_) {
    afterDrawHook_();
    AfterHook();
  }
}

void RecordBrowser::RowChanged() {
  if (currentRowHook_) {
    currentRowHook_(currentRef_, Row(currentRow_));
    AfterHook();
  }
}

void RecordBrowser::UserCommand(int& command) {
  if (userCommandHook_) {
    userCommandHook_(currentRef_, Row(currentRow_));
    AfterHook();
  } else {
    command = kNone;
  }
}

void RecordBrowser::Beep() {
  if (beep_) beep_();
  else if (screen::Current() != nullptr) screen::Current()->Bell();
}

void RecordBrowser::FlushKeys() {
  const bool beep = (options_ & kBeepKeys) != 0;
  for (;;) {
    if (commands_.HasPending()) {
      if (commands_.Next().kind == kit::InputKind::kKey && beep) Beep();
      continue;
    }
    if (kit::PeekInput().kind == kit::InputKind::kNone) return;
    if (kit::PollInput().kind == kit::InputKind::kKey && beep) Beep();
  }
}

void RecordBrowser::DrawHorizontalBar() {
  if (!window_->IsShown()) return;
  const int limit = lineWidth_ - window_->Client().Width();
  const kit::Rect f = window_->FrameRect();
  const int w = f.Width(), h = f.Height();
  if (limit <= 0 || w <= 4) return;
  const kit::WindowColours& c = window_->Colours();
  const std::uint8_t bar = kit::Pick(c[kit::WinColour::kScrollBar]);
  window_->WriteFrame(h, 2, std::string(1, static_cast<char>(17)), bar);
  window_->WriteFrame(h, 3, std::string(static_cast<std::size_t>(w - 4), static_cast<char>(176)), bar);
  window_->WriteFrame(h, w - 1, std::string(1, static_cast<char>(16)), bar);
  const int cells = w - 4;
  const int at = cells <= 1 ? 0 : (std::min(columnOffset_, limit) * (cells - 1) + limit / 2) / limit;
  window_->WriteFrame(h, 3 + at, std::string(1, static_cast<char>(178)), kit::Pick(c[kit::WinColour::kSlider]));
}

// ---- Size changes -------------------------------------------------------------------------

bool RecordBrowser::Frame::MoveResize(kit::Rect client) {
  const int height = Client().Height(), width = Client().Width();
  if (!kit::RawWindow::MoveResize(client)) return false;
  if (Client().Height() != height || Client().Width() != width) owner_.Resized();
  return true;
}

kit::FrameSize RecordBrowser::Frame::MinimumFrame() const {
  kit::FrameSize m = kit::RawWindow::MinimumFrame();
  m.height = std::max(m.height, owner_.linesPerRow_ + 2);   // one row entry inside the frame
  return m;
}

void RecordBrowser::Resized() {
  const int height = window_->Client().Height();
  displayLines_ = displayLinesAsked_ == 0 ? height : std::min(displayLinesAsked_, height);
  int rows = std::max(displayLines_ / linesPerRow_, 1);
  // Row storage grows with the page and is kept for the window's life; a heap that cannot
  // hold more rows leaves the page at the rows it has.
  while (static_cast<int>(rowMemory_.size()) < rows) {
    heap::Block b(RowBytes());
    if (!b.Ok()) break;
    rowMemory_.push_back(std::move(b));
  }
  rows = std::min(rows, static_cast<int>(rowMemory_.size()));
  AdjustPage(rows);
  options_ |= kRedraw;
  if (window_->IsShown()) DrawPage();
}

void RecordBrowser::AdjustPage(int n) {
  const int old = pageRows_;
  if (n == old) return;
  if (n < old) {
    const int drop = currentRow_ > n ? currentRow_ - n : 0;
    if (drop > 0) {
      std::rotate(rows_.begin(), rows_.begin() + drop, rows_.end());
      currentRow_ -= drop;
    }
    rows_.resize(static_cast<std::size_t>(n));
    pageRows_ = n;
    return;
  }
  RowEntry blank;
  blank.lines.assign(static_cast<std::size_t>(linesPerRow_), std::string());
  rows_.resize(static_cast<std::size_t>(n), blank);
  pageRows_ = n;
  // A page still to be filled is filled whole at the next draw.
  if (options_ & (kRefill | kLocked | kEmpty)) return;
  const int filled = LastFilledRow();
  if (filled > 0) ScrollRows(n - filled);
}

void RecordBrowser::UpdateScrollBar() {
  if (!(options_ & kScrollBar) || (options_ & kEmpty) || LastFilledRow() == 0) return;
  const IsamErrorState saved = SaveErrorState();
  if (scrollBase_ < 0) {
    std::uint16_t lo = 0, hi = 0;
    engine_.KeyRelPos(fb_, browseKeyNr_, lo, kScale, lowKey_, 0);
    engine_.KeyRelPos(fb_, browseKeyNr_, hi, kScale, highKey_, kLastRef);
    if (IsamOK) {
      scrollBase_ = lo;
      scrollTop_ = std::max<std::int32_t>(hi, lo + 1);
    }
  }
  std::uint16_t cur = 0;
  engine_.KeyRelPos(fb_, browseKeyNr_, cur, kScale, currentKey_, currentRef_);
  if (IsamOK && scrollBase_ >= 0) {
    window_->SetScrollBar(0, scrollTop_ - scrollBase_);
    window_->SetScrollPos(cur - scrollBase_);
    window_->DrawFrame();
    DrawHorizontalBar();   // the frame drawn again has lost it
  }
  RestoreErrorState(saved);
}

void RecordBrowser::AfterHook() {
  if (!IsamOK && IsamErrorClass() > 1) BrowserError(6002, kFatal);
}

void RecordBrowser::Show() {
  if (window_->IsShown()) return;
  if (options_ & kRefill) scrollBase_ = -1;
  window_->Draw();
  DrawPage();
}

// ---- The loop -----------------------------------------------------------------------------

kit::Command RecordBrowser::ReadCommand(kit::CommandEvent& ev) {
  return ReadBrowseCommand(commands_, ev, kNone, kMouseUp);
}

void RecordBrowser::MouseAction(const kit::CommandEvent& ev, int& command) {
  command = kNone;
  if (ev.kind != kit::InputKind::kMousePress) return;
  const kit::Rect c = window_->Client();
  if (c.Contains(ev.col, ev.row)) {
    if (options_ & kEmpty) return;
    const int row = (ev.row - c.top) / linesPerRow_ + 1;
    if (row > LastFilledRow()) return;
    const bool onCursor = row == currentRow_;
    if (!onCursor) {
      DrawRow(currentRow_, false);
      currentRow_ = row;
      currentKey_ = Row(row).key;
      currentRef_ = Row(row).ref;
      DrawRow(currentRow_, true);
    }
    if (onCursor || (options_ & kClickSelects)) command = kSelect;
    return;
  }
  const kit::Rect f = window_->FrameRect();
  switch (window_->HotSpotAt(ev.col, ev.row)) {
    case 1: command = (options_ & kBarPages) ? kPageUp : kUp; return;
    case 2: command = (options_ & kBarPages) ? kPageDown : kDown; return;
    case 3: ScrollColumns(-scrollClickStep_); return;
    case 4: ScrollColumns(scrollClickStep_); return;
    case kHorizontalTrack: {
      const int cells = f.Width() - 4;
      const int limit = std::max(lineWidth_ - c.Width(), 0);
      const int at = std::clamp(ev.col - f.left - 2, 0, std::max(cells - 1, 0));
      ScrollColumns((cells <= 1 ? 0 : (at * limit + (cells - 1) / 2) / (cells - 1)) - columnOffset_);
      return;
    }
    case kit::hot::kMove: window_->DragMove(commands_, ev); return;
    case kit::hot::kResize: window_->DragResize(commands_, ev); return;
    case kit::hot::kZoom:
      kit::RawWindow::WaitRelease(commands_);
      (void)window_->Zoom();
      return;
    case kit::hot::kClose: command = kQuit; return;
    case 5: {
      const int track = f.Height() - 4;
      const int at = ev.row - f.top - 2;
      if (at <= 0) {
        command = kFirst;
      } else if (at >= track - 1) {
        command = kLast;
      } else if (scrollBase_ >= 0) {
        const std::int32_t pos = scrollBase_ + (scrollTop_ - scrollBase_) * at / std::max(track - 1, 1);
        std::string key;
        std::int32_t ref = 0;
        const IsamErrorState saved = SaveErrorState();
        engine_.KeyAtRelPos(fb_, browseKeyNr_, static_cast<std::uint16_t>(pos), kScale, ref, key);
        const bool ok = IsamOK;
        RestoreErrorState(saved);
        if (ok) JumpTo(key, ref);
      }
      return;
    }
    default: return;
  }
}

int RecordBrowser::Process() {
  Show();
  options_ |= kRunning;
  if (window_->PendingError() != 0) {
    (void)window_->TakeError();
    options_ &= ~kRunning;
    lastCommand_ = -1;
    return lastCommand_;
  }
  std::uint8_t resume = 0;
  {
    const IsamErrorState saved = SaveErrorState();
    IsamGetResume(fb_, browseKeyNr_, resume);
    if (resume == 0) IsamSetResume(fb_, browseKeyNr_, 1);
    RestoreErrorState(saved);
  }
  std::int32_t shownRef = -1;
  int shownOffset = -1;
  bool skipRefresh = false;
  for (bool done = false; !done;) {
    if (!skipRefresh) {
      if (options_ & (kRefill | kRedraw)) DrawPage();
      else DrawRow(currentRow_, !(options_ & kEmpty));
      if (currentRef_ != shownRef || columnOffset_ != shownOffset) {
        UpdateScrollBar();
        shownRef = currentRef_;
        shownOffset = columnOffset_;
      }
      kit::GotoXY(window_->Client().left, window_->Client().top + (currentRow_ - 1) * linesPerRow_);
      RowChanged();
    }
    skipRefresh = false;
    kit::CommandEvent ev;
    int c = NeedRefresh() ? kRefresh : ReadCommand(ev);
    if (options_ & kLocked) {
      const bool keeps = c == kQuit || c == kMouse || (c >= kHome && c <= kRight) || c == kHelp ||
                         c == kMousePress || c == kMouseUp || c >= kUserFirst || c == kRefresh;
      if (!keeps) c = kNone;
    }
    if (c == kMouse || c == kMousePress || c == kMouseUp) MouseAction(ev, c);
    switch (c) {
      case kNone: break;
      case kTyped: TypedChar(); break;
      case kHome: ScrollColumns(-columnOffset_); break;
      case kEnd: ScrollColumns(lineWidth_); break;
      case kLeft: ScrollLeft(); break;
      case kRight: ScrollRight(); break;
      case kUp: CursorUp(); break;
      case kDown: CursorDown(); break;
      case kPageUp: PageMove(-1); break;
      case kPageDown: PageMove(1); break;
      case kFirst: EndJump(false); break;
      case kLast: EndJump(true); break;
      case kRefresh: options_ |= kRefill; break;
      case kSelect:
        if (CheckSelectedRecord()) done = true;
        break;
      case kHelp:
        if (const kit::HelpProc& help = kit::GetHelpProc()) help(helpTopic_);
        break;
      case kQuit: done = true; break;
      default:
        if (c >= kUserFirst && c <= kUserLast) {
          UserCommand(c);
          skipRefresh = c != kNone;
        } else {
          done = true;
        }
        break;
    }
    // An error the kit still holds (one that was not cleared after its message) ends the loop.
    if (window_->PendingError() != 0) {
      c = kDone;
      done = true;
    }
    lastCommand_ = c;
  }
  options_ &= ~kRunning;
  if (options_ & (kRefill | kRedraw)) DrawPage();
  else if (!(options_ & kKeepHighlight)) DrawRow(currentRow_, false);
  if (resume == 0) {
    const IsamErrorState saved = SaveErrorState();
    IsamSetResume(fb_, browseKeyNr_, 0);
    RestoreErrorState(saved);
  }
  return lastCommand_;
}

}  // namespace lettrium::engine
