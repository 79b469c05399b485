// The scripted keyboard.
#include "platform/headless/scripted_keyboard.h"

#include <algorithm>

namespace korva {

void ScriptedKeyboard::press(std::string text, long beforePoll) {
  // Kept in time order; presses due at the same poll keep the order they were scripted in.
  auto later = std::upper_bound(presses_.begin(), presses_.end(), beforePoll,
                                [](long poll, const Press& p) { return poll < p.beforePoll; });
  presses_.insert(later, Press{std::move(text), beforePoll});
}

void ScriptedKeyboard::deliverNextPress() {
  if (presses_.empty()) throw ScriptExhausted{};
  if (!presses_.front().text.empty()) queue_.push(std::move(presses_.front().text));
  presses_.pop_front();
}

std::string ScriptedKeyboard::pollKey() {
  while (!presses_.empty() && presses_.front().beforePoll <= polls_) deliverNextPress();
  ++polls_;
  return queue_.pop();
}

void ScriptedKeyboard::waitKey() {
  ++waits_;
  deliverNextPress();
}

void ScriptedKeyboard::waitForTypedKey() {
  ++waits_;
  while (queue_.empty()) deliverNextPress();
}

}  // namespace korva
