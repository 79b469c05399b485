// A tone generator for tests that keeps every request.
#pragma once

#include <vector>

#include "platform/tone_generator.h"

namespace korva {

struct ToneRequest {
  int frequencyHz = 0;
  double ticks = 0;
  friend bool operator==(const ToneRequest&, const ToneRequest&) = default;
};

class RecordingToneGenerator final : public ToneGenerator {
 public:
  void playTone(int frequencyHz, double ticks) override {
    requests.push_back({frequencyHz, ticks});
  }
  std::vector<ToneRequest> requests;
};

}  // namespace korva
