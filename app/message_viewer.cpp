// app/message_viewer.cpp: the message viewer (placeholder: shows nothing yet).
#include "app/message_viewer.h"

#include "app/message_base.h"

namespace lettrium::app {

// Keeps a reference to the open base, which must therefore outlive the screen, but copies the
// caption into its own string, so the caller's text may go once the constructor returns.
MessageScreen::MessageScreen(MessageBase& base, std::string_view caption, bool searchResults)
    : base_(base), caption_(caption), searchResults_(searchResults) {}

MessageScreen::~MessageScreen() = default;

void MessageScreen::Process() {
  (void)base_;
  (void)searchResults_;
}

std::unique_ptr<MessageScreen> MessageScreenInit(MessageBase& base, std::string_view caption, bool searchResults) {
  return std::make_unique<MessageScreen>(base, caption, searchResults);
}

}  // namespace lettrium::app
