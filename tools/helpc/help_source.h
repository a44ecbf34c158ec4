// tools/helpc/help_source.h: the text source of the help file, parsed into topics.
//
// The source is CP437 text, lines ended by LF or CR LF:
//   ; a comment             a line that begins with ';' is skipped anywhere
//   .scrolling              before the first topic: the file asks for the scrolling window
//   .topic 11 Name          starts topic 11 (1..65535, each number once) named "Name"
//                           (1..60 characters); the lines up to the next ".topic" are its text
//   See {Defaults|16}.      a cross-reference: "Defaults" shown, leading to topic 16
//   {{                      a literal "{"
//   ..text                  a text line that begins with "." (one "." is dropped)
// A tab moves to the next multiple of 8 columns; trailing blanks of a line and the empty
// lines at the end of a topic are dropped. A text line may hold at most 255 characters as
// shown; control characters other than tab are refused. The topics come out in ascending
// order of number, whatever their order in the source.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/help_file.h"

namespace lettrium::tools {

struct HelpSource {
  bool scrolling = false;
  std::vector<kit::HelpTopic> topics;
};

// Parses the source. Returns "" on success, else "line N: what is wrong" for the first
// fault found, with `out` left as it was.
std::string ParseHelpSource(std::string_view text, HelpSource& out);

// Several sources, in order, as one help file: each begins its own topics (text before its
// first ".topic" is a fault), a topic number may be used once in all of them, and a
// cross-reference may lead to a topic of any of them; ".scrolling" in any source before its
// first topic asks for the scrolling window. Returns "" on success, else "NAME: line N: what
// is wrong" (the line counted in that source), with `out` left as it was.
struct NamedSource {
  std::string name;
  std::string text;
};
std::string ParseHelpSources(const std::vector<NamedSource>& sources, HelpSource& out);

}  // namespace lettrium::tools
