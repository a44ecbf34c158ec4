// common/menu_frame.cpp: the text colours.
#include "common/menu_frame.h"

#include "platform/screen/text_output.h"

namespace lettrium::common {

void SetTextColors(int foreground, int background) {
  screen::TextColor(foreground);
  screen::TextBackground(background);
}

}  // namespace lettrium::common
