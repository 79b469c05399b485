// Random numbers for tests: a script first, then a fixed-seed stream, and a count of draws.
#pragma once

#include <deque>
#include <initializer_list>
#include <random>

#include "platform/chance.h"

namespace korva {

class ScriptedChance final : public Chance {
 public:
  explicit ScriptedChance(std::uint64_t fallbackSeed = 1) : fallback_(fallbackSeed) {}

  void script(std::initializer_list<double> numbers) { script_.insert(script_.end(), numbers); }
  void script(double number) { script_.push_back(number); }

  double randomUnit() override {
    ++draws_;
    if (script_.empty()) return std::uniform_real_distribution<double>{0.0, 1.0}(fallback_);
    const double number = script_.front();
    script_.pop_front();
    return number;
  }
  void seedFromClock() override {
    ++seeds_;
    drawsBeforeSeed_ = seeds_ == 1 ? draws_ : drawsBeforeSeed_;
  }

  long draws() const { return draws_; }
  long seeds() const { return seeds_; }
  long drawsBeforeFirstSeed() const { return drawsBeforeSeed_; }
  std::size_t scriptLeft() const { return script_.size(); }

 private:
  std::deque<double> script_;
  std::mt19937_64 fallback_;
  long draws_ = 0;
  long seeds_ = 0;
  long drawsBeforeSeed_ = 0;
};

}  // namespace korva
