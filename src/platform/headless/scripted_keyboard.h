// A keyboard for tests: presses are scripted in advance, each becoming visible at a given poll.
#pragma once

#include <deque>
#include <string>

#include "platform/keyboard.h"

namespace korva {

// Thrown when a wait needs a key the script does not have: how a scripted session ends.
struct ScriptExhausted {};

class ScriptedKeyboard final : public Keyboard {
 public:
  // A key typed now, before anything else happens: it waits in the queue.
  void typeNow(std::string text) { queue_.push(std::move(text)); }
  // A press that happens while the program runs: it is typed just before poll number
  // `beforePoll` (counted from 0 over the whole run), or ends the next wait, whichever comes
  // first. An empty text is a modifier pressed alone.
  void press(std::string text, long beforePoll = 0);

  std::string pollKey() override;
  void waitKey() override;
  void waitForTypedKey() override;
  void discardTypedKeys() override { queue_.clear(); }

  long polls() const { return polls_; }
  long waits() const { return waits_; }
  std::size_t queued() const { return queue_.size(); }
  std::size_t pending() const { return presses_.size(); }

 private:
  struct Press {
    std::string text;
    long beforePoll;
  };
  void deliverNextPress();

  std::deque<Press> presses_;
  KeyQueue queue_;
  long polls_ = 0;
  long waits_ = 0;
};

}  // namespace korva
