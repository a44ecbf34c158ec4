// common/progress_window.h: the window every long operation shows.
//
// An upper box with the title, a bar from "0%" to "100%", "Percent Complete = " with the
// percentage and a count line; a lower box with two caption lines, free text lines on the
// left and "[Escape] to Cancel" on the right. The caller updates it after each step and stops
// when Update reports that the user pressed Escape.
//
// Places inside the boxes count from the frame lines as row and column 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/kit/raw_window.h"
#include "platform/rtl/pstring.h"

namespace lettrium::common {

class ProgressWindow {
 public:
  // Builds and shows both boxes, centred. Captions are cut to 25, the count texts to 30
  // characters.
  ProgressWindow(std::string_view title, std::string_view caption1, std::string_view caption2,
                 std::string_view countLabel, std::string_view countOf, std::string_view countSuffix);
  // Erases both boxes.
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  // Shows done of total; false when the user pressed Escape (other keys are dropped) or the
  // break flag is set. The percentage is done * 100 / total (0 when total is 0), at most 100.
  bool Update(std::uint32_t done, std::uint32_t total);
  // A labelled line in the left part of the lower box.
  void SetLine(std::string_view label, std::string_view text, int row);
  // Text straight into the lower box.
  void WriteAt(std::string_view text, int row, int col);

  kit::RawWindow& Upper() { return *upperBox_; }
  kit::RawWindow& Lower() { return *lowerBox_; }

 private:
  std::unique_ptr<kit::RawWindow> lowerBox_;
  std::unique_ptr<kit::RawWindow> upperBox_;
  rtl::PString<25> caption2_;
  rtl::PString<25> caption1_;
  rtl::PString<30> countLabel_;
  rtl::PString<30> countOf_;
  rtl::PString<30> countSuffix_;
};

}  // namespace lettrium::common
