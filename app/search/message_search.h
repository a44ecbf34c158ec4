// app/search/message_search.h: the whole-message search.
//
// The user types a string of up to 30 characters, chooses whether letter case counts and whether
// to limit the search to a range of message numbers. Every message whose stored fields or text
// hold the string, or the phrase with one of its inner blanks turned into a line break, is copied
// into a temporary message base (the result base), browsed and read in a second viewer in
// search-result mode. The result base is erased afterwards.
//
// What is searched: the text up to its NUL and each string field of the fixed part as far as its
// length byte says (message and reference numbers, subject, sender, addressee, keyword,
// conference name, Received, BBS name), each on its own. Bytes behind a string's length and the
// binary fields (engine link, date, time, conference number, text length) are never matched, so
// that a stale subject tail or a time stored as the bytes "RE" gives no false match. A match never
// spans two fields.
//
// Case: with case off both the pattern and every byte looked at pass through the country-aware
// upper-casing (CP437 letters included), for the skip-table look-up and for the compare alike.
//
// Result base: ResultBaseDir() + eight hexadecimal digits + ".DAT" (with ".IX" and ".DIA"), beside
// a marker file of the same name and ".TMP" that the search creates first (exclusively, so two
// stations sharing the program directory never draw the same name) and keeps open until the
// base is erased. RemoveLeftoverResultBases erases what a killed run left: every marker that no
// running search holds open, with its three base files.
//
// Sharing: with the setting FastSearch the searched base's read lock is held from before the
// first record to the end of the loop, released on every way out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/pstring.h"

namespace lettrium::common {
class ProgressWindow;
}

namespace lettrium::app {

class MessageBase;    // app/base/message_base.h
struct MessageRec;    // app/base/message_rec.h

// Help topics of the search screens (app/help/search.txt).
inline constexpr int kHelpSortField = 70;      // Sorting Field
inline constexpr int kHelpSearchType = 71;     // Select Search Type
inline constexpr int kHelpFieldSearch = 72;    // Search One Field Only
inline constexpr int kHelpRangeSearch = 73;    // Range Search
inline constexpr int kHelpMessageSearch = 74;  // Search Entire Message
inline constexpr int kHelpKeyFields = 75;      // the ten key fields of the choices
inline constexpr std::size_t kSearchTextWidth = 30;   // what the dialog's field takes
inline constexpr std::size_t kMsgNumberTextWidth = 10;

// The match test of one search: the pattern S (upper-cased when case does not count) and, when
// S has inner blanks (blanks other than its first and last character), for each of them the two
// forms with a line break: CR LF after the blank, and CR LF in place of the blank. Only one blank
// at a time becomes a line break. Each form is found by looking for its rarest character (by the
// usual frequency of characters in mail) with the library's byte search, at most two bytes
// when case does not count (the letter and its other case), and comparing the whole form where
// one is found; a form whose every character stands for more than two bytes is found with a
// skip table over its first m - 1 characters (no entry is ever 0, so every step moves on).
class MessageMatcher {
 public:
  MessageMatcher(std::string_view text, bool caseSensitive);

  const std::string& Pattern() const { return forms_.front().pattern; }
  std::size_t FormCount() const { return forms_.size(); }
  // The offset of the first match of any form in buffer, or npos.
  std::size_t Find(std::string_view buffer) const;
  // Whether the message matches (see the file comment for what is searched).
  bool Matches(const MessageRec& rec) const;

 private:
  struct Form {
    std::string pattern;                       // folded when case does not count
    std::array<std::uint32_t, 256> skip{};
    std::size_t probe = 0;                     // the character looked for first
    std::array<std::uint8_t, 2> probeBytes{};  // the bytes that stand for it
    int probeCount = 0;                        // 1 or 2; 0: the skip table is used
  };
  void AddForm(std::string pattern);
  std::size_t FindForm(std::string_view buffer, const Form& form) const;
  std::size_t FindBySkip(std::string_view buffer, const Form& form) const;
  bool SameAt(const std::uint8_t* at, const Form& form) const;

  bool caseSensitive_;
  std::array<std::uint8_t, 256> fold_{};       // identity, or the country upper-casing
  std::vector<Form> forms_;
};

// Where result bases are made: the program directory.
rtl::ShortString ResultBaseDir();
// Erases, in dir, every result base whose marker no running search holds open. Returns how many
// it erased.
int RemoveLeftoverResultBases(const rtl::ShortString& dir);

// The screen a search is started from (the message viewer), as the searches see it.
class SearchCaller {
 public:
  // Takes the screen off before a search shows its own screens (when it is on the screen).
  virtual void EraseForSearch() = 0;
  // Shows the matches of a whole-message search, a base of their own at its first message, in a
  // viewer of search results until the user leaves it; pattern is the text searched for.
  virtual void ViewSearchResults(MessageBase& results, std::string_view pattern) = 0;

 protected:
  ~SearchCaller() = default;
};

// Runs the Search For Record dialog and, on O&k, the search. Returns false when the dialog could
// not be built (its error box has been shown).
bool MessageSearchDialogInit(MessageBase& base, SearchCaller& screen);

// The search proper: `text` as typed, the case choice, the limit and the two message-number
// texts of the limit. Shows the results (the message browser, then the caller's viewer of
// search results) or why there are none; the result base is gone when it returns. The searched
// base's position is not restored here.
void SearchEntireMessages(MessageBase& base, SearchCaller& caller, std::string_view text, bool caseSensitive,
                          bool limit, std::string_view startNo, std::string_view endNo);

// The loop of the search, for SearchEntireMessages and the benchmark: tests the messages of base
// from its current position on (key 1, or key 3 when limited, up to endKey; firstRead: the
// current record was read), copies every match into result (when given; else only counts:
// appended without its keys, which are built when the loop ends, each key's tree at once from
// its sorted entries; a copy or a build that fails shows its error once, and the result then
// counts no match, for its keys are not whole),
// updates the progress window (when given, repainted every 80 ms or so, and at the first and
// the last record). The keys are walked first (the index only); the records they name are then
// read in the order of the data file, through a read-ahead window, so that each is read once and
// the file in large pieces whatever the key's order. Each record is tested in a buffer of the
// loop's own; only a match goes into CurrentMessage and MemoText, from which it is copied, in
// that order (the result base orders them by its keys). A record that
// cannot be read is skipped (two reads failing one after the other end the loop, as a failed
// step does); the loop ends at the end of the keys, at Escape, at the first failed copy and at
// a failed step (the messages before it are searched).
enum class SearchOutcome : std::uint8_t {
  kNotRun,     // no record searched: an empty range (its message shown), a declined lock
  kSearched,   // the loop ran (or the base holds no message)
};
struct SearchStats {
  SearchOutcome outcome = SearchOutcome::kSearched;
  std::int32_t searched = 0;     // records looked at
  std::int32_t matches = 0;      // records copied into the result base
  bool cancelled = false;        // Escape
  bool copyFailed = false;       // an add into the result base failed (its error was shown)
  bool stepFailed = false;       // a step failed for another reason than the end of the keys
  std::uint64_t bytes = 0;       // bytes of text and fields searched
};
SearchStats RunSearchLoop(MessageBase& base, const MessageMatcher& matcher, bool limit, std::string_view endKey,
                          std::int32_t total, MessageBase* result, common::ProgressWindow* progress,
                          bool firstRead = true);

// Steps of the search between making the result base and showing it: the FastSearch read lock,
// the total, the first position (" Error! " "No records were found within the specified
// range." for a limited search whose range holds no message number), the progress window and
// the loop, copying into result. The searched base is left on key 1 or 3, its position not
// restored.
SearchStats CollectMatches(MessageBase& base, const MessageMatcher& matcher, bool limit, std::string_view startNo,
                           std::string_view endNo, MessageBase& result);

}  // namespace lettrium::app
