// Showing the picture headless: the framebuffer is the picture, so it has been shown the moment
// it is drawn and a wait for it returns at once. The waits are counted for tests to look at.
#pragma once

#include "platform/presentation.h"

namespace korva {

class ImmediatePresentation final : public Presentation {
 public:
  void waitUntilShown() override { ++waits_; }
  long waits() const { return waits_; }

 private:
  long waits_ = 0;
};

}  // namespace korva
