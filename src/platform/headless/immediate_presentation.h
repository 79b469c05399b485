// Showing the picture headless: the framebuffer is the picture, so it has been shown the moment
// it is drawn and a wait for it returns at once. The waits are counted for tests to look at.
#pragma once

#include <vector>

#include "platform/presentation.h"

namespace korva {

class ImmediatePresentation final : public Presentation {
 public:
  void waitUntilShown() override { ++waits_; }
  long waits() const { return waits_; }
  // Kept for tests to look at; a headless machine has no screen to show them on.
  void showNotes(const std::vector<NoteLine>& notes) override { notes_ = notes; }
  void showMeter(const std::vector<NoteLine>& lines) override { meter_ = lines; }
  void setPlaying(bool playing) override { playingMarks_.push_back(playing); }
  const std::vector<NoteLine>& notes() const { return notes_; }
  const std::vector<NoteLine>& meter() const { return meter_; }
  // Each time the game said it is played (true) or waits (false), in order.
  const std::vector<bool>& playingMarks() const { return playingMarks_; }

 private:
  long waits_ = 0;
  std::vector<NoteLine> notes_;
  std::vector<NoteLine> meter_;
  std::vector<bool> playingMarks_;
};

}  // namespace korva
