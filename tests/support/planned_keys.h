// Keys at chosen steps of chosen rounds, as players at one keyboard (or at several machines,
// one key each in a step) might type them.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "round/round.h"

namespace korva {

class PlannedKeys final : public StepKeys {
 public:
  // (round from 1, step from 0) to the keys of that step, in order.
  using Plan = std::map<std::pair<long, long>, std::vector<std::string>>;
  explicit PlannedKeys(Plan plan) : plan_(std::move(plan)) {}

  std::vector<std::string> keysForStep(long step) override {
    if (step == 0) ++round_;
    const auto found = plan_.find({round_, step});
    return found == plan_.end() ? std::vector<std::string>{} : found->second;
  }

 private:
  Plan plan_;
  long round_ = 0;
};

}  // namespace korva
