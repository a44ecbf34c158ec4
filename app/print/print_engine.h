// app/print/print_engine.h: the print engine: laid-out pages to a stream of characters.
//
// A ReportJob holds forms (pages); a form holds sections; a section holds fields at row and
// column positions. Printing formats every field, takes the fields of a form in page order and
// moves an imaginary print head over the page with line ends (CR LF), blanks and backspaces,
// writing each field's text where it belongs; a form feed ends the page. The output goes to a
// text device (common/text_device.h) owned by the ReportPage, which keeps the head position and
// the first output error.
//
// Positions are character columns and text lines as floating-point numbers, counted from 1 at
// the top left of the page; the head moves by whole characters and lines, to nearest(x) (x
// brought to the nearest whole number, halves away from zero). The head never moves up, and
// never off the page: a position above the current line, left of column 1, beyond 32767 or not
// a number gives 18401 and nothing more is written. A page has no length limit; only EndPage
// ejects.
//
// Only the head's own movement writes bytes below 20h (CR LF, backspace, the form feed): a
// text's bytes below 20h and 7Fh print as kControlStandIn, on every device; 80h-FFh are
// letters of the code page and print as they are.
//
// Errors (first one kept by the page; once set, every write is skipped for the rest of the run):
//   the device's codes (152 port not ready, a DOS error code), 8 out of memory or no device,
//   8400 a device type other than 0..4, 18401 the head cannot reach a position, 28420 a form
//   with no field to print, 28421 a field added with no current section (or form).
//
// Memory: pages, jobs, forms, sections and fields are counted by the accounting heap.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/heap_object.h"
#include "common/text_device.h"
#include "platform/rtl/pstring.h"

namespace lettrium::app {

using common::HeapPtr;

inline constexpr std::uint16_t kPrintErrNoMemory = 8;
inline constexpr std::uint16_t kPrintErrBadDeviceType = 8400;
inline constexpr std::uint16_t kPrintErrHeadCannotMove = 18401;
inline constexpr std::uint16_t kPrintErrEmptyForm = 28420;
inline constexpr std::uint16_t kPrintErrNoSection = 28421;

inline constexpr std::uint16_t kPageOwnsDevice = 0x8000;

// What a text's control byte (below 20h, or 7Fh) prints as.
inline constexpr char kControlStandIn = '?';

// Field option bits.
inline constexpr std::uint32_t kFieldRightJustify = 0x00010000;
inline constexpr std::uint32_t kFieldBlankWhenZero = 0x00020000;
inline constexpr std::uint32_t kFieldHexadecimal = 0x00040000;
inline constexpr std::uint32_t kFieldOwnsData = 0x20000000;
inline constexpr std::uint32_t kFieldOwnsPicture = 0x40000000;

// ---- ReportPage ------------------------------------------------------------------------------

class ReportPage {
 public:
  // Builds the device: types 0..2 the printer ports, 3 the standard printer handle, 4 the file
  // `name`. nullptr with initStatus 8400 for another type, 8 when the device or the page
  // cannot be built.
  static HeapPtr<ReportPage> Init(std::string_view name, std::uint8_t deviceType,
                                  std::uint16_t options, std::uint16_t& initStatus);
  explicit ReportPage(HeapPtr<common::TextDevice> device, std::uint16_t options);
  ReportPage(const ReportPage&) = delete;
  ReportPage& operator=(const ReportPage&) = delete;
  virtual ~ReportPage();   // closes the device (see Close) unless already closed, destroys it

  virtual void PrintText(std::string_view s);                       // at the head
  virtual void PrintAt(std::string_view s, double row, double col);  // GotoPos, PrintText
  virtual void GotoPos(double row, double col);
  virtual void NewLine();
  // Keeps `code` as the page's error when there is none yet; false: the write is not repeated.
  virtual bool PostError(std::uint16_t code, bool retryable);

  void WriteStr(std::string_view s);
  void Spaces(std::uint8_t n);
  void Backspaces(std::uint8_t n);
  void LineFeeds(std::uint8_t n);
  void HomePos();
  void EndPage();

  // Closes the device: a file is closed; a printer port's run ends (a print command is waited
  // for). The close's error becomes the page's when none came before. Returns ErrorCode.
  std::uint16_t Close();

  std::uint16_t ErrorCode() const { return errorCode_; }
  std::uint16_t Options() const { return options_; }
  common::TextDevice& Device() { return *device_; }

 private:
  std::uint16_t options_;
  std::uint16_t errorCode_ = 0;
  double curCol_ = 1, curRow_ = 1;
  HeapPtr<common::TextDevice> device_;
  bool closed_ = false;
};

// ---- Fields ----------------------------------------------------------------------------------

// One value at one place of the page. Kinds: StringField (a length-prefixed string), NumberField
// (unsigned 16-bit), DateField (signed 32-bit day number, day 0 = 1 January 1600; default
// picture "mm/dd/yy"), TimeField (signed 32-bit seconds since midnight; "hh:mm:ss"). The field
// reads its value when it is formatted, at Print; REQUIRES: a value it does not own outlives
// the job.
class ReportField {
 public:
  ReportField(const ReportField&) = delete;
  ReportField& operator=(const ReportField&) = delete;
  virtual ~ReportField() = default;

  // Formats the value into Buffer; true when the field is to be drawn.
  virtual bool Format() = 0;
  virtual void Draw(ReportPage& page);

  double Row() const { return row_; }
  double Col() const { return col_; }
  std::uint8_t Width() const { return width_; }
  std::uint32_t Options() const { return options_; }
  bool RightJustified() const { return (options_ & kFieldRightJustify) != 0; }
  std::string_view Buffer() const { return buffer_; }
  std::string_view Picture() const { return picture_.View(); }
  // The field's error, which is then cleared.
  std::uint16_t TakeError();

 protected:
  ReportField(std::string_view picture, double row, double col, std::uint8_t width, char fill,
              std::uint32_t options);
  // The picture, or Width copies of 'X' when there is none.
  std::string PictureOrX() const;
  // Pads Buffer with Fill to Width: on the left when right-justified, else on the right.
  void Justify();

  double row_, col_;
  std::uint8_t width_;
  char fill_;
  std::uint32_t options_;
  std::uint16_t errorCode_ = 0;
  rtl::ShortString picture_;
  std::string buffer_;
};

// ---- Sections, forms, jobs -------------------------------------------------------------------

class ReportSection {
 public:
  ReportSection(double row, double col) : row_(row), col_(col) {}
  virtual ~ReportSection() = default;
  virtual bool Condition() { return true; }

  double Row() const { return row_; }
  double Col() const { return col_; }
  std::vector<HeapPtr<ReportField>>& Fields() { return fields_; }

 private:
  double row_, col_;
  std::vector<HeapPtr<ReportField>> fields_;
};

class ReportForm {
 public:
  ReportForm() = default;
  ReportForm(const ReportForm&) = delete;
  ReportForm& operator=(const ReportForm&) = delete;
  virtual ~ReportForm() = default;
  // Draws the fields in page order (row, then column, then the order they were added), then
  // ends the page. Returns the form's error (also kept in ErrorCode).
  virtual std::uint16_t Print(ReportPage& page);

  std::uint16_t ErrorCode() const { return errorCode_; }
  void SetErrorCode(std::uint16_t code) { errorCode_ = code; }
  std::vector<HeapPtr<ReportSection>>& Sections() { return sections_; }
  ReportSection* CurrentSection() const { return currentSection_; }
  void SetCurrentSection(ReportSection* s) { currentSection_ = s; }

 private:
  std::uint16_t errorCode_ = 0;
  std::vector<HeapPtr<ReportSection>> sections_;
  ReportSection* currentSection_ = nullptr;
};

class ReportJob {
 public:
  explicit ReportJob(ReportPage& page) : page_(page) {}
  ReportJob(const ReportJob&) = delete;
  ReportJob& operator=(const ReportJob&) = delete;
  virtual ~ReportJob() = default;   // destroys every form, section and field

  // Prints every form in order, each from the head's home position; stops at the first error,
  // a form's own error from its layout (28421, 8) included, before that form is printed.
  virtual void Print();
  // Adds the current section's origin.
  virtual void OffsetBySection(double& row, double& col);

  void NewForm();
  void NewSection(double row, double col);
  // A copy of `text` cut to `width` as a string field without a picture.
  void AddText(std::string_view text, double row, double col, std::uint8_t width);
  // Each adds the label first (when not empty) with AddText, then the field; an empty picture
  // takes the kind's default.
  template <std::size_t N>
  void AddStringField(std::string_view label, double labelRow, double labelCol,
                      std::uint8_t labelWidth, std::string_view picture, double row, double col,
                      std::uint8_t width, const rtl::PString<N>& data) {
    AddStringFieldFrom(label, labelRow, labelCol, labelWidth, picture, row, col, width, &data,
                       [](const void* p) { return static_cast<const rtl::PString<N>*>(p)->View(); });
  }
  void AddNumberField(std::string_view label, double labelRow, double labelCol,
                      std::uint8_t labelWidth, std::string_view picture, double row, double col,
                      std::uint8_t width, const std::uint16_t& data);
  void AddDateField(std::string_view label, double labelRow, double labelCol,
                    std::uint8_t labelWidth, std::string_view picture, double row, double col,
                    std::uint8_t width, const std::int32_t& data);
  void AddTimeField(std::string_view label, double labelRow, double labelCol,
                    std::uint8_t labelWidth, std::string_view picture, double row, double col,
                    std::uint8_t width, const std::int32_t& data);
  void SetFieldOptions(std::uint32_t bits) { fieldOptions_ |= bits; }
  void ClearFieldOptions(std::uint32_t bits) { fieldOptions_ &= ~bits; }

  std::uint16_t ErrorCode() const { return errorCode_; }
  ReportPage& Page() { return page_; }
  ReportForm* CurrentForm() const { return currentForm_; }

 private:
  using StringSource = std::string_view (*)(const void*);
  void AddStringFieldFrom(std::string_view label, double labelRow, double labelCol,
                          std::uint8_t labelWidth, std::string_view picture, double row,
                          double col, std::uint8_t width, const void* data, StringSource source);
  // Places `field` (already offset by the section) in the current section; false when it could
  // not be added (the error is set).
  bool AddField(HeapPtr<ReportField> field);
  // Adds the label (when not empty), then offsets the field's position by the section; false
  // when the label could not be added.
  bool PlaceField(std::string_view label, double labelRow, double labelCol,
                  std::uint8_t labelWidth, double& row, double& col);
  // AddText, answering whether the text was added.
  bool AddOwnedText(std::string_view text, double row, double col, std::uint8_t width);

  ReportPage& page_;
  std::uint16_t errorCode_ = 0;
  char textFill_ = ' ', fieldFill_ = ' ';
  std::uint32_t textOptions_ = 0, fieldOptions_ = 0;
  std::vector<HeapPtr<ReportForm>> forms_;
  ReportForm* currentForm_ = nullptr;
};

}  // namespace lettrium::app
