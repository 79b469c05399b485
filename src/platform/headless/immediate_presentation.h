// Presenting without a screen: every picture counts as shown the moment it is drawn.
#pragma once

#include "platform/presentation.h"

namespace korva {

class ImmediatePresentation final : public Presentation {
 public:
  void waitUntilShown() override {}
};

}  // namespace korva
