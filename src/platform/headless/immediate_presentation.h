// Showing the picture headless: the framebuffer is the picture, so it has been shown the moment
// it is drawn and a wait for it returns at once. The waits are counted for tests to look at.
#pragma once

#include <string>
#include <vector>

#include "platform/presentation.h"

namespace korva {

class ImmediatePresentation final : public Presentation {
 public:
  void waitUntilShown() override { ++waits_; }
  long waits() const { return waits_; }
  // Kept for tests to look at; a headless machine has no screen to show it on.
  void showNotes(const std::vector<std::string>& lines) override { notes_ = lines; }
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  long waits_ = 0;
  std::vector<std::string> notes_;
};

}  // namespace korva
