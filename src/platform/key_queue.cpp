// The type-ahead buffer.
#include <utility>

#include "platform/keyboard.h"

namespace korva {

void KeyQueue::push(std::string key) {
  if (keys_.size() < kCapacity) keys_.push_back(std::move(key));
}

std::string KeyQueue::pop() {
  if (keys_.empty()) return {};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

}  // namespace korva
