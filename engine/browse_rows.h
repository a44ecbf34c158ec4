// engine/browse_rows.h: the page of rows a browse window shows over one key of a fileblock.
//
// A fixed number of allocated rows, of which RowsInUse are on screen, a current row, and a key
// range (LowKey..HighKey, each a prefix bound; empty = no bound) outside which no row is shown.
// The page is filled from the start or the end of the range, scrolled by rows or pages,
// re-read around the current row (the network refresh and the plus key), grown and shrunk with
// the window, positioned at a key, and mapped to and from positions of the vertical scroll bar.
// Each row's text is built by the owner's BuildRow from the row's record, which the rows read
// into the caller's record buffer; operations report whether any row's text changed.
//
// Invariants after every page operation:
//   (1) the rows that hold a record (RowRef > 0) are rows 1..LastUsedRow, in key order (record
//       order for key number 0); the rows after them have an empty key, reference 0, status 0,
//       and empty texts;
//   (2) CurrentRow lies in 1..RowsInUse.
// Results are those of engine/retrying_access.h: 0 success, 1 no further row (an empty range or
// page), above 1 a failure. A failed operation leaves PageValid false and the page as it left
// it; the guarded scrolls and the refresh reload the page first.
//
// A range that holds no record leaves an empty page (all rows cleared, texts too): a row of an
// earlier page is never left on screen once its place in the range is gone.
#pragma once

#include <cstdint>
#include <string>

#include "engine/retrying_access.h"

namespace lettrium::engine {

// What the rows ask of the window that owns them.
class BrowseRowsOwner {
 public:
  virtual ~BrowseRowsOwner() = default;
  // Fills the row's strings from the record in the record buffer and the row's status.
  virtual int BuildRow(BrowseRow& row) = 0;
  virtual int RowFilter(BrowseRow& row, bool& accept) {
    (void)row;
    accept = true;
    return 0;
  }
  virtual int BeforePage() { return 0; }
  virtual int AfterPage() { return 0; }
  virtual void PageError(int code) { (void)code; }
};

struct PageState {
  int currentRow, rowsInUse, lastUsedRow;
  friend bool operator==(const PageState&, const PageState&) = default;
};

class BrowseRows : public RetryingAccess {
 public:
  BrowseRows(BrowseRowsOwner* owner, FileBlockHandle fb, int stringCount, int rowsAllocated,
             const std::string& lowKey, const std::string& highKey, bool buildHooks, void* recordBuffer,
             bool varLength, BrowseEngine& engine = DefaultBrowseEngine());
  ~BrowseRows() override;

  // ---- Steps of the retrying access
  int RowFilter(BrowseRow& row, bool& accept) override;
  bool InRange(const std::string& key) override;

  // ---- Page operations (unguarded)
  virtual int BuildRowText(BrowseRow& row);
  virtual int BeforePage();
  virtual int AfterPage();
  virtual int BuildRows(bool& changed, int from, int to);
  virtual int FirstPage(bool& changed);
  virtual int LastPage(bool& changed);
  // mode 0 keeps CurrentRow; above 0 an end of the range puts it on the last (first) row; 2 or
  // more puts it on the first row brought in.
  virtual int ScrollForward(bool& changed, int mode, bool build, int& moved, int count);
  virtual int ScrollBackward(bool& changed, int mode, bool build, int& moved, int count);
  virtual int RefreshPage(bool& changed);
  virtual void PageError(int code);
  int GrowRows(int n);
  int ShrinkRows(int n);
  int PositionRows(int keyNumber, const std::string& key, std::int32_t ref, int row, int rows, bool& changed);

  // ---- Guarded forms: each records its result (NotePageResult)
  void NotePageResult(int code);
  int GuardedFirstPage(bool& changed);
  int GuardedLastPage(bool& changed);
  int RefreshRows(bool& changed);
  int GuardedScrollForward(bool& changed, int mode, bool build, int& moved, int count);
  int GuardedScrollBackward(bool& changed, int mode, bool build, int& moved, int count);
  int GuardedGrow(int n);
  int GuardedShrink(int n);
  int GoToKey(int keyNumber, const std::string& key, std::int32_t ref, int row, int rows);

  // ---- Queries
  int LastUsedRow() const;
  int FirstUsedRow() const;
  void SetCurrentRow(int row);
  void SetRowsInUse(int n);
  std::string CurrentRowKey() const;
  std::int32_t CurrentRowRef() const;
  int ReadCurrentRow(bool& same);
  void KeyToScrollPos(std::uint16_t& position, std::uint16_t scale, const std::string& key, std::int32_t ref);
  void ScrollPosToKey(std::string& key, std::int32_t& ref, std::uint16_t position, std::uint16_t scale);
  PageState SavePageState() const { return {currentRow_, rowsInUse_, LastUsedRow()}; }
  bool PageStateChanged(const PageState& s) const { return !(s == SavePageState()); }
  // What breaks the page's two invariants (the header's (1) and (2)); empty when both hold.
  std::string InvariantBroken() const;

  int RowsInUse() const { return rowsInUse_; }
  int CurrentRow() const { return currentRow_; }
  const std::string& LowKey() const { return lowKey_; }
  const std::string& HighKey() const { return highKey_; }
  bool PageValid() const { return pageValid_; }
  bool Reloaded() const { return reloaded_; }
  void SetOwner(BrowseRowsOwner* owner) { owner_ = owner; }

  // HighKey followed by character 255 up to 30 characters.
  std::string HighEnd() const;
  void ClampStartKey(std::string& key, std::int32_t& ref);

 private:
  bool StringsDiffer(const BrowseRow& a, const BrowseRow& b) const;
  void CopyRow(BrowseRow& source, BrowseRow& target);
  void AppendRow(BrowseRow& w);
  void PrependRow(BrowseRow& w);
  int BuildRowStrings(BrowseRow& row);
  void ClearHeads();
  void ClearFrom(int first);              // rows first..RowsAllocated completely
  void MoveUp();                          // rows FirstUsedRow..LastUsedRow to 1..n
  // Runs a fill phase inside the page lock on a network fileblock.
  template <class F>
  int Bracketed(F&& fill);

  BrowseRowsOwner* owner_;
  int rowsInUse_ = 1;
  int stringsCompared_ = 1;
  std::string lowKey_, highKey_;
  int currentRow_ = 1;
  bool buildHooks_ = false;
  bool reloaded_ = false;
  bool pageValid_ = false;
};

}  // namespace lettrium::engine
