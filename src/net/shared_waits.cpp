// The shared waits.
#include "net/shared_waits.h"

namespace korva {

SharedWaits::SharedWaits(Keyboard& local, Clock& clock, NetworkSide& side, bool attended)
    : local_(local), clock_(clock), side_(side), attended_(attended) {}

void SharedWaits::openWait(std::uint32_t wait) {
  wait_ = wait;
  keySeen_ = false;
  if (!attended_ && wait != 0) side_.keyInWait(wait);
}

void SharedWaits::lookAtKeyboard() {
  if (!wait_ || !attended_) return;
  for (std::string key = local_.pollKey(); !key.empty(); key = local_.pollKey()) {
    // The title's keys all stay for the first round, as they would on one machine; in a report
    // the key that ends it is used up, and only those typed after it stay.
    if (*wait_ == 0 || keySeen_) held_.push(key);
    // Every title key is told: one a session server passed over (its starter alone yet) may
    // start the session once another machine is in.
    if (!keySeen_ || *wait_ == 0) side_.keyInWait(*wait_);
    keySeen_ = true;
  }
}

std::string SharedWaits::pollKey() {
  if (!wait_) return held_.empty() ? local_.pollKey() : held_.pop();
  lookAtKeyboard();
  return side_.waitOver(*wait_) ? keys::kEnter : std::string{};
}

void SharedWaits::waitForTheEnd() {
  for (;;) {
    lookAtKeyboard();
    if (side_.waitOver(*wait_)) return;
    clock_.sleepUntil(clock_.now() + kLook);
  }
}

void SharedWaits::waitKey() {
  if (!wait_) return local_.waitKey();
  waitForTheEnd();
}

void SharedWaits::waitForTypedKey() {
  if (!wait_) {
    if (held_.empty()) local_.waitForTypedKey();
    return;
  }
  waitForTheEnd();
}

void SharedWaits::discardTypedKeys() {
  held_.clear();
  local_.discardTypedKeys();
}

}  // namespace korva
