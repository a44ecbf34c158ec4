// app/print/print_engine.cpp: the print engine's page, fields, forms and jobs.
#include "app/print/print_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/file_device.h"
#include "platform/kit/date_time.h"
#include "platform/heap/heap.h"

namespace lettrium::app {
namespace {

// Also bounds the work of one GotoPos, which travels by writing line ends and blanks rather than
// by jumping to the target.
constexpr double kFarthestPosition = 32767;   // lines or columns the head may travel to

double Nearest(double x) { return std::round(x); }   // halves away from zero

// A position the head can reach: a whole number 1..32767 after rounding.
bool OnThePage(double x) {
  // Rounding comes before the range test, so 0.5 counts as position 1 while 0.4 rounds to 0 and is
  // refused. Infinities and NaN are refused as well.
  return std::isfinite(x) && Nearest(x) >= 1 && Nearest(x) <= kFarthestPosition;
}

// ---- Picture merge ---------------------------------------------------------------------------
//
// Picture characters that take a character of the text: X (any), ! (any, upper-cased), 9 and #
// (digits), K (hexadecimal digits); any other character is a literal. Left-aligned, the text
// fills the places from the left and the rest are blanks; right-aligned, the text without
// leading and trailing blanks fills them from the right, and literals left of the text become
// blanks, so "###,###" shows 5 as six blanks and "5". A number with more digits than the
// picture has places shows '*' in every place, as the kit shows a value that does not fit.

bool IsPlace(char c) { return c == 'X' || c == '!' || c == '9' || c == '#' || c == 'K'; }

char Placed(char pictureChar, char c) {
  // Only the ASCII letters a to z are raised; every other byte, including those above 127, passes
  // through unchanged.
  if (pictureChar == '!' && c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return c;
}

std::string MergePicture(std::string_view text, std::string_view picture, bool right) {
  std::string out(picture);
  if (!right) {
    std::size_t t = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (!IsPlace(picture[i])) continue;
      // Text beyond the last place is dropped and literals stay even behind the end of the text:
      // "AB" under "XX-XX" gives "AB-" and two blanks.
      out[i] = t < text.size() ? Placed(picture[i], text[t++]) : ' ';
    }
    return out;
  }
  // Blanks around the text would otherwise take up places and push the value away from the right
  // edge. A text of blanks alone becomes empty and the whole result blank.
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) text = {};
  else text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  std::size_t t = text.size();
  // Runs from the right and takes the text from its end: "1234" under "###,###" fills 4, 3, 2,
  // keeps the comma, places 1, and then blanks the two positions left over, giving two blanks and
  // "1,234".
  for (std::size_t i = out.size(); i-- > 0;) {
    if (t == 0) {
      out[i] = ' ';
    } else if (IsPlace(picture[i])) {
      out[i] = Placed(picture[i], text[--t]);
    }
  }
  return out;
}

// ---- The field kinds -------------------------------------------------------------------------

std::uint8_t FieldWidth(std::uint8_t width, std::string_view picture) {
  // A field is never narrower than its picture: width 4 with "###,###" becomes 7. The cap at 255
  // keeps the result within the byte that holds it.
  return static_cast<std::uint8_t>(std::max<std::size_t>(width, std::min<std::size_t>(picture.size(), 255)));
}

// A text the field owns: the length byte and the characters, in a heap block.
bool CopyText(std::string_view text, heap::Block& out) {
  // REQUIRES at most 255 characters, because the length is kept in one byte; AddOwnedText
  // guarantees it by cutting the text to its byte-sized width first. `out` is touched only on
  // success.
  heap::Block b(text.size() + 1);
  if (!b.Ok()) return false;
  b.Data()[0] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), b.Data() + 1);
  out = std::move(b);
  return true;
}

std::string_view OwnedText(const void* p) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return {reinterpret_cast<const char*>(b + 1), b[0]};
}

}  // namespace

// A string read through a pointer and a function that knows how the string is stored. The value is
// fetched in Format, not when the field is added, so data the field does not own must still be
// there when the job prints.
class StringField final : public ReportField {
 public:
  using Source = std::string_view (*)(const void*);
  StringField(std::string_view picture, double row, double col, std::uint8_t width,
              const void* data, Source source, char fill, std::uint32_t options)
      : ReportField(picture, row, col, width, fill, options), data_(data), source_(source) {}
  // Takes ownership of `text` (a length byte and the characters).
  void Own(heap::Block text) {
    owned_ = std::move(text);
    // Taken from owned_ after the move, so pointer and block stay together. A field built with a
    // null source, as AddOwnedText does, must get its text here before Format calls source_.
    data_ = owned_.Data();
    source_ = OwnedText;
    options_ |= kFieldOwnsData;
  }

  bool Format() override {
    const std::string_view value = source_(data_);
    // Cuts the value to the field width, so a long string cannot run into the next field on its
    // row. Only a shorter value goes on to be merged and padded.
    buffer_.assign(value.substr(0, width_));
    if (buffer_.size() < width_) {
      buffer_ = MergePicture(buffer_, PictureOrX(), RightJustified());
      Justify();
    }
    return true;
  }

 private:
  const void* data_;
  Source source_;
  heap::Block owned_;
};

// A 16-bit number, decimal or hexadecimal. It holds a reference to the caller's variable and reads
// it in Format, so the variable must outlive the job's Print and a change made before then is what
// gets printed.
class NumberField final : public ReportField {
 public:
  NumberField(std::string_view picture, double row, double col, std::uint8_t width,
              const std::uint16_t& data, char fill, std::uint32_t options)
      : ReportField(picture, row, col, width, fill, options), data_(data) {
    // One K anywhere in the picture turns the whole number hexadecimal, without the caller having
    // to set the option.
    if (picture_.View().find('K') != std::string_view::npos) options_ |= kFieldHexadecimal;
  }

  bool Format() override {
    std::string text;
    // The empty text makes the merge blank every position, the picture's literals included.
    if (data_ == 0 && (options_ & kFieldBlankWhenZero) != 0) {
      // nothing
    } else if ((options_ & kFieldHexadecimal) != 0) {
      char hex[9];
      std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(data_));
      // Takes the last n of the eight digits, leading zeros kept: 0x1AB in a field at least 4 wide
      // gives "01AB".
      const std::size_t n = std::min<std::size_t>(4, width_);
      text.assign(hex + 8 - n, n);
    } else {
      text = std::to_string(data_);
    }
    // A number stands against the right end of its picture, as a number field's merge puts it.
    const std::string picture = PictureOrX();
    const auto places = std::count_if(picture.begin(), picture.end(), IsPlace);
    // Compares with the places, not the picture's length: 12345 needs five, "#,###" has four, so
    // the field shows "*,***" instead of a number that has lost a digit.
    if (text.size() > static_cast<std::size_t>(places)) {
      buffer_ = picture;
      std::replace_if(buffer_.begin(), buffer_.end(), IsPlace, '*');
    } else {
      buffer_ = MergePicture(text, picture, true);
    }
    Justify();
    return true;
  }

 private:
  const std::uint16_t& data_;
};

// A date (day number) or a time of day (seconds since midnight) as the kit writes it under
// the picture.
class ClockField final : public ReportField {
 public:
  using Text = std::string (*)(std::string_view picture, std::int32_t value);
  // The default replaces an empty picture before the base class sees it, so it also sets the least
  // width of the field: eight columns for both "mm/dd/yy" and "hh:mm:ss".
  ClockField(Text text, std::string_view defaultPicture, std::string_view picture, double row,
             double col, std::uint8_t width, const std::int32_t& data, char fill,
             std::uint32_t options)
      : ReportField(picture.empty() ? defaultPicture : picture, row, col, width, fill, options),
        text_(text), data_(data) {}
  bool Format() override {
    buffer_ = text_(picture_.View(), data_);
    return true;
  }

 private:
  Text text_;
  const std::int32_t& data_;
};

// ---- ReportPage ------------------------------------------------------------------------------

HeapPtr<ReportPage> ReportPage::Init(std::string_view name, std::uint8_t deviceType,
                                     std::uint16_t options, std::uint16_t& initStatus) {
  // Builds a page over a newly opened device. initStatus is written only on failure, so the
  // returned pointer is what tells success; types 0 to 2 open a port and ignore `name`, 3 and 4
  // open a file.
  if (deviceType > 4) {
    initStatus = kPrintErrBadDeviceType;
    return nullptr;
  }
  std::uint16_t deviceStatus = 0;
  HeapPtr<common::TextDevice> device;
  if (deviceType <= 2) {
    device = common::PortDeviceInit(deviceType, deviceStatus);
  } else {
    device = common::FileDeviceInit(name, static_cast<common::DevType>(deviceType), deviceStatus);
  }
  if (!device) {
    initStatus = kPrintErrNoMemory;
    return nullptr;
  }
  HeapPtr<ReportPage> page = common::HeapNew<ReportPage>(std::move(device), options);
  if (!page) {
    initStatus = kPrintErrNoMemory;   // the device goes with the failed call
    return nullptr;
  }
  return page;
}

ReportPage::ReportPage(HeapPtr<common::TextDevice> device, std::uint16_t options)
    : options_(static_cast<std::uint16_t>(options | kPageOwnsDevice)), device_(std::move(device)) {}

ReportPage::~ReportPage() {
  // Closes the device when the owner has not done so. An error found here can no longer be read
  // from the page, so a caller that wants to report it calls Close first, as the print dialog
  // does.
  if (!closed_) Close();
}

// May be called again: the device is closed once, and each call returns the page's first error,
// which may come from an earlier write rather than from closing.
std::uint16_t ReportPage::Close() {
  if (!closed_) {
    closed_ = true;
    device_->Close();
    if (const std::uint16_t e = device_->TextDeviceTakeError(); e != 0) PostError(e, false);
  }
  return errorCode_;
}

// The first code stays and later ones are dropped, so the cause of a failure is not covered by
// what follows from it. The constant false lets a caller return the result directly.
bool ReportPage::PostError(std::uint16_t code, bool) {
  if (errorCode_ == 0) errorCode_ = code;
  return false;
}

void ReportPage::WriteStr(std::string_view s) {
  // Once an error is recorded nothing more reaches the device. The methods above can thus call on
  // without testing after each step, and they advance the head position only while errorCode_ is
  // still 0.
  if (errorCode_ != 0 || closed_) return;
  device_->WriteBlock(s);
  if (const std::uint16_t e = device_->TextDeviceTakeError(); e != 0) PostError(e, true);
}

void ReportPage::NewLine() {
  WriteStr("\r\n");
  if (errorCode_ == 0) {
    curRow_ += 1;
    curCol_ = 1;
  }
}

void ReportPage::LineFeeds(std::uint8_t n) {
  for (int i = 0; i < n; ++i) NewLine();
}

void ReportPage::Spaces(std::uint8_t n) {
  WriteStr(std::string(n, ' '));
  if (errorCode_ == 0) curCol_ += n;
}

void ReportPage::Backspaces(std::uint8_t n) {
  WriteStr(std::string(n, '\b'));
  if (errorCode_ == 0) curCol_ -= n;
}

// Moves the head from where the page believes it is by writing line ends, blanks or backspaces. It
// can go down and sideways but not up: a row above the current one is an error. From row 1, column
// 1 to row 2, column 2 it writes one CR LF and one blank.
void ReportPage::GotoPos(double row, double col) {
  if (!OnThePage(row) || !OnThePage(col) || Nearest(row) < curRow_) {
    PostError(kPrintErrHeadCannotMove, false);
    return;
  }
  // Counts go out at most 255 at a time, so a far position is reached, not wrapped.
  for (double d = Nearest(row) - curRow_; d > 0 && errorCode_ == 0;) {
    const auto n = static_cast<std::uint8_t>(std::min(d, 255.0));
    LineFeeds(n);
    d -= n;
  }
  // Measured only after the line feeds, because each of them puts the head back in column 1. A
  // distance taken earlier would start from the old column.
  double d = Nearest(col) - curCol_;
  while (d > 0 && errorCode_ == 0) {
    const auto n = static_cast<std::uint8_t>(std::min(d, 255.0));
    Spaces(n);
    d -= n;
  }
  while (d < 0 && errorCode_ == 0) {
    const auto n = static_cast<std::uint8_t>(std::min(-d, 255.0));
    Backspaces(n);
    d += n;
  }
}

void ReportPage::PrintText(std::string_view s) {
  // A message's own control bytes (an escape sequence, a printer command, a Ctrl-Z) would act on
  // the terminal that shows the file or on the printer: each prints as a visible stand-in.
  std::string shown(s);
  for (char& c : shown) {
    // The cast matters where char is signed: bytes from 0x80 up would compare as negative, fall
    // below 0x20 and be replaced too. One byte replaces one byte, so the length still gives the
    // columns passed.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = kControlStandIn;
  }
  WriteStr(shown);
  if (errorCode_ == 0) curCol_ += static_cast<double>(s.size());
}

void ReportPage::PrintAt(std::string_view s, double row, double col) {
  // If the move fails, the error it posts makes the write below do nothing, so the text does not
  // land in the wrong place.
  GotoPos(row, col);
  PrintText(s);
}

void ReportPage::HomePos() {
  // Resets only the page's own record of the head and sends nothing; the paper or file has to be
  // at the top of a page already.
  curCol_ = 1;
  curRow_ = 1;
}

void ReportPage::EndPage() {
  WriteStr("\f");
  HomePos();
}

// ---- ReportField -----------------------------------------------------------------------------

ReportField::ReportField(std::string_view picture, double row, double col, std::uint8_t width,
                         char fill, std::uint32_t options)
    : row_(row), col_(col), width_(FieldWidth(width, picture)), fill_(fill), options_(options),
      picture_(picture) {
  if (!picture.empty()) options_ |= kFieldOwnsPicture;
  // A picture with a decimal point, a dollar sign or a comma is taken as an amount and set right,
  // whatever options the caller gave.
  if (picture.find_first_of(".$,") != std::string_view::npos) options_ |= kFieldRightJustify;
}

std::string ReportField::PictureOrX() const {
  return picture_.Empty() ? std::string(width_, 'X') : picture_.Str();
}

void ReportField::Justify() {
  // Pads up to the field width with the fill character, on the left for a right-justified field.
  // After a merge this matters only where the picture is shorter than the width.
  if (buffer_.size() >= width_) return;
  const std::size_t pad = width_ - buffer_.size();
  if (RightJustified()) {
    buffer_.insert(0, pad, fill_);
  } else {
    buffer_.append(pad, fill_);
  }
}

std::uint16_t ReportField::TakeError() {
  const std::uint16_t e = errorCode_;
  // Reading clears the code, so one error is not reported again at the next drawing of the field.
  errorCode_ = 0;
  return e;
}

void ReportField::Draw(ReportPage& page) {
  // The head moves even when the buffer is empty. The empty text that BuildMessageForm adds last
  // relies on this for its line end before the form feed.
  page.GotoPos(row_, col_);
  if (page.ErrorCode() != 0) return;
  if (!buffer_.empty()) page.PrintText(buffer_);
}

// ---- ReportForm ------------------------------------------------------------------------------

std::uint16_t ReportForm::Print(ReportPage& page) {
  // Formats the fields first, then draws them in page order, so nothing is written for a form
  // without fields to show. A drawing error returns before EndPage, leaving the page without its
  // form feed.
  if (page.ErrorCode() != 0) {
    errorCode_ = page.ErrorCode();
    return errorCode_;
  }
  std::vector<ReportField*> working;
  for (const HeapPtr<ReportSection>& section : sections_) {
    // A section whose condition is false leaves out all its fields. The list holds plain pointers;
    // the sections keep ownership and must not change until drawing is done.
    if (!section->Condition()) continue;
    for (const HeapPtr<ReportField>& field : section->Fields())
      if (field->Format()) working.push_back(field.get());
  }
  if (working.empty()) {
    // Posted to the page as well as the form, so whatever is printed on this page object
    // afterwards stops too.
    page.PostError(kPrintErrEmptyForm, false);
    errorCode_ = kPrintErrEmptyForm;
    return errorCode_;
  }
  // Page order; a position that is not a number sorts last (its Draw reports it), so the order
  // stays a strict weak one.
  const auto key = [](double x) { return std::isnan(x) ? std::numeric_limits<double>::infinity() : x; };
  // The head cannot go back up, so fields added out of row order would fail in GotoPos without
  // this sort. Fields at the same position keep the order in which they were added.
  std::stable_sort(working.begin(), working.end(), [&](const ReportField* a, const ReportField* b) {
    if (key(a->Row()) != key(b->Row())) return key(a->Row()) < key(b->Row());
    return key(a->Col()) < key(b->Col());
  });
  for (ReportField* field : working) {
    field->Draw(page);
    const std::uint16_t fieldError = field->TakeError();
    errorCode_ = fieldError != 0 ? fieldError : page.ErrorCode();
    if (errorCode_ != 0) return errorCode_;
  }
  page.EndPage();
  errorCode_ = page.ErrorCode();
  return errorCode_;
}

// ---- ReportJob -------------------------------------------------------------------------------

void ReportJob::Print() {
  // Prints the forms in the order they were added and stops at the first error. An error from the
  // layout phase is still in errorCode_, so a job that ran out of memory prints nothing.
  if (errorCode_ != 0) return;
  for (const HeapPtr<ReportForm>& form : forms_) {
    page_.HomePos();
    errorCode_ = page_.ErrorCode();
    if (errorCode_ != 0) return;
    // A form that failed while it was laid out (a field not added) is not printed short.
    errorCode_ = form->ErrorCode();
    if (errorCode_ != 0) return;
    errorCode_ = form->Print(page_);
    if (errorCode_ != 0) return;
  }
}

void ReportJob::OffsetBySection(double& row, double& col) {
  // Field positions count from the section's origin: in a section at 1, 1 a field given row 2,
  // column 12 lands on row 3, column 13. Without a section they stay as given, and AddField then
  // refuses the field.
  if (currentForm_ == nullptr || currentForm_->CurrentSection() == nullptr) return;
  row += currentForm_->CurrentSection()->Row();
  col += currentForm_->CurrentSection()->Col();
}

void ReportJob::NewForm() {
  HeapPtr<ReportForm> form = common::HeapNew<ReportForm>();
  if (!form) {
    errorCode_ = kPrintErrNoMemory;
    return;
  }
  // Taken before the move hands the form to the list. The pointer stays good as the list grows,
  // because the list moves the owning pointers and not the forms.
  currentForm_ = form.get();
  forms_.push_back(std::move(form));
}

void ReportJob::NewSection(double row, double col) {
  if (currentForm_ == nullptr) {
    errorCode_ = kPrintErrNoSection;
    return;
  }
  HeapPtr<ReportSection> section = common::HeapNew<ReportSection>(row, col);
  if (!section) {
    // Recorded on both: the job's code stops the layout and the printing, and the form's code
    // marks this form as incomplete.
    currentForm_->SetErrorCode(kPrintErrNoMemory);
    errorCode_ = kPrintErrNoMemory;
    return;
  }
  currentForm_->SetCurrentSection(section.get());
  currentForm_->Sections().push_back(std::move(section));
}

bool ReportJob::AddField(HeapPtr<ReportField> field) {
  // A null field is a failed allocation, so callers pass the result of HeapNew straight in and the
  // failure is recorded here.
  if (!field) {
    errorCode_ = kPrintErrNoMemory;
    return false;
  }
  if (currentForm_ == nullptr) {
    errorCode_ = kPrintErrNoSection;
    return false;
  }
  if (currentForm_->CurrentSection() == nullptr) {
    // Set on the form only; ReportJob::Print finds it there before it prints the form.
    currentForm_->SetErrorCode(kPrintErrNoSection);
    return false;
  }
  currentForm_->CurrentSection()->Fields().push_back(std::move(field));
  return true;
}

void ReportJob::AddText(std::string_view text, double row, double col, std::uint8_t width) {
  AddOwnedText(text, row, col, width);
}

bool ReportJob::AddOwnedText(std::string_view text, double row, double col, std::uint8_t width) {
  heap::Block copy;
  // The text is copied because the caller may reuse its buffer at once: BuildMessageForm reads
  // every line into the same string. Cutting to the byte-sized width also keeps the copy within
  // its length byte.
  if (!CopyText(text.substr(0, width), copy)) {
    errorCode_ = kPrintErrNoMemory;
    return false;
  }
  OffsetBySection(row, col);
  HeapPtr<StringField> field = common::HeapNew<StringField>(
      "", row, col, width, nullptr, nullptr, textFill_, textOptions_ | kFieldOwnsData);
  // When the field could not be allocated the copy is freed on return, and AddField records the
  // error.
  if (field) field->Own(std::move(copy));
  return AddField(std::move(field));
}

bool ReportJob::PlaceField(std::string_view label, double labelRow, double labelCol,
                           std::uint8_t labelWidth, double& row, double& col) {
  // A label that cannot be added drops its value too. AddOwnedText offsets its own copies of the
  // label's position, so here only the value's row and column, changed in place for the caller,
  // still need the section's origin.
  if (!label.empty() && !AddOwnedText(label, labelRow, labelCol, labelWidth)) return false;
  OffsetBySection(row, col);
  return true;
}

void ReportJob::AddStringFieldFrom(std::string_view label, double labelRow, double labelCol,
                                   std::uint8_t labelWidth, std::string_view picture, double row,
                                   double col, std::uint8_t width, const void* data,
                                   StringSource source) {
  if (!PlaceField(label, labelRow, labelCol, labelWidth, row, col)) return;
  // Keeps the pointer, not the string: `data` is read through `source` when the job prints. Values
  // take the field fill and options, while their labels take the text ones.
  AddField(common::HeapNew<StringField>(picture, row, col, width, data, source, fieldFill_,
                                        fieldOptions_));
}

void ReportJob::AddNumberField(std::string_view label, double labelRow, double labelCol,
                               std::uint8_t labelWidth, std::string_view picture, double row,
                               double col, std::uint8_t width, const std::uint16_t& data) {
  if (!PlaceField(label, labelRow, labelCol, labelWidth, row, col)) return;
  AddField(common::HeapNew<NumberField>(picture, row, col, width, data, fieldFill_, fieldOptions_));
}

void ReportJob::AddDateField(std::string_view label, double labelRow, double labelCol,
                             std::uint8_t labelWidth, std::string_view picture, double row,
                             double col, std::uint8_t width, const std::int32_t& data) {
  if (!PlaceField(label, labelRow, labelCol, labelWidth, row, col)) return;
  // The date is kept by reference and turned into text at printing. BuildMessageForm passes
  // "mm-dd-yy", so the picture with slashes serves only callers that give none.
  AddField(common::HeapNew<ClockField>(kit::DateToDateString, "mm/dd/yy", picture, row, col,
                                       width, data, fieldFill_, fieldOptions_));
}

void ReportJob::AddTimeField(std::string_view label, double labelRow, double labelCol,
                             std::uint8_t labelWidth, std::string_view picture, double row,
                             double col, std::uint8_t width, const std::int32_t& data) {
  if (!PlaceField(label, labelRow, labelCol, labelWidth, row, col)) return;
  AddField(common::HeapNew<ClockField>(kit::TimeToTimeString, "hh:mm:ss", picture, row, col,
                                       width, data, fieldFill_, fieldOptions_));
}

}  // namespace lettrium::app
