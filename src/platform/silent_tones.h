// Tones that nobody hears and nobody waits for: a headless run plays as fast as it can.
#pragma once

#include "platform/tone_generator.h"

namespace korva {

class SilentTones final : public ToneGenerator {
 public:
  void playTone(int, double) override {}
};

}  // namespace korva
