// app/shell/help.cpp: the help procedure and its decorated help window.
#include "app/shell/help.h"

#include <memory>
#include <string>

#include "app/state/program_state.h"
#include "common/message_boxes.h"
#include "platform/kit/command_processor.h"
#include "platform/kit/help_window.h"
#include "platform/kit/text_format.h"

namespace lettrium::app {
namespace {

using kit::ColourPair;
using kit::WinColour;

constexpr kit::Rect kHelpClient{11, 5, 69, 21};   // the frame at columns 10 to 70, rows 4 to 22
constexpr int kTopicHeaderWidth = 60;

// The frame look of both the text window and its topic index.
void Decorate(kit::RawWindow& w) {
  const kit::WindowColours& c = w.Colours();
  const ColourPair frame = c[WinColour::kFrame];
  w.SetFrameColour(frame);
  w.AddShadow();
  w.AddHeader(" Topic Index ", kit::HeaderPos::kTopCentre, c[WinColour::kHeader]);
  // Marks and hot spots count from 1 at the frame's corner, so width and height are also the last
  // column and row: the frame over columns 10 to 70 and rows 4 to 22 gives 61 and 19.
  const int width = w.FrameRect().Width();
  const int height = w.FrameRect().Height();
  w.AddFrameText(1, width, std::string(1, '\x18'), c[WinColour::kHotSpot]);      // zoom mark
  w.AddHotSpot(kit::Rect{width, 1, width, 1}, kit::hot::kZoom);
  w.AddFrameText(1, 2, "[\xFE]", c[WinColour::kHotSpot]);                         // close box
  w.AddHotSpot(kit::Rect{2, 1, 4, 1}, kit::hot::kClose);
  w.AddFrameText(height, width, std::string(1, '\xF0'), c[WinColour::kHotSpot]);  // resize mark
  w.AddHotSpot(kit::Rect{width, height, width, height}, kit::hot::kResize);
  // Columns 2 to 4 belong to the close box and the last one to the zoom mark, so the move bar
  // takes what lies between: 5 to 60 in a frame 61 wide.
  w.AddHotSpot(kit::Rect{5, 1, width - 1, 1}, kit::hot::kMove);                  // the move bar
}

}  // namespace

bool ShowHelpFrom(std::string_view helpPath, int topic) {
  const std::string path(helpPath);
  if (!kit::ExistFile(path)) {
    common::DlgMessageBox(" Error! ", "Unable to locate file " + path + ".");
    return false;
  }
  bool scrolling = false;
  // The help file's own flag picks the window class. If reading it fails, no window is built and
  // the error falls through to the same box as a failed construction.
  int error = kit::ReadHelpFlag(path, scrolling);
  std::unique_ptr<kit::HelpWindow> w;
  if (error == 0) {
    if (scrolling)
      w = std::make_unique<kit::ScrollingHelpWindow>(kHelpClient, kit::DefaultHelpColours(), path, kTopicHeaderWidth);
    else
      w = std::make_unique<kit::HelpWindow>(kHelpClient, kit::DefaultHelpColours(), path, kTopicHeaderWidth);
    // The constructor returns no code, so its error is collected here, before the window is
    // decorated or asked for a topic.
    error = w->PendingError();
  }
  if (error != 0) {
    common::DlgMessageBox(" Error! ", "Could not initialize help window.  Error=" + std::to_string(error));
    return false;
  }
  Decorate(*w);
  Decorate(w->IndexWindow());
  w->ShowTopic(topic);
  for (;;) {
    const kit::Command c = w->Process();
    if (c == kit::cmd::kHelpSelect) {
      w->ShowTopic(w->SelectedTopic());
      continue;
    }
    // Any other command goes back to Process with the same window and topic.
    if (c == kit::cmd::kQuit || c == kit::cmd::kHelpDone || c == kit::cmd::kError) break;
  }
  if (w->IsShown()) w->Erase();
  return true;
}

bool ShowHelp(int topic) { return ShowHelpFrom(Program().helpPath.View(), topic); }

void InstallHelp() {
  // The help procedure returns nothing, so the result is dropped; ShowHelpFrom has already told
  // the user of a failure.
  kit::SetHelpProc([](int topic) { (void)ShowHelp(topic); });
}

}  // namespace lettrium::app
