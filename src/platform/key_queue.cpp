// The type-ahead buffer.
#include <algorithm>
#include <utility>

#include "platform/keyboard.h"

namespace korva {

void KeyQueue::push(std::string key) {
  if (keys_.size() >= kCapacity) {
    if (key != keys::kEscape) return;
    // The oldest key is the stalest; every key after it keeps its place.
    const auto stalest =
        std::find_if(keys_.begin(), keys_.end(), [](const auto& k) { return k != keys::kEscape; });
    // A buffer full of Escapes already holds the way out.
    if (stalest == keys_.end()) return;
    keys_.erase(stalest);
  }
  keys_.push_back(std::move(key));
}

std::string KeyQueue::pop() {
  if (keys_.empty()) return {};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

}  // namespace korva
