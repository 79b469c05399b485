// A keyboard with nobody at it, for runs without a player such as checking the game's data:
// polls find nothing and every wait returns at once, as if a key had been pressed.
#pragma once

#include <string>

#include "platform/keyboard.h"

namespace korva {

class UnattendedKeyboard final : public Keyboard {
 public:
  std::string pollKey() override { return queue_.pop(); }
  void waitKey() override {}
  // Returns with a key waiting, as the wait promises, so a caller that then polls goes on.
  void waitForTypedKey() override {
    if (queue_.empty()) queue_.push(keys::kEnter);
  }
  void discardTypedKeys() override { queue_.clear(); }

 private:
  KeyQueue queue_;
};

}  // namespace korva
