// A machine with no window and nobody at it: the picture in memory and shown at once, tones
// nobody hears, a keyboard nobody sits at, and a clock that jumps to every deadline (or, for a
// run that must keep real time, the system's). What headless runs and the tests play on.
#pragma once

#include <memory>
#include <optional>

#include "platform/headless/immediate_presentation.h"
#include "platform/headless/steady_clock.h"
#include "platform/headless/unattended_keyboard.h"
#include "platform/headless/virtual_clock.h"
#include "platform/machine.h"
#include "platform/silent_tones.h"
#include "platform/stop_signals.h"

namespace korva {

class HeadlessMachine final : public Machine {
 public:
  // A stop signal, when `signals` watches for them, ends the run at its next sleep with status
  // 128 + the signal, as command-line programs end.
  explicit HeadlessMachine(Pace pace = Pace::AsFastAsItCan, const StopSignals* signals = nullptr)
      : clock_(pace == Pace::RealTime ? static_cast<Clock*>(&steadyClock_) : &virtualClock_) {
    if (signals != nullptr) clock_ = &signalStops_.emplace(*clock_, *signals);
  }

  Keyboard& keyboard() override { return *keyboard_; }
  Clock& clock() override { return *clock_; }
  Presentation& presentation() override { return presentation_; }
  ToneGenerator& tones() override { return *tones_; }
  ToneOutput* sound() override { return nullptr; }
  bool attended() const override { return false; }

  // A test's own keys and tones in place of nobody's; the caller keeps them alive.
  void typeWith(Keyboard& keyboard) { keyboard_ = &keyboard; }
  void soundWith(ToneGenerator& tones) { tones_ = &tones; }
  // A clock of the test's own, such as a virtual world's shared by several machines.
  void timeWith(Clock& clock) { clock_ = &clock; }
  // The clock of an unpaced machine, which a test reads and moves.
  VirtualClock& virtualClock() { return virtualClock_; }
  ImmediatePresentation& immediatePresentation() { return presentation_; }

 private:
  UnattendedKeyboard nobody_;
  SilentTones silent_;
  VirtualClock virtualClock_;
  SteadyClock steadyClock_;
  ImmediatePresentation presentation_;
  std::optional<SignalStopClock> signalStops_;
  Clock* clock_;
  Keyboard* keyboard_ = &nobody_;
  ToneGenerator* tones_ = &silent_;
};

inline MachineFactory headlessMachines(const StopSignals* signals = nullptr) {
  return
      [signals](Pace pace, Display&) { return std::make_unique<HeadlessMachine>(pace, signals); };
}

}  // namespace korva
