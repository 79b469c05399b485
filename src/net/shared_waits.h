// The keyboard of a machine in a network game: its own keys in a round, and in the title and
// report waits one keyboard shared by all machines, so that a key on any of them ends the wait
// for everyone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "net/network_clock.h"
#include "net/network_side.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

namespace korva {

class SharedWaits final : public Keyboard {
 public:
  // How often a wait looks at this machine's keyboard.
  static constexpr Duration kLook = std::chrono::milliseconds{10};

  // `attended`: a person is at this machine. When not, its keys never end a wait (they only
  // steer), and on the host each report ends as soon as it opens.
  SharedWaits(Keyboard& local, NetworkClock& clock, NetworkSide& side, bool attended);

  // The wait under way: 0 the title, r the report after round r; none during a round.
  void openWait(std::uint32_t wait);
  void closeWait() { wait_.reset(); }
  // Takes the keys typed here since the last look and tells the network side of the first.
  void lookAtKeyboard();
  // Sleeps until the next look at the keyboard, or until the wait under way is over for
  // everyone, whichever comes first.
  void sleepUntilNextLook();

  // In a wait: a key once the wait is over for everyone, none before. In a round: this
  // machine's keys, first those typed during the title (which stay for the first steps, as the
  // key that ends the title does on one machine).
  std::string pollKey() override;
  // In a wait: returns once it is over. Otherwise as this machine's keyboard does.
  void waitKey() override;
  void waitForTypedKey() override;
  void discardTypedKeys() override;

 private:
  void waitForTheEnd();

  Keyboard& local_;
  NetworkClock& clock_;
  NetworkSide& side_;
  bool attended_;
  std::optional<std::uint32_t> wait_;
  bool keySeen_ = false;  // in the wait under way
  KeyQueue held_;
};

}  // namespace korva
