// app/search/message_search.cpp: the whole-message search, its dialog and its result base.
#include "app/search/message_search.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "app/base/db_screens.h"
#include "app/base/message_base.h"
#include "app/base/message_rec.h"
#include "app/base/message_browser.h"
#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "common/dialog_box.h"
#include "common/file_routines.h"
#include "common/message_boxes.h"
#include "common/path_helpers.h"
#include "common/progress_window.h"
#include "common/raw_windows.h"
#include "engine/isam.h"
#include "engine/isam_error.h"
#include "engine/read_ahead.h"
#include "engine/reindex.h"
#include "platform/dos/dos.h"
#include "platform/heap/heap.h"
#include "platform/kit/text_format.h"
#include "platform/kit/text_search.h"
#include "platform/kit/video.h"
#include "platform/rtl/clock.h"

namespace lettrium::app {
namespace {

using rtl::ShortString;
namespace dlgcmd = common::dlgcmd;

constexpr char kLf = '\n';
constexpr char kCr = '\r';
constexpr std::uint32_t kNameTries = 64;              // names drawn before the search gives up making its result base
constexpr std::uint64_t kProgressEveryMs = 80;   // between two repaints of the progress window
constexpr int kFailedReadsInRow = 2;           // reads failing one after the other that end the loop

// A string field of the fixed part as far as its length byte says.
template <std::size_t N>
std::string_view Visible(const rtl::PString<N>& s) {
  return s.View();
}

}  // namespace

// ---- The match test ---------------------------------------------------------------------------

MessageMatcher::MessageMatcher(std::string_view text, bool caseSensitive) : caseSensitive_(caseSensitive) {
  for (int c = 0; c < 256; ++c)
    fold_[c] = caseSensitive ? static_cast<std::uint8_t>(c)
                             : static_cast<std::uint8_t>(kit::UpcaseChar(static_cast<char>(c)));
  std::string s(text);
  for (char& c : s) c = static_cast<char>(fold_[static_cast<std::uint8_t>(c)]);
  AddForm(s);
  // Inner blanks: positions 2 .. Length - 1 (from 1); a leading or trailing blank is pattern.
  for (std::size_t p = 1; p + 1 < s.size(); ++p) {
    if (s[p] != ' ') continue;
    AddForm(s.substr(0, p + 1) + kCr + kLf + s.substr(p + 1));   // the line ends after the blank
    AddForm(s.substr(0, p) + kCr + kLf + s.substr(p + 1));       // the line end is the blank
  }
}

namespace {

// How often a byte stands in mail text, roughly, in parts per ten thousand: what the search
// looks for first is the character of the pattern whose bytes are the rarest.
std::array<std::uint16_t, 256> ByteWeights() {
  std::array<std::uint16_t, 256> w{};
  for (int c = 0; c < 256; ++c) w[c] = c < 128 ? 5 : 2;   // punctuation, control, code-page bytes
  static constexpr char kLower[] = "etaoinshrdlcumwfgypbvkjxqz";
  static constexpr std::uint16_t kLowerWeight[] = {900, 650, 600, 600, 550, 550, 500, 450, 450, 320, 300, 200, 200,
                                                   180, 160, 160, 150, 150, 130, 110, 70,  60,  10,  10,  8,   6};
  for (std::size_t i = 0; i < sizeof kLowerWeight / sizeof kLowerWeight[0]; ++i) {
    const auto lower = static_cast<std::uint8_t>(kLower[i]);
    w[lower] = kLowerWeight[i];
    w[lower - 'a' + 'A'] = static_cast<std::uint16_t>(kLowerWeight[i] / 12 + 2);
  }
  for (int c = '0'; c <= '9'; ++c) w[c] = 30;
  w[' '] = 1700;
  w['\r'] = w['\n'] = 200;
  w['.'] = w[','] = 100;
  w['I'] = w['T'] = w['A'] = 60;
  return w;
}

}  // namespace

void MessageMatcher::AddForm(std::string pattern) {
  Form f;
  const std::size_t m = pattern.size();
  f.skip.fill(static_cast<std::uint32_t>(std::max<std::size_t>(m, 1)));
  // Over the first m - 1 characters only, later ones overwriting earlier: the smallest distance
  // of a repeated character wins, and no entry is 0.
  for (std::size_t i = 0; i + 1 < m; ++i) f.skip[static_cast<std::uint8_t>(pattern[i])] = static_cast<std::uint32_t>(m - 1 - i);
  // Indexed by the text byte as it stands: its upper-cased form's entry, looked up once here
  // instead of at every step.
  if (!caseSensitive_) {
    const std::array<std::uint32_t, 256> folded = f.skip;
    for (int c = 0; c < 256; ++c) f.skip[c] = folded[fold_[c]];
  }
  // The rarest character whose bytes (those that fold to it) are at most two.
  static const std::array<std::uint16_t, 256> weights = ByteWeights();
  std::uint32_t best = UINT32_MAX;
  for (std::size_t i = 0; i < m; ++i) {
    std::array<std::uint8_t, 2> bytes{};
    int count = 0;
    std::uint32_t weight = 0;
    for (int c = 0; c < 256; ++c) {
      if (fold_[c] != static_cast<std::uint8_t>(pattern[i])) continue;
      if (count < 2) bytes[static_cast<std::size_t>(count)] = static_cast<std::uint8_t>(c);
      ++count;
      weight += weights[static_cast<std::size_t>(c)];
    }
    if (count < 1 || count > 2 || weight >= best) continue;
    best = weight;
    f.probe = i;
    f.probeBytes = bytes;
    f.probeCount = count;
  }
  f.pattern = std::move(pattern);
  forms_.push_back(std::move(f));
}

bool MessageMatcher::SameAt(const std::uint8_t* at, const Form& form) const {
  const auto* pat = reinterpret_cast<const std::uint8_t*>(form.pattern.data());
  const std::size_t m = form.pattern.size();
  if (caseSensitive_) return std::memcmp(at, pat, m) == 0;
  for (std::size_t k = 0; k < m; ++k)
    if (fold_[at[k]] != pat[k]) return false;
  return true;
}

std::size_t MessageMatcher::FindForm(std::string_view buffer, const Form& form) const {
  const std::size_t m = form.pattern.size(), n = buffer.size();
  if (m == 0) return 0;
  if (m > n) return std::string_view::npos;
  if (form.probeCount == 0) return FindBySkip(buffer, form);
  const auto* text = reinterpret_cast<const std::uint8_t*>(buffer.data());
  // The probe character of a match at pos stands at pos + probe, for pos 0 .. n - m.
  const std::uint8_t* from = text + form.probe;
  const std::uint8_t* const last = text + (n - m) + form.probe;   // the last place it may stand
  auto next = [&](std::uint8_t byte, const std::uint8_t* at) -> const std::uint8_t* {
    if (at > last) return nullptr;
    return static_cast<const std::uint8_t*>(std::memchr(at, byte, static_cast<std::size_t>(last - at) + 1));
  };
  if (form.probeCount == 1) {
    for (const std::uint8_t* q = next(form.probeBytes[0], from); q != nullptr; q = next(form.probeBytes[0], q + 1))
      if (SameAt(q - form.probe, form)) return static_cast<std::size_t>(q - form.probe - text);
    return std::string_view::npos;
  }
  // Two bytes (a letter's two cases): the nearer of the next place of each.
  const std::uint8_t* a = next(form.probeBytes[0], from);
  const std::uint8_t* b = next(form.probeBytes[1], from);
  while (a != nullptr || b != nullptr) {
    const bool takeA = b == nullptr || (a != nullptr && a < b);
    const std::uint8_t* q = takeA ? a : b;
    if (SameAt(q - form.probe, form)) return static_cast<std::size_t>(q - form.probe - text);
    if (takeA) a = next(form.probeBytes[0], q + 1);
    else b = next(form.probeBytes[1], q + 1);
  }
  return std::string_view::npos;
}

std::size_t MessageMatcher::FindBySkip(std::string_view buffer, const Form& form) const {
  const std::size_t m = form.pattern.size(), n = buffer.size();
  const auto* text = reinterpret_cast<const std::uint8_t*>(buffer.data());
  const auto* pat = reinterpret_cast<const std::uint8_t*>(form.pattern.data());
  const std::uint8_t lastChar = pat[m - 1];
  const std::size_t end = n - m;
  std::size_t pos = 0;
  // Both the look-up and the compare see the text byte upper-cased (when case does not count),
  // as the pattern is.
  while (pos <= end) {
    const std::uint8_t c = text[pos + m - 1];
    if (fold_[c] == lastChar && SameAt(text + pos, form)) return pos;
    pos += form.skip[c];
  }
  return std::string_view::npos;
}

std::size_t MessageMatcher::Find(std::string_view buffer) const {
  for (const Form& f : forms_)
    if (const std::size_t at = FindForm(buffer, f); at != std::string_view::npos) return at;
  return std::string_view::npos;
}

bool MessageMatcher::Matches(const MessageRec& rec) const {
  const std::size_t textLen = std::min<std::size_t>(rec.textLength, kMessageTextSize);
  std::string_view text(rec.text, textLen);
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  const std::string_view fields[] = {Visible(rec.msgNumber), Visible(rec.refNumber), Visible(rec.subject),
                                     Visible(rec.msgFrom),   Visible(rec.msgTo),     Visible(rec.keyword),
                                     Visible(rec.confName),  Visible(rec.received),  Visible(rec.bbsName)};
  if (Pattern().find('\0') == std::string::npos) {
    // The fields one after the other, each ended by a NUL that no form holds, so that no match
    // spans two of them: one search instead of nine.
    std::array<char, 9 * 26> joined;
    std::size_t n = 0;
    for (const std::string_view f : fields) {
      const std::size_t k = std::min<std::size_t>(f.size(), 25);   // no field is wider
      std::memcpy(joined.data() + n, f.data(), k);
      n += k;
      joined[n++] = '\0';
    }
    if (Find(std::string_view(joined.data(), n)) != std::string_view::npos) return true;
  } else {
    for (const std::string_view f : fields)
      if (Find(f) != std::string_view::npos) return true;
  }
  return Find(text) != std::string_view::npos;
}

// ---- The result base's files ------------------------------------------------------------------

namespace {

// Eight upper-case hexadecimal digits.
std::string HexName(std::uint32_t n) {
  return (common::WordToHex(static_cast<std::uint16_t>(n >> 16)) + common::WordToHex(static_cast<std::uint16_t>(n)))
      .Str();
}

bool IsHexName(std::string_view name) {
  // "XXXXXXXX.TMP", any letter case.
  if (name.size() != 12 || name[8] != '.') return false;
  for (std::size_t i = 0; i < 8; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  const std::string ext = kit::StUpcase(name.substr(9));
  return ext == "TMP";
}

bool FileExists(const ShortString& name) {
  std::uint8_t attributes = 0;
  return dos::GetAttributes(name.View(), attributes) == dos::kErrNone;
}

// The three files of a base named stem + ".DAT"; failures are reported by EraseFileChecked.
void EraseBaseFiles(const ShortString& stem) {
  common::EraseFileChecked(ShortString(stem.Str() + ".DAT"));
  common::EraseFileChecked(ShortString(stem.Str() + ".IX"));
  common::EraseFileChecked(ShortString(stem.Str() + ".DIA"));
  common::EraseFileChecked(ShortString(stem.Str() + ".SRT"));   // the key sort's runs, when a killed run left them
}

// A result base's name and its marker, held open from before the base is created until its
// files are erased.
class ResultFiles {
 public:
  ResultFiles() = default;
  ResultFiles(const ResultFiles&) = delete;
  ResultFiles& operator=(const ResultFiles&) = delete;
  ~ResultFiles() { Release(); }

  // Draws a name, then takes the names that follow it, until a marker can be created
  // exclusively beside no existing base file. (A name drawn again within the same clock tick
  // would be the same: two stations starting a search at once draw alike.)
  bool Make(const ShortString& dir) {
    const std::uint32_t first = static_cast<std::uint32_t>(std::stoul(common::MakeUniqueName().Str(), nullptr, 16));
    for (std::uint32_t tries = 0; tries < kNameTries; ++tries) {
      const ShortString stem(dir.Str() + HexName(first + tries));
      if (FileExists(stem.Str() + ".DAT") || FileExists(stem.Str() + ".IX") || FileExists(stem.Str() + ".DIA"))
        continue;
      dos::Handle h = 0;
      const dos::DosError e = dos::CreateNew(stem.Str() + ".TMP", 0, h);
      if (e == dos::kErrFileExists) continue;
      if (e != dos::kErrNone) return false;
      stem_ = stem;
      marker_ = h;
      held_ = true;
      return true;
    }
    return false;
  }
  ShortString DataName() const { return ShortString(stem_.Str() + ".DAT"); }
  ShortString MarkerName() const { return ShortString(stem_.Str() + ".TMP"); }

  // Erases the base's three files, then the marker.
  void Release() {
    if (!held_) return;
    held_ = false;
    EraseBaseFiles(stem_);
    dos::Close(marker_);
    dos::Delete(MarkerName().View());
  }

 private:
  ShortString stem_;
  dos::Handle marker_ = 0;
  bool held_ = false;
};

// The searched base's read lock for the loop (FastSearch), released on every way out.
class ReadLockHold {
 public:
  explicit ReadLockHold(MessageBase& base) : base_(base) {
    base_.ReadLock();
    held_ = engine::IsamOK;
  }
  ~ReadLockHold() { Release(); }
  ReadLockHold(const ReadLockHold&) = delete;
  ReadLockHold& operator=(const ReadLockHold&) = delete;
  bool Held() const { return held_; }
  void Release() {
    if (held_) base_.Unlock();
    held_ = false;
  }

 private:
  MessageBase& base_;
  bool held_ = false;
};

}  // namespace

ShortString ResultBaseDir() { return Program().programDir; }

int RemoveLeftoverResultBases(const ShortString& dir) {
  std::vector<std::string> markers;
  dos::FindData found;
  for (dos::DosError e = dos::FindFirst(dir.Str() + "*.TMP", dos::kAttrArchive, found); e == dos::kErrNone;
       e = dos::FindNext(found))
    if (IsHexName(found.name)) markers.push_back(found.name);
  int erased = 0;
  for (const std::string& marker : markers) {
    // A running search holds its marker open: deleting it fails, and its base stays.
    if (dos::Delete(dir.Str() + marker) != dos::kErrNone) continue;
    const ShortString stem(dir.Str() + marker.substr(0, 8));
    EraseBaseFiles(stem);
    ++erased;
  }
  return erased;
}

// ---- The loop ---------------------------------------------------------------------------------

namespace {

// The total of a limited search: the keys of key 3 from startKey to endKey, without reading a
// record past the first.
std::int32_t CountForSearch(MessageBase& base, bool limit, std::string_view startKey, std::string_view endKey) {
  if (!limit) return base.RecordCount();
  const std::string remembered = base.CurrentKey();
  if (!base.FindKeyAtLeast(3, startKey)) {
    base.SetCurrentKey(remembered);
    return 0;
  }
  std::unique_ptr<kit::RawWindow> window;
  OpenMessageWindow(window, "Scanning index for total messages.  Please wait...", 2, 60);
  if (window) window->WriteClient(2, 18, "Scanning Message #: ", 0x70);
  std::int32_t count = 0;
  std::string key = base.KeyOfCurrent(3);
  while (key >= startKey && key <= endKey) {
    ++count;
    if (window && (count % 256 == 1)) {
      window->WriteClient(2, 38, std::to_string(count), 0x70);
      kit::Present();
    }
    if (!base.StepKey(3, +1)) break;   // the end of the keys, or a failure
    key = base.CurrentKey();
  }
  if (window) window->WriteClient(2, 38, std::to_string(count), 0x70);
  base.SetCurrentKey(remembered);
  CloseMessageWindow(window);
  return count;
}

void WriteMatches(common::ProgressWindow* progress, std::int32_t m) {
  if (progress) progress->WriteAt(kit::WithThousands(m) + "          ", 5, 17);
}

}  // namespace

SearchStats RunSearchLoop(MessageBase& base, const MessageMatcher& matcher, bool limit, std::string_view endKey,
                          std::int32_t total, MessageBase* result, common::ProgressWindow* progress,
                          bool firstRead) {
  SearchStats st;
  const int keyNr = limit ? 3 : 1;
  // The messages in the key's order, from the current one on: only the index is walked here.
  std::vector<std::int32_t> refs;
  const std::int32_t unread = firstRead ? 0 : base.CurrentRef();   // reported already, not read again
  refs.push_back(base.CurrentRef());
  for (;;) {
    if (!base.StepKey(keyNr, +1)) {
      if (engine::IsamError != engine::Num(engine::IsamCode::kNoLargerKey)) {
        ShowDatabaseError();
        st.stepFailed = true;   // the messages before the failing step are searched all the same
      }
      break;
    }
    if (limit && base.CurrentKey() > endKey) break;
    refs.push_back(base.CurrentRef());
  }
  // Read in the order of the data file, so that every byte of it is read once and in large
  // pieces (the read-ahead window), whatever the key's order; the result base orders the
  // matches by its own keys.
  std::sort(refs.begin(), refs.end());
  // The matches are appended to the result base without their keys, which are built once the
  // loop is over, each key's tree at once from its entries in order.
  std::unique_ptr<engine::BulkLoad> copies;
  if (result != nullptr) {
    result->Lock();   // a shared result base is still this station's alone: no other waits for it
    if (engine::IsamOK) {
      copies = std::make_unique<engine::BulkLoad>(
          result->Handle(),
          [](const void* record, int key) { return BuildMessageKey(*static_cast<const MessageRec*>(record), key); },
          true);
    }
    if (!engine::IsamOK) {
      ShowDatabaseError();
      st.copyFailed = true;
      copies.reset();
      result->Unlock();
      return st;
    }
  }
  const engine::ScopedReadAhead ahead(base.Handle());
  // Each record is tested where it was read; only a match goes into the message buffers (the
  // copy the result base takes). Without the heap for it, every record is read there.
  heap::Block scratch(sizeof(MessageRec));
  auto* const tested = reinterpret_cast<MessageRec*>(scratch.Data());
  int failedReads = 0;
  std::uint64_t paintAtMs = 0;   // the first record paints the window
  for (const std::int32_t ref : refs) {
    ++st.searched;
    if (ref != unread) {
      // The quick read: a failure, a record too short or one deleted meanwhile is read again
      // the usual way, which reports it.
      std::uint16_t length = static_cast<std::uint16_t>(kMessageRecSize);
      bool read = false, matched = false;
      if (tested != nullptr) {
        engine::IsamGetVarRec(base.Handle(), ref, tested, length);
        read = engine::IsamOK && SanitizeMessage(*tested, length) && tested->engineLink == 0;
      }
      if (read) {
        st.bytes += kMessageFixedSize + tested->textLength;
        matched = matcher.Matches(*tested);
        if (matched) {   // into the message buffers, which the copy takes
          std::memcpy(Program().currentMessage, tested, kMessageFixedSize + tested->textLength);
          TextToMemo(*tested, Program().memoText);
          base.SetCurrentRef(ref);
        }
      } else {
        base.SetCurrentRef(ref);
        read = base.ReadCurrent();
        if (read) {
          const MessageRec& rec = *Program().currentMessage;
          st.bytes += kMessageFixedSize + std::min<std::size_t>(rec.textLength, kMessageTextSize);
          matched = matcher.Matches(rec);
        }
      }
      if (read) {
        failedReads = 0;
        if (matched && copies) {
          MessageRec& copy = *Program().currentMessage;
          SetTextLength(copy);
          if (!copies->Add(&copy, static_cast<std::int32_t>(kMessageFixedSize + copy.textLength))) {
            ShowDatabaseError();
            st.copyFailed = true;   // the next would fail alike
            break;
          }
        }
        if (matched) ++st.matches;
      } else if (engine::IsamError != engine::kRecordDeleted && engine::IsamError != engine::Num(engine::IsamCode::kConsistency) &&
                 ++failedReads >= kFailedReadsInRow) {
        st.stepFailed = true;   // the file fails for good: no box for every record left
        break;
      }
      // A record that cannot be read (its error was shown) is not searched.
    }
    total = std::max(total, st.searched);
    // The window (and the keyboard) by time: the counts shown are never more than a moment
    // behind, and drawing does not cost more than the search.
    if (progress) {
      const std::uint64_t now = rtl::Clock().MonotonicMs();
      if (now >= paintAtMs || st.searched == total) {
        paintAtMs = now + kProgressEveryMs;
        WriteMatches(progress, st.matches);
        if (!progress->Update(static_cast<std::uint32_t>(st.searched), static_cast<std::uint32_t>(total))) {
          st.cancelled = true;
          break;
        }
      }
    }
  }
  if (progress) WriteMatches(progress, st.matches);
  if (copies) {
    // A base whose keys could not all be built is not shown: its error was, once.
    if (!st.copyFailed && !copies->Finish()) {
      ShowDatabaseError();
      st.copyFailed = true;
    }
    if (st.copyFailed) st.matches = 0;
    copies.reset();
    result->Unlock();
  }
  return st;
}

SearchStats CollectMatches(MessageBase& base, const MessageMatcher& matcher, bool limit, std::string_view startNo,
                           std::string_view endNo, MessageBase& result) {
  SearchStats st;
  const std::string startKey = NumTextToKey(startNo), endKey = NumTextToKey(endNo);
  base.SetCurrentKeyNr(limit ? 3 : 1);
  std::unique_ptr<ReadLockHold> lock;
  if (Program().settings->fastSearch) {
    lock = std::make_unique<ReadLockHold>(base);
    if (!lock->Held()) {   // the lock question was declined and reported
      st.outcome = SearchOutcome::kNotRun;
      return st;
    }
  }
  const std::int32_t total = CountForSearch(base, limit, startKey, endKey);
  bool found = false;
  if (limit) {
    found = base.FindKeyAtLeast(3, startKey) && base.KeyOfCurrent(3) <= endKey;
    if (!found) {
      lock.reset();
      common::DlgMessageBox(" Error! ", "No records were found within the specified range.");
      st.outcome = SearchOutcome::kNotRun;
      return st;
    }
  } else {
    if (total > 0) found = base.FindKeyAtLeast(1, "");
    if (total <= 0 || (!found && engine::IsamError == engine::Num(engine::IsamCode::kNoKeyNoLarger))) {
      st.outcome = SearchOutcome::kSearched;   // nothing to search: no match
      return st;
    }
  }
  common::ProgressWindow progress(" Searching Messages ", "Lettrium", kVersionText, "Searching message ", " of ",
                                  " total messages.");
  progress.SetLine("Database Name:", kit::JustFilename(base.FileName()), 2);
  progress.SetLine("Search String:", common::StrLeft(ShortString(matcher.Pattern()), 20).View(), 3);
  progress.SetLine("Matches Found:", "", 5);
  WriteMatches(&progress, 0);
  result.SetDuplicateMode(DuplicateMode::kYesAll);
  // A first record that could not be read was reported; the loop skips it like any other.
  st = RunSearchLoop(base, matcher, limit, endKey, total, &result, &progress, found);
  st.outcome = SearchOutcome::kSearched;
  return st;
}

void SearchEntireMessages(MessageBase& base, SearchCaller& caller, std::string_view text, bool caseSensitive,
                          bool limit, std::string_view startNo, std::string_view endNo) {
  if (text.empty()) return;
  const ShortString dir = ResultBaseDir();
  RemoveLeftoverResultBases(dir);
  const MessageMatcher matcher(text, caseSensitive);

  ResultFiles files;
  if (!files.Make(dir)) {
    common::DlgMessageBox(" Error! ", "The file " + dir.Str() + "????????.DAT could not be created!");
    return;
  }
  // Declared after files: it is closed before files erases what it left, on every way out.
  MessageBasePtr result = MessageBaseCreate(files.DataName().View());
  if (!result) return;   // its error was shown

  const SearchStats st = CollectMatches(base, matcher, limit, startNo, endNo, *result);
  if (st.outcome != SearchOutcome::kSearched) return;
  if (st.matches > 0) {
    result->GoFirst();
    BrowseMessages(*result, " Search Results ", "", "", result->CurrentKeyNr());
    caller.ViewSearchResults(*result, matcher.Pattern());
  } else if (!st.copyFailed && !st.stepFailed) {
    // A failed copy or step was reported; "no match" would not be true.
    common::DlgMessageBox(" Error! ", "No records were found with the specified string.");
  }
}

// ---- The dialog -------------------------------------------------------------------------------

namespace {

class MessageSearchDialog final : public common::DlgBox {
 public:
  MessageSearchDialog(kit::Rect client, const common::ColorSetRec& colours)
      : DlgBox(client, colours, true) {}

  void Build() {
    SetSelectMode(true);
    searchField_ = AddStringField("Search &String.....:", 2, 3, "X", 2, 23, 30, 30, searchText_, kHelpMessageSearch);
    // A blank at the end is part of what is searched for.
    ControlAt(searchField_).SetOptions(ControlAt(searchField_).Options() & ~kit::opt::kTrimBlanks);
    AddCheckBox(4, 2, 20, "C&ase Sensitive", caseSensitive_, kHelpMessageSearch);
    AddCheckBox(6, 2, 20, "&Limit Search", limitSearch_, kHelpMessageSearch);
    startField_ = AddStringField("S&tarting Msg #:", 6, 26, "X", 6, 42, 10, 10, startNo_, kHelpMessageSearch);
    endField_ = AddStringField("&Ending   Msg #:", 7, 26, "X", 7, 42, 10, 10, endNo_, kHelpMessageSearch);
    common::DlgAddStdButtons(*this, kHelpMessageSearch);
  }

  void SetDefaults(std::string start, std::string end) {
    startNo_ = defaultStart_ = std::move(start);
    endNo_ = defaultEnd_ = std::move(end);
  }

  void Draw() override {
    DlgBox::Draw();
    const common::ColorSetRec& c = Colours();
    common::DrawShadedBox(*this, 24, 5, 53, 8, kit::Pick(c.frame), kit::Pick(c.shade));
    DrawControls();
  }

  // After every command: Up and Down between fields, the number fields open only with the limit.
  void CommandHook(kit::Command command) override {
    common::DlgProcessUpDown(*this, command);
    SyncProtection();
    if (IsShown()) DrawControls();
  }

  void SyncProtection() {
    SetProtected(startField_, !limitSearch_);
    SetProtected(endField_, !limitSearch_);
  }

  // O&k: false (the dialog stays open) after an error box.
  bool Check() {
    if (searchText_.empty()) {
      common::DlgMessageBox(" Error! ", "Search String cannot be blank!");
      SetCurrentControl(searchField_);
      return false;
    }
    if (startNo_ == defaultStart_ && endNo_ == defaultEnd_) limitSearch_ = false;
    if (!limitSearch_) return true;
    for (const auto& [text, field] : {std::pair{&startNo_, startField_}, std::pair{&endNo_, endField_}}) {
      std::int32_t v = 0;
      if (!KitStrToLong(*text, v)) {
        common::DlgMessageBox(" Error! ", "Invalid number");
        SetCurrentControl(field);
        return false;
      }
    }
    if (NumTextToKey(startNo_) > NumTextToKey(endNo_)) {
      common::DlgMessageBox(" Error! ", "The starting message number cannot be larger than the ending message number!");
      SetCurrentControl(startField_);
      return false;
    }
    return true;
  }

  std::string searchText_;
  bool caseSensitive_ = false;
  bool limitSearch_ = false;
  std::string startNo_, endNo_;

 private:
  std::string defaultStart_, defaultEnd_;
  int searchField_ = -1, startField_ = -1, endField_ = -1;
};

}  // namespace

bool MessageSearchDialogInit(MessageBase& base, SearchCaller& screen) {
  // The proposed range: the lowest and the highest message number (key 3), whatever the order
  // the base is sorted by.
  std::string first, last;
  {
    PositionRec pos;
    base.SavePosition(pos);
    if (base.RecordCount() > 0) {
      base.SetCurrentKeyNr(3);
      base.GoFirst();
      first = Program().currentMessage->msgNumber.Str();
      base.GoLast();
      last = Program().currentMessage->msgNumber.Str();
    }
    base.RestorePosition(pos);
  }
  const SettingsRec& settings = *Program().settings;
  auto dlg = common::DlgBoxInitAs<MessageSearchDialog>(11, 54, settings.colors, " Search For Record ");
  if (!dlg) {
    common::DlgMessageBox(" Error! ", "Could not initialize dialog box!");
    return false;
  }
  common::DlgApplyStdStyle(*dlg, settings.explodeDelay);
  dlg->SetDefaults(first, last);
  dlg->Build();
  if (common::DlgFailedToCreate(*dlg)) return true;
  dlg->SyncProtection();
  (void)common::DlgRun(*dlg, [&](kit::Command c) {
    if (c != dlgcmd::kAccept) return common::DlgStep::kAsUsual;
    if (!dlg->Check()) return common::DlgStep::kGoOn;
    dlg->Erase();
    screen.EraseForSearch();
    PositionRec pos;
    base.SavePosition(pos);
    SearchEntireMessages(base, screen, dlg->searchText_, dlg->caseSensitive_, dlg->limitSearch_, dlg->startNo_,
                         dlg->endNo_);
    base.RestorePosition(pos);
    return common::DlgStep::kAccept;
  });
  return true;
}

}  // namespace lettrium::app
