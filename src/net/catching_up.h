// A machine that follows a session it is behind (a watcher or a late machine that has just come,
// or one the network held up) plays what it missed at full speed: while it is behind, the game's
// own waits pass at once (the arena's tone sweep, the bonus count, the flash, each picture held
// until shown) and its tones are not sounded. The game plays on these in front of the machine's
// own clock, presentation and tones; what the game does is the same either way, only sooner.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/presentation.h"
#include "platform/tone_generator.h"

namespace korva {

class CatchingUp final : public Clock, public Presentation, public ToneGenerator {
 public:
  CatchingUp(Clock& clock, Presentation& presentation, ToneGenerator& tones)
      : clock_(clock), presentation_(presentation), tones_(tones) {}

  // Whether the machine is behind the session now; never, until told.
  void behindWhen(std::function<bool()> behind) { behind_ = std::move(behind); }
  bool behind() const { return behind_ && behind_(); }

  Instant now() override { return clock_.now(); }
  // While behind, the sleep is only a look at what the machine's clock keeps going.
  void sleepUntil(Instant deadline) override {
    clock_.sleepUntil(behind() ? clock_.now() : deadline);
  }
  void waitUntilShown() override {
    if (!behind()) presentation_.waitUntilShown();
  }
  void showNotes(const std::vector<NoteLine>& notes) override { presentation_.showNotes(notes); }
  void showMeter(const std::vector<NoteLine>& lines) override { presentation_.showMeter(lines); }
  // Behind or not, the machine's player is in the round: a page keeps every key for the game.
  void setPlaying(bool playing) override { presentation_.setPlaying(playing); }
  void playTone(int frequencyHz, double ticks) override {
    if (!behind()) tones_.playTone(frequencyHz, ticks);
  }

 private:
  Clock& clock_;
  Presentation& presentation_;
  ToneGenerator& tones_;
  std::function<bool()> behind_;
};

}  // namespace korva
