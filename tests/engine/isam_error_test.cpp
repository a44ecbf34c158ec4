// tests/engine/isam_error_test.cpp: error texts and error classes.
#include "engine/isam_error.h"

#include <gtest/gtest.h>

namespace lettrium::engine {
namespace {

struct TextCase {
  std::int16_t code;
  const char* text;
};
// From 9500 to 9899 the text carries the code less 9500: 9505 gives <5> and 9899 gives <399>.
// Other entries sit beside a range or in a gap, such as 10339 before 10340, and expect an empty
// text.
constexpr TextCase kTexts[] = {
    {0, ""},
    {9500, "DOS error code <0>"},
    {9505, "DOS error code <5>"},
    {9899, "DOS error code <399>"},
    {9900, "Invalid path name"},
    {9902, ""},
    {9905, ""},
    {9907, ""},
    {10001, "Serious I/O error occurred while in save mode"},
    {10009, "Serious I/O error occurred while in save mode"},
    {10011, ""},
    {10040, "Insufficient memory"},
    {10125, "Key too long"},
    {10322, "Close of Fileblock not possible because of a non-removeable lock"},
    {10339, ""},
    {10340, "Fileblock unlock attempt failed"},
    {10341, "Fileblock unlock attempt failed"},
    {10342, "Fileblock unlock attempt failed"},
    {10356, "Insufficient memory to allocate Fileblock"},
    {10360, "No repair during open, because theFileblock is not exclusively used"},
    {10480, "Fileblock cannot be opened in net mode"},
    {10481, ""},
};

TEST(IsamErrorMessage, GivesTheFixedTextsAndNothingForOtherCodes) {
  for (const TextCase& c : kTexts) EXPECT_EQ(IsamErrorMessage(c.code), c.text) << c.code;
}

struct ClassCase {
  std::int16_t code;
  int cls;
};
// Classes do not follow the order of the codes: 10200 is in class 1, 10205 in 2, 10215 in 4 and
// 10220 in 1 again. Neighbours are listed to catch a range drawn too wide.
constexpr ClassCase kClasses[] = {
    {0, 0},     {9903, 1},  {10200, 1}, {10220, 1}, {10230, 1}, {10299, 1}, {10410, 1},
    {10110, 2}, {10390, 2}, {10397, 2}, {10399, 2}, {10205, 2},   // a locked record is worth a retry
    {10001, 3}, {10009, 3}, {9900, 4},  {10065, 4}, {10215, 4},   // retrying never helps these
    {10140, 4}, {10170, 4}, {10455, 4},
};

TEST(IsamErrorClass, SortsCodesForTheRetryDecision) {
  for (const ClassCase& c : kClasses) EXPECT_EQ(ErrorClassOf(c.code), c.cls) << c.code;
}

TEST(IsamErrorState, KeepsTheFirstDosFailureUntilCleared) {
  // The error state is shared by the whole program, so anything an earlier test left must go
  // first.
  IsamClearError();
  RecordDosError(5, 0x3D00);
  // A later failure must not replace the first: code 5 and function 0x3D00 stay.
  RecordDosError(6, 0x4000);
  EXPECT_EQ(IsamDosError(), 5);
  EXPECT_EQ(IsamDosFunction(), 0x3D00);
  // Saving and restoring carries the first failure across a clear in between.
  const IsamErrorState saved = SaveErrorState();
  IsamClearError();
  EXPECT_EQ(IsamDosError(), 0);
  RestoreErrorState(saved);
  EXPECT_EQ(IsamDosFunction(), 0x3D00);
  IsamClearError();
}

}  // namespace
}  // namespace lettrium::engine
