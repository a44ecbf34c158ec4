// app/message_viewer.h: the message viewer, the program's second main loop.
//
// (A placeholder until the viewer is built: the screen does nothing yet.)
// MessageScreenInit builds the viewer on an open base with a caption; in search-result mode
// (searchResults) the caller has positioned the base and the screen shows the results of a
// whole-message search. nullptr when the screen cannot be built (its message was shown).
// Process runs it until the user leaves it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace lettrium::app {

class MessageBase;

class MessageScreen {
 public:
  MessageScreen(MessageBase& base, std::string_view caption, bool searchResults);
  virtual ~MessageScreen();
  MessageScreen(const MessageScreen&) = delete;
  MessageScreen& operator=(const MessageScreen&) = delete;

  // Runs the viewer until the user leaves it.
  void Process();

 private:
  MessageBase& base_;
  std::string caption_;
  bool searchResults_;
};

std::unique_ptr<MessageScreen> MessageScreenInit(MessageBase& base, std::string_view caption, bool searchResults);

}  // namespace lettrium::app
