// What the game may ask of the keyboard: a type-ahead queue of key texts and two waits.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "platform/key_texts.h"

namespace korva {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Never waits: the oldest typed key, or the empty text when none is waiting.
  virtual std::string pollKey() = 0;
  // Returns at the next key going down after the call (a modifier alone included); keys typed
  // before do not end it, and it takes nothing from the queue.
  virtual void waitKey() = 0;
  // Blocks until at least one key is waiting in the queue (at once if one already is).
  virtual void waitForTypedKey() = 0;
  // Drops every key typed so far.
  virtual void discardTypedKeys() = 0;
};

// The type-ahead buffer itself. Bounded like the hardware one, so a key held through a long
// wait cannot grow it without end; keys past the limit are dropped, oldest kept. Escape alone is
// never dropped: into a full buffer it goes in last, in place of the oldest key that is not
// Escape, so a player's way out survives any burst of keys and still comes in typed order.
class KeyQueue {
 public:
  static constexpr std::size_t kCapacity = 64;

  void push(std::string key);
  std::string pop();  // empty text when nothing is waiting
  bool empty() const { return keys_.empty(); }
  std::size_t size() const { return keys_.size(); }
  void clear() { keys_.clear(); }

 private:
  std::deque<std::string> keys_;
};

}  // namespace korva
